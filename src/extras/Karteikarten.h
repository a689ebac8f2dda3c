#pragma once

#include "Erweiterung.h"

// Karteikarten drucken: each listed record on an index card, printed or as PDF.
class Karteikarten final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Karteikarten)

public:
    Karteikarten(FensterZugang& fenster, QMenu& menue);

private:
    void drucken();
};
