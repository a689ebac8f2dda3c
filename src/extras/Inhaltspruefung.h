#pragma once

#include "Erweiterung.h"

#include <QPointer>

class PruefungsFenster;

// Datenprüfung...: the records that are incomplete, doubtful or doubled, in a window beside the
// main window, one at a time; asked again, it checks anew and comes to the front.
class Inhaltspruefung final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Inhaltspruefung)

public:
    Inhaltspruefung(FensterZugang& fenster, QMenu& menue);

    void freigeben(bool an) override;

private:
    void zeigen();

    QPointer<PruefungsFenster> m_pruefung;
};
