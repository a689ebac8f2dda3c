#pragma once

#include "FensterZugang.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;

// One feature of the Extras menu: it puts its commands into the menu and runs them through the
// window's small interface.
class Erweiterung : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Erweiterung)

public:
    Erweiterung(FensterZugang& fenster, QMenu& menue);

    // A data file was opened, or none is open any more: the feature's commands follow.
    virtual void freigeben(bool an);

protected:
    // A command in the menu, named `name` for tests and the accessibility tools; `befehl` runs
    // guarded by the window's error box.
    QAction* befehl(const char* name, const QString& text, std::function<void()> befehl);

    FensterZugang& m_fenster;

private:
    QMenu& m_menue;
    QList<QAction*> m_aktionen;
};
