/*
 * Fills the Extras menu by constructing its features one after another, and later forwards to them
 * whether a data file is open. A feature such as Geloeschte adds its action in its own
 * constructor, so the order of construction here decides the order in the menu.
 */
#include "ExtrasMenue.h"

#include "AuswertungAnzeigen.h"
#include "DateiReparatur.h"
#include "Geloeschte.h"
#include "Inhaltspruefung.h"
#include "Inventarliste.h"
#include "Inventur.h"
#include "Karteikarten.h"
#include "Rueckgaengig.h"
#include "Sicherungen.h"
#include "Tabelle.h"
#include "TabellenExport.h"
#include "TabellenImport.h"

#include <QMenu>

// The features make the menu their QObject parent, which deletes them; m_erweiterungen merely
// refers to them.
ExtrasMenue::ExtrasMenue(FensterZugang& fenster, QMenu& menue) : QObject(&menue) {
    // The table of the listed records, exchange with spreadsheets, then the reports, then
    // taking back.
    m_erweiterungen = {new Tabelle(fenster, menue)};
    menue.addSeparator();
    // A braced list is evaluated from left to right, so the export is constructed before the
    // import.
    m_erweiterungen.insert(m_erweiterungen.end(), {new TabellenExport(fenster, menue),
                                                   new TabellenImport(fenster, menue)});
    menue.addSeparator();
    m_erweiterungen.insert(m_erweiterungen.end(), {new Inventarliste(fenster, menue),
                                                   new AuswertungAnzeigen(fenster, menue),
                                                   new Karteikarten(fenster, menue)});
    menue.addSeparator();
    m_erweiterungen.push_back(new Inventur(fenster, menue));
    menue.addSeparator();
    m_erweiterungen.insert(m_erweiterungen.end(),
                           {new DateiReparatur(fenster, menue), new Inhaltspruefung(fenster, menue),
                            new Geloeschte(fenster, menue), new Rueckgaengig(fenster, menue),
                            new Sicherungen(fenster, menue)});
}

void ExtrasMenue::freigeben(bool an) {
    for (Erweiterung* e : m_erweiterungen)
        e->freigeben(an);
}
