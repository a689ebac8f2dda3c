#pragma once

#include "FensterZugang.h"
#include "inventur/Inventur.h"
#include "inventur/Sperre.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

// The records of a stocktaking as rows: Nr, Objekt, Kategorie, Lagerort, Zustand, Preis, Status.
class InventurModell final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InventurModell)

public:
    InventurModell(const inventur::Inventur& inventur, QObject* eltern);
    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle) const override;
    QVariant headerData(int abschnitt, Qt::Orientation o, int rolle) const override;
    void zeileGeaendert(std::size_t zeile);
    // The stocktaking replaced by `aendern`, the rows with it.
    void allesNeu(const std::function<void()>& aendern);

private:
    const inventur::Inventur& m_inventur;
};

// The checklist of one stocktaking. Space or a double click ticks the current record present,
// F missing, A found elsewhere (at the place typed in "Neuer Ort"), O open again; Erfassen takes
// a record number or an object name (a scanner types into it) and Enter ticks that record
// present. Each tick is written to the state file within a second, off the interface thread.
class InventurFenster final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InventurFenster)

public:
    // `sperre` keeps other programs off this stocktaking while the window is open.
    InventurFenster(FensterZugang& fenster, inventur::Inventur inventur, inventur::Sperre sperre,
                    QWidget* eltern);
    ~InventurFenster() override;

    // Writes what is not yet written, waiting for a write under way; false when it failed.
    bool sichern();

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void done(int ergebnis) override;

private:
    void setzen(inventur::Status status);
    void setzenAn(std::size_t zeile, inventur::Status status);
    void erfassen();
    void abschliessen();
    void abschliessenFolgen(const inventur::Inventur& fertig);
    void zaehlerZeigen();
    void vormerken();
    void schreibenStarten();
    std::optional<std::size_t> aktuelleZeile() const;

    FensterZugang& m_fenster;
    inventur::Inventur m_inventur;
    QString m_zustand;
    InventurModell* m_modell;
    QSortFilterProxyModel* m_sortiert;
    QTableView* m_tabelle;
    QLineEdit* m_erfassen;
    QLineEdit* m_ort;
    QLabel* m_zaehler;
    QLabel* m_meldung;
    QTimer* m_takt;
    // The writer: one write at a time on a thread of the pool; a tick during a write marks the
    // state to be written again once it is done.
    struct Schreiber;
    std::shared_ptr<Schreiber> m_schreiber;
    bool m_abgeschlossen = false;
    inventur::Sperre m_sperre;
};
