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

// What an import would do, for the preview and for the import itself.
struct Plan {
    struct Ablehnung {
        qsizetype zeile; // line of the table
        QString grund;   // the record form's text, or why the row cannot be read
    };
    std::vector<SatzTexte> saetze; // the accepted rows, as they will be stored
    std::vector<qsizetype> zeilen; // the line of each accepted row
    std::vector<Ablehnung> abgelehnt;
    QStringList ignoriert; // columns that are not imported (Nr, unknown names)
    QStringList fehlend;   // fields no column names; they stay empty
    QChar trenner;
    bool utf8 = true;
    QString fehler;      // when set, nothing can be imported at all
    bool gelesen = true; // false when the table file itself could not be read
};
// Reads a table: columns by their header names (case ignored), each row through the record
// form's checks; a row's Datum is kept where it is a valid "dd.mm.yyyy", else `heute`.
Plan planen(const QByteArray& tabelle, const QDate& heute);
// The same for the table in the file `pfad`.
Plan planeTabelle(const QString& pfad, const QDate& heute);

// Appends the plan's records to the session's data file, all at once or none.
void importieren(Kartei& kartei, const Plan& plan, const Kartei::Fortschritt& fortschritt = {});

} // namespace austausch
