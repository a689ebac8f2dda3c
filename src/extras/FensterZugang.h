#pragma once

#include "editing/Kartei.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class Dialoge;
class QWidget;

// What the main window offers the features of its Extras menu: the open data file, the dialogs,
// and the few things a feature may ask of the window. A feature reaches the window only through
// this, so it can be read, changed and tested on its own.
class FensterZugang {
public:
    virtual ~FensterZugang() = default;

    virtual Kartei& kartei() = 0;
    virtual Dialoge& dialoge() = 0;
    // The parent of a feature's own windows and progress displays.
    virtual QWidget* fenster() = 0;
    // Runs a command; an error that ends it is shown in the application's error box.
    virtual void ausfuehren(const std::function<void()>& befehl) = 0;
    // The first panel of the status bar.
    virtual void setzeStatus(const QString& text) = 0;
    // Lists the records of `auswahl` as the window's own choices do ("Alles" for every one).
    virtual void auflisten(const QString& auswahl, Auswahlart art) = 0;
    // Lists every record anew, makes the entry of record `nummer` current, shows it and sets the
    // status.
    virtual void satzZeigen(std::uint32_t nummer, const QString& status) = 0;
    // Another program changed the file under a write: the list is read anew and the user told.
    virtual void dateiGeaendert(const QString& status) = 0;
    // The file menu's compaction of the records marked deleted, with its notices.
    virtual void verdichten() = 0;
    // Every file dialog's answer passes here: its folder becomes the one help looks in.
    virtual std::optional<QString> gewaehlt(const std::optional<QString>& pfad) = 0;
};
