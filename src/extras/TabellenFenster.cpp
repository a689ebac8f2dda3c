/*
 * Shows the listed records as an editable table and runs commands on the selected rows: setting a
 * field, marking as deleted, exporting. An edited cell arrives from the model's schreiben callback
 * in zelleSchreiben(); a command arrives from its QAction through auswahlBefehl(). Both kinds of
 * write go ahead only while the records still hold the bytes the table read, and afterwards the
 * main window is told, whose listing the table follows. Rows are positions in the model while
 * Kartei works with record numbers, so nummerIn() translates between them.
 */
#include "TabellenFenster.h"

#include "Ausgabe.h"
#include "FensterZugang.h"
#include "TabellenModell.h"
#include "catalogue/Preis.h"
#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzText.h"
#include "exchange/Austausch.h"
#include "exchange/Csv.h"
#include "mainwindow/Dialoge.h"
#include "mainwindow/Warten.h"
#include "reports/Bericht.h"

#include <QAction>
#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

namespace {
// A QSettings can be neither copied nor moved; returning the temporary works through C++17's
// guaranteed elision, which a named local would not get.
QSettings einstellungen() {
    return QSettings(QStringLiteral("ORV"), QStringLiteral("orv"));
}
const QString KopfSchluessel = QStringLiteral("Tabelle/Kopf");
} // namespace

// The widgets made here without a parent get one when they are put into the layout or the status
// bar.
TabellenFenster::TabellenFenster(FensterZugang& fenster)
    : QMainWindow(fenster.fenster(), Qt::Window), m_fenster(fenster),
      m_modell(new TabellenModell(fenster.kartei(), this)), m_filter(new QLineEdit),
      m_ansicht(new QTableView), m_status(new QLabel), m_meldung(new QLabel) {
    setObjectName(QStringLiteral("TabellenFenster"));
    setWindowTitle(QStringLiteral("Tabelle"));

    m_filter->setObjectName(QStringLiteral("TabellenFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter: Text in einer beliebigen Spalte"));
    m_filter->setClearButtonEnabled(true);
    connect(m_filter, &QLineEdit::textChanged, m_modell, &TabellenModell::filtern);

    m_ansicht->setObjectName(QStringLiteral("TabellenAnsicht"));
    m_ansicht->setModel(m_modell);
    m_ansicht->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ansicht->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double click shows the record in the main window; F2 or typing edits the cell.
    m_ansicht->setEditTriggers(QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    m_ansicht->setSortingEnabled(true);
    // Section -1 stands for no sort column: the table starts in the model's own order, although
    // enabling sorting sorts by a column at once. A saved header state restored below may bring
    // back a sort column.
    m_ansicht->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_ansicht->horizontalHeader()->setSectionsMovable(true);
    m_ansicht->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ansicht->verticalHeader()->hide();
    // Rows of one height: the view then never measures a million of them.
    m_ansicht->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_ansicht->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_ansicht->setWordWrap(false);
    m_ansicht->setContextMenuPolicy(Qt::ActionsContextMenu);
    const QList<int> breiten{70, 130, 160, 220, 120, 90, 120, 80, 80};
    for (int i = 0; i < breiten.size(); ++i)
        m_ansicht->setColumnWidth(i, breiten[i]);
    // Comes after setModel(), since the header needs its sections before a state can be applied,
    // and after the default widths, which it replaces. With nothing saved, the empty array is
    // rejected and the defaults stay.
    m_ansicht->horizontalHeader()->restoreState(
        einstellungen().value(KopfSchluessel).toByteArray());

    // Columns are hidden and shown from the header's own menu.
    connect(m_ansicht->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& punkt) {
                QHeaderView* kopf = m_ansicht->horizontalHeader();
                QMenu menue(this);
                // i is the logical column, which stays the same when the user moves columns, so
                // title and hidden state belong together.
                for (int i = 0; i < m_modell->columnCount(); ++i) {
                    QAction* a =
                        menue.addAction(m_modell->headerData(i, Qt::Horizontal).toString());
                    a->setCheckable(true);
                    a->setChecked(!kopf->isSectionHidden(i));
                    // Connected after setChecked(), which would otherwise fire toggled while the
                    // menu is still being built.
                    connect(a, &QAction::toggled, kopf,
                            [kopf, i](bool an) { kopf->setSectionHidden(i, !an); });
                }
                menue.exec(kopf->mapToGlobal(punkt));
            });

    auto* mitte = new QWidget;
    auto* spalte = new QVBoxLayout(mitte);
    spalte->setContentsMargins(4, 4, 4, 0);
    spalte->addWidget(m_filter);
    spalte->addWidget(m_ansicht);
    setCentralWidget(mitte);

    auto* leiste = addToolBar(QStringLiteral("Auswahl"));
    leiste->setObjectName(QStringLiteral("TabellenLeiste"));
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    leiste->setMovable(false);
    leiste->addAction(auswahlBefehl("KategorieSetzen", QStringLiteral("Kategorie setzen..."),
                                    &TabellenFenster::kategorieSetzen));
    leiste->addAction(auswahlBefehl("LagerortSetzen", QStringLiteral("Lagerort setzen..."),
                                    &TabellenFenster::lagerortSetzen));
    leiste->addAction(auswahlBefehl("ZustandSetzen", QStringLiteral("Zustand setzen..."),
                                    &TabellenFenster::zustandSetzen));
    QAction* loeschen =
        auswahlBefehl("AlsGeloeschtMarkieren", QStringLiteral("Als gelöscht markieren"),
                      &TabellenFenster::alsGeloeschtMarkieren);
    loeschen->setShortcut(QKeySequence::Delete);
    // Only while the table has the focus: in the filter field and a cell's editor the key
    // deletes text.
    loeschen->setShortcutContext(Qt::WidgetShortcut);
    leiste->addAction(loeschen);
    leiste->addSeparator();
    leiste->addAction(auswahlBefehl("AuswahlCsv", QStringLiteral("Exportieren (CSV)..."),
                                    &TabellenFenster::alsCsv));
    leiste->addAction(auswahlBefehl("AuswahlPdf", QStringLiteral("Als PDF speichern..."),
                                    &TabellenFenster::alsPdf));

    // The outcome of the last command beside the counts: a refusal must be read where the user
    // typed, not only in the main window behind this one.
    m_meldung->setObjectName(QStringLiteral("TabellenMeldung"));
    statusBar()->addWidget(m_meldung, 1);
    m_meldungLoeschen.setSingleShot(true);
    m_meldungLoeschen.setInterval(10000);
    connect(&m_meldungLoeschen, &QTimer::timeout, m_meldung, &QLabel::clear);
    m_status->setObjectName(QStringLiteral("TabellenStatus"));
    statusBar()->addPermanentWidget(m_status);

    // The model hands an edited cell over here and learns whether it was stored. The closure holds
    // this window, so the destructor takes it away again.
    m_modell->schreiben = [this](int zeile, Feld feld, const QString& text) {
        return zelleSchreiben(zeile, feld, text);
    };
    connect(m_modell, &TabellenModell::zeilenErsetzt, this, &TabellenFenster::statusZeigen);
    // A model reset drops the selection without selectionChanged being sent, so the counts need
    // this connection of their own.
    connect(m_modell, &QAbstractItemModel::modelReset, this, &TabellenFenster::statusZeigen);
    connect(m_ansicht->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TabellenFenster::statusZeigen);
    connect(m_ansicht, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        const std::uint32_t nummer = m_modell->nummerIn(i.row());
        m_fenster.ausfuehren(
            [&] { m_fenster.satzZeigen(nummer, QStringLiteral(" Satz angezeigt")); });
    });
    // Connected after restoreState(), so that setting the default widths does not overwrite the
    // saved header. Hiding a column is reported as a resize as well and is thus saved by the same
    // signal.
    connect(m_ansicht->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TabellenFenster::kopfMerken);
    connect(m_ansicht->horizontalHeader(), &QHeaderView::sectionMoved, this,
            &TabellenFenster::kopfMerken);

    resize(1100, 600);
    statusZeigen();
}

TabellenFenster::~TabellenFenster() {
    // An editor still open when the window goes writes nothing: its main window may be going.
    m_modell->schreiben = nullptr;
    // The view still exists here, as child widgets are deleted only after this body, in the base
    // classes. This also saves a changed sort column, for which no signal is connected.
    kopfMerken();
}

void TabellenFenster::kopfMerken() {
    einstellungen().setValue(KopfSchluessel, m_ansicht->horizontalHeader()->saveState());
}

// Turns the selection into ascending row numbers without duplicates: ranges 5 to 6 and 2 to 3 give
// 2, 3, 5, 6. The ranges are walked rather than the selected indexes, of which there is one per
// cell and not one per row.
std::vector<int> TabellenFenster::ausgewaehlt() const {
    std::vector<int> zeilen;
    for (const QItemSelectionRange& r : m_ansicht->selectionModel()->selection())
        for (int z = r.top(); z <= r.bottom(); ++z)
            zeilen.push_back(z);
    std::sort(zeilen.begin(), zeilen.end());
    zeilen.erase(std::unique(zeilen.begin(), zeilen.end()), zeilen.end());
    return zeilen;
}

void TabellenFenster::statusZeigen() {
    const std::vector<int> zeilen = ausgewaehlt();
    QString text = ausgabe::anzahl(qlonglong(m_modell->rowCount()));
    // With a filter that leaves 12 of 340 records the text begins "12 von 340 Datensätze",
    // otherwise "340 Datensätze".
    if (std::size_t(m_modell->rowCount()) != m_modell->gelistet())
        text += QStringLiteral(" von ") + ausgabe::anzahl(qlonglong(m_modell->gelistet()));
    text += QStringLiteral(" Datensätze, ") + ausgabe::anzahl(qlonglong(zeilen.size())) +
            QStringLiteral(" ausgewählt");
    if (!zeilen.empty()) {
        // Waited for only when there are rows to sum, so an empty selection costs no waiting.
        m_modell->indexAbwarten();
        text += QStringLiteral(", ") + summenText(m_modell->summeHundertstel(zeilen),
                                                  QLocale(QLocale::German, QLocale::Germany));
    }
    m_status->setText(text);
    for (QAction* a : m_auswahlBefehle)
        a->setEnabled(!zeilen.empty());
}

void TabellenFenster::meldung(const QString& text) {
    // The texts carry a leading blank for the main window's status line; here it is dropped.
    m_meldung->setText(text.trimmed());
    // Starting a running timer begins its time anew: a message set 8 seconds after another still
    // stays for its full 10 seconds.
    m_meldungLoeschen.start();
    m_fenster.setzeStatus(text);
}

// Reads the record again, replaces the one field in its form texts, checks the form and writes it,
// provided the record is still as the table showed it. The result tells the model whether the cell
// was stored; an error caught by ausfuehren() leaves it false.
bool TabellenFenster::zelleSchreiben(int zeile, Feld feld, const QString& text) {
    Kartei& kartei = m_fenster.kartei();
    // Fetched before the write: these bytes serve the comparison below and are later passed to
    // satzGeschrieben() as the old record.
    const std::optional<TSatz> gezeigt = m_modell->satzIn(zeile);
    const std::uint32_t nummer = m_modell->nummerIn(zeile);
    bool geschrieben = false;
    m_fenster.ausfuehren([&] {
        // The main window's form keeps the record it showed for its own next write; when that
        // is the record written here, it expects the new bytes.
        struct Zurueck {
            Kartei& k;
            std::optional<Kartei::Vorlage> v;
            ~Zurueck() { k.vorlageZurueck(v); }
        } zurueck{kartei, kartei.vorlage()};
        // Makes this record the current one in kartei, whose satz() is compared below; the main
        // window's Vorlage must therefore have been put aside before. The guard gives it back on
        // every way out, an exception included.
        SatzTexte form = kartei.satzLesen(nummer);
        // The starting value is the answer for a failed comparison, which then needs no branch of
        // its own.
        Kartei::Schreiben ergebnis = Kartei::Schreiben::DateiGeaendert;
        QString status;
        // Written only over the bytes the table showed.
        if (gezeigt && m_modell->wieGelesen(zeile, *gezeigt) &&
            std::memcmp(&kartei.satz(), &*gezeigt, SatzGroesse) == 0) {
            form[std::size_t(feld)] = wieImFormular(feld, text);
            // An empty status means that the form was accepted; any other text is the refusal
            // shown to the user. The whole form is checked, not just the edited cell.
            status = Kartei::pruefen(form);
            ergebnis = status.isEmpty() ? kartei.schreibenUeber(nummer, form, QDate::currentDate())
                                        : Kartei::Schreiben::Abgelehnt;
        }
        switch (ergebnis) {
        case Kartei::Schreiben::Geschrieben:
            geschrieben = true;
            if (zurueck.v && zurueck.v->nummer == nummer)
                zurueck.v->bytes = kartei.satz();
            // The record now differs from the bytes the table read, which wieGelesen() compares,
            // so the model must learn of the write before this row is edited again.
            m_modell->zeileGeschrieben(zeile);
            meldung(QStringLiteral(" Satz gespeichert"));
            break;
        case Kartei::Schreiben::Abgelehnt:
            meldung(status);
            break;
        case Kartei::Schreiben::DateiGeaendert:
            meldung(QStringLiteral(" nicht gespeichert"));
            m_fenster.dateiGeaendert(QStringLiteral(" nicht gespeichert"));
            break;
        }
    });
    // Runs in an ausfuehren() of its own: an error while the main window updates itself does not
    // alter that the record was written.
    if (geschrieben && gezeigt) {
        const std::optional<TSatz> neu = m_modell->satzIn(zeile);
        if (neu)
            m_fenster.ausfuehren([&] { m_fenster.satzGeschrieben(nummer, *gezeigt, *neu); });
    }
    // The main window lists objects under their categories: it lists anew, as after its own
    // Speichern, keeping its form. Once the editor is closed, since the table follows the new
    // listing.
    if (geschrieben && (feld == Feld::Objekt || feld == Feld::Kategorie))
        QTimer::singleShot(0, this, [this] {
            // The empty list names no record, since satzGeschrieben() has already reported this
            // one. With this window as the timer's context, the call is dropped if the window is
            // gone by then.
            m_fenster.ausfuehren([this] { m_fenster.mehrereGeschrieben({}); });
        });
    return geschrieben;
}

// Makes an action that starts disabled, is switched by statusZeigen() through m_auswahlBefehle,
// and runs its method inside ausfuehren(), where exceptions such as that of gezeigteSaetze() end
// the command.
QAction* TabellenFenster::auswahlBefehl(const char* name, const QString& text,
                                        void (TabellenFenster::*befehl)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, befehl] {
        // An editor open in the current cell goes first, so that it does not stay over a record
        // the command changes.
        m_ansicht->closePersistentEditor(m_ansicht->currentIndex());
        m_fenster.ausfuehren([&] { (this->*befehl)(); });
    });
    // The view's context menu is made of its own actions, and the Delete shortcut, limited to the
    // widget's focus, needs the view to hold the action.
    m_ansicht->addAction(a);
    m_auswahlBefehle.push_back(a);
    return a;
}

// Pairs the number of each selected row with its bytes, in ascending row order. A row that can no
// longer be read throws instead of being skipped, so the result has one entry for each row of
// ausgewaehlt().
std::vector<Kartei::GezeigterSatz> TabellenFenster::gezeigteSaetze() const {
    std::vector<Kartei::GezeigterSatz> saetze;
    for (const int z : ausgewaehlt()) {
        const std::optional<TSatz> s = m_modell->satzIn(z);
        if (!s)
            throw OrvFehler(QStringLiteral("Die Datei wurde inzwischen gekürzt; die Auswahl ist "
                                           "nicht mehr ganz in ihr."));
        saetze.push_back({m_modell->nummerIn(z), *s});
    }
    return saetze;
}

// Returns, in ascending order, the numbers of the records that differ from what the table read;
// empty means the write may go on. Entry i is paired with row i of a fresh ausgewaehlt(), so the
// selection must be the one saetze was made from. For rows 2, 5, 9 with the numbers 40, 12, 31,
// entry 1 is checked against row 5 and reported as 12.
std::vector<std::uint32_t>
TabellenFenster::geaenderteSaetze(const std::vector<Kartei::GezeigterSatz>& saetze) const {
    // The view of the file shows another program's writes at once: what the table read is
    // kept as a checksum per row.
    std::vector<std::uint32_t> geaendert;
    const std::vector<int> zeilen = ausgewaehlt();
    for (std::size_t i = 0; i < saetze.size(); ++i)
        if (!m_modell->wieGelesen(zeilen[i], saetze[i].bytes))
            geaendert.push_back(saetze[i].nummer);
    std::sort(geaendert.begin(), geaendert.end());
    return geaendert;
}

void TabellenFenster::mehrereSetzen(Feld feld) {
    // Read before the dialog opens, so that the bytes shown when the user chose the command are
    // the ones that may be overwritten.
    const std::vector<Kartei::GezeigterSatz> saetze = gezeigteSaetze();
    if (saetze.empty())
        return;
    const QString name = feldName(feld);
    const std::optional<QString> text = m_fenster.dialoge().textWaehlen(
        name + QStringLiteral(" setzen"),
        QStringLiteral("%1 für %2:")
            .arg(name, saetze.size() == 1 ? QStringLiteral("den ausgewählten Datensatz")
                                          : ausgabe::anzahl(qlonglong(saetze.size())) +
                                                QStringLiteral(" Datensätze")),
        m_modell->werte(feld));
    if (!text) {
        meldung(QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    // Checked after the dialog, which may stay open while another program writes. One changed
    // record is enough to leave the whole selection unwritten.
    if (std::vector<std::uint32_t> g = geaenderteSaetze(saetze); !g.empty()) {
        mengeGemeldet({Kartei::Schreiben::DateiGeaendert, {}, std::move(g), 0, {}}, {});
        return;
    }
    FortschrittsAnzeige anzeige(this, QStringLiteral("Datensätze werden geändert ..."));
    const Kartei::Mengenergebnis ergebnis = m_fenster.kartei().mehrereAendern(
        saetze, feld, *text, QDate::currentDate(), anzeige.melden());
    anzeige.schliessen();
    mengeGemeldet(ergebnis, QStringLiteral(" geändert"));
}

// Follows the same order as mehrereSetzen(): read the rows, ask, compare, write, report.
void TabellenFenster::alsGeloeschtMarkieren() {
    const std::vector<Kartei::GezeigterSatz> saetze = gezeigteSaetze();
    if (saetze.empty())
        return;
    const QString frage =
        saetze.size() == 1
            ? QStringLiteral("Soll der ausgewählte Datensatz als gelöscht markiert werden?")
            : QStringLiteral("Sollen die %1 ausgewählten Datensätze als gelöscht markiert werden?")
                  .arg(ausgabe::anzahl(qlonglong(saetze.size())));
    if (!m_fenster.dialoge().frage(frage)) {
        meldung(QStringLiteral(" nicht gelöscht"));
        return;
    }
    if (std::vector<std::uint32_t> g = geaenderteSaetze(saetze); !g.empty()) {
        mengeGemeldet({Kartei::Schreiben::DateiGeaendert, {}, std::move(g), 0, {}}, {});
        return;
    }
    FortschrittsAnzeige anzeige(this, QStringLiteral("Datensätze werden markiert ..."));
    const Kartei::Mengenergebnis ergebnis =
        m_fenster.kartei().mehrereLoeschen(saetze, anzeige.melden());
    anzeige.schliessen();
    mengeGemeldet(ergebnis, QStringLiteral(" als gelöscht markiert"));
}

// Reports the outcome of both commands on the selection. A refusal only shows its text; the other
// two cases also have the main window list anew. getan ends the success message and is not used
// otherwise, so callers with a changed file pass it empty.
void TabellenFenster::mengeGemeldet(const Kartei::Mengenergebnis& ergebnis, const QString& getan) {
    Kartei& kartei = m_fenster.kartei();
    switch (ergebnis.ergebnis) {
    case Kartei::Schreiben::Abgelehnt:
        meldung(ergebnis.ablehnung);
        return;
    case Kartei::Schreiben::DateiGeaendert: {
        // The numbers the user can look up, a few of them: a replaced file may differ in all.
        constexpr std::size_t Gezeigt = 20;
        // Of 25 changed records the first 20 numbers are named, followed by "… (25 in allen)"; up
        // to 20 are named in full. With no numbers the text below says that the file was replaced
        // or shortened.
        QStringList nummern;
        for (std::size_t i = 0; i < std::min(Gezeigt, ergebnis.geaendert.size()); ++i)
            nummern << ausgabe::anzahl(qlonglong(ergebnis.geaendert[i]));
        if (ergebnis.geaendert.size() > Gezeigt)
            nummern << QStringLiteral("… (%1 in allen)")
                           .arg(ausgabe::anzahl(qlonglong(ergebnis.geaendert.size())));
        // Comes before the box, whose text says that the list has been read anew.
        m_fenster.mehrereGeschrieben(ergebnis.geaendert);
        meldung(QStringLiteral(" nicht geändert"));
        m_fenster.dialoge().information(
            QStringLiteral("Die Datei ") + kartei.dateiName() +
            QStringLiteral(" wurde inzwischen von einem anderen Programm verändert.\n") +
            (nummern.isEmpty() ? QStringLiteral("Sie wurde ersetzt oder gekürzt.\n")
                               : QStringLiteral("Geändert sind die Datensätze Nr. ") +
                                     nummern.join(QStringLiteral(", ")) + QStringLiteral(".\n")) +
            QStringLiteral("Es wurde nichts geschrieben, die Liste ist neu eingelesen."));
        return;
    }
    case Kartei::Schreiben::Geschrieben: {
        // Categories and places may have changed: the main window lists anew, the table follows.
        std::vector<std::uint32_t> geaendert;
        // The numbers of the written records come from the last step in kartei's history. If that
        // is not a step over several records, the list stays empty and the main window is told all
        // the same.
        if (const Kartei::Schritt* s = kartei.letzterSchritt();
            s && s->art == Kartei::Schritt::Art::Mehrere)
            for (const Kartei::Schritt::Satzpaar& p : s->mehrere)
                geaendert.push_back(p.nummer);
        m_fenster.mehrereGeschrieben(geaendert);
        // Three written records and the ending " geändert" give " 3 Datensätze geändert"; a count
        // of 1 takes the singular.
        meldung(QStringLiteral(" ") + ausgabe::anzahl(qlonglong(ergebnis.geschrieben)) +
                (ergebnis.geschrieben == 1 ? QStringLiteral(" Datensatz")
                                           : QStringLiteral(" Datensätze")) +
                getan);
        return;
    }
    }
}

void TabellenFenster::alsCsv() {
    // Read before the target is asked for, so the file gets the records as they were when the
    // command was started.
    const std::vector<Kartei::GezeigterSatz> saetze = gezeigteSaetze();
    const QString vorschlag =
        ausgabe::nebenDerDatei(m_fenster.kartei().dateiName(), QStringLiteral(".csv"));
    const std::optional<QString> ziel =
        m_fenster.gewaehlt(m_fenster.dialoge().tabelleSpeichern(vorschlag));
    if (!ziel) {
        meldung(QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    if (!ausgabe::ueberschreibenErlaubt(m_fenster, *ziel))
        return;
    {
        // Lives only in this inner block and so ends before the information box opens.
        Warten warten;
        // The export's own format, the selection in the table's order.
        dateibefehle::schreibeSicher(*ziel, [&](const dateibefehle::Schreiber& schreiben) {
            // The UTF-8 byte order mark comes first, by which spreadsheet programs recognise the
            // encoding and show umlauts correctly.
            QByteArray puffer =
                QByteArrayLiteral("\xEF\xBB\xBF") + csv::zeile(austausch::kopf()).toUtf8();
            for (const auto& [nummer, satz] : saetze) {
                csv::satzZeile(nummer, reinterpret_cast<const char*>(&satz), puffer);
                // Handed on once it passes 1 MiB (1048576 bytes), so that a large selection is not
                // built up whole in memory. The rest follows after the loop and is empty if the
                // last record caused a write.
                if (puffer.size() > (1 << 20)) {
                    schreiben(puffer);
                    puffer.clear();
                }
            }
            schreiben(puffer);
        });
    }
    meldung(QStringLiteral(" Tabelle exportiert"));
    m_fenster.dialoge().information(QStringLiteral("Tabelle ") + *ziel + QStringLiteral("\n mit ") +
                                    ausgabe::anzahl(qlonglong(saetze.size())) +
                                    QStringLiteral(" Sätzen geschrieben."));
}

void TabellenFenster::alsPdf() {
    const std::vector<Kartei::GezeigterSatz> saetze = gezeigteSaetze();
    const std::optional<QString> ziel = ausgabe::pdfZiel(m_fenster, {});
    if (!ziel)
        return;
    const QString titel = QStringLiteral("Inventarliste");
    bericht::Kopf kopf = bericht::kopfFuer(m_fenster.kartei(), titel, QDate::currentDate());
    kopf.auswahl = ausgabe::anzahl(qlonglong(saetze.size())) +
                   QStringLiteral(" ausgewählte Datensätze der Tabelle");
    // The same sum as in the status line, made from the selection that saetze was read from, so
    // that total and listed records agree.
    const double summe = m_modell->summeHundertstel(ausgewaehlt());
    ausgabe::pdfSchreiben(m_fenster, *ziel, bericht::listenLayout(), titel,
                          [&](QPainter& maler, const bericht::Fortschritt& fortschritt) {
                              // The drawing code gets a function that hands it number and bytes of
                              // each record in table order, and the record count separately; it
                              // needs to know nothing of the selection.
                              bericht::listeMalen(
                                  [&](const bericht::SatzEmpfang& satz) {
                                      for (const auto& [nummer, s] : saetze)
                                          satz(nummer, s);
                                  },
                                  std::int64_t(saetze.size()), summe, maler, kopf, fortschritt);
                          });
}
