#pragma once

#include "TSatz.h"

#include <QString>

#include <cstdint>
#include <functional>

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
// holding the last record read. The file keeps its permission bits.
Verdichtung verdichten(const QString& pfad, TSatz& satz, const Fortschritt& fortschritt = {});

// Copies `von` as it lies on disk to `nach`, replacing a file there. False when it failed, the
// target then as it was; copying a file onto itself fails and changes nothing.
bool kopieren(const QString& von, const QString& nach, const Fortschritt& fortschritt = {});

// Deletes the file; false when that failed. A file the user may not write (no write right, or
// write-protected for everyone) is not deleted: that is what the protection is for.
bool loeschen(const QString& pfad);

// Work files that a killed compaction or copy may leave beside `pfad` have a name of this shape;
// this removes those of that one file and nothing else.
QString arbeitsDateiMuster(const QString& pfad);
void arbeitsDateienEntfernen(const QString& pfad);

// Every work file is noted in a small list under the user's data folder before it is created
// and struck off once it is renamed or removed. At the next start of a program this removes
// what a killed one left behind, wherever it lies, and never a file of any other shape. Notes
// of a program that still runs are left alone.
void verwaisteArbeitsDateienEntfernen();
// The folder of that list.
QString vormerkOrdner();

} // namespace dateibefehle
