#include "DateiBefehle.h"

#include "Dateisystem.h"
#include "EAFehler.h"
#include "SatzDatei.h"
#include "Sicherungen.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dateibefehle {
namespace {

constexpr auto arbeitsEndung = ".orv-arbeit";

QString ordnerVon(const QString& pfad) {
    return QFileInfo(pfad).absolutePath();
}

QString arbeitsName(const QString& ziel) {
    const QFileInfo info(ziel);
    const QString zufall = QString::number(QRandomGenerator::global()->generate64(), 36);
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') +
                                       zufall + QLatin1String(arbeitsEndung));
}

bool hatArbeitsForm(const QString& pfad) {
    static const QRegularExpression form(QStringLiteral("^\\..+\\.[0-9a-z]+\\.orv-arbeit$"));
    return form.match(QFileInfo(pfad).fileName()).hasMatch();
}

// The note of one work file in the list of pending ones, kept until the work file is gone. The
// list is housekeeping beside the user's data, so its calls are exempt from the fault seam and a
// note that cannot be written never stops a command: that work file is then found only when its
// data file is opened again.
class Vormerkung {
public:
    Vormerkung() = default;
    ~Vormerkung() {
        // A work file that could not be removed (the disk failing) keeps its note, so that the
        // next start removes it.
        if (m_arbeit.isEmpty() || !QFileInfo::exists(m_arbeit))
            streichen();
    }
    Vormerkung(const Vormerkung&) = delete;
    Vormerkung& operator=(const Vormerkung&) = delete;

    // Notes `arbeitsPfad`, flushed to disk with its name, before the caller creates it;
    // `zusatz` follows the path (after a zero byte, which no path holds).
    void notieren(const QString& arbeitsPfad, const QByteArray& zusatz = {}) {
        streichen(); // an earlier try's name was taken by a file that is not ours
        const dateisystem::fehler::Ausgenommen ausgenommen;
        m_arbeit = QFileInfo(arbeitsPfad).absoluteFilePath();
        const QString ordner = vormerkOrdner();
        if (ordner.isEmpty() || dateisystem::ordnerAnlegen(ordner, 0700) != 0)
            return;
        const QString name = QString::number(::getpid()) + QLatin1Char('.') +
                             QString::number(QRandomGenerator::global()->generate64(), 36);
        const QString eintrag = QDir(ordner).filePath(name);
        const int fd = dateisystem::oeffnen(eintrag, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return;
        QByteArray inhalt = QFile::encodeName(m_arbeit);
        if (!zusatz.isEmpty())
            inhalt += '\0';
        inhalt += zusatz;
        bool ok =
            dateisystem::schreibenAn(fd, inhalt.constData(), std::size_t(inhalt.size()), 0) >= 0 &&
            dateisystem::synchronisieren(fd) == 0;
        ok = dateisystem::schliessen(fd) == 0 && ok;
        // A note whose name a power cut loses cannot lead the next start to the work file.
        ok = ok && dateisystem::ordnerSynchronisieren(ordner) == 0;
        if (ok)
            m_eintrag = eintrag;
        else
            dateisystem::entfernen(eintrag);
    }
    void streichen() {
        if (!m_eintrag.isEmpty()) {
            const dateisystem::fehler::Ausgenommen ausgenommen;
            // The work file's rename or removal must be durable before its note goes.
            dateisystem::ordnerSynchronisieren(QFileInfo(m_arbeit).absolutePath());
            dateisystem::entfernen(m_eintrag);
        }
        m_eintrag.clear();
    }
    // Hands the note over to whoever removes the work file later.
    QString uebergeben() { return std::exchange(m_eintrag, {}); }

private:
    QString m_arbeit;
    QString m_eintrag;
};

// A note's further fields, after the work file's path: a key and its value, each after a zero
// byte. Written outside the fault seam, as the note itself; a field that cannot be added leaves
// the note as it was.
void feldAnfuegen(QByteArray& zusatz, const char* schluessel, const QByteArray& wert) {
    if (!zusatz.isEmpty())
        zusatz += '\0';
    zusatz += schluessel;
    zusatz += '\0';
    zusatz += wert;
}

void notizErgaenzen(const QString& eintrag, const char* schluessel, const QByteArray& wert) {
    if (eintrag.isEmpty())
        return;
    const dateisystem::fehler::Ausgenommen ausgenommen;
    const int fd = dateisystem::oeffnen(eintrag, O_WRONLY | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat st {};
    QByteArray teil;
    feldAnfuegen(teil, schluessel, wert);
    teil.prepend('\0');
    if (dateisystem::status(fd, &st) == 0)
        dateisystem::schreibenAn(fd, teil.constData(), std::size_t(teil.size()), st.st_size);
    dateisystem::schliessen(fd);
}

struct Notiz {
    QString arbeit;
    std::map<QByteArray, QByteArray> felder;
    bool hat(const char* schluessel) const { return felder.count(schluessel) > 0; }
    QByteArray wert(const char* schluessel) const {
        const auto it = felder.find(schluessel);
        return it == felder.end() ? QByteArray() : it->second;
    }
    // Written for a copy that a later program may finish.
    bool fortsetzbar() const { return hat("quelle") && hat("start") && hat("groesse"); }
};

std::optional<Notiz> notizLesen(const QString& eintrag) {
    QFile f(eintrag);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> teile = f.read(65536).split('\0');
    Notiz n;
    n.arbeit = QFile::decodeName(teile.value(0));
    for (qsizetype i = 1; i + 1 < teile.size(); i += 2)
        n.felder[teile.at(i)] = teile.at(i + 1);
    return n;
}

std::mutex kennungSperre;
QByteArray kennungErsatz;

QByteArray startKennung() {
    {
        const std::lock_guard<std::mutex> sperre(kennungSperre);
        if (!kennungErsatz.isEmpty())
            return kennungErsatz;
    }
    static const QByteArray eigene = [] {
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return f.open(QIODevice::ReadOnly) ? f.read(128).trimmed() : QByteArray();
    }();
    return eigene;
}

// What tells whether the data file changed since: the file, its size and its last change.
QByteArray identitaetText(const struct stat& st) {
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) +
           ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

// May the program that wrote the note `n` as process `pid` still be at it? Not when the system
// was started anew since. `eigene`: a note of this process counts as its own, not as one left
// by an earlier process of the same number.
bool schreiberLebt(pid_t pid, const Notiz& n, bool eigene) {
    if (n.hat("start") && n.wert("start") != startKennung())
        return false;
    if (pid == ::getpid())
        return eigene;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

Nachlass nachlassAus(const QString& eintrag, const Notiz& n) {
    Nachlass x;
    x.notiz = eintrag;
    x.arbeit = n.arbeit;
    x.quelle = QFile::decodeName(n.wert("quelle"));
    struct stat st {};
    const bool da =
        ::lstat(QFile::encodeName(x.arbeit).constData(), &st) == 0 && S_ISREG(st.st_mode);
    x.heil = !startKennung().isEmpty() && n.wert("start") == startKennung() && n.hat("fertig") &&
             !n.hat("verworfen") && da &&
             QByteArray::number(qint64(st.st_size)) == n.wert("groesse");
    struct stat q {};
    x.quelleGeaendert = ::stat(QFile::encodeName(x.quelle).constData(), &q) == 0 &&
                        identitaetText(q) != n.wert("daten");
    return x;
}

// Creates a work file beside `ziel` under a name no file bears yet, noted first; returns its
// descriptor and sets `pfad`, or -1 with errno set (and `pfad` empty).
int arbeitsDateiOeffnen(const QString& ziel, mode_t modus, Vormerkung& vormerkung, QString& pfad,
                        const QByteArray& zusatz = {}) {
    for (int versuch = 0; versuch < 100; ++versuch) {
        pfad = arbeitsName(ziel);
        vormerkung.notieren(pfad, zusatz);
        const int fd = dateisystem::oeffnen(pfad, O_WRONLY | O_CREAT | O_EXCL, modus);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0)
                pfad.clear();
            return fd;
        }
    }
    pfad.clear();
    return -1;
}

// Opens a work file beside `ziel` that did not exist before; returns its path.
QString arbeitsDateiAnlegen(SatzDatei& kanal, const QString& ziel, mode_t modus,
                            Vormerkung& vormerkung) {
    for (int versuch = 0;; ++versuch) {
        const QString name = arbeitsName(ziel);
        vormerkung.notieren(name);
        kanal.zuweisen(name);
        try {
            kanal.neuErzeugen(modus);
            return name;
        } catch (const EAFehler& e) {
            if (e.code() != EEXIST || versuch > 100)
                throw;
        }
    }
}

// Puts the finished work file in place of `ziel` and makes the rename durable. The replaced
// file is kept under a work name until then: dropping its last link frees its pages, which for
// a large file takes a while, and that is done in the background once the new file is in place.
void ersetzen(const QString& arbeit, const QString& ziel, bool* umbenannt = nullptr) {
    QString alt;
    Vormerkung altVorgemerkt;
    struct stat st {};
    constexpr off_t gross = off_t(64) << 20;
    if (dateisystem::pfadStatus(ziel, &st) != 0) {
        if (errno != ENOENT)
            wirfErrno(errno, ziel);
    } else if (st.st_size >= gross) {
        alt = arbeitsName(ziel);
        altVorgemerkt.notieren(alt);
        if (dateisystem::verknuepfen(ziel, alt) != 0)
            alt.clear();
    }
    auto altFreigeben = [&alt, &altVorgemerkt] {
        if (!alt.isEmpty())
            std::thread([alt, notiz = altVorgemerkt.uebergeben()] {
                dateisystem::entfernen(alt);
                if (!notiz.isEmpty()) {
                    const dateisystem::fehler::Ausgenommen ausgenommen;
                    dateisystem::ordnerSynchronisieren(QFileInfo(alt).absolutePath());
                    dateisystem::entfernen(notiz);
                }
            }).detach();
    };
    if (dateisystem::umbenennen(arbeit, ziel) != 0) {
        const int e = errno;
        altFreigeben();
        wirfErrno(e, ziel);
    }
    altFreigeben();
    if (umbenannt)
        *umbenannt = true;
    if (dateisystem::ordnerSynchronisieren(ordnerVon(ziel)) != 0)
        wirfErrno(errno, ziel);
}

// Gives the work file `fd` the owner and group of the file it is to replace, before anything is
// written into it. A user who may write a shared file but not give files away is refused: the
// replaced file would be theirs, and its owner locked out.
void besitzUebernehmen(int fd, const struct stat& alt, const QString& ziel) {
    struct stat neu {};
    if (dateisystem::status(fd, &neu) != 0)
        wirfErrno(errno, ziel);
    if (neu.st_uid == alt.st_uid && neu.st_gid == alt.st_gid)
        return;
    if (dateisystem::besitzerSetzen(fd, neu.st_uid == alt.st_uid ? uid_t(-1) : alt.st_uid,
                                    neu.st_gid == alt.st_gid ? gid_t(-1) : alt.st_gid) == 0)
        return;
    if (errno != EPERM)
        wirfErrno(errno, ziel);
    throw OrvFehler(QStringLiteral("Datei ") + ziel +
                    QStringLiteral(" gehört einem anderen Benutzer oder einer anderen Gruppe "
                                   "(%1:%2). Ersetzt gehörte sie Ihnen, und ihr Besitzer käme "
                                   "nicht mehr an sie. Nichts wurde geändert.")
                        .arg(alt.st_uid)
                        .arg(alt.st_gid));
}

// The same for a work file known by its path (the record channel keeps its descriptor).
void besitzUebernehmen(const QString& arbeitsPfad, const struct stat& alt, const QString& ziel) {
    const int fd = dateisystem::oeffnen(arbeitsPfad, O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        wirfErrno(errno, ziel);
    try {
        besitzUebernehmen(fd, alt, ziel);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// Gives the work file `fd` the extended attributes of the file `alt` it is to replace: its ACL
// and what the user or other programs noted on it. An attribute the system does not let us set
// is not silently dropped: the command is refused, as the user could not have set it either.
void attributeUebernehmen(const QString& alt, int fd, const QString& ziel) {
    const int quelle = dateisystem::oeffnen(alt, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (quelle < 0)
        wirfErrno(errno, ziel);
    QByteArray name;
    const int r = dateisystem::attributeKopieren(quelle, fd, &name);
    const int e = errno;
    ::close(quelle);
    if (r == 0)
        return;
    if (name.isEmpty() ||
        (e != EPERM && e != EACCES && e != ENOTSUP && e != ENOSPC && e != E2BIG && e != ERANGE))
        wirfErrno(e, ziel);
    throw OrvFehler(QStringLiteral("Das erweiterte Attribut \u201E") + QString::fromUtf8(name) +
                    QStringLiteral("\u201C der Datei ") + ziel +
                    QStringLiteral(" lässt sich nicht auf die neue Fassung übertragen (") +
                    (e == EPERM || e == EACCES ? QStringLiteral("keine Berechtigung")
                     : e == ENOTSUP ? QStringLiteral("vom Dateisystem nicht unterstützt")
                                    : QStringLiteral("kein Platz für das Attribut")) +
                    QStringLiteral("); ersetzt ginge es verloren. Nichts wurde geändert."));
}

void attributeUebernehmen(const QString& alt, const QString& arbeitsPfad, const QString& ziel) {
    const int fd = dateisystem::oeffnen(arbeitsPfad, O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        wirfErrno(errno, ziel);
    try {
        attributeUebernehmen(alt, fd, ziel);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

std::mutex datendateienSperre;
std::map<const void*, QString>& datendateien() {
    static std::map<const void*, QString> d;
    return d;
}

// Refuses an output that would replace a data file of this program, under whatever name.
void keineDatendatei(const QString& ziel, const struct stat& zielStatus,
                     const QString& datendatei = {}) {
    std::vector<QString> pfade;
    if (!datendatei.isEmpty())
        pfade.push_back(datendatei);
    {
        const std::lock_guard<std::mutex> sperre(datendateienSperre);
        for (const auto& [halter, pfad] : datendateien())
            pfade.push_back(pfad);
    }
    for (const QString& pfad : pfade) {
        struct stat st {};
        if (::stat(QFile::encodeName(pfad).constData(), &st) == 0 &&
            st.st_dev == zielStatus.st_dev && st.st_ino == zielStatus.st_ino)
            throw OrvFehler(ziel + QStringLiteral(" ist die Datendatei selbst; die Ausgabe würde "
                                                  "sie ersetzen. Nichts wurde geschrieben."));
    }
}

} // namespace

void datendateiAnmelden(const void* halter, const QString& pfad) {
    const std::lock_guard<std::mutex> sperre(datendateienSperre);
    datendateien()[halter] = pfad;
}

void datendateiAbmelden(const void* halter) {
    const std::lock_guard<std::mutex> sperre(datendateienSperre);
    datendateien().erase(halter);
}

QString ersetzungsZiel(const QString& pfad) {
    QString p = pfad;
    // As many links as the system follows; a loop is left to fail where the file is opened.
    for (int schritt = 0; schritt < 40; ++schritt) {
        const QFileInfo info(p);
        if (!info.isSymLink())
            return p;
        const QString weiter = info.symLinkTarget();
        if (weiter.isEmpty())
            return p;
        p = weiter;
    }
    return pfad;
}

void pruefeEinzigenNamen(const QString& pfad) {
    const QString ziel = ersetzungsZiel(pfad);
    struct stat st {};
    if (dateisystem::pfadStatus(ziel, &st) != 0) {
        if (errno == ENOENT)
            return;
        wirfErrno(errno, pfad);
    }
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        throw OrvFehler(
            QStringLiteral("Datei ") + pfad +
            QStringLiteral(" hat %1 Namen (harte Verknüpfungen). Die neue Fassung trüge nur "
                           "diesen einen, die anderen Namen behielten den alten Inhalt. Nichts "
                           "wurde geändert; entfernen Sie die anderen Namen oder arbeiten Sie "
                           "mit einer Kopie.")
                .arg(st.st_nlink));
}

bool existiert(const QString& pfad) {
    struct stat st {};
    return !pfad.isEmpty() && dateisystem::pfadStatus(pfad, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Turns a block of whole records into the records to keep; returns how many it wrote.
using Bearbeitung = std::function<std::size_t(const char* ein, std::size_t n, char* aus)>;

// ersetzen(), the replaced file kept as a copy first (unless copies are turned off and it is not
// a copy the command needs for itself); a copy whose file stayed in place goes again.
QString ersetzenMitKopie(const QString& arbeit, const QString& ziel, const char* anlass,
                         bool immer = false, bool* umbenanntMeldung = nullptr) {
    std::optional<sicherungen::Kopie> kopie;
    if (anlass && (immer || sicherungen::einstellungen().an))
        kopie = sicherungen::verknuepfen(ziel, QLatin1String(anlass));
    bool umbenannt = false;
    try {
        ersetzen(arbeit, ziel, &umbenannt);
    } catch (...) {
        if (umbenanntMeldung)
            *umbenanntMeldung = umbenannt;
        // A second name of a file that stays would change with it: no copy at all.
        if (kopie && !umbenannt)
            sicherungen::entfernen(*kopie);
        throw;
    }
    if (kopie)
        sicherungen::ausduennen(ziel);
    return kopie ? kopie->pfad : QString();
}

// Does a failed klonen() say only that this file system cannot share the file's blocks?
bool teilenAbgelehnt(int fehler) {
    return fehler == EOPNOTSUPP || fehler == EXDEV || fehler == EINVAL || fehler == ENOTTY ||
           fehler == ENOSYS;
}

// The bytes of the open file `von` into the empty open file `nach`: a reflink where the file
// system offers it, else a copy. Returns 0 or the error number.
int inhaltKopieren(int von, int nach) {
    if (dateisystem::klonen(von, nach) == 0)
        return 0;
    if (!teilenAbgelehnt(errno))
        return errno;
    constexpr std::size_t scheibe = std::size_t(32) << 20;
    for (off_t pos = 0;;) {
        const ssize_t r = dateisystem::kopiereBereich(von, pos, nach, pos, scheibe);
        if (r < 0)
            return errno;
        pos += r;
        if (std::size_t(r) < scheibe)
            return 0;
    }
}

// Writes the live records of the block `ein` (records `nummer` on of `daten`) to `arbeit`. They
// are in hand already, so they are gathered in `aus` and written at once (a copy by the kernel
// would read them again), a block without marked records straight from `ein`. Only a long run
// that lies at the same place within a block of the file system in both files (every run before
// the first marked record does) goes as a copy of its range, which shares its blocks where the
// file system can and is written from `ein` where it cannot.
void lebendeUebernehmen(const char* ein, std::size_t n, std::int64_t nummer, const SatzDatei& daten,
                        SatzDatei& arbeit, char* aus) {
    constexpr std::int64_t dateisystemBlock = 4096;
    constexpr std::size_t langerLauf = 64 * 1024 / SatzGroesse; // worth a call of its own
    std::size_t gesammelt = 0;
    const auto gesammelteSchreiben = [&] {
        if (gesammelt > 0)
            arbeit.schreibenBlock(aus, gesammelt);
        gesammelt = 0;
    };
    for (std::size_t i = 0; i < n;) {
        if (istGeloescht(ein + i * SatzGroesse)) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && !istGeloescht(ein + j * SatzGroesse))
            ++j;
        const char* lauf = ein + i * SatzGroesse;
        const std::int64_t von = (nummer + std::int64_t(i)) * std::int64_t(SatzGroesse);
        const std::int64_t nach = arbeit.position() + std::int64_t(gesammelt * SatzGroesse);
        if (j - i >= langerLauf && (von - nach) % dateisystemBlock == 0) {
            gesammelteSchreiben();
            arbeit.kopierenAus(daten, nummer + std::int64_t(i), j - i, lauf);
        } else if (i == 0 && j == n) {
            arbeit.schreibenBlock(lauf, j - i);
        } else {
            std::memcpy(aus + gesammelt * SatzGroesse, lauf, (j - i) * SatzGroesse);
            gesammelt += j - i;
        }
        i = j;
    }
    gesammelteSchreiben();
}

// Writes the file anew through `bearbeiten`, the safe way: work file, flush, rename, flush the
// folder. With `teilsatzFehler` a partial record at the end fails the command with code 100;
// without it, the partial record is left out. `satz` ends holding the last record read.
// With `nurLebende` it keeps the live records, `bearbeiten` unused.
void umschreiben(const QString& datei, TSatz& satz, const Bearbeitung& bearbeiten,
                 const Fortschritt& fortschritt, bool teilsatzFehler, const QByteArray& anhang,
                 const char* anlass, bool nurLebende = false) {
    pruefeEinzigenNamen(datei);
    const QString pfad = ersetzungsZiel(datei);
    // The lock is held from the first read to the rename, so that no other program's write
    // lands on the old file meanwhile and is lost with it.
    SatzDatei daten;
    daten.zuweisen(pfad);
    daten.oeffnen(SatzDatei::Sperre::Schreiben);
    const std::int64_t gesamt = daten.anzahl();
    const mode_t modus = daten.identitaet().modus & 07777;
    struct stat alt {};
    if (dateisystem::pfadStatus(pfad, &alt) != 0)
        wirfErrno(errno, pfad);

    SatzDatei arbeit;
    QString arbeitsPfad;
    Vormerkung vormerkung;
    try {
        arbeitsPfad = arbeitsDateiAnlegen(arbeit, pfad, modus, vormerkung);
        besitzUebernehmen(arbeitsPfad, alt, datei); // a new owner drops set-id bits: first
        arbeit.rechteSetzen(modus);
        attributeUebernehmen(pfad, arbeitsPfad, datei); // after the mode: an ACL adjusts it
        constexpr std::size_t block = 2048;
        std::vector<char> ein(block * SatzGroesse);
        std::vector<char> aus(block * SatzGroesse);
        std::int64_t nummer = 0;
        while (!daten.ende()) {
            const std::size_t n = daten.lesenBlock(ein.data(), block);
            if (n == 0) {
                if (!teilsatzFehler)
                    break;
                daten.lesen(satz); // a partial record at the end: fails with code 100
                continue;
            }
            if (nurLebende)
                lebendeUebernehmen(ein.data(), n, nummer, daten, arbeit, aus.data());
            else if (const std::size_t behalten = bearbeiten(ein.data(), n, aus.data());
                     behalten > 0)
                arbeit.schreibenBlock(aus.data(), behalten);
            std::memcpy(&satz, ein.data() + (n - 1) * SatzGroesse, SatzGroesse);
            nummer += std::int64_t(n);
            if (fortschritt)
                fortschritt(nummer, gesamt);
        }
        if (!anhang.isEmpty())
            arbeit.schreibenBlock(anhang.constData(), std::size_t(anhang.size()) / SatzGroesse);
        arbeit.schliessen();
        ersetzenMitKopie(arbeitsPfad, pfad, anlass);
        daten.schliessenOhneWarten(); // the old file's blocks are freed behind the user's back
    } catch (...) {
        if (!arbeitsPfad.isEmpty())
            dateisystem::entfernen(arbeitsPfad);
        throw;
    }
}

// A new file beside `pfad` holding `bytes`, flushed, under the first free name of
// "NAME.rest", "NAME.rest2", ...; returns its path.
QString restDateiSchreiben(const QString& pfad, const QByteArray& bytes, mode_t modus) {
    for (int nummer = 1;; ++nummer) {
        const QString name =
            pfad + QStringLiteral(".rest") + (nummer > 1 ? QString::number(nummer) : QString());
        // The cut bytes are the data file's: nobody may read them who may not read it.
        const int fd = dateisystem::oeffnen(name, O_WRONLY | O_CREAT | O_EXCL, modus & 0666);
        if (fd < 0) {
            if (errno == EEXIST && nummer < 1000)
                continue;
            wirfErrno(errno, name);
        }
        if (dateisystem::schreibenAn(fd, bytes.constData(), std::size_t(bytes.size()), 0) < 0 ||
            dateisystem::synchronisieren(fd) != 0) {
            const int e = errno;
            ::close(fd);
            dateisystem::entfernen(name);
            wirfErrno(e, name);
        }
        if (dateisystem::schliessen(fd) != 0 ||
            dateisystem::ordnerSynchronisieren(ordnerVon(name)) != 0)
            wirfErrno(errno, name);
        return name;
    }
}

} // namespace

Verdichtung verdichten(const QString& pfad, TSatz& satz, const Fortschritt& fortschritt) {
    pruefeEinzigenNamen(pfad);
    {
        SatzDatei daten;
        daten.zuweisen(pfad);
        daten.setzeNurLesen(true);
        daten.oeffnen(SatzDatei::Sperre::Lesen);
        const std::int64_t gesamt = daten.anzahl();
        daten.schliessen();
        if (gesamt < 1)
            return Verdichtung::Leer;
    }
    umschreiben(pfad, satz, {}, fortschritt, true, {}, sicherungen::Komprimieren, true);
    return Verdichtung::Verdichtet;
}

namespace {

// The checks of an output before it is written; true when `ziel` exists (`alt` its status).
bool ausgabeZielPruefen(const QString& ausgabe, const QString& ziel, struct stat& alt,
                        const QString& datendatei) {
    const bool ersetzt = dateisystem::pfadStatus(ziel, &alt) == 0;
    if (!ersetzt && errno != ENOENT)
        wirfErrno(errno, ausgabe);
    if (ersetzt) {
        if (S_ISDIR(alt.st_mode))
            wirfErrno(EISDIR, ausgabe);
        // A device or a FIFO is not replaced by a file of the same name.
        if (!S_ISREG(alt.st_mode))
            wirfErrno(ESPIPE, ausgabe);
        keineDatendatei(ausgabe, alt, datendatei);
    }
    return ersetzt;
}

} // namespace

void ausgabePruefen(const QString& ausgabe, const QString& datendatei) {
    struct stat alt {};
    ausgabeZielPruefen(ausgabe, ersetzungsZiel(ausgabe), alt, datendatei);
}

void schreibeSicher(const QString& ausgabe, const std::function<void(const Schreiber&)>& erzeugen) {
    const QString ziel = ersetzungsZiel(ausgabe);
    struct stat alt {};
    const bool ersetzt = ausgabeZielPruefen(ausgabe, ziel, alt, {});
    if (ersetzt) {
        // Replacing needs only the folder's write right; a write-protected file stays as the
        // user protected it, as it would for a program that writes into it.
        if (dateisystem::zugriff(ziel, W_OK) != 0)
            wirfErrno(errno, ausgabe);
    }
    Vormerkung vormerkung;
    QString arbeitsPfad;
    int fd = arbeitsDateiOeffnen(ziel, 0666, vormerkung, arbeitsPfad);
    if (fd < 0)
        wirfErrno(errno, ziel);
    try {
        if (ersetzt) {
            besitzUebernehmen(fd, alt, ausgabe);
            if (dateisystem::rechteSetzen(fd, alt.st_mode & 07777) != 0)
                wirfErrno(errno, ziel);
            attributeUebernehmen(ziel, fd, ausgabe);
        }
        off_t pos = 0;
        erzeugen([&](const QByteArray& bytes) {
            if (bytes.isEmpty())
                return;
            if (dateisystem::schreibenAn(fd, bytes.constData(), std::size_t(bytes.size()), pos) < 0)
                wirfErrno(errno, ziel);
            pos += bytes.size();
        });
        if (dateisystem::synchronisieren(fd) != 0)
            wirfErrno(errno, ziel);
        const int f = std::exchange(fd, -1);
        if (dateisystem::schliessen(f) != 0)
            wirfErrno(errno, ziel);
        bool umbenannt = false;
        try {
            ersetzen(arbeitsPfad, ziel, &umbenannt);
        } catch (...) {
            if (umbenannt)
                arbeitsPfad.clear();
            throw;
        }
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        if (!arbeitsPfad.isEmpty())
            dateisystem::entfernen(arbeitsPfad);
        throw;
    }
}

void anhaengenAlle(const QString& pfad, const QByteArray& saetze, const Fortschritt& fortschritt) {
    pruefeEinzigenNamen(pfad);
    {
        SatzDatei daten;
        daten.zuweisen(pfad);
        daten.setzeNurLesen(true);
        daten.oeffnen(SatzDatei::Sperre::Lesen);
        const std::int64_t laenge = daten.anzahl() * std::int64_t(SatzGroesse);
        daten.schliessen();
        pruefeGroesse(laenge, saetze.size());
    }
    TSatz letzter;
    umschreiben(
        pfad, letzter,
        [](const char* ein, std::size_t n, char* aus) {
            std::memcpy(aus, ein, n * SatzGroesse);
            return n;
        },
        fortschritt, true, saetze, sicherungen::Importieren);
}

namespace {

// Writes the changed records over the file `fd`, which holds the old ones: records that follow
// each other in one call.
void geaenderteUeberschreiben(int fd, const std::vector<GezeigterSatz>& saetze,
                              const Satzaenderung& aendern, const QString& pfad) {
    constexpr std::size_t hoechstens = 2048; // records a call
    std::vector<char> lauf;
    for (std::size_t k = 0; k < saetze.size();) {
        std::size_t j = k;
        lauf.clear();
        do {
            TSatz neu = saetze[j].bytes;
            aendern(j, neu);
            const auto* b = reinterpret_cast<const char*>(&neu);
            lauf.insert(lauf.end(), b, b + SatzGroesse);
            ++j;
        } while (j < saetze.size() && j - k < hoechstens &&
                 saetze[j].nummer == saetze[j - 1].nummer + 1);
        if (dateisystem::schreibenAn(
                fd, lauf.data(), lauf.size(),
                off_t(std::int64_t(saetze[k].nummer) * std::int64_t(SatzGroesse))) < 0)
            wirfErrno(errno, pfad);
        k = j;
    }
}

// Copies the file `quelle` into the empty file `fd` a block at a time, the changed records put
// into each block on the way; a partial record at the end is copied as it lies.
void mitAenderungenKopieren(int quelle, int fd, const std::vector<GezeigterSatz>& saetze,
                            const Satzaenderung& aendern, const QString& pfad) {
    constexpr std::size_t block = 4096;
    std::vector<char> puffer(block * SatzGroesse);
    std::size_t k = 0;
    for (off_t pos = 0;;) {
        const ssize_t r = dateisystem::lesenAn(quelle, puffer.data(), puffer.size(), pos);
        if (r < 0)
            wirfErrno(errno, pfad);
        if (r == 0)
            break;
        const std::int64_t erster = std::int64_t(pos) / std::int64_t(SatzGroesse);
        const std::int64_t bis = erster + std::int64_t(r) / std::int64_t(SatzGroesse);
        for (; k < saetze.size() && std::int64_t(saetze[k].nummer) < bis; ++k) {
            TSatz neu = saetze[k].bytes;
            aendern(k, neu);
            std::memcpy(puffer.data() + std::size_t(saetze[k].nummer - erster) * SatzGroesse, &neu,
                        SatzGroesse);
        }
        if (dateisystem::schreibenAn(fd, puffer.data(), std::size_t(r), pos) < 0)
            wirfErrno(errno, pfad);
        pos += off_t(r);
        if (std::size_t(r) < puffer.size())
            break;
    }
    // Every changed record was there at the comparison: the file was cut despite the lock.
    if (k < saetze.size())
        wirfErrno(EIO, pfad);
}

} // namespace

Mengenaenderung saetzeAendern(const QString& datei, const SatzDatei::Identitaet& erwartet,
                              const std::vector<GezeigterSatz>& saetze,
                              const Satzaenderung& aendern, const Fortschritt& fortschritt) {
    Mengenaenderung m;
    pruefeEinzigenNamen(datei);
    const QString pfad = ersetzungsZiel(datei);
    // Held from the first comparison to the rename: no other write can slip in between.
    SatzDatei daten;
    daten.zuweisen(pfad);
    daten.oeffnen(SatzDatei::Sperre::Schreiben);
    const SatzDatei::Identitaet jetzt = daten.identitaet();
    const auto alleAbweichend = [&] {
        m.abweichend.clear();
        for (const GezeigterSatz& s : saetze)
            m.abweichend.push_back(s.nummer);
        daten.schliessen();
        return m;
    };
    // Cut: a number may now name another record, whatever its bytes.
    if (jetzt.laenge < erwartet.laenge)
        return alleAbweichend();
    // Replaced (another program's change of many, say): never written, since a number may name
    // another record now; but the records compared below are the ones to name, those that
    // differ from what was shown, not every one.
    const bool ersetzt = jetzt.geraet != erwartet.geraet || jetzt.inode != erwartet.inode;
    const std::int64_t anzahl = jetzt.laenge / std::int64_t(SatzGroesse);
    const mode_t modus = jetzt.modus & 07777;
    struct stat alt {};
    if (dateisystem::pfadStatus(pfad, &alt) != 0)
        wirfErrno(errno, pfad);

    // Every shown record compared first, a large block at a time; nothing is written unless
    // all of them still hold what was shown.
    {
        constexpr std::size_t block = 4096;
        std::vector<char> puffer(block * SatzGroesse);
        std::size_t k = 0;
        std::int64_t nummer = 0;
        while (nummer < anzahl && k < saetze.size()) {
            const std::size_t n = daten.lesenBlock(puffer.data(), block);
            if (n == 0)
                break; // another program cut the file despite the lock: its records differ
            const std::int64_t bis = nummer + std::int64_t(n);
            for (; k < saetze.size() && std::int64_t(saetze[k].nummer) < bis; ++k) {
                const char* s =
                    puffer.data() + std::size_t(saetze[k].nummer - nummer) * SatzGroesse;
                if (std::memcmp(s, &saetze[k].bytes, SatzGroesse) != 0)
                    m.abweichend.push_back(saetze[k].nummer);
            }
            nummer = bis;
            if (fortschritt)
                fortschritt(nummer * std::int64_t(SatzGroesse), jetzt.laenge);
        }
        for (; k < saetze.size(); ++k)
            m.abweichend.push_back(saetze[k].nummer);
        if (ersetzt && m.abweichend.empty())
            return alleAbweichend(); // alike, yet another file
        if (!m.abweichend.empty()) {
            daten.schliessen();
            return m;
        }
    }

    Vormerkung vormerkung;
    QString arbeitsPfad;
    int fd = -1;
    int quelle = -1;
    try {
        fd = arbeitsDateiOeffnen(pfad, modus, vormerkung, arbeitsPfad);
        if (fd < 0)
            wirfErrno(errno, pfad);
        besitzUebernehmen(fd, alt, datei); // a new owner drops set-id bits: first
        if (dateisystem::rechteSetzen(fd, modus) != 0)
            wirfErrno(errno, pfad);
        attributeUebernehmen(pfad, fd, datei); // after the mode: an ACL adjusts it
        // Where the file system can share blocks, the whole file (a partial record at the end
        // too) shares them, and only the changed records are written over it. Elsewhere the file
        // is copied through this program with the changed records put in on the way: a block
        // is written once, not once and then again for each record in it.
        quelle = dateisystem::oeffnen(pfad, O_RDONLY | O_CLOEXEC);
        struct stat q {};
        if (quelle < 0 || dateisystem::status(quelle, &q) != 0)
            wirfErrno(errno, pfad);
        if (q.st_dev != jetzt.geraet || q.st_ino != jetzt.inode)
            wirfErrno(ESTALE, pfad); // replaced despite the lock
        if (dateisystem::klonen(quelle, fd) == 0)
            geaenderteUeberschreiben(fd, saetze, aendern, pfad);
        else if (teilenAbgelehnt(errno))
            mitAenderungenKopieren(quelle, fd, saetze, aendern, pfad);
        else
            wirfErrno(errno, pfad);
        ::close(std::exchange(quelle, -1));
        if (dateisystem::synchronisieren(fd) != 0)
            wirfErrno(errno, pfad);
        struct stat neu {};
        if (dateisystem::status(fd, &neu) != 0)
            wirfErrno(errno, pfad);
        m.datei = {neu.st_dev, neu.st_ino, static_cast<std::int64_t>(neu.st_size), neu.st_mode,
                   std::int64_t(neu.st_mtim.tv_sec) * 1000000000 + neu.st_mtim.tv_nsec};
        if (dateisystem::schliessen(std::exchange(fd, -1)) != 0)
            wirfErrno(errno, pfad);
        bool umbenannt = false;
        try {
            ersetzenMitKopie(arbeitsPfad, pfad, sicherungen::Aendern, false, &umbenannt);
        } catch (...) {
            if (umbenannt)
                arbeitsPfad.clear();
            throw;
        }
        daten.schliessenOhneWarten(); // the old file's blocks are freed behind the user's back
    } catch (...) {
        if (quelle >= 0)
            ::close(quelle);
        if (fd >= 0)
            ::close(fd);
        if (!arbeitsPfad.isEmpty())
            dateisystem::entfernen(arbeitsPfad);
        throw;
    }
    return m;
}

QString teilsatzMeldung(std::int64_t bytes) {
    return QStringLiteral(
               "unvollständiger Satz am Ende (%1 Bytes): orv-kartei reparieren behebt ihn")
        .arg(bytes);
}

void pruefeGroesse(std::int64_t laenge, std::int64_t dazu) {
    if (laenge + dazu > GroessteDatei)
        throw OrvFehler(QStringLiteral("Die Datei würde größer als 2.147.483.647 Bytes; mehr "
                                       "fasst eine Datendatei nicht. Nichts wurde geschrieben."));
}

void jederSatz(const QString& pfad, const std::function<void(std::uint32_t, const char*)>& satz,
               std::int64_t* laenge) {
    SatzDatei daten;
    daten.zuweisen(pfad);
    daten.setzeNurLesen(true);
    daten.oeffnen(SatzDatei::Sperre::Lesen);
    if (laenge)
        *laenge = daten.identitaet().laenge;
    constexpr std::size_t block = 2048;
    std::vector<char> ein(block * SatzGroesse);
    std::uint32_t nummer = 0;
    for (std::size_t n; (n = daten.lesenBlock(ein.data(), block)) > 0;) {
        for (std::size_t i = 0; i < n; ++i)
            satz(nummer++, ein.data() + i * SatzGroesse);
    }
    daten.schliessen();
}

void satzUntersuchen(Befund& befund, std::int64_t nummer, const char* satz) {
    befund.geloescht += istGeloescht(satz);
    for (std::size_t f = 0; f < FeldAnzahl; ++f) {
        const FeldBereich& fb = FeldBereiche[f];
        const auto l = static_cast<unsigned char>(satz[fb.offset]);
        if (l > fb.kapazitaet)
            befund.zuLang.push_back({nummer, Feld(f), int(l)});
    }
}

Befund untersuchen(const QString& pfad) {
    Befund b;
    std::int64_t laenge = 0;
    jederSatz(
        pfad, [&b](std::uint32_t nummer, const char* s) { satzUntersuchen(b, nummer, s); },
        &laenge);
    b.saetze = laenge / std::int64_t(SatzGroesse);
    b.restBytes = laenge % std::int64_t(SatzGroesse);
    return b;
}

Reparatur reparieren(const QString& pfad, const Fortschritt& fortschritt) {
    Reparatur r;
    r.befund = untersuchen(pfad);
    if (r.befund.heil())
        return r;
    pruefeEinzigenNamen(pfad); // before the cut bytes are kept anywhere
    if (r.befund.restBytes > 0) {
        SatzDatei daten;
        daten.zuweisen(pfad);
        daten.setzeNurLesen(true);
        daten.oeffnen(SatzDatei::Sperre::Lesen);
        const mode_t modus = daten.identitaet().modus;
        daten.suchen(r.befund.saetze);
        TSatz teil;
        try {
            daten.lesen(teil);
        } catch (const EAFehler& e) {
            if (e.code() != ea::LesenHinterEnde)
                throw;
        }
        daten.schliessen();
        r.restDatei = restDateiSchreiben(
            pfad, QByteArray(reinterpret_cast<const char*>(&teil), qsizetype(r.befund.restBytes)),
            modus);
    }
    TSatz letzter;
    try {
        umschreiben(
            pfad, letzter,
            [](const char* ein, std::size_t n, char* aus) {
                std::memcpy(aus, ein, n * SatzGroesse);
                for (std::size_t i = 0; i < n; ++i) {
                    char* s = aus + i * SatzGroesse;
                    for (const FeldBereich& fb : FeldBereiche) {
                        if (static_cast<unsigned char>(s[fb.offset]) > fb.kapazitaet)
                            s[fb.offset] = static_cast<char>(fb.kapazitaet);
                    }
                }
                return n;
            },
            fortschritt, false, {}, sicherungen::Reparieren);
    } catch (...) {
        // The file kept its partial record, so the copy of its bytes is not needed; a repair
        // refused again and again would otherwise leave a pile of them.
        if (!r.restDatei.isEmpty())
            dateisystem::entfernen(r.restDatei);
        throw;
    }
    r.geaendert = true;
    return r;
}

bool kopieren(const QString& von, const QString& kopie, const Fortschritt& fortschritt) {
    const QString nach = ersetzungsZiel(kopie);
    const int quelle = dateisystem::oeffnenDatei(von, O_RDONLY);
    if (quelle < 0)
        return false;
    // A copy of a file that another program is writing could hold half its change.
    if (dateisystem::sperren(quelle, false) != 0) {
        ::close(quelle);
        return false;
    }
    QString arbeitsPfad;
    Vormerkung vormerkung;
    int ziel = -1;
    bool ok = false;
    do {
        struct stat q {};
        if (dateisystem::status(quelle, &q) != 0)
            break;
        struct stat z {};
        if (dateisystem::pfadStatus(nach, &z) == 0) {
            if (z.st_dev == q.st_dev && z.st_ino == q.st_ino)
                break; // onto itself: the user asked for a copy, and there is none to make
            if (!S_ISREG(z.st_mode))
                break; // a folder, a device or a FIFO is not replaced by a copy
        } else if (errno != ENOENT) {
            break;
        }
        const mode_t modus = q.st_mode & 07777;
        ziel = arbeitsDateiOeffnen(nach, modus, vormerkung, arbeitsPfad);
        if (ziel < 0)
            break;
        if (dateisystem::rechteSetzen(ziel, modus) != 0)
            break;
        // In slices, so that the progress display moves; blocks shared where the file system can.
        constexpr std::size_t scheibe = std::size_t(32) << 20;
        const auto gesamt = static_cast<std::int64_t>(q.st_size);
        off_t pos = 0;
        bool fehler = false;
        for (;;) {
            const ssize_t r = dateisystem::kopiereBereich(quelle, pos, ziel, pos, scheibe);
            if (r < 0) {
                fehler = true;
                break;
            }
            pos += r;
            if (fortschritt)
                fortschritt(std::min<std::int64_t>(pos, gesamt), gesamt);
            if (std::size_t(r) < scheibe)
                break;
        }
        if (fehler || dateisystem::synchronisieren(ziel) != 0)
            break;
        const int z2 = ziel;
        ziel = -1;
        if (dateisystem::schliessen(z2) != 0)
            break;
        bool umbenannt = false;
        try {
            ersetzen(arbeitsPfad, nach, &umbenannt);
            ok = true;
        } catch (const EAFehler&) {
            // Renamed or not, the target is the old or the new file.
        }
        if (umbenannt)
            arbeitsPfad.clear(); // the work file is the target now
    } while (false);

    if (ziel >= 0)
        ::close(ziel);
    if (!arbeitsPfad.isEmpty())
        dateisystem::entfernen(arbeitsPfad);
    ::close(quelle);
    return ok;
}

OffeneKopie::~OffeneKopie() {
    verwerfen();
}

OffeneKopie::OffeneKopie(OffeneKopie&& andere) noexcept
    : m_fd(std::exchange(andere.m_fd, -1)), m_arbeit(std::exchange(andere.m_arbeit, {})),
      m_notiz(std::exchange(andere.m_notiz, {})), m_name(std::move(andere.m_name)) {}

OffeneKopie& OffeneKopie::operator=(OffeneKopie&& andere) noexcept {
    if (this != &andere) {
        verwerfen();
        m_fd = std::exchange(andere.m_fd, -1);
        m_arbeit = std::exchange(andere.m_arbeit, {});
        m_notiz = std::exchange(andere.m_notiz, {});
        m_name = std::move(andere.m_name);
    }
    return *this;
}

void OffeneKopie::verwerfen() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_arbeit.isEmpty() && dateisystem::entfernen(m_arbeit) != 0 && errno != ENOENT) {
        // Kept with its note, so that the next start removes it: a copy given up is none to
        // finish.
        notizErgaenzen(m_notiz, "verworfen", "1");
        m_arbeit.clear();
        m_notiz.clear();
        return;
    }
    notizStreichen();
    m_arbeit.clear();
}

void OffeneKopie::notizStreichen() {
    if (m_notiz.isEmpty())
        return;
    const dateisystem::fehler::Ausgenommen ausgenommen;
    // The work file's removal must be durable before its note goes.
    if (!m_arbeit.isEmpty())
        dateisystem::ordnerSynchronisieren(ordnerVon(m_arbeit));
    dateisystem::entfernen(std::exchange(m_notiz, {}));
}

int kopieBeginnen(const QString& quelle, const std::function<QString(int)>& name,
                  OffeneKopie& kopie, bool fortsetzbar) {
    kopie = OffeneKopie();
    const int von = dateisystem::oeffnenDatei(quelle, O_RDONLY);
    if (von < 0)
        return errno;
    int e = 0;
    struct stat q {};
    QString arbeitsPfad;
    Vormerkung vormerkung;
    int nach = -1;
    do {
        if (dateisystem::status(von, &q) != 0) {
            e = errno;
            break;
        }
        // The copy is the data file's: nobody may read it who may not read that.
        const mode_t modus = q.st_mode & 0666;
        // What a later program needs to finish the copy, if this one ends before: the system's
        // start (only its cache holds the unflushed bytes), the size, and the data file as it
        // was, to tell whether losing the copy lost a state.
        QByteArray zusatz;
        if (fortsetzbar) {
            feldAnfuegen(zusatz, "quelle", QFile::encodeName(quelle));
            feldAnfuegen(zusatz, "start", startKennung());
            feldAnfuegen(zusatz, "groesse", QByteArray::number(qint64(q.st_size)));
            feldAnfuegen(zusatz, "daten", identitaetText(q));
        }
        nach = arbeitsDateiOeffnen(name(1), modus, vormerkung, arbeitsPfad, zusatz);
        if (nach < 0 || dateisystem::rechteSetzen(nach, modus) != 0) {
            e = errno;
            break;
        }
        // Held until the copy has its name: another program that wants the day's copy sees
        // that this one is still being made.
        if (dateisystem::sperren(nach, true) != 0) {
            e = errno;
            break;
        }
        e = inhaltKopieren(von, nach);
    } while (false);
    ::close(von);
    if (e != 0) {
        if (nach >= 0)
            ::close(nach);
        if (!arbeitsPfad.isEmpty())
            dateisystem::entfernen(arbeitsPfad);
        return e;
    }
    kopie.m_fd = nach;
    kopie.m_arbeit = arbeitsPfad;
    kopie.m_notiz = vormerkung.uebergeben();
    kopie.m_name = name;
    // Only now is every byte of the copy written (to the cache, at least), before the change it
    // protects is made.
    if (fortsetzbar)
        notizErgaenzen(kopie.m_notiz, "fertig", "1");
    return 0;
}

int kopieVollenden(OffeneKopie& kopie, QString& pfad) {
    pfad.clear();
    if (kopie.m_fd < 0)
        return EBADF;
    int e = 0;
    do {
        if (dateisystem::synchronisieren(kopie.m_fd) != 0) {
            e = errno;
            break;
        }
        // A second name, never over another copy of the same second; then the work name goes.
        for (int versuch = 1; pfad.isEmpty(); ++versuch) {
            const QString ziel = kopie.m_name(versuch);
            if (dateisystem::verknuepfen(kopie.m_arbeit, ziel) == 0)
                pfad = ziel;
            else if (errno != EEXIST || versuch >= 1000)
                break;
        }
        if (pfad.isEmpty()) {
            e = errno;
            break;
        }
        if (dateisystem::entfernen(kopie.m_arbeit) != 0 ||
            dateisystem::ordnerSynchronisieren(ordnerVon(pfad)) != 0) {
            e = errno;
            dateisystem::entfernen(pfad);
            pfad.clear();
            break;
        }
        kopie.m_arbeit.clear();
        // Only now may a program waiting for this copy go on: it finds it listed.
        if (dateisystem::schliessen(std::exchange(kopie.m_fd, -1)) != 0) {
            e = errno;
            dateisystem::entfernen(pfad);
            dateisystem::ordnerSynchronisieren(ordnerVon(pfad));
            pfad.clear();
        }
    } while (false);
    kopie.verwerfen();
    return e;
}

std::vector<Nachlass> nachlass(const QStringList& ordner) {
    std::vector<Nachlass> r;
    const QString ordnerPfad = vormerkOrdner();
    if (ordnerPfad.isEmpty())
        return r;
    static const QRegularExpression eintragsForm(QStringLiteral("^([0-9]+)\\.[0-9a-z]+$"));
    const QDir notizen(ordnerPfad);
    for (const QString& name : notizen.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QRegularExpressionMatch m = eintragsForm.match(name);
        if (!m.hasMatch())
            continue;
        const std::optional<Notiz> n = notizLesen(notizen.filePath(name));
        if (!n || !n->fortsetzbar() || !hatArbeitsForm(n->arbeit) ||
            (!ordner.isEmpty() && !ordner.contains(QFileInfo(n->arbeit).absolutePath())) ||
            schreiberLebt(static_cast<pid_t>(m.captured(1).toLongLong()), *n, true))
            continue;
        r.push_back(nachlassAus(notizen.filePath(name), *n));
    }
    return r;
}

Uebernahme kopieUebernehmen(const Nachlass& n, const std::function<QString(int)>& name,
                            OffeneKopie& kopie) {
    kopie = OffeneKopie();
    if (!n.heil || !hatArbeitsForm(n.arbeit))
        return Uebernahme::Besetzt;
    // For writing: only then may it bear the exclusive lock that tells it is being made.
    const int fd = dateisystem::oeffnen(n.arbeit, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return Uebernahme::Besetzt;
    // Taken without waiting: a program that holds it is finishing it already.
    struct flock sperre {};
    sperre.l_type = F_WRLCK;
    sperre.l_whence = SEEK_SET;
    struct stat offen {};
    struct stat da {};
    if (::fcntl(fd, F_OFD_SETLK, &sperre) != 0 || ::fstat(fd, &offen) != 0 ||
        ::lstat(QFile::encodeName(n.arbeit).constData(), &da) != 0 || offen.st_dev != da.st_dev ||
        offen.st_ino != da.st_ino) {
        ::close(fd);
        return Uebernahme::Besetzt;
    }
    if (offen.st_nlink > 1) {
        // Ended after the copy got its name and before its work name went: listed already.
        const bool weg = dateisystem::entfernen(n.arbeit) == 0 &&
                         dateisystem::ordnerSynchronisieren(ordnerVon(n.arbeit)) == 0;
        ::close(fd);
        if (!weg)
            return Uebernahme::Besetzt;
        const dateisystem::fehler::Ausgenommen ausgenommen;
        dateisystem::entfernen(n.notiz);
        return Uebernahme::Erledigt;
    }
    kopie.m_fd = fd;
    kopie.m_arbeit = n.arbeit;
    kopie.m_notiz = n.notiz;
    kopie.m_name = name;
    return Uebernahme::Uebernommen;
}

bool nachlassEntfernen(const Nachlass& n) {
    struct stat st {};
    if (hatArbeitsForm(n.arbeit) && ::lstat(QFile::encodeName(n.arbeit).constData(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
        if (dateisystem::entfernen(n.arbeit) != 0 && errno != ENOENT)
            return false;
        // The removal durable before the note goes, or a power cut brings the work file back
        // without it.
        dateisystem::ordnerSynchronisieren(ordnerVon(n.arbeit));
    }
    const dateisystem::fehler::Ausgenommen ausgenommen;
    dateisystem::entfernen(n.notiz);
    return true;
}

void setzeStartKennung(const QByteArray& kennung) {
    const std::lock_guard<std::mutex> sperre(kennungSperre);
    kennungErsatz = kennung;
}

int kopieAnlegen(const QString& quelle, const std::function<QString(int)>& name, QString& pfad) {
    pfad.clear();
    OffeneKopie kopie;
    if (const int e = kopieBeginnen(quelle, name, kopie); e != 0)
        return e;
    return kopieVollenden(kopie, pfad);
}

QString zurueckholen(const QString& datei, const QString& kopie, const char* anlass) {
    pruefeEinzigenNamen(datei);
    const QString pfad = ersetzungsZiel(datei);
    SatzDatei daten;
    daten.zuweisen(pfad);
    daten.oeffnen(SatzDatei::Sperre::Schreiben);
    const mode_t modus = daten.identitaet().modus & 07777;
    struct stat alt {};
    if (dateisystem::pfadStatus(pfad, &alt) != 0)
        wirfErrno(errno, pfad);
    const int von = dateisystem::oeffnenDatei(kopie, O_RDONLY);
    if (von < 0)
        wirfErrno(errno, kopie);
    Vormerkung vormerkung;
    QString arbeitsPfad;
    int nach = -1;
    QString neueKopie;
    try {
        struct stat q {};
        if (dateisystem::status(von, &q) != 0)
            wirfErrno(errno, kopie);
        if (q.st_dev == alt.st_dev && q.st_ino == alt.st_ino)
            throw EAFehler(EINVAL, kopie + QStringLiteral(" ist die Datendatei selbst. Nichts "
                                                          "wurde geändert."));
        pruefeGroesse(0, std::int64_t(q.st_size));
        nach = arbeitsDateiOeffnen(pfad, modus, vormerkung, arbeitsPfad);
        if (nach < 0)
            wirfErrno(errno, pfad);
        besitzUebernehmen(nach, alt, datei);
        if (dateisystem::rechteSetzen(nach, modus) != 0)
            wirfErrno(errno, pfad);
        attributeUebernehmen(pfad, nach, datei); // after the mode: an ACL adjusts it
        if (const int e = inhaltKopieren(von, nach); e != 0)
            wirfErrno(e, pfad);
        if (dateisystem::synchronisieren(nach) != 0)
            wirfErrno(errno, pfad);
        if (dateisystem::schliessen(std::exchange(nach, -1)) != 0)
            wirfErrno(errno, pfad);
        // The file as it is now is kept whatever the settings say: bringing back a copy must
        // never lose the state it replaces.
        neueKopie = ersetzenMitKopie(arbeitsPfad, pfad, anlass, true);
        daten.schliessenOhneWarten();
    } catch (...) {
        if (nach >= 0)
            ::close(nach);
        if (!arbeitsPfad.isEmpty())
            dateisystem::entfernen(arbeitsPfad);
        ::close(von);
        throw;
    }
    ::close(von);
    return neueKopie;
}

bool loeschen(const QString& pfad) {
    struct stat st {};
    if (dateisystem::pfadStatus(pfad, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Root may write anything, but a file without any write right is protected all the same.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || dateisystem::zugriff(pfad, W_OK) != 0)
        return false;
    if (dateisystem::entfernen(pfad) != 0)
        return false;
    // Gone for good only once the folder is flushed.
    return dateisystem::ordnerSynchronisieren(ordnerVon(pfad)) == 0;
}

QString arbeitsDateiMuster(const QString& pfad) {
    return QLatin1Char('.') + QFileInfo(pfad).fileName() + QStringLiteral(".*") +
           QLatin1String(arbeitsEndung);
}

void arbeitsDateienEntfernen(const QString& pfad) {
    const QFileInfo info(pfad);
    QDir ordner = info.absoluteDir();
    const QString praefix = QLatin1Char('.') + info.fileName() + QLatin1Char('.');
    const QStringList kandidaten = ordner.entryList(
        {arbeitsDateiMuster(pfad)}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : kandidaten) {
        // Only the exact shape we create: prefix, one random word, the ending.
        const QString mitte = name.mid(praefix.size(), name.size() - praefix.size() -
                                                           qsizetype(strlen(arbeitsEndung)));
        if (!name.startsWith(praefix) || mitte.isEmpty() || mitte.contains(QLatin1Char('.')))
            continue;
        // Another program may be writing it right now, perhaps as another user on a shared
        // folder, whose notes are not ours to see: only a work file untouched for an hour is a
        // killed program's for sure. (The next start of the program that left it removes it
        // sooner.)
        const QFileInfo arbeit(ordner.filePath(name));
        if (arbeit.lastModified().secsTo(QDateTime::currentDateTime()) < 3600)
            continue;
        dateisystem::entfernen(ordner.filePath(name));
    }
}

QString vormerkOrdner() {
    const QString basis = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return basis.isEmpty() ? QString() : basis + QStringLiteral("/orv/arbeitsdateien");
}

std::vector<Nachlass> verwaisteArbeitsDateienEntfernen() {
    std::vector<Nachlass> entfernt;
    const QString ordnerPfad = vormerkOrdner();
    if (ordnerPfad.isEmpty())
        return entfernt;
    const QDir ordner(ordnerPfad);
    static const QRegularExpression eintragsForm(QStringLiteral("^([0-9]+)\\.[0-9a-z]+$"));
    const QStringList eintraege = ordner.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : eintraege) {
        const QRegularExpressionMatch m = eintragsForm.match(name);
        if (!m.hasMatch())
            continue;
        const auto pid = static_cast<pid_t>(m.captured(1).toLongLong());
        const std::optional<Notiz> notiz = notizLesen(ordner.filePath(name));
        if (notiz && notiz->fortsetzbar()) {
            if (schreiberLebt(pid, *notiz, false))
                continue;
            const Nachlass x = nachlassAus(ordner.filePath(name), *notiz);
            // A whole copy whose change went ahead: finished by the caller, under the copy's
            // lock (sicherungen::nachlassVollenden()).
            if (x.heil && dateibefehle::existiert(x.quelle))
                continue;
            if (nachlassEntfernen(x))
                entfernt.push_back(x);
            continue;
        }
        if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM))
            continue; // that program still runs and still needs its work file
        const QByteArray eintrag = QFile::encodeName(ordner.filePath(name));
        if (notiz) {
            const QString arbeit = notiz->arbeit;
            struct stat st {};
            if (!arbeit.isEmpty() && QFileInfo(arbeit).isAbsolute() && hatArbeitsForm(arbeit) &&
                ::lstat(QFile::encodeName(arbeit).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                if (dateisystem::entfernen(arbeit) != 0 && errno != ENOENT)
                    continue; // not removed now: the note stays for the next start
                // The removal durable before the note goes, or a power cut brings the work
                // file back without it.
                dateisystem::ordnerSynchronisieren(QFileInfo(arbeit).absolutePath());
            }
        }
        ::unlink(eintrag.constData());
    }
    return entfernt;
}

} // namespace dateibefehle
