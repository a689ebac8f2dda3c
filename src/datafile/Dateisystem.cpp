#include "Dateisystem.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dateisystem {
namespace {

// Large scans read with two threads, so the seam's state is atomic.
std::atomic<long> zaehler{0};
std::atomic<long> ziel{0}; // 0: no fault planned
std::atomic<int> fehlerNummer{0};
std::atomic<bool> dauerhaft{false};

// True when this call is to fail; errno is then set.
bool scheitert() {
    const long n = ++zaehler;
    const long z = ziel.load();
    if (z > 0 && (n == z || (dauerhaft && n > z))) {
        errno = fehlerNummer;
        return true;
    }
    return false;
}

QByteArray nativ(const QString& pfad) {
    return QFile::encodeName(pfad);
}

// The seam first, then the path in the system's encoding; false (errno set) when either fails.
bool pfadFuerAufruf(const QString& pfad, QByteArray& n) {
    if (scheitert())
        return false;
    n = nativ(pfad);
    if (n.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return true;
}

} // namespace

namespace fehler {
void einspeisen(long n, int nummer, bool immer) {
    ziel = 0;
    zaehler = 0;
    fehlerNummer = nummer;
    dauerhaft = immer;
    ziel = n;
}
void aus() {
    ziel = 0;
    zaehler = 0;
}
long aufrufe() {
    return zaehler;
}
} // namespace fehler

int oeffnen(const QString& pfad, int flags, mode_t modus) {
    QByteArray n;
    if (!pfadFuerAufruf(pfad, n))
        return -1;
    int fd;
    do {
        fd = ::open(n.constData(), flags | O_CLOEXEC, modus);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int oeffnenDatei(const QString& pfad, int flags, mode_t modus) {
    // Without O_NONBLOCK opening a FIFO waits for a writer that may never come.
    const int fd = oeffnen(pfad, flags | O_NONBLOCK, modus);
    if (fd < 0)
        return -1;
    struct stat st {};
    int fehler = 0;
    if (::fstat(fd, &st) != 0)
        fehler = errno;
    else if (S_ISDIR(st.st_mode))
        fehler = EISDIR;
    else if (!S_ISREG(st.st_mode))
        fehler = ESPIPE;
    else if (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        fehler = errno;
    if (fehler != 0) {
        ::close(fd);
        errno = fehler;
        return -1;
    }
    return fd;
}

namespace {

// The loops behind the seam: whole transfers, resumed after interruptions and short counts.
ssize_t allesLesen(int fd, char* p, std::size_t n, off_t pos) {
    std::size_t gelesen = 0;
    while (gelesen < n) {
        const ssize_t r = ::pread(fd, p + gelesen, n - gelesen, pos + static_cast<off_t>(gelesen));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        gelesen += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(gelesen);
}

ssize_t allesSchreiben(int fd, const char* p, std::size_t n, off_t pos) {
    std::size_t geschrieben = 0;
    while (geschrieben < n) {
        const ssize_t r =
            ::pwrite(fd, p + geschrieben, n - geschrieben, pos + static_cast<off_t>(geschrieben));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0) {
            errno = ENOSPC;
            return -1;
        }
        geschrieben += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(geschrieben);
}

} // namespace

ssize_t lesenAn(int fd, void* puffer, std::size_t n, off_t pos) {
    if (scheitert())
        return -1;
    return allesLesen(fd, static_cast<char*>(puffer), n, pos);
}

ssize_t schreibenAn(int fd, const void* puffer, std::size_t n, off_t pos) {
    if (scheitert())
        return -1;
    return allesSchreiben(fd, static_cast<const char*>(puffer), n, pos);
}

ssize_t kopiereBereich(int von, off_t vonPos, int nach, off_t nachPos, std::size_t n) {
    if (scheitert())
        return -1;
    std::size_t kopiert = 0;
    bool imKern = true;
    std::vector<char> puffer;
    while (kopiert < n) {
        const std::size_t rest = n - kopiert;
        const off_t ein = vonPos + off_t(kopiert);
        const off_t aus = nachPos + off_t(kopiert);
        ssize_t r;
        if (imKern) {
            loff_t e = ein;
            loff_t a = aus;
            r = ::copy_file_range(von, &e, nach, &a, rest, 0);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                imKern = false; // this file system cannot: through a buffer instead
                continue;
            }
        } else {
            puffer.resize(std::min<std::size_t>(rest, std::size_t(1) << 20));
            r = allesLesen(von, puffer.data(), puffer.size(), ein);
            if (r > 0 && allesSchreiben(nach, puffer.data(), std::size_t(r), aus) < 0)
                return -1;
        }
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        kopiert += std::size_t(r);
    }
    return ssize_t(kopiert);
}

int synchronisieren(int fd) {
    if (scheitert())
        return -1;
    return ::fsync(fd);
}

int schliessen(int fd) {
    if (scheitert()) {
        // The descriptor must not leak even when a failure is simulated.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return ::close(fd);
}

int status(int fd, struct stat* st) {
    if (scheitert())
        return -1;
    return ::fstat(fd, st);
}

int pfadStatus(const QString& pfad, struct stat* st) {
    QByteArray n;
    if (!pfadFuerAufruf(pfad, n))
        return -1;
    return ::stat(n.constData(), st);
}

int rechteSetzen(int fd, mode_t modus) {
    if (scheitert())
        return -1;
    return ::fchmod(fd, modus);
}

int besitzerSetzen(int fd, uid_t besitzer, gid_t gruppe) {
    if (scheitert())
        return -1;
    return ::fchown(fd, besitzer, gruppe);
}

int kuerzen(int fd, off_t laenge) {
    if (scheitert())
        return -1;
    int r;
    do {
        r = ::ftruncate(fd, laenge);
    } while (r < 0 && errno == EINTR);
    return r;
}

int umbenennen(const QString& von, const QString& nach) {
    if (scheitert())
        return -1;
    return ::rename(nativ(von).constData(), nativ(nach).constData());
}

int verknuepfen(const QString& von, const QString& nach) {
    if (scheitert())
        return -1;
    return ::link(nativ(von).constData(), nativ(nach).constData());
}

int entfernen(const QString& pfad) {
    QByteArray n;
    if (!pfadFuerAufruf(pfad, n))
        return -1;
    return ::unlink(n.constData());
}

int zugriff(const QString& pfad, int modus) {
    QByteArray n;
    if (!pfadFuerAufruf(pfad, n))
        return -1;
    return ::faccessat(AT_FDCWD, n.constData(), modus, AT_EACCESS);
}

namespace {
std::atomic<int> sperrWartezeit{5000};
}

void setzeSperrWartezeit(int millisekunden) {
    sperrWartezeit = millisekunden;
}

int sperren(int fd, bool exklusiv) {
    if (scheitert())
        return -1;
    struct flock f {};
    f.l_type = exklusiv ? F_WRLCK : F_RDLCK;
    f.l_whence = SEEK_SET;
    f.l_start = 0;
    f.l_len = 0; // the whole file, also what is appended
    const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(sperrWartezeit);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &f) == 0)
            return 0;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= bis) {
            errno = EAGAIN;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ordnerSynchronisieren(const QString& ordner) {
    const int fd = oeffnen(ordner.isEmpty() ? QStringLiteral(".") : ordner, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -1;
    if (synchronisieren(fd) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return schliessen(fd);
}

} // namespace dateisystem
