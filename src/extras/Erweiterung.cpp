/*
 * Gives an Extras feature its menu actions, which start disabled, are switched together by
 * freigeben, and run through the window's ausfuehren.
 */
#include "Erweiterung.h"

#include <QAction>
#include <QMenu>

Erweiterung::Erweiterung(FensterZugang& fenster, QMenu& menue)
    : QObject(&menue), m_fenster(fenster), m_menue(menue) {}

void Erweiterung::freigeben(bool an) {
    for (QAction* a : std::as_const(m_aktionen))
        a->setEnabled(an);
}

QAction* Erweiterung::befehl(const char* name, const QString& text, std::function<void()> befehl) {
    QAction* a = m_menue.addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(false); // until a data file is open
    // With this as context, the connection ends when the feature is destroyed.
    connect(a, &QAction::triggered, this,
            [this, befehl = std::move(befehl)] { m_fenster.ausfuehren(befehl); });
    m_aktionen.append(a);
    return a;
}
