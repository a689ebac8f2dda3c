#pragma once

#include "Erweiterung.h"

// Exportieren (CSV): the listed records, in list order, as a table.
class TabellenExport final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabellenExport)

public:
    TabellenExport(FensterZugang& fenster, QMenu& menue);

private:
    void exportieren();
};
