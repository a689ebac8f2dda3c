/*
 * Shows what a planned import would bring in and lets the user accept or cancel it. The
 * constructor builds the view from the plan: a summary, a table of the first records, and, where
 * the plan has them, warnings, a choice about ambiguous prices, and rejected lines. Nothing is
 * imported here; the caller learns the decision from the dialog's result and from preiseUmstellen.
 * Window size and column widths are read from the settings at the start and written back by the
 * destructor.
 */
#include "ImportVorschau.h"

#include "exchange/Austausch.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {
// Limits the table alone; the summary, the warnings and the rejected lines still cover the whole
// plan.
constexpr std::size_t ZeilenInDerVorschau = 50;

// What the user last made of the preview is kept for the next one, also after a restart, in
// the program's settings beside the table window's.
QSettings einstellungen() {
    // QSettings cannot be copied, so it is returned as a temporary that is constructed directly in
    // the caller.
    return QSettings(QStringLiteral("ORV"), QStringLiteral("orv"));
}
const QString GroesseSchluessel = QStringLiteral("ImportVorschau/Groesse");
const QString KopfSchluessel = QStringLiteral("ImportVorschau/Kopf");
const QSize StandardGroesse{900, 520};

// Each column as wide as its contents, but the six text columns share what the line number,
// Preis and Datum leave of `breite`, so that those two never need scrolling; the description
// gets the least.
void spaltenEinpassen(QHeaderView* kopf, int breite) {
    // The columns must already be fitted to their contents, since these widths are taken as given.
    // With breite 840 and 240 for the three fixed columns, anteil is 100: column 3 may take 66 and
    // the other five 106 each, together 596 of the 600 left.
    const int fest = kopf->sectionSize(0) + kopf->sectionSize(7) + kopf->sectionSize(8);
    const int anteil = std::max(60, (breite - fest) / 6);
    for (int s = 1; s <= 6; ++s) {
        const int hoechstens = s == 3 ? std::max(60, anteil * 2 / 3) : anteil + anteil / 15;
        // The limit can only narrow a column; one whose contents need less keeps its width.
        kopf->resizeSection(s, std::min(kopf->sectionSize(s), hoechstens));
    }
}

QPlainTextEdit* liste(const QString& name, const QStringList& zeilen, QWidget* eltern) {
    auto* t = new QPlainTextEdit(zeilen.join(QLatin1Char('\n')), eltern);
    t->setObjectName(name);
    t->setReadOnly(true);
    return t;
}
} // namespace

ImportVorschau::ImportVorschau(const austausch::Plan& plan, QWidget* eltern) : QDialog(eltern) {
    setObjectName(QStringLiteral("ImportVorschau"));
    setWindowTitle(QStringLiteral("Tabelle importieren"));
    // Without a stored value toSize gives an invalid size, and the default is used. The isEmpty
    // test also turns away a stored size without width or height.
    const QSize gemerkt = einstellungen().value(GroesseSchluessel).toSize();
    resize(gemerkt.isValid() && !gemerkt.isEmpty() ? gemerkt : StandardGroesse);
    auto* layout = new QVBoxLayout(this);

    auto* zusammenfassung = new QLabel(plan.zusammenfassung(), this);
    zusammenfassung->setObjectName(QStringLiteral("Zusammenfassung"));
    zusammenfassung->setTextFormat(Qt::PlainText);
    layout->addWidget(zusammenfassung);

    // Gathers the line numbers that have a warning, so several warnings for one line lead to a
    // single mark in the table.
    std::set<qsizetype> mitWarnung;
    for (const austausch::Plan::Warnung& w : plan.warnungen)
        mitWarnung.insert(w.zeile);
    const std::size_t zeigen = std::min(plan.saetze.size(), ZeilenInDerVorschau);
    m_tabelle = new QTableWidget(int(zeigen), 9, this);
    m_tabelle->setObjectName(QStringLiteral("Vorschau"));
    // The first heading of the exchange format gives way to "Zeile", as column 0 shows the line in
    // the imported table and not a record number.
    m_tabelle->setHorizontalHeaderLabels(QStringList{QStringLiteral("Zeile")} +
                                         austausch::kopf().mid(1));
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->verticalHeader()->hide();
    m_tabelle->verticalHeader()->setDefaultSectionSize(m_tabelle->fontMetrics().height() + 6);
    m_tabelle->setWordWrap(false);
    m_tabelle->setTextElideMode(Qt::ElideRight);
    for (std::size_t z = 0; z < zeigen; ++z) {
        // plan.zeilen runs parallel to plan.saetze: entry z is the source line of record z.
        const bool warnung = mitWarnung.count(plan.zeilen[z]) > 0;
        auto* nummer = new QTableWidgetItem(QString::number(plan.zeilen[z]));
        if (warnung)
            nummer->setText(nummer->text() + QStringLiteral(" ⚠"));
        m_tabelle->setItem(int(z), 0, nummer);
        for (std::size_t f = 0; f < FeldAnzahl; ++f) {
            auto* zelle = new QTableWidgetItem(plan.saetze[z][f]);
            // Long texts are cut off with an ellipsis in the cell; the tooltip shows them whole.
            zelle->setToolTip(plan.saetze[z][f]);
            m_tabelle->setItem(int(z), int(f) + 1, zelle);
        }
    }
    // Must come before the stored state is applied: a restored header overrides these widths,
    // while spaltenEinpassen starts from them.
    m_tabelle->resizeColumnsToContents();
    QHeaderView* kopf = m_tabelle->horizontalHeader();
    kopf->setSectionResizeMode(QHeaderView::Interactive);
    // A state of another number of columns (an older program) is refused by the header itself.
    if (!kopf->restoreState(einstellungen().value(KopfSchluessel).toByteArray())) {
        // The frame, the margins and a vertical scroll bar take their share of the width.
        spaltenEinpassen(kopf, width() - 60);
    }
    layout->addWidget(m_tabelle, 3);

    if (!plan.warnungen.empty()) {
        layout->addWidget(new QLabel(QStringLiteral("Warnungen:"), this));
        QStringList zeilen;
        // The line number is filled in before the text, so a percent sign in the warning is not
        // taken for a place marker.
        for (const austausch::Plan::Warnung& w : plan.warnungen)
            zeilen << QStringLiteral("Zeile %1: %2").arg(w.zeile).arg(w.text);
        layout->addWidget(liste(QStringLiteral("Warnungen"), zeilen, this), 1);
    }
    if (!plan.preise.empty()) {
        m_umstellen = new QCheckBox(
            QStringLiteral("Mehrdeutige Preise in deutscher Form speichern (zum Beispiel 12,50 "
                           "statt 12.50), damit die Summe sie so liest, wie sie gemeint sind"),
            this);
        m_umstellen->setObjectName(QStringLiteral("PreiseUmstellen"));
        layout->addWidget(m_umstellen);
    }
    if (!plan.abgelehnt.empty()) {
        layout->addWidget(new QLabel(QStringLiteral("Abgelehnte Zeilen:"), this));
        QStringList zeilen;
        for (const austausch::Plan::Ablehnung& a : plan.abgelehnt)
            zeilen << QStringLiteral("Zeile %1: %2").arg(a.zeile).arg(a.grund);
        layout->addWidget(liste(QStringLiteral("Abgelehnt"), zeilen, this), 1);
    }

    auto* knoepfe = new QDialogButtonBox(this);
    QPushButton* importieren =
        knoepfe->addButton(QStringLiteral("&Importieren"), QDialogButtonBox::AcceptRole);
    // A plan without a single acceptable record can be looked at but not accepted.
    importieren->setEnabled(!plan.saetze.empty());
    knoepfe->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(knoepfe);
}

// Runs after accepting as well as after cancelling, so the layout is kept in both cases. The table
// still exists here, because child widgets are deleted later, in the base class destructor.
ImportVorschau::~ImportVorschau() {
    QSettings s = einstellungen();
    s.setValue(GroesseSchluessel, size());
    s.setValue(KopfSchluessel, m_tabelle->horizontalHeader()->saveState());
}

// The checkbox is created only for a plan with ambiguous prices; without one the answer is false.
bool ImportVorschau::preiseUmstellen() const {
    return m_umstellen && m_umstellen->isChecked();
}
