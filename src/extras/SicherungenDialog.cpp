/*
 * Shows the copies in a table and turns clicks into calls of the actions it was given; it reads
 * and writes no files itself. A command on a copy goes through mitKopie(): the chosen row is
 * looked up in m_liste, the action runs, its answer goes to the message line and fuellen() fetches
 * the list anew. Row z of the table is entry z of m_liste, and gewaehlt() rests on that.
 */
#include "SicherungenDialog.h"

#include "Ausgabe.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QSpinBox* zahlFeld(QWidget* eltern, const char* name, int bis, const QString& einheit) {
    auto* s = new QSpinBox(eltern);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, bis);
    s->setSuffix(einheit);
    return s;
}
} // namespace

// The actions must be complete when handed over: einstellungen, liste and ordner are called before
// the constructor ends.
SicherungenDialog::SicherungenDialog(Dialoge::SicherungsAktionen aktionen, QWidget* eltern)
    : QDialog(eltern), m_aktionen(std::move(aktionen)) {
    setObjectName(QStringLiteral("SicherungenDialog"));
    setWindowTitle(QStringLiteral("Sicherungen"));
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    m_ordner = new QLabel(this);
    m_ordner->setObjectName(QStringLiteral("Ordner"));
    // Plain text, since a label left to itself may take text that looks like markup as rich text;
    // the message line is set the same way.
    m_ordner->setTextFormat(Qt::PlainText);
    m_ordner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_ordner->setWordWrap(true);
    layout->addWidget(m_ordner);

    m_tabelle = new QTableWidget(0, 6, this);
    m_tabelle->setObjectName(QStringLiteral("Kopien"));
    m_tabelle->setHorizontalHeaderLabels({QStringLiteral("Zeit"), QStringLiteral("Anlass"),
                                          QStringLiteral("Sätze"), QStringLiteral("Markiert"),
                                          QStringLiteral("Größe"), QStringLiteral("Prüfung")});
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabelle->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tabelle->setWordWrap(false);
    m_tabelle->verticalHeader()->hide();
    m_tabelle->verticalHeader()->setDefaultSectionSize(m_tabelle->fontMetrics().height() + 6);
    // The cause takes the room left; the figures keep the width they need.
    m_tabelle->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set after the call for all sections, which would otherwise overwrite the mode of this one.
    m_tabelle->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(m_tabelle, 1);

    auto* knoepfe = new QHBoxLayout;
    const auto knopf = [this, knoepfe](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Qt makes push buttons in a dialog autoDefault, so Enter pressed in a number field could
        // start a command; switched off here and for the settings button.
        b->setAutoDefault(false);
        knoepfe->addWidget(b);
        return b;
    };
    m_zurueckholen = knopf("Zurueckholen", QStringLiteral("&Zurückholen"));
    m_speichernUnter = knopf("SpeichernUnter", QStringLiteral("Speichern &unter..."));
    QPushButton* sichern = knopf("JetztSichern", QStringLiteral("&Jetzt sichern"));
    m_entfernen = knopf("Entfernen", QStringLiteral("&Entfernen"));
    knoepfe->addStretch(1);
    layout->addLayout(knoepfe);

    m_meldung = new QLabel(this);
    m_meldung->setObjectName(QStringLiteral("Meldung"));
    m_meldung->setTextFormat(Qt::PlainText);
    m_meldung->setWordWrap(true);
    layout->addWidget(m_meldung);

    // How many copies are kept; turning them off is the way on when none can be made.
    auto* gruppe = new QGroupBox(QStringLiteral("Einstellungen"), this);
    auto* form = new QFormLayout(gruppe);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_an = new QCheckBox(QStringLiteral("&Sicherungen anlegen"), gruppe);
    m_an->setObjectName(QStringLiteral("An"));
    form->addRow(m_an);
    m_neueste = zahlFeld(gruppe, "Neueste", 100000, {});
    form->addRow(QStringLiteral("&Neueste Sicherungen behalten:"), m_neueste);
    m_tage = zahlFeld(gruppe, "Tage", 100000, QStringLiteral(" Tage"));
    form->addRow(QStringLiteral("Dazu die letzte jedes Tages für:"), m_tage);
    m_platz = zahlFeld(gruppe, "PlatzProzent", 100, QStringLiteral(" %"));
    form->addRow(QStringLiteral("Höchstens vom freien &Platz:"), m_platz);
    auto* uebernehmen = new QPushButton(QStringLiteral("Einstellungen &übernehmen"), gruppe);
    uebernehmen->setObjectName(QStringLiteral("EinstellungenUebernehmen"));
    uebernehmen->setAutoDefault(false);
    form->addRow(uebernehmen);
    layout->addWidget(gruppe);

    auto* unten = new QDialogButtonBox(this);
    unten->addButton(QStringLiteral("S&chließen"), QDialogButtonBox::RejectRole);
    layout->addWidget(unten);

    // The spin boxes clamp a stored value to their range: a platzProzent of 150 would show as 100,
    // and applying the settings would then pass on 100.
    const sicherungen::Einstellungen e = m_aktionen.einstellungen();
    m_an->setChecked(e.an);
    m_neueste->setValue(e.neueste);
    m_tage->setValue(e.tage);
    m_platz->setValue(e.platzProzent);

    connect(m_tabelle, &QTableWidget::itemSelectionChanged, this,
            &SicherungenDialog::knoepfePruefen);
    connect(m_zurueckholen, &QPushButton::clicked, this,
            [this] { mitKopie(m_aktionen.zurueckholen); });
    connect(m_speichernUnter, &QPushButton::clicked, this,
            [this] { mitKopie(m_aktionen.speichernUnter); });
    connect(m_entfernen, &QPushButton::clicked, this, [this] { mitKopie(m_aktionen.entfernen); });
    // Needs no chosen copy and therefore does not go through mitKopie().
    connect(sichern, &QPushButton::clicked, this, [this] {
        melden(m_aktionen.jetztSichern());
        fuellen();
    });
    connect(uebernehmen, &QPushButton::clicked, this, [this] {
        // The values are matched to the fields of Einstellungen by position; three of them are
        // plain numbers, so a swapped pair would still compile. The table is not refilled, since
        // saving settings changes no copy.
        melden(m_aktionen.einstellungenSpeichern(
            {m_an->isChecked(), m_neueste->value(), m_tage->value(), m_platz->value()}));
    });
    connect(unten, &QDialogButtonBox::rejected, this, &QDialog::reject);
    fuellen();
}

// Fetches the list anew and finds the chosen copy again by its path, not its row. If the copy in
// row 2 was chosen and a new one now stands in front, row 3 is selected; if the chosen copy was
// removed, row 0 is.
void SicherungenDialog::fuellen() {
    // Must come before m_liste is replaced, because gewaehlt() looks the selected row up in it.
    const std::optional<sicherungen::Kopie> vorher = gewaehlt();
    m_liste = m_aktionen.liste();
    m_ordner->setText(QStringLiteral("Die Sicherungen liegen in:\n") + m_aktionen.ordner());
    const QLocale deutsch(QLocale::German);
    m_tabelle->clearContents();
    m_tabelle->setRowCount(int(m_liste.size()));
    int auswahl = m_liste.empty() ? -1 : 0;
    for (std::size_t z = 0; z < m_liste.size(); ++z) {
        const Dialoge::Sicherung& s = m_liste[z];
        const auto zelle = [this, z](int spalte, const QString& text, bool zahl) {
            auto* item = new QTableWidgetItem(text);
            if (zahl)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes it when the contents are cleared.
            m_tabelle->setItem(int(z), spalte, item);
        };
        zelle(0, deutsch.toString(s.kopie.zeit, QStringLiteral("dd.MM.yyyy HH:mm:ss")), false);
        zelle(1, sicherungen::anlassText(s.kopie.anlass), false);
        // A copy that cannot be read is listed all the same, so that it can be removed.
        zelle(2, s.saetze < 0 ? QStringLiteral("?") : ausgabe::anzahl(s.saetze), true);
        zelle(3, s.saetze < 0 ? QStringLiteral("?") : ausgabe::anzahl(s.markiert), true);
        // SI units count in steps of 1000: 1500000 bytes read "1,5 MB".
        zelle(4, deutsch.formattedDataSize(s.kopie.groesse, 1, QLocale::DataSizeSIFormat), true);
        // An incomplete copy says so in its row, and what is wrong wherever the pointer rests.
        zelle(5, s.mangel.isEmpty() ? QString() : QStringLiteral("unvollständig"), false);
        if (!s.mangel.isEmpty()) {
            m_tabelle->item(int(z), 5)->setIcon(
                style()->standardIcon(QStyle::SP_MessageBoxWarning));
            // Runs after all cells of the row are set, since item() gives null for a cell without
            // an item.
            for (int spalte = 0; spalte < m_tabelle->columnCount(); ++spalte)
                m_tabelle->item(int(z), spalte)->setToolTip(s.mangel);
        }
        if (vorher && s.kopie.pfad == vorher->pfad)
            auswahl = int(z);
    }
    if (auswahl >= 0)
        m_tabelle->selectRow(auswahl);
    // Called outright, because an empty list or an unchanged selection sends no
    // itemSelectionChanged.
    knoepfePruefen();
}

std::optional<sicherungen::Kopie> SicherungenDialog::gewaehlt() const {
    const QModelIndexList zeilen = m_tabelle->selectionModel()->selectedRows();
    // While fuellen() has replaced m_liste but not yet the table's rows, a selected row may lie
    // past the end of the new list; that counts as no choice.
    if (zeilen.isEmpty() || std::size_t(zeilen.front().row()) >= m_liste.size())
        return std::nullopt;
    return m_liste[std::size_t(zeilen.front().row())].kopie;
}

// Only the commands that act on a copy depend on the selection; making a new one stays possible
// with an empty list.
void SicherungenDialog::knoepfePruefen() {
    const bool eine = gewaehlt().has_value();
    for (QPushButton* b : {m_zurueckholen, m_speichernUnter, m_entfernen})
        b->setEnabled(eine);
}

void SicherungenDialog::melden(const QString& text) {
    m_meldung->setText(text);
}

void SicherungenDialog::mitKopie(const std::function<QString(const sicherungen::Kopie&)>& befehl) {
    // A copy of the entry, not a reference into m_liste, which fuellen() replaces below. The list
    // is refilled after a cancelled command too, and its empty answer clears the message line.
    const std::optional<sicherungen::Kopie> k = gewaehlt();
    if (!k)
        return;
    melden(befehl(*k));
    fuellen();
}
