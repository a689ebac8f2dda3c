/*
 * Asks for a CSV target, has austausch::exportieren() write the table under a progress display and
 * reports how many records were written.
 */
#include "TabellenExport.h"

#include "Ausgabe.h"
#include "exchange/Austausch.h"
#include "mainwindow/Dialoge.h"
#include "mainwindow/Warten.h"

TabellenExport::TabellenExport(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("ExportierenCsv", QStringLiteral("Exportieren (CSV)..."), [this] { exportieren(); });
}

void TabellenExport::exportieren() {
    Kartei& kartei = m_fenster.kartei();
    const QString vorschlag = ausgabe::nebenDerDatei(kartei.dateiName(), QStringLiteral(".csv"));
    const std::optional<QString> ziel =
        m_fenster.gewaehlt(m_fenster.dialoge().tabelleSpeichern(vorschlag));
    if (!ziel) {
        m_fenster.setzeStatus(QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    // Comes before the export starts, so a refusal ends the command with nothing written by it.
    if (!ausgabe::ueberschreibenErlaubt(m_fenster, *ziel))
        return;
    FortschrittsAnzeige anzeige(m_fenster.fenster(),
                                QStringLiteral("Tabelle wird geschrieben ..."));
    const std::int64_t n = austausch::exportieren(kartei, *ziel, anzeige.melden());
    // Closed before the information box opens, so that the display of finished work does not stay
    // up while the box waits for the user.
    anzeige.schliessen();
    m_fenster.setzeStatus(QStringLiteral(" Tabelle exportiert"));
    m_fenster.dialoge().information(QStringLiteral("Tabelle ") + *ziel + QStringLiteral("\n mit ") +
                                    ausgabe::anzahl(n) + QStringLiteral(" Sätzen geschrieben."));
}
