#pragma once

#include <QObject>

#include <vector>

class Erweiterung;
class FensterZugang;
class QMenu;

// The owner of the Extras menu: it creates every feature of the menu, in the menu's order, and
// passes on whether a data file is open. The main window knows this class and none of the
// features.
class ExtrasMenue final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExtrasMenue)

public:
    ExtrasMenue(FensterZugang& fenster, QMenu& menue);

    void freigeben(bool an);

private:
    std::vector<Erweiterung*> m_erweiterungen;
};
