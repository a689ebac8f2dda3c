#pragma once

#include <QByteArray>

// A PDF as tests compare it. Two runs of one report differ in the time of writing and in the
// order in which the writer embeds its fonts, so a whole PDF counts by its length alone: what a
// test must tell apart from it is the old file, or a truncated one without its end mark.
inline QByteArray pdfAlsZustand(const QByteArray& b) {
    if (b.startsWith("%PDF-") && b.endsWith("%%EOF\n"))
        return "<a whole PDF of " + QByteArray::number(b.size()) + " bytes>";
    return b;
}
