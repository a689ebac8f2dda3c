/*
 * Shows a stocktaking as a sortable table, takes ticks from keys, buttons and the entry field, and
 * keeps the state on disk while it runs. A tick passes through setzenAn(), which changes
 * m_inventur, refreshes its row and starts a timer; when that runs out, a pool thread writes a
 * copy of the state. The model reads the window's own m_inventur, so exchanging it has to happen
 * inside a model reset. Closing waits for the writer. Finishing writes the protocol, offers the
 * changes that follow from it, and removes the state only if none of them was refused.
 */
#include "InventurFenster.h"

#include "Ausgabe.h"
#include "catalogue/Preis.h"
#include "datafile/SatzText.h"
#include "mainwindow/Dialoge.h"
#include "reports/Bericht.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {
// The columns in the order of the titles in headerData(), so a new one needs its title at the same
// position. Spalten comes last and is therefore their number, 7. Status is the column here; the
// value of a tick is inventur::Status.
enum Spalte { Nr, Objekt, Kategorie, Lagerort, Zustand, Preis, Status, Spalten };
} // namespace

InventurModell::InventurModell(const inventur::Inventur& inventur, QObject* eltern)
    : QAbstractTableModel(eltern), m_inventur(inventur) {}

int InventurModell::rowCount(const QModelIndex& eltern) const {
    return eltern.isValid() ? 0 : int(m_inventur.posten().size());
}

int InventurModell::columnCount(const QModelIndex& eltern) const {
    return eltern.isValid() ? 0 : Spalten;
}

QVariant InventurModell::data(const QModelIndex& index, int rolle) const {
    const inventur::Posten& p = m_inventur.posten().at(std::size_t(index.row()));
    if (rolle == Qt::TextAlignmentRole && (index.column() == Nr || index.column() == Preis))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Sorting: numbers and prices by value.
    if (rolle == Qt::UserRole) {
        if (index.column() == Nr)
            return qulonglong(p.nummer);
        // As text, 100 would sort before 20. A record whose price has no value counts as -1 and so
        // comes before a price of 0 in ascending order.
        if (index.column() == Preis)
            return qlonglong(p.preisHundertstel().value_or(-1));
        // The other columns sort by the text they show.
        rolle = Qt::DisplayRole;
    }
    if (rolle != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Nr:
        return QString::number(p.nummer);
    case Objekt:
        return p.inDatei ? einzeilig(feldText(p.satz, Feld::Objekt))
                         : QStringLiteral("(nicht mehr in der Datei)");
    case Kategorie:
        return einzeilig(feldText(p.satz, Feld::Kategorie));
    case Lagerort:
        return einzeilig(feldText(p.satz, Feld::LagerOrt));
    case Zustand:
        return einzeilig(feldText(p.satz, Feld::Zustand));
    case Preis:
        return einzeilig(feldText(p.satz, Feld::Preis));
    case Status:
        // A changed record says so in place of its status, whichever status it has.
        if (p.geaendert)
            return QStringLiteral("geändert");
        if (p.status == inventur::Status::Anderswo)
            return QString(QStringLiteral("anderswo: ") + p.ort);
        return inventur::statusWort(p.status);
    default:
        return {};
    }
}

QVariant InventurModell::headerData(int abschnitt, Qt::Orientation o, int rolle) const {
    if (o != Qt::Horizontal || rolle != Qt::DisplayRole)
        return {};
    static const std::array<QString, Spalten> namen{
        QStringLiteral("Nr"),       QStringLiteral("Objekt"),  QStringLiteral("Kategorie"),
        QStringLiteral("Lagerort"), QStringLiteral("Zustand"), QStringLiteral("Preis"),
        QStringLiteral("Status")};
    return namen.at(std::size_t(abschnitt));
}

// The row is a position in posten(), not in the sorted table. The proxy passes the change on and
// may move the row when the table is sorted by status.
void InventurModell::zeileGeaendert(std::size_t zeile) {
    Q_EMIT dataChanged(index(int(zeile), 0), index(int(zeile), Spalten - 1));
}

// The exchange runs between the two halves of the reset, so the views drop their old indexes
// instead of reading rows that may no longer exist. The selection is lost with them, and no row
// can be ticked until the user chooses one again.
void InventurModell::allesNeu(const std::function<void()>& aendern) {
    beginResetModel();
    aendern();
    endResetModel();
}

// What the window and the writing thread share, held by a shared_ptr from both sides. The mutex
// guards the other members. naechster is the newest state still to be written, laeuft says that a
// task is working, and fertig is signalled when laeuft falls back to false. fehler is the outcome
// of the last write, empty after a success.
struct InventurFenster::Schreiber {
    std::mutex m;
    std::condition_variable fertig;
    bool laeuft = false;
    std::optional<inventur::Stand> naechster;
    QString fehler;
};

// The state's path is taken from m_inventur because the parameter of nearly the same name has been
// moved from by then. Members are initialised in the order of their declaration, so m_inventur has
// to be declared before m_zustand. The lock is kept as a member for as long as the window exists.
InventurFenster::InventurFenster(FensterZugang& fenster, inventur::Inventur inventur,
                                 inventur::Sperre sperre, QWidget* eltern)
    : QDialog(eltern), m_fenster(fenster), m_inventur(std::move(inventur)),
      m_zustand(inventur::zustandsPfad(m_inventur.datendatei())),
      m_schreiber(std::make_shared<Schreiber>()), m_sperre(std::move(sperre)) {
    setObjectName(QStringLiteral("InventurFenster"));
    setWindowTitle(QStringLiteral("Inventur: ") + m_inventur.umfang().beschreibung());
    resize(860, 520);

    m_modell = new InventurModell(m_inventur, this);
    m_sortiert = new QSortFilterProxyModel(this);
    m_sortiert->setSourceModel(m_modell);
    m_sortiert->setSortRole(Qt::UserRole);
    m_sortiert->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_tabelle = new QTableView(this);
    m_tabelle->setObjectName(QStringLiteral("InventurTabelle"));
    m_tabelle->setModel(m_sortiert);
    m_tabelle->setSortingEnabled(true);
    m_tabelle->sortByColumn(Nr, Qt::AscendingOrder);
    m_tabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->verticalHeader()->hide();
    m_tabelle->horizontalHeader()->setStretchLastSection(true);
    m_tabelle->installEventFilter(this);
    connect(m_tabelle, &QTableView::doubleClicked, this,
            [this] { setzen(inventur::Status::Vorhanden); });

    m_erfassen = new QLineEdit(this);
    m_erfassen->setObjectName(QStringLiteral("Erfassen"));
    m_erfassen->setPlaceholderText(QStringLiteral("Satznummer oder Objekt, dann Enter"));
    connect(m_erfassen, &QLineEdit::returnPressed, this, [this] { erfassen(); });
    m_ort = new QLineEdit(this);
    m_ort->setObjectName(QStringLiteral("NeuerOrt"));
    m_ort->setPlaceholderText(QStringLiteral("für „anderswo“"));
    auto* erfassenName = new QLabel(QStringLiteral("&Erfassen:"), this);
    erfassenName->setBuddy(m_erfassen);
    auto* ortName = new QLabel(QStringLiteral("Neuer &Ort:"), this);
    ortName->setBuddy(m_ort);

    m_zaehler = new QLabel(this);
    m_zaehler->setObjectName(QStringLiteral("Zaehler"));
    m_meldung = new QLabel(this);
    m_meldung->setObjectName(QStringLiteral("Meldung"));

    const auto knopf = [this](const char* name, const QString& text, auto wirkung) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // In a dialog, Enter in a text field would otherwise press an auto-default button, and
        // Enter in the entry field is meant to record a number or object only.
        b->setAutoDefault(false);
        // Run through the main window, so that an error thrown by the action, as abschliessen()
        // does, ends in the error box and not in Qt's event loop.
        connect(b, &QPushButton::clicked, this, [this, wirkung] { m_fenster.ausfuehren(wirkung); });
        return b;
    };
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addWidget(knopf("Vorhanden", QStringLiteral("Vorhanden (Leertaste)"),
                             [this] { setzen(inventur::Status::Vorhanden); }));
    knoepfe->addWidget(
        knopf("Fehlt", QStringLiteral("Fehlt (F)"), [this] { setzen(inventur::Status::Fehlt); }));
    knoepfe->addWidget(knopf("Anderswo", QStringLiteral("Anderswo (A)"),
                             [this] { setzen(inventur::Status::Anderswo); }));
    knoepfe->addWidget(
        knopf("Offen", QStringLiteral("Offen (O)"), [this] { setzen(inventur::Status::Offen); }));
    knoepfe->addStretch();
    knoepfe->addWidget(
        knopf("Abschliessen", QStringLiteral("Abschließen..."), [this] { abschliessen(); }));

    auto* eingabe = new QHBoxLayout;
    eingabe->addWidget(erfassenName);
    eingabe->addWidget(m_erfassen, 2);
    eingabe->addWidget(ortName);
    eingabe->addWidget(m_ort, 1);
    auto* spalte = new QVBoxLayout(this);
    spalte->addLayout(eingabe);
    spalte->addWidget(m_tabelle);
    spalte->addWidget(m_zaehler);
    spalte->addWidget(m_meldung);
    spalte->addLayout(knoepfe);

    m_takt = new QTimer(this);
    m_takt->setSingleShot(true);
    m_takt->setInterval(300);
    connect(m_takt, &QTimer::timeout, this, [this] { schreibenStarten(); });

    m_tabelle->resizeColumnsToContents();
    zaehlerZeigen();
    m_erfassen->setFocus();
    vormerken(); // a new stocktaking is kept from its start
}

// The body runs before the members are destroyed, so m_sperre is still held until the last write
// is over and no other window can take up a state that is being written. The wait cannot lock up
// with the writer, which only queues its messages to this thread and never waits for it.
InventurFenster::~InventurFenster() {
    std::unique_lock lock(m_schreiber->m);
    m_schreiber->fertig.wait(lock, [this] { return !m_schreiber->laeuft; });
}

std::optional<std::size_t> InventurFenster::aktuelleZeile() const {
    // Only a row the user chose: a row that merely has the keyboard focus, or none after an
    // entry that named several records, ticks nothing.
    const QModelIndex aktuell = m_tabelle->currentIndex();
    if (!aktuell.isValid() || !m_tabelle->selectionModel()->isRowSelected(aktuell.row()))
        return std::nullopt;
    // The table counts rows as sorted, the stocktaking in its own order: sorted by price, row 0 of
    // the table may be entry 5 of posten().
    const QModelIndex i = m_sortiert->mapToSource(aktuell);
    if (!i.isValid())
        return std::nullopt;
    return std::size_t(i.row());
}

void InventurFenster::setzen(inventur::Status status) {
    if (const std::optional<std::size_t> z = aktuelleZeile())
        setzenAn(*z, status);
    else
        m_meldung->setText(QStringLiteral("Bitte zuerst einen Datensatz in der Liste wählen."));
}

// Each tick ends up here, whether it comes from a key, a button, a double click or the entry
// field. zeile is an index into posten(). The refusals come before the change, so a refused tick
// leaves a message and the old status.
void InventurFenster::setzenAn(std::size_t zeile, inventur::Status status) {
    const inventur::Posten& p = m_inventur.posten().at(zeile);
    const QString wer =
        QStringLiteral("Nr ") + QString::number(p.nummer) +
        (p.inDatei ? QStringLiteral(" ") + feldText(p.satz, Feld::Objekt) : QString());
    if (!p.inDatei) {
        m_meldung->setText(wer + QStringLiteral(": nicht mehr in der Datei"));
        return;
    }
    if (status == inventur::Status::Anderswo && m_ort->text().trimmed().isEmpty()) {
        m_meldung->setText(QStringLiteral("Bitte zuerst den neuen Ort eingeben."));
        m_ort->setFocus();
        return;
    }
    // Refused now, not at the very end when the place is to be written into the record.
    if (status == inventur::Status::Anderswo) {
        if (const QString nicht = inventur::ortNichtSpeicherbar(m_ort->text()); !nicht.isEmpty()) {
            m_meldung->setText(QStringLiteral("„") + inventur::eingabeKurz(m_ort->text()) +
                               QStringLiteral("“:") + nicht);
            m_ort->setFocus();
            return;
        }
    }
    // The place field is not emptied afterwards, so several records found in one place can be
    // ticked one after the other without typing it again.
    m_inventur.setzen(zeile, status, m_ort->text());
    m_modell->zeileGeaendert(zeile);
    // The status is read back from the model, so that the message uses the words of the column,
    // for instance "Nr 12 Leiter: anderswo: Keller".
    m_meldung->setText(wer + QStringLiteral(": ") +
                       m_modell->index(int(zeile), Status).data().toString());
    zaehlerZeigen();
    vormerken();
}

// Exactly one hit is ticked as present at once; none or several tick nothing.
void InventurFenster::erfassen() {
    const QString text = m_erfassen->text().trimmed();
    if (text.isEmpty())
        return;
    const std::vector<std::size_t> treffer = m_inventur.finden(text);
    // Dropped before the result is known: aktuelleZeile() accepts selected rows only, so after an
    // entry without a hit a button cannot tick the record of the entry before.
    m_tabelle->clearSelection();
    // The hit is an index into posten() and has to be mapped to its sorted row. The Rows flag
    // selects the row across all columns, which isRowSelected() in aktuelleZeile() asks for.
    const auto zeigen = [this](std::size_t zeile, QItemSelectionModel::SelectionFlags wie) {
        const QModelIndex i = m_sortiert->mapFromSource(m_modell->index(int(zeile), 0));
        m_tabelle->selectionModel()->setCurrentIndex(i, wie | QItemSelectionModel::Rows);
        m_tabelle->scrollTo(i);
    };
    const QString zitat = QStringLiteral("„") + inventur::eingabeKurz(text) + QStringLiteral("“");
    if (treffer.empty()) {
        m_meldung->setText(zitat + QStringLiteral(": kein Satz dieser Inventur"));
    } else if (treffer.size() > 1) {
        // Nothing chosen for the user: the candidates are named and brought into view, and a
        // tick waits for a row the user picks.
        m_tabelle->selectionModel()->clear();
        m_tabelle->scrollTo(m_sortiert->mapFromSource(m_modell->index(int(treffer.front()), 0)));
        QStringList nummern;
        for (const std::size_t t : treffer)
            nummern << QString::number(m_inventur.posten()[t].nummer);
        // If the text is itself a record number of this stocktaking, as "12" may be number 12 and
        // also the name of an object, entering the number again would give the same several hits.
        // The message then points to the list only; otherwise it offers the number as well.
        m_meldung->setText(
            zitat + QStringLiteral(": mehrere Sätze (") + nummern.join(QStringLiteral(", ")) +
            (m_inventur.nummerIndex(text)
                 ? QStringLiteral("), Satznummer und Objekt zugleich; bitte in der Liste wählen")
                 : QStringLiteral("); bitte die Satznummer erfassen oder in der Liste wählen")));
    } else {
        zeigen(treffer.front(), QItemSelectionModel::ClearAndSelect);
        setzenAn(treffer.front(), inventur::Status::Vorhanden);
    }
    // Emptied after a miss too, ready for the next entry; the message quotes what was typed.
    m_erfassen->clear();
}

void InventurFenster::zaehlerZeigen() {
    const inventur::Zaehler z = m_inventur.zaehlen();
    // German, as the protocol and the shell say it, whatever the system's language.
    const QLocale ort(QLocale::German, QLocale::Germany);
    m_zaehler->setText(
        QStringLiteral("geprüft %1 von %2 · vorhanden %3 · fehlt %4 · anderswo %5")
            .arg(z.geprueft)
            .arg(z.gesamt)
            .arg(z.vorhanden)
            .arg(z.fehlt)
            .arg(z.anderswo) +
        (z.geaendert > 0 ? QStringLiteral(" · geändert %1").arg(z.geaendert) : QString()) +
        QStringLiteral(" · Wert fehlend: ") + betragText(z.wertFehlt, ort) +
        (inventur::ohneWertText(z).isEmpty() ? QString()
                                             : QStringLiteral(" · ") + inventur::ohneWertText(z)));
}

void InventurFenster::vormerken() {
    // A running timer is not started again. Ticks at 0, 100 and 200 ms are written together at 300
    // ms; restarting would move that to 500 ms, and steady ticking would put the write off again
    // and again.
    if (!m_takt->isActive())
        m_takt->start();
}

void InventurFenster::schreibenStarten() {
    std::shared_ptr<Schreiber> s = m_schreiber;
    std::lock_guard lock(s->m);
    // Replaces a state still waiting. If A is being written when B and then C arrive, B is dropped
    // and C is written next; nothing is lost, as each state is a complete one.
    s->naechster = m_inventur.stand();
    if (s->laeuft)
        return; // the write under way takes this one next
    s->laeuft = true;
    QPointer<InventurFenster> fenster(this);
    // The task gets copies of the path and of the shared pointer and touches no stocktaking data
    // of the window, which may go on changing meanwhile.
    QThreadPool::globalInstance()->start([s, fenster, pfad = m_zustand] {
        std::unique_lock l(s->m);
        while (s->naechster) {
            // The state is moved out under the mutex and written without it, so the window can
            // hand over a newer one without waiting for the disk.
            const inventur::Stand stand = std::move(*s->naechster);
            s->naechster.reset();
            l.unlock();
            QString fehler;
            try {
                inventur::speichern(pfad, stand);
            } catch (const OrvFehler& e) {
                fehler = e.meldung();
            }
            l.lock();
            // Set after a success as well: the later complete state makes up for an earlier failed
            // write, and sichern() must not report that one any more.
            s->fehler = fehler;
            if (!fehler.isEmpty() && fenster) {
                // The label may be touched only in the window's thread, so the text is queued
                // there. It runs later, when the window may already be gone, hence the second
                // check.
                QMetaObject::invokeMethod(
                    fenster.data(),
                    [fenster, fehler] {
                        if (fenster)
                            fenster->m_meldung->setText(
                                QStringLiteral("Stand nicht gespeichert: ") + fehler);
                    },
                    Qt::QueuedConnection);
            }
        }
        // Still under the mutex that covered the loop's last look at naechster. A new state is
        // therefore either seen by the loop or finds laeuft false and starts a task of its own; it
        // cannot fall between the two.
        s->laeuft = false;
        s->fertig.notify_all();
    });
}

// Brings the pending state to disk without waiting for the timer and blocks until the writer is
// done. An active timer means there is a change not yet handed over. If there is none, the answer
// is the outcome of the last write.
bool InventurFenster::sichern() {
    if (m_takt->isActive()) {
        m_takt->stop();
        schreibenStarten();
    }
    std::unique_lock lock(m_schreiber->m);
    m_schreiber->fertig.wait(lock, [this] { return !m_schreiber->laeuft; });
    return m_schreiber->fehler.isEmpty();
}

// Sees the keys before the table does. The table would otherwise take a letter as the start of a
// search, F jumping to an entry beginning with F. Returning true keeps a used key from it.
bool InventurFenster::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (objekt == m_tabelle && ereignis->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(ereignis);
        // Shift is let through, so a capital F ticks like a small one. With Ctrl, Alt or Meta the
        // key stays the table's: Ctrl+A selects and does not tick as elsewhere.
        if (k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return QDialog::eventFilter(objekt, ereignis);
        std::optional<inventur::Status> s;
        switch (k->key()) {
        case Qt::Key_Space:
            s = inventur::Status::Vorhanden;
            break;
        case Qt::Key_F:
            s = inventur::Status::Fehlt;
            break;
        case Qt::Key_A:
            s = inventur::Status::Anderswo;
            break;
        case Qt::Key_O:
            s = inventur::Status::Offen;
            break;
        default:
            break;
        }
        if (s) {
            m_fenster.ausfuehren([this, s] { setzen(*s); });
            return true;
        }
    }
    return QDialog::eventFilter(objekt, ereignis);
}

// Escape, the close button and accept() all come through here. A state that cannot be saved is
// reported, but the window closes all the same. After a completed finish nothing is saved, since
// that could bring back the removed state file. fehler is read without the mutex because no writer
// is running after sichern().
void InventurFenster::done(int ergebnis) {
    if (!m_abgeschlossen && !sichern())
        m_fenster.dialoge().fehler(QStringLiteral("Der Stand der Inventur konnte nicht "
                                                  "gespeichert werden: ") +
                                   m_schreiber->fehler);
    QDialog::done(ergebnis);
}

// Runs in a fixed order: save the state, compare with the data file, write the protocol, and only
// then offer changes to the records. The comparison has to come before those changes, and the
// protocol describes the file as it was found.
void InventurFenster::abschliessen() {
    Dialoge& d = m_fenster.dialoge();
    const inventur::Zaehler vorher = m_inventur.zaehlen();
    // Of 50 records with 43 checked, 7 are open.
    const std::int64_t offen = vorher.gesamt - vorher.geprueft;
    if (!d.frage(offen > 0 ? QStringLiteral("%1 Datensätze sind noch offen; sie zählen als "
                                            "fehlend.\n\nInventur abschließen?")
                                 .arg(offen)
                           : QStringLiteral("Inventur abschließen?")))
        return;
    // The state stays until the end is through: a failure below loses no tick.
    if (!sichern())
        throw OrvFehler(QStringLiteral("Der Stand der Inventur konnte nicht gespeichert "
                                       "werden: ") +
                        m_schreiber->fehler);
    // The protocol names records by number: a file renumbered or rewritten meanwhile (a
    // compaction from the shell) would make it name the wrong ones.
    if (const std::vector<std::uint32_t> anders = m_inventur.abweichungen(); !anders.empty()) {
        QStringList nummern;
        // At most 20 numbers are named: of 25, the first 20 and an ellipsis.
        for (std::size_t i = 0; i < std::min<std::size_t>(anders.size(), 20); ++i)
            nummern << QString::number(anders[i]);
        if (anders.size() > 20)
            nummern << QStringLiteral("…");
        // The new stocktaking is built from the old one's ticks and path before it replaces it,
        // inside the reset because the table's contents change as a whole.
        m_modell->allesNeu([this] {
            m_inventur =
                inventur::Inventur::fortsetzen(m_inventur.datendatei(), m_inventur.stand());
        });
        zaehlerZeigen();
        // The main window reads its list anew too, and its form gives up typed text only if it
        // shows one of these records.
        m_fenster.mehrereGeschrieben(anders);
        d.information(QStringLiteral("Die Datei ") + m_inventur.datendatei() +
                      QStringLiteral(" wurde seit dem Beginn der Inventur verändert (Datensätze "
                                     "Nr. ") +
                      nummern.join(QStringLiteral(", ")) +
                      QStringLiteral(").\nEs wurde kein Protokoll geschrieben. Die Inventur ist "
                                     "neu eingelesen: geänderte Datensätze sind wieder offen. "
                                     "Bitte prüfen Sie sie und schließen Sie dann erneut ab."));
        return;
    }
    // Finishing is done on a copy. m_inventur, from which the state file is written, still has the
    // open records as open while the dialogs below are answered.
    inventur::Inventur fertig = m_inventur;
    fertig.abschliessen();
    const QDateTime ende = QDateTime::currentDateTime();
    const QFileInfo datei(m_inventur.datendatei());
    // Suggested in the data file's own folder. Only the last ending is cut off: Werkstatt.alt.dat
    // gives "Werkstatt.alt Inventur", followed by the scope's short name and the day as year,
    // month and day.
    const QString name = datei.dir().filePath(
        datei.completeBaseName() + QStringLiteral(" Inventur ") + m_inventur.umfang().kurz() +
        QLatin1Char(' ') + ende.date().toString(Qt::ISODate));
    // A target refused, or one the user would not have replaced, brings the dialog back, as
    // the system's own save dialogs do.
    const auto ziel = [&](const std::function<std::optional<QString>()>& dialog) {
        // Only an accepted target or a cancelled dialog ends the loop. A cancel leaves out just
        // that one document; the other is still offered, and the finish goes on even without
        // either.
        for (;;) {
            const std::optional<QString> gewaehlt = m_fenster.gewaehlt(dialog());
            if (!gewaehlt)
                return gewaehlt;
            try {
                inventur::keinZustand(*gewaehlt, m_inventur.datendatei());
                if (ausgabe::ueberschreibenErlaubt(m_fenster, *gewaehlt))
                    return gewaehlt;
            } catch (const OrvFehler& e) {
                d.fehler(e.meldung());
            }
        }
    };
    // The PDF is written before the table's dialog appears. An error in either leaves the function
    // here, with the list and the state untouched.
    if (const std::optional<QString> pdf =
            ziel([&] { return d.pdfSpeichern(name + QStringLiteral(".pdf")); })) {
        const QString wer = inventur::benutzerName();
        bericht::alsPdf(
            *pdf, bericht::auswertungsLayout(), QStringLiteral("Inventurprotokoll"),
            [&](QPainter& m) { bericht::inventurprotokollMalen(fertig, ende, wer, m); });
    }
    if (const std::optional<QString> csv =
            ziel([&] { return d.tabelleSpeichern(name + QStringLiteral(".csv")); }))
        inventur::csvSchreiben(fertig, *csv);

    // From here the list shows what the protocol says, the open records as missing, so that it
    // agrees with the questions that follow. Should a change below fail, the list is as before,
    // and nothing of the end reaches the state file.
    inventur::Inventur wieVorher = m_inventur;
    m_modell->allesNeu([&] { m_inventur = fertig; });
    zaehlerZeigen();
    try {
        abschliessenFolgen(fertig);
    } catch (...) {
        // The earlier ticks are put back before the error goes on to the error box, so the window
        // behind it shows the stocktaking as it can be continued.
        m_modell->allesNeu([&] { m_inventur = std::move(wieVorher); });
        zaehlerZeigen();
        throw;
    }
}

// Offers the deletion of the missing records and then the new places of those found elsewhere.
// Answering no to a question is not a refusal: allesGetan stays true and the stocktaking still
// counts as finished.
void InventurFenster::abschliessenFolgen(const inventur::Inventur& fertig) {
    Dialoge& d = m_fenster.dialoge();
    const inventur::Zaehler z = fertig.zaehlen();
    Kartei& k = m_fenster.kartei();
    // The state goes only once everything asked for is done: after a refusal the stocktaking
    // can be taken up and finished again.
    bool allesGetan = true;
    // Deals with the three outcomes of a change: records altered by another program, a refusal
    // with its reason, or success with the status text `erledigt`. The first two keep the state.
    // saetze is the number asked for and serves only the wording for one or several records.
    const auto folge = [&](const inventur::Folge& f, std::int64_t saetze, const QString& erledigt) {
        if (!f.geaendert.empty()) {
            allesGetan = false;
            // A sorted copy, as mehrereGeschrieben() expects its numbers in order. The list is
            // read anew before the message, which tells the user that this has been done.
            std::vector<std::uint32_t> anders = f.geaendert;
            std::sort(anders.begin(), anders.end());
            m_fenster.mehrereGeschrieben(anders);
            m_fenster.setzeStatus(QStringLiteral(" Nicht geändert: ein anderes Programm hat "
                                                 "Datensätze inzwischen geändert"));
            QStringList nummern;
            for (std::size_t i = 0; i < std::min<std::size_t>(anders.size(), 20); ++i)
                nummern << QString::number(anders[i]);
            if (anders.size() > 20)
                nummern << QStringLiteral("…");
            d.information(QStringLiteral("Die Datei ") + fertig.datendatei() +
                          QStringLiteral(" wurde inzwischen von einem anderen Programm verändert "
                                         "(Datensätze Nr. ") +
                          nummern.join(QStringLiteral(", ")) + QStringLiteral(").\n") +
                          (saetze == 1 ? QStringLiteral("Der Datensatz wurde nicht geschrieben")
                                       : QStringLiteral("Keiner der %1 Datensätze wurde "
                                                        "geschrieben")
                                             .arg(saetze)) +
                          QStringLiteral(", die Liste ist neu eingelesen."));
        } else if (!f.ablehnung.isEmpty()) {
            allesGetan = false;
            d.fehler(f.ablehnung);
        } else {
            // The main window lists anew, its total with it.
            if (f.geschrieben > 0) {
                // The numbers come from the data file's last step, which holds a pair for each
                // record written. Without such a step the vector stays empty: the list is still
                // read anew, but the form is not told that its record changed.
                std::vector<std::uint32_t> geschrieben;
                if (const Kartei::Schritt* s = k.letzterSchritt();
                    s && s->art == Kartei::Schritt::Art::Mehrere)
                    for (const Kartei::Schritt::Satzpaar& p : s->mehrere)
                        geschrieben.push_back(p.nummer);
                m_fenster.mehrereGeschrieben(geschrieben);
            }
            m_fenster.setzeStatus(erledigt);
        }
    };
    // Counted from the finished copy: 2 records ticked as missing and 7 left open are offered here
    // as 9.
    if (z.fehlt > 0 &&
        d.frage(QStringLiteral("Die %1 fehlenden Datensätze als gelöscht markieren?\n\n"
                               "Vorher wird eine Sicherung angelegt; Rückgängig nimmt es zurück.")
                    .arg(z.fehlt)))
        folge(inventur::fehlendeLoeschen(k, fertig), z.fehlt,
              QStringLiteral(" %1 fehlende Datensätze als gelöscht markiert").arg(z.fehlt));
    // Not asked after a refused deletion: the stocktaking stays open then, and the places are
    // offered when it is finished again.
    if (allesGetan && z.anderswo > 0 &&
        d.frage(QStringLiteral("Bei den %1 anderswo gefundenen Datensätzen den neuen Lagerort "
                               "eintragen?\n\nVorher wird eine Sicherung angelegt; Rückgängig "
                               "nimmt es zurück.")
                    .arg(z.anderswo)))
        folge(inventur::orteSetzen(k, fertig, QDate::currentDate()), z.anderswo,
              QStringLiteral(" Lagerort von %1 Datensätzen eingetragen").arg(z.anderswo));
    if (!allesGetan) {
        d.information(QStringLiteral("Der Stand der Inventur bleibt erhalten: Inventur... setzt "
                                     "sie fort, und sie lässt sich erneut abschließen."));
        // m_abgeschlossen stays false, so done() calls sichern(). With no tick since the save at
        // the beginning no timer is running and nothing is written: the file keeps the open
        // records as open, although the list shows them as missing.
        accept();
        return;
    }
    // A file that cannot be removed is reported, but the stocktaking still ends, its changes being
    // made already.
    if (!inventur::entfernen(m_zustand))
        d.fehler(QStringLiteral("Der Stand der Inventur ") + m_zustand +
                 QStringLiteral(" konnte nicht entfernt werden."));
    // Set before accept(), which calls done() at once and would otherwise go through sichern().
    m_abgeschlossen = true;
    accept();
}
