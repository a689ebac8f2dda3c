#include "Sicherungen.h"

#include "DateiBefehle.h"
#include "Dateisystem.h"
#include "EAFehler.h"
#include "SatzDatei.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sicherungen {
namespace {

const QString zeitFormat = QStringLiteral("yyyy-MM-ddTHH-mm-ss");

QString absolut(const QString& datei) {
    return QFileInfo(dateibefehle::ersetzungsZiel(datei)).absoluteFilePath();
}

QString kopieName(const QDateTime& zeit, int folge, const QString& anlass) {
    return zeit.toString(zeitFormat) +
           (folge > 1 ? QLatin1Char('-') + QString::number(folge) : QString()) + QLatin1Char(' ') +
           anlass + QStringLiteral(".orb");
}

QString grund(int e) {
    switch (e) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("kein Platz mehr auf dem Datenträger");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Berechtigung zum Schreiben");
    case EROFS:
        return QStringLiteral("der Datenträger ist schreibgeschützt");
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("an Stelle des Ordners liegt eine Datei");
    case EIO:
        return QStringLiteral("E/A-Fehler %1").arg(EIO);
    default:
        return EAFehler::meldungFuer(eaCodeFuerErrno(e));
    }
}

[[noreturn]] void nichtMoeglich(int e, const QString& wo) {
    throw EAFehler(e == EIO ? EIO : eaCodeFuerErrno(e),
                   QStringLiteral("Sicherung nicht möglich: ") + grund(e) + QStringLiteral(" (") +
                       wo + QStringLiteral("). Datei nicht verändert."));
}

// The copies folder to write into, made if needed: the one beside the file, else (where that
// cannot be made or written) the one under the user's data folder.
QString ordnerBereit(const QString& quelle) {
    const QString primaer = ordner(quelle);
    if (dateisystem::ordnerAnlegen(primaer, 0777) == 0 &&
        dateisystem::zugriff(primaer, W_OK | X_OK) == 0)
        return primaer;
    const int e = errno;
    // A failing disk is no reason to look elsewhere: the command stops and says so.
    if (e != EACCES && e != EPERM && e != EROFS && e != ENOTDIR && e != EEXIST)
        nichtMoeglich(e, primaer);
    const QString ersatz = ersatzOrdner(quelle);
    if (ersatz.isEmpty())
        nichtMoeglich(e, primaer);
    if (dateisystem::ordnerAnlegen(ersatz, 0700) != 0 ||
        dateisystem::zugriff(ersatz, W_OK | X_OK) != 0)
        nichtMoeglich(errno, ersatz);
    return ersatz;
}

QDateTime jetztAufSekunde() {
    QDateTime t = QDateTime::currentDateTime();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

std::int64_t freiIn(const QString& pfad) {
    struct statvfs v {};
    if (::statvfs(QFile::encodeName(pfad).constData(), &v) != 0)
        return -1;
    return std::int64_t(v.f_bavail) * std::int64_t(v.f_frsize);
}

} // namespace

QString einstellungsDatei() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orv/orv.conf");
}

Einstellungen einstellungen() {
    const QSettings s(einstellungsDatei(), QSettings::IniFormat);
    Einstellungen e;
    e.an = s.value(QStringLiteral("sicherungen/an"), e.an).toBool();
    // A value that is no number or out of its range is a slip of the pen, not a wish to lose
    // the copies: it counts as not set.
    const auto zahl = [&s](const char* name, int standard, int bis) {
        bool ok = false;
        const int n = s.value(QLatin1String(name), standard).toInt(&ok);
        return ok && n >= 0 && n <= bis ? n : standard;
    };
    e.neueste = zahl("sicherungen/neueste", e.neueste, 100000);
    e.tage = zahl("sicherungen/tage", e.tage, 100000);
    e.platzProzent = zahl("sicherungen/platzProzent", e.platzProzent, 100);
    // Numbers that would keep nothing, typed into the file by hand, are the same slip.
    if (!einstellungenFehler(e).isEmpty())
        return Einstellungen{};
    return e;
}

QString einstellungenFehler(const Einstellungen& e) {
    if (!e.an)
        return {};
    // Only the copy made last would stay, and only until the next one: no copy to go back to.
    const QString folge =
        QStringLiteral(" würde keine Sicherung behalten (nur die zuletzt angelegte bis zur "
                       "nächsten). ");
    const QString ausweg = QStringLiteral(" oder „Sicherungen anlegen“ ausschalten. Die "
                                          "Einstellungen wurden nicht gespeichert.");
    if (e.platzProzent == 0)
        return QStringLiteral("Mit 0 % des freien Platzes") + folge +
               QStringLiteral("Bitte mehr als 0 % angeben") + ausweg;
    if (e.neueste == 0 && e.tage == 0)
        return QStringLiteral("Mit 0 neuesten Sicherungen und 0 Tagen") + folge +
               QStringLiteral("Bitte mindestens 1 neueste Sicherung oder 1 Tag angeben") + ausweg;
    return {};
}

void einstellungenSpeichern(const Einstellungen& e) {
    if (const QString warum = einstellungenFehler(e); !warum.isEmpty())
        throw OrvFehler(warum);
    QSettings s(einstellungsDatei(), QSettings::IniFormat);
    s.setValue(QStringLiteral("sicherungen/an"), e.an);
    s.setValue(QStringLiteral("sicherungen/neueste"), e.neueste);
    s.setValue(QStringLiteral("sicherungen/tage"), e.tage);
    s.setValue(QStringLiteral("sicherungen/platzProzent"), e.platzProzent);
    s.sync();
}

QString ordner(const QString& datei) {
    const QFileInfo info(absolut(datei));
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".sicherungen");
}

QString ersatzOrdner(const QString& datei) {
    const QString basis = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (basis.isEmpty())
        return {};
    const QString pfad = absolut(datei);
    // The name alone is not unique: inventar.orb lies in many folders.
    const QByteArray kennung =
        QCryptographicHash::hash(QFile::encodeName(pfad), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    return basis + QStringLiteral("/orv/sicherungen/") + QFileInfo(pfad).fileName() +
           QLatin1Char('-') + QString::fromLatin1(kennung);
}

std::vector<Kopie> liste(const QString& datei) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d)(?:-(\\d+))? ([a-z]+)\\.orb$"));
    struct stat selbst {};
    const bool daten = ::stat(QFile::encodeName(absolut(datei)).constData(), &selbst) == 0;
    std::vector<Kopie> kopien;
    QStringList ordnerListe{ordner(datei)};
    if (const QString e = ersatzOrdner(datei); !e.isEmpty())
        ordnerListe << e;
    for (const QString& o : ordnerListe) {
        const QDir d(o);
        for (const QString& name : d.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            const QRegularExpressionMatch m = form.match(name);
            if (!m.hasMatch())
                continue;
            const QDateTime zeit = QDateTime::fromString(m.captured(1), zeitFormat);
            struct stat st {};
            const QString pfad = d.filePath(name);
            if (!zeit.isValid() || ::lstat(QFile::encodeName(pfad).constData(), &st) != 0 ||
                !S_ISREG(st.st_mode))
                continue;
            if (daten && st.st_dev == selbst.st_dev && st.st_ino == selbst.st_ino)
                continue; // still the data file itself: see aufraeumen()
            Kopie k;
            k.pfad = pfad;
            k.zeit = zeit;
            k.folge = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
            k.anlass = m.captured(3);
            k.groesse = std::int64_t(st.st_size);
            k.angelegt = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
            kopien.push_back(k);
        }
    }
    std::sort(kopien.begin(), kopien.end(), [](const Kopie& a, const Kopie& b) {
        if (a.zeit != b.zeit)
            return a.zeit > b.zeit;
        // Within one second the order the names were made in: a "-2" tells only that a copy of
        // the same cause came first, not that none of another cause came after it.
        return a.angelegt != b.angelegt ? a.angelegt > b.angelegt : a.folge > b.folge;
    });
    return kopien;
}

std::optional<Kopie> finden(const QString& datei, const QString& name) {
    const QString absolutName = QFileInfo(name).absoluteFilePath();
    for (const Kopie& k : liste(datei)) {
        if (QFileInfo(k.pfad).fileName() == name || k.pfad == absolutName)
            return k;
    }
    return std::nullopt;
}

QString anlassText(const QString& anlass) {
    static const std::pair<const char*, const char*> texte[] = {
        {Komprimieren, "Komprimieren"},
        {Importieren, "Import"},
        {Reparieren, "Reparatur"},
        {Aendern, "Änderung mehrerer Datensätze"},
        {Zurueckholen, "Zurückholen"},
        {Rueckgaengig, "Zurückholen rückgängig"},
        {Tagesbeginn, "Erste Änderung des Tages"},
        {Sichern, "Jetzt gesichert"},
    };
    for (const auto& [wort, text] : texte) {
        if (anlass == QLatin1String(wort))
            return QString::fromUtf8(text);
    }
    return anlass;
}

QString mangel(const dateibefehle::Befund& befund) {
    QStringList teile;
    if (!befund.zuLang.empty()) {
        std::set<std::int64_t> saetze;
        for (const dateibefehle::Befund::Laenge& l : befund.zuLang)
            saetze.insert(l.nummer);
        const auto n = std::int64_t(saetze.size());
        teile << (n == befund.saetze ? QStringLiteral("kein Satz dieses Formats")
                  : n == 1           ? QStringLiteral("Längenbyte über der Kapazität in 1 Satz")
                           : QStringLiteral("Längenbyte über der Kapazität in %1 Sätzen").arg(n));
    }
    if (befund.restBytes > 0)
        teile << QStringLiteral("unvollständiger Satz am Ende (%1 Bytes)").arg(befund.restBytes);
    return teile.join(QStringLiteral("; "));
}

Kopie anlegen(const QString& datei, const QString& anlass) {
    // A day's copy still being flushed comes first: the copies follow each other in time.
    ausstehendeVollenden();
    const QString quelle = absolut(datei);
    const QString o = ordnerBereit(quelle);
    const QDateTime zeit = jetztAufSekunde();
    int folge = 1;
    QString pfad;
    const int e = dateibefehle::kopieAnlegen(
        quelle,
        [&](int versuch) {
            folge = versuch;
            return QDir(o).filePath(kopieName(zeit, versuch, anlass));
        },
        pfad);
    if (e != 0)
        nichtMoeglich(e, o);
    struct stat st {};
    ::stat(QFile::encodeName(pfad).constData(), &st);
    return Kopie{pfad, zeit, folge, anlass, std::int64_t(st.st_size), 0};
}

Kopie verknuepfen(const QString& datei, const QString& anlass) {
    ausstehendeVollenden();
    const QString quelle = absolut(datei);
    const QString o = ordnerBereit(quelle);
    const QDateTime zeit = jetztAufSekunde();
    for (int folge = 1; folge < 1000; ++folge) {
        const QString pfad = QDir(o).filePath(kopieName(zeit, folge, anlass));
        if (dateisystem::verknuepfen(quelle, pfad) != 0) {
            if (errno == EEXIST)
                continue;
            // Another file system, or one without hard links: a copy of its own.
            if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP)
                return anlegen(datei, anlass);
            nichtMoeglich(errno, o);
        }
        // The copy must be there for sure before the file it keeps is replaced.
        if (dateisystem::ordnerSynchronisieren(o) != 0) {
            const int e = errno;
            dateisystem::entfernen(pfad);
            nichtMoeglich(e, o);
        }
        struct stat st {};
        ::stat(QFile::encodeName(pfad).constData(), &st);
        return Kopie{pfad, zeit, folge, anlass, std::int64_t(st.st_size), 0};
    }
    nichtMoeglich(EEXIST, o);
}

namespace {

// A day's copy begun and not yet flushed; listed in `offen` until it is done either way.
struct Ausstehend {
    QString datei; // absolute
    QDate tag;
    QString ordner;
    dateibefehle::OffeneKopie kopie;
};

std::mutex offenSperre;
std::vector<std::shared_ptr<Ausstehend>> offen;
// Held while copies are finished, so that a second caller waits for the first.
std::mutex vollendenSperre;

bool eigeneAusstehend(const QString& datei, const QDate& tag) {
    const std::lock_guard<std::mutex> sperre(offenSperre);
    return std::any_of(offen.begin(), offen.end(), [&](const std::shared_ptr<Ausstehend>& a) {
        return a->datei == datei && a->tag == tag;
    });
}

bool kopieVon(const QString& datei, const QDate& tag) {
    const std::vector<Kopie> kopien = liste(datei);
    return std::any_of(kopien.begin(), kopien.end(),
                       [&tag](const Kopie& k) { return k.zeit.date() == tag; });
}

// Another program's day's copy of `tag`, still a work file: it holds the work file's lock until
// the copy is listed. Waits for that lock (up to the lock's limit); true when the copy is
// listed now, or its program is still at it. A work file nobody holds that
// nachlassUebernehmen() did not take (another user's, whose notes are not ours to read) stands
// for no copy.
bool fremdeAbwarten(const QString& datei, const QDate& tag) {
    static const QRegularExpression form(
        QStringLiteral("^\\.(\\d{4}-\\d\\d-\\d\\d)T\\d\\d-\\d\\d-\\d\\d(?:-\\d+)? ") +
        QLatin1String(Tagesbeginn) + QStringLiteral("\\.orb\\.[0-9a-z]+\\.orv-arbeit$"));
    QStringList ordnerListe{ordner(datei)};
    if (const QString e = ersatzOrdner(datei); !e.isEmpty())
        ordnerListe << e;
    const QString datum = tag.toString(QStringLiteral("yyyy-MM-dd"));
    for (const QString& o : ordnerListe) {
        const QDir d(o);
        for (const QString& name :
             d.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
            const QRegularExpressionMatch m = form.match(name);
            if (!m.hasMatch() || m.captured(1) != datum)
                continue;
            const int fd = dateisystem::oeffnen(d.filePath(name), O_RDONLY | O_NONBLOCK);
            if (fd < 0)
                continue; // listed meanwhile, or removed
            const int r = dateisystem::sperren(fd, false);
            const int e = errno;
            ::close(fd);
            if (r != 0 && e == EAGAIN)
                return true; // its program is alive and still flushing it
        }
    }
    // Looked at again also when no work file was found: it may have got its name since.
    return kopieVon(datei, tag);
}

} // namespace

bool tagesKopieBeginnen(const QString& datei) {
    if (!einstellungen().an)
        return false;
    const QDate heute = QDate::currentDate();
    const QString quelle = absolut(datei);
    if (kopieVon(datei, heute))
        return false;
    // One a killed program left whole comes first: it may be of today.
    const bool uebernommen = nachlassUebernehmen(datei);
    if (eigeneAusstehend(quelle, heute) || fremdeAbwarten(datei, heute))
        return uebernommen;
    const QString o = ordnerBereit(quelle);
    const QDateTime zeit = jetztAufSekunde();
    auto a = std::make_shared<Ausstehend>();
    a->datei = quelle;
    a->tag = heute;
    a->ordner = o;
    const QString anlass = QLatin1String(Tagesbeginn);
    if (const int e = dateibefehle::kopieBeginnen(
            quelle,
            [o, zeit, anlass](int versuch) {
                return QDir(o).filePath(kopieName(zeit, versuch, anlass));
            },
            a->kopie, true);
        e != 0)
        nichtMoeglich(e, o);
    const std::lock_guard<std::mutex> sperre(offenSperre);
    offen.push_back(std::move(a));
    return true;
}

void ausstehendeVollenden() {
    const std::lock_guard<std::mutex> vollenden(vollendenSperre);
    std::optional<EAFehler> erster;
    for (;;) {
        std::shared_ptr<Ausstehend> a;
        {
            const std::lock_guard<std::mutex> sperre(offenSperre);
            if (offen.empty())
                break;
            a = offen.front();
        }
        QString pfad;
        const int e = dateibefehle::kopieVollenden(a->kopie, pfad);
        {
            const std::lock_guard<std::mutex> sperre(offenSperre);
            offen.erase(std::find(offen.begin(), offen.end(), a));
        }
        if (e == 0) {
            ausduennen(a->datei);
        } else if (!erster) {
            // The write it was made for is done: only the copy is missing, and the next write
            // of the day makes it anew.
            erster.emplace(e == EIO ? EIO : eaCodeFuerErrno(e),
                           QStringLiteral("Sicherung vom Tagesbeginn nicht möglich: ") + grund(e) +
                               QStringLiteral(" (") + a->ordner +
                               QStringLiteral("). Die Änderung selbst ist gespeichert; die "
                                              "nächste Änderung legt die Sicherung erneut an."));
        }
    }
    if (erster)
        throw *erster;
}

bool ausstehend() {
    const std::lock_guard<std::mutex> sperre(offenSperre);
    return !offen.empty();
}

namespace {

std::mutex meldungSperre;
std::function<void(const QString&)> verlustEmpfaenger;
QStringList verlusteWartend;

void verlustMelden(const QString& meldung) {
    std::function<void(const QString&)> melden;
    {
        const std::lock_guard<std::mutex> sperre(meldungSperre);
        if (!verlustEmpfaenger) {
            verlusteWartend << meldung;
            return;
        }
        melden = verlustEmpfaenger;
    }
    melden(meldung);
}

// The name a work file of a day's copy was to get, read back from the work name.
struct ArbeitsName {
    QDateTime zeit;
    QString anlass;
};
std::optional<ArbeitsName> arbeitsNameLesen(const QString& arbeit) {
    static const QRegularExpression form(
        QStringLiteral("^\\.(\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d)(?:-\\d+)? "
                       "([a-z]+)\\.orb\\.[0-9a-z]+\\.orv-arbeit$"));
    const QRegularExpressionMatch m = form.match(QFileInfo(arbeit).fileName());
    if (!m.hasMatch())
        return std::nullopt;
    const QDateTime zeit = QDateTime::fromString(m.captured(1), zeitFormat);
    if (!zeit.isValid())
        return std::nullopt;
    return ArbeitsName{zeit, m.captured(2)};
}

} // namespace

void setzeVerlustMeldung(std::function<void(const QString&)> melden) {
    QStringList wartend;
    {
        const std::lock_guard<std::mutex> sperre(meldungSperre);
        verlustEmpfaenger = melden;
        if (melden)
            wartend.swap(verlusteWartend);
    }
    for (const QString& m : wartend)
        melden(m);
}

void verloreneMelden(const std::vector<dateibefehle::Nachlass>& entfernt) {
    for (const dateibefehle::Nachlass& n : entfernt) {
        const std::optional<ArbeitsName> name = arbeitsNameLesen(n.arbeit);
        // Unchanged since, the data file is still the state the copy was to keep: the next
        // write of the day copies it.
        if (!name || !n.quelleGeaendert)
            continue;
        // Killed after the copy got its name: it is listed, nothing is lost.
        const std::vector<Kopie> kopien = liste(n.quelle);
        if (std::any_of(kopien.begin(), kopien.end(), [&name](const Kopie& k) {
                return k.zeit == name->zeit && k.anlass == name->anlass;
            }))
            continue;
        verlustMelden(
            QStringLiteral("Die Sicherung vom Tagesbeginn von ") + n.quelle +
            QStringLiteral(" (angelegt am ") + name->zeit.toString(QStringLiteral("dd.MM.yyyy")) +
            QStringLiteral(" um ") + name->zeit.toString(QStringLiteral("HH:mm:ss")) +
            QStringLiteral(") ging bei einem Absturz verloren, bevor sie vollständig auf dem "
                           "Datenträger war. Der Stand vor der ersten Änderung jenes Tages ist in "
                           "keiner Sicherung erhalten; die Datei selbst ist unversehrt."));
    }
}

namespace {

// Takes over the whole ones of `liegengeblieben` (the copies of `datei`, or each of its own data
// file when that is empty) and removes the rest, telling their loss.
bool uebernehmen(const std::vector<dateibefehle::Nachlass>& liegengeblieben, const QString& datei) {
    bool uebernommen = false;
    std::vector<dateibefehle::Nachlass> entfernt;
    for (const dateibefehle::Nachlass& n : liegengeblieben) {
        const std::optional<ArbeitsName> name = arbeitsNameLesen(n.arbeit);
        if (!n.heil || !name) {
            if (dateibefehle::nachlassEntfernen(n))
                entfernt.push_back(n);
            continue;
        }
        auto a = std::make_shared<Ausstehend>();
        a->datei = absolut(datei.isEmpty() ? n.quelle : datei);
        a->tag = name->zeit.date();
        a->ordner = QFileInfo(n.arbeit).absolutePath();
        const QString o = a->ordner;
        const QDateTime zeit = name->zeit;
        const QString anlass = name->anlass;
        if (dateibefehle::kopieUebernehmen(
                n,
                [o, zeit, anlass](int versuch) {
                    return QDir(o).filePath(kopieName(zeit, versuch, anlass));
                },
                a->kopie) != dateibefehle::Uebernahme::Uebernommen)
            continue;
        const std::lock_guard<std::mutex> sperre(offenSperre);
        offen.push_back(std::move(a));
        uebernommen = true;
    }
    verloreneMelden(entfernt);
    return uebernommen;
}

} // namespace

bool nachlassUebernehmen(const QString& datei) {
    QStringList ordnerListe{ordner(datei)};
    if (const QString e = ersatzOrdner(datei); !e.isEmpty())
        ordnerListe << e;
    return uebernehmen(dateibefehle::nachlass(ordnerListe), datei);
}

void nachlassVollenden() {
    if (!uebernehmen(dateibefehle::nachlass({}), {}))
        return;
    try {
        ausstehendeVollenden();
    } catch (const OrvFehler& e) {
        verlustMelden(e.meldung());
    }
}

std::vector<Kopie> ueberzaehlig(const std::vector<Kopie>& kopien, const Einstellungen& e,
                                const QDateTime& jetzt, std::int64_t frei) {
    const std::size_t n = kopien.size();
    std::vector<bool> behalten(n, false);
    for (std::size_t i = 0; i < n && i < std::size_t(e.neueste); ++i)
        behalten[i] = true;
    // The copy made last stays, so that the change that made it can be taken back. Its name
    // tells the local time, which the clock change in autumn or another time zone can put
    // behind older names; when it got its name cannot.
    std::size_t zuletzt = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (kopien[i].angelegt > kopien[zuletzt].angelegt)
            zuletzt = i;
    }
    if (n > 0)
        behalten[zuletzt] = true;
    const QDate heute = jetzt.date();
    std::set<QDate> tage;
    for (std::size_t i = 0; i < n; ++i) {
        const QDate tag = kopien[i].zeit.date();
        if (tag <= heute && tag > heute.addDays(-e.tage) && tage.insert(tag).second)
            behalten[i] = true;
    }
    if (frei >= 0) {
        std::int64_t summe = 0;
        for (std::size_t i = 0; i < n; ++i)
            summe += behalten[i] ? kopien[i].groesse : 0;
        const std::int64_t grenze = frei / 100 * e.platzProzent;
        for (std::size_t i = n; i-- > 0 && summe > grenze;) {
            if (behalten[i] && i != zuletzt) {
                behalten[i] = false;
                summe -= kopien[i].groesse;
            }
        }
    }
    std::vector<Kopie> weg;
    for (std::size_t i = 0; i < n; ++i) {
        if (!behalten[i])
            weg.push_back(kopien[i]);
    }
    return weg;
}

void ausduennen(const QString& datei) {
    // Housekeeping after the command is done: its failure must not turn a success into an error.
    const dateisystem::fehler::Ausgenommen ausgenommen;
    const std::vector<Kopie> kopien = liste(datei);
    if (kopien.empty())
        return;
    const std::int64_t frei = freiIn(QFileInfo(kopien.front().pfad).absolutePath());
    for (const Kopie& k :
         ueberzaehlig(kopien, einstellungen(), QDateTime::currentDateTime(), frei)) {
        // Freeing the blocks of a copy as large as the data file, and dropping its pages, takes
        // the system a while at the last close: held open across the removal, that close is
        // left to the background and the command does not wait for it.
        const int fd = dateisystem::oeffnen(k.pfad, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        entfernen(k);
        if (fd >= 0)
            SatzDatei::imHintergrundSchliessen(fd);
    }
}

bool entfernen(const Kopie& kopie) {
    if (dateisystem::entfernen(kopie.pfad) != 0)
        return false;
    return dateisystem::ordnerSynchronisieren(QFileInfo(kopie.pfad).absolutePath()) == 0;
}

QString zielVerboten(const QString& datei, const QString& ziel) {
    const auto gleich = [](const QString& a, const QString& b) {
        struct stat sa {};
        struct stat sb {};
        return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
               ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    };
    const QString zielAbsolut = QFileInfo(ziel).absoluteFilePath();
    if (zielAbsolut == absolut(datei) || gleich(ziel, datei))
        return QStringLiteral("Datei ") + ziel +
               QStringLiteral("\n ist die Datendatei selbst. Eine Sicherung wird mit "
                              "„Zurückholen“ wieder zur Datendatei.");
    // By the folder's identity, so that another spelling of its path is no way round.
    const QString zielOrdner = QFileInfo(zielAbsolut).absolutePath();
    QStringList ordnerListe{ordner(datei)};
    if (const QString e = ersatzOrdner(datei); !e.isEmpty())
        ordnerListe << e;
    for (const QString& o : ordnerListe) {
        if (zielOrdner == o || gleich(zielOrdner, o))
            return QStringLiteral("Datei ") + ziel +
                   QStringLiteral("\n liegt im Ordner der Sicherungen. Dort legt nur das "
                                  "Programm selbst Dateien ab: bitte einen anderen Ort wählen.");
    }
    return {};
}

void aufraeumen(const QString& datei) {
    struct stat selbst {};
    const QString pfad = absolut(datei);
    if (::stat(QFile::encodeName(pfad).constData(), &selbst) != 0 || selbst.st_nlink < 2)
        return;
    QStringList ordnerListe{ordner(pfad)};
    if (const QString e = ersatzOrdner(pfad); !e.isEmpty())
        ordnerListe << e;
    for (const QString& o : ordnerListe) {
        const QDir d(o);
        for (const QString& name : d.entryList(QDir::Files | QDir::NoSymLinks)) {
            struct stat st {};
            if (name.endsWith(QStringLiteral(".orb")) &&
                ::lstat(QFile::encodeName(d.filePath(name)).constData(), &st) == 0 &&
                st.st_dev == selbst.st_dev && st.st_ino == selbst.st_ino)
                dateisystem::entfernen(d.filePath(name));
        }
    }
}

} // namespace sicherungen
