#pragma once

#include "Erweiterung.h"

// Drucken and Als PDF speichern: the inventory of the listed records with its total.
class Inventarliste final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Inventarliste)

public:
    Inventarliste(FensterZugang& fenster, QMenu& menue);

private:
    void drucken();
    void alsPdf();
};
