#pragma once

#include "datafile/TSatz.h"

#include <QMainWindow>

#include <optional>
#include <utility>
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
    void alsCsv();
    void alsPdf();
    // The selected rows' records as the table shows them; nothing when one is no longer in
    // the file.
    std::optional<std::vector<std::pair<std::uint32_t, TSatz>>> gezeigteSaetze() const;
    bool zelleSchreiben(int zeile, Feld feld, const QString& text);
    void statusZeigen();
    void meldung(const QString& text);
    void kopfMerken();

    FensterZugang& m_fenster;
    TabellenModell* m_modell;
    QLineEdit* m_filter;
    QTableView* m_ansicht;
    QLabel* m_status;
    std::vector<QAction*> m_auswahlBefehle;
};
