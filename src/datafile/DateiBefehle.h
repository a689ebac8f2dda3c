#pragma once

#include "SatzDatei.h"
#include "TSatz.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// Whole-file operations. Every one that replaces a file writes the new content beside it under a
// fresh name, flushes it, renames it into place and flushes the folder, so that a failure or a
// crash at any step leaves either the old or the new file, never a mix and never nothing.
namespace dateibefehle {

// Told how many bytes of how many are done, for a progress display.
using Fortschritt = std::function<void(std::int64_t fertig, std::int64_t gesamt)>;

// True only for an existing regular file, not for a folder.
bool existiert(const QString& pfad);

enum class Verdichtung { Leer, Verdichtet };

// Removes the records marked deleted. Leer (and nothing changed) when the file holds no whole
// record. Throws EAFehler on any failure, the data file then exactly as it was. `satz` ends
// holding the last record read. The file keeps its owner, group and permission bits; where the
// owner cannot be kept, nothing is done and OrvFehler says why.
Verdichtung verdichten(const QString& pfad, TSatz& satz, const Fortschritt& fortschritt = {});

// The data files that the program's sessions have chosen (one per `halter`). No output of a
// command is ever written over one of them, whatever path names it.
void datendateiAnmelden(const void* halter, const QString& pfad);
void datendateiAbmelden(const void* halter);

// The file a whole-file replacement of `pfad` replaces: the target of a symbolic link (followed
// through every link), else `pfad` itself, so that the link stays a link.
QString ersetzungsZiel(const QString& pfad);

// Refuses, with OrvFehler, a whole-file replacement of a data file that has further names (hard
// links): the new file would bear only this one, and the others would keep the old content. A
// symbolic link is followed first, as the replacement follows it. Called before anything is
// written; a missing file is left for the command's own open to report.
void pruefeEinzigenNamen(const QString& pfad);

// Throws, before anything is asked or read, what schreibeSicher() would refuse about `ziel`: a
// data file in use (or `datendatei`, under whatever name), a folder, anything not a regular file.
void ausgabePruefen(const QString& ziel, const QString& datendatei = {});

// Hands bytes on to be written; throws EAFehler when that fails.
using Schreiber = std::function<void(const QByteArray&)>;
// Writes a new file at `ziel` from what `erzeugen` hands its writer, the safe way: a work file
// beside it, flushed, renamed over `ziel`, the folder flushed. On any failure (also one that
// `erzeugen` throws) `ziel` is as it was and the error is thrown. A `ziel` that is a data file
// of this program is refused before anything is written; a file that is replaced keeps its
// owner, group and permission bits.
void schreibeSicher(const QString& ziel, const std::function<void(const Schreiber&)>& erzeugen);

// The format's byte positions are 32-bit: no data file grows past this.
inline constexpr std::int64_t GroessteDatei = 2147483647;
// Throws OrvFehler, with its message for the user, when `dazu` bytes more would pass it.
void pruefeGroesse(std::int64_t laenge, std::int64_t dazu);

// What the user is told when a file ends in a partial record of `bytes` bytes.
QString teilsatzMeldung(std::int64_t bytes);

// Appends whole records (a multiple of 423 bytes) all at once or not at all: the old records
// and the new ones are written beside the data file and renamed over it. A partial record at
// the end fails with code 100 and changes nothing.
void anhaengenAlle(const QString& pfad, const QByteArray& saetze,
                   const Fortschritt& fortschritt = {});

// A record as a view showed it: its number and its bytes then.
struct GezeigterSatz {
    std::uint32_t nummer;
    TSatz bytes;
};
// Turns a copy of the record `saetze[index]` into the record to write.
using Satzaenderung = std::function<void(std::size_t index, TSatz& satz)>;
struct Mengenaenderung {
    // Not empty: nothing was written. The numbers of `saetze` whose bytes on disk are not the
    // ones given, or lie beyond the file's end; every number when the file was shortened since
    // `erwartet`, or replaced by one that holds them all alike (a replaced file is never
    // written).
    std::vector<std::uint32_t> abweichend;
    SatzDatei::Identitaet datei; // the file written, when it was
};
// Changes many records all at once or not at all. Under the exclusive lock every record of
// `saetze` (ascending, each number once) is compared with the bytes given; only when the file is
// still `erwartet` (the same file, not shorter) and all of them match is the file written anew
// with `aendern` applied to each, the safe way, every other byte (a partial record at the end
// too) as it was. Throws EAFehler or OrvFehler on a failure, the data file then as it was.
Mengenaenderung saetzeAendern(const QString& pfad, const SatzDatei::Identitaet& erwartet,
                              const std::vector<GezeigterSatz>& saetze,
                              const Satzaenderung& aendern, const Fortschritt& fortschritt = {});

// What a check of a data file finds: whole records, records marked deleted, the bytes of a
// partial record at the end, and length bytes beyond their field's capacity.
struct Befund {
    struct Laenge {
        std::int64_t nummer;
        Feld feld;
        int laenge;
    };
    std::int64_t saetze = 0;
    std::int64_t geloescht = 0;
    std::int64_t restBytes = 0;
    std::vector<Laenge> zuLang;
    bool heil() const { return restBytes == 0 && zuLang.empty(); }
};
Befund untersuchen(const QString& pfad);
// Adds what record `nummer` shows to `befund`: its deletion mark, its length bytes beyond their
// field's capacity. For a reading that checks the structure on its way.
void satzUntersuchen(Befund& befund, std::int64_t nummer, const char* satz);

// Hands every whole record of the file, with its number, to `satz`, reading in large blocks
// under the file's shared lock; `laenge` gets the file's length in bytes.
void jederSatz(const QString& pfad, const std::function<void(std::uint32_t, const char*)>& satz,
               std::int64_t* laenge = nullptr);

// Repairs what untersuchen() finds and can be repaired without guessing: a partial record at
// the end is cut off, its bytes kept in a new file "NAME.rest" beside the data file; a length
// byte beyond its field's capacity becomes the capacity. The repaired file replaces the old
// one the safe way. A sound file is left alone.
struct Reparatur {
    Befund befund;     // what was found before the repair
    QString restDatei; // where the partial record's bytes went, if there was one
    bool geaendert = false;
};
Reparatur reparieren(const QString& pfad, const Fortschritt& fortschritt = {});

// Copies `von` as it lies on disk to `nach`, replacing a file there. False when it failed, the
// target then as it was; copying a file onto itself fails and changes nothing.
bool kopieren(const QString& von, const QString& nach, const Fortschritt& fortschritt = {});

// Deletes the file; false when that failed. A file the user may not write (no write right, or
// write-protected for everyone) is not deleted: that is what the protection is for.
bool loeschen(const QString& pfad);

// Makes a new file under the first name `name(1)`, `name(2)`, … that no file bears yet, holding
// the bytes of `quelle` as they lie on disk (a reflink where the file system can, else copied),
// with its permission bits. Written as a work file beside the name, flushed, given
// the name only once whole, the folder flushed. The caller holds `quelle`'s lock. Returns 0 and
// sets `pfad`, or the error number (nothing then left under any of the names).
int kopieAnlegen(const QString& quelle, const std::function<QString(int versuch)>& name,
                 QString& pfad);

// A copy begun `fortsetzbar` by a program that ended before it was flushed (killed, or cut off
// with the system), found through the note of its work file.
struct Nachlass {
    QString notiz;  // the note
    QString arbeit; // the work file
    QString quelle; // the data file it copies
    // Whole: the copy call returned, the system was not started anew since (its cache still
    // holds every byte written, flushed or not) and the work file has the size noted.
    bool heil = false;
    // The data file is no longer as it was when the copy was taken.
    bool quelleGeaendert = false;
};
enum class Uebernahme {
    Uebernommen, // to be finished by kopieVollenden()
    Erledigt,    // it had its name already; only its work name and note were left, now gone
    Besetzt,     // another program is at it, or it is gone
};

// kopieAnlegen() in two steps, so that the flush of a large copy can wait until the command
// that needed it is done: kopieBeginnen() writes the work file (not flushed) and keeps it open
// and locked; kopieVollenden() flushes it, gives it its name and flushes the folder. Until
// then no copy is listed, and one dropped unfinished leaves none: its work file is removed, or
// (after a kill or power cut) goes at the next start through its note. A copy begun for a
// change that goes ahead of its flush (`fortsetzbar`) is worth more than that: once the copy call
// returned, its note says so, and a later program can finish it (see nachlass()).
class OffeneKopie {
public:
    OffeneKopie() = default;
    ~OffeneKopie();
    OffeneKopie(OffeneKopie&& andere) noexcept;
    OffeneKopie& operator=(OffeneKopie&& andere) noexcept;
    OffeneKopie(const OffeneKopie&) = delete;
    OffeneKopie& operator=(const OffeneKopie&) = delete;

    bool offen() const { return m_fd >= 0; }

private:
    friend int kopieBeginnen(const QString&, const std::function<QString(int)>&, OffeneKopie&,
                             bool);
    friend int kopieVollenden(OffeneKopie&, QString&);
    friend Uebernahme kopieUebernehmen(const Nachlass&, const std::function<QString(int)>&,
                                       OffeneKopie&);
    void verwerfen();
    void notizStreichen();

    int m_fd = -1;
    QString m_arbeit;
    QString m_notiz;
    std::function<QString(int)> m_name;
};
// Both return 0, or the error number; after a failure nothing is left under any of the names.
int kopieBeginnen(const QString& quelle, const std::function<QString(int versuch)>& name,
                  OffeneKopie& kopie, bool fortsetzbar = false);
int kopieVollenden(OffeneKopie& kopie, QString& pfad);

// The copies left so by programs that no longer run whose work files lie in one of `ordner`
// (empty: anywhere).
std::vector<Nachlass> nachlass(const QStringList& ordner);
// Takes over a whole copy left behind as if this program had begun it: open and locked, so that
// another program sees it being made, to be given the first free name of `name` by
// kopieVollenden(). Never waits.
Uebernahme kopieUebernehmen(const Nachlass& liegengeblieben,
                            const std::function<QString(int versuch)>& name, OffeneKopie& kopie);
// Removes a copy left behind that cannot be finished: its work file and its note. False when
// the work file could not be removed (its note then stays for the next start).
bool nachlassEntfernen(const Nachlass& liegengeblieben);
// Test seam: stands for the identity of the system's present start (its boot id), so that a
// test can take a copy for one left before a restart; empty: the system's own again.
void setzeStartKennung(const QByteArray& kennung);

// Replaces the data file with the bytes of `kopie`, byte for byte, the safe way, under the data
// file's lock; the file as it was becomes a copy first (see sicherungen). Returns that copy's
// path; `anlass` names what made it. The file keeps its owner, group and permission bits.
QString zurueckholen(const QString& pfad, const QString& kopie,
                     const char* anlass = "zurueckholen");

// Work files that a killed compaction or copy may leave beside `pfad` have a name of this shape;
// this removes those of that one file that nobody has touched for an hour, and nothing else.
QString arbeitsDateiMuster(const QString& pfad);
void arbeitsDateienEntfernen(const QString& pfad);

// Every work file is noted in a small list under the user's data folder before it is created
// and struck off once it is renamed or removed. At the next start of a program this removes
// what a killed one left behind, wherever it lies, and never a file of any other shape. Notes
// of a program that still runs are left alone, and so are whole copies left behind (see
// nachlass()), for the start to finish (sicherungen::nachlassVollenden()). Returns the copies
// left behind that it removed.
std::vector<Nachlass> verwaisteArbeitsDateienEntfernen();
// The folder of that list.
QString vormerkOrdner();

} // namespace dateibefehle
