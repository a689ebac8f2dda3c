#pragma once

#include "Erweiterung.h"

// Auswertung: the totals by category and storage place of the listed records, from which a group
// can be listed in the window or everything written as PDF.
class AuswertungAnzeigen final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuswertungAnzeigen)

public:
    AuswertungAnzeigen(FensterZugang& fenster, QMenu& menue);

private:
    void zeigen();
    void gruppeAuflisten(Feld feld, const QString& name);
};
