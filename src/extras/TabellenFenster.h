#pragma once

#include "editing/Kartei.h"

#include <QMainWindow>
#include <QTimer>

#include <vector>

class FensterZugang;
class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class TabellenModell;

// The window of the table: a filter field, the table, a tool bar of the commands on the
// selected rows, and a status line with the rows, the selected rows and their total.
class TabellenFenster final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabellenFenster)

public:
    explicit TabellenFenster(FensterZugang& fenster);
    ~TabellenFenster() override;

    TabellenModell& modell() { return *m_modell; }
    // The selected rows, top to bottom.
    std::vector<int> ausgewaehlt() const;

private:
    // A command on the selected rows, in the tool bar and the table's context menu.
    QAction* auswahlBefehl(const char* name, const QString& text,
                           void (TabellenFenster::*befehl)());
    void kategorieSetzen() { mehrereSetzen(Feld::Kategorie); }
    void lagerortSetzen() { mehrereSetzen(Feld::LagerOrt); }
    void zustandSetzen() { mehrereSetzen(Feld::Zustand); }
    void mehrereSetzen(Feld feld);
    void alsGeloeschtMarkieren();
    void mengeGemeldet(const Kartei::Mengenergebnis& ergebnis, const QString& getan);
    void alsCsv();
    void alsPdf();
    // The selected rows' records as the table shows them, top to bottom; throws when one is no
    // longer in the file.
    std::vector<Kartei::GezeigterSatz> gezeigteSaetze() const;
    // The numbers of `saetze` (the selection's) whose records changed since the table read them.
    std::vector<std::uint32_t>
    geaenderteSaetze(const std::vector<Kartei::GezeigterSatz>& saetze) const;
    bool zelleSchreiben(int zeile, Feld feld, const QString& text);
    void statusZeigen();
    void meldung(const QString& text);
    void kopfMerken();

    FensterZugang& m_fenster;
    TabellenModell* m_modell;
    QLineEdit* m_filter;
    QTableView* m_ansicht;
    QLabel* m_status;
    QLabel* m_meldung;
    QTimer m_meldungLoeschen;
    std::vector<QAction*> m_auswahlBefehle;
};
