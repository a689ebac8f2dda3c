/*
 * Builds the evaluation dialog from totals that were computed beforehand: a heading, a bar chart
 * and two tables filled by the same function, tabelle(). Nothing is recomputed here. Cells keep
 * the raw value beside the shown text, so sorting and the double click do not depend on how a
 * number or an empty name is displayed. What the user starts goes out through the callbacks in
 * m_aktionen, which the constructor takes over.
 */
#include "AuswertungDialog.h"

#include "catalogue/Preis.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A cell shown as text and sorted by a number (a count, hundredths), not by its text.
class ZahlZelle final : public QTableWidgetItem {
public:
    ZahlZelle(const QString& text, std::int64_t wert) : QTableWidgetItem(text) {
        setData(Qt::UserRole, qlonglong(wert));
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFlags(flags() & ~Qt::ItemIsEditable);
    }
    // The table sorts its items with this operator. By text "1.000" would come before "200"; by
    // the stored numbers 200 comes first. The other cell must hold a number under Qt::UserRole
    // too, which is why numeric columns are filled with ZahlZelle throughout.
    bool operator<(const QTableWidgetItem& andere) const override {
        return data(Qt::UserRole).toLongLong() < andere.data(Qt::UserRole).toLongLong();
    }
};

// For display only: a blank row or bar label would look like a mistake. Whoever needs the group
// itself must use the unchanged name.
QString gruppenName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("(leer)") : name;
}

// An axis of euros from 0 in round steps (1, 2 or 5 times a power of ten, at least one euro),
// about five of them, labelled with German separators: "0 €", "2.000 €", "4.000 €".
QCategoryAxis* euroAchse(double groesste) {
    // The lower limit of 1 keeps the logarithm from going below 0, so every step is a whole number
    // of euros and no two labels are alike. Example: a largest total of 7,300 gives 1,460 here,
    // 1,000 as the power of ten and 2,000 as the step.
    const double roh = std::max(groesste / 5.0, 1.0);
    const double zehner = std::pow(10.0, std::floor(std::log10(roh)));
    // Stands when even five times the power of ten is too small: 35,000 gives 7,000 here, more
    // than 5,000, so the step becomes 10,000.
    double schritt = 10 * zehner;
    for (const double f : {1.0, 2.0, 5.0}) {
        if (roh <= f * zehner) {
            schritt = f * zehner;
            break;
        }
    }
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    auto* achse = new QCategoryAxis;
    achse->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    achse->setStartValue(0);
    // Rounded up so that the longest bar ends within the axis: 7,300 at a step of 2,000 needs 4
    // steps, up to 8,000. With a largest total of 0 one step remains, and the axis runs from 0 to
    // 1 instead of having no length.
    const auto schritte = std::max<qlonglong>(1, qlonglong(std::ceil(groesste / schritt)));
    for (qlonglong i = 0; i <= schritte; ++i) {
        const auto wert = qlonglong(double(i) * schritt);
        achse->append(deutsch.toString(wert) + QStringLiteral(" €"), double(wert));
    }
    achse->setRange(0, double(schritte) * schritt);
    achse->setTitleText(QStringLiteral("Euro"));
    return achse;
}

} // namespace

AuswertungDialog::AuswertungDialog(const Uebersicht& u, const QString& auswahl,
                                   Dialoge::AuswertungsAktionen aktionen, QWidget* eltern)
    : QDialog(eltern), m_aktionen(std::move(aktionen)) {
    setObjectName(QStringLiteral("AuswertungDialog"));
    setWindowTitle(QStringLiteral("Auswertung"));
    const QLocale ort = QLocale::system();
    const Summe& g = u.nachKategorie.gesamt;

    auto* kopf = new QLabel(this);
    kopf->setObjectName(QStringLiteral("AuswertungKopf"));
    kopf->setText(QStringLiteral("Auswahl: ") + auswahl + QStringLiteral("\nDatensätze: ") +
                  ort.toString(qlonglong(g.saetze)) + QStringLiteral("    ") +
                  summenText(double(g.hundertstel), ort) +
                  (g.unlesbar.empty() ? QString()
                                      : QStringLiteral("    Preise nicht lesbar: ") +
                                            ort.toString(qlonglong(g.unlesbar.size()))));

    // One bar a category, its total in euros: lying bars, so that the names stand in full
    // beside them.
    auto* summen = new QBarSet(QStringLiteral("Summe"));
    QStringList namen;
    double groesste = 0;
    // Values and names are added in the same pass because the chart matches a bar to its label by
    // position alone.
    for (const Gruppe& k : u.nachKategorie.gruppen) {
        const double euro = double(k.summe.hundertstel) / 100.0;
        *summen << euro;
        namen << gruppenName(k.name);
        groesste = std::max(groesste, euro);
    }
    auto* reihe = new QHorizontalBarSeries;
    reihe->append(summen);
    auto* diagramm = new QChart;
    diagramm->addSeries(reihe);
    diagramm->setTitle(QStringLiteral("Summe nach Kategorie"));
    diagramm->legend()->hide();
    auto* achseNamen = new QBarCategoryAxis;
    achseNamen->append(namen);
    achseNamen->setReverse(true); // the first category on top, as in the table below
    // An axis has to belong to the chart before the series can attach to it, and the series was
    // added to the chart first for the same reason.
    diagramm->addAxis(achseNamen, Qt::AlignLeft);
    reihe->attachAxis(achseNamen);
    diagramm->addAxis(euroAchse(groesste), Qt::AlignBottom);
    // The euro axis is the only horizontal one, so the first in the list is the one just added.
    reihe->attachAxis(diagramm->axes(Qt::Horizontal).constFirst());
    auto* ansicht = new QChartView(diagramm, this);
    ansicht->setObjectName(QStringLiteral("Diagramm"));
    ansicht->setRenderHint(QPainter::Antialiasing);
    ansicht->setMinimumHeight(220);

    auto* reiter = new QTabWidget(this);
    reiter->addTab(tabelle(u.nachKategorie, QStringLiteral("Kategorie"), Feld::Kategorie),
                   QStringLiteral("Nach Kategorie"));
    reiter->addTab(tabelle(u.nachLagerort, QStringLiteral("Lagerort"), Feld::LagerOrt),
                   QStringLiteral("Nach Lagerort"));
    auto* hinweis = new QLabel(
        QStringLiteral("Doppelklick auf eine Zeile listet ihre Datensätze im Hauptfenster."), this);

    auto* teiler = new QSplitter(Qt::Vertical, this);
    teiler->addWidget(ansicht);
    teiler->addWidget(reiter);

    auto* knoepfe = new QDialogButtonBox(this);
    QPushButton* pdf =
        knoepfe->addButton(QStringLiteral("Auswertung als PDF..."), QDialogButtonBox::ActionRole);
    pdf->setObjectName(QStringLiteral("AuswertungAlsPdf"));
    QPushButton* schliessen =
        knoepfe->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    schliessen->setObjectName(QStringLiteral("AuswertungSchliessen"));
    // Unlike a double click on a row, this leaves the dialog open.
    connect(pdf, &QPushButton::clicked, this, [this] { m_aktionen.alsPdf(); });
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kopf);
    // The stretch factor gives all additional height to the chart and the tables; the labels and
    // buttons keep theirs.
    layout->addWidget(teiler, 1);
    layout->addWidget(hinweis);
    layout->addWidget(knoepfe);
    resize(760, 640);
}

QTableWidget* AuswertungDialog::tabelle(const Auswertung& a, const QString& spalte, Feld feld) {
    const QLocale ort = QLocale::system();
    auto* t = new QTableWidget(int(a.gruppen.size()), 4, this);
    t->setObjectName(feld == Feld::Kategorie ? QStringLiteral("TabelleKategorie")
                                             : QStringLiteral("TabelleLagerort"));
    t->setHorizontalHeaderLabels({spalte, QStringLiteral("Datensätze"), QStringLiteral("Summe"),
                                  QStringLiteral("Preise nicht lesbar")});
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < int(a.gruppen.size()); ++i) {
        const Gruppe& gr = a.gruppen[std::size_t(i)];
        auto* name = new QTableWidgetItem(gruppenName(gr.name));
        name->setData(Qt::UserRole, gr.name); // the exact text, also when it is empty
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        t->setItem(i, 0, name);
        // Shown with the separators of the system locale, sorted by the plain count.
        t->setItem(i, 1, new ZahlZelle(ort.toString(qlonglong(gr.summe.saetze)), gr.summe.saetze));
        t->setItem(
            i, 2,
            new ZahlZelle(betragText(double(gr.summe.hundertstel), ort), gr.summe.hundertstel));
        const auto unlesbar = std::int64_t(gr.summe.unlesbar.size());
        // A count of zero is shown as an empty cell, so that groups with unreadable prices stand
        // out, but it still sorts as 0.
        t->setItem(
            i, 3,
            new ZahlZelle(unlesbar == 0 ? QString() : ort.toString(qlonglong(unlesbar)), unlesbar));
    }
    // Kept in the locale's order of names, as computed, until the user sorts by a column.
    t->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switched on only after the last cell is set. With sorting active, setItem() in the sorted
    // column could move the row at once, and the remaining cells of that pass would land in
    // another group's row. Qt also sorts immediately by the header's current column here, which
    // the -1 above prevents.
    t->setSortingEnabled(true);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // The name is read from the clicked row at that moment, not looked up in the groups by index,
    // since sorting changes which group a row holds. It is copied before accept(), and the listing
    // starts only after the dialog has been closed.
    connect(t, &QTableWidget::cellDoubleClicked, this, [this, t, feld](int zeile) {
        const QString name = t->item(zeile, 0)->data(Qt::UserRole).toString();
        accept();
        m_aktionen.auflisten(feld, name);
    });
    return t;
}
