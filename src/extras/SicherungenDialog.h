#pragma once

#include "mainwindow/Dialoge.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The copies of the open data file, newest first, with when and why each was made and what it
// holds; the commands act on the chosen one. Below, how many copies are kept. The dialog stays
// open, and its message line says what the last command did.
class SicherungenDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SicherungenDialog)

public:
    explicit SicherungenDialog(Dialoge::SicherungsAktionen aktionen, QWidget* eltern = nullptr);

private:
    void fuellen();
    std::optional<sicherungen::Kopie> gewaehlt() const;
    void knoepfePruefen();
    void melden(const QString& text);
    void mitKopie(const std::function<QString(const sicherungen::Kopie&)>& befehl);

    Dialoge::SicherungsAktionen m_aktionen;
    std::vector<Dialoge::Sicherung> m_liste;
    QLabel* m_ordner;
    QTableWidget* m_tabelle;
    QLabel* m_meldung;
    QPushButton* m_zurueckholen;
    QPushButton* m_speichernUnter;
    QPushButton* m_entfernen;
    QCheckBox* m_an;
    QSpinBox* m_neueste;
    QSpinBox* m_tage;
    QSpinBox* m_platz;
};
