#pragma once

#include "Erweiterung.h"
#include "exchange/Austausch.h"

#include <optional>

// Importieren (CSV): a table read and checked, shown in a preview, its accepted rows appended.
class TabellenImport final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabellenImport)

public:
    TabellenImport(FensterZugang& fenster, QMenu& menue);

private:
    void importieren();
    // Reads and checks a table; nothing (and the user told) when it cannot be imported.
    std::optional<austausch::Plan> plan(const QString& quelle);

    QString m_ordner; // of the last table chosen; until then the data file's
};
