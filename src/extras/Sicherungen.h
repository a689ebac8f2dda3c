#pragma once

#include "Erweiterung.h"
#include "mainwindow/Dialoge.h"

#include <map>
#include <vector>

class QAction;

// Sicherungen: the program's own copies of the open data file, listed with what each holds; one
// is brought back (a step that Rückgängig takes back), written elsewhere or removed, a new one
// made, and how many are kept set.
class Sicherungen final : public Erweiterung {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Sicherungen)

public:
    Sicherungen(FensterZugang& fenster, QMenu& menue);
    // Also after a scan that failed: a damaged file is what a copy is for.
    void freigeben(bool an) override;

private:
    void zeigen();
    std::vector<Dialoge::Sicherung> liste();
    QString ordnerText();
    QString zurueckholen(const sicherungen::Kopie& kopie);
    QString speichernUnter(const sicherungen::Kopie& kopie);
    QString jetztSichern();
    QString entfernen(const sicherungen::Kopie& kopie);
    QString einstellungenSpeichern(const sicherungen::Einstellungen& e);
    // Runs a command of the dialog: an error is shown in the error box and ends only it.
    QString geschuetzt(const std::function<QString()>& befehl);

    // A copy never changes under its name, so what it holds is read once.
    struct Inhalt {
        std::int64_t groesse;
        std::int64_t angelegt;
        Kartei::Befund befund;
    };
    std::map<QString, Inhalt> m_inhalte;
    QAction* m_aktion;
};
