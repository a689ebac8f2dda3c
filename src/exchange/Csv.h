#pragma once

#include <QString>
#include <QStringList>

// Rows of a table as a German spreadsheet opens them: semicolons, CRLF line ends, RFC 4180
// quoting (a field with a semicolon, a quote or a line break is quoted, quotes doubled).
namespace csv {

// A field that begins with "=", "+", "-", "@", a tab or a carriage return would run as a
// formula in a spreadsheet: it gets a leading apostrophe, which the import takes off again.
QString feld(const QString& text);
// One row, its line end included.
QString zeile(const QStringList& felder);

} // namespace csv
