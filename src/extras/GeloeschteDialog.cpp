#include "GeloeschteDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

GeloeschteDialog::GeloeschteDialog(
    const std::vector<Kartei::Geloeschter>& liste,
    std::function<QStringList(const Kartei::Geloeschter&)> vorschlaege, QWidget* eltern)
    : QDialog(eltern), m_liste(liste), m_vorschlaege(std::move(vorschlaege)) {
    setObjectName(QStringLiteral("GeloeschteDialog"));
    setWindowTitle(QStringLiteral("Gelöschte Datensätze"));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        (liste.size() == 1 ? QStringLiteral("1 Satz ist")
                           : QStringLiteral("%1 Sätze sind").arg(liste.size())) +
            QStringLiteral(" als gelöscht markiert. Von der Kategorie ist nur der Text ab dem "
                           "vierten Zeichen erhalten."),
        this));

    m_tabelle = new QTableWidget(int(liste.size()), int(FeldAnzahl) + 1, this);
    m_tabelle->setObjectName(QStringLiteral("Geloeschte"));
    m_tabelle->setHorizontalHeaderLabels(
        {QStringLiteral("Nr"), QStringLiteral("Kategorie"), QStringLiteral("Objekt"),
         QStringLiteral("Beschreibung"), QStringLiteral("Verwendung"), QStringLiteral("Zustand"),
         QStringLiteral("Lagerort"), QStringLiteral("Preis"), QStringLiteral("Datum")});
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabelle->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tabelle->setWordWrap(false);
    m_tabelle->verticalHeader()->hide();
    m_tabelle->verticalHeader()->setDefaultSectionSize(m_tabelle->fontMetrics().height() + 6);
    for (std::size_t z = 0; z < liste.size(); ++z) {
        const Kartei::Geloeschter& g = liste[z];
        m_tabelle->setItem(int(z), 0, new QTableWidgetItem(QString::number(g.nummer)));
        for (std::size_t f = 0; f < FeldAnzahl; ++f) {
            QString text = g.texte[f];
            if (Feld(f) == Feld::Kategorie)
                text = QStringLiteral("…") + text;
            m_tabelle->setItem(int(z), int(f) + 1, new QTableWidgetItem(text));
        }
    }
    m_tabelle->resizeColumnsToContents();
    layout->addWidget(m_tabelle, 1);

    auto* zeile = new QHBoxLayout;
    zeile->addWidget(new QLabel(QStringLiteral("Kategorie:"), this));
    m_kategorie = new QComboBox(this);
    m_kategorie->setObjectName(QStringLiteral("Kategorie"));
    m_kategorie->setEditable(true);
    m_kategorie->setInsertPolicy(QComboBox::NoInsert);
    m_kategorie->lineEdit()->setMaxLength(
        int(FeldBereiche[std::size_t(Feld::Kategorie)].kapazitaet));
    zeile->addWidget(m_kategorie, 1);
    layout->addLayout(zeile);

    auto* knoepfe = new QDialogButtonBox(this);
    m_wiederherstellen =
        knoepfe->addButton(QStringLiteral("&Wiederherstellen"), QDialogButtonBox::AcceptRole);
    m_wiederherstellen->setObjectName(QStringLiteral("Wiederherstellen"));
    QPushButton* entfernen =
        knoepfe->addButton(QStringLiteral("&Endgültig entfernen"), QDialogButtonBox::ActionRole);
    entfernen->setObjectName(QStringLiteral("EndgueltigEntfernen"));
    knoepfe->addButton(QStringLiteral("&Schließen"), QDialogButtonBox::RejectRole);
    layout->addWidget(knoepfe);

    connect(m_tabelle, &QTableWidget::itemSelectionChanged, this, &GeloeschteDialog::zeileGewaehlt);
    connect(m_kategorie, &QComboBox::currentTextChanged, this, &GeloeschteDialog::knopfPruefen);
    connect(m_wiederherstellen, &QPushButton::clicked, this, [this] {
        m_wahl = {false, std::size_t(m_tabelle->currentRow()), m_kategorie->currentText()};
        accept();
    });
    connect(entfernen, &QPushButton::clicked, this, [this] {
        m_wahl = {true, 0, {}};
        accept();
    });
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_tabelle->selectRow(0);
    zeileGewaehlt();
}

// The proposals follow the chosen record: the categories it may have been.
void GeloeschteDialog::zeileGewaehlt() {
    const int z = m_tabelle->currentRow();
    {
        const QSignalBlocker sperre(m_kategorie);
        m_kategorie->clear();
        if (z >= 0 && std::size_t(z) < m_liste.size())
            m_kategorie->addItems(m_vorschlaege(m_liste[std::size_t(z)]));
        m_kategorie->setCurrentIndex(m_kategorie->count() > 0 ? 0 : -1);
    }
    knopfPruefen();
}

void GeloeschteDialog::knopfPruefen() {
    const int z = m_tabelle->currentRow();
    m_wiederherstellen->setEnabled(z >= 0 && std::size_t(z) < m_liste.size() &&
                                   !m_kategorie->currentText().isEmpty());
}
