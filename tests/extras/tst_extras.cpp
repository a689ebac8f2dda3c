#include "Fenster.h"
#include "exchange/Austausch.h"
#include "extras/ImportVorschau.h"
#include "extras/Rueckgaengig.h"
#include "mainwindow/Anwendung.h"
#include "mainwindow/QtDialoge.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <QTimer>
#include <cstring>

using namespace fixture;

namespace {

// The window as a feature of the Extras menu sees it.
class Zugang final : public FensterZugang {
public:
    // Members are public so that a test can prepare the card file and read the result without a
    // main window.
    Kartei k;
    FakeDialoge d;
    QWidget w;
    QString status;
    Kartei& kartei() override { return k; }
    Dialoge& dialoge() override { return d; }
    QWidget* fenster() override { return &w; }
    // Runs the command directly, so an exception in it reaches the test.
    void ausfuehren(const std::function<void()>& befehl) override { befehl(); }
    // Three of the calls write the same string, so status holds the latest message whichever way
    // it came.
    void setzeStatus(const QString& text) override { status = text; }
    // Reads the selection anew from the file, so the record count after an undo reflects what is
    // stored there.
    void auflisten(const QString& auswahl, Auswahlart art) override { k.einlesen(auswahl, art); }
    void satzZeigen(std::uint32_t, const QString& text) override { status = text; }
    void dateiGeaendert(const QString& text) override { status = text; }
    // Does nothing: a test using this class cannot observe a compaction.
    void verdichten() override {}
    // Hands the path back unchanged, without any question about an existing file.
    std::optional<QString> gewaehlt(const std::optional<QString>& pfad) override { return pfad; }
};

} // namespace

// The menu Extras beside the specified ones: exchange with spreadsheets through the window.
class TestExtras : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString pfad(const QString& n) const { return m_dir.filePath(n); }

    // In file order Zange is record 0, Säge 1 and Hammer 2, while the list shows Hammer, Säge,
    // Zange. Row and record number therefore differ for Hammer and Zange, and mixing them up would
    // show.
    QByteArray drei() const {
        return bytes(
            {satz(QStringLiteral("Werkzeug"), QStringLiteral("Zange"), QStringLiteral("5")),
             satz(QStringLiteral("Garten"), QStringLiteral("Säge"), QStringLiteral("9")),
             satz(QStringLiteral("Werkzeug"), QStringLiteral("Hammer"), QStringLiteral("7"))});
    }

private Q_SLOTS:
    void initTestCase() {
        // The import preview keeps its size in the user's settings: these, not the tester's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        // Comes after the environment variable, so that settings opened from here on are looked
        // for in the redirected folder.
        Anwendung::einrichten(*qApp);
    }

    // The order of the menus counts, and the ampersands are part of the text because they mark the
    // access keys.
    void menueNebenOptionen() {
        Fenster f;
        QStringList titel;
        for (QAction* a : f.w->menuBar()->actions())
            titel << a->text();
        QCOMPARE(titel, (QStringList{QStringLiteral("&Datei"), QStringLiteral("&Optionen"),
                                     QStringLiteral("&Extras"), QStringLiteral("&Hilfe")}));
        // Export needs an open file. Import is already possible for a file of zero bytes, since it
        // can supply the first records.
        QVERIFY(!f.finde<QAction>("ExportierenCsv")->isEnabled());
        schreibe(pfad(QStringLiteral("leer.orb")), {});
        f.oeffne(pfad(QStringLiteral("leer.orb")));
        QVERIFY(f.finde<QAction>("ImportierenCsv")->isEnabled());
    }

    // What the list shows now, in its order: here one category.
    void exportWieDieListe() {
        const QString p = pfad(QStringLiteral("e.orb"));
        schreibe(p, drei());
        Fenster f;
        f.oeffne(p);
        auto* kombi = f.finde<QComboBox>("ComboBoxKategorie");
        kombi->setCurrentIndex(kombi->findText(QStringLiteral("Werkzeug")));
        // Sent by hand, because setCurrentIndex alone does not emit the signal for a choice by the
        // user.
        Q_EMIT kombi->activated(kombi->currentIndex());
        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Hammer"), QStringLiteral("Zange")}));
        const QString ziel = pfad(QStringLiteral("werkzeug.csv"));
        f.dialoge->tabellen.push_back(ziel);
        f.klick("ExportierenCsv");
        QCOMPARE(f.dialoge->vorschlaege.last(), pfad(QStringLiteral("e.csv")));
        // The table begins with the UTF-8 byte-order mark and ends its lines with CR LF. Nr is the
        // record number in the file, here 2 and 0, and not the row of the list. The last hex
        // escape ends before the N of Nr only because N is no hex digit; a header starting with A
        // to F would need a split literal.
        QCOMPARE(lies(ziel),
                 QByteArray("\xEF\xBB\xBFNr;Kategorie;Objekt;Beschreibung;Verwendung;Zustand;"
                            "Lagerort;Preis;Datum\r\n2;Werkzeug;Hammer;;;;;7;01.02.2003\r\n"
                            "0;Werkzeug;Zange;;;;;5;01.02.2003\r\n"));
        QCOMPARE(f.status(0), QStringLiteral(" Tabelle exportiert"));

        // Onto a table that is there: asked first, as Save as asks.
        f.dialoge->tabellen.push_back(ziel);
        f.klick("ExportierenCsv");
        QVERIFY(f.dialoge->gezeigt.last().startsWith(QStringLiteral("Frage: Datei ") + ziel));
        QCOMPARE(f.status(0), QStringLiteral(" nicht überschrieben"));

        // Onto the data file itself: refused at once, not asked about first.
        const QByteArray vorher = lies(p);
        // Emptied so that a size of 1 below proves the refusal to be the only message.
        f.dialoge->gezeigt.clear();
        f.dialoge->tabellen.push_back(p);
        // A yes lies ready: if the command asked about overwriting, it would go ahead and the data
        // file would change.
        f.dialoge->antworten.push_back(true);
        f.klick("ExportierenCsv");
        QCOMPARE(f.dialoge->gezeigt.size(), 1);
        QVERIFY2(f.dialoge->gezeigt.first().contains(QStringLiteral("ist die Datendatei selbst")),
                 qPrintable(f.dialoge->gezeigt.first()));
        QCOMPARE(lies(p), vorher);
    }

    // Imports the same table twice, first cancelled in the preview and then accepted, to show that
    // the plan alone writes nothing.
    void importMitVorschau() {
        const QString p = pfad(QStringLiteral("i.orb"));
        schreibe(p, drei());
        const QString tabelle = pfad(QStringLiteral("neu.csv"));
        // The second row has no object and is rejected, which leaves two records to import and one
        // refusal in the plan.
        schreibe(tabelle, "Objekt;Kategorie;Preis\nRechen;Garten;4\n;Garten;1\nEimer;Garten;2\n");
        Fenster f;
        f.oeffne(p);
        // Cancelled in the preview: nothing changes.
        f.dialoge->tabellen.push_back(tabelle);
        // Nothing is queued in importe, so the preview counts as cancelled.
        f.klick("ImportierenCsv");
        QCOMPARE(f.dialoge->vorschauen.size(), 1u);
        QCOMPARE(f.dialoge->vorschauen.back().saetze.size(), 2u);
        QCOMPARE(f.dialoge->vorschauen.back().abgelehnt.size(), 1u);
        QCOMPARE(lies(p), drei());
        QCOMPARE(f.status(0), QStringLiteral(" nicht importiert"));

        f.dialoge->tabellen.push_back(tabelle);
        f.dialoge->importe.push_back(true);
        f.klick("ImportierenCsv");
        // Imported records are appended: the first 3 * 423 = 1269 bytes stay as they were and 2 *
        // 423 = 846 follow.
        QCOMPARE(lies(p).left(drei().size()), drei());
        QCOMPARE(lies(p).size(), drei().size() + 2 * 423);
        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Eimer"), QStringLiteral("Hammer"),
                                           QStringLiteral("Rechen"), QStringLiteral("Säge"),
                                           QStringLiteral("Zange")}));
        QCOMPARE(f.status(0), QStringLiteral(" Tabelle importiert"));
    }

    // Delete a record, find it under Gelöschte Datensätze, restore it: listed again with its
    // old number, byte for byte as before.
    void geloeschtenWiederherstellen() {
        const QString p = pfad(QStringLiteral("w.orb"));
        schreibe(p, drei());
        Fenster f;
        f.oeffne(p);
        // waehle takes a row of the list, so the row is looked up by the object's name.
        f.waehle(int(f.objekte().indexOf(QStringLiteral("Säge"))));
        f.dialoge->antworten.push_back(true);
        f.klick("Satz_Loeschen");
        QVERIFY(!f.objekte().contains(QStringLiteral("Säge")));

        // The choice holds whether to remove for good, the position in the dialog's list, the
        // category to restore with, and further positions.
        f.dialoge->geloeschtWahlen.push_back({false, 0, QStringLiteral("Garten"), {}});
        f.klick("GeloeschteDatensaetze");
        QCOMPARE(f.dialoge->geloeschteGezeigt.size(), 1u);
        // Marking a record overwrites the start of its category: of Garten only "ten" is left. The
        // rest cannot restore it alone, so a category has to be given, and the dialog is offered
        // the one that fits.
        QCOMPARE(f.dialoge->geloeschteGezeigt.front().first.rest, QStringLiteral("ten"));
        QCOMPARE(f.dialoge->geloeschteGezeigt.front().second,
                 QStringList{QStringLiteral("Garten")});
        QCOMPARE(lies(p), drei());
        QCOMPARE(f.status(0), QStringLiteral(" Satz wiederhergestellt"));
        // The record returns to its old place as number 1 and is shown in the form.
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(1));
        QCOMPARE(f.text("Objekt"), QStringLiteral("Säge"));

        // Taking the restore back marks it again; "Endgültig entfernen" is the compaction.
        QCOMPARE(f.finde<QAction>("Rueckgaengig")->text(),
                 QStringLiteral("&Rückgängig: Wiederherstellen von Säge"));
        f.klick("Rueckgaengig");
        // Offset 423 is the first byte of record 1, where the mark is visible again after the
        // undo.
        QCOMPARE(lies(p).at(423), char(3));
        f.dialoge->antworten.push_back(true); // removing for good asks first
        f.dialoge->geloeschtWahlen.push_back({true, 0, {}, {}});
        f.klick("GeloeschteDatensaetze");
        // One of three records is gone for good, so 2 * 423 = 846 bytes remain.
        QCOMPARE(lies(p).size(), 2 * 423);
        QVERIFY(f.dialoge->gezeigt.last().contains(QStringLiteral("als gelöscht markierten")));
    }

    // Several marked records restored at once, through the dialog: all of them in one write,
    // and one step of Rückgängig marks them all again.
    void mehrereWiederherstellen() {
        const QString p = pfad(QStringLiteral("mw.orb"));
        const QByteArray vorher = drei();
        QByteArray markiert = vorher;
        // Marks records 0 and 2 directly in the bytes, without the window, so that no undo step
        // exists beforehand. Both belong to Werkzeug, so one category restores both.
        for (int n : {0, 2}) {
            TSatz s;
            std::memcpy(&s, vorher.constData() + n * 423, 423);
            markiereGeloescht(s);
            markiert.replace(n * 423, 423, bytes(s));
        }
        schreibe(p, markiert);
        Fenster f;
        f.oeffne(p);
        // 0 and 1 are positions among the marked records. They stand for records 0 and 2 of the
        // file; record 1 is not marked and not in that list.
        f.dialoge->geloeschtWahlen.push_back({false, 0, QStringLiteral("Werkzeug"), {1}});
        f.klick("GeloeschteDatensaetze");
        QCOMPARE(lies(p), vorher);
        QCOMPARE(f.status(0), QStringLiteral(" 2 Sätze wiederhergestellt"));
        QCOMPARE(f.finde<QAction>("Rueckgaengig")->text(),
                 QStringLiteral("&Rückgängig: Wiederherstellen von 2 Datensätzen"));
        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), markiert);
        // Disabled after a single undo, which shows that both records were one step.
        QVERIFY(!f.finde<QAction>("Rueckgaengig")->isEnabled());
    }

    // Save over a record by mistake and take it back; the menu names the step.
    void speichernRueckgaengig() {
        const QString p = pfad(QStringLiteral("u.orb"));
        schreibe(p, drei());
        Fenster f;
        f.oeffne(p);
        // Opening a file is no step that could be taken back.
        QVERIFY(!f.finde<QAction>("Rueckgaengig")->isEnabled());
        f.waehle(int(f.objekte().indexOf(QStringLiteral("Hammer"))));
        f.tippe("Preis", QStringLiteral("999"));
        f.klick("Satz_Speichern");
        QVERIFY(lies(p) != drei());
        // The same action is kept and relabelled, so this pointer stays good for the checks after
        // the undo.
        QAction* zurueck = f.finde<QAction>("Rueckgaengig");
        QVERIFY(zurueck->isEnabled());
        QCOMPARE(zurueck->text(), QStringLiteral("&Rückgängig: Speichern von Hammer"));
        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), drei());
        QCOMPARE(f.status(0), QStringLiteral(" rückgängig gemacht"));
        // The form is refreshed too and shows the old price instead of the typed 999.
        QCOMPARE(f.text("Preis"), QStringLiteral("7"));
        QVERIFY(!zurueck->isEnabled());
    }

    // A change of many records is one step, named by its field and count, taken back at once
    // and listed anew.
    void mehrereRueckgaengig() {
        const QString p = pfad(QStringLiteral("viele.orb"));
        QByteArray viele;
        // All 1200 records lie in Keller, so one selection covers them, and the number is large
        // enough to need a thousands separator in the menu text.
        for (int i = 0; i < 1200; ++i)
            viele += bytes(satz({QStringLiteral("Werkzeug"),
                                 QStringLiteral("o%1").arg(i),
                                 {},
                                 {},
                                 {},
                                 QStringLiteral("Keller")}));
        schreibe(p, viele);
        Zugang z;
        QMenu menue;
        // Created before the first change so that it is there to record it. Declared after the
        // window access and the menu it was given, it is also destroyed before them.
        Rueckgaengig rueckgaengig(z, menue);
        rueckgaengig.freigeben(true);
        z.k.waehlen(p);
        z.k.einlesen(QStringLiteral("Keller"), Auswahlart::Lagerort);
        // Called on the card file itself and not through the window; the undo step still appears,
        // so the feature learns of changes from there.
        const auto r = z.k.mehrereAendern(z.k.gelisteteGezeigt(), Feld::LagerOrt,
                                          QStringLiteral("Dachboden"), QDate(2026, 12, 16));
        QCOMPARE(r.geschrieben, 1200u);
        QCOMPARE(z.k.anzahlSaetze(), 0u); // read anew: none is in the Keller any more
        auto* zurueck = menue.findChild<QAction*>(QStringLiteral("Rueckgaengig"));
        QVERIFY(zurueck);
        QCOMPARE(zurueck->text(), QStringLiteral("&Rückgängig: Lagerort von 1.200 Datensätzen"));
        zurueck->trigger();
        QCOMPARE(lies(p), viele);
        QCOMPARE(z.status, QStringLiteral(" rückgängig gemacht"));
        // The list still asks for Keller, and after the undo all records are found there again.
        QCOMPARE(z.k.anzahlSaetze(), 1200u);
        QVERIFY(!zurueck->isEnabled());

        // One record, to check that the text switches to the singular Datensatz.
        z.k.mehrereLoeschen(z.k.gezeigteSaetze({3}));
        QCOMPARE(zurueck->text(), QStringLiteral("&Rückgängig: Löschen von 1 Datensatz"));
    }

    // Counts with German grouping; a table without a Datum column says the date is today's.
    void texteDerTabellen() {
        const QString p = pfad(QStringLiteral("tausend.orb"));
        QByteArray viele;
        // 1000 is the smallest count that is written with a separator.
        for (int i = 0; i < 1000; ++i)
            viele += bytes(satz(QStringLiteral("K"), QStringLiteral("O%1").arg(i)));
        schreibe(p, viele);
        Fenster f;
        f.oeffne(p);
        f.dialoge->tabellen.push_back(pfad(QStringLiteral("tausend.csv")));
        f.klick("ExportierenCsv");
        QVERIFY2(
            f.dialoge->gezeigt.last().endsWith(QStringLiteral("mit 1.000 Sätzen geschrieben.")),
            qPrintable(f.dialoge->gezeigt.last()));

        // The table has two of the eight fields. Five are reported as staying empty, while Datum
        // gets a line of its own because it is filled in.
        const QString tabelle = pfad(QStringLiteral("ohne-datum.csv"));
        schreibe(tabelle, "Objekt;Kategorie\nRechen;Garten\n");
        // The date passed in is fixed, and the summary still speaks of today's date, as the
        // wording does not depend on it.
        ImportVorschau vorschau(austausch::planeTabelle(tabelle, QDate(2024, 5, 6)));
        const QString kopf = vorschau.findChild<QLabel*>(QStringLiteral("Zusammenfassung"))->text();
        QVERIFY2(kopf.contains(QStringLiteral("Felder ohne Spalte (bleiben leer): Beschreibung, "
                                              "Verwendung, Zustand, Lagerort, Preis\n")),
                 qPrintable(kopf));
        QVERIFY2(kopf.endsWith(QStringLiteral("\nDatum: heutiges Datum")), qPrintable(kopf));
    }

    // The import dialog offers every kind of table it reads first, then all files.
    void importFilter() {
        QWidget eltern;
        QtDialoge dialoge(&eltern, nullptr, nullptr);
        QStringList filter;
        // tabelleOeffnen blocks while its dialog is open, so the timer is set first and runs
        // inside the dialog's event loop. The filters are read before reject, which ends the
        // dialog and lets the call return empty.
        QTimer::singleShot(0, &eltern, [&] {
            auto* d = eltern.findChild<QFileDialog*>(QStringLiteral("TabellenDialog"));
            QVERIFY(d);
            filter = d->nameFilters();
            d->reject();
        });
        QVERIFY(!dialoge.tabelleOeffnen());
        QCOMPARE(filter, (QStringList{QStringLiteral("Tabellen (*.csv *.tsv *.txt)"),
                                      QStringLiteral("Alle Dateien (*)")}));
    }

    // The table to import is looked for beside the data file, then where the last one came
    // from, never in the program's folder; the dialog starts there.
    void importOrdner() {
        const QString p = pfad(QStringLiteral("io.orb"));
        schreibe(p, drei());
        QVERIFY(QDir().mkpath(pfad(QStringLiteral("tabellen"))));
        const QString tabelle = pfad(QStringLiteral("tabellen/t.csv"));
        schreibe(tabelle, "Objekt;Kategorie\nRechen;Garten\n");
        Fenster f;
        f.oeffne(p);
        // One path for two clicks: the first takes it and the second finds the queue empty, which
        // means cancelled. The starting folder is recorded both times.
        f.dialoge->tabellen.push_back(tabelle);
        f.klick("ImportierenCsv"); // the preview cancelled
        f.klick("ImportierenCsv"); // the dialog cancelled
        // The second entry shows that the folder is remembered from choosing the table, even
        // though the preview was cancelled and nothing was imported.
        QCOMPARE(f.dialoge->tabellenOrdner,
                 (QStringList{QFileInfo(p).absolutePath(), QFileInfo(tabelle).absolutePath()}));
        QCOMPARE(lies(p), drei());

        QWidget eltern;
        QtDialoge dialoge(&eltern, nullptr, nullptr);
        QString gezeigt;
        QTimer::singleShot(0, &eltern, [&] {
            auto* d = eltern.findChild<QFileDialog*>(QStringLiteral("TabellenDialog"));
            QVERIFY(d);
            gezeigt = d->directory().absolutePath();
            d->reject();
        });
        // Cancelled by the timer, so no path comes back; the folder was read before that.
        QVERIFY(!dialoge.tabelleOeffnen(QFileInfo(tabelle).absolutePath()));
        QCOMPARE(gezeigt, QFileInfo(tabelle).absolutePath());
    }

    // Another program appended to the file: the new record can no longer be taken back. The
    // refusal says why and offers to drop the step; then the step before it is reached.
    void rueckgaengigNachFremdemAnhaengen() {
        const QString p = pfad(QStringLiteral("f.orb"));
        schreibe(p, drei());
        Fenster f;
        f.oeffne(p);
        // Builds two steps on top of each other: saving Hammer with a new price, then adding the
        // record Neu at the end of the file.
        f.waehle(int(f.objekte().indexOf(QStringLiteral("Hammer"))));
        f.tippe("Preis", QStringLiteral("999"));
        f.klick("Satz_Speichern");
        f.tippe("Objekt", QStringLiteral("Neu"));
        f.klick("Satz_Neu");
        // Writes to the file behind the window's back. Neu is no longer the last record, so
        // shortening the file by it would hit the foreign one.
        QFile fremd(p);
        QVERIFY(fremd.open(QIODevice::Append));
        fremd.write(bytes(satz(QStringLiteral("X"), QStringLiteral("Fremd"))));
        fremd.close();

        QAction* zurueck = f.finde<QAction>("Rueckgaengig");
        // With no the step stays, so the second click must bring the very same question. With yes
        // it is dropped.
        for (const bool verwerfen : {false, true}) {
            f.dialoge->antworten.push_back(verwerfen);
            f.klick("Rueckgaengig");
            // In the quoted name the first Neu is the kind of step and the second the object typed
            // above.
            QCOMPARE(f.dialoge->gezeigt.last(),
                     QStringLiteral("Frage: Die Datei wurde seit diesem Schritt von einem anderen "
                                    "Programm geändert.\n„Neu von Neu“ kann nicht mehr rückgängig "
                                    "gemacht werden.\n\nSoll der Schritt verworfen werden, damit "
                                    "die Schritte davor erreichbar sind?"));
        }
        QCOMPARE(f.status(0), QStringLiteral(" Schritt verworfen"));
        QCOMPARE(zurueck->text(), QStringLiteral("&Rückgängig: Speichern von Hammer"));
        f.klick("Rueckgaengig");
        // The older step still works because the three original records were not touched from
        // outside. Only the first 1269 bytes are compared, as Neu and the foreign record remain
        // behind them.
        QCOMPARE(lies(p).left(3 * 423), drei());
        QCOMPARE(f.status(0), QStringLiteral(" rückgängig gemacht"));
    }
};

QTEST_MAIN(TestExtras)
#include "tst_extras.moc"
