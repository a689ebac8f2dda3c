#include "TabellenImport.h"

#include "mainwindow/Dialoge.h"
#include "mainwindow/Warten.h"

#include <QDate>

TabellenImport::TabellenImport(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("ImportierenCsv", QStringLiteral("Importieren (CSV)..."), [this] { importieren(); });
}

void TabellenImport::importieren() {
    const std::optional<QString> quelle = m_fenster.gewaehlt(m_fenster.dialoge().tabelleOeffnen());
    const std::optional<austausch::Plan> p =
        quelle ? plan(*quelle) : std::optional<austausch::Plan>();
    if (!p || !m_fenster.dialoge().importBestaetigen(*p)) {
        m_fenster.setzeStatus(quelle ? QStringLiteral(" nicht importiert")
                                     : QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    FortschrittsAnzeige anzeige(m_fenster.fenster(), QStringLiteral("Sätze werden angehängt ..."));
    austausch::importieren(m_fenster.kartei(), *p, anzeige.melden());
    anzeige.schliessen();
    m_fenster.auflisten(QStringLiteral("Alles"), Auswahlart::Kategorie);
    m_fenster.setzeStatus(QStringLiteral(" Tabelle importiert"));
}

std::optional<austausch::Plan> TabellenImport::plan(const QString& quelle) {
    austausch::Plan p = [&] {
        const Warten warten; // a large table takes a moment to read and check
        return austausch::planeTabelle(quelle, QDate::currentDate());
    }();
    if (p.fehler.isEmpty())
        return p;
    const QString text = QStringLiteral("Tabelle ") + quelle + QStringLiteral("\n ") + p.fehler;
    if (p.gelesen)
        m_fenster.dialoge().information(text);
    else
        m_fenster.dialoge().fehler(text);
    return std::nullopt;
}
