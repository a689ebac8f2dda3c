#pragma once

#include "FensterZugang.h"
#include "reports/Bericht.h"

#include <QString>

#include <functional>
#include <optional>

class QPageLayout;
class QPainter;

// What the features that write a file or print share: where a file is proposed, the question
// before one is replaced, and a report's way to paper or PDF with its progress and cancel.
namespace ausgabe {

// A table or a report is proposed beside the data file, named after it: where the user looks
// for it, whatever folder the program runs in.
QString nebenDerDatei(const QString& datei, const QString& endung);
// A count as every count is shown: with German grouping ("990.029").
QString anzahl(qlonglong n);
// True when `ziel` does not exist or the user agrees to replace it; else the status says so.
bool ueberschreibenErlaubt(FensterZugang& fenster, const QString& ziel);

using Malen = std::function<void(QPainter&, const bericht::Fortschritt&)>;

// Asks for a PDF (proposing the data file's name with `zusatz`) and whether to replace one
// that exists; nothing when the user declines.
std::optional<QString> pdfZiel(FensterZugang& fenster, const QString& zusatz);
// Writes a report as PDF with a progress display that can cancel it, and says so.
void pdfSchreiben(FensterZugang& fenster, const QString& ziel, const QPageLayout& layout,
                  const QString& titel, const Malen& malen);
// Shows a report in the print preview, with the same progress display, and says so.
void druckenMitVorschau(FensterZugang& fenster, const QPageLayout& layout, const Malen& malen);

} // namespace ausgabe
