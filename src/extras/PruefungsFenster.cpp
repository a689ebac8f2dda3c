/*
 * Checks the data file on a worker thread and shows the findings in a tree, from which records can
 * be opened, put in a table or given one common category. pruefen() ends an earlier check and
 * starts the thread under a new generation number. The thread leaves its outcome under m_mutex and
 * queues uebernehmen(), which hands it to the model on the interface thread; the model's reset
 * then renews the spans and buttons. A merge compares the records with the findings before it
 * writes, and a new check follows it.
 */
#include "PruefungsFenster.h"

#include "Ausgabe.h"
#include "FensterZugang.h"
#include "PruefungsModell.h"
#include "TabellenFenster.h"
#include "TabellenModell.h"
#include "datafile/EAFehler.h"
#include "mainwindow/Dialoge.h"
#include "mainwindow/Warten.h"

#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using datenpruefung::Art;

PruefungsFenster::PruefungsFenster(FensterZugang& fenster)
    : QWidget(fenster.fenster(), Qt::Window), m_fenster(fenster),
      m_modell(new PruefungsModell(this)), m_baum(new QTreeView), m_status(new QLabel),
      m_tabelle(new QPushButton(QStringLiteral("In Tabelle zeigen"))),
      m_zusammenfuehren(new QPushButton(QStringLiteral("Zusammenführen..."))),
      m_neu(new QPushButton(QStringLiteral("Neu prüfen"))) {
    setObjectName(QStringLiteral("DatenpruefungFenster"));
    setWindowTitle(QStringLiteral("Datenprüfung – ") +
                   QFileInfo(fenster.kartei().dateiName()).fileName());

    m_status->setObjectName(QStringLiteral("DatenpruefungStatus"));
    m_baum->setObjectName(QStringLiteral("DatenpruefungBaum"));
    m_baum->setModel(m_modell);
    // Rows of one height: a group of a million records is never measured row by row.
    m_baum->setUniformRowHeights(true);
    m_baum->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_baum->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_baum->setAllColumnsShowFocus(true);
    const QList<int> breiten{320, 180, 140, 120, 260};
    for (int i = 0; i < breiten.size(); ++i)
        m_baum->setColumnWidth(i, breiten[i]);
    m_tabelle->setObjectName(QStringLiteral("InTabelleZeigen"));
    m_zusammenfuehren->setObjectName(QStringLiteral("Zusammenfuehren"));
    m_neu->setObjectName(QStringLiteral("NeuPruefen"));
    auto* schliessen = new QPushButton(QStringLiteral("Schließen"));
    schliessen->setObjectName(QStringLiteral("DatenpruefungSchliessen"));

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addWidget(m_tabelle);
    knoepfe->addWidget(m_zusammenfuehren);
    knoepfe->addStretch();
    knoepfe->addWidget(m_neu);
    knoepfe->addWidget(schliessen);
    auto* spalte = new QVBoxLayout(this);
    spalte->addWidget(m_status);
    spalte->addWidget(m_baum);
    spalte->addLayout(knoepfe);

    connect(m_tabelle, &QPushButton::clicked, this, [this] { inTabelleZeigen(); });
    connect(m_zusammenfuehren, &QPushButton::clicked, this,
            [this] { m_fenster.ausfuehren([this] { zusammenfuehren(); }); });
    connect(m_neu, &QPushButton::clicked, this, [this] { pruefen(); });
    connect(schliessen, &QPushButton::clicked, this, &QWidget::close);
    // This has to come after setModel(), which gives the view a new selection model.
    connect(m_baum->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { knoepfeFolgen(); });
    // The view drops its spans at a reset, so they are set again each time. Its own reset runs
    // first because setModel() connected it earlier.
    connect(m_modell, &QAbstractItemModel::modelReset, this, [this] {
        // A group's and a set's title spans the row.
        for (int g = 0; g < m_modell->rowCount(); ++g) {
            const QModelIndex gruppe = m_modell->index(g, 0);
            m_baum->setFirstColumnSpanned(g, {}, true);
            // The rows under a group are either all sets or all records, so looking at the first
            // one is enough.
            if (m_modell->rowCount(gruppe) > 0 &&
                m_modell->istUeberschrift(m_modell->index(0, 0, gruppe)))
                for (int m = 0; m < m_modell->rowCount(gruppe); ++m)
                    m_baum->setFirstColumnSpanned(m, gruppe, true);
        }
        knoepfeFolgen();
    });
    connect(m_baum, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        // Titles have no record number, so a double click on them opens nothing.
        if (const std::optional<std::uint32_t> n = m_modell->nummer(i))
            m_fenster.ausfuehren(
                [&] { m_fenster.satzZeigen(*n, QStringLiteral(" Satz angezeigt")); });
    });

    resize(1060, 620);
    knoepfeFolgen();
    pruefen();
}

// The thread uses the mutex and the result fields of this object, so it must have ended before
// they are destroyed. A takeover still queued is dropped by Qt together with the window.
PruefungsFenster::~PruefungsFenster() {
    anhalten();
}

// Asks a running check to stop and blocks until its thread has ended. The flag is cleared only
// after the join, or the thread might never see it. The join is also needed before m_pruefung is
// assigned again: assigning to a joinable std::thread terminates the program.
void PruefungsFenster::anhalten() {
    m_abbrechen = true;
    if (m_pruefung.joinable())
        m_pruefung.join();
    m_abbrechen = false;
}

void PruefungsFenster::pruefen() {
    anhalten();
    // A takeover queued by an earlier check may still wait in the event loop. If that check was
    // number 1 and this one is 2, uebernehmen(1) sees the difference and leaves.
    const std::uint64_t generation = ++m_generation;
    // Path and settings are fetched here and copied into the thread, so that it does not reach
    // into the main window's Kartei.
    const QString pfad = m_fenster.kartei().dateiName();
    const datenpruefung::Vorgaben vorgaben{QDate::currentDate(), datenpruefung::jahreEinstellung()};
    m_status->setText(QStringLiteral("Die Datei wird geprüft ..."));
    m_neu->setEnabled(false);
    knoepfeFolgen(); // no merge on findings that are about to be replaced
    {
        // Discards an outcome of the earlier check that was never taken over.
        const std::lock_guard<std::mutex> sperre(m_mutex);
        m_hatFertig = false;
    }
    // An exception that leaves a thread function ends the program, so the two kinds caught here
    // are turned into a text for the interface thread to show.
    m_pruefung = std::thread([this, pfad, vorgaben, generation] {
        auto ergebnis = std::make_shared<datenpruefung::Ergebnis>();
        QString fehler;
        try {
            *ergebnis = datenpruefung::pruefen(pfad, vorgaben, &m_abbrechen);
        } catch (const OrvFehler& e) {
            fehler = e.meldung();
        } catch (const std::bad_alloc&) {
            fehler = QStringLiteral("Für die Prüfung reicht der Speicher nicht.");
        }
        // Nothing is queued and the button for a new check stays off. That fits both callers of
        // anhalten(): one starts the next check at once, the other is the destructor.
        if (!ergebnis->vollstaendig && fehler.isEmpty())
            return; // cancelled
        {
            const std::lock_guard<std::mutex> sperre(m_mutex);
            m_fertig = std::move(ergebnis);
            m_fehler = fehler;
            m_hatFertig = true;
        }
        // Widgets and model may be touched on the interface thread only, hence the queued call.
        QMetaObject::invokeMethod(
            this, [this, generation] { uebernehmen(generation); }, Qt::QueuedConnection);
    });
}

// Takes the outcome over directly after the join instead of waiting for the event loop. The call
// the thread has queued still arrives later, finds m_hatFertig false and does nothing.
void PruefungsFenster::abwarten() {
    if (!m_pruefung.joinable())
        return;
    const Warten warten;
    m_pruefung.join();
    uebernehmen(m_generation);
}

void PruefungsFenster::uebernehmen(std::uint64_t generation) {
    if (generation != m_generation)
        return;
    std::shared_ptr<datenpruefung::Ergebnis> ergebnis;
    QString fehler;
    {
        const std::lock_guard<std::mutex> sperre(m_mutex);
        if (!m_hatFertig)
            return;
        m_hatFertig = false;
        ergebnis = std::move(m_fertig);
        fehler = m_fehler;
    }
    // The enabled button also stands for "no check is running" in knoepfeFolgen(), so it is
    // switched on before either path below has the buttons updated.
    m_neu->setEnabled(true);
    // After a failure the model is left alone, so the earlier findings stay in the tree.
    if (!fehler.isEmpty()) {
        knoepfeFolgen();
        m_status->setText(QStringLiteral("Die Prüfung ist gescheitert: ") + fehler);
        m_fenster.dialoge().fehler(QStringLiteral("Die Datei ") + m_fenster.kartei().dateiName() +
                                   QStringLiteral(" konnte nicht geprüft werden:\n") + fehler);
        return;
    }
    // Counts the groups that have at least one record: groups of 0, 5 and 2 records give 2.
    int gruppen = 0;
    for (const datenpruefung::Gruppe& g : ergebnis->gruppen)
        gruppen += !g.saetze.empty();
    m_status->setText(ausgabe::anzahl(qlonglong(ergebnis->geprueft)) +
                      (ergebnis->geprueft == 1 ? QStringLiteral(" Satz geprüft")
                                               : QStringLiteral(" Sätze geprüft")) +
                      (gruppen == 0 ? QStringLiteral(", keine Befunde.")
                                    : QStringLiteral(", Befunde in %1 von %2 Gruppen.")
                                          .arg(gruppen)
                                          .arg(datenpruefung::ArtAnzahl)));
    // Comes last because the result is moved away here, after the status text has read from it.
    m_modell->setzen(std::move(ergebnis));
}

// The table button needs a row with records behind it. Merging needs a set of category spellings,
// chosen by its title or by one of its records; on the group's own title menge is -1 and the
// button stays off. It is off during a check as well.
void PruefungsFenster::knoepfeFolgen() {
    const QModelIndex i = m_baum->currentIndex();
    m_tabelle->setEnabled(!m_modell->saetzeVon(i).empty());
    const PruefungsModell::Stelle s = m_modell->stelle(i);
    m_zusammenfuehren->setEnabled(m_neu->isEnabled() &&
                                  s.gruppe == int(Art::KategorieSchreibweisen) && s.menge >= 0);
}

void PruefungsFenster::inTabelleZeigen() {
    const QModelIndex i = m_baum->currentIndex();
    // A copy, so the table keeps its records when a later check replaces the findings.
    std::vector<std::uint32_t> saetze = m_modell->saetzeVon(i);
    if (saetze.empty())
        return;
    auto* tabelle = new TabellenFenster(m_fenster);
    // The table window deletes itself when closed; no pointer to it is kept here.
    tabelle->setAttribute(Qt::WA_DeleteOnClose);
    tabelle->setWindowTitle(QStringLiteral("Tabelle – ") + m_modell->titelVon(i));
    tabelle->modell().saetzeFestlegen(std::move(saetze));
    tabelle->show();
    tabelle->raise();
    tabelle->activateWindow();
}

// Gives all records of the chosen set one category. The steps keep their order: choose the text,
// read the records, compare them with the findings, write, list again, check again. One changed
// record is enough to stop the whole merge before writing.
void PruefungsFenster::zusammenfuehren() {
    const QModelIndex i = m_baum->currentIndex();
    const PruefungsModell::Stelle s = m_modell->stelle(i);
    const datenpruefung::Ergebnis* e = m_modell->ergebnis();
    // Tested again although the button follows the same rule, because the index into mengen below
    // relies on it.
    if (!e || s.gruppe != int(Art::KategorieSchreibweisen) || s.menge < 0)
        return;
    const datenpruefung::Menge& menge =
        e->gruppe(Art::KategorieSchreibweisen).mengen[std::size_t(s.menge)];
    QStringList schreibweisen;
    for (const datenpruefung::Menge::Schreibweise& w : menge.schreibweisen)
        schreibweisen << w.text;
    const std::optional<QString> text = m_fenster.dialoge().textWaehlen(
        QStringLiteral("Zusammenführen"),
        QStringLiteral("Welche Kategorie sollen alle %1 Sätze erhalten?")
            .arg(ausgabe::anzahl(qlonglong(menge.saetze.size()))),
        schreibweisen);
    if (!text) {
        m_fenster.setzeStatus(QStringLiteral(" nicht zusammengeführt"));
        return;
    }
    Kartei& kartei = m_fenster.kartei();
    // The records as they are now; one whose category is no longer one of the set's was changed
    // since the check, and then nothing is written.
    const std::vector<Kartei::GezeigterSatz> saetze = kartei.gezeigteSaetze(menge.saetze);
    std::vector<std::uint32_t> geaendert;
    // Each record is compared with its own category at the time of the check. One that went from
    // "Uhr" to "uhr" therefore counts as changed even if both spellings belong to the set, and so
    // does a deleted one.
    for (const Kartei::GezeigterSatz& g : saetze)
        if (feldText(g.bytes, Feld::Kategorie) != e->kategorie(g.nummer) || istGeloescht(g.bytes))
            geaendert.push_back(g.nummer);
    if (!geaendert.empty()) {
        const QString datei = kartei.dateiName();
        // Taken before the sort, so the message names the first change the loop met, which need
        // not be the lowest number.
        const std::uint32_t erster = geaendert.front();
        // The main window still holds the file as it was: it is read anew with the check, or the
        // next try would be refused for the old reading in its turn.
        std::sort(geaendert.begin(), geaendert.end());
        m_fenster.mehrereGeschrieben(geaendert);
        m_fenster.setzeStatus(QStringLiteral(" nicht zusammengeführt"));
        m_fenster.dialoge().information(
            QStringLiteral("Die Datei ") + datei +
            QStringLiteral(" wurde seit der Prüfung verändert (Satz %1).\n").arg(erster) +
            QStringLiteral("Es wurde nichts geschrieben; die Prüfung wird wiederholt."));
        pruefen();
        return;
    }
    FortschrittsAnzeige anzeige(this, QStringLiteral("Datensätze werden geändert ..."));
    // Writes from the very records compared above, not from a second reading.
    const Kartei::Mengenergebnis ergebnis = kartei.mehrereAendern(
        saetze, Feld::Kategorie, *text, QDate::currentDate(), anzeige.melden());
    // Closed by hand so that the progress display is gone before a message box opens.
    anzeige.schliessen();
    switch (ergebnis.ergebnis) {
    // A refusal starts no new check, so the findings stay and the user can try another text.
    case Kartei::Schreiben::Abgelehnt:
        m_fenster.setzeStatus(ergebnis.ablehnung);
        m_fenster.dialoge().fehler(QStringLiteral("Nicht zusammengeführt:\n") +
                                   ergebnis.ablehnung.trimmed());
        return;
    case Kartei::Schreiben::DateiGeaendert:
        m_fenster.dateiGeaendert(QStringLiteral(" nicht zusammengeführt"));
        pruefen();
        return;
    case Kartei::Schreiben::Geschrieben:
        break;
    }
    // Repeats the main window's current selection, so that its list is built from the changed
    // records.
    const Kartei::Auswahl auswahl = kartei.auswahl();
    m_fenster.auflisten(auswahl.text, auswahl.art);
    m_fenster.setzeStatus(ergebnis.geschrieben == 1
                              ? QStringLiteral(" 1 Satz geändert")
                              : QStringLiteral(" %1 Sätze geändert")
                                    .arg(ausgabe::anzahl(qlonglong(ergebnis.geschrieben))));
    // The merged set is still in the tree until this check has replaced the findings.
    pruefen();
}
