#pragma once

#include "Erweiterung.h"

class QAction;

// Datei prüfen und reparieren: the structure check and the repair of orv-kartei pruefen and
// reparieren, in the window. It stays available after a scan that failed, when the record
// commands are not: that is when it is needed.
class DateiReparatur final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DateiReparatur)

public:
    DateiReparatur(FensterZugang& fenster, QMenu& menue);
    void freigeben(bool an) override;

private:
    void pruefenUndReparieren();

    QAction* m_aktion;
};
