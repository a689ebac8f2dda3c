#pragma once

#include "editing/Kartei.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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
    // A feature changed many records at once (or found records `geaendert` changed by another
    // program): the list is read anew for its choice, and the record form keeps what the user
    // typed there, unless the record it shows is among `geaendert` (sorted).
    virtual void mehrereGeschrieben(const std::vector<std::uint32_t>& geaendert) {
        (void)geaendert;
        const Kartei::Auswahl auswahl = kartei().auswahl();
        auflisten(auswahl.text, auswahl.art);
    }
    // A feature wrote record `nummer` over `vorher`: where the record form shows that record, it
    // shows the fields that changed, and its next write expects `nachher` on disk.
    virtual void satzGeschrieben(std::uint32_t nummer, const TSatz& vorher, const TSatz& nachher) {
        (void)nummer;
        (void)vorher;
        (void)nachher;
    }
    // The data file was replaced under its name (a copy brought back): it is read anew as after
    // opening it, and a reading that fails leaves the window as a failed open does.
    virtual void dateiErsetzt() { auflisten(QStringLiteral("Alles"), Auswahlart::Kategorie); }
    // Another program changed the file under a write: the list is read anew and the user told.
    virtual void dateiGeaendert(const QString& status) = 0;
    // The file menu's compaction of the records marked deleted, with its notices.
    virtual void verdichten() = 0;
    // Every file dialog's answer passes here: its folder becomes the one help looks in.
    virtual std::optional<QString> gewaehlt(const std::optional<QString>& pfad) = 0;
};
