#pragma once

#include "Erweiterung.h"

#include <QPointer>

class TabellenFenster;

// Tabelle...: the listed records with all their fields in a window beside the main window, one
// at a time; asked again, the window comes to the front.
class Tabelle final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tabelle)

public:
    Tabelle(FensterZugang& fenster, QMenu& menue);

    void freigeben(bool an) override;

private:
    void zeigen();

    QPointer<TabellenFenster> m_tabelle;
};
