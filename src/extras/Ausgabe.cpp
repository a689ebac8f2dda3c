/*
 * Takes a report from the choice of a target to the finished PDF or the print preview. pdfZiel()
 * offers a name, lets the user choose and puts the choice through ueberschreibenErlaubt(); the
 * path it returns goes to pdfSchreiben(), which asks nothing itself about an existing file. The
 * drawing comes in as a Malen callback that receives the painter and the progress object. A
 * bericht::Abgebrochen thrown while drawing ends here as a status text, while other exceptions
 * travel on to the caller.
 */
#include "Ausgabe.h"

#include "datafile/DateiBefehle.h"
#include "mainwindow/Dialoge.h"
#include "mainwindow/Warten.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace ausgabe {

QString nebenDerDatei(const QString& datei, const QString& endung) {
    const QFileInfo info(datei);
    // Only the last suffix is dropped, and `endung` must bring its own dot: "Lager.alt.dat" with
    // "-Auswertung.pdf" becomes "Lager.alt-Auswertung.pdf".
    return info.absoluteDir().filePath(info.completeBaseName() + endung);
}

QString anzahl(qlonglong n) {
    return QLocale(QLocale::German, QLocale::Germany).toString(n);
}

bool ueberschreibenErlaubt(FensterZugang& fenster, const QString& ziel) {
    // What would be refused anyway is refused before the question, not after a Ja.
    dateibefehle::ausgabePruefen(ziel);
    // The order of the two tests matters: the question is put only when the file exists.
    if (!QFileInfo::exists(ziel) ||
        fenster.dialoge().frage(QStringLiteral("Datei ") + ziel +
                                QStringLiteral(" existiert bereits!\n") +
                                QStringLiteral(" Soll Datei überschrieben werden?")))
        return true;
    fenster.setzeStatus(QStringLiteral(" nicht überschrieben"));
    return false;
}

std::optional<QString> pdfZiel(FensterZugang& fenster, const QString& zusatz) {
    const std::optional<QString> ziel = fenster.gewaehlt(fenster.dialoge().pdfSpeichern(
        nebenDerDatei(fenster.kartei().dateiName(), zusatz + QStringLiteral(".pdf"))));
    // A cancelled dialog and a refused overwrite both come back as nullopt, each with its own
    // status text already set, so the caller has nothing left to report.
    if (!ziel) {
        fenster.setzeStatus(QStringLiteral(" Dialog abgebrochen"));
        return std::nullopt;
    }
    if (!ueberschreibenErlaubt(fenster, *ziel))
        return std::nullopt;
    return ziel;
}

void pdfSchreiben(FensterZugang& fenster, const QString& ziel, const QPageLayout& layout,
                  const QString& titel, const Malen& malen) {
    FortschrittsAnzeige anzeige(fenster.fenster(), QStringLiteral("PDF wird geschrieben ..."),
                                FortschrittsAnzeige::Abbruch::Moeglich);
    try {
        bericht::alsPdf(ziel, layout, titel,
                        [&](QPainter& maler) { malen(maler, anzeige.bericht()); });
    } catch (const bericht::Abgebrochen&) {
        anzeige.schliessen();
        fenster.setzeStatus(QStringLiteral(" Bericht abgebrochen"));
        return;
    }
    // Closed by hand because the destructor would run only after the message below, which would
    // leave the progress display standing beside it.
    anzeige.schliessen();
    fenster.setzeStatus(QStringLiteral(" PDF gespeichert"));
    fenster.dialoge().information(QStringLiteral("PDF ") + ziel +
                                  QStringLiteral("\n geschrieben."));
}

void druckenMitVorschau(FensterZugang& fenster, const QPageLayout& layout, const Malen& malen) {
    bool gedruckt = false;
    try {
        // The display lives inside the callback, so each drawing run gets its own and loses it
        // when the run ends or throws.
        gedruckt = fenster.dialoge().druckvorschau(layout, [&](QPainter& maler) {
            FortschrittsAnzeige anzeige(fenster.fenster(),
                                        QStringLiteral("Bericht wird aufgebaut ..."),
                                        FortschrittsAnzeige::Abbruch::Moeglich);
            malen(maler, anzeige.bericht());
        });
    } catch (const bericht::Abgebrochen&) {
        fenster.setzeStatus(QStringLiteral(" Bericht abgebrochen"));
        return;
    }
    fenster.setzeStatus(gedruckt ? QStringLiteral(" Bericht gedruckt")
                                 : QStringLiteral(" Dialog abgebrochen"));
}

} // namespace ausgabe
