#include "Dateisystem.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

thread_local int ausgenommen = 0;

// True when this call is to fail; errno is then set.
bool scheitert() {
    if (ausgenommen > 0)
        return false;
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

std::atomic<bool> aufzeichnend{false};
std::mutex aufzeichnungSperre;
std::function<void(const protokoll::Aufruf&)> empfaenger;

void melden(protokoll::Aufruf a) {
    if (!aufzeichnend.load())
        return;
    const int e = errno;
    const std::lock_guard<std::mutex> sperre(aufzeichnungSperre);
    if (empfaenger)
        empfaenger(a);
    errno = e;
}

void meldenArt(protokoll::Art art, int fd, const QString& pfad = {}, const QString& nach = {},
               std::int64_t pos = 0) {
    if (!aufzeichnend.load())
        return;
    protokoll::Aufruf a;
    a.art = art;
    a.fd = fd;
    a.pfad = pfad;
    a.ziel = nach;
    a.pos = pos;
    melden(std::move(a));
}

} // namespace

namespace protokoll {
void aufzeichnen(std::function<void(const Aufruf&)> neu) {
    const std::lock_guard<std::mutex> sperre(aufzeichnungSperre);
    empfaenger = std::move(neu);
    aufzeichnend = bool(empfaenger);
}
} // namespace protokoll

namespace fehler {
Ausgenommen::Ausgenommen() {
    ++ausgenommen;
}
Ausgenommen::~Ausgenommen() {
    --ausgenommen;
}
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
    struct stat st {};
    if (fd >= 0 && aufzeichnend.load() && ::fstat(fd, &st) == 0) {
        protokoll::Aufruf a;
        a.art = protokoll::Art::Oeffnen;
        a.fd = fd;
        a.pfad = pfad;
        a.geraet = st.st_dev;
        a.inode = st.st_ino;
        a.ordner = S_ISDIR(st.st_mode);
        melden(std::move(a));
    }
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
    const ssize_t r = allesSchreiben(fd, static_cast<const char*>(puffer), n, pos);
    if (r >= 0 && aufzeichnend.load()) {
        protokoll::Aufruf a;
        a.art = protokoll::Art::Schreiben;
        a.fd = fd;
        a.pos = pos;
        a.daten = QByteArray(static_cast<const char*>(puffer), qsizetype(n));
        melden(std::move(a));
    }
    return r;
}

namespace {

// True when the error of a clone says only that it cannot be done here: this file system shares
// no blocks, the files lie on two, or it cannot share this range. The bytes are copied then.
// (Asked anew each time: a refusal of one range, as of a small file kept inside the file
// system's own records, says nothing about the next.)
bool teilenUnmoeglich(int fehler) {
    return fehler == EOPNOTSUPP || fehler == ENOTTY || fehler == ENOSYS || fehler == EXDEV ||
           fehler == EINVAL;
}

// Copies through this process: from `vorhanden` where the caller holds the bytes, else a buffer
// at a time. Returns the count copied, short only where the source ends. (Not the kernel's own
// copy, copy_file_range: where blocks cannot be shared, it is slower than this.)
ssize_t durchPuffer(int von, off_t vonPos, int nach, off_t nachPos, std::size_t n,
                    const char* vorhanden) {
    if (vorhanden)
        return allesSchreiben(nach, vorhanden, n, nachPos);
    // A megabyte: few calls, and the buffer stays in the processor's cache.
    const std::size_t groesse = std::min<std::size_t>(n, std::size_t(1) << 20);
    const std::unique_ptr<char[]> puffer(new char[groesse]);
    std::size_t kopiert = 0;
    while (kopiert < n) {
        const ssize_t r =
            allesLesen(von, puffer.get(), std::min(groesse, n - kopiert), vonPos + off_t(kopiert));
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        if (allesSchreiben(nach, puffer.get(), std::size_t(r), nachPos + off_t(kopiert)) < 0)
            return -1;
        kopiert += std::size_t(r);
    }
    return ssize_t(kopiert);
}

} // namespace

ssize_t kopiereBereich(int von, off_t vonPos, int nach, off_t nachPos, std::size_t n,
                       const char* vorhanden) {
    if (scheitert())
        return -1;
    struct stat q {};
    struct stat z {};
    if (::fstat(von, &q) != 0 || ::fstat(nach, &z) != 0)
        return -1;
    // Never more than the source holds, as a copy of the bytes would stop there too.
    const off_t quellEnde = std::max<off_t>(vonPos, std::min<off_t>(vonPos + off_t(n), q.st_size));
    if (!vorhanden)
        n = std::size_t(quellEnde - vonPos);
    // Blocks are shared whole, at the same place within a block in both files: the part before
    // the first whole block and after the last one is copied. The last block of the source may
    // be shared partly, where the range ends with the source.
    const off_t b = z.st_blksize > 0 ? off_t(z.st_blksize) : 4096;
    off_t teilVon = 0;
    off_t teilBis = 0;
    if (vonPos % b == nachPos % b) {
        teilVon = (vonPos + b - 1) / b * b;
        teilBis = vonPos + off_t(n) == q.st_size ? q.st_size : (vonPos + off_t(n)) / b * b;
        if (teilBis - teilVon < b)
            teilVon = teilBis = 0;
    }
    ssize_t kopiert = -1;
    bool geteilt = false;
    if (teilBis > teilVon) {
        file_clone_range bereich{};
        bereich.src_fd = von;
        bereich.src_offset = std::uint64_t(teilVon);
        bereich.src_length = std::uint64_t(teilBis - teilVon);
        bereich.dest_offset = std::uint64_t(nachPos + (teilVon - vonPos));
        int r;
        do {
            r = ::ioctl(nach, FICLONERANGE, &bereich);
        } while (r != 0 && errno == EINTR);
        if (r != 0 && !teilenUnmoeglich(errno))
            return -1;
        geteilt = r == 0;
    }
    if (geteilt) {
        const std::size_t kopf = std::size_t(teilVon - vonPos);
        const std::size_t schwanz = n - std::size_t(teilBis - vonPos);
        if (durchPuffer(von, vonPos, nach, nachPos, kopf, vorhanden) < 0 ||
            durchPuffer(von, teilBis, nach, nachPos + (teilBis - vonPos), schwanz,
                        vorhanden ? vorhanden + (teilBis - vonPos) : nullptr) < 0)
            return -1;
        kopiert = ssize_t(n);
    } else {
        kopiert = durchPuffer(von, vonPos, nach, nachPos, n, vorhanden);
        if (kopiert < 0)
            return -1;
    }
    if (aufzeichnend.load() && kopiert > 0) {
        protokoll::Aufruf a;
        a.art = protokoll::Art::Schreiben;
        a.fd = nach;
        a.pos = nachPos;
        if (vorhanden) {
            a.daten = QByteArray(vorhanden, qsizetype(kopiert));
        } else {
            // What was copied, read back from the source: the target may be open for writing
            // only.
            a.daten.resize(qsizetype(kopiert));
            a.daten.resize(
                qsizetype(allesLesen(von, a.daten.data(), std::size_t(kopiert), vonPos)));
        }
        melden(std::move(a));
    }
    return kopiert;
}

int klonen(int von, int nach) {
    if (scheitert())
        return -1;
    if (::ioctl(nach, FICLONE, von) != 0)
        return -1;
    if (aufzeichnend.load()) {
        struct stat st {};
        if (::fstat(von, &st) == 0 && st.st_size > 0) {
            protokoll::Aufruf a;
            a.art = protokoll::Art::Schreiben;
            a.fd = nach;
            a.daten.resize(qsizetype(st.st_size));
            a.daten.resize(qsizetype(allesLesen(von, a.daten.data(), std::size_t(st.st_size), 0)));
            melden(std::move(a));
        }
    }
    return 0;
}

int synchronisieren(int fd) {
    if (scheitert())
        return -1;
    const int r = ::fsync(fd);
    if (r == 0)
        meldenArt(protokoll::Art::Synchronisieren, fd);
    return r;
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

namespace {

// The whole of a list or a value that may grow between asking its size and reading it.
template <typename Lesen> bool ganzLesen(QByteArray& aus, Lesen lesen) {
    for (int versuch = 0; versuch < 8; ++versuch) {
        const ssize_t groesse = lesen(nullptr, 0);
        if (groesse < 0)
            return false;
        aus.resize(qsizetype(groesse));
        const ssize_t n = lesen(aus.data(), std::size_t(aus.size()));
        if (n >= 0) {
            aus.resize(qsizetype(n));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

} // namespace

int attributeKopieren(int von, int nach, QByteArray* name) {
    if (name)
        name->clear();
    if (scheitert())
        return -1;
    QByteArray liste;
    if (!ganzLesen(liste, [von](char* p, std::size_t n) { return ::flistxattr(von, p, n); }))
        return errno == ENOTSUP ? 0 : -1;
    for (const QByteArray& n : liste.split('\0')) {
        if (n.isEmpty())
            continue;
        QByteArray wert;
        if (!ganzLesen(wert, [von, &n](char* p, std::size_t g) {
                return ::fgetxattr(von, n.constData(), p, g);
            })) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return -1;
        }
        QByteArray schon;
        if (ganzLesen(schon,
                      [nach, &n](char* p, std::size_t g) {
                          return ::fgetxattr(nach, n.constData(), p, g);
                      }) &&
            schon == wert)
            continue; // given by the system already (a security label)
        if (::fsetxattr(nach, n.constData(), wert.constData(), std::size_t(wert.size()), 0) != 0) {
            if (name)
                *name = n;
            return -1;
        }
    }
    return 0;
}

int kuerzen(int fd, off_t laenge) {
    if (scheitert())
        return -1;
    int r;
    do {
        r = ::ftruncate(fd, laenge);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        meldenArt(protokoll::Art::Kuerzen, fd, {}, {}, laenge);
    return r;
}

int umbenennen(const QString& von, const QString& nach) {
    if (scheitert())
        return -1;
    const int r = ::rename(nativ(von).constData(), nativ(nach).constData());
    if (r == 0)
        meldenArt(protokoll::Art::Umbenennen, -1, von, nach);
    return r;
}

int verknuepfen(const QString& von, const QString& nach) {
    if (scheitert())
        return -1;
    const int r = ::link(nativ(von).constData(), nativ(nach).constData());
    if (r == 0)
        meldenArt(protokoll::Art::Verknuepfen, -1, von, nach);
    return r;
}

int entfernen(const QString& pfad) {
    QByteArray n;
    if (!pfadFuerAufruf(pfad, n))
        return -1;
    const int r = ::unlink(n.constData());
    if (r == 0)
        meldenArt(protokoll::Art::Entfernen, -1, pfad);
    return r;
}

int zugriff(const QString& pfad, int modus) {
    QByteArray n;
    if (!pfadFuerAufruf(pfad, n))
        return -1;
    return ::faccessat(AT_FDCWD, n.constData(), modus, AT_EACCESS);
}

namespace {

// The progress mark of a locked file: a file in the shared temporary folder, named after the
// data file's device and inode, whose time every holder of the file's lock renews as it works.
// A holder that only reads (a listing of millions of records) changes nothing else a waiting
// program could see.
QByteArray markenPfad(dev_t geraet, ino_t inode) {
    return QByteArray(P_tmpdir "/orv-fortschritt-") + QByteArray::number(quint64(geraet)) + '-' +
           QByteArray::number(quint64(inode));
}

// When this process last renewed a mark or took a lock, in ms: a command over within half a
// second leaves no mark at all.
std::atomic<std::int64_t> letzteMarke{0};
std::atomic<bool> markeGesetzt{false};

std::int64_t jetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void fortschrittMelden(int fd) {
    // Two renewals a second are plenty for a wait of seconds.
    const std::int64_t jetzt = jetztMs();
    std::int64_t zuletzt = letzteMarke.load(std::memory_order_relaxed);
    if (jetzt - zuletzt < 500 || !letzteMarke.compare_exchange_strong(zuletzt, jetzt))
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    const QByteArray pfad = markenPfad(st.st_dev, st.st_ino);
    // Never through a link another user put there, never waiting on a FIFO; a mark another
    // user's program made is opened without O_CREAT, which a protected sticky folder refuses.
    constexpr int art = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int m = ::open(pfad.constData(), art);
    if (m < 0 && errno == ENOENT) {
        m = ::open(pfad.constData(), art | O_CREAT | O_EXCL, 0666);
        if (m >= 0)
            ::fchmod(m, 0666); // any user's holder may renew it
        else if (errno == EEXIST)
            m = ::open(pfad.constData(), art);
    }
    if (m < 0)
        return;
    if (::futimens(m, nullptr) == 0)
        markeGesetzt = true;
    ::close(m);
}

void fortschrittBeenden(int fd) {
    if (!markeGesetzt.exchange(false))
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        ::unlink(markenPfad(st.st_dev, st.st_ino).constData());
}

namespace {
std::atomic<int> sperrWartezeit{5000};
std::mutex warteMeldungSperre;
std::function<void(const QString&)> warteMeldung;

// The path of an open file, as the system knows it.
QByteArray pfadVon(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char pfad[PATH_MAX];
    const ssize_t n = ::readlink(link, pfad, sizeof pfad);
    return n > 0 && std::size_t(n) < sizeof pfad ? QByteArray(pfad, qsizetype(n)) : QByteArray();
}

// What changes while the holder of a lock gets on with its work: the file's length and time,
// its progress mark, and the work files it writes beside it (".NAME.*.orv-arbeit").
QByteArray fortschrittsStand(int fd, const QByteArray& pfad) {
    QByteArray stand;
    const auto merken = [&stand](const struct stat& st) {
        stand += QByteArray::number(qint64(st.st_size)) + ':' +
                 QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                 QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ';';
    };
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        merken(st);
        struct stat marke {};
        if (::stat(markenPfad(st.st_dev, st.st_ino).constData(), &marke) == 0) {
            stand += "marke=";
            merken(marke);
        }
    }
    const qsizetype schnitt = pfad.lastIndexOf('/');
    if (schnitt < 0)
        return stand;
    const QByteArray ordner = schnitt == 0 ? QByteArray("/") : pfad.left(schnitt);
    const QByteArray praefix = '.' + pfad.mid(schnitt + 1) + '.';
    DIR* d = ::opendir(ordner.constData());
    if (!d)
        return stand;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name.startsWith(praefix) && name.endsWith(".orv-arbeit") &&
            ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            stand += name + '=';
            merken(st);
        }
    }
    ::closedir(d);
    // A copy made under the lock before the first write of a day is written into the copies
    // folder beside the file.
    const QByteArray kopien = ordner + '/' + praefix + "sicherungen";
    if (DIR* k = ::opendir(kopien.constData())) {
        while (const dirent* e = ::readdir(k)) {
            const QByteArray name(e->d_name);
            if (name.endsWith(".orv-arbeit") &&
                ::fstatat(::dirfd(k), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                stand += name + '=';
                merken(st);
            }
        }
        ::closedir(k);
    }
    return stand;
}

} // namespace

void setzeSperrWartezeit(int millisekunden) {
    sperrWartezeit = millisekunden;
}

void setzeWarteMeldung(std::function<void(const QString&)> meldung) {
    const std::lock_guard<std::mutex> sperre(warteMeldungSperre);
    warteMeldung = std::move(meldung);
}

int sperren(int fd, bool exklusiv) {
    if (scheitert())
        return -1;
    struct flock f {};
    f.l_type = exklusiv ? F_WRLCK : F_RDLCK;
    f.l_whence = SEEK_SET;
    f.l_start = 0;
    f.l_len = 0; // the whole file, also what is appended
    using Uhr = std::chrono::steady_clock;
    const auto warten = std::chrono::milliseconds(sperrWartezeit);
    const auto anfang = Uhr::now();
    auto bis = anfang + warten;
    // A compaction of millions of records holds its lock for longer than any fixed wait: the
    // wait follows the holder as long as it gets on, and ends only when it stops.
    QByteArray pfad;
    QByteArray stand;
    auto naechsterBlick = anfang + std::chrono::milliseconds(200);
    bool gemeldet = false;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &f) == 0) {
            letzteMarke = jetztMs(); // the first mark is due only if the work takes a while
            return 0;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return -1;
        const auto jetzt = Uhr::now();
        if (pfad.isEmpty() && jetzt >= naechsterBlick) {
            pfad = pfadVon(fd);
            stand = fortschrittsStand(fd, pfad);
            naechsterBlick = jetzt + std::chrono::milliseconds(200);
        } else if (!pfad.isEmpty() && jetzt >= naechsterBlick) {
            QByteArray neu = fortschrittsStand(fd, pfad);
            if (neu != stand) {
                stand = std::move(neu);
                bis = jetzt + warten;
            }
            naechsterBlick = jetzt + std::chrono::milliseconds(200);
        }
        if (!gemeldet && jetzt - anfang >= std::chrono::seconds(1)) {
            gemeldet = true;
            std::function<void(const QString&)> melden;
            {
                const std::lock_guard<std::mutex> sperre(warteMeldungSperre);
                melden = warteMeldung;
            }
            if (melden)
                melden(QFile::decodeName(pfad.isEmpty() ? pfadVon(fd) : pfad));
        }
        if (jetzt >= bis) {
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

int ordnerAnlegen(const QString& ordner, mode_t modus) {
    struct stat st {};
    if (pfadStatus(ordner, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        errno = ENOTDIR;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    const QString eltern = QFileInfo(ordner).path();
    if (eltern != ordner && ordnerAnlegen(eltern, modus) != 0)
        return -1;
    QByteArray n;
    if (!pfadFuerAufruf(ordner, n))
        return -1;
    if (::mkdir(n.constData(), modus) != 0)
        return errno == EEXIST ? 0 : -1;
    meldenArt(protokoll::Art::OrdnerAnlegen, -1, ordner);
    // The new folder's name is an entry of its parent: durable only once that is flushed.
    return ordnerSynchronisieren(eltern);
}

} // namespace dateisystem
