/*
 * Shows the deleted records in a table and restores the selected ones under a category, or has all
 * of them removed. The dialog does no file work itself: it reads the list, the proposals and the
 * outcome through the functions in m_aktionen. fuellen loads m_liste and the table together, so a
 * table row is also an index into m_liste. A change of selection runs zeileGewaehlt, which refills
 * the category box, then knopfPruefen, which sets the button and the preview text. After a
 * successful restore the list is loaded again, and the dialog closes once it is empty.
 */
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

#include <algorithm>

// The actions are kept and called for as long as the dialog lives, so whatever they capture must
// outlive it.
GeloeschteDialog::GeloeschteDialog(Dialoge::GeloeschteAktionen aktionen, QWidget* eltern)
    : QDialog(eltern), m_aktionen(std::move(aktionen)) {
    setObjectName(QStringLiteral("GeloeschteDialog"));
    setWindowTitle(QStringLiteral("Gelöschte Datensätze"));
    resize(760, 440);
    auto* layout = new QVBoxLayout(this);
    m_anzahl = new QLabel(this);
    m_anzahl->setObjectName(QStringLiteral("Anzahl"));
    layout->addWidget(m_anzahl);

    // Column 0 holds the record number, which shifts the fields by one: field f stands in column f
    // + 1.
    m_tabelle = new QTableWidget(0, int(FeldAnzahl) + 1, this);
    m_tabelle->setObjectName(QStringLiteral("Geloeschte"));
    m_tabelle->setHorizontalHeaderLabels(
        {QStringLiteral("Nr"), QStringLiteral("Kategorie"), QStringLiteral("Objekt"),
         QStringLiteral("Beschreibung"), QStringLiteral("Verwendung"), QStringLiteral("Zustand"),
         QStringLiteral("Lagerort"), QStringLiteral("Preis"), QStringLiteral("Datum")});
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabelle->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tabelle->setWordWrap(false);
    m_tabelle->verticalHeader()->hide();
    m_tabelle->verticalHeader()->setDefaultSectionSize(m_tabelle->fontMetrics().height() + 6);
    layout->addWidget(m_tabelle, 1);

    auto* zeile = new QHBoxLayout;
    zeile->addWidget(new QLabel(QStringLiteral("Kategorie:"), this));
    m_kategorie = new QComboBox(this);
    m_kategorie->setObjectName(QStringLiteral("Kategorie"));
    m_kategorie->setEditable(true);
    // Without this, pressing Enter would add the typed text to the box's list, among the
    // proposals.
    m_kategorie->setInsertPolicy(QComboBox::NoInsert);
    m_kategorie->lineEdit()->setMaxLength(
        int(FeldBereiche[std::size_t(Feld::Kategorie)].kapazitaet));
    zeile->addWidget(m_kategorie, 1);
    layout->addLayout(zeile);
    m_zuordnung = new QLabel(this);
    m_zuordnung->setObjectName(QStringLiteral("Zuordnung"));
    // The text contains field contents from the file; as plain text, characters such as < are
    // shown and not read as markup.
    m_zuordnung->setTextFormat(Qt::PlainText);
    m_zuordnung->setWordWrap(true);
    m_zuordnung->hide();
    layout->addWidget(m_zuordnung);
    // Why a restore was refused, or what it did; the dialog stays open either way.
    m_meldung = new QLabel(this);
    m_meldung->setObjectName(QStringLiteral("Meldung"));
    m_meldung->setTextFormat(Qt::PlainText);
    layout->addWidget(m_meldung);

    auto* knoepfe = new QDialogButtonBox(this);
    // An ActionRole button does not make the button box emit accepted or rejected, so the dialog
    // stays open until the code closes it.
    m_wiederherstellen =
        knoepfe->addButton(QStringLiteral("&Wiederherstellen"), QDialogButtonBox::ActionRole);
    m_wiederherstellen->setObjectName(QStringLiteral("Wiederherstellen"));
    // Enter in the category restores and keeps the dialog open.
    m_wiederherstellen->setDefault(true);
    QPushButton* entfernen =
        knoepfe->addButton(QStringLiteral("&Endgültig entfernen"), QDialogButtonBox::ActionRole);
    entfernen->setObjectName(QStringLiteral("EndgueltigEntfernen"));
    // Never the button that Enter presses, not even when the focus passes to it.
    entfernen->setAutoDefault(false);
    knoepfe->addButton(QStringLiteral("&Schließen"), QDialogButtonBox::RejectRole);
    layout->addWidget(knoepfe);

    connect(m_tabelle, &QTableWidget::itemSelectionChanged, this, &GeloeschteDialog::zeileGewaehlt);
    connect(m_kategorie, &QComboBox::currentTextChanged, this, &GeloeschteDialog::knopfPruefen);
    connect(m_wiederherstellen, &QPushButton::clicked, this, &GeloeschteDialog::wiederherstellen);
    // Declining the confirmation question makes the action return false, and the dialog stays as
    // it was.
    connect(entfernen, &QPushButton::clicked, this, [this] {
        if (m_aktionen.endgueltigEntfernen())
            accept();
    });
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Comes last because filling the table touches the labels, the category box and the restore
    // button, which must all exist by then.
    fuellen();
}

void GeloeschteDialog::fuellen() {
    // m_liste is replaced before the table is. Selection signals sent while the rows change may
    // therefore meet the new, shorter list, which is why gewaehlteZeilen drops rows beyond its
    // end.
    m_liste = m_aktionen.liste();
    m_anzahl->setText((m_liste.size() == 1 ? QStringLiteral("1 Satz ist")
                                           : QStringLiteral("%1 Sätze sind").arg(m_liste.size())) +
                      QStringLiteral(" als gelöscht markiert. Von der Kategorie ist nur der Text "
                                     "ab dem vierten Zeichen erhalten."));
    m_tabelle->clearContents();
    m_tabelle->setRowCount(int(m_liste.size()));
    for (std::size_t z = 0; z < m_liste.size(); ++z) {
        const Kartei::Geloeschter& g = m_liste[z];
        m_tabelle->setItem(int(z), 0, new QTableWidgetItem(QString::number(g.nummer)));
        for (std::size_t f = 0; f < FeldAnzahl; ++f) {
            QString text = g.texte[f];
            if (Feld(f) == Feld::Kategorie)
                text = QStringLiteral("…") + text;
            m_tabelle->setItem(int(z), int(f) + 1, new QTableWidgetItem(text));
        }
    }
    m_tabelle->resizeColumnsToContents();
    if (!m_liste.empty())
        m_tabelle->selectRow(0);
    // selectRow may already have run this through the signal. The direct call covers an empty
    // list, where no row is selected, so that the box and the button still get their state.
    zeileGewaehlt();
}

std::vector<std::size_t> GeloeschteDialog::gewaehlteZeilen() const {
    std::vector<std::size_t> z;
    for (const QModelIndex& i : m_tabelle->selectionModel()->selectedRows())
        if (std::size_t(i.row()) < m_liste.size())
            z.push_back(std::size_t(i.row()));
    // The selection model does not promise table order. Sorting makes the preview and the restore
    // go through the records from top to bottom.
    std::sort(z.begin(), z.end());
    return z;
}

// The proposals follow the chosen record: the categories it may have been. With several
// chosen, the box starts empty (each record keeps its own proposal) and offers all of theirs.
void GeloeschteDialog::zeileGewaehlt() {
    const std::vector<std::size_t> zeilen = gewaehlteZeilen();
    {
        // Clearing and refilling the box would otherwise send currentTextChanged several times and
        // run knopfPruefen on half-finished contents. It is called once, after the block ends.
        const QSignalBlocker sperre(m_kategorie);
        if (zeilen.size() > 1) {
            QStringList alle;
            // Proposals are merged in table order and without duplicates: A, B from one record and
            // B, C from the next give A, B, C.
            for (const std::size_t z : zeilen)
                for (const QString& v : m_aktionen.vorschlaege(m_liste[z]))
                    if (!alle.contains(v))
                        alle << v;
            m_kategorie->clear();
            m_kategorie->addItems(alle);
            // addItems makes the first entry current. That has to be undone, because any text in
            // the box counts as one category for all selected records, and an empty box as each
            // record's own proposal.
            m_kategorie->setCurrentIndex(-1);
            m_kategorie->setEditText(QString());
            m_kategorie->lineEdit()->setPlaceholderText(
                QStringLiteral("jeder Satz seinen eigenen Vorschlag"));
        } else {
            const int z = m_tabelle->currentRow();
            // clear() also empties the edit line, so the typed text is saved first. It is put back
            // if the box ends up without proposals; otherwise the first proposal takes its place.
            const QString getippt = m_kategorie->currentText();
            m_kategorie->lineEdit()->setPlaceholderText(QString());
            m_kategorie->clear();
            if (z >= 0 && std::size_t(z) < m_liste.size())
                m_kategorie->addItems(m_aktionen.vorschlaege(m_liste[std::size_t(z)]));
            m_kategorie->setCurrentIndex(m_kategorie->count() > 0 ? 0 : -1);
            if (m_kategorie->count() == 0)
                m_kategorie->setEditText(getippt);
        }
    }
    knopfPruefen();
}

// One record needs a category in the box. Several may be restored with an empty box, as their own
// proposals then apply.
void GeloeschteDialog::knopfPruefen() {
    const std::size_t n = gewaehlteZeilen().size();
    m_wiederherstellen->setEnabled(n > 1 || (n == 1 && !m_kategorie->currentText().isEmpty()));
    zuordnungZeigen();
}

// What a restore of several records would write, before the user presses the button.
void GeloeschteDialog::zuordnungZeigen() {
    const std::vector<std::size_t> zeilen = gewaehlteZeilen();
    if (zeilen.size() < 2) {
        m_zuordnung->hide();
        return;
    }
    const QString fuerAlle = m_kategorie->currentText();
    if (!fuerAlle.isEmpty()) {
        m_zuordnung->setText(QStringLiteral("Alle %1 Sätze erhalten die Kategorie „%2“.")
                                 .arg(zeilen.size())
                                 .arg(fuerAlle));
    } else {
        // The preview stays short for large selections: with eight records it names six and ends
        // with "und 2 weitere".
        constexpr std::size_t gezeigt = 6;
        QStringList teile;
        for (std::size_t i = 0; i < zeilen.size() && i < gezeigt; ++i) {
            const Kartei::Geloeschter& g = m_liste[zeilen[i]];
            const QStringList v = m_aktionen.vorschlaege(g);
            // Object and category go in with a single arg call, so a "%3" inside the object's text
            // is not taken for a place marker.
            teile << QStringLiteral("%1 %2 → %3")
                         .arg(g.nummer)
                         .arg(g.texte[std::size_t(Feld::Objekt)],
                              v.isEmpty() ? QStringLiteral("kein Vorschlag") : v.constFirst());
        }
        if (zeilen.size() > gezeigt)
            teile << QStringLiteral("und %1 weitere").arg(zeilen.size() - gezeigt);
        m_zuordnung->setText(QStringLiteral("Jeder Satz erhält seinen eigenen Vorschlag: ") +
                             teile.join(QStringLiteral(", ")));
    }
    m_zuordnung->show();
}

// Asks first where one category would go to several records, then calls the action and shows its
// answer. Where no frage function was supplied, the question is skipped and the category is
// applied to all of them.
void GeloeschteDialog::wiederherstellen() {
    std::vector<Kartei::Geloeschter> gewaehlt;
    for (const std::size_t z : gewaehlteZeilen())
        gewaehlt.push_back(m_liste[z]);
    const QString kategorie = m_kategorie->currentText();
    // One category typed or chosen for several records overrides their own proposals: only
    // when the user says so.
    if (gewaehlt.size() > 1 && !kategorie.isEmpty() && m_aktionen.frage &&
        !m_aktionen.frage(QStringLiteral("Alle %1 gewählten Sätze erhalten die Kategorie „%2“, "
                                         "auch die mit einem anderen Vorschlag.\n\nSollen sie "
                                         "so wiederhergestellt werden?")
                              .arg(gewaehlt.size())
                              .arg(kategorie))) {
        m_meldung->setText(QStringLiteral("Nichts wiederhergestellt."));
        return;
    }
    // An empty answer means success; any other text is the reason shown to the user.
    const QString warum = m_aktionen.wiederherstellen(gewaehlt, kategorie);
    if (!warum.isEmpty()) {
        // The typed category and the selection stay, to be mended and tried again.
        m_meldung->setText(warum);
        return;
    }
    m_meldung->setText(gewaehlt.size() == 1
                           ? QStringLiteral("1 Satz wiederhergestellt.")
                           : QStringLiteral("%1 Sätze wiederhergestellt.").arg(gewaehlt.size()));
    // Reads the list again, so restored records leave the table and the first remaining row is
    // selected. The message set above survives, as fuellen does not touch m_meldung.
    fuellen();
    if (m_liste.empty()) {
        accept();
        return;
    }
    // The restore button may be disabled now; the focus must not pass on to the removal.
    m_tabelle->setFocus();
}
