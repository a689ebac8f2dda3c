/*
 * Opens the stocktaking window, or brings the one already open to the front. The lock is taken
 * first, then the kept state is read, and only when that gives nothing to continue is a new
 * stocktaking offered, with the main window's current choice as its scope. Lock and stocktaking
 * are then moved into the window. When no data file is open any more, the window is closed too.
 */
#include "Inventur.h"

#include "InventurFenster.h"
#include "mainwindow/Dialoge.h"

#include <QAction>

Inventur::Inventur(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("Inventur", QStringLiteral("Inventur..."), [this] { oeffnen(); });
}

void Inventur::freigeben(bool an) {
    Erweiterung::freigeben(an);
    // The pointer is null again once the window has deleted itself. Closing goes through the
    // window's done(), which writes a pending state first.
    if (!an && m_offen)
        m_offen->close();
}

void Inventur::oeffnen() {
    if (m_offen) {
        m_offen->raise();
        m_offen->activateWindow();
        return;
    }
    Kartei& k = m_fenster.kartei();
    // Taken before the state is read: the other program may be about to write it.
    std::optional<inventur::Sperre> sperre;
    try {
        sperre = inventur::Sperre::nehmen(k.dateiName());
    } catch (const OrvFehler& e) {
        m_fenster.dialoge().fehler(e.meldung());
        m_fenster.setzeStatus(QStringLiteral(" Inventur nicht geöffnet"));
        return;
    }
    if (!sperre) {
        m_fenster.dialoge().information(
            QStringLiteral("Die Inventur von ") + k.dateiName() +
            QStringLiteral(" ist schon in einem anderen Fenster von ORV geöffnet.\n\nBitte setzen "
                           "Sie sie dort fort: zwei Fenster auf einer Inventur würden einander "
                           "die Haken überschreiben."));
        m_fenster.setzeStatus(QStringLiteral(" Inventur in einem anderen Fenster geöffnet"));
        return;
    }
    const QString zustand = inventur::zustandsPfad(k.dateiName());
    std::optional<inventur::Inventur> inv;
    try {
        if (const std::optional<inventur::Stand> stand = inventur::laden(zustand))
            inv = inventur::Inventur::fortsetzen(k.dateiName(), *stand);
    } catch (const inventur::StandDefekt& e) {
        // The damaged state is reported and inv stays empty, so the user is asked next whether to
        // begin a new stocktaking.
        m_fenster.dialoge().fehler(e.meldung());
    }
    const bool fortgesetzt = inv.has_value();
    if (!inv) {
        // The scope is what the window lists: a place, a category, all, or a search's records.
        inventur::Umfang u;
        // With the choice "Alles" no branch below applies and u keeps its default scope.
        const Kartei::Auswahl& a = k.auswahl();
        if (a.art == Auswahlart::Lagerort) {
            u.art = inventur::Umfang::Art::Lagerort;
            u.text = a.text;
        } else if (a.art == Auswahlart::Kategorie && a.text != QStringLiteral("Alles")) {
            u.art = inventur::Umfang::Art::Kategorie;
            u.text = a.text;
        } else if (a.art == Auswahlart::Suche) {
            u.art = inventur::Umfang::Art::Liste;
            for (const Katalog::Eintrag& e : k.katalog().eintraege)
                u.nummern.push_back(e.satzNummer);
            // The list may be sorted by something other than the number, say 7, 3, 5; the scope
            // gets 3, 5, 7.
            std::sort(u.nummern.begin(), u.nummern.end());
        }
        if (!m_fenster.dialoge().frage(
                QStringLiteral("Eine Inventur beginnen?\n\nUmfang: ") + u.beschreibung() +
                QStringLiteral(".\nIhr Stand wird neben der Datendatei gespeichert; sie lässt "
                               "sich später fortsetzen."))) {
            // The lock is a local until the window takes it over, so declining gives it up on
            // return.
            m_fenster.setzeStatus(QStringLiteral(" Inventur nicht begonnen"));
            return;
        }
        inv = inventur::Inventur::beginnen(k.dateiName(), u, QDateTime::currentDateTime());
    }
    m_offen =
        new InventurFenster(m_fenster, std::move(*inv), std::move(*sperre), m_fenster.fenster());
    m_offen->setAttribute(Qt::WA_DeleteOnClose);
    m_offen->show();
    // Also in place of a refusal said before, while another window held the stocktaking.
    m_fenster.setzeStatus(fortgesetzt ? QStringLiteral(" Inventur fortgesetzt")
                                      : QStringLiteral(" Inventur begonnen"));
}
