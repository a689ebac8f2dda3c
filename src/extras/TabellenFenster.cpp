#include "TabellenFenster.h"

#include "Ausgabe.h"
#include "FensterZugang.h"
#include "TabellenModell.h"
#include "catalogue/Preis.h"
#include "datafile/SatzText.h"
#include "mainwindow/Dialoge.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

namespace {
QSettings einstellungen() {
    return QSettings(QStringLiteral("ORV"), QStringLiteral("orv"));
}
const QString KopfSchluessel = QStringLiteral("Tabelle/Kopf");
} // namespace

TabellenFenster::TabellenFenster(FensterZugang& fenster)
    : QMainWindow(fenster.fenster(), Qt::Window), m_fenster(fenster),
      m_modell(new TabellenModell(fenster.kartei(), this)), m_filter(new QLineEdit),
      m_ansicht(new QTableView), m_status(new QLabel) {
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
    m_ansicht->horizontalHeader()->restoreState(
        einstellungen().value(KopfSchluessel).toByteArray());

    // Columns are hidden and shown from the header's own menu.
    connect(m_ansicht->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& punkt) {
                QHeaderView* kopf = m_ansicht->horizontalHeader();
                QMenu menue(this);
                for (int i = 0; i < m_modell->columnCount(); ++i) {
                    QAction* a =
                        menue.addAction(m_modell->headerData(i, Qt::Horizontal).toString());
                    a->setCheckable(true);
                    a->setChecked(!kopf->isSectionHidden(i));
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
    Q_UNUSED(leiste);

    m_status->setObjectName(QStringLiteral("TabellenStatus"));
    statusBar()->addPermanentWidget(m_status, 1);

    m_modell->schreiben = [this](int zeile, Feld feld, const QString& text) {
        return zelleSchreiben(zeile, feld, text);
    };
    connect(m_modell, &TabellenModell::zeilenErsetzt, this, &TabellenFenster::statusZeigen);
    connect(m_modell, &QAbstractItemModel::modelReset, this, &TabellenFenster::statusZeigen);
    connect(m_ansicht->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TabellenFenster::statusZeigen);
    connect(m_ansicht, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        const std::uint32_t nummer = m_modell->nummerIn(i.row());
        m_fenster.ausfuehren(
            [&] { m_fenster.satzZeigen(nummer, QStringLiteral(" Satz angezeigt")); });
    });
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
    kopfMerken();
}

void TabellenFenster::kopfMerken() {
    einstellungen().setValue(KopfSchluessel, m_ansicht->horizontalHeader()->saveState());
}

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
    if (std::size_t(m_modell->rowCount()) != m_modell->gelistet())
        text += QStringLiteral(" von ") + ausgabe::anzahl(qlonglong(m_modell->gelistet()));
    text += QStringLiteral(" Datensätze, ") + ausgabe::anzahl(qlonglong(zeilen.size())) +
            QStringLiteral(" ausgewählt");
    if (!zeilen.empty()) {
        m_modell->indexAbwarten();
        text += QStringLiteral(", ") + summenText(m_modell->summeHundertstel(zeilen),
                                                  QLocale(QLocale::German, QLocale::Germany));
    }
    m_status->setText(text);
    for (QAction* a : m_auswahlBefehle)
        a->setEnabled(!zeilen.empty());
}

void TabellenFenster::meldung(const QString& text) {
    statusBar()->showMessage(text, 8000);
    m_fenster.setzeStatus(text);
}

bool TabellenFenster::zelleSchreiben(int zeile, Feld feld, const QString& text) {
    Kartei& kartei = m_fenster.kartei();
    const std::optional<TSatz> gezeigt = m_modell->satzIn(zeile);
    const std::uint32_t nummer = m_modell->nummerIn(zeile);
    bool geschrieben = false;
    m_fenster.ausfuehren([&] {
        // The main window's form keeps the record it showed for its own next write.
        struct Zurueck {
            Kartei& k;
            std::optional<Kartei::Vorlage> v;
            ~Zurueck() { k.vorlageZurueck(v); }
        } zurueck{kartei, kartei.vorlage()};
        SatzTexte form = kartei.satzLesen(nummer);
        Kartei::Schreiben ergebnis = Kartei::Schreiben::DateiGeaendert;
        QString status;
        // Written only over the bytes the table showed.
        if (gezeigt && std::memcmp(&kartei.satz(), &*gezeigt, SatzGroesse) == 0) {
            form[std::size_t(feld)] = feld == Feld::Beschreibung ? zeilenZumSpeichern(text) : text;
            status = Kartei::pruefen(form);
            ergebnis = status.isEmpty() ? kartei.schreibenUeber(nummer, form, QDate::currentDate())
                                        : Kartei::Schreiben::Abgelehnt;
        }
        switch (ergebnis) {
        case Kartei::Schreiben::Geschrieben:
            geschrieben = true;
            m_modell->zeileGeschrieben(zeile);
            meldung(QStringLiteral(" Satz gespeichert"));
            break;
        case Kartei::Schreiben::Abgelehnt:
            meldung(status);
            break;
        case Kartei::Schreiben::DateiGeaendert:
            m_fenster.dateiGeaendert(QStringLiteral(" nicht gespeichert"));
            break;
        }
    });
    return geschrieben;
}
