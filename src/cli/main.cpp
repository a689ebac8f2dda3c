#include "Befehle.h"
#include "catalogue/Speicher.h"
#include "editing/Kartei.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
    grosseBloeckeBehalten();
    // Only a protocol as PDF needs fonts and the PDF writer; it is painted off screen, so that
    // the shell needs no display.
    bool pdf = false;
    for (int i = 2; i < argc && argc > 1 && std::strcmp(argv[1], "inventur") == 0; ++i)
        pdf = pdf || std::strncmp(argv[i], "--protokoll", 11) == 0;
    if (pdf && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app(pdf ? new QGuiApplication(argc, argv)
                                                    : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("orv-kartei"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORV_VERSION));
    // Work files of a program that was killed while it wrote, wherever they lie.
    Kartei::aufraeumenBeimStart();
    return kartei_cli::ausfuehren(QCoreApplication::arguments().mid(1));
}
