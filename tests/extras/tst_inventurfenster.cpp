#include "FakeDialoge.h"
#include "Fixtures.h"
#include "extras/FensterZugang.h"
#include "extras/Inventur.h"
#include "extras/InventurFenster.h"
#include "inventur/Inventur.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace fixture;

namespace {

// The window as a feature of the Extras menu sees it.
class Zugang final : public FensterZugang {
public:
    Kartei k;
    FakeDialoge d;
    QWidget w;
    QString status;
    Kartei& kartei() override { return k; }
    Dialoge& dialoge() override { return d; }
    QWidget* fenster() override { return &w; }
    void ausfuehren(const std::function<void()>& befehl) override { befehl(); }
    void setzeStatus(const QString& text) override { status = text; }
    void auflisten(const QString& auswahl, Auswahlart art) override { k.einlesen(auswahl, art); }
    void satzZeigen(std::uint32_t, const QString& text) override { status = text; }
    void dateiGeaendert(const QString& text) override { status = text; }
    // What the main window was told to list anew for.
    std::vector<std::vector<std::uint32_t>> neuGelistet;
    void mehrereGeschrieben(const std::vector<std::uint32_t>& geaendert) override {
        neuGelistet.push_back(geaendert);
        FensterZugang::mehrereGeschrieben(geaendert);
    }
    void verdichten() override {}
    std::optional<QString> gewaehlt(const std::optional<QString>& pfad) override { return pfad; }
};

TSatz posten(const QString& kategorie, const QString& objekt, const QString& ort,
             const QString& preis) {
    return satz({kategorie,
                 objekt,
                 {},
                 {},
                 QStringLiteral("gut"),
                 ort,
                 preis,
                 QStringLiteral("01.02.2003")});
}

QByteArray keller() {
    return bytes({posten(QStringLiteral("Werkzeug"), QStringLiteral("Bohrer"),
                         QStringLiteral("Keller"), QStringLiteral("120,00")),
                  posten(QStringLiteral("Werkzeug"), QStringLiteral("Säge"),
                         QStringLiteral("Keller"), QStringLiteral("35,50")),
                  posten(QStringLiteral("Garten"), QStringLiteral("Schlauch"),
                         QStringLiteral("Dachboden"), QStringLiteral("20")),
                  posten(QStringLiteral("Garten"), QStringLiteral("Säge"), QStringLiteral("Keller"),
                         QStringLiteral("10")),
                  posten(QStringLiteral("Garten"), QStringLiteral("Rechen"),
                         QStringLiteral("Keller"), QStringLiteral("9,99"))});
}

struct Lauf {
    Zugang z;
    QMenu menue;
    Inventur inventur{z, menue};
    explicit Lauf(const QString& pfad) {
        inventur.freigeben(true);
        z.k.waehlen(pfad);
        z.k.einlesen(QStringLiteral("Keller"), Auswahlart::Lagerort);
    }
    InventurFenster* oeffnen() {
        menue.findChild<QAction*>(QStringLiteral("Inventur"))->trigger();
        return z.w.findChild<InventurFenster*>();
    }
};

template <typename T> T* teil(QWidget* w, const char* name) {
    T* t = w->findChild<T*>(QLatin1String(name));
    if (!t)
        qFatal("no control %s", name);
    return t;
}

void erfassen(InventurFenster* f, const QString& text) {
    QLineEdit* e = teil<QLineEdit>(f, "Erfassen");
    // Typed as a scanner types; QtTest types only ASCII, the rest is put in.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(e, text);
    else
        e->insert(text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Makes the row of record `nummer` current and presses `taste` in the table.
void taste(InventurFenster* f, std::uint32_t nummer, Qt::Key t) {
    QTableView* v = teil<QTableView>(f, "InventurTabelle");
    for (int r = 0; r < v->model()->rowCount(); ++r) {
        if (v->model()->index(r, 0).data().toString() == QString::number(nummer)) {
            v->setCurrentIndex(v->model()->index(r, 0));
            QTest::keyClick(v, t);
            return;
        }
    }
    QFAIL("no such row");
}

QString status(InventurFenster* f, std::uint32_t nummer) {
    const QAbstractItemModel* m = teil<QTableView>(f, "InventurTabelle")->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, 0).data().toString() == QString::number(nummer))
            return m->index(r, 6).data().toString();
    }
    return {};
}

} // namespace

class TestInventurFenster : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // A stocktaking of the cellar: ticked by number, by name, by keys; left and taken up again
    // after another program changed a record; finished with the protocol and both changes.
    void durchgang() {
        const QString p = m_dir.filePath(QStringLiteral("k.orb"));
        const QString zustand = inventur::zustandsPfad(p);
        schreibe(p, keller());
        {
            Lauf l(p);
            l.z.d.antworten = {true};
            InventurFenster* f = l.oeffnen();
            QVERIFY(f);
            QVERIFY(l.z.d.gezeigt.value(0).contains(QStringLiteral("Lagerort „Keller“")));
            erfassen(f, QStringLiteral("0"));
            QCOMPARE(status(f, 0), QStringLiteral("vorhanden"));
            erfassen(f, QStringLiteral("säge"));
            QVERIFY2(teil<QLabel>(f, "Meldung")->text().contains(QStringLiteral("(1, 3)")),
                     qPrintable(teil<QLabel>(f, "Meldung")->text()));
            QCOMPARE(status(f, 1), QStringLiteral("offen"));
            erfassen(f, QStringLiteral("Hammer"));
            QVERIFY(teil<QLabel>(f, "Meldung")->text().contains(QStringLiteral("kein Satz")));
            taste(f, 3, Qt::Key_Space);
            taste(f, 4, Qt::Key_F);
            taste(f, 1, Qt::Key_A); // no place typed yet: nothing ticked
            QCOMPARE(status(f, 1), QStringLiteral("offen"));
            teil<QLineEdit>(f, "NeuerOrt")->setText(QStringLiteral("Werkstatt"));
            taste(f, 1, Qt::Key_A);
            QCOMPARE(status(f, 1), QStringLiteral("anderswo: Werkstatt"));
            QVERIFY2(teil<QLabel>(f, "Zaehler")
                         ->text()
                         .startsWith(QStringLiteral(
                             "geprüft 4 von 4 · vorhanden 2 · fehlt 1 · anderswo 1")),
                     qPrintable(teil<QLabel>(f, "Zaehler")->text()));
            // Written within a second, without closing.
            QTRY_VERIFY_WITH_TIMEOUT(
                QFileInfo::exists(zustand) && inventur::laden(zustand)->haken.size() == 4, 1500);
            taste(f, 3, Qt::Key_O);
            f->close();
            QCOMPARE(inventur::laden(zustand)->haken.size(), std::size_t(3));
        }

        // Another program rewrites record 0's price between the two sessions.
        QByteArray b = lies(p);
        const TSatz anders = posten(QStringLiteral("Werkzeug"), QStringLiteral("Bohrer"),
                                    QStringLiteral("Keller"), QStringLiteral("99"));
        std::memcpy(b.data(), &anders, SatzGroesse);
        schreibe(p, b);
        const QByteArray vorAbschluss = lies(p);

        Lauf l(p);
        InventurFenster* f = l.oeffnen(); // continues without a question
        QVERIFY(f);
        QVERIFY(l.z.d.gezeigt.isEmpty());
        QCOMPARE(status(f, 0), QStringLiteral("geändert"));
        QCOMPARE(status(f, 1), QStringLiteral("anderswo: Werkstatt"));
        QCOMPARE(status(f, 3), QStringLiteral("offen"));
        QCOMPARE(status(f, 4), QStringLiteral("fehlt"));
        QVERIFY(teil<QLabel>(f, "Zaehler")->text().contains(QStringLiteral("geändert 1")));

        const QString pdf = m_dir.filePath(QStringLiteral("p.pdf"));
        const QString csv = m_dir.filePath(QStringLiteral("p.csv"));
        l.z.d.antworten = {true, true, true};
        l.z.d.pdfs = {pdf};
        l.z.d.tabellen = {csv};
        QTest::mouseClick(teil<QPushButton>(f, "Abschliessen"), Qt::LeftButton);
        QVERIFY2(l.z.d.gezeigt.value(0).contains(QStringLiteral("2 Datensätze sind noch offen")),
                 qPrintable(l.z.d.gezeigt.join(u'|')));
        QCOMPARE(l.z.d.vorschlaege.value(0), m_dir.filePath(QStringLiteral("k Inventur Keller ")) +
                                                 QDate::currentDate().toString(Qt::ISODate) +
                                                 QStringLiteral(".pdf"));
        const QString text = pdfText(pdf).simplified();
        QVERIFY2(text.contains(QStringLiteral("vorhanden: 0 anderswo: 1 fehlt: 3")),
                 qPrintable(text));
        QVERIFY(QFileInfo::exists(csv));
        QVERIFY(!QFileInfo::exists(zustand));
        // Records 0, 3 and 4 marked deleted, record 1 in the workshop: two steps, each undone.
        const QByteArray nachher = lies(p);
        for (const int nr : {0, 3, 4})
            QVERIFY(istGeloescht(nachher.constData() + nr * int(SatzGroesse)));
        TSatz eins;
        std::memcpy(&eins, nachher.constData() + SatzGroesse, SatzGroesse);
        QCOMPARE(feldText(eins, Feld::LagerOrt), QStringLiteral("Werkstatt"));
        // The main window lists anew after each change, its total with it.
        QCOMPARE(l.z.neuGelistet, (std::vector<std::vector<std::uint32_t>>{{0, 3, 4}, {1}}));
        QCOMPARE(l.z.k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(l.z.k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(p), vorAbschluss);
    }

    // Another program renumbered the file (a compaction from the shell) while the window was
    // open: no protocol with wrong numbers, the ticks kept, the list read anew; finished again,
    // the protocol names the records as they are now.
    void abschliessenNachUmnummerierung() {
        const QString p = m_dir.filePath(QStringLiteral("u.orb"));
        const QString zustand = inventur::zustandsPfad(p);
        schreibe(p, keller());
        Lauf l(p);
        l.z.d.antworten = {true};
        InventurFenster* f = l.oeffnen();
        QVERIFY(f);
        erfassen(f, QStringLiteral("0"));
        taste(f, 3, Qt::Key_F);
        QVERIFY(f->sichern());
        const QByteArray stand = lies(zustand);
        const QByteArray k = keller();
        schreibe(p, k.left(2 * int(SatzGroesse)) + k.mid(3 * int(SatzGroesse)));

        const QString pdf = m_dir.filePath(QStringLiteral("u.pdf"));
        l.z.d.antworten = {true};
        l.z.d.pdfs = {pdf};
        l.z.d.gezeigt.clear();
        QTest::mouseClick(teil<QPushButton>(f, "Abschliessen"), Qt::LeftButton);
        QVERIFY2(l.z.d.gezeigt.value(1).startsWith(QStringLiteral("Information: Die Datei ")) &&
                     l.z.d.gezeigt.value(1).contains(QStringLiteral("(Datensätze Nr. 2, 3, 4)")) &&
                     l.z.d.gezeigt.value(1).contains(QStringLiteral("kein Protokoll")),
                 qPrintable(l.z.d.gezeigt.join(u'|')));
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(l.z.d.vorschlaege.isEmpty());
        QCOMPARE(lies(zustand), stand);
        QVERIFY(f->isVisible());
        QCOMPARE(status(f, 0), QStringLiteral("vorhanden"));
        QCOMPARE(status(f, 2), QStringLiteral("offen"));    // the old 3, joined under a new number
        QCOMPARE(status(f, 3), QStringLiteral("geändert")); // the tick was for another record
        QCOMPARE(l.z.neuGelistet, (std::vector<std::vector<std::uint32_t>>{{2, 3, 4}}));

        l.z.d.antworten = {true, false};
        l.z.d.pdfs = {pdf};
        QTest::mouseClick(teil<QPushButton>(f, "Abschliessen"), Qt::LeftButton);
        const QString text = pdfText(pdf).simplified();
        QVERIFY2(text.contains(QStringLiteral("vorhanden: 1 anderswo: 0 fehlt: 3")) &&
                     text.contains(QStringLiteral("3 Rechen Garten Keller")),
                 qPrintable(text));
        QVERIFY(!QFileInfo::exists(zustand)); // nothing asked for failed
    }

    // A follow-up change refused because another program changed a record meanwhile: nothing
    // written, the user told, and the state file kept so the ticks are not lost.
    void folgeAbgelehnt() {
        const QString p = m_dir.filePath(QStringLiteral("f.orb"));
        const QString zustand = inventur::zustandsPfad(p);
        schreibe(p, keller());
        Lauf l(p);
        l.z.d.antworten = {true};
        InventurFenster* f = l.oeffnen();
        QVERIFY(f);
        erfassen(f, QStringLiteral("0"));
        QVERIFY(f->sichern());
        const QByteArray stand = lies(zustand);
        const TSatz anders = posten(QStringLiteral("Werkzeug"), QStringLiteral("Säge"),
                                    QStringLiteral("Keller"), QStringLiteral("99"));
        l.z.d.beiFrage = [&](const QString& frage) {
            if (!frage.contains(QStringLiteral("als gelöscht markieren")))
                return;
            QByteArray b = lies(p);
            std::memcpy(b.data() + SatzGroesse, &anders, SatzGroesse);
            schreibe(p, b);
        };
        l.z.d.antworten = {true, true};
        l.z.d.pdfs = {m_dir.filePath(QStringLiteral("f.pdf"))};
        QTest::mouseClick(teil<QPushButton>(f, "Abschliessen"), Qt::LeftButton);
        QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("f.pdf"))));
        QVERIFY(!istGeloescht(lies(p).constData() + SatzGroesse));
        QVERIFY2(l.z.status.contains(QStringLiteral("Nicht geändert")), qPrintable(l.z.status));
        QVERIFY2(l.z.d.gezeigt.last().contains(QStringLiteral("bleibt erhalten")),
                 qPrintable(l.z.d.gezeigt.join(u'|')));
        // Three records were to be marked: said in the plural, with the one changed named.
        QVERIFY2(l.z.d.gezeigt.join(u'|').contains(
                     QStringLiteral("(Datensätze Nr. 1).\nKeiner der 3 Datensätze wurde "
                                    "geschrieben, die Liste ist neu eingelesen.")),
                 qPrintable(l.z.d.gezeigt.join(u'|')));
        QCOMPARE(l.z.neuGelistet, (std::vector<std::vector<std::uint32_t>>{{1}}));
        QCOMPARE(lies(zustand), stand);
    }

    // Two windows on one stocktaking (two programs on one file, under the same path or
    // another): the second is refused while the first is open, so neither writes over the
    // other's ticks; once the first is closed, the second continues with its ticks, and its
    // status bar says so in place of the refusal.
    void zweiFenster_data() {
        QTest::addColumn<QString>("weg");
        QTest::newRow("the same path") << QStringLiteral("z.orb");
        QTest::newRow("a symlink") << QStringLiteral("verweis.orb");
        QTest::newRow("a folder linked") << QStringLiteral("ordnerverweis/z.orb");
    }
    void zweiFenster() {
        QFETCH(QString, weg);
        QTemporaryDir dir;
        const QString echt = QFileInfo(dir.path()).canonicalFilePath();
        const QString p = echt + QStringLiteral("/z.orb");
        const QString zustand = inventur::zustandsPfad(p);
        schreibe(p, keller());
        QVERIFY(QFile::link(QStringLiteral("z.orb"), echt + QStringLiteral("/verweis.orb")));
        QVERIFY(QFile::link(echt, echt + QStringLiteral("/ordnerverweis")));
        const QString anders = echt + QLatin1Char('/') + weg;
        auto a = std::make_unique<Lauf>(p);
        a->z.d.antworten = {true};
        InventurFenster* f = a->oeffnen();
        QVERIFY(f);
        QCOMPARE(a->z.status, QStringLiteral(" Inventur begonnen"));
        erfassen(f, QStringLiteral("0"));

        auto b = std::make_unique<Lauf>(anders);
        b->z.d.antworten = {true};
        QVERIFY(!b->oeffnen());
        QCOMPARE(b->z.d.gezeigt,
                 QStringList{QStringLiteral("Information: Die Inventur von ") + anders +
                             QStringLiteral(" ist schon in einem anderen Fenster von ORV "
                                            "geöffnet.\n\nBitte setzen Sie sie dort fort: zwei "
                                            "Fenster auf einer Inventur würden einander die "
                                            "Haken überschreiben.")});
        QCOMPARE(b->z.status, QStringLiteral(" Inventur in einem anderen Fenster geöffnet"));
        erfassen(f, QStringLiteral("1"));
        QVERIFY(f->sichern());
        QCOMPARE(inventur::laden(zustand)->haken.size(), std::size_t(2));

        a.reset(); // the first program ends
        b->z.d.gezeigt.clear();
        InventurFenster* g = b->oeffnen();
        QVERIFY(g);
        QVERIFY2(b->z.d.gezeigt.isEmpty(), qPrintable(b->z.d.gezeigt.join(u'|')));
        QCOMPARE(b->z.status, QStringLiteral(" Inventur fortgesetzt"));
        QCOMPARE(status(g, 0), QStringLiteral("vorhanden"));
        QCOMPARE(status(g, 1), QStringLiteral("vorhanden"));
        erfassen(g, QStringLiteral("3"));
        QVERIFY(g->sichern());
        g->close();
        b.reset(); // the second program ends, its lock with it
        // One state, beside the file itself, and no lock left.
        QCOMPARE(inventur::laden(zustand)->haken.size(), std::size_t(3));
        QCOMPARE(QDir(echt).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks),
                 (QStringList{QStringLiteral("z.orb"), QStringLiteral("z.orb.inventur")}));
    }

    // Something other than a file where the lock is to lie: the stocktaking is not opened (no
    // second window could be kept off it), the user is told what stands there, and nothing is
    // written.
    void fremdeSperre_data() {
        QTest::addColumn<bool>("ordner"); // else a symlink
        QTest::newRow("a folder") << true;
        QTest::newRow("a symlink") << false;
    }
    void fremdeSperre() {
        QFETCH(bool, ordner);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, keller());
        const QString sperre = inventur::Sperre::pfad(p);
        if (ordner)
            QVERIFY(QDir().mkdir(sperre));
        else
            QVERIFY(QFile::link(p, sperre));
        Lauf l(p);
        l.z.d.antworten = {true};
        QVERIFY(!l.oeffnen());
        QCOMPARE(l.z.d.gezeigt,
                 QStringList{QStringLiteral("Fehler: Die Inventur von ") + p +
                             QStringLiteral(" wird nicht geöffnet: Wo ihre Sperre ") + sperre +
                             QStringLiteral(" liegen soll, steht ") +
                             (ordner ? QStringLiteral("ein Ordner")
                                     : QStringLiteral("eine symbolische Verknüpfung")) +
                             QStringLiteral(", keine Datei. Bitte entfernen oder verschieben "
                                            "Sie, was dort steht.\n\nOhne die Sperre könnten "
                                            "zwei Fenster einander die Haken überschreiben.")});
        QCOMPARE(l.z.status, QStringLiteral(" Inventur nicht geöffnet"));
        QCOMPARE(QFileInfo(sperre).isDir(), ordner);
        QCOMPARE(QFileInfo(sperre).isSymLink(), !ordner);
        QVERIFY(!QFileInfo::exists(inventur::zustandsPfad(p)));
        QCOMPARE(lies(p), keller());
    }

    // An entry that names several records ticks none of them, nor a row the user did not
    // choose: the buttons and keys wait for a row picked in the list.
    void mehrdeutigeEingabe() {
        const QString p = m_dir.filePath(QStringLiteral("m.orb"));
        // Record 1's object is "3", the number of record 3.
        schreibe(p, bytes({posten(QStringLiteral("Werkzeug"), QStringLiteral("Bohrer"),
                                  QStringLiteral("Keller"), QStringLiteral("1250")),
                           posten(QStringLiteral("Werkzeug"), QStringLiteral("3"),
                                  QStringLiteral("Keller"), QStringLiteral("5")),
                           posten(QStringLiteral("Werkzeug"), QStringLiteral("Säge"),
                                  QStringLiteral("Keller"), QStringLiteral("7")),
                           posten(QStringLiteral("Werkzeug"), QStringLiteral("Zange"),
                                  QStringLiteral("Keller"), QStringLiteral("9"))}));
        Lauf l(p);
        l.z.d.antworten = {true};
        InventurFenster* f = l.oeffnen();
        QVERIFY(f);
        QTableView* tabelle = teil<QTableView>(f, "InventurTabelle");
        erfassen(f, QStringLiteral("3"));
        QCOMPARE(teil<QLabel>(f, "Meldung")->text(),
                 QStringLiteral("„3“: mehrere Sätze (1, 3), Satznummer und Objekt zugleich; bitte "
                                "in der Liste wählen"));
        QVERIFY(tabelle->selectionModel()->selectedRows().isEmpty());
        QTest::mouseClick(teil<QPushButton>(f, "Vorhanden"), Qt::LeftButton);
        QTest::keyClick(tabelle, Qt::Key_Space);
        QTest::keyClick(tabelle, Qt::Key_F);
        for (const std::uint32_t n : {0u, 1u, 2u, 3u})
            QCOMPARE(status(f, n), QStringLiteral("offen"));
        QCOMPARE(teil<QLabel>(f, "Meldung")->text(),
                 QStringLiteral("Bitte zuerst einen Datensatz in der Liste wählen."));
        // A row with the keyboard's focus but not chosen ticks nothing either.
        tabelle->selectionModel()->setCurrentIndex(tabelle->model()->index(0, 0),
                                                   QItemSelectionModel::NoUpdate);
        QTest::keyClick(tabelle, Qt::Key_Space);
        QCOMPARE(status(f, 0), QStringLiteral("offen"));
        // The user picks record 3.
        taste(f, 3, Qt::Key_Space);
        QCOMPARE(status(f, 3), QStringLiteral("vorhanden"));
        QCOMPARE(status(f, 1), QStringLiteral("offen"));
        // The counter's amounts are German whatever the system's language (tests run under C).
        taste(f, 0, Qt::Key_F);
        QVERIFY2(teil<QLabel>(f, "Zaehler")
                     ->text()
                     .endsWith(QStringLiteral("fehlt 1 · anderswo 0 · Wert fehlend: 1.250,00 €")),
                 qPrintable(teil<QLabel>(f, "Zaehler")->text()));
        f->close();
    }

    // The protocol's targets at the end: an existing file is replaced only when the user agrees
    // (else the dialog comes back), and the state file and the lock file are refused under any
    // name, so neither the ticks nor the protocol are lost to the other. While the follow-up
    // changes are asked, the list shows the open records as missing, as the questions count them.
    void protokollZiele() {
        const QString p = m_dir.filePath(QStringLiteral("s.orb"));
        const QString zustand = inventur::zustandsPfad(p);
        schreibe(p, keller());
        const QString alt = m_dir.filePath(QStringLiteral("alt.pdf"));
        const QString neu = m_dir.filePath(QStringLiteral("neu.pdf"));
        const QString verweis = m_dir.filePath(QStringLiteral("verweis.csv"));
        const QString sperre = inventur::Sperre::pfad(p);
        const QString sperrVerweis = m_dir.filePath(QStringLiteral("sperrverweis.pdf"));
        schreibe(alt, "altes Protokoll");
        Lauf l(p);
        l.z.d.antworten = {true};
        InventurFenster* f = l.oeffnen();
        QVERIFY(f);
        erfassen(f, QStringLiteral("0"));
        QVERIFY(f->sichern());
        const QByteArray stand = lies(zustand);
        QVERIFY(QFile::link(zustand, verweis));
        QVERIFY(QFile::link(sperre, sperrVerweis));

        QString beiFrage;
        l.z.d.beiFrage = [&](const QString& frage) {
            if (!frage.contains(QStringLiteral("als gelöscht markieren")))
                return;
            beiFrage = status(f, 1) + u'|' + status(f, 3) + u'|' + status(f, 4) + u'|' +
                       teil<QLabel>(f, "Zaehler")->text().section(QStringLiteral(" · "), 0, 3);
            QCOMPARE(lies(zustand), stand);
        };
        l.z.d.gezeigt.clear();
        l.z.d.antworten = {true, false}; // end it; do not replace alt.pdf
        l.z.d.pdfs = {sperrVerweis, alt, neu};
        l.z.d.tabellen = {zustand, verweis, sperre, QString()};
        QTest::mouseClick(teil<QPushButton>(f, "Abschliessen"), Qt::LeftButton);
        const QString refused = QStringLiteral(" ist der Stand der Inventur von ") + p +
                                QStringLiteral("; die Ausgabe würde ihn ersetzen. Nichts wurde "
                                               "geschrieben.");
        const QString gesperrt = QStringLiteral(" ist die Sperre der Inventur von ") + p +
                                 QStringLiteral("; die Ausgabe würde mit ihr entfernt. Nichts "
                                                "wurde geschrieben.");
        QCOMPARE(l.z.d.gezeigt.mid(1, 6),
                 (QStringList{QStringLiteral("Fehler: ") + sperrVerweis + gesperrt,
                              QStringLiteral("Frage: Datei ") + alt +
                                  QStringLiteral(" existiert bereits!\n Soll Datei überschrieben "
                                                 "werden?"),
                              QStringLiteral("Fehler: ") + zustand + refused,
                              QStringLiteral("Fehler: ") + verweis + refused,
                              QStringLiteral("Fehler: ") + sperre + gesperrt,
                              QStringLiteral("Frage: Die 3 fehlenden Datensätze als gelöscht "
                                             "markieren?\n\nVorher wird eine Sicherung angelegt; "
                                             "Rückgängig nimmt es zurück.")}));
        QCOMPARE(lies(alt), QByteArray("altes Protokoll"));
        // Nothing written where the lock lies (it may be gone with the window already).
        QVERIFY(!QFileInfo::exists(sperre) || QFileInfo(sperre).size() == 0);
        QVERIFY(pdfText(neu).contains(QStringLiteral("Inventurprotokoll")));
        QCOMPARE(beiFrage, QStringLiteral("fehlt|fehlt|fehlt|geprüft 4 von 4 · vorhanden 1 · "
                                          "fehlt 3 · anderswo 0"));
        QCOMPARE(lies(p), keller());
    }

    // A place the file cannot hold is refused when "anderswo" is ticked.
    void ortNichtSpeicherbar_data() {
        QTest::addColumn<QString>("ort");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("not in the code page")
            << QStringLiteral("\u4E2D")
            << QStringLiteral("„\u4E2D“: Zeichen nicht speicherbar in Lagerort!");
        QTest::newRow("too long") << QString(31, u'x')
                                  << QString(QStringLiteral("„") + QString(31, u'x') +
                                             QStringLiteral("“: Text zu lang in Lagerort!"));
    }
    void ortNichtSpeicherbar() {
        QFETCH(QString, ort);
        QFETCH(QString, meldung);
        const QString p = m_dir.filePath(QStringLiteral("o.orb"));
        schreibe(p, keller());
        QFile::remove(inventur::zustandsPfad(p));
        Lauf l(p);
        l.z.d.antworten = {true};
        InventurFenster* f = l.oeffnen();
        QVERIFY(f);
        teil<QLineEdit>(f, "NeuerOrt")->setText(ort);
        taste(f, 1, Qt::Key_A);
        QCOMPARE(status(f, 1), QStringLiteral("offen"));
        QCOMPARE(teil<QLabel>(f, "Meldung")->text(), meldung);
        f->close();
        QVERIFY(inventur::laden(inventur::zustandsPfad(p))->haken.empty());
    }

    // A damaged state is said, put aside, and a new stocktaking begins.
    void defekterStand() {
        const QString p = m_dir.filePath(QStringLiteral("d.orb"));
        schreibe(p, keller());
        schreibe(inventur::zustandsPfad(p), "ORV-Inventur 1\nunsinn\n");
        Lauf l(p);
        l.z.d.antworten = {true};
        InventurFenster* f = l.oeffnen();
        QVERIFY(f);
        QVERIFY2(l.z.d.gezeigt.value(0).startsWith(QStringLiteral("Fehler: ")) &&
                     l.z.d.gezeigt.value(0).contains(QStringLiteral(".defekt")),
                 qPrintable(l.z.d.gezeigt.join(u'|')));
        QCOMPARE(lies(inventur::zustandsPfad(p) + QStringLiteral(".defekt")),
                 QByteArray("ORV-Inventur 1\nunsinn\n"));
        QCOMPARE(status(f, 0), QStringLiteral("offen"));
        f->close();
    }
};

QTEST_MAIN(TestInventurFenster)
#include "tst_inventurfenster.moc"
