#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dateibefehle {
struct Befund;
struct Nachlass;
} // namespace dateibefehle

// The program's own copies of a data file, made before every change that replaces the whole file
// and before the first write of each day. The copies of NAME.orb live beside it in the hidden
// folder ".NAME.orb.sicherungen" (where that folder cannot be made or written, under the user's
// data folder, one folder per data file), each named by its time and what made it:
// "2026-12-16T10-31-07 komprimieren.orb". A copy is listed only once it is whole: it appears
// under its name at once, complete and flushed. Every failure to make one throws EAFehler with
// "Sicherung nicht möglich: …", before the command that wanted it changed anything; only the
// flush of the day's copy comes after its write ("Sicherung vom Tagesbeginn nicht möglich: …").
// A day's copy whose program was killed before that flush is still whole in the system's
// cache: the next opening of its data file, or the next write to it, flushes and lists it under
// its own time. One the system lost with a restart (a power cut), or never written to its end,
// is removed, and if the data file changed since it was taken, the user is told.
namespace sicherungen {

// What made a copy; a word of the copy's name.
inline constexpr auto Komprimieren = "komprimieren";
inline constexpr auto Importieren = "importieren";
inline constexpr auto Reparieren = "reparieren";
inline constexpr auto Aendern = "aendern";
inline constexpr auto Zurueckholen = "zurueckholen";
inline constexpr auto Rueckgaengig = "rueckgaengig"; // bringing back taken back
inline constexpr auto Tagesbeginn = "tagesbeginn";
inline constexpr auto Sichern = "sichern";

// How many copies are kept, stored in the user's settings (orv.conf).
struct Einstellungen {
    bool an = true;
    int neueste = 20;      // the newest copies kept in any case
    int tage = 14;         // and the newest copy of each of that many last days
    int platzProzent = 10; // all of them at most this share of the free space
    bool operator==(const Einstellungen&) const = default;
};
// Settings that keep no copy while copies are on (no newest and no days, or no share of the
// free space) are no wish the program can follow: reading them gives the standard numbers, and
// storing them throws OrvFehler with einstellungenFehler().
Einstellungen einstellungen();
void einstellungenSpeichern(const Einstellungen& e);
// Why `e` cannot be stored, in words for the user; empty when it can.
QString einstellungenFehler(const Einstellungen& e);
// The settings file ($XDG_CONFIG_HOME/orv/orv.conf).
QString einstellungsDatei();

struct Kopie {
    QString pfad;
    QDateTime zeit;
    int folge = 1; // the second copy of the same second is 2, and so on
    QString anlass;
    std::int64_t groesse = 0;
    // When it got its name (ns), which orders two copies of the same second.
    std::int64_t angelegt = 0;
};

// The copies folder beside the data file, and the one under the user's data folder.
QString ordner(const QString& datei);
QString ersatzOrdner(const QString& datei);
// The copies of `datei` in both folders, newest first. Work files and foreign files are left out.
std::vector<Kopie> liste(const QString& datei);
// The copy of `datei` that `name` names: its file name as listed, or a path to one of them.
std::optional<Kopie> finden(const QString& datei, const QString& name);
// The anlass in words for the user ("Komprimieren", "Tagesbeginn", …).
QString anlassText(const QString& anlass);
// What makes a copy unfit to stand for its data file, in words for the user: "unvollständiger
// Satz am Ende (N Bytes)", "kein Satz dieses Formats", length bytes beyond their field; empty
// for a copy of sound structure. `befund` is what dateibefehle::untersuchen() found in it.
// Such a copy can still be brought back (one made before a repair holds the damage), but only
// knowingly.
QString mangel(const dateibefehle::Befund& befund);

// Copies `datei` as it lies on disk now into its copies folder; the caller holds the file's lock.
// Reflinked where the file system can, else copied; written beside its name, flushed, and given
// its name only once whole.
Kopie anlegen(const QString& datei, const QString& anlass);
// The same for a file that is about to be replaced by a rename: the file itself becomes the copy
// through a second name (a hard link), where the copies folder lies on its file system; else as
// anlegen(). The caller removes the copy again if the rename fails (entfernen()).
Kopie verknuepfen(const QString& datei, const QString& anlass);
// Before a write in place: the day's copy, unless copies are turned off or one of today is
// listed, pending in this process, or being made by another program (waited for, up to the
// lock's limit). The copy is written now (the caller holds the file's lock) but flushed and
// listed only by ausstehendeVollenden(), so that the write it protects need not wait for the
// flush of the whole file. A day's copy a killed program left is taken over first
// (nachlassUebernehmen()). True when one was begun or taken over.
bool tagesKopieBeginnen(const QString& datei);
// Flushes and lists every copy this process began and has not finished, from any thread; a
// second caller waits for the first. Throws EAFehler for the first that failed (its work file
// is removed: no copy of that day is listed, and the next write makes one).
void ausstehendeVollenden();
// A begun copy is waiting for ausstehendeVollenden().
bool ausstehend();
// A day's copy that a program left unflushed when it ended, in one of the copies folders of
// `datei`: taken over when whole, to be flushed and listed by ausstehendeVollenden() (true
// then), else removed and its loss told (verlustMelden()). Never waits.
bool nachlassUebernehmen(const QString& datei);
// The same at a program's start for the copies of every data file, flushed and listed at once
// (a failure is told as a loss).
void nachlassVollenden();
// Tells the user of the day's copies in `entfernt` (removed after a crash, see
// dateibefehle::verwaisteArbeitsDateienEntfernen()) whose loss lost a state of the data file.
void verloreneMelden(const std::vector<dateibefehle::Nachlass>& entfernt);
// Where those messages go (German, one per lost copy): a front end shows them. Messages told
// while none is set wait for it.
void setzeVerlustMeldung(std::function<void(const QString& meldung)> melden);

// Of `kopien` (newest first), those the limits no longer keep: all but the newest `neueste` and
// the newest of each of the last `tage` days; then, while the kept ones take more than
// `platzProzent` of `frei` bytes, the oldest of them. The copy made last (`angelegt`) always stays,
// so that the change that made it can be taken back.
std::vector<Kopie> ueberzaehlig(const std::vector<Kopie>& kopien, const Einstellungen& e,
                                const QDateTime& jetzt, std::int64_t frei);
// Removes the copies of `datei` that the limits no longer keep; failures are left for next time.
void ausduennen(const QString& datei);
// Removes one copy; false when that failed.
bool entfernen(const Kopie& kopie);
// Why no copy of `datei` may be written to `ziel` by hand (German, for the user): `ziel` is the
// data file itself, or lies in one of its copies folders, where it would pass for a copy the
// program made. Empty when it may.
QString zielVerboten(const QString& datei, const QString& ziel);
// A copy that is still the data file itself (a command killed between making the second name
// and the rename) is no copy: it would change with the file. Such names are removed.
void aufraeumen(const QString& datei);

} // namespace sicherungen
