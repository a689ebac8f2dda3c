#pragma once

#include "Erweiterung.h"

// Rückgängig: takes back the session's last step; the menu names it.
class Rueckgaengig final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Rueckgaengig)

public:
    Rueckgaengig(FensterZugang& fenster, QMenu& menue);

    void freigeben(bool an) override;

private:
    void zuruecknehmen();
    // Names the next step to take back in the menu, or disables the entry.
    void beschriften();

    QAction* m_aktion = nullptr;
    bool m_frei = false;
};
