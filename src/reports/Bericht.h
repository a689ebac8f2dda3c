#pragma once

#include "datafile/EAFehler.h"
#include "editing/Auswertung.h"
#include "editing/Kartei.h"

#include <QDate>
#include <QDateTime>
#include <QPageLayout>
#include <QString>

#include <cstdint>
#include <functional>

class QPainter;
namespace inventur {
class Inventur;
}

// Reports of the listed records on paper or as PDF: the inventory with its total, the totals by
// category and storage place, and index cards. Each is painted page by page onto any paged
// device (a printer, the PDF writer) and reads the records as it goes, so memory stays the same
// however long the list is. Pages are counted before the first one is painted, for "Seite n von
// m".
namespace bericht {

// Told how far a report has come; false cancels it.
using Fortschritt = std::function<bool(std::int64_t fertig, std::int64_t gesamt)>;

// The user cancelled a report; a PDF was then not written.
class Abgebrochen final : public OrvFehler {
public:
    Abgebrochen() : OrvFehler(QStringLiteral("Bericht abgebrochen")) {}
};

// What every page's heading says.
struct Kopf {
    QString titel;
    QString datei;
    QString auswahl; // what the list shows: all records, a category, a search, a place
    QDate datum;
    QString auswahlName = QStringLiteral("Auswahl"); // what the heading calls it
};
Kopf kopfFuer(const Kartei& kartei, const QString& titel, const QDate& heute);
// "alle Datensätze", "Kategorie „Werkzeug“", "Suche nach „bohr“", "Lagerort „Keller“".
QString auswahlText(const Kartei::Auswahl& auswahl);

enum class Karten {
    EineJeSeite, // one A6 card a page
    VierJeBlatt, // four A6 cards on an A4 sheet, with lines to cut along
};

QPageLayout listenLayout();              // A4 landscape
QPageLayout auswertungsLayout();         // A4 portrait
QPageLayout kartenLayout(Karten karten); // A6 landscape, or A4 landscape without margins

// Paint onto the active painter of a printer or a PDF writer whose page layout is the one
// above; they throw Abgebrochen when `fortschritt` says so, and EAFehler when the file cannot
// be read.

// The listed records in list order as a table, the description wrapped, and at the end the
// total as the window's caption shows it with the prices that could not be read.
void listeMalen(Kartei& kartei, QPainter& maler, const Kopf& kopf,
                const Fortschritt& fortschritt = {});
// The same for records of the caller's choosing: `saetze` hands the `anzahl` records in order
// (it is asked three times and hands the same each time), `summeHundertstel` is their total.
using SatzEmpfang = std::function<void(std::uint32_t nummer, const TSatz&)>;
using Saetze = std::function<void(const SatzEmpfang& satz)>;
void listeMalen(const Saetze& saetze, std::int64_t anzahl, double summeHundertstel, QPainter& maler,
                const Kopf& kopf, const Fortschritt& fortschritt = {});
// Each listed record on an index card: all eight fields with their captions.
void kartenMalen(Kartei& kartei, QPainter& maler, Karten karten, const Kopf& kopf,
                 const Fortschritt& fortschritt = {});
// The totals by category with a bar for each, and by storage place.
void auswertungMalen(const Uebersicht& uebersicht, QPainter& maler, const Kopf& kopf);

// The record of a finished stocktaking (A4 portrait): scope, file, start and end, who, the counts
// and values, the lists of the missing records and of those found elsewhere, a line to sign.
void inventurprotokollMalen(const inventur::Inventur& inventur, const QDateTime& ende,
                            const QString& wer, QPainter& maler);

// Writes a PDF at `ziel` the safe way (a work file beside it, flushed, renamed into place):
// `malen` paints it. On any failure, a cancel included, `ziel` is as it was and the error is
// thrown.
void alsPdf(const QString& ziel, const QPageLayout& layout, const QString& titel,
            const std::function<void(QPainter&)>& malen);

} // namespace bericht
