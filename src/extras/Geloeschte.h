#pragma once

#include "Erweiterung.h"

// Gelöschte Datensätze: the records marked deleted, one restored or all removed for good.
class Geloeschte final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Geloeschte)

public:
    Geloeschte(FensterZugang& fenster, QMenu& menue);

private:
    void zeigen();
    void wiederherstellen(const Kartei::Geloeschter& geloeschter, const QString& kategorie);
};
