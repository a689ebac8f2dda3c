#pragma once

#include "mainwindow/Dialoge.h"

#include <QDialog>

class QChartView;
class QTableWidget;

// The totals of the listed records by category and by storage place: two sortable tables and a
// bar for each category. A double click on a row lists that group's records in the window; the
// dialog then closes so that the list is in view.
class AuswertungDialog final : public QDialog {
    Q_OBJECT

public:
    AuswertungDialog(const Uebersicht& uebersicht, const QString& auswahl,
                     Dialoge::AuswertungsAktionen aktionen, QWidget* eltern = nullptr);

private:
    QTableWidget* tabelle(const Auswertung& a, const QString& spalte, Feld feld);

    Dialoge::AuswertungsAktionen m_aktionen;
};
