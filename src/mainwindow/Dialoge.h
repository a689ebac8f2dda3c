#pragma once

#include <QString>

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
};
