/*
 * Saves the bytes a record write is about to cover in a small checksummed file and restores them
 * if that write did not land. SatzDatei calls anlegen before it writes, then entfernen once the
 * data is flushed, or zurueckschreiben when the write fails. If the process dies in between,
 * zurueckrollen at the next locked open decides from the file's identity, length and checksums
 * whether to undo. No state is kept between calls: the journal on disk and the returned Vorher
 * carry everything.
 */
#include "Journal.h"

#include "Dateisystem.h"
#include "SatzDatei.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace journal {
namespace {

// Eight characters without a terminating zero, so sizeof gives exactly the 8 bytes that start a
// journal.
constexpr char kennung[8] = {'O', 'R', 'V', 'J', 'R', 'N', '0', '1'};
// Identity, position, former length, new length, the new bytes' checksum, former byte count.
constexpr qsizetype kopfGroesse = 8 + 6 * 8;
constexpr qsizetype groessterJournal = qsizetype(64) << 20;

std::uint64_t pruefsumme(const char* p, std::size_t n) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (std::size_t i = 0; i < n; ++i) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // change the upper bits of the sum.
        h ^= static_cast<unsigned char>(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// Stores the word in the machine's own byte order, which wortAn reads back the same way.
void anhaengen(QByteArray& b, std::uint64_t wert) {
    b.append(reinterpret_cast<const char*>(&wert), sizeof wert);
}

std::uint64_t wortAn(const QByteArray& b, qsizetype pos) {
    std::uint64_t w = 0;
    std::memcpy(&w, b.constData() + pos, sizeof w);
    return w;
}

QString ordnerVon(const QString& pfad) {
    return QFileInfo(pfad).absolutePath();
}

} // namespace

QString pfadFuer(const QString& datenPfad) {
    const QFileInfo info(datenPfad);
    // Empty when the file does not exist; the absolute path then stands in.
    const QString echt = info.canonicalFilePath();
    const QFileInfo ziel(echt.isEmpty() ? info.absoluteFilePath() : echt);
    return ziel.absoluteDir().filePath(QLatin1Char('.') + ziel.fileName() +
                                       QStringLiteral(".journal"));
}

bool vorhanden(const QString& datenPfad) {
    struct stat st {};
    if (dateisystem::pfadStatus(pfadFuer(datenPfad), &st) == 0)
        return true;
    // Where the folder may not be searched, the journal counts as absent, so that a reader can
    // still go on.
    if (errno != ENOENT && errno != EACCES)
        wirfErrno(errno, datenPfad);
    return false;
}

namespace {
// A journal this user may not touch is left to one who may; every other failure is reported.
void entfernenOderMelden(const QString& pfad, const QString& datenPfad) {
    if (dateisystem::entfernen(pfad) != 0 && errno != ENOENT && errno != EACCES && errno != EPERM &&
        errno != EROFS)
        wirfErrno(errno, datenPfad);
}
} // namespace

Vorher anlegen(int fd, const QString& datenPfad, off_t pos, const char* neu, std::size_t n) {
    struct stat st {};
    if (dateisystem::status(fd, &st) != 0)
        wirfErrno(errno, datenPfad);
    Vorher v;
    v.pos = pos;
    v.laenge = std::int64_t(st.st_size);
    // Only bytes that exist already can be saved. With a length of 846, writing 846 bytes at 423
    // saves the 423 bytes up to 846; an append at 846 saves none, and the former length alone is
    // enough to undo it.
    const std::int64_t bis = std::min<std::int64_t>(v.laenge, std::int64_t(pos) + std::int64_t(n));
    v.bytes.resize(qsizetype(std::max<std::int64_t>(0, bis - pos)));
    if (!v.bytes.isEmpty() && dateisystem::lesenAn(fd, v.bytes.data(), std::size_t(v.bytes.size()),
                                                   pos) != ssize_t(v.bytes.size()))
        wirfErrno(errno ? errno : EIO, datenPfad);

    QByteArray inhalt(kennung, sizeof kennung);
    anhaengen(inhalt, std::uint64_t(st.st_dev));
    anhaengen(inhalt, std::uint64_t(st.st_ino));
    anhaengen(inhalt, std::uint64_t(pos));
    anhaengen(inhalt, std::uint64_t(v.laenge));
    anhaengen(inhalt, std::uint64_t(n));
    anhaengen(inhalt, pruefsumme(neu, n));
    inhalt += v.bytes;
    // Covers everything before it, header and saved bytes alike, so a journal cut off at any point
    // fails the test in zurueckrollen.
    anhaengen(inhalt, pruefsumme(inhalt.constData(), std::size_t(inhalt.size())));

    const QString pfad = pfadFuer(datenPfad);
    // The journal holds copies of records, so it gets no read or write bits that the data file
    // lacks.
    const int j = dateisystem::oeffnen(pfad, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 0666);
    if (j < 0)
        wirfErrno(errno, datenPfad);
    if (dateisystem::schreibenAn(j, inhalt.constData(), std::size_t(inhalt.size()), 0) < 0 ||
        dateisystem::synchronisieren(j) != 0) {
        // Kept before the cleanup, whose own calls may change errno.
        const int e = errno;
        dateisystem::schliessen(j);
        dateisystem::entfernen(pfad);
        wirfErrno(e, datenPfad);
    }
    // A journal whose name a power cut loses cannot put anything back.
    if (dateisystem::schliessen(j) != 0 ||
        dateisystem::ordnerSynchronisieren(ordnerVon(pfad)) != 0) {
        const int e = errno;
        dateisystem::entfernen(pfad);
        wirfErrno(e, datenPfad);
    }
    return v;
}

bool zurueckschreiben(int fd, const Vorher& vorher) {
    struct stat st {};
    if (dateisystem::status(fd, &st) != 0)
        return false;
    if (!vorher.bytes.isEmpty() &&
        dateisystem::schreibenAn(fd, vorher.bytes.constData(), std::size_t(vorher.bytes.size()),
                                 vorher.pos) < 0)
        return false;
    // Takes off what an append added. The length is compared with the one read before the bytes
    // went back, and an overwrite within the file needs no cut.
    if (std::int64_t(st.st_size) != vorher.laenge && dateisystem::kuerzen(fd, vorher.laenge) != 0)
        return false;
    return dateisystem::synchronisieren(fd) == 0;
}

void entfernen(const QString& datenPfad) {
    entfernenOderMelden(pfadFuer(datenPfad), datenPfad);
}

void zurueckrollen(int fd, const QString& datenPfad) {
    const QString pfad = pfadFuer(datenPfad);
    const int j = dateisystem::oeffnen(pfad, O_RDONLY);
    if (j < 0) {
        if (errno == ENOENT || errno == EACCES)
            return; // none, or none this user may read: then not this user's to undo either
        wirfErrno(errno, datenPfad);
    }
    QByteArray inhalt;
    struct stat js {};
    int fehler = 0;
    if (dateisystem::status(j, &js) != 0) {
        fehler = errno;
    } else if (S_ISREG(js.st_mode) && js.st_size <= groessterJournal) {
        // A read that comes up short shrinks the buffer to what arrived, and the checksum then
        // decides.
        inhalt.resize(qsizetype(js.st_size));
        const ssize_t r = dateisystem::lesenAn(j, inhalt.data(), std::size_t(inhalt.size()), 0);
        if (r < 0)
            fehler = errno;
        inhalt.resize(std::max<qsizetype>(0, r));
    }
    if (dateisystem::schliessen(j) != 0 && fehler == 0)
        fehler = errno;
    if (fehler != 0)
        wirfErrno(fehler, datenPfad);
    if (!S_ISREG(js.st_mode) || js.st_size > groessterJournal)
        return; // not a journal this program wrote: not touched

    // A journal is whole when its checksum holds; a torn one was never finished, so its data
    // write never started.
    const qsizetype ende = inhalt.size() - 8;
    // The size test comes first because ende is negative for a file under 8 bytes. The smallest
    // whole journal has 64 bytes: 56 of header and 8 of checksum.
    bool ganz = ende >= kopfGroesse && std::memcmp(inhalt.constData(), kennung, 8) == 0 &&
                wortAn(inhalt, ende) == pruefsumme(inhalt.constData(), std::size_t(ende));
    struct stat ds {};
    if (dateisystem::status(fd, &ds) != 0)
        wirfErrno(errno, datenPfad);
    if (ganz) {
        Vorher v;
        // The offsets follow the order in which anlegen appends the words after the 8 bytes of
        // identity.
        const auto geraet = wortAn(inhalt, 8);
        const auto inode = wortAn(inhalt, 16);
        v.pos = off_t(wortAn(inhalt, 24));
        v.laenge = std::int64_t(wortAn(inhalt, 32));
        const auto n = std::int64_t(wortAn(inhalt, 40));
        const auto neuSumme = wortAn(inhalt, 48);
        v.bytes = inhalt.mid(kopfGroesse, ende - kopfGroesse);
        // The length the finished write leaves: an append of 423 bytes at 846 gives 1269, an
        // overwrite inside the file leaves the former length.
        const std::int64_t danach = std::max(v.laenge, std::int64_t(v.pos) + n);
        const auto laenge = std::int64_t(ds.st_size);
        // Only a journal of this very file (a copy of the folder holds another file's) whose
        // numbers fit together and fit the file: a file shorter than before or longer than the
        // write made it was changed since, so the write it guards had landed.
        const bool passt = geraet == std::uint64_t(ds.st_dev) &&
                           inode == std::uint64_t(ds.st_ino) && v.pos >= 0 && n > 0 &&
                           v.pos <= v.laenge &&
                           v.bytes.size() == std::min(v.laenge, std::int64_t(v.pos) + n) - v.pos &&
                           laenge >= v.laenge && laenge <= danach;
        if (passt) {
            // A length short of danach proves that an append is incomplete: 1000 bytes where 1269
            // were due goes back to 846. For an overwrite the length tells nothing, so the bytes
            // in place are checked against the sum of the new ones.
            bool gelandet = laenge == danach;
            if (gelandet) {
                QByteArray jetzt(qsizetype(n), Qt::Uninitialized);
                gelandet = dateisystem::lesenAn(fd, jetzt.data(), std::size_t(n), v.pos) == n &&
                           pruefsumme(jetzt.constData(), std::size_t(n)) == neuSumme;
            }
            if (!gelandet && !zurueckschreiben(fd, v))
                wirfErrno(errno, datenPfad);
        }
    }
    // Reached only after a rollback has succeeded or none was needed; a failed one throws above
    // and keeps the journal for another try.
    entfernenOderMelden(pfad, datenPfad);
}

} // namespace journal
