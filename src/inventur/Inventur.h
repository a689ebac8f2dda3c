#pragma once

#include "datafile/EAFehler.h"
#include "datafile/TSatz.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class Kartei;

// A stocktaking: the records of a scope are ticked off one by one, over days if need be. Its
// state lies beside the data file in NAME.orb.inventur, a small text file that holds only the
// ticks: deleting it loses them and nothing else.
namespace inventur {

enum class Status { Offen, Vorhanden, Fehlt, Anderswo };
// "offen", "vorhanden", "fehlt", "anderswo": the words of the state file, the CSV and the window.
QString statusWort(Status status);
std::optional<Status> statusAusWort(const QString& wort);

// Which records are counted: those of one storage place or one category (the exact text), every
// live record, or the records of a list given by number (what the main window listed).
struct Umfang {
    enum class Art { Lagerort, Kategorie, Alle, Liste };
    Art art = Art::Alle;
    QString text;
    std::vector<std::uint32_t> nummern; // Liste: ascending, each once

    // Whether the live record `satz` at `nummer` belongs to the scope.
    bool umfasst(std::uint32_t nummer, const char* satz) const;
    // "Lagerort „Keller“", "Kategorie „Werkzeug“", "alle Datensätze", "3 gelistete Datensätze".
    QString beschreibung() const;
    // What a file name says of it: "Keller", "Werkzeug", "alle", "Liste".
    QString kurz() const;
};

// One tick as the state file keeps it: the record's number, a hash of its 423 bytes when it
// was ticked, its status and, for Anderswo, the place it was found at.
struct Haken {
    std::uint32_t nummer = 0;
    QByteArray hash;
    Status status = Status::Offen;
    QString ort;
};

// What the state file holds.
struct Stand {
    Umfang umfang;
    QDateTime beginn;
    std::vector<Haken> haken; // ascending by number, each once
};

// The hash of a record's bytes as the state file keeps it (32 hex digits).
QByteArray satzHash(const char* satz);

// The data file's real path, links and detours resolved: one file has one stocktaking, whatever
// path names it.
QString echterPfad(const QString& datendatei);
// NAME.orb.inventur beside the data file's real path.
QString zustandsPfad(const QString& datendatei);
// Refuses `ziel` as an output when it is the state file or the lock file of `datendatei`, under
// whatever name (a link to it, a second hard link): the output would replace the ticks, or be
// removed with the lock, and both go at the end. Throws OrvFehler with the message.
void keinZustand(const QString& ziel, const QString& datendatei);
// The state as text, and back; lesen() throws StandDefekt with the reason on anything it does
// not understand.
QByteArray alsText(const Stand& stand);
Stand ausText(const QByteArray& text);

// A state file that is damaged or was written by something else.
class StandDefekt final : public OrvFehler {
public:
    explicit StandDefekt(QString meldung) : OrvFehler(std::move(meldung)) {}
};

// Writes the state file the safe way (a work file beside it, flushed, renamed into place).
void speichern(const QString& pfad, const Stand& stand);
// Reads the state file; nothing when there is none. A file it cannot read as a state is renamed
// to NAME.orb.inventur.defekt (never deleted) and StandDefekt says why and where it went.
std::optional<Stand> laden(const QString& pfad);
// Removes the state file, the folder flushed; false when that failed.
bool entfernen(const QString& pfad);

// One record of the stocktaking as it stands now.
struct Posten {
    std::uint32_t nummer = 0;
    TSatz satz{};          // its bytes now (zeros when it is gone)
    bool inDatei = false;  // a live record lies at its number
    bool imUmfang = false; // it belongs to the scope now
    Status status = Status::Offen;
    QString ort;            // Anderswo: where it was found
    bool geaendert = false; // ticked once, changed or removed since: open again
    std::optional<std::int64_t> preisHundertstel() const;
};

struct Zaehler {
    std::int64_t gesamt = 0;   // records of the list
    std::int64_t geprueft = 0; // ticked: present, missing or elsewhere
    std::int64_t vorhanden = 0;
    std::int64_t fehlt = 0;
    std::int64_t anderswo = 0;
    std::int64_t geaendert = 0; // open again because the record changed
    // The totals of the prices, summed as the main window sums them; found elsewhere counts as
    // present.
    double wertVorhanden = 0;
    double wertFehlt = 0;
    // Ticked records whose price is there but cannot be read: in no value, as in the total.
    std::int64_t fehltOhneWert = 0;
    std::int64_t vorhandenOhneWert = 0;
};
// What the values leave out, for the counter, the protocol and the shell: empty where nothing.
QString ohneWertText(const Zaehler& z);

class Inventur {
public:
    // A new stocktaking of `umfang` in `datendatei`, begun at `beginn`. Reads the file.
    static Inventur beginnen(const QString& datendatei, Umfang umfang, const QDateTime& beginn);
    // Continues from a saved state: a ticked record whose bytes differ from those it had, or that
    // is gone, is open again and marked changed; records that joined the scope are open.
    static Inventur fortsetzen(const QString& datendatei, const Stand& stand);

    const QString& datendatei() const { return m_datei; }
    const Umfang& umfang() const { return m_umfang; }
    const QDateTime& beginn() const { return m_beginn; }
    const std::vector<Posten>& posten() const { return m_posten; }
    // The index of record `nummer` in posten(), if it is there.
    std::optional<std::size_t> index(std::uint32_t nummer) const;

    // Ticks posten()[i]: its bytes as read now are the ones the tick holds for. Anderswo needs
    // a place the file can hold (see ortNichtSpeicherbar()); a record that is no longer in the
    // file cannot be ticked (false).
    bool setzen(std::size_t i, Status status, const QString& ort = {});

    // The records a line of input means: the record of that number in the list, and the records
    // whose object name is the text (exactly, else ignoring case). None or several (a number
    // that is also another record's name among them): the caller asks.
    std::vector<std::size_t> finden(const QString& eingabe) const;
    // The index of the record the text names by its number, if it does.
    std::optional<std::size_t> nummerIndex(const QString& eingabe) const;

    // The records whose bytes in the file are no longer those the stocktaking read (another
    // program rewrote or renumbered the file), and live records of the scope it does not know;
    // empty when the file is as it was read. Reads the file.
    std::vector<std::uint32_t> abweichungen() const;

    Zaehler zaehlen() const;
    // What the state file is to hold now.
    Stand stand() const;

    // The end: every open record of the scope counts as missing; records that left the scope
    // or the file since they were ticked are dropped.
    void abschliessen();

private:
    void lesen(const std::vector<Haken>& haken);

    QString m_datei;
    Umfang m_umfang;
    QDateTime m_beginn;
    std::vector<Posten> m_posten;
    std::vector<QByteArray> m_hash; // per posten: the hash its tick holds for
};

// Why the file cannot hold `ort` as a storage place, in the record form's words
// (" Zeichen nicht speicherbar in Lagerort!"); empty when it can.
QString ortNichtSpeicherbar(const QString& ort);

// A line of input as a message quotes it: a long one cut, with "…".
QString eingabeKurz(const QString& eingabe);

// The key under which object names match ignoring case: each character case-folded as
// QString::compare(Qt::CaseInsensitive) folds it.
QString gefaltet(const QString& text);

// The object names of a stocktaking's records, looked up at once: for a long scanner list,
// where a walk through every record per line would take lines times records. Finds what
// Inventur::finden() finds; holds a reference to `inventur`, whose records must stay as they are.
class Namensindex {
public:
    explicit Namensindex(const Inventur& inventur);
    std::vector<std::size_t> finden(const QString& eingabe) const;

private:
    const Inventur& m_inventur;
    QHash<QString, std::vector<std::size_t>> m_genau;
    QHash<QString, std::vector<std::size_t>> m_gefaltet;
};

// Who the protocol names: the user's full name from the system, else the login.
QString benutzerName();

// The CSV of a finished stocktaking: every record of the list with its status, written the safe
// way, UTF-8 with byte-order mark and semicolons as the exports are.
void csvSchreiben(const Inventur& inventur, const QString& ziel);

// The follow-up changes after the end, each one step of undo with a copy first, through the
// change of many records: the missing records marked deleted; the place of those found
// elsewhere set. `kartei` holds a reading of the data file. Records already so are left alone.
struct Folge {
    std::int64_t geschrieben = 0;
    std::vector<std::uint32_t> geaendert; // nothing written: these differ from what was ticked
    QString ablehnung;                    // nothing written: the record form refuses this
    QString lesefehler;                   // written, but reading the file anew failed
};
Folge fehlendeLoeschen(Kartei& kartei, const Inventur& inventur);
Folge orteSetzen(Kartei& kartei, const Inventur& inventur, const QDate& heute);

} // namespace inventur
