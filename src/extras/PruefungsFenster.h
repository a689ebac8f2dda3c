#pragma once

#include "catalogue/Datenpruefung.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class FensterZugang;
class PruefungsModell;
class QLabel;
class QPushButton;
class QTreeView;

// The window of the content check: the finding groups with their records, computed off the
// interface thread; from a finding to its records in the main window or the table, and the
// spellings of a category merged into one.
class PruefungsFenster final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PruefungsFenster)

public:
    explicit PruefungsFenster(FensterZugang& fenster);
    ~PruefungsFenster() override;

    // Checks the data file anew; the old findings stay shown until the new ones are there.
    void pruefen();
    // Waits for a check under way and shows its findings (the busy cursor meanwhile).
    void abwarten();
    PruefungsModell& modell() { return *m_modell; }
    QTreeView& baum() { return *m_baum; }

private:
    void anhalten();
    void uebernehmen(std::uint64_t generation);
    void knoepfeFolgen();
    void inTabelleZeigen();
    void zusammenfuehren();

    FensterZugang& m_fenster;
    PruefungsModell* m_modell;
    QTreeView* m_baum;
    QLabel* m_status;
    QPushButton* m_tabelle;
    QPushButton* m_zusammenfuehren;
    QPushButton* m_neu;

    std::thread m_pruefung;
    std::atomic<bool> m_abbrechen{false};
    std::uint64_t m_generation = 0;
    // The thread's outcome, taken over on the interface thread.
    std::mutex m_mutex;
    std::shared_ptr<datenpruefung::Ergebnis> m_fertig;
    QString m_fehler;
    bool m_hatFertig = false;
};
