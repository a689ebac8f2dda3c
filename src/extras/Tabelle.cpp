/*
 * Opens the table window on demand and holds it by a QPointer, which turns null when the window
 * deletes itself on closing, so that the next call builds a new one.
 */
#include "Tabelle.h"

#include "TabellenFenster.h"

#include <QAction>

Tabelle::Tabelle(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("Tabelle", QStringLiteral("Tabelle..."), [this] {
        zeigen();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
}

void Tabelle::freigeben(bool an) {
    Erweiterung::freigeben(an);
    // With no file open there is nothing to show.
    if (!an && m_tabelle)
        m_tabelle->close();
}

void Tabelle::zeigen() {
    if (!m_tabelle) {
        m_tabelle = new TabellenFenster(m_fenster);
        m_tabelle->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_tabelle->show();
    m_tabelle->raise();
    m_tabelle->activateWindow();
}
