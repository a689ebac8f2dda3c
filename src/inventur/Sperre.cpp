#include "Sperre.h"

#include "Inventur.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace inventur {

namespace {

// What stands at the lock's name instead of a file, as a message names it.
QString fremdesDing(mode_t art) {
    if (S_ISDIR(art))
        return QStringLiteral("ein Ordner");
    if (S_ISLNK(art))
        return QStringLiteral("eine symbolische Verknüpfung");
    if (S_ISFIFO(art))
        return QStringLiteral("eine benannte Pipe (FIFO)");
    if (S_ISSOCK(art))
        return QStringLiteral("ein Socket");
    return QStringLiteral("ein Gerät");
}

QString grund(int e, const QString& pfad) {
    // EIO shares its number with the channel's access-denied code.
    return e == EIO ? QStringLiteral("E/A-Fehler %1").arg(EIO)
                    : EAFehler::meldungFuer(eaCodeFuerErrno(e, pfad));
}

} // namespace

QString Sperre::pfad(const QString& datendatei) {
    const QFileInfo info(echterPfad(datendatei));
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".inventur.sperre");
}

std::optional<Sperre> Sperre::nehmen(const QString& datendatei) {
    const QString name = pfad(datendatei);
    const QByteArray n = QFile::encodeName(name);
    const auto abgelehnt = [&](const QString& warum) {
        return OrvFehler(QStringLiteral("Die Inventur von ") + datendatei +
                         QStringLiteral(" wird nicht geöffnet: ") + warum +
                         QStringLiteral("\n\nOhne die Sperre könnten zwei Fenster einander die "
                                        "Haken überschreiben."));
    };
    const auto fremd = [&](mode_t art) {
        return abgelehnt(QStringLiteral("Wo ihre Sperre ") + name +
                         QStringLiteral(" liegen soll, steht ") + fremdesDing(art) +
                         QStringLiteral(", keine Datei. Bitte entfernen oder verschieben Sie, was "
                                        "dort steht."));
    };
    for (int versuch = 0; versuch < 100; ++versuch) {
        // Not even opened: a device may do something on open.
        struct stat da {};
        if (::lstat(n.constData(), &da) == 0 && !S_ISREG(da.st_mode))
            throw fremd(da.st_mode);
        // Never through a link, never waiting on a FIFO: only a file of its own holds the lock.
        const int fd = ::open(
            n.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
        if (fd < 0) {
            const int e = errno;
            if (e == EINTR)
                continue;
            if (::lstat(n.constData(), &da) == 0 && !S_ISREG(da.st_mode))
                throw fremd(da.st_mode);
            // A folder no lock file can be made in takes no state either: nothing to guard.
            const QByteArray ordner = QFile::encodeName(QFileInfo(name).absolutePath());
            if (e == EROFS || ((e == EACCES || e == EPERM) &&
                               ::faccessat(AT_FDCWD, ordner.constData(), W_OK, AT_EACCESS) != 0))
                return Sperre();
            throw abgelehnt(QStringLiteral("Ihre Sperre ") + name +
                            QStringLiteral(" kann weder angelegt noch geöffnet werden (") +
                            grund(e, name) + QStringLiteral(")."));
        }
        struct stat offen {};
        if (::fstat(fd, &offen) != 0) {
            const int e = errno;
            ::close(fd);
            throw abgelehnt(QStringLiteral("Ihre Sperre ") + name +
                            QStringLiteral(" kann nicht gelesen werden (") + grund(e, name) +
                            QStringLiteral(")."));
        }
        if (!S_ISREG(offen.st_mode)) {
            ::close(fd);
            throw fremd(offen.st_mode);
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
        struct stat jetzt {};
        if (::lstat(n.constData(), &jetzt) == 0 && offen.st_dev == jetzt.st_dev &&
            offen.st_ino == jetzt.st_ino) {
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
