#pragma once

#include "Abbild.h"
#include "Dateisystem.h"
#include "TSatz.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>

// The record channel: binds to a path, opens the data file for reading and writing, and moves
// whole records between the file and a record buffer. Every failure throws EAFehler.
// A channel that wrote has its bytes on disk before schliessen() returns.
class SatzDatei {
public:
    SatzDatei() = default;
    ~SatzDatei();
    SatzDatei(const SatzDatei&) = delete;
    SatzDatei& operator=(const SatzDatei&) = delete;

    // assign: binds the path; opens and checks nothing.
    void zuweisen(const QString& pfad);
    // open: the existing file, for reading and writing, at record 0.
    void oeffnen();
    // The same under the file's lock, shared for a command that reads, exclusive for one that
    // writes, held until schliessen(). Fails with Gesperrt when another program holds it
    // longer than the lock wait. A journal a power cut left beside the file is rolled back
    // first; a channel opened to write keeps one for each of its record writes.
    enum class Sperre { Lesen, Schreiben };
    void oeffnen(Sperre sperre);
    // A channel for commands that never write opens the file read-only, so that a
    // write-protected file or one on a read-only mount can be read.
    void setzeNurLesen(bool nurLesen) { m_nurLesen = nurLesen; }
    bool nurLesen() const { return m_nurLesen; }
    // create: a new or emptied file, for reading and writing, at record 0.
    void erzeugen();
    // create a file that must not exist yet, with the given permission bits (work files).
    void neuErzeugen(mode_t modus);
    // seek: to record n; not checked against the count.
    void suchen(std::int64_t n);
    // read: the record at the position; fewer than 423 bytes left gives code 100 with the
    // bytes that were there copied to the front of `satz`.
    void lesen(TSatz& satz);
    // Reads record `n` wherever it lies, without moving the position: through a view of the
    // file in memory, made at the first call, so that many records out of file order cost no
    // system call each. Where the file cannot be viewed, is too large for a view to stay small,
    // or the record lies beyond the view, as suchen() and lesen() do. A record the file no
    // longer holds fails as lesen() fails.
    void lesenAn(std::int64_t n, TSatz& satz);
    // Reads record `nummern[i]` into `ziel[i]` for each i below `anzahl`, the numbers in any
    // order, without moving the position: in file order, through views of the file of
    // `fensterSaetze` records each, every view let go of once its records are copied. So many
    // records out of file order cost neither a system call each nor memory that grows with the
    // file. A record the file no longer holds fails as lesen() fails; the records of `ziel`
    // are then undefined. With `abstand` the records land that many bytes apart (in a field of
    // larger elements).
    static constexpr std::size_t StandardFenster = (std::size_t(16) << 20) / SatzGroesse;
    void lesenViele(const std::uint32_t* nummern, std::size_t anzahl, TSatz* ziel,
                    std::size_t fensterSaetze = StandardFenster,
                    std::size_t abstand = sizeof(TSatz));
    // Reads up to `maxSaetze` whole records at the position into `puffer` and returns how many;
    // 0 only when no whole record is left. A scan's fast path.
    std::size_t lesenBlock(char* puffer, std::size_t maxSaetze);
    // write: the record at the position; the file grows when the position is at its end.
    void schreiben(const TSatz& satz);
    // Writes `anzahl` records from `puffer` at the position in one call.
    void schreibenBlock(const char* puffer, std::size_t anzahl);
    // Writes `anzahl` records of the open file `quelle`, from its record `von` on, at the
    // position, their blocks shared where the file system can (not for a journalled channel);
    // `vorhanden`, when given, holds those records already. The source's position stays.
    void kopierenAus(const SatzDatei& quelle, std::int64_t von, std::size_t anzahl,
                     const char* vorhanden = nullptr);
    // Cuts the file to its first `anzahl` records; flushed at close like a write.
    void kuerzen(std::int64_t anzahl);
    // count: file length div 423.
    std::int64_t anzahl();
    // end test: position at or beyond the file length.
    bool ende();
    // close: flushes what was written to disk, then closes.
    void schliessen();
    // Closes a channel that only read without waiting for it: the last close of a file that was
    // replaced frees all its blocks, which for a large file takes the system a while that the
    // user need not wait for.
    void schliessenOhneWarten();
    // Waits until every close that schliessenOhneWarten() left to the background is done, so
    // that the space a replaced file held is free again (a test that measures free space).
    static void hintergrundAbwarten();
    // Closes `fd` in the background as schliessenOhneWarten() does: for a file whose last name
    // went, so that the system frees its blocks without the caller waiting for it.
    static void imHintergrundSchliessen(int fd);

    // Work done under the lock, for a program waiting for it; every 256th call asks the clock.
    // Also for work on records already read (a report painting them) while the lock is held.
    void fortschritt() {
        if (m_gesperrt && (++m_seitMarke & 255) == 0)
            dateisystem::fortschrittMelden(m_fd);
    }

    bool istOffen() const { return m_fd >= 0; }
    const QString& pfad() const { return m_pfad; }
    std::int64_t position() const { return m_pos; }
    // The open file's identity and length, to notice another program's changes.
    struct Identitaet {
        dev_t geraet = 0;
        ino_t inode = 0;
        std::int64_t laenge = 0;
        mode_t modus = 0;
        std::int64_t mzeit = 0; // last change of the content, in nanoseconds
    };
    Identitaet identitaet();
    // Sets the open file's permission bits exactly (a new file's are cut by the umask).
    void rechteSetzen(mode_t modus);

private:
    void oeffneMit(int flags, mode_t modus);
    void oeffneGesperrt(bool exklusiv);
    void pruefeOffen() const;
    std::int64_t laenge();
    void verwerfe();
    void vorausSchreiben();
    void lesenUeberSystem(std::int64_t n, TSatz& satz);

    QString m_pfad;
    int m_fd = -1;
    std::int64_t m_pos = 0;
    std::int64_t m_vorausGestartet = 0; // written data up to here is on its way to the disk
    bool m_geschrieben = false;
    bool m_journal = false; // opened to write in place: record writes go through the journal
    bool m_nurLesen = false;
    bool m_gesperrt = false; // holds the file's lock: its reads and writes renew the progress mark
    unsigned m_seitMarke = 0;
    std::unique_ptr<Abbild> m_abbild;  // made by lesenAn(), gone with the open file
    bool m_ohneAbbild = false;         // lesenAn() found the file too large for a view
    std::int64_t m_ansichtSaetze = -1; // the records lesenViele() first found, -1 before
};

// Maps an error number of the operating system to the channel's code. `pfad` tells a missing
// file (2) from a missing folder (3) for ENOENT. A data file that is a folder (EISDIR) or no
// regular file (ESPIPE) is named in the message.
int eaCodeFuerErrno(int fehlerNummer, const QString& pfad = {});
[[noreturn]] void wirfErrno(int fehlerNummer, const QString& pfad = {});
