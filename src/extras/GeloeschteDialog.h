#pragma once

#include "mainwindow/Dialoge.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QTableWidget;

// The records marked deleted, with their numbers and their fields as the file still holds
// them; what survives of the category is shown as such ("…kzeug") with the categories it may
// have been. The user restores one with a category, removes them all for good, or closes.
class GeloeschteDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeloeschteDialog)

public:
    GeloeschteDialog(const std::vector<Kartei::Geloeschter>& liste,
                     std::function<QStringList(const Kartei::Geloeschter&)> vorschlaege,
                     QWidget* eltern = nullptr);
    Dialoge::GeloeschtWahl wahl() const { return m_wahl; }

private:
    void zeileGewaehlt();
    void knopfPruefen();

    const std::vector<Kartei::Geloeschter>& m_liste;
    std::function<QStringList(const Kartei::Geloeschter&)> m_vorschlaege;
    QTableWidget* m_tabelle;
    QComboBox* m_kategorie;
    QPushButton* m_wiederherstellen;
    Dialoge::GeloeschtWahl m_wahl;
};
