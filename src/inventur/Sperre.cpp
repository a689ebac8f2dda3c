#include "Sperre.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace inventur {

QString Sperre::pfad(const QString& datendatei) {
    const QFileInfo info(datendatei);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".inventur.sperre");
}

std::optional<Sperre> Sperre::nehmen(const QString& datendatei) {
    const QString name = pfad(datendatei);
    const QByteArray n = QFile::encodeName(name);
    for (int versuch = 0; versuch < 100; ++versuch) {
        const int fd = ::open(n.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return Sperre();
        }
        struct flock f {};
        f.l_type = F_WRLCK;
        f.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &f) != 0) {
            const int e = errno;
            ::close(fd);
            if (e == EAGAIN || e == EACCES)
                return std::nullopt;
            if (e == EINTR)
                continue;
            return Sperre(); // a file system without locks: as without a file
        }
        // The holder before may have removed the file between our open and our lock: the lock
        // counts only on the file that is at the name now.
        struct stat offen {};
        struct stat jetzt {};
        if (::fstat(fd, &offen) == 0 && ::stat(n.constData(), &jetzt) == 0 &&
            offen.st_dev == jetzt.st_dev && offen.st_ino == jetzt.st_ino) {
            Sperre s;
            s.m_fd = fd;
            s.m_pfad = name;
            return s;
        }
        ::close(fd);
    }
    return std::nullopt;
}

Sperre::~Sperre() {
    freigeben();
}

Sperre::Sperre(Sperre&& andere) noexcept
    : m_fd(std::exchange(andere.m_fd, -1)), m_pfad(std::move(andere.m_pfad)) {}

Sperre& Sperre::operator=(Sperre&& andere) noexcept {
    if (this != &andere) {
        freigeben();
        m_fd = std::exchange(andere.m_fd, -1);
        m_pfad = std::move(andere.m_pfad);
    }
    return *this;
}

void Sperre::freigeben() noexcept {
    if (m_fd < 0)
        return;
    // Removed while still held: whoever opened it meanwhile finds the name gone after taking
    // the lock and tries again on a new file.
    ::unlink(QFile::encodeName(m_pfad).constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace inventur
