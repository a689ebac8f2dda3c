/*
 * Imports a CSV table in two stages: it is first read and checked into a plan, and only a plan
 * without errors that the user has confirmed in the preview is appended to the Kartei. A stop on
 * the way and a success both end with a status text.
 */
#include "TabellenImport.h"

#include "mainwindow/Dialoge.h"
#include "mainwindow/Warten.h"

#include <QDate>
#include <QFileInfo>

TabellenImport::TabellenImport(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("ImportierenCsv", QStringLiteral("Importieren (CSV)..."), [this] { importieren(); });
}

void TabellenImport::importieren() {
    // Tables usually lie beside the data file, or where the last one came from; never in the
    // program's own folder.
    const QString ordner =
        m_ordner.isEmpty() ? QFileInfo(m_fenster.kartei().dateiName()).absolutePath() : m_ordner;
    const std::optional<QString> quelle =
        m_fenster.gewaehlt(m_fenster.dialoge().tabelleOeffnen(ordner));
    // Kept as soon as a table is chosen, so the next dialog opens beside it even when this one
    // cannot be imported or the preview is declined.
    if (quelle)
        m_ordner = QFileInfo(*quelle).absolutePath();
    std::optional<austausch::Plan> p = quelle ? plan(*quelle) : std::optional<austausch::Plan>();
    bool preiseUmstellen = false;
    if (!p || !m_fenster.dialoge().importBestaetigen(*p, preiseUmstellen)) {
        m_fenster.setzeStatus(quelle ? QStringLiteral(" nicht importiert")
                                     : QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    // The plan itself is changed, so this has to come before the append that works from it.
    if (preiseUmstellen)
        p->preiseUmstellen();
    FortschrittsAnzeige anzeige(m_fenster.fenster(), QStringLiteral("Sätze werden angehängt ..."));
    austausch::importieren(m_fenster.kartei(), *p, anzeige.melden());
    anzeige.schliessen();
    m_fenster.auflisten(QStringLiteral("Alles"), Auswahlart::Kategorie);
    m_fenster.setzeStatus(QStringLiteral(" Tabelle importiert"));
}

std::optional<austausch::Plan> TabellenImport::plan(const QString& quelle) {
    // The lambda ends the busy cursor with the reading, before a message box can open.
    austausch::Plan p = [&] {
        const Warten warten; // a large table takes a moment to read and check
        return austausch::planeTabelle(quelle, QDate::currentDate());
    }();
    if (p.fehler.isEmpty())
        return p;
    const QString text = QStringLiteral("Tabelle ") + quelle + QStringLiteral("\n ") + p.fehler;
    // Either message leads to the same empty result; only the kind of dialog differs.
    if (p.gelesen)
        m_fenster.dialoge().information(text);
    else
        m_fenster.dialoge().fehler(text);
    return std::nullopt;
}
