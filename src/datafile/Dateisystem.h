#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

// The thin layer over the operating system's file calls that every file access of ORV goes
// through. Each call returns -1 and leaves errno set on failure, like the calls it wraps, and
// each passes the fault seam first, so that tests can make any call fail.
namespace dateisystem {

int oeffnen(const QString& pfad, int flags, mode_t modus = 0666);
// The same for a data file, which must be a regular file: a folder fails with EISDIR, anything
// else (a device, a FIFO, a socket) with ESPIPE. A FIFO is never waited for.
int oeffnenDatei(const QString& pfad, int flags, mode_t modus = 0666);
// Reads up to n bytes at pos, resuming after interruptions; returns the count read (short only
// at the end of the file).
ssize_t lesenAn(int fd, void* puffer, std::size_t n, off_t pos);
// Writes all n bytes at pos or fails; a write that stops short without an error number is
// reported as ENOSPC.
ssize_t schreibenAn(int fd, const void* puffer, std::size_t n, off_t pos);
// Copies n bytes between two files: the whole blocks of the range shared (a reflink of the
// range, FICLONERANGE) where the file system can and the range lies at the same place within a
// block in both files, the rest through a buffer. A caller that holds the bytes already passes
// them as `vorhanden`, and what is not shared is written from there. Returns the count copied,
// short only where the source ends (never with `vorhanden`).
ssize_t kopiereBereich(int von, off_t vonPos, int nach, off_t nachPos, std::size_t n,
                       const char* vorhanden = nullptr);
// Makes `nach` share the blocks of `von` (a reflink, FICLONE) where the file system can; fails
// with EOPNOTSUPP, EXDEV or EINVAL where it cannot, the caller then copies.
int klonen(int von, int nach);
int synchronisieren(int fd);
int schliessen(int fd);
int status(int fd, struct stat* st);
int pfadStatus(const QString& pfad, struct stat* st);
int rechteSetzen(int fd, mode_t modus);
// Gives the open file an owner and a group (fchown(2)).
int besitzerSetzen(int fd, uid_t besitzer, gid_t gruppe);
// Gives the open file `nach` every extended attribute of the open file `von` (POSIX ACLs are
// attributes too), as far as it does not bear the same value already. On failure `name` tells
// which attribute could not be set; it stays empty when listing or reading failed. A file
// system without attributes has none to copy.
int attributeKopieren(int von, int nach, QByteArray* name);
// Cuts the file to `laenge` bytes (ftruncate(2)).
int kuerzen(int fd, off_t laenge);
int umbenennen(const QString& von, const QString& nach);
// A second name for a file (link(2)).
int verknuepfen(const QString& von, const QString& nach);
int entfernen(const QString& pfad);
// May this process read, write or run the file (access(2) with the effective ids)?
int zugriff(const QString& pfad, int modus);
// Takes an advisory lock on the whole open file (an open-file-description lock, which network
// file systems with locking honour too): shared for reading, exclusive for writing. Waits for
// another holder as long as it makes progress (the file, its progress mark or a work file beside
// it changes) and up to the lock wait after its last progress; then fails with EAGAIN. Closing
// the file releases it.
int sperren(int fd, bool exklusiv);
// Called by a holder of the lock on `fd` as it works: renews the file's progress mark (a few
// times a second at most), so that a program waiting for the lock sees progress even where the
// holder only reads. Outside the fault seam: the mark is no data, and its failure is ignored.
void fortschrittMelden(int fd);
// Removes the mark once this process let go of the lock on `fd`, if it renewed one.
void fortschrittBeenden(int fd);
// How long sperren() waits after the holder's last progress (tests shorten it).
void setzeSperrWartezeit(int millisekunden);
// Told once per wait that has lasted a second, with the file's path, so that a front end can
// say what it waits for.
void setzeWarteMeldung(std::function<void(const QString& pfad)> meldung);

// Flushes the folder's entries, so that a rename or a new file in it survives a crash.
int ordnerSynchronisieren(const QString& ordner);
// Makes the folder and its missing parents, each new one flushed into its parent (mkdir -p).
int ordnerAnlegen(const QString& ordner, mode_t modus = 0777);

// Test seam: the Nth call from now (1-based) fails with the given error number; with
// `dauerhaft` every call from that one on fails too.
namespace fehler {
void einspeisen(long n, int fehlerNummer, bool dauerhaft = false);
void aus();
// Calls made since the last einspeisen() or aus().
long aufrufe();
// While one lives, this thread's calls are not counted and never fail: housekeeping that must
// not stop a command (the notes of work files) still goes through the layer, and is recorded.
class Ausgenommen {
public:
    Ausgenommen();
    ~Ausgenommen();
    Ausgenommen(const Ausgenommen&) = delete;
    Ausgenommen& operator=(const Ausgenommen&) = delete;
};
} // namespace fehler

// Test seam: every call that changes a file or a folder, as it succeeded, handed to a recorder
// (from any thread, one at a time), so that a test can rebuild what a disk may keep of it.
namespace protokoll {
enum class Art {
    Oeffnen,
    Schreiben,
    Kuerzen,
    Synchronisieren,
    Umbenennen,
    Verknuepfen,
    Entfernen,
    OrdnerAnlegen
};
struct Aufruf {
    Art art = Art::Oeffnen;
    int fd = -1;
    QString pfad; // Oeffnen, Umbenennen (from), Verknuepfen (from), Entfernen, OrdnerAnlegen
    QString ziel; // Umbenennen, Verknuepfen
    std::int64_t pos = 0; // Schreiben: where; Kuerzen: the new length
    QByteArray daten;     // Schreiben
    dev_t geraet = 0;     // Oeffnen: the file opened
    ino_t inode = 0;
    bool ordner = false; // Oeffnen: a folder
};
// An empty function stops the recording.
void aufzeichnen(std::function<void(const Aufruf&)> empfaenger);
} // namespace protokoll

} // namespace dateisystem
