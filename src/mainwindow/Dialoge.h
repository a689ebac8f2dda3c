#pragma once

#include "editing/Kartei.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace austausch {
struct Plan;
}

#include <optional>

// Every modal question, message and file dialog of the main window goes through this, so that
// tests can answer them and read what was shown.
class Dialoge {
public:
    virtual ~Dialoge() = default;

    // Confirmation with "&Ja" and "&Nein"; true for Yes.
    virtual bool frage(const QString& text) = 0;
    virtual void information(const QString& text) = 0;
    virtual void fehler(const QString& text) = 0;
    // The application's error box for an error that ended a command.
    virtual void anwendungsFehler(const QString& text) = 0;
    // The open dialog (New and Open); nothing when cancelled.
    virtual std::optional<QString> dateiOeffnen() = 0;
    // The save dialog, proposing `vorschlag`; nothing when cancelled.
    virtual std::optional<QString> dateiSpeichern(const QString& vorschlag) = 0;
    // A table (.csv) to write, proposing `vorschlag`, or to read; nothing when cancelled.
    virtual std::optional<QString> tabelleSpeichern(const QString& vorschlag) = 0;
    virtual std::optional<QString> tabelleOeffnen() = 0;
    // The preview of an import; true when the user imports the accepted rows.
    virtual bool importBestaetigen(const austausch::Plan& plan) = 0;

    // What the user chose among the records marked deleted.
    struct GeloeschtWahl {
        bool endgueltigEntfernen = false; // the compaction of the file menu
        std::size_t index = 0;            // else: restore this one ...
        QString kategorie;                // ... with this category
    };
    // The records marked deleted; `vorschlaege` gives the proposed categories for one. Nothing when
    // the user closes it.
    virtual std::optional<GeloeschtWahl>
    geloeschteZeigen(const std::vector<Kartei::Geloeschter>& liste,
                     const std::function<QStringList(const Kartei::Geloeschter&)>& vorschlaege) = 0;
};
