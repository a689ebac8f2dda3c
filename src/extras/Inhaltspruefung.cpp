/*
 * Adds the menu command for the check and keeps at most one check window, which it closes when the
 * extension is disabled.
 */
#include "Inhaltspruefung.h"

#include "PruefungsFenster.h"

Inhaltspruefung::Inhaltspruefung(FensterZugang& fenster, QMenu& menue)
    : Erweiterung(fenster, menue) {
    befehl("Datenpruefung", QStringLiteral("Datenprüfung..."), [this] { zeigen(); });
}

void Inhaltspruefung::freigeben(bool an) {
    Erweiterung::freigeben(an);
    if (!an && m_pruefung)
        m_pruefung->close();
}

void Inhaltspruefung::zeigen() {
    if (!m_pruefung) {
        m_pruefung = new PruefungsFenster(m_fenster);
        // Deletion on close sets the QPointer back to null, so the next call builds a new window.
        m_pruefung->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_pruefung->pruefen();
    }
    m_pruefung->show();
    m_pruefung->raise();
    m_pruefung->activateWindow();
}
