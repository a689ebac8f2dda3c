/*
 * Drives the main window on a small record file and tests the data check from end to end: what it
 * lists, where a finding leads, and what merging the spellings of a category writes. Before a test
 * runs, init() writes the same file anew; oeffnen() then opens it, starts the check and waits for
 * the result. The tests choose an index in the check's model, press a button and compare the file
 * on disk byte for byte with what they expect. Dialogs are answered from queues in f.dialoge, so
 * an answer has to be queued before the click that asks for it.
 */
#include "Fenster.h"
#include "Pruefdaten.h"
#include "datafile/Sicherungen.h"
#include "extras/PruefungsFenster.h"
#include "extras/PruefungsModell.h"
#include "extras/TabellenFenster.h"
#include "extras/TabellenModell.h"
#include "mainwindow/Anwendung.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using datenpruefung::Art;
using namespace fixture;

// Extras → Datenprüfung through the real window: the findings as the shell shows them, from a
// finding to the record and the table, and the one command that writes.
class TestPruefung : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set once in initTestCase(), then shared by the tests; it lies in m_dir, which removes it at
    // the end.
    QString m_pfad;

    // Returns null if the check's window was not found, and leaves the QVERIFY to the caller:
    // inside a helper it would end the helper and not the test. The window is a child of f.w, so
    // the pointer must not outlive f.
    PruefungsFenster* oeffnen(Fenster& f) {
        f.oeffne(m_pfad);
        f.klick("Datenpruefung");
        auto* p = f.w->findChild<PruefungsFenster*>(QStringLiteral("DatenpruefungFenster"));
        if (p)
            p->abwarten();
        return p;
    }
    // A group's row is the number of its Art, so this relies on the model keeping a row for a kind
    // without findings too.
    static QModelIndex gruppe(PruefungsFenster& p, Art art) {
        return p.modell().index(int(art), 0);
    }
    static void waehle(PruefungsFenster& p, const QModelIndex& i) { p.baum().setCurrentIndex(i); }
    // The name is the button's object name; the result of findChild is not tested, so the button
    // has to exist.
    static void klick(PruefungsFenster& p, const char* name) {
        QTest::mouseClick(p.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }

private Q_SLOTS:
    // Test mode comes first, so that standard paths asked for during the set-up and later lie
    // apart from the user's own.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        Anwendung::einrichten(*qApp);
        m_pfad = m_dir.filePath(QStringLiteral("p.orb"));
    }
    // Qt Test calls this before each test function and again for each data row, so no case sees
    // what another one wrote.
    void init() { schreibe(m_pfad, pruefdaten::datei()); }

    void befunde() {
        Fenster f;
        PruefungsFenster* p = oeffnen(f);
        QVERIFY(p);
        const PruefungsModell& m = p->modell();
        QCOMPARE(m.rowCount(), datenpruefung::ArtAnzahl);
        for (const pruefdaten::Erwartet& e : pruefdaten::erwartet()) {
            const QModelIndex g = gruppe(*p, e.art);
            // The blank and the bracket belong to the match: a count of 3 must not be satisfied by
            // a title ending in " (13)".
            QVERIFY2(g.data().toString().endsWith(QStringLiteral(" (%1)").arg(e.saetze.size())),
                     qPrintable(g.data().toString()));
            // The records under the group, or under its sets.
            std::vector<std::uint32_t> nummern;
            // A group holds either records or headings of sets with the records one level deeper.
            // nummer() is dereferenced untested, so it is asked for records and not for headings.
            for (int z = 0; z < m.rowCount(g); ++z) {
                const QModelIndex kind = m.index(z, 0, g);
                if (m.istUeberschrift(kind))
                    for (int k = 0; k < m.rowCount(kind); ++k)
                        nummern.push_back(*m.nummer(m.index(k, 0, kind)));
                else
                    nummern.push_back(*m.nummer(kind));
            }
            // Records collected set by set need not be in ascending order, which the comparison
            // expects.
            std::sort(nummern.begin(), nummern.end());
            QCOMPARE(nummern, e.saetze);
        }
        // The last column shows the price as stored and as it is read: in "12.50" the point counts
        // as a thousands separator, giving 1250 and not twelve and a half.
        const QModelIndex mehrdeutig = gruppe(*p, Art::PreisMehrdeutig);
        QStringList zeile;
        for (int s = 0; s < PruefungsModell::SpaltenAnzahl; ++s)
            zeile << m.index(0, s, mehrdeutig).data().toString();
        QCOMPARE(zeile, (QStringList{QStringLiteral("6"), QStringLiteral("Schere"),
                                     QStringLiteral("Garten"), QStringLiteral("Schuppen"),
                                     QStringLiteral("12.50 → 1.250,00 €")}));
        // The quotation marks make the trailing blank visible, which alone makes "Werkzeug " a
        // third spelling.
        QCOMPARE(m.index(0, 0, gruppe(*p, Art::KategorieSchreibweisen)).data().toString(),
                 QStringLiteral("„Werkzeug“ 1 Satz, „werkzeug“ 1 Satz, „Werkzeug “ 1 Satz"));
        QVERIFY(p->findChild<QLabel*>(QStringLiteral("DatenpruefungStatus"))
                    ->text()
                    .startsWith(QStringLiteral("21 Sätze geprüft, Befunde in 12 von 12")));
        QCOMPARE(lies(m_pfad), pruefdaten::datei());
    }

    // A double click shows the record in the main window; "In Tabelle zeigen" opens the table
    // with exactly the finding's records. Neither writes.
    void vomBefundZumSatz() {
        Fenster f;
        PruefungsFenster* p = oeffnen(f);
        QVERIFY(p);
        p->resize(1000, 700);
        // The tree needs its real size on screen before visualRect() below can give a place to
        // click.
        QVERIFY(QTest::qWaitForWindowExposed(p));
        const QModelIndex dubletten = gruppe(*p, Art::Dubletten);
        // The record sits two levels down, group, set, record; under a collapsed parent its
        // rectangle would be invalid.
        p->baum().expandAll();
        const QModelIndex satz = p->modell().index(1, 0, p->modell().index(0, 0, dubletten));
        QCOMPARE(*p->modell().nummer(satz), 10u);
        p->baum().scrollTo(satz);
        const QRect r = p->baum().visualRect(satz);
        QVERIFY(r.isValid());
        // visualRect() speaks in viewport coordinates, so the clicks go to the viewport and not to
        // the tree itself.
        QTest::mouseClick(p->baum().viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(p->baum().viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(f.text("Objekt"), QStringLiteral("spaten"));
        QCOMPARE(f.text("Beschreibung"), QStringLiteral("zweiter"));

        // The current row is still a record among the duplicates, where there are no spellings to
        // merge.
        QVERIFY(!p->findChild<QPushButton*>(QStringLiteral("Zusammenfuehren"))->isEnabled());
        waehle(*p, gruppe(*p, Art::PreisMehrdeutig));
        klick(*p, "InTabelleZeigen");
        auto* t = f.w->findChild<TabellenFenster*>(QStringLiteral("TabellenFenster"));
        QVERIFY(t);
        // The rows are counted below, so the table's index has to be finished first.
        t->modell().indexAbwarten();
        QCOMPARE(t->windowTitle(), QStringLiteral("Tabelle – Preis mehrdeutig"));
        QList<std::uint32_t> zeilen;
        for (int z = 0; z < t->modell().rowCount(); ++z)
            zeilen << t->modell().nummerIn(z);
        QCOMPARE(zeilen, (QList<std::uint32_t>{6, 7, 20}));
        // Row 2 is the third of the records 6, 7 and 20, so this is the price of record 20.
        QCOMPARE(t->modell().index(2, TabellenModell::Preis).data().toString(),
                 QStringLiteral("-5,00"));
        QCOMPARE(lies(m_pfad), pruefdaten::datei());
    }

    // The spellings of a category become the one chosen, on exactly their records, in one step
    // that is taken back whole.
    void zusammenfuehren() {
        Fenster f;
        PruefungsFenster* p = oeffnen(f);
        QVERIFY(p);
        const QModelIndex menge = p->modell().index(0, 0, gruppe(*p, Art::KategorieSchreibweisen));
        waehle(*p, menge);
        QVERIFY(p->findChild<QPushButton*>(QStringLiteral("Zusammenfuehren"))->isEnabled());

        // Cancelled: nothing written.
        klick(*p, "Zusammenfuehren");
        QCOMPARE(f.dialoge->angeboten.back(),
                 (QStringList{QStringLiteral("Werkzeug"), QStringLiteral("werkzeug"),
                              QStringLiteral("Werkzeug ")}));
        QCOMPARE(lies(m_pfad), pruefdaten::datei());
        QCOMPARE(f.status(0), QStringLiteral(" nicht zusammengeführt"));

        // The fake dialog now has a spelling to return; with the queue empty, the click before
        // counted as cancelled.
        f.dialoge->texte.push_back(QStringLiteral("Werkzeug"));
        klick(*p, "Zusammenfuehren");
        QByteArray erwartet = pruefdaten::datei();
        // The set has three records, but the one already spelled "Werkzeug" stays as it is, its
        // date included. That leaves records 1 and 2.
        for (const int n : {1, 2}) {
            TSatz s;
            // Records lie end to end without a header, so record n starts at n times the record
            // size: with 423 bytes, record 2 starts at byte 846.
            std::memcpy(&s, erwartet.constData() + n * int(SatzGroesse), SatzGroesse);
            setzeFeld(s, Feld::Kategorie, QStringLiteral("Werkzeug"));
            // A merged record also gets today's date, like one edited by hand.
            setzeFeld(s, Feld::Datum, pruefdaten::datum(QDate::currentDate()));
            erwartet.replace(n * int(SatzGroesse), int(SatzGroesse), bytes(s));
        }
        // Comparing the whole file also shows that no other record was touched.
        QCOMPARE(lies(m_pfad), erwartet);
        QCOMPARE(f.status(0), QStringLiteral(" 2 Sätze geändert"));
        QVERIFY(!sicherungen::liste(m_pfad).empty()); // a copy of the file as it was
        // Checked anew: the spellings are one now.
        p->abwarten();
        QCOMPARE(p->modell().rowCount(gruppe(*p, Art::KategorieSchreibweisen)), 0);
        QVERIFY(!p->findChild<QPushButton*>(QStringLiteral("Zusammenfuehren"))->isEnabled());

        f.dialoge->antworten.push_back(true);
        f.klick("Rueckgaengig");
        QCOMPARE(lies(m_pfad), pruefdaten::datei());
    }

    // A record changed by another program since the check: nothing is written, the user is
    // told, and the check runs again.
    void seitDerPruefungGeaendert() {
        Fenster f;
        PruefungsFenster* p = oeffnen(f);
        QVERIFY(p);
        QByteArray anders = pruefdaten::datei();
        TSatz s;
        std::memcpy(&s, anders.constData() + 2 * int(SatzGroesse), SatzGroesse);
        setzeFeld(s, Feld::Kategorie, QStringLiteral("Garten"));
        anders.replace(2 * int(SatzGroesse), int(SatzGroesse), bytes(s));
        schreibe(m_pfad, anders);
        // The model still holds the result from before the outside change, so the set chosen here
        // lists record 2 with its old spelling.
        waehle(*p, p->modell().index(0, 0, gruppe(*p, Art::KategorieSchreibweisen)));
        f.dialoge->texte.push_back(QStringLiteral("Werkzeug"));
        klick(*p, "Zusammenfuehren");
        QCOMPARE(lies(m_pfad), anders);
        QVERIFY2(f.dialoge->gezeigt.last().contains(QStringLiteral("seit der Prüfung verändert")),
                 qPrintable(f.dialoge->gezeigt.join(QLatin1Char('\n'))));
        // The refusal has started a new check. Record 2 held "Werkzeug " and is now under
        // "Garten", so two of the three spellings remain.
        p->abwarten();
        QCOMPARE(p->modell().rowCount(gruppe(*p, Art::KategorieSchreibweisen)), 1);
        QCOMPARE(p->modell().index(0, 0, gruppe(*p, Art::KategorieSchreibweisen)).data().toString(),
                 QStringLiteral("„Werkzeug“ 1 Satz, „werkzeug“ 1 Satz"));
    }

    // After a refusal for another program's change, the main window and the check take in the
    // file as it is now, so the next try writes: whether that program replaced the file or wrote
    // into it, and whether it changed a record of the set or another one.
    void naechsterVersuchNachAenderung_data() {
        QTest::addColumn<bool>("ersetzt");
        QTest::addColumn<int>("satz");
        QTest::addColumn<QString>("hinweis");
        // The records the second try has to change. With record 2 moved to another category,
        // record 1 is left; a change to record 8 leaves both 1 and 2.
        QTest::addColumn<QList<int>>("zusammengefuehrt");
        QTest::newRow("ersetzt, Satz der Menge")
            << true << 2 << QStringLiteral("seit der Prüfung verändert") << QList<int>{1};
        QTest::newRow("ersetzt, anderer Satz")
            << true << 8 << QStringLiteral("von einem anderen Programm verändert")
            << QList<int>{1, 2};
        QTest::newRow("an Ort und Stelle, Satz der Menge")
            << false << 2 << QStringLiteral("seit der Prüfung verändert") << QList<int>{1};
    }
    void naechsterVersuchNachAenderung() {
        QFETCH(bool, ersetzt);
        QFETCH(int, satz);
        QFETCH(QString, hinweis);
        QFETCH(QList<int>, zusammengefuehrt);
        Fenster f;
        PruefungsFenster* p = oeffnen(f);
        QVERIFY(p);
        // Taken before the outside change, so that the appended record shows later as exactly one
        // entry more.
        const qsizetype eintraege = f.liste().size();

        // The other program moves a record to the garden and appends one of its own.
        QByteArray anders = pruefdaten::datei();
        TSatz s;
        std::memcpy(&s, anders.constData() + satz * int(SatzGroesse), SatzGroesse);
        // Record 2 loses its category and so leaves the set; the other record changes its storage
        // place, which leaves the set as it was.
        setzeFeld(s, satz == 2 ? Feld::Kategorie : Feld::LagerOrt, QStringLiteral("Garten"));
        anders.replace(satz * int(SatzGroesse), int(SatzGroesse), bytes(s));
        anders += bytes(fixture::satz({QStringLiteral("Elektro"),
                                       QStringLiteral("Neu"),
                                       QStringLiteral("neu"),
                                       {},
                                       {},
                                       QStringLiteral("Regal 3"),
                                       QStringLiteral("1"),
                                       pruefdaten::datum(pruefdaten::heute())}));
        if (ersetzt) {
            const QString neu = m_pfad + QStringLiteral(".neu");
            schreibe(neu, anders);
            // The C function replaces an existing target, which QFile::rename() refuses to do. The
            // path then names a different file, while a handle opened earlier still refers to the
            // old one.
            QCOMPARE(
                ::rename(QFile::encodeName(neu).constData(), QFile::encodeName(m_pfad).constData()),
                0);
        } else {
            schreibe(m_pfad, anders);
        }

        // The first try is refused, and takes the file in.
        const QModelIndex menge = p->modell().index(0, 0, gruppe(*p, Art::KategorieSchreibweisen));
        waehle(*p, menge);
        f.dialoge->texte.push_back(QStringLiteral("Werkzeug"));
        klick(*p, "Zusammenfuehren");
        QCOMPARE(lies(m_pfad), anders);
        QVERIFY2(f.dialoge->gezeigt.last().contains(hinweis),
                 qPrintable(f.dialoge->gezeigt.join(QLatin1Char('\n'))));
        QCOMPARE(f.status(0), QStringLiteral(" nicht zusammengeführt"));
        QCOMPARE(f.liste().size(), eintraege + 1);
        // The new check replaces the result that menge came from, so the index is fetched anew
        // below and menge is not used again.
        p->abwarten();
        QCOMPARE(p->modell().ergebnis()->saetze, pruefdaten::Saetze + 1);

        // The next try writes exactly the set's records that differ, in one step taken back whole.
        waehle(*p, p->modell().index(0, 0, gruppe(*p, Art::KategorieSchreibweisen)));
        QVERIFY(p->findChild<QPushButton*>(QStringLiteral("Zusammenfuehren"))->isEnabled());
        // Marks where the messages of the second try begin; the refusal from the first one is
        // still in the list.
        const qsizetype gezeigt = f.dialoge->gezeigt.size();
        f.dialoge->texte.push_back(QStringLiteral("Werkzeug"));
        klick(*p, "Zusammenfuehren");
        // No refusal this time (the list read anew warns of its unreadable prices, as always).
        const QString danach = f.dialoge->gezeigt.mid(gezeigt).join(QLatin1Char('\n'));
        // The word occurs in both refusal texts of the data rows, so one test covers them.
        QVERIFY2(!danach.contains(QStringLiteral("verändert")), qPrintable(danach));
        QByteArray erwartet = anders;
        // The expected bytes start from the other program's file, so its changed record and its
        // appended one have to survive the merge.
        for (const int n : zusammengefuehrt) {
            std::memcpy(&s, erwartet.constData() + n * int(SatzGroesse), SatzGroesse);
            setzeFeld(s, Feld::Kategorie, QStringLiteral("Werkzeug"));
            setzeFeld(s, Feld::Datum, pruefdaten::datum(QDate::currentDate()));
            erwartet.replace(n * int(SatzGroesse), int(SatzGroesse), bytes(s));
        }
        QCOMPARE(lies(m_pfad), erwartet);
        QCOMPARE(f.status(0),
                 zusammengefuehrt.size() == 1
                     ? QStringLiteral(" 1 Satz geändert")
                     : QStringLiteral(" %1 Sätze geändert").arg(zusammengefuehrt.size()));
        // The write sets off another check; it is waited for before the undo changes the file
        // again.
        p->abwarten();
        f.dialoge->antworten.push_back(true);
        f.klick("Rueckgaengig");
        // Undo returns to the file as the other program left it, not to the one the window first
        // opened.
        QCOMPARE(lies(m_pfad), anders);
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output is included below, after the full
// class.
QTEST_MAIN(TestPruefung)
#include "tst_pruefung.moc"
