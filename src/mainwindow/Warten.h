#pragma once

#include "editing/Kartei.h"
#include "reports/Bericht.h"

#include <QApplication>
#include <QProgressDialog>

#include <optional>

// The busy cursor for as long as the program works; a message shown meanwhile pauses it.
struct Warten {
    Warten() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Warten() { QApplication::restoreOverrideCursor(); }
    Warten(const Warten&) = delete;
    Warten& operator=(const Warten&) = delete;
    struct Pause {
        Pause() { QApplication::restoreOverrideCursor(); }
        ~Pause() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };
};

// A progress dialog for the long whole-file commands, shown only when they take a while, and
// the busy cursor meanwhile.
class FortschrittsAnzeige {
public:
    // A report can be cancelled; a write of the data file is not, it is over in moments.
    enum class Abbruch { Nein, Moeglich };
    FortschrittsAnzeige(QWidget* eltern, const QString& text, Abbruch abbruch = Abbruch::Nein);
    FortschrittsAnzeige(const FortschrittsAnzeige&) = delete;
    FortschrittsAnzeige& operator=(const FortschrittsAnzeige&) = delete;

    Kartei::Fortschritt melden();
    bericht::Fortschritt bericht();
    // Ends the display and the busy cursor before the outcome is shown.
    void schliessen();

private:
    QProgressDialog m_anzeige;
    std::optional<Warten> m_warten{std::in_place};
};
