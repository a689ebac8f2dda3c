#pragma once

#include "Erweiterung.h"

#include <vector>

// Gelöschte Datensätze: the records marked deleted, restored one or several at a time while the
// dialog stays open, or all removed for good after a question.
class Geloeschte final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Geloeschte)

public:
    Geloeschte(FensterZugang& fenster, QMenu& menue);

private:
    void zeigen();
    // Restores the records with the category; empty when done, else why not.
    QString wiederherstellen(const std::vector<Kartei::Geloeschter>& gewaehlt,
                             const QString& kategorie);
    // Asks, then compacts; true when the marked records are gone.
    bool endgueltigEntfernen();
};
