#pragma once

#include "Erweiterung.h"

#include <QPointer>

class InventurFenster;

// Inventur...: starts a stocktaking of what the main window lists (a storage place, a category,
// every record, or the records a search found), or continues the one kept beside the data file.
class Inventur final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Inventur)

public:
    Inventur(FensterZugang& fenster, QMenu& menue);
    void freigeben(bool an) override;

private:
    void oeffnen();

    QPointer<InventurFenster> m_offen;
};
