#pragma once

#include "editing/Auswertung.h"
#include "editing/Kartei.h"
#include "reports/Bericht.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace austausch {
struct Plan;
}

#include <optional>

class QPageLayout;
class QPainter;

// Every modal question, message and file dialog of the main window goes through this, so that
// tests can answer them and read what was shown.
class Dialoge {
public:
    virtual ~Dialoge() = default;

    // Confirmation with "&Ja" and "&Nein"; true for Yes.
    virtual bool frage(const QString& text) = 0;
    // A question before something the user may regret, with a warning sign; "&Nein" is the
    // default, so that Enter does not do it. True for Yes.
    virtual bool warnfrage(const QString& text) = 0;
    virtual void information(const QString& text) = 0;
    virtual void fehler(const QString& text) = 0;
    // The application's error box for an error that ended a command.
    virtual void anwendungsFehler(const QString& text) = 0;
    // The open dialog (New and Open); nothing when cancelled.
    virtual std::optional<QString> dateiOeffnen() = 0;
    // The save dialog, proposing `vorschlag`; nothing when cancelled.
    virtual std::optional<QString> dateiSpeichern(const QString& vorschlag) = 0;
    // A table (.csv) to write, proposing `vorschlag`, or to read, starting in `ordner`; nothing
    // when cancelled.
    virtual std::optional<QString> tabelleSpeichern(const QString& vorschlag) = 0;
    virtual std::optional<QString> tabelleOeffnen(const QString& ordner = {}) = 0;
    // The preview of an import; true when the user imports the accepted rows.
    // `preiseUmstellen` tells whether ambiguous prices go in in the German form.
    virtual bool importBestaetigen(const austausch::Plan& plan, bool& preiseUmstellen) = 0;

    // One thing the user does among the records marked deleted (for scripts of tests).
    struct GeloeschtWahl {
        bool endgueltigEntfernen = false; // the compaction of the file menu
        std::size_t index = 0;            // else: restore this one ...
        QString kategorie;                // ... with this category
        std::vector<std::size_t> weitere; // ... together with these
    };
    // What the dialog of the records marked deleted does; it stays open until the user
    // closes it or removes them for good.
    struct GeloeschteAktionen {
        // The records marked deleted now, and the categories proposed for one.
        std::function<std::vector<Kartei::Geloeschter>()> liste;
        std::function<QStringList(const Kartei::Geloeschter&)> vorschlaege;
        // Restores the records with the category, all or none; an empty category gives each
        // record its own first proposal. An empty text when done, else why not, for the
        // dialog's own message line.
        std::function<QString(const std::vector<Kartei::Geloeschter>&, const QString& kategorie)>
            wiederherstellen;
        // A question to the user before one category is given to several records; true for Yes.
        std::function<bool(const QString&)> frage;
        // Asks, then removes the marked records for good; true when they are gone.
        std::function<bool()> endgueltigEntfernen;
    };
    virtual void geloeschteZeigen(const GeloeschteAktionen& aktionen) = 0;

    // A PDF to write, proposing `vorschlag`; nothing when cancelled.
    virtual std::optional<QString> pdfSpeichern(const QString& vorschlag) = 0;
    // The print preview of a report laid out as `layout`: `malen` paints it onto the printer,
    // again whenever the user changes the printer's settings, and once more to print. True
    // when it was printed. An error that `malen` throws ends the preview and is thrown on.
    virtual bool druckvorschau(const QPageLayout& layout,
                               const std::function<void(QPainter&)>& malen) = 0;

    // How index cards come out; nothing when the user cancels.
    struct KartenWahl {
        bericht::Karten karten = bericht::Karten::EineJeSeite;
        bool alsPdf = false; // else printed
    };
    virtual std::optional<KartenWahl> kartenWaehlen() = 0;
    // One text for many records, under `titel` with the question `frage`: `werte` (those that
    // exist) offered in a list, any other text allowed; nothing when cancelled.
    virtual std::optional<QString> textWaehlen(const QString& titel, const QString& frage,
                                               const QStringList& werte) = 0;

    // The totals by category and place of the records `auswahl` names. From the dialog the
    // user may list a group's records in the window, or write it all as PDF.
    struct AuswertungsAktionen {
        std::function<void(Feld feld, const QString& name)> auflisten;
        std::function<void()> alsPdf;
    };
    virtual void auswertungZeigen(const Uebersicht& uebersicht, const QString& auswahl,
                                  const AuswertungsAktionen& aktionen) = 0;

    // The program's own copies of the open data file, with what each holds.
    struct Sicherung {
        sicherungen::Kopie kopie;
        std::int64_t saetze = 0;
        std::int64_t markiert = 0; // records marked deleted
        std::int64_t rest = 0;     // bytes of a partial record at the end
        QString mangel;            // what makes it incomplete (sicherungen::mangel), or empty
    };
    // What the dialog of the copies does; it stays open until the user closes it. Each command
    // returns the text for the dialog's message line (empty when there is nothing to say); an
    // error has been shown in the application's error box by then.
    struct SicherungsAktionen {
        std::function<std::vector<Sicherung>()> liste;
        std::function<QString()> ordner; // where the copies lie, for the user
        std::function<QString(const sicherungen::Kopie&)> zurueckholen;
        std::function<QString(const sicherungen::Kopie&)> speichernUnter;
        std::function<QString()> jetztSichern;
        std::function<QString(const sicherungen::Kopie&)> entfernen;
        std::function<sicherungen::Einstellungen()> einstellungen;
        std::function<QString(const sicherungen::Einstellungen&)> einstellungenSpeichern;
    };
    virtual void sicherungenZeigen(const SicherungsAktionen& aktionen) = 0;
};
