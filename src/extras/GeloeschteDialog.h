#pragma once

#include "mainwindow/Dialoge.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The records marked deleted, with their numbers and their fields as the file still holds
// them; what survives of the category is shown as such ("…kzeug") with the categories it may
// have been. The user restores one or several with a category, as often as needed, or removes
// them all for good; a refusal stays in the dialog with what was typed and chosen. Several
// records restored at once get each its own proposal, unless the user chooses one category for
// all of them and confirms it.
class GeloeschteDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeloeschteDialog)

public:
    explicit GeloeschteDialog(Dialoge::GeloeschteAktionen aktionen, QWidget* eltern = nullptr);

private:
    void fuellen();
    std::vector<std::size_t> gewaehlteZeilen() const;
    void zeileGewaehlt();
    void knopfPruefen();
    void zuordnungZeigen();
    void wiederherstellen();

    Dialoge::GeloeschteAktionen m_aktionen;
    std::vector<Kartei::Geloeschter> m_liste;
    QLabel* m_anzahl;
    QTableWidget* m_tabelle;
    QComboBox* m_kategorie;
    QLabel* m_zuordnung; // with several records chosen: which category each one gets
    QLabel* m_meldung;
    QPushButton* m_wiederherstellen;
};
