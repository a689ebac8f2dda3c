#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Rows of a table as a German spreadsheet opens them: semicolons, CRLF line ends, RFC 4180
// quoting (a field with a semicolon, a quote or a line break is quoted, quotes doubled).
namespace csv {

// A field that begins with "=", "+", "-", "@", a tab or a carriage return would run as a
// formula in a spreadsheet: it gets a leading apostrophe, which the import takes off again. A
// field that begins with an apostrophe gets one more, so that it too comes back as it was.
QString feld(const QString& text);
// One row, its line end included.
QString zeile(const QStringList& felder);
// The row of one record, straight from its Windows-1252 bytes to UTF-8: the record number,
// the eight fields as zeile() writes them, the line end. For lists of a million records.
void satzZeile(std::uint32_t nummer, const char* satz, QByteArray& aus);

// Takes off exactly the apostrophe that feld() put before a formula character.
QString ohneFormelSchutz(const QString& text);

// A table read back with one encoding: UTF-8 (with or without byte-order mark), or
// Windows-1252 where the bytes hold no UTF-8 character of several bytes and are not valid UTF-8.
// A table with a byte-order mark or with such characters that is not valid UTF-8 throughout is
// not read (a damaged UTF-8 file, read as Windows-1252, would garble every umlaut). The separator
// (";", "," or a tab) is the one the first line uses most outside quotes.
struct Tabelle {
    struct Zeile {
        qsizetype nummer; // line of the file where the row begins, from 1
        QStringList felder;
    };
    QChar trenner = QLatin1Char(';');
    bool utf8 = true;
    // The line of the first byte that is not UTF-8 in a table that otherwise is; no rows are
    // read then.
    qsizetype ungueltigesUtf8 = 0;
    std::vector<Zeile> zeilen; // the header included, empty lines left out
    // The line where a quoted field was opened and never closed; the rows up to there are
    // read, but the table as a whole cannot be trusted.
    qsizetype offenesAnfuehrungszeichen = 0;
};
Tabelle lesen(const QByteArray& bytes);

// How many rows lesen() would build from `bytes` (the header included), counted without
// building them and without decoding; it stops counting past `grenze`. Every character that
// steers the reading is ASCII, alike in UTF-8 and Windows-1252.
qsizetype zeilenZaehlen(const QByteArray& bytes, qsizetype grenze);

} // namespace csv
