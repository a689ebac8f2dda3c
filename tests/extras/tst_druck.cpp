/*
 * Checks the reports at two levels. The first tests click through the main window with fake
 * dialogs: answers are queued before a click, an empty queue counts as cancelled or declined, and
 * the fakes record previews, suggested names and messages for the checks afterwards. The later
 * tests open the real evaluation dialog and the real print preview, with hand-made figures or a
 * small painting function. The window tests write the same four records, each into a file of its
 * own in the shared temporary directory.
 */
#include "Fenster.h"
#include "catalogue/Preis.h"
#include "extras/AuswertungDialog.h"
#include "mainwindow/Anwendung.h"
#include "mainwindow/QtDialoge.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace fixture;

// Reports from the menu Extras: printed (through the preview), as PDF, the Auswertung with its
// chart, and index cards.
class TestDruck : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString pfad(const QString& n) const { return m_dir.filePath(n); }

    // Four records in an order that is not alphabetical, so a sorted report can be told from one
    // in file order. The price 1,005 of record 3 counts as unreadable. The readable total is 5 + 9
    // + 7 = 21,00, of which Werkzeug has 12,00 and Keller 5,00.
    static QByteArray vier() {
        return bytes({satz({QStringLiteral("Werkzeug"),
                            QStringLiteral("Zange"),
                            {},
                            {},
                            {},
                            QStringLiteral("Keller"),
                            QStringLiteral("5")}),
                      satz({QStringLiteral("Garten"),
                            QStringLiteral("Säge"),
                            {},
                            {},
                            {},
                            QStringLiteral("Schuppen"),
                            QStringLiteral("9")}),
                      satz({QStringLiteral("Werkzeug"),
                            QStringLiteral("Hammer"),
                            {},
                            {},
                            {},
                            QStringLiteral("Schuppen"),
                            QStringLiteral("7")}),
                      satz({QStringLiteral("Garten"),
                            QStringLiteral("Rechen"),
                            {},
                            {},
                            {},
                            QStringLiteral("Keller"),
                            QStringLiteral("1,005")})});
    }

private Q_SLOTS:
    // Qt Test runs this slot once before the others; the application object exists by then, as
    // QTEST_MAIN creates it before the test object.
    void initTestCase() { Anwendung::einrichten(*qApp); }

    // What the list shows now: a category, printed and as PDF; the total as the caption has it.
    void listeDruckenUndAlsPdf() {
        const QString p = pfad(QStringLiteral("d.orb"));
        schreibe(p, vier());
        Fenster f;
        // Without an open file there is nothing to report, so the action is disabled until oeffne
        // has run.
        QVERIFY(!f.finde<QAction>("Drucken")->isEnabled());
        f.oeffne(p);
        for (const char* a : {"Drucken", "AlsPdf", "Auswertung", "Karteikarten"})
            QVERIFY2(f.finde<QAction>(a)->isEnabled(), a);
        auto* kombi = f.finde<QComboBox>("ComboBoxKategorie");
        kombi->setCurrentIndex(kombi->findText(QStringLiteral("Werkzeug")));
        // setCurrentIndex does not emit activated, which QComboBox reserves for a choice by the
        // user, so the test sends it itself.
        Q_EMIT kombi->activated(kombi->currentIndex());

        // No answer is queued, so the preview ends as cancelled. Its pages are recorded all the
        // same and can be read below.
        f.klick("Drucken");
        QCOMPARE(f.dialoge->vorschauPdfs.size(), 1u);
        const QString vorschau = pdfText(f.dialoge->vorschauPdfs.back());
        QVERIFY2(vorschau.contains(QStringLiteral("Kategorie „Werkzeug“")), qPrintable(vorschau));
        QVERIFY(vorschau.contains(QStringLiteral("Hammer")));
        QVERIFY(!vorschau.contains(QStringLiteral("Säge")));
        // In hundredths: Zange 5,00 and Hammer 7,00 give 1200. The 9,00 of Säge belongs to the
        // other category and must not be in it.
        QVERIFY(vorschau.contains(summenText(1200, QLocale::system())));
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        f.dialoge->drucken.push_back(true);
        f.klick("Drucken");
        QCOMPARE(f.status(0), QStringLiteral(" Bericht gedruckt"));

        const QString ziel = pfad(QStringLiteral("werkzeug.pdf"));
        f.dialoge->pdfs.push_back(ziel);
        f.klick("AlsPdf");
        // The suggestion is the data file's path with the extension exchanged: d.orb gives d.pdf
        // in the same folder.
        QCOMPARE(f.dialoge->vorschlaege.last(), pfad(QStringLiteral("d.pdf")));
        QCOMPARE(f.status(0), QStringLiteral(" PDF gespeichert"));
        QCOMPARE(f.dialoge->gezeigt.last(),
                 QStringLiteral("Information: PDF ") + ziel + QStringLiteral("\n geschrieben."));
        const QString text = pdfText(ziel);
        // The PDF follows the sorted list. In the file Zange is record 0 and Hammer record 2, so
        // file order would fail here.
        QVERIFY(text.indexOf(QStringLiteral("Hammer")) < text.indexOf(QStringLiteral("Zange")));
        QVERIFY(text.contains(QStringLiteral("Seite 1 von 1")));

        // Onto a PDF that is there: asked first; declined, it stays as it was.
        const QByteArray vorher = lies(ziel);
        // Nothing is queued in antworten, so the question about overwriting is answered with no.
        f.dialoge->pdfs.push_back(ziel);
        f.klick("AlsPdf");
        QVERIFY(f.dialoge->gezeigt.last().startsWith(QStringLiteral("Frage: Datei ") + ziel));
        QCOMPARE(f.status(0), QStringLiteral(" nicht überschrieben"));
        QCOMPARE(lies(ziel), vorher);
    }

    // The Auswertung: figures of the listed records; a group listed from it in the window, a
    // place by its exact name; its PDF.
    void auswertungListetEineGruppe() {
        const QString p = pfad(QStringLiteral("a.orb"));
        schreibe(p, vier());
        Fenster f;
        f.oeffne(p);
        const QString pdf = pfad(QStringLiteral("auswertung.pdf"));
        f.dialoge->pdfs.push_back(pdf);
        // Runs in place of the dialog while the click is still being handled. It uses both actions
        // the window hands over: the PDF first, then the listing, which changes what the window
        // shows.
        f.dialoge->inAuswertung = [&](const Dialoge::AuswertungsAktionen& a) {
            a.alsPdf();
            a.auflisten(Feld::LagerOrt, QStringLiteral("Keller"));
        };
        f.klick("Auswertung");
        QCOMPARE(f.dialoge->auswertungen.size(), 1u);
        // These names refer to the entry recorded by the last click, so they are read before the
        // next click adds another.
        const auto& [u, auswahl] = f.dialoge->auswertungen.back();
        QCOMPARE(auswahl, QStringLiteral("alle Datensätze"));
        QCOMPARE(u.nachKategorie.gruppen.size(), 2u);
        QCOMPARE(u.nachLagerort.gruppen[0].name, QStringLiteral("Keller"));
        // The vector holds record numbers, not a count: 3 is Rechen with the price 1,005, counted
        // from 0 in file order.
        QCOMPARE(u.nachLagerort.gruppen[0].summe.unlesbar, (std::vector<std::uint32_t>{3}));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Nach Lagerort")));

        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Rechen"), QStringLiteral("Zange")}));
        QCOMPARE(f.status(0), QStringLiteral(" Lagerort gewählt"));
        QCOMPARE(f.finde<QLabel>("PanelOverKategorie")->text(), QStringLiteral("Lagerort: Keller"));

        // From a category row: the category choice, its name over the list.
        f.dialoge->inAuswertung = [](const Dialoge::AuswertungsAktionen& a) {
            a.auflisten(Feld::Kategorie, QStringLiteral("Garten"));
        };
        f.klick("Auswertung");
        // The second evaluation covers the place that the first one listed. Choosing a group
        // replaces that selection and does not narrow it: Säge lies in Schuppen, yet it appears
        // under Garten.
        QCOMPARE(f.dialoge->auswertungen.back().second, QStringLiteral("Lagerort „Keller“"));
        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Rechen"), QStringLiteral("Säge")}));
        QCOMPARE(f.finde<QLabel>("PanelOverKategorie")->text(), QStringLiteral("Garten"));
        QCOMPARE(f.status(0), QStringLiteral(" Kategorie gewählt"));
    }

    // Prints index cards by both ways out: with true in the queued choice the cards land in the
    // chosen PDF, with false in the preview.
    void karteikarten() {
        const QString p = pfad(QStringLiteral("k.orb"));
        schreibe(p, vier());
        Fenster f;
        f.oeffne(p);
        // With no card choice queued the command stops before it asks for a target.
        f.klick("Karteikarten");
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        const QString ziel = pfad(QStringLiteral("karten.pdf"));
        f.dialoge->karten.push_back({bericht::Karten::VierJeBlatt, true});
        f.dialoge->pdfs.push_back(ziel);
        f.klick("Karteikarten");
        QCOMPARE(f.dialoge->vorschlaege.last(), pfad(QStringLiteral("k-Karten.pdf")));
        const QString text = pdfText(ziel);
        // pdfText gives one form feed for a page. Four cards on one sheet make one, and the same
        // four records with a page each make four further down.
        QCOMPARE(text.count(QLatin1Char('\f')), 1);
        QCOMPARE(text.count(QStringLiteral("Lagerort:")), 4);
        f.dialoge->karten.push_back({bericht::Karten::EineJeSeite, false});
        f.klick("Karteikarten");
        QCOMPARE(pdfText(f.dialoge->vorschauPdfs.back()).count(QLatin1Char('\f')), 4);
    }

    // The real dialog: one bar a category with its total, sortable tables, a double click lists.
    void auswertungsDialog() {
        // Each group holds the number of records, the total in hundredths and the numbers of the
        // records with an unreadable price. The groups add up to gesamt: 900 + 1200 by category
        // and 100 + 500 + 1500 by place both give 2100.
        Uebersicht u;
        u.nachKategorie.gesamt = {4, 2100, {3}};
        u.nachKategorie.gruppen = {{QStringLiteral("Garten"), {2, 900, {3}}},
                                   {QStringLiteral("Werkzeug"), {2, 1200, {}}}};
        u.nachLagerort.gesamt = u.nachKategorie.gesamt;
        u.nachLagerort.gruppen = {{QString(), {1, 100, {}}},
                                  {QStringLiteral("Keller"), {1, 500, {3}}},
                                  {QStringLiteral("Schuppen"), {2, 1500, {}}}};
        // The optional tells a call with an empty name from no call at all, which matters for the
        // empty place below.
        std::optional<std::pair<Feld, QString>> gelistet;
        Dialoge::AuswertungsAktionen aktionen;
        aktionen.auflisten = [&](Feld feld, const QString& name) { gelistet = {feld, name}; };
        aktionen.alsPdf = [] {};
        AuswertungDialog d(u, QStringLiteral("alle Datensätze"), aktionen);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        auto* ansicht = d.findChild<QChartView*>(QStringLiteral("Diagramm"));
        QVERIFY(ansicht);
        const auto reihen = ansicht->chart()->series();
        QCOMPARE(reihen.size(), 1);
        // The cast goes to the common base class, so it holds for standing and for lying bars.
        const QBarSet* balken =
            qobject_cast<QAbstractBarSeries*>(reihen.front())->barSets().front();
        QCOMPARE(balken->count(), 2);
        // The chart counts in euros, the figures in hundredths: 900 becomes 9.0 and 1200 becomes
        // 12.0.
        QCOMPARE(balken->at(0), 9.0);
        QCOMPARE(balken->at(1), 12.0);

        auto* orte = d.findChild<QTableWidget*>(QStringLiteral("TabelleLagerort"));
        QCOMPARE(orte->rowCount(), 3);
        QCOMPARE(orte->item(0, 0)->text(), QStringLiteral("(leer)"));
        // Descending by amount gives 1500, 500, 100. Compared as text, 5,00 would come before
        // 15,00 and Keller would be on top.
        orte->sortByColumn(2, Qt::DescendingOrder); // by total, as numbers
        QCOMPARE(orte->item(0, 0)->text(), QStringLiteral("Schuppen"));
        QCOMPARE(orte->item(2, 0)->text(), QStringLiteral("(leer)"));
        QCOMPARE(orte->item(0, 2)->text(), betragText(1500, QLocale::system()));
        // Column 3 counts the unreadable prices. Row 1 is now Keller, whose list {3} has one
        // entry.
        QCOMPARE(orte->item(1, 3)->text(), QStringLiteral("1"));

        // The empty place is listed by its exact text, not by its caption.
        Q_EMIT orte->cellDoubleClicked(2, 0);
        QVERIFY(gelistet);
        QCOMPARE(int(gelistet->first), int(Feld::LagerOrt));
        QCOMPARE(gelistet->second, QString());
        // Listing a group also closes the dialog.
        QVERIFY(!d.isVisible());
    }

    // Lying bars: a name of 30 characters stands in full beside its bar, and the axis counts
    // euros in round steps with German separators, as the texts on screen read.
    void diagrammMitEuroAchse() {
        Uebersicht u;
        // 29 characters here; the letter i appended below makes the 30 that the label has to show
        // uncut.
        const QString lang = QStringLiteral("Unterhaltungselektronik Wohnz");
        QCOMPARE(lang.size(), 29);
        // 30.251.532,18 € in hundredths, more than a signed 32-bit number can hold. Beside it the
        // 21,00 € of Garten leave almost no bar, but the name must still be shown.
        u.nachKategorie.gesamt = {3, 3025153218, {}};
        u.nachKategorie.gruppen = {{lang + QLatin1Char('i'), {1, 3025153218 - 2100, {}}},
                                   {QStringLiteral("Garten"), {2, 2100, {}}}};
        u.nachLagerort.gesamt = u.nachKategorie.gesamt;
        Dialoge::AuswertungsAktionen aktionen;
        aktionen.auflisten = [](Feld, const QString&) {};
        aktionen.alsPdf = [] {};
        AuswertungDialog d(u, QStringLiteral("alle Datensätze"), aktionen);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* ansicht = d.findChild<QChartView*>(QStringLiteral("Diagramm"));
        QVERIFY(qobject_cast<QHorizontalBarSeries*>(ansicht->chart()->series().front()));
        QStringList texte;
        // Names and axis labels are text items in the chart's scene. Hidden ones are left out,
        // because a label that is not drawn does not count as readable.
        for (QGraphicsItem* i : ansicht->scene()->items())
            if (auto* t = dynamic_cast<QGraphicsTextItem*>(i); t && t->isVisible())
                texte << t->toPlainText();
        QVERIFY2(texte.contains(lang + QLatin1Char('i')), qPrintable(texte.join(u'|')));
        QVERIFY(texte.contains(QStringLiteral("Garten")));
        for (const char* marke : {"0 €", "10.000.000 €", "20.000.000 €", "30.000.000 €"})
            QVERIFY2(texte.contains(QString::fromUtf8(marke)), qPrintable(texte.join(u'|')));
        // The digits 3025 would appear if an axis label showed the raw amount, in hundredths or in
        // ungrouped euros, instead of a round step.
        QVERIFY(!texte.join(u'|').contains(QStringLiteral("3025")));
    }

    // The real print preview opens with the report's pages.
    void druckvorschau() {
        QWidget eltern;
        QtDialoge dialoge(&eltern, nullptr, nullptr);
        int seiten = -1;
        // druckvorschau blocks until the preview is closed, so the timer is set beforehand and
        // fires in the preview's own event loop. It has to read the page count before it rejects
        // the dialog.
        QTimer::singleShot(0, [&] {
            auto* v = eltern.findChild<QPrintPreviewDialog*>(QStringLiteral("Druckvorschau"));
            if (!v)
                return;
            seiten = v->findChild<QPrintPreviewWidget*>()->pageCount();
            v->reject();
        });
        int gemalt = 0;
        // The preview may call the painting function more than once, hence the check for at least
        // one call. A page break belongs to the paged device and not to the painter, which is why
        // the device is cast.
        const bool gedruckt = dialoge.druckvorschau(bericht::listenLayout(), [&](QPainter& m) {
            ++gemalt;
            auto* geraet = static_cast<QPagedPaintDevice*>(m.device());
            m.drawText(10, 10, QStringLiteral("eins"));
            geraet->newPage();
            m.drawText(10, 10, QStringLiteral("zwei"));
        });
        QVERIFY(!gedruckt);
        QVERIFY(gemalt >= 1);
        QCOMPARE(seiten, 2);

        // An error while painting ends the preview and reaches the caller.
        QVERIFY_THROWS_EXCEPTION(bericht::Abgebrochen,
                                 dialoge.druckvorschau(bericht::listenLayout(), [](QPainter&) {
                                     // The exception starts inside the painting that the preview
                                     // triggers. It must leave druckvorschau with its own type, so
                                     // that a caller can tell it from the plain false of a closed
                                     // preview.
                                     throw bericht::Abgebrochen();
                                 }));
    }
};

QTEST_MAIN(TestDruck)
#include "tst_druck.moc"
