#pragma once

#include "editing/Kartei.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Exchange with spreadsheets: the listed records out as a table, a table's rows in as new
// records, lossless both ways.
namespace austausch {

// Nr, then the eight fields, as the header row names them.
const QStringList& kopf();

// Writes the records the session lists now, in list order, as a table a German spreadsheet
// opens with a double click (UTF-8 with byte-order mark, semicolons, CRLF), texts exactly as
// stored. Written beside `ziel` and renamed over it. Returns the number of records.
std::int64_t exportieren(Kartei& kartei, const QString& ziel,
                         const Kartei::Fortschritt& fortschritt = {});

// A date as spreadsheets write it ("dd.mm.yyyy", "d.m.yyyy", "dd.mm.yy", "d.m.yy", ISO
// "yyyy-mm-dd", each with or without a time) as the data file stores it, "dd.mm.yyyy"; an empty
// text when it is no valid date. Two-digit years 00 to 29 are 2000 to 2029, 30 to 99 are 1930 to
// 1999, as spreadsheets read them.
QString datumLesen(const QString& text);

// Tables larger than this are refused before they are read.
inline constexpr qint64 GroessteTabelle = qint64(1) << 30;

// What an import would do, for the preview and for the import itself.
struct Plan {
    struct Ablehnung {
        qsizetype zeile; // line of the table
        QString grund;   // the record form's text, or why the row cannot be read
    };
    // An accepted row that is stored otherwise than it stands, or that a reader may
    // misread.
    struct Warnung {
        qsizetype zeile;
        QString text;
    };
    // A price the total reads otherwise than a reader: its row and the German form.
    struct Preis {
        std::size_t satz; // index into `saetze`
        QString deutsch;
    };
    std::vector<SatzTexte> saetze; // the accepted rows, as they will be stored
    std::vector<qsizetype> zeilen; // the line of each accepted row
    std::vector<Ablehnung> abgelehnt;
    std::vector<Warnung> warnungen;
    std::vector<Preis> preise;
    qsizetype datenUnlesbar = 0; // rows given today's date in place of theirs
    qsizetype datenLeer = 0;     // rows with an empty Datum cell, given today's date
    QStringList ignoriert;       // columns that are not imported (Nr, unknown names)
    QStringList fehlend;         // fields no column names; they stay empty
    QChar trenner;
    bool utf8 = true;
    QString fehler;      // when set, nothing can be imported at all
    bool gelesen = true; // false when the table file itself could not be read

    // "UTF-8" or "Windows-1252", as the table was read.
    QString kodierung() const;
    // The summary of the preview and of orv-kartei import.
    QString zusammenfassung() const;
    // Writes the prices of `preise` in their German form, so the total reads what a reader
    // sees.
    void preiseUmstellen();
};
// Reads a table: columns by their header names (case ignored), each row through the record
// form's checks. A Datum that datumLesen() cannot read becomes `heute`, with a warning. Line
// breaks in a text are stored as CR LF, as the record form writes them.
Plan planen(const QByteArray& tabelle, const QDate& heute);
// The same for the table in the file `pfad`, which must be a regular file of at most
// GroessteTabelle bytes.
Plan planeTabelle(const QString& pfad, const QDate& heute);

// Checks, reading only, what the import checks of the data file `datei` before it appends
// the plan's records; throws as the import would (a partial record at the end, a file that
// would grow too large).
void zielPruefen(const QString& datei, const Plan& plan);

// Appends the plan's records to the session's data file, all at once or none.
void importieren(Kartei& kartei, const Plan& plan, const Kartei::Fortschritt& fortschritt = {});

} // namespace austausch
