#include "Kartei.h"

#include "catalogue/Preis.h"
#include "catalogue/Speicher.h"
#include "datafile/Cp1252.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// A change here reaches only sessions constructed afterwards, since the constructor copies the
// value.
std::atomic<Kartei::Nachsicherung> standardNachsicherung{Kartei::Nachsicherung::Sofort};

// Outside the fault seam: what it tells only decides whether a kept reading still holds.
SatzDatei::Identitaet identitaetVon(const QString& pfad) {
    struct stat st {};
    SatzDatei::Identitaet i;
    if (::stat(QFile::encodeName(pfad).constData(), &st) == 0)
        i = {st.st_dev, st.st_ino, std::int64_t(st.st_size), st.st_mode,
             std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return i;
}

using ListenEintraege = std::vector<Katalog::Eintrag, GrosseSeiten<Katalog::Eintrag>>;
using SatzEmpfang = std::function<void(std::uint32_t, const TSatz&)>;

// A record in the bytes its fields hold: each length byte and the text it counts (never more
// than the field's capacity), at most SatzGroesse bytes. What lies beyond a field's text is
// never shown, and a list through the temporary file below writes half as much.
std::size_t packen(const char* satz, char* ziel) {
    char* z = ziel;
    for (const FeldBereich& b : FeldBereiche) {
        const auto laenge =
            std::min<std::size_t>(static_cast<unsigned char>(satz[b.offset]), b.kapazitaet);
        *z++ = satz[b.offset];
        std::memcpy(z, satz + b.offset + 1, laenge);
        z += laenge;
    }
    return std::size_t(z - ziel);
}

// The record packen() packed, the rest of each field zero; returns the end of the packed bytes.
const char* entpacken(const char* p, TSatz& satz) {
    char* s = reinterpret_cast<char*>(&satz);
    std::memset(s, 0, SatzGroesse);
    for (const FeldBereich& b : FeldBereiche) {
        const auto laenge = std::min<std::size_t>(static_cast<unsigned char>(*p), b.kapazitaet);
        s[b.offset] = *p++;
        std::memcpy(s + b.offset + 1, p, laenge);
        p += laenge;
    }
    return p;
}

// Hands the listed records on in list order after a single pass over the file in file order:
// the pass sorts them by piece of the list into a temporary file, and each piece is then read
// back whole, `stueck` records into `puffer`; `gelesen` runs once the data file is read. False,
// with nothing handed on, where the temporary file cannot take them; throws as the channel's
// reads throw.
bool verteiltLesen(SatzDatei& kanal, const ListenEintraege& liste, std::size_t stueck,
                   TSatz* puffer, const SatzEmpfang& satz, const std::function<void()>& gelesen) {
    const auto saetze = static_cast<std::size_t>(kanal.anzahl());
    constexpr std::uint32_t keiner = UINT32_MAX;
    std::vector<std::uint32_t> platz(saetze, keiner); // each record's place in the list
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (liste[i].satzNummer >= saetze)
            return false; // gone meanwhile: the reading by pieces says so
        platz[liste[i].satzNummer] = std::uint32_t(i);
    }
    const int fd = ::open(QFile::encodeName(QDir::tempPath()).constData(),
                          O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct Schliessen {
        int fd;
        ~Schliessen() { ::close(fd); }
    } schliessen{fd};
    // A record goes packed, after its place in its piece.
    constexpr std::size_t eintrag = sizeof(std::uint32_t) + SatzGroesse; // at most
    constexpr std::size_t bereitGroesse = 128 * eintrag;
    const std::size_t stuecke = (liste.size() + stueck - 1) / stueck;
    std::vector<std::vector<char>> bereit(stuecke);
    std::vector<std::vector<std::pair<off_t, std::size_t>>> abschnitte(stuecke);
    off_t ende = 0;
    const auto ablegen = [&](std::size_t b) {
        std::vector<char>& v = bereit[b];
        if (v.empty())
            return true;
        for (std::size_t geschrieben = 0; geschrieben < v.size();) {
            const ssize_t w = ::pwrite(fd, v.data() + geschrieben, v.size() - geschrieben,
                                       ende + off_t(geschrieben));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            geschrieben += std::size_t(w);
        }
        abschnitte[b].emplace_back(ende, v.size());
        ende += off_t(v.size());
        v.clear();
        return true;
    };
    constexpr std::size_t block = 4096; // records a read
    std::vector<char> daten(block * SatzGroesse);
    kanal.suchen(0);
    for (std::size_t nummer = 0; nummer < saetze;) {
        const std::size_t n = kanal.lesenBlock(daten.data(), std::min(block, saetze - nummer));
        if (n == 0)
            throw EAFehler(ea::LesenHinterEnde); // shortened meanwhile
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t p = platz[nummer + i];
            if (p == keiner)
                continue;
            std::vector<char>& v = bereit[p / stueck];
            if (v.capacity() < bereitGroesse + eintrag)
                v.reserve(bereitGroesse + eintrag);
            const auto stelle = std::uint32_t(p % stueck);
            const std::size_t alt = v.size();
            v.resize(alt + eintrag);
            std::memcpy(v.data() + alt, &stelle, sizeof stelle);
            v.resize(alt + sizeof stelle +
                     packen(daten.data() + i * SatzGroesse, v.data() + alt + sizeof stelle));
            if (v.size() >= bereitGroesse && !ablegen(p / stueck))
                return false;
        }
        nummer += n;
    }
    for (std::size_t b = 0; b < stuecke; ++b) {
        if (!ablegen(b))
            return false;
        std::vector<char>().swap(bereit[b]);
    }
    gelesen(); // the data file is done with
    std::vector<char> zurueck(bereitGroesse + eintrag);
    for (std::size_t b = 0; b < stuecke; ++b) {
        for (const auto& [bei, laenge] : abschnitte[b]) {
            for (std::size_t da = 0; da < laenge;) {
                const ssize_t r = ::pread(fd, zurueck.data() + da, laenge - da, bei + off_t(da));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    wirfErrno(r < 0 ? errno : EIO);
                da += std::size_t(r);
            }
            for (const char* e = zurueck.data(); e < zurueck.data() + laenge;) {
                std::uint32_t stelle = 0;
                std::memcpy(&stelle, e, sizeof stelle);
                e = entpacken(e + sizeof stelle, puffer[stelle]);
            }
        }
        const std::size_t von = b * stueck;
        const std::size_t bis = std::min(liste.size(), von + stueck);
        for (std::size_t i = von; i < bis; ++i)
            satz(liste[i].satzNummer, puffer[i - von]);
    }
    return true;
}

} // namespace

Kartei::Kartei(QObject* eltern) : QObject(eltern), m_nachsicherung(standardNachsicherung.load()) {
    // The buffer goes to disk as raw bytes, so it must not begin with indeterminate ones.
    std::memset(&m_satz, 0, sizeof m_satz);
}

// The background tasks capture this, so they are waited for before any member goes. Only then is a
// copy still pending completed and the file signed off.
Kartei::~Kartei() {
    for (auto& f : m_nachsichern)
        f.wait();
    // A session that defers its copy leaves it to the program's end.
    if (m_nachsicherung != Nachsicherung::Aufgeschoben) {
        // An exception leaving a destructor would end the program, so a copy that fails here is
        // passed over.
        try {
            sicherungen::ausstehendeVollenden();
        } catch (const OrvFehler&) {
        }
    }
    dateibefehle::datendateiAbmelden(this);
}

void Kartei::setzeStandardNachsicherung(Nachsicherung n) {
    standardNachsicherung = n;
}

// Pending means a copy waiting in sicherungen or a background task still running. Waiting zero
// seconds only asks and does not block.
bool Kartei::kopieAusstehend() const {
    return sicherungen::ausstehend() ||
           std::any_of(m_nachsichern.begin(), m_nachsichern.end(), [](const auto& f) {
               return f.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
           });
}

// Waits for the background tasks and then completes what is pending, even when a task reported an
// error. The first error is kept and rethrown at the end, so one failed copy does not keep the
// others from being finished. get() uses up each future, hence the list is cleared right after the
// loop.
void Kartei::kopieVollenden() {
    std::exception_ptr erster;
    for (auto& f : m_nachsichern) {
        if (std::exception_ptr e = f.get(); e && !erster)
            erster = e;
    }
    m_nachsichern.clear();
    try {
        sicherungen::ausstehendeVollenden();
    } catch (const OrvFehler&) {
        if (!erster)
            erster = std::current_exception();
    }
    if (erster)
        std::rethrow_exception(erster);
}

// Called while m_kanal holds the write lock and before the first byte changes, so that the copy
// shows the file as it was. If it fails, the channel is closed to give the lock back, and the
// exception keeps the caller from writing.
bool Kartei::tagesKopieBeginnen() {
    try {
        return sicherungen::tagesKopieBeginnen(m_dateiName);
    } catch (...) {
        m_kanal.schliessen();
        throw;
    }
}

// Decides who finishes the copy begun by tagesKopieBeginnen: the calling thread at once, a
// background task, or nobody here. In the last case it stays pending until kopieVollenden or the
// program's end.
void Kartei::tagesKopieWeitergeben() {
    switch (m_nachsicherung) {
    case Nachsicherung::Sofort:
        sicherungen::ausstehendeVollenden();
        return;
    case Nachsicherung::Hintergrund:
        // The task returns its error as a value through the future. The queued call runs
        // nachsichernFertig in this object's own thread, so the list of futures is not altered
        // from the background.
        m_nachsichern.push_back(std::async(std::launch::async, [this] {
            std::exception_ptr fehler;
            try {
                sicherungen::ausstehendeVollenden();
            } catch (const OrvFehler&) {
                fehler = std::current_exception();
            }
            QMetaObject::invokeMethod(
                this, [this] { nachsichernFertig(); }, Qt::QueuedConnection);
            return fehler;
        }));
        return;
    case Nachsicherung::Aufgeschoben:
        return;
    }
}

// Clears away finished tasks and reports their errors by signal. A future that is not ready stays
// in the list for a later call, for kopieVollenden or for the destructor, so this thread does not
// block.
void Kartei::nachsichernFertig() {
    for (auto f = m_nachsichern.begin(); f != m_nachsichern.end();) {
        if (f->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++f;
            continue;
        }
        const std::exception_ptr fehler = f->get();
        f = m_nachsichern.erase(f);
        if (!fehler)
            continue;
        try {
            std::rethrow_exception(fehler);
        } catch (const OrvFehler& e) {
            Q_EMIT kopieFehlgeschlagen(e.meldung());
        }
    }
}

// A row is a position in the current reading, a record number a place in the file. The answer for
// a row therefore holds only until the next ersetzeLesung.
std::optional<std::uint32_t> Kartei::satzNummerIn(int zeile) const {
    if (zeile < 0 || std::size_t(zeile) >= m_katalog.eintraege.size())
        return std::nullopt;
    return m_katalog.eintraege[std::size_t(zeile)].satzNummer;
}

// Looks the text up once and then compares integers, as the entries refer to names by index. A
// name outside the reading gives an empty list, one shared by several records a row for each.
std::vector<int> Kartei::zeilenMitObjekt(const QString& objekt) const {
    std::vector<int> zeilen;
    const qsizetype name = m_katalog.namen.indexOf(objekt);
    if (name < 0)
        return zeilen;
    for (std::size_t i = 0; i < m_katalog.eintraege.size(); ++i) {
        if (m_katalog.eintraege[i].name == std::uint32_t(name))
            zeilen.push_back(int(i));
    }
    return zeilen;
}

bool Kartei::existiert(const QString& pfad) {
    return dateibefehle::existiert(pfad);
}

// An empty text means no objection, and that includes a path that does not exist or cannot be
// examined. stat follows links, so a link to a regular file passes as well.
QString Kartei::keineDatei(const QString& pfad) {
    struct stat st {};
    if (::stat(QFile::encodeName(pfad).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return pfad + (S_ISDIR(st.st_mode) ? QStringLiteral(" ist ein Ordner.")
                                       : QStringLiteral(" ist keine reguläre Datei."));
}

void Kartei::aufraeumenBeimStart() {
    sicherungen::verloreneMelden(dateibefehle::verwaisteArbeitsDateienEntfernen());
    // A day's copy that a killed program left whole in the system's cache: listed now.
    sicherungen::nachlassVollenden();
}

// The two signals frame the exchange: listeners have to let go of anything pointing into the old
// reading at the first, and may look into the new one from the second on.
void Kartei::ersetzeLesung(Katalog&& neu) {
    Q_EMIT lesungWirdErsetzt();
    m_katalog = std::move(neu);
    Q_EMIT lesungErsetzt();
}

void Kartei::waehlen(const QString& pfad, bool aufraeumen) {
    verlaufBeenden();
    m_vorrat.verwerfen();
    m_dateiName = pfad;
    m_lesungGescheitert = false;
    dateibefehle::datendateiAnmelden(this, pfad);
    if (aufraeumen) {
        dateibefehle::arbeitsDateienEntfernen(pfad);
        sicherungen::aufraeumen(pfad);
        // The day's copy of a program killed before it flushed it, flushed and listed now, as
        // this session's own would be.
        if (sicherungen::nachlassUebernehmen(pfad)) {
            try {
                tagesKopieWeitergeben();
            } catch (const OrvFehler& e) {
                Q_EMIT kopieFehlgeschlagen(e.meldung());
            }
        }
    }
}

ListeVeraltet::ListeVeraltet(const QString& datei)
    : OrvFehler(
          QStringLiteral("Die Datei ") + datei +
          QStringLiteral(" wurde nach dem Lesen der Liste von einem anderen Programm "
                         "geändert; es wurde nichts ausgegeben. Bitte die Liste neu lesen.")) {}

void Kartei::gelisteteSaetze(const std::function<void(std::uint32_t nummer, const TSatz&)>& satz,
                             const std::function<void()>& gelesen) {
    SatzDatei kanal;
    kanal.zuweisen(m_dateiName);
    kanal.setzeNurLesen(true);
    kanal.oeffnen(SatzDatei::Sperre::Lesen);
    // The list holds the numbers of the records as the file was read. Under this lock no
    // program of ours replaces it; one that did so since, between the reading and now, may
    // have renumbered every record, which would then be handed on under wrong numbers.
    if (!m_katalog.eintraege.empty()) {
        const SatzDatei::Identitaet jetzt = kanal.identitaet();
        const SatzDatei::Identitaet& gesehen = m_katalog.datei;
        if (jetzt.geraet != gesehen.geraet || jetzt.inode != gesehen.inode ||
            jetzt.laenge < gesehen.laenge)
            throw ListeVeraltet(m_dateiName);
    }
    const auto fertigGelesen = [&] {
        kanal.schliessen();
        if (gelesen)
            gelesen();
    };
    // The list runs through the file in an order of its own: read record by record, every
    // record costs a system call. Instead the list goes in pieces: each piece's records are
    // read in file order into memory, then handed on in list order.
    const auto& liste = m_katalog.eintraege;
    const std::size_t stueck = std::min(liste.size(), m_listenPuffer);
    const auto freigeben = [stueck](TSatz* p) { speicher::freigeben(p, stueck * SatzGroesse); };
    const std::unique_ptr<TSatz, decltype(freigeben)> saetze(
        stueck == 0 ? nullptr : static_cast<TSatz*>(speicher::holen(stueck * SatzGroesse)),
        freigeben);
    // A list of more than one piece is sorted by piece in a single pass over the file: read
    // piece by piece, each piece would cost a pass over all of the file.
    if (liste.size() > stueck &&
        verteiltLesen(kanal, liste, stueck, saetze.get(), satz, fertigGelesen))
        return;
    std::vector<std::uint32_t> nummern(stueck);
    for (std::size_t anfang = 0; anfang < liste.size(); anfang += stueck) {
        const std::size_t n = std::min(stueck, liste.size() - anfang);
        for (std::size_t i = 0; i < n; ++i)
            nummern[i] = liste[anfang + i].satzNummer;
        kanal.lesenViele(nummern.data(), n, saetze.get(), m_listenFenster);
        if (n == liste.size())
            fertigGelesen();
        for (std::size_t i = 0; i < n; ++i) {
            if (kanal.istOffen())
                kanal.fortschritt();
            satz(nummern[i], saetze.get()[i]);
        }
    }
    if (kanal.istOffen())
        fertigGelesen();
}

void Kartei::anlegen(const QString& pfad) {
    verlaufBeenden();
    m_vorrat.verwerfen();
    m_dateiName = pfad;
    dateibefehle::datendateiAnmelden(this, pfad);
    m_kanal.zuweisen(pfad);
    // Never an emptied file: if one has appeared since the caller looked, this fails.
    m_kanal.neuErzeugen(0666);
    m_kanal.schliessen();
    // The new name is durable only once its folder is flushed.
    if (dateisystem::ordnerSynchronisieren(QFileInfo(pfad).absolutePath()) != 0)
        wirfErrno(errno, pfad);
}

// Empties the list first, so that listeners hold nothing of the old reading while the new one
// grows in a local variable. m_geladen and m_auswahl are set before the reading begins, because
// lesungErneuern repeats it from them, even after a reading that failed.
void Kartei::einlesen(const QString& auswahl, Auswahlart art, const PreisWarnungMelden& warnung) {
    ersetzeLesung(Katalog{});
    Katalog neu;
    m_geladen = true;
    m_auswahl = {art, auswahl};
    m_kanal.setzeNurLesen(m_nurLesen);
    try {
        katalogEinlesen(m_kanal, m_dateiName, auswahl, art, m_satz, neu, warnung, KatalogGeteiltAb,
                        !m_nurListe, &m_vorrat);
    } catch (...) {
        // The partial list may be looked at, but the flag makes schreibenErlaubt refuse record
        // writes until a reading runs through.
        m_lesungGescheitert = true;
        ersetzeLesung(std::move(neu)); // what was read up to the error
        throw;
    }
    m_lesungGescheitert = false;
    ersetzeLesung(std::move(neu));
}

// The methods that call this do so before they take a lock or end the history, so a refusal leaves
// both the file and the undo steps as they were.
void Kartei::schreibenErlaubt() const {
    if (m_lesungGescheitert)
        throw OrvFehler(QStringLiteral("Die Datei ") + m_dateiName +
                        QStringLiteral(" konnte nicht vollständig gelesen werden; bis sie "
                                       "fehlerfrei eingelesen ist, wird nichts in sie "
                                       "geschrieben."));
}

// Undo steps name records by their number, which a change of the whole file may assign anew. They
// are dropped before the attempt and do not come back if it fails.
Kartei::Verdichtung Kartei::verdichten(const Fortschritt& fortschritt) {
    verlaufBeenden();
    return dateibefehle::verdichten(m_dateiName, m_satz, fortschritt);
}

bool Kartei::kopieren(const QString& ziel, const Fortschritt& fortschritt) {
    verlaufBeenden();
    return dateibefehle::kopieren(m_dateiName, ziel, fortschritt);
}

void Kartei::anhaengenAlle(const QByteArray& saetze, const Fortschritt& fortschritt) {
    schreibenErlaubt();
    verlaufBeenden(); // the file is a new one now
    dateibefehle::anhaengenAlle(m_dateiName, saetze, fortschritt);
}

Kartei::Befund Kartei::untersuchen() const {
    return dateibefehle::untersuchen(m_dateiName);
}

// Goes through the file itself and not the list, so records outside the current selection are
// covered too. Deleted records are left out, and an empty price counts as readable.
std::vector<std::uint32_t> Kartei::unlesbarePreise() const {
    std::vector<std::uint32_t> n;
    dateibefehle::jederSatz(m_dateiName, [&n](std::uint32_t nummer, const char* s) {
        const FeldBytes preis = feldBytes(s, Feld::Preis);
        const PreisWert::Art art = preisLesen(preis.daten, preis.laenge).art;
        if (!istGeloescht(s) && art != PreisWert::Art::Betrag && art != PreisWert::Art::Leer)
            n.push_back(nummer);
    });
    return n;
}

datenpruefung::Ergebnis Kartei::inhaltPruefen(const datenpruefung::Vorgaben& vorgaben) const {
    return datenpruefung::pruefen(m_dateiName, vorgaben);
}

Kartei::Reparatur Kartei::reparieren(const Fortschritt& fortschritt) {
    verlaufBeenden();
    // A scan that failed left the channel open with its lock, which would hold up the repair
    // of the very file it could not read.
    if (m_kanal.istOffen())
        m_kanal.schliessen();
    return dateibefehle::reparieren(m_dateiName, fortschritt);
}

// The session is reset only once the file has been deleted. m_geladen falls so that lesungErneuern
// does not try to read a file that is gone. When the deletion is refused the list stays, but the
// undo history has ended all the same.
bool Kartei::dateiLoeschen() {
    verlaufBeenden();
    if (!dateibefehle::loeschen(m_dateiName))
        return false;
    m_geladen = false;
    m_gezeigt.reset();
    m_vorrat.verwerfen();
    ersetzeLesung(Katalog{});
    return true;
}

// Keeps the bytes twice: m_satz is the buffer the next edit alters, m_gezeigt the untouched
// original. The lock is given back at once, so another program may change the record before it is
// saved; unveraendert notices this by comparing the original with the file.
SatzTexte Kartei::satzLesen(std::int64_t nummer) {
    m_kanal.zuweisen(m_dateiName);
    m_kanal.setzeNurLesen(m_nurLesen);
    m_kanal.oeffnen(SatzDatei::Sperre::Lesen);
    m_kanal.suchen(nummer);
    m_kanal.lesen(m_satz);
    m_kanal.schliessen();
    m_gezeigt = Gezeigt{nummer, m_satz};
    return satzTexte(m_satz);
}

// Returns the status text of the first objection, or an empty text. The order decides which one is
// shown when several apply: object missing, category, object with tildes, and last the characters
// and lengths of the fields.
QString Kartei::pruefen(const SatzTexte& form) {
    const QString& objekt = form[std::size_t(Feld::Objekt)];
    // An object of blanks only would be an entry nobody can see in the list, tree and box.
    if (objekt.trimmed().isEmpty())
        return QStringLiteral(" Objekt fehlt!");
    // A category of exactly ~L~ would be stored as the length 3 and these characters, the same
    // four bytes as LoeschMarke, and the record would count as deleted. ~L~x has the length 4 and
    // passes.
    if (form[std::size_t(Feld::Kategorie)] == QStringLiteral("~L~"))
        return QStringLiteral(" Kategorie mit ~L~!");
    if (objekt.contains(QStringLiteral("~~~")))
        return QStringLiteral(" Objekt ~~~!");
    if (const auto n = nichtSpeicherbar(form))
        return n->status;
    return {};
}

// Two passes, so an unsuitable character in a later field is reported before an excess length in
// an earlier one. The first pass looks only at the part that fits; a bad character behind it is
// reported as too long a text.
std::optional<Kartei::NichtSpeicherbar> Kartei::nichtSpeicherbar(const SatzTexte& form) {
    // The date is stamped, never read from the form.
    for (std::size_t i = 0; i + 1 < FeldAnzahl; ++i) {
        const auto kap = static_cast<qsizetype>(FeldBereiche[i].kapazitaet);
        if (!cp1252::encode(form[i].left(kap)).ok())
            return NichtSpeicherbar{Feld(i), QStringLiteral(" Zeichen nicht speicherbar in ") +
                                                 feldName(Feld(i)) + QLatin1Char('!')};
    }
    // The form's fields stop typing at their capacity, so there only a description whose line
    // breaks grew to CR LF can be longer; a table or the command line can bring any length.
    // Cutting would lose the text's end unseen.
    for (std::size_t i = 0; i + 1 < FeldAnzahl; ++i) {
        // A text that fills the field exactly still passes: 15 characters fit into Preis, 16 are
        // refused.
        if (form[i].size() > qsizetype(FeldBereiche[i].kapazitaet))
            return NichtSpeicherbar{Feld(i), QStringLiteral(" Text zu lang in ") +
                                                 feldName(Feld(i)) + QLatin1Char('!')};
    }
    return std::nullopt;
}

// The loop runs from 0 to 6 and leaves out Datum, number 7, which gets the given day. No objection
// is reported here, so the form has to be checked with pruefen beforehand.
void Kartei::satzFuellen(const SatzTexte& form, const QDate& heute) {
    for (std::size_t i = 0; i + 1 < FeldAnzahl; ++i)
        setzeFeld(m_satz, Feld(i), form[i]);
    setzeFeld(m_satz, Feld::Datum, heute.toString(QStringLiteral("dd.MM.yyyy")));
}

// Tells, under the lock the caller already holds, whether record nummer is still the one that was
// shown. On false the channel is closed, so the caller can return at once; on true it stays open
// for the write.
bool Kartei::unveraendert(std::int64_t nummer) {
    const SatzDatei::Identitaet jetzt = m_kanal.identitaet();
    const SatzDatei::Identitaet& gesehen = m_katalog.datei;
    // A file that has grown is accepted, since records appended behind do not move this one. The
    // record must lie wholly inside: number 2 needs (2 + 1) * 423 = 1269 bytes.
    bool gleich = jetzt.geraet == gesehen.geraet && jetzt.inode == gesehen.inode &&
                  jetzt.laenge >= gesehen.laenge && m_gezeigt && m_gezeigt->nummer == nummer &&
                  (nummer + 1) * std::int64_t(SatzGroesse) <= jetzt.laenge;
    // Same file and length do not mean same records: a program that rewrote the file in place
    // may have moved them. Only the record's own bytes tell.
    if (gleich) {
        TSatz aufPlatte;
        m_kanal.suchen(nummer);
        m_kanal.lesen(aufPlatte);
        gleich = std::memcmp(&aufPlatte, &m_gezeigt->bytes, sizeof aufPlatte) == 0;
    }
    if (!gleich)
        m_kanal.schliessen();
    return gleich;
}

// Writes m_satz, which the caller has prepared, over record nummer or, for Neu, at the end, where
// nummer is ignored. The order matters: lock, comparison, day's copy, write, close, and only then
// the session's own state. A failure up to the close thus leaves no step for a write that did not
// succeed.
Kartei::Schreiben Kartei::schreibeAn(std::int64_t nummer, Schritt::Art art) {
    schreibenErlaubt();
    const bool anhaengen = art == Schritt::Art::Neu;
    m_kanal.zuweisen(m_dateiName);
    // Under the exclusive lock the end is the end: two appends give two records.
    m_kanal.oeffnen(SatzDatei::Sperre::Schreiben);
    if (!anhaengen && !unveraendert(nummer))
        return Schreiben::DateiGeaendert;
    // Numbers count from 0, so the count of records is the number of the new one: in a file of
    // three it becomes 3.
    const std::int64_t ziel = anhaengen ? m_kanal.anzahl() : nummer;
    if (anhaengen) {
        try {
            // A new record behind a partial one would be read shifted by its bytes.
            if (const std::int64_t rest = m_kanal.identitaet().laenge % std::int64_t(SatzGroesse))
                throw OrvFehler(dateibefehle::teilsatzMeldung(rest));
            dateibefehle::pruefeGroesse(ziel * std::int64_t(SatzGroesse), SatzGroesse);
        } catch (...) {
            m_kanal.schliessen();
            throw;
        }
    }
    const bool kopie = tagesKopieBeginnen();
    // The identity is taken before the write, and an appended record makes the file longer. Undo
    // therefore uses only device and inode from it and works out the expected length from the
    // record number.
    Schritt schritt{art, ziel, {}, m_satz, m_kanal.identitaet(), {}, {}};
    // unveraendert has just found these bytes in the file, so they are the true earlier state that
    // undo puts back.
    if (!anhaengen)
        schritt.vorher = m_gezeigt->bytes;
    try {
        m_kanal.suchen(ziel);
        m_kanal.schreiben(m_satz);
        m_kanal.schliessen();
    } catch (...) {
        // After a failed write it is not known what the record holds, so the kept tree can no
        // longer follow it.
        m_vorrat.verwerfen();
        // The copy is whole all the same: the file as it is still.
        if (kopie) {
            // An error of the copy must not take the place of the write error that is rethrown
            // below.
            try {
                tagesKopieWeitergeben();
            } catch (const OrvFehler&) {
            }
        }
        throw;
    }
    // The kept tree follows this one record, so that the next reading only filters.
    m_vorrat.satzGeschrieben(schritt.datei, std::uint32_t(ziel),
                             anhaengen ? nullptr : &schritt.vorher, m_satz,
                             identitaetVon(m_dateiName));
    // What is on disk now is what the next write over this record expects to find there.
    m_gezeigt = Gezeigt{ziel, m_satz};
    m_verlauf.push_back(schritt);
    Q_EMIT verlaufGeaendert();
    // Last, because finishing the copy may throw: by then the write, its step and the shown record
    // are already settled.
    if (kopie)
        tagesKopieWeitergeben();
    return Schreiben::Geschrieben;
}

// Silent when there is nothing to clear, so callers need not look first.
void Kartei::verlaufBeenden() {
    if (m_verlauf.empty())
        return;
    m_verlauf.clear();
    Q_EMIT verlaufGeaendert();
}

// The pointer leads into m_verlauf and holds only until the history next changes.
const Kartei::Schritt* Kartei::letzterSchritt() const {
    return m_verlauf.empty() ? nullptr : &m_verlauf.back();
}

// Forgets the last step without touching the file, unlike rueckgaengig.
void Kartei::schrittVerwerfen() {
    if (m_verlauf.empty())
        return;
    m_verlauf.pop_back();
    Q_EMIT verlaufGeaendert();
}

// Takes back the last step; brought-back copies and changes to many records go to methods of their
// own, a single record is handled here. The step is removed only after success, so it remains
// after DateiGeaendert or a failed write. An empty history gives DateiGeaendert too.
Kartei::Schreiben Kartei::rueckgaengig() {
    if (m_verlauf.empty())
        return Schreiben::DateiGeaendert;
    // Comes before schreibenErlaubt, so the file of before can be put back even when the present
    // one could not be read to the end.
    if (m_verlauf.back().art == Schritt::Art::Zurueckholen)
        return zurueckholenRueckgaengig();
    schreibenErlaubt();
    const Schritt& s = m_verlauf.back();
    if (s.art == Schritt::Art::Mehrere)
        return mehrereZuruecknehmen(s);
    m_kanal.zuweisen(m_dateiName);
    m_kanal.oeffnen(SatzDatei::Sperre::Schreiben);
    const SatzDatei::Identitaet jetzt = m_kanal.identitaet();
    const std::int64_t ende = (s.nummer + 1) * std::int64_t(SatzGroesse);
    // An appended record can be taken back only while it is the last: number 3 ends at 4 * 423 =
    // 1692, and the file must have exactly this length, since shortening would also cut off
    // whatever followed. An overwritten record only has to lie inside the file.
    bool gleich = jetzt.geraet == s.datei.geraet && jetzt.inode == s.datei.inode &&
                  (s.art == Schritt::Art::Neu ? jetzt.laenge == ende : jetzt.laenge >= ende);
    if (gleich) {
        TSatz aufPlatte;
        m_kanal.suchen(s.nummer);
        m_kanal.lesen(aufPlatte);
        gleich = std::memcmp(&aufPlatte, &s.nachher, sizeof aufPlatte) == 0;
    }
    if (!gleich) {
        m_kanal.schliessen();
        return Schreiben::DateiGeaendert;
    }
    const bool kopie = tagesKopieBeginnen();
    try {
        // Shortening to s.nummer records drops the appended one. Otherwise the earlier bytes
        // return whole, their old date included.
        if (s.art == Schritt::Art::Neu) {
            m_kanal.kuerzen(s.nummer);
        } else {
            m_kanal.suchen(s.nummer);
            m_kanal.schreiben(s.vorher);
        }
        m_kanal.schliessen();
    } catch (...) {
        m_vorrat.verwerfen();
        if (kopie) {
            try {
                tagesKopieWeitergeben();
            } catch (const OrvFehler&) {
            }
        }
        throw;
    }
    if (s.art == Schritt::Art::Neu)
        m_vorrat.verwerfen();
    else
        m_vorrat.satzGeschrieben(jetzt, std::uint32_t(s.nummer), &s.nachher, s.vorher,
                                 identitaetVon(m_dateiName));
    // Whichever record was shown, the next write over one needs its bytes to be supplied again.
    m_gezeigt.reset();
    m_verlauf.pop_back();
    Q_EMIT verlaufGeaendert();
    if (kopie)
        tagesKopieWeitergeben();
    return Schreiben::Geschrieben;
}

// Collects the marked records with what is left of their category. The raw bytes are kept because
// restoring compares them with the file. The category text is replaced by the rest, as the field
// itself now reads ~L~.
std::vector<Kartei::Geloeschter> Kartei::geloeschte() {
    std::vector<Geloeschter> g;
    dateibefehle::jederSatz(m_dateiName, [&g](std::uint32_t nummer, const char* s) {
        if (!istGeloescht(s))
            return;
        Geloeschter d{nummer, {}, {}, {}};
        std::memcpy(&d.bytes, s, SatzGroesse);
        d.rest = kategorieRest(d.bytes);
        d.texte = satzTexte(d.bytes);
        d.texte[std::size_t(Feld::Kategorie)] = d.rest;
        g.push_back(std::move(d));
    });
    return g;
}

QString Kartei::kategorieRest(const TSatz& satz) {
    const FeldBereich b = FeldBereiche[std::size_t(Feld::Kategorie)];
    const char* text = reinterpret_cast<const char*>(&satz) + b.offset + 1;
    // The mark covers the length byte and the first three characters.
    std::size_t laenge = 0;
    // The old length is overwritten, so the text runs to the first zero byte or to the field's
    // end. Werkzeug leaves kzeug, 5 characters, if a zero follows; more than 30 - 3 = 27 cannot be
    // left.
    while (3 + laenge < b.kapazitaet && text[3 + laenge] != 0)
        ++laenge;
    return cp1252::decode(text + 3, laenge);
}

QStringList Kartei::kategorieVorschlaege(const QString& rest) const {
    // Three characters went under the mark: with nothing left, the category had at most three.
    QStringList v;
    for (const QString& k : m_katalog.kategorien) {
        // For the rest kzeug a category must end in it and have at least 5 + 3 = 8 characters:
        // Werkzeug is offered, kzeug itself is not.
        if (rest.isEmpty() ? k.size() <= 3 : k.endsWith(rest) && k.size() >= rest.size() + 3)
            v << k;
    }
    return v;
}

// If this session marked the record, the history knows the exact category, so it is searched from
// the newest step back and its answer comes first. Suggestions drawn from the rest follow without
// repeats. The bytes must match as well as the number, since another record may have stood there
// at an earlier step.
QStringList Kartei::vorschlaegeFuer(const Geloeschter& geloeschter) const {
    QStringList v;
    for (auto s = m_verlauf.rbegin(); s != m_verlauf.rend() && v.isEmpty(); ++s) {
        if (s->art == Schritt::Art::Loeschen && s->nummer == geloeschter.nummer &&
            std::memcmp(&s->nachher, &geloeschter.bytes, sizeof(TSatz)) == 0)
            v << feldText(s->vorher, Feld::Kategorie);
        // Among the steps on many records an empty field list tells a deletion; changes and
        // restorings name their fields.
        if (s->art != Schritt::Art::Mehrere || !s->felder.empty())
            continue;
        // The binary search relies on mengeSchreiben, which enters the pairs by ascending number
        // and each number once.
        const auto p = std::lower_bound(
            s->mehrere.begin(), s->mehrere.end(), geloeschter.nummer,
            [](const Schritt::Satzpaar& a, std::uint32_t n) { return a.nummer < n; });
        if (p != s->mehrere.end() && p->nummer == geloeschter.nummer &&
            std::memcmp(&p->nachher, &geloeschter.bytes, sizeof(TSatz)) == 0)
            v << feldText(p->vorher, Feld::Kategorie);
    }
    for (const QString& k : kategorieVorschlaege(geloeschter.rest))
        if (!v.contains(k))
            v << k;
    return v;
}

// Checks the record as a form with the new category, then sets m_gezeigt and m_satz as if it had
// just been read. schreibeAn thus writes only while the file still holds the marked bytes. The
// date stays as it was, and ablehnung may be null if the reason is not wanted.
Kartei::Schreiben Kartei::wiederherstellen(const Geloeschter& geloeschter, const QString& kategorie,
                                           QString* ablehnung) {
    SatzTexte form = satzTexte(geloeschter.bytes);
    form[std::size_t(Feld::Kategorie)] = kategorie;
    if (const QString status = pruefen(form); !status.isEmpty()) {
        if (ablehnung)
            *ablehnung = status;
        return Schreiben::Abgelehnt;
    }
    m_gezeigt = Gezeigt{geloeschter.nummer, geloeschter.bytes};
    m_satz = geloeschter.bytes;
    setzeFeld(m_satz, Feld::Kategorie, kategorie);
    return schreibeAn(geloeschter.nummer, Schritt::Art::Wiederherstellen);
}

// The result can be dropped: for Neu, schreibeAn skips the comparison that yields DateiGeaendert,
// and failures arrive as exceptions.
void Kartei::anhaengen(const SatzTexte& form, const QDate& heute) {
    satzFuellen(form, heute);
    schreibeAn(0, Schritt::Art::Neu);
}

Kartei::Schreiben Kartei::schreibenUeber(std::int64_t nummer, const SatzTexte& form,
                                         const QDate& heute) {
    satzFuellen(form, heute);
    return schreibeAn(nummer, Schritt::Art::Speichern);
}

Kartei::Schreiben Kartei::loeschenMarkieren(std::int64_t nummer) {
    // m_satz must hold record nummer at this point, as satzLesen or vorlageZurueck leaves it: all
    // bytes behind the mark are written from this buffer.
    markiereGeloescht(m_satz);
    return schreibeAn(nummer, Schritt::Art::Loeschen);
}

std::vector<sicherungen::Kopie> Kartei::kopien() const {
    // The day's copy being flushed is listed in moments: the list waits for it.
    for (auto& f : m_nachsichern)
        f.wait();
    return sicherungen::liste(m_dateiName);
}

sicherungen::Kopie Kartei::sichern() {
    SatzDatei kanal;
    kanal.zuweisen(m_dateiName);
    kanal.setzeNurLesen(true);
    // Under the lock, so that no other program's write is copied half done.
    kanal.oeffnen(SatzDatei::Sperre::Lesen);
    sicherungen::Kopie k;
    try {
        k = sicherungen::anlegen(m_dateiName, QLatin1String(sicherungen::Sichern));
    } catch (...) {
        kanal.schliessen();
        throw;
    }
    kanal.schliessen();
    // Older copies are thinned out only once the new one exists, so a failed attempt costs none of
    // them.
    sicherungen::ausduennen(m_dateiName);
    return k;
}

Kartei::Befund Kartei::kopieUntersuchen(const sicherungen::Kopie& kopie) const {
    return dateibefehle::untersuchen(kopie.pfad);
}

QString Kartei::kopieZielVerboten(const QString& ziel) const {
    return sicherungen::zielVerboten(m_dateiName, ziel);
}

// A forbidden destination ends in an exception before anything is copied; the returned value is
// that of the copying alone.
bool Kartei::kopieSpeichern(const sicherungen::Kopie& kopie, const QString& ziel) {
    if (const QString warum = kopieZielVerboten(ziel); !warum.isEmpty())
        throw OrvFehler(warum);
    dateibefehle::ausgabePruefen(ziel, m_dateiName);
    return dateibefehle::kopieren(kopie.pfad, ziel);
}

// Removes only what finden recognises as a copy belonging to this data file. For another path it
// returns false and deletes nothing.
bool Kartei::kopieEntfernen(const sicherungen::Kopie& kopie) {
    const std::optional<sicherungen::Kopie> eigene = sicherungen::finden(m_dateiName, kopie.pfad);
    return eigene && sicherungen::entfernen(*eigene);
}

// Replaces the data file by the copy and leaves a single step in the history. That step holds the
// path of the copy made of the state before, which undo brings back in the same way.
void Kartei::zurueckholen(const QString& kopie) {
    verlaufBeenden(); // the file is another one now
    // A scan that failed left the channel open with its lock; bringing back a copy is what
    // mends such a file.
    if (m_kanal.istOffen())
        m_kanal.schliessen();
    const QString vorher = dateibefehle::zurueckholen(m_dateiName, kopie);
    m_gezeigt.reset();
    m_verlauf.push_back(Schritt{Schritt::Art::Zurueckholen,
                                0,
                                {},
                                {},
                                identitaetVon(dateibefehle::ersetzungsZiel(m_dateiName)),
                                {},
                                {},
                                vorher});
    Q_EMIT verlaufGeaendert();
}

// Like zurueckholen, this does not renew the reading: m_katalog describes the previous file until
// einlesen runs.
Kartei::Schreiben Kartei::zurueckholenRueckgaengig() {
    const Schritt s = m_verlauf.back();
    const SatzDatei::Identitaet jetzt = identitaetVon(dateibefehle::ersetzungsZiel(m_dateiName));
    // Only while the file is the one the step put in place and the copy of before is there.
    if (jetzt.geraet != s.datei.geraet || jetzt.inode != s.datei.inode ||
        jetzt.laenge != s.datei.laenge || !dateibefehle::existiert(s.kopie))
        return Schreiben::DateiGeaendert;
    if (m_kanal.istOffen())
        m_kanal.schliessen();
    dateibefehle::zurueckholen(m_dateiName, s.kopie, sicherungen::Rueckgaengig);
    m_gezeigt.reset();
    m_verlauf.pop_back();
    Q_EMIT verlaufGeaendert();
    return Schreiben::Geschrieben;
}

std::vector<Kartei::GezeigterSatz>
Kartei::gezeigteSaetze(const std::vector<std::uint32_t>& nummern) {
    std::vector<GezeigterSatz> saetze;
    saetze.reserve(nummern.size());
    SatzDatei kanal;
    kanal.zuweisen(m_dateiName);
    kanal.setzeNurLesen(true);
    kanal.oeffnen(SatzDatei::Sperre::Lesen);
    for (const std::uint32_t n : nummern)
        saetze.push_back({n, {}});
    // All of them in one pass in file order, straight into their places.
    if (!saetze.empty())
        kanal.lesenViele(nummern.data(), nummern.size(), &saetze.front().bytes, m_listenFenster,
                         sizeof(GezeigterSatz));
    kanal.schliessen();
    return saetze;
}

std::vector<Kartei::GezeigterSatz> Kartei::gelisteteGezeigt() {
    std::vector<std::uint32_t> nummern;
    nummern.reserve(m_katalog.eintraege.size());
    for (const Katalog::Eintrag& e : m_katalog.eintraege)
        nummern.push_back(e.satzNummer);
    return gezeigteSaetze(nummern);
}

Kartei::Mengenergebnis Kartei::mehrereAendern(const std::vector<GezeigterSatz>& saetze, Feld feld,
                                              const QString& text, const QDate& heute,
                                              const Fortschritt& fortschritt) {
    return mehrereAendern(saetze, std::vector<Feldaenderung>{{feld, text}}, heute, fortschritt);
}

namespace {

// The texts as the form would store them (one line in a one-line field, CR LF in the
// description), the date left out: it is stamped, never set. Returns the form's refusal of the
// first record it refuses, or an empty text.
QString mengePruefen(const std::vector<Kartei::GezeigterSatz>& saetze,
                     const std::vector<Kartei::Feldaenderung>& aenderungen,
                     std::vector<Kartei::Feldaenderung>& neu, std::vector<Feld>& felder) {
    // If only the date is named, both lists stay empty and later no record counts as changed.
    for (const Kartei::Feldaenderung& a : aenderungen) {
        if (a.feld == Feld::Datum)
            continue;
        neu.push_back({a.feld, wieImFormular(a.feld, a.text)});
        felder.push_back(a.feld);
    }
    // Each record is checked whole, including the fields that are not being changed. One that
    // already breaks a rule of the form, say with a blank object, refuses the entire set before
    // anything is written.
    for (const Kartei::GezeigterSatz& g : saetze) {
        SatzTexte form = satzTexte(g.bytes);
        for (const Kartei::Feldaenderung& a : neu)
            form[std::size_t(a.feld)] = a.text;
        if (QString status = Kartei::pruefen(form); !status.isEmpty())
            return status;
    }
    return {};
}

// Sets the fields, and the date when any of them changed; false, the record untouched, when
// every field holds its text already.
bool felderSetzen(TSatz& satz, const std::vector<Kartei::Feldaenderung>& neu,
                  const QString& datum) {
    // The new text is set first and the stored bytes are then compared, so that writing what is
    // already there stamps no new date. Kiste over Kiste gives false; Kiste to Kisten differs by
    // its lengths, 5 and 6. With unequal lengths memcmp is skipped, which keeps it inside both
    // texts.
    const TSatz vorher = satz;
    bool anders = false;
    for (const Kartei::Feldaenderung& a : neu) {
        setzeFeld(satz, a.feld, a.text);
        const FeldBytes alt = feldBytes(vorher, a.feld);
        const FeldBytes jetzt = feldBytes(satz, a.feld);
        anders = anders || alt.laenge != jetzt.laenge ||
                 std::memcmp(alt.daten, jetzt.daten, alt.laenge) != 0;
    }
    if (!anders) {
        satz = vorher; // bytes behind a text of a foreign file stay as they were
        return false;
    }
    setzeFeld(satz, Feld::Datum, datum);
    return true;
}

} // namespace

Kartei::Mengenergebnis Kartei::mehrereAendern(const std::vector<GezeigterSatz>& saetze,
                                              const std::vector<Feldaenderung>& aenderungen,
                                              const QDate& heute, const Fortschritt& fortschritt) {
    std::vector<Feldaenderung> neu;
    std::vector<Feld> felder;
    Mengenergebnis ergebnis;
    if (QString status = mengePruefen(saetze, aenderungen, neu, felder); !status.isEmpty()) {
        ergebnis.ergebnis = Schreiben::Abgelehnt;
        ergebnis.ablehnung = std::move(status);
        return ergebnis;
    }
    const QString datum = heute.toString(QStringLiteral("dd.MM.yyyy"));
    // The lambda refers to local variables; this holds because it is called only before
    // mengeSchreiben returns.
    return mengeSchreiben(
        saetze, [&neu, &datum](TSatz& satz) { return felderSetzen(satz, neu, datum); },
        std::move(felder), fortschritt);
}

Kartei::Mengenergebnis Kartei::mehrereAendernJe(const std::vector<GezeigterSatz>& saetze, Feld feld,
                                                const std::vector<QString>& texte,
                                                const QDate& heute,
                                                const Fortschritt& fortschritt) {
    Mengenergebnis ergebnis;
    // Each record is checked with its own text; the first text a number gets is the one written.
    std::map<std::uint32_t, std::vector<Feldaenderung>> neuJe;
    std::vector<Feld> felder;
    // Runs to the end of the shorter list. A record left without a text is missing from neuJe, and
    // the lambda below leaves it unchanged.
    for (std::size_t i = 0; i < saetze.size() && i < texte.size(); ++i) {
        if (neuJe.count(saetze[i].nummer) != 0)
            continue;
        std::vector<Feldaenderung> neu;
        // mengePruefen appends to the list, so it would otherwise grow by one field per record.
        felder.clear();
        if (QString status = mengePruefen({saetze[i]}, {{feld, texte[i]}}, neu, felder);
            !status.isEmpty()) {
            ergebnis.ergebnis = Schreiben::Abgelehnt;
            ergebnis.ablehnung = std::move(status);
            return ergebnis;
        }
        neuJe.emplace(saetze[i].nummer, std::move(neu));
    }
    const QString datum = heute.toString(QStringLiteral("dd.MM.yyyy"));
    return mengeSchreiben(
        saetze,
        [&neuJe, &datum](std::uint32_t nummer, TSatz& satz) {
            const auto it = neuJe.find(nummer);
            return it != neuJe.end() && felderSetzen(satz, it->second, datum);
        },
        std::vector<Feld>{feld}, fortschritt);
}

// Carries the change out on copies and counts the records that would differ, without writing. A
// number shown twice counts once, as in a real change: 7, 3, 7 are sorted to 3, 7, 7 and give 2.
Kartei::Mengenergebnis Kartei::mehrereAendernProbe(const std::vector<GezeigterSatz>& saetze,
                                                   const std::vector<Feldaenderung>& aenderungen) {
    std::vector<Feldaenderung> neu;
    std::vector<Feld> felder;
    Mengenergebnis ergebnis;
    if (QString status = mengePruefen(saetze, aenderungen, neu, felder); !status.isEmpty()) {
        ergebnis.ergebnis = Schreiben::Abgelehnt;
        ergebnis.ablehnung = std::move(status);
        return ergebnis;
    }
    std::vector<std::uint32_t> nummern;
    for (const GezeigterSatz& g : saetze) {
        TSatz s = g.bytes;
        // The date may be empty, because the copy is discarded and only the answer whether a field
        // differs is used.
        if (felderSetzen(s, neu, {}))
            nummern.push_back(g.nummer);
    }
    std::sort(nummern.begin(), nummern.end());
    ergebnis.geschrieben =
        std::uint32_t(std::unique(nummern.begin(), nummern.end()) - nummern.begin());
    return ergebnis;
}

Kartei::Mengenergebnis Kartei::mehrereLoeschen(const std::vector<GezeigterSatz>& saetze,
                                               const Fortschritt& fortschritt) {
    return mengeSchreiben(
        saetze,
        [](TSatz& satz) {
            // A record marked already is neither counted nor entered in the step, so undo does not
            // take a mark off that this deletion did not set.
            if (istGeloescht(satz))
                return false;
            markiereGeloescht(satz);
            return true;
        },
        {}, fortschritt);
}

namespace {
// A whole-file change of our own keeps every record it did not change where it was: the steps
// taken on the file before it still apply to the file that replaced it.
void dateiFolgen(std::vector<Kartei::Schritt>& verlauf, const SatzDatei::Identitaet& alt,
                 const SatzDatei::Identitaet& neu) {
    // Only device and inode are carried over. Steps that belong to yet another file keep their
    // identity, so undo still tells that they do not fit this one.
    for (Kartei::Schritt& s : verlauf) {
        if (s.datei.geraet == alt.geraet && s.datei.inode == alt.inode) {
            s.datei.geraet = neu.geraet;
            s.datei.inode = neu.inode;
        }
    }
}
} // namespace

Kartei::Mengenergebnis Kartei::mehrereWiederherstellen(const std::vector<Geloeschter>& geloeschte,
                                                       const QString& kategorie,
                                                       const Fortschritt& fortschritt) {
    return mehrereWiederherstellenJe(geloeschte, std::vector<QString>(geloeschte.size(), kategorie),
                                     fortschritt);
}

Kartei::Mengenergebnis Kartei::mehrereWiederherstellenJe(const std::vector<Geloeschter>& geloeschte,
                                                         const std::vector<QString>& kategorien,
                                                         const Fortschritt& fortschritt) {
    Mengenergebnis ergebnis;
    std::vector<GezeigterSatz> saetze;
    saetze.reserve(geloeschte.size());
    std::map<std::uint32_t, QString> je;
    for (std::size_t i = 0; i < geloeschte.size(); ++i) {
        const Geloeschter& g = geloeschte[i];
        SatzTexte form = satzTexte(g.bytes);
        // at() turns a list of categories that is too short into an exception, before anything has
        // been written.
        form[std::size_t(Feld::Kategorie)] = kategorien.at(i);
        if (QString status = pruefen(form); !status.isEmpty()) {
            ergebnis.ergebnis = Schreiben::Abgelehnt;
            ergebnis.ablehnung = std::move(status);
            return ergebnis;
        }
        saetze.push_back({g.nummer, g.bytes});
        // For a number given twice the last category counts, while mehrereAendernJe keeps the
        // first text.
        je[g.nummer] = kategorien[i];
    }
    // The rest of each record, its date included, stays as it was marked.
    return mengeSchreiben(
        saetze,
        [&je](std::uint32_t nummer, TSatz& satz) {
            if (!istGeloescht(satz))
                return false;
            setzeFeld(satz, Feld::Kategorie, je.at(nummer));
            return true;
        },
        {Feld::Kategorie}, fortschritt, true);
}

Kartei::Mengenergebnis Kartei::mengeSchreiben(const std::vector<GezeigterSatz>& saetze,
                                              const std::function<bool(TSatz&)>& aendern,
                                              std::vector<Feld> felder,
                                              const Fortschritt& fortschritt,
                                              bool wiederhergestellt) {
    return mengeSchreiben(
        saetze, [&aendern](std::uint32_t, TSatz& satz) { return aendern(satz); }, std::move(felder),
        fortschritt, wiederhergestellt);
}

// The common path of the changes to many records: sorts them, drops repeats, works out before and
// after, and hands on only those that really change. If one of them is no longer as it was shown,
// the result names it and no step is recorded.
Kartei::Mengenergebnis
Kartei::mengeSchreiben(const std::vector<GezeigterSatz>& saetze,
                       const std::function<bool(std::uint32_t, TSatz&)>& aendern,
                       std::vector<Feld> felder, const Fortschritt& fortschritt,
                       bool wiederhergestellt) {
    schreibenErlaubt();
    Mengenergebnis ergebnis;
    std::vector<const GezeigterSatz*> geordnet;
    geordnet.reserve(saetze.size());
    for (const GezeigterSatz& g : saetze)
        geordnet.push_back(&g);
    // Pointers are sorted, so no record of 423 bytes is moved. Equal numbers become neighbours,
    // which the comparison with the previous element below relies on.
    std::stable_sort(
        geordnet.begin(), geordnet.end(),
        [](const GezeigterSatz* a, const GezeigterSatz* b) { return a->nummer < b->nummer; });
    Schritt schritt{Schritt::Art::Mehrere, 0, {}, {}, {}, {}, std::move(felder)};
    schritt.wiederhergestellt = wiederhergestellt;
    std::vector<GezeigterSatz> zuAendern;
    for (std::size_t i = 0; i < geordnet.size(); ++i) {
        const GezeigterSatz& g = *geordnet[i];
        if (i > 0 && geordnet[i - 1]->nummer == g.nummer) {
            // Shown twice, and not alike both times: one of them is not what the file holds.
            if (std::memcmp(&geordnet[i - 1]->bytes, &g.bytes, sizeof g.bytes) != 0) {
                ergebnis.ergebnis = Schreiben::DateiGeaendert;
                ergebnis.geaendert.push_back(g.nummer);
                return ergebnis;
            }
            // For the numbers 5, 5, 9 with equal bytes for both 5s, aendern is called once for 5
            // and once for 9.
            continue;
        }
        TSatz neu = g.bytes;
        if (!aendern(g.nummer, neu))
            continue;
        // Both lists grow together, so the index i in the callback below means the same record in
        // each.
        zuAendern.push_back(g);
        schritt.mehrere.push_back({g.nummer, g.bytes, neu});
    }
    // Without a change the file is left alone and no empty step arises; front() further down also
    // needs at least one pair.
    if (zuAendern.empty())
        return ergebnis;
    const SatzDatei::Identitaet gesehen = m_katalog.datei;
    dateibefehle::Mengenaenderung m = dateibefehle::saetzeAendern(
        m_dateiName, gesehen, zuAendern,
        [&schritt](std::size_t i, TSatz& satz) { satz = schritt.mehrere[i].nachher; }, fortschritt);
    if (!m.abweichend.empty()) {
        ergebnis.ergebnis = Schreiben::DateiGeaendert;
        ergebnis.geaendert = std::move(m.abweichend);
        return ergebnis;
    }
    ergebnis.geschrieben = std::uint32_t(zuAendern.size());
    // The file now has another identity. Without this, undo would take the earlier steps for those
    // of a foreign file and refuse them.
    dateiFolgen(m_verlauf, gesehen, m.datei);
    schritt.nummer = schritt.mehrere.front().nummer;
    schritt.datei = m.datei;
    m_verlauf.push_back(std::move(schritt));
    Q_EMIT verlaufGeaendert();
    // The change is in the file by now, so an error in reading it again is returned as text beside
    // the success and not thrown.
    ergebnis.lesefehler = lesungErneuern();
    return ergebnis;
}

Kartei::Schreiben Kartei::mehrereZuruecknehmen(const Schritt& schritt) {
    // The same replacement with the sides exchanged: the bytes after the change are what the file
    // must still hold, those before it are put back. If a record deviates, the step stays in the
    // history.
    std::vector<GezeigterSatz> geschrieben;
    geschrieben.reserve(schritt.mehrere.size());
    for (const Schritt::Satzpaar& p : schritt.mehrere)
        geschrieben.push_back({p.nummer, p.nachher});
    const dateibefehle::Mengenaenderung m = dateibefehle::saetzeAendern(
        m_dateiName, schritt.datei, geschrieben,
        [&schritt](std::size_t i, TSatz& satz) { satz = schritt.mehrere[i].vorher; });
    if (!m.abweichend.empty())
        return Schreiben::DateiGeaendert;
    // The form's record keeps its place for the form's next write, unless it was among those
    // changed back: then the bytes it was read with are gone.
    const bool gezeigtGeaendert =
        m_gezeigt && std::any_of(schritt.mehrere.begin(), schritt.mehrere.end(),
                                 [this](const Schritt::Satzpaar& p) {
                                     return std::int64_t(p.nummer) == m_gezeigt->nummer;
                                 });
    // schritt refers to the last element of m_verlauf, which pop_back destroys. The identity is
    // therefore copied first, and gezeigtGeaendert is worked out above for the same reason.
    const SatzDatei::Identitaet alt = schritt.datei;
    m_verlauf.pop_back();
    dateiFolgen(m_verlauf, alt, m.datei);
    // The reading is not renewed here, only its device and inode follow, so that unveraendert
    // recognises the file. Its entries still show the records as they were before this undo.
    if (m_katalog.datei.geraet == alt.geraet && m_katalog.datei.inode == alt.inode) {
        m_katalog.datei.geraet = m.datei.geraet;
        m_katalog.datei.inode = m.datei.inode;
    }
    if (gezeigtGeaendert)
        m_gezeigt.reset();
    Q_EMIT verlaufGeaendert();
    return Schreiben::Geschrieben;
}

// Repeats the last reading with the same selection and returns its error as text. Before a first
// einlesen there is nothing to repeat, which gives the same empty text as success.
QString Kartei::lesungErneuern() {
    if (!m_geladen)
        return {};
    try {
        einlesen(m_auswahl.text, m_auswahl.art);
    } catch (const OrvFehler& e) {
        return e.meldung();
    }
    return {};
}

// Returns a copy, so a view can keep the record its form shows while another view reads and writes
// in the same session, and hand it back through vorlageZurueck.
std::optional<Kartei::Vorlage> Kartei::vorlage() const {
    if (!m_gezeigt)
        return std::nullopt;
    return Vorlage{m_gezeigt->nummer, m_gezeigt->bytes};
}

// The bytes are taken over without a look at the file; whether it still holds them is decided by
// unveraendert at the next write.
void Kartei::vorlageZurueck(const std::optional<Vorlage>& vorlage) {
    if (!vorlage) {
        m_gezeigt.reset();
        return;
    }
    m_gezeigt = Gezeigt{vorlage->nummer, vorlage->bytes};
    // The buffer too: a mark of the form's record writes the buffer, which must be that
    // record, not the one the other view wrote last.
    m_satz = vorlage->bytes;
}
