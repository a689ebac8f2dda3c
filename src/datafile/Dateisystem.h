#pragma once

#include <QString>

#include <cstddef>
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
// Copies n bytes between two files inside the kernel where it can (copy_file_range), else through
// a buffer; returns the count copied, short only where the source ends.
ssize_t kopiereBereich(int von, off_t vonPos, int nach, off_t nachPos, std::size_t n);
int synchronisieren(int fd);
int schliessen(int fd);
int status(int fd, struct stat* st);
int pfadStatus(const QString& pfad, struct stat* st);
int rechteSetzen(int fd, mode_t modus);
// Gives the open file an owner and a group (fchown(2)).
int besitzerSetzen(int fd, uid_t besitzer, gid_t gruppe);
// Cuts the file to `laenge` bytes (ftruncate(2)).
int kuerzen(int fd, off_t laenge);
int umbenennen(const QString& von, const QString& nach);
// A second name for a file (link(2)).
int verknuepfen(const QString& von, const QString& nach);
int entfernen(const QString& pfad);
// May this process read, write or run the file (access(2) with the effective ids)?
int zugriff(const QString& pfad, int modus);
// Takes an advisory lock on the whole open file (an open-file-description lock, which network
// file systems with locking honour too): shared for reading, exclusive for writing. Waits up to
// the lock wait for another holder; then fails with EAGAIN. Closing the file releases it.
int sperren(int fd, bool exklusiv);
// How long sperren() waits (tests shorten it).
void setzeSperrWartezeit(int millisekunden);

// Flushes the folder's entries, so that a rename or a new file in it survives a crash.
int ordnerSynchronisieren(const QString& ordner);

// Test seam: the Nth call from now (1-based) fails with the given error number; with
// `dauerhaft` every call from that one on fails too.
namespace fehler {
void einspeisen(long n, int fehlerNummer, bool dauerhaft = false);
void aus();
// Calls made since the last einspeisen() or aus().
long aufrufe();
} // namespace fehler

} // namespace dateisystem
