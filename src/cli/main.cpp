#include "Befehle.h"
#include "editing/Kartei.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A standard channel the shell closed (`>&-`) would be the number the next open file gets, and
// the listing would land in the data file. Each closed one gets /dev/null instead: stdout
// read-only, so that every write to it fails and is reported.
void standardKanaeleBelegen() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int neu = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (neu < 0)
            ::_exit(2);
        if (neu != fd) {
            ::dup2(neu, fd);
            ::close(neu);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    standardKanaeleBelegen();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orv-kartei"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORV_VERSION));
    // Work files of a program that was killed while it wrote, wherever they lie.
    Kartei::aufraeumenBeimStart();
    return kartei_cli::ausfuehren(QCoreApplication::arguments().mid(1));
}
