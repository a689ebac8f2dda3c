/*
 * Checks the printed reports by reading them back. A report test writes a data file from fixture
 * records, loads it with Kartei::waehlen and einlesen, lets bericht::alsPdf call a lambda that
 * paints through a QPainter, and searches the text that pdfText gets from the PDF. Other tests
 * check the figures, the selection and the heading's wording directly, without a PDF. The files
 * lie in one temporary folder shared by all tests, and the painting still needs the data file, so
 * it must stay in place until the report is written.
 */
#include "Fixtures.h"
#include "catalogue/Preis.h"
#include "datafile/EAFehler.h"
#include "editing/Auswertung.h"
#include "editing/Kartei.h"
#include "reports/Bericht.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

// pdftotext ends each page with a form feed, so their number is the number of pages.
int seitenIn(const QString& text) {
    return int(text.count(QLatin1Char('\f')));
}

// Positions of `teile` in `text`, each after the one before; -1 from the first one missing.
bool inReihenfolge(const QString& text, const QStringList& teile, QString* fehlt) {
    // `ab` moves behind each hit, so a text listed twice must also occur twice: "a", "b", "a" is
    // found in "a b a" at 0, 2 and 4, but not in "a b".
    qsizetype ab = 0;
    for (const QString& t : teile) {
        const qsizetype i = text.indexOf(t, ab);
        // `fehlt` is written only on failure and must not be null; after a success it keeps what
        // it held. An empty list counts as in order.
        if (i < 0) {
            *fehlt = t;
            return false;
        }
        ab = i + t.size();
    }
    return true;
}

} // namespace

// The temporary folder belongs to the test object, so files from one test are still there in the
// next and go when the object does.
class TestBerichte : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Tests that give no name share k.orb. Each writes it anew and then loads it into a Kartei of
    // its own, so none depends on another's records.
    QString datei(const QByteArray& inhalt, const QString& name = QStringLiteral("k.orb")) {
        const QString p = m_dir.filePath(name);
        schreibe(p, inhalt);
        return p;
    }

private Q_SLOTS:
    // Qt Test runs this before the first test. A failure here stops the rest, which gives one
    // clear message where otherwise each report test would fail on unreadable text.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext (poppler-utils) is needed to read the reports back");
    }

    // The inventory of a category: the heading, every record in list order, the footer and the
    // total with the prices that are not in it.
    void inventarAlsPdf() {
        const QString beschreibung = QStringLiteral("Akku-Bohrschrauber mit zwei Akkus,\r\n"
                                                    "Koffer und Ladegerät");
        // Records are numbered by their place in the file, from 0, and a deleted one keeps its
        // number: Bohrer 0, Rechen 1, Feile 2, the deleted one 3, Axt 4. Feile's price has three
        // decimals, so it cannot be summed and is named as record 2.
        const QString p = datei(bytes({
            satz({QStringLiteral("Werkzeug"), QStringLiteral("Bohrer"), beschreibung,
                  QStringLiteral("Bohren"), QStringLiteral("gut"), QStringLiteral("Keller"),
                  QStringLiteral("129,90"), QStringLiteral("01.02.2024")}),
            satz(QStringLiteral("Garten"), QStringLiteral("Rechen"), QStringLiteral("12")),
            satz(QStringLiteral("Werkzeug"), QStringLiteral("Feile"), QStringLiteral("1,999")),
            geloescht(QStringLiteral("Weg")),
            satz(QStringLiteral("Werkzeug"), QStringLiteral("Axt"), QStringLiteral("20,10")),
        }));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Werkzeug"), false);
        const QString pdf = m_dir.filePath(QStringLiteral("inventar.pdf"));
        // A fixed date makes the heading predictable: it must read 16.12.2026 whatever day the
        // test runs.
        const bericht::Kopf kopf =
            bericht::kopfFuer(k, QStringLiteral("Inventarliste"), QDate(2026, 12, 16));
        bericht::alsPdf(pdf, bericht::listenLayout(), kopf.titel,
                        [&](QPainter& m) { bericht::listeMalen(k, m, kopf); });
        // The description has a line break, so its second line is printed below the row's other
        // cells. That is why "Ladegerät" is expected after Bohrer's date and not next to
        // "Akku-Bohrschrauber". The total is 129,90 plus 20,10, which is 15000 hundredths.
        const QString text = pdfText(pdf);
        QString fehlt;
        // The list order is the object names' order: Axt (4), Bohrer (0), Feile (2).
        QVERIFY2(inReihenfolge(text,
                               {QStringLiteral("Inventarliste"),
                                QStringLiteral("16.12.2026"),
                                QStringLiteral("k.orb"),
                                QStringLiteral("Kategorie „Werkzeug“"),
                                QStringLiteral("Beschreibung"),
                                QStringLiteral("Axt"),
                                QStringLiteral("20,10"),
                                QStringLiteral("Bohrer"),
                                QStringLiteral("Akku-Bohrschrauber"),
                                QStringLiteral("Keller"),
                                QStringLiteral("129,90"),
                                QStringLiteral("01.02.2024"),
                                QStringLiteral("Ladegerät"),
                                QStringLiteral("Feile"),
                                QStringLiteral("1,999"),
                                QStringLiteral("Datensätze: 3"),
                                summenText(15000, QLocale::system()),
                                QStringLiteral("nicht in der Summe: 1"),
                                QStringLiteral("in Satz 2"),
                                QStringLiteral("Seite 1 von 1")},
                               &fehlt),
                 qPrintable(QStringLiteral("missing or out of order: ") + fehlt + u'\n' + text));
        // Rechen belongs to another category and Weg is deleted; neither may reach the list.
        QVERIFY(!text.contains(QStringLiteral("Rechen")));
        QVERIFY(!text.contains(QStringLiteral("Weg")));
        QCOMPARE(seitenIn(text), 1);
    }

    // Neither orientation wraps a price, a date or a record number: each is read whole on one
    // line. A word too long for its column breaks with a visible hyphen.
    void keineZahlUmbrochen_data() {
        // The orientation travels through the table as an int and is cast back before it is set on
        // the layout.
        QTest::addColumn<int>("ausrichtung");
        QTest::newRow("landscape") << int(QPageLayout::Landscape);
        QTest::newRow("portrait") << int(QPageLayout::Portrait);
    }
    void keineZahlUmbrochen() {
        QFETCH(int, ausrichtung);
        // The first record carries the hard cases: a long price and a category that is one long
        // word without a place to break.
        const QString p = datei(bytes({
            satz({QStringLiteral("Unterhaltungselektronik"),
                  QStringLiteral("Fernseher"),
                  {},
                  {},
                  {},
                  QStringLiteral("Wohnzimmer"),
                  QStringLiteral("171.287,19"),
                  QStringLiteral("02.08.2013")}),
            satz({QStringLiteral("Werkzeug"),
                  QStringLiteral("Zange"),
                  {},
                  {},
                  {},
                  {},
                  QStringLiteral("5"),
                  QStringLiteral("01.01.2020")}),
        }));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        // Starts from the layout the list really uses and changes the orientation only.
        QPageLayout layout = bericht::listenLayout();
        layout.setOrientation(QPageLayout::Orientation(ausrichtung));
        const QString pdf = m_dir.filePath(QStringLiteral("spalten.pdf"));
        const bericht::Kopf kopf = bericht::kopfFuer(k, QStringLiteral("Inventarliste"), {});
        bericht::alsPdf(pdf, layout, kopf.titel,
                        [&](QPainter& m) { bericht::listeMalen(k, m, kopf); });
        const QString text = pdfText(pdf);
        // A value wrapped inside its cell would have a line break or other cells between its
        // parts, so finding it in one piece proves that it was not wrapped.
        for (const QString& ganz : {QStringLiteral("171.287,19"), QStringLiteral("02.08.2013"),
                                    QStringLiteral("01.01.2020")})
            QVERIFY2(text.contains(ganz), qPrintable(ganz + u'\n' + text));
        if (ausrichtung == int(QPageLayout::Portrait)) {
            // The category is broken: every part but the last ends in a hyphen.
            QVERIFY2(!text.contains(QStringLiteral("Unterhaltungselektronik")), qPrintable(text));
            // Accepts a break anywhere after "Unterhaltung", with or without the s and more
            // letters, since the exact place depends on the font. The hyphen must be followed by
            // white space, so it stands at the end of its part.
            QVERIFY2(
                QRegularExpression(QStringLiteral("Unterhaltungs?\\w*-\\s")).match(text).hasMatch(),
                qPrintable(text));
        }
    }

    // A long list breaks into pages, each with its heading and "Seite n von m", and every record
    // is on one of them exactly once.
    void vieleSeiten() {
        // The 120 letters without a space make each description long, so 300 records need many
        // pages. The number is padded to four digits, Objekt0007, which keeps the order by name
        // equal to the order by number, and "Ende7" marks the record for the count below.
        QByteArray inhalt;
        const int n = 300;
        for (int i = 0; i < n; ++i)
            inhalt += bytes(satz(
                {QStringLiteral("K"), QStringLiteral("Objekt%1").arg(i, 4, 10, QLatin1Char('0')),
                 QString(120, QLatin1Char('x')) + QStringLiteral(" Ende%1").arg(i)}));
        const QString p = datei(inhalt, QStringLiteral("viel.orb"));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        const QString pdf = m_dir.filePath(QStringLiteral("viel.pdf"));
        const bericht::Kopf kopf = bericht::kopfFuer(k, QStringLiteral("Inventarliste"), {});
        std::int64_t zuletzt = 0;
        bericht::alsPdf(pdf, bericht::listenLayout(), kopf.titel, [&](QPainter& m) {
            // The callback keeps the last progress value and answers whether to go on. It agrees
            // only while the count stays within the total.
            bericht::listeMalen(k, m, kopf, [&](std::int64_t fertig, std::int64_t gesamt) {
                zuletzt = fertig;
                return fertig <= gesamt;
            });
        });
        // The expected progress counts two steps for each record and is reported at multiples of
        // 256. For 300 records that is 600 steps, 600 % 256 is 88, and the last report comes at
        // 512.
        QCOMPARE(zuletzt, 2 * n - (2 * n) % 256);
        const QString text = pdfText(pdf);
        const int seiten = seitenIn(text);
        // The exact number of pages depends on the fonts, so the test asks only for clearly more
        // than one.
        QVERIFY2(seiten > 5, qPrintable(QString::number(seiten)));
        // The text ends in a form feed, which would leave an empty last part: "a\fb\f" must give
        // two sheets, not three. A page without any text would be dropped as well, and the sizes
        // would then differ.
        const QStringList blaetter = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(blaetter.size(), seiten);
        for (int s = 0; s < seiten; ++s) {
            QVERIFY(blaetter[s].contains(QStringLiteral("Inventarliste")));
            QVERIFY(blaetter[s].contains(QStringLiteral("Seite %1 von %2").arg(s + 1).arg(seiten)));
        }
        // The count and the total stay together on the last page.
        QVERIFY(blaetter.back().contains(QStringLiteral("Datensätze: 300")));
        // No record has a price, so the total is zero and must still be printed.
        QVERIFY(blaetter.back().contains(summenText(0, QLocale::system())));
        // The character after the number matters: plain "Ende7" would also be found in "Ende70"
        // and "Ende71". The mark stands either at the end of a line or before the next column, so
        // both counts are added and must give exactly one.
        for (int i = 0; i < n; ++i)
            QCOMPARE(text.count(QStringLiteral("Ende%1\n").arg(i)) +
                         text.count(QStringLiteral("Ende%1 ").arg(i)),
                     1);
    }

    // Cancelled, or failing while it reads the data file: no PDF, an existing one untouched.
    void abbruchLaesstZielStehen() {
        const QString p = datei(bytes({satz(QStringLiteral("A"), QStringLiteral("Eins"))}),
                                QStringLiteral("a.orb"));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        const QString pdf = m_dir.filePath(QStringLiteral("alt.pdf"));
        // Stands for an older report under the same name; its three bytes must survive both
        // failures below.
        schreibe(pdf, "alt");
        const bericht::Kopf kopf = bericht::kopfFuer(k, QStringLiteral("Karten"), {});
        // The progress callback refuses at its first call. There is only one record, so the cards
        // must ask even for the shortest job, or nothing would be thrown.
        QVERIFY_THROWS_EXCEPTION(
            bericht::Abgebrochen,
            bericht::alsPdf(pdf, bericht::kartenLayout(bericht::Karten::EineJeSeite), kopf.titel,
                            [&](QPainter& m) {
                                bericht::kartenMalen(
                                    k, m, bericht::Karten::EineJeSeite, kopf,
                                    [](std::int64_t, std::int64_t) { return false; });
                            }));
        QCOMPARE(lies(pdf), QByteArray("alt"));
        // The records are loaded already, yet painting has to fail: it goes back to the data file,
        // which is gone now. This second failure comes from inside the painting lambda and must
        // leave the target alone too.
        QFile::remove(p);
        QVERIFY_THROWS_EXCEPTION(
            EAFehler, bericht::alsPdf(pdf, bericht::listenLayout(), kopf.titel,
                                      [&](QPainter& m) { bericht::listeMalen(k, m, kopf); }));
        QCOMPARE(lies(pdf), QByteArray("alt"));
        // Work files carry "orv-arbeit" in their names and may be hidden, so hidden files are
        // listed as well. As the folder is shared, a work file left by an earlier test would show
        // up here too.
        const QStringList rest =
            QDir(m_dir.path())
                .entryList({QStringLiteral("*orv-arbeit*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(rest.isEmpty(), qPrintable(rest.join(u',')));
    }

    // Index cards: every field with its caption, the description in full, four to a sheet.
    void karteikarten_data() {
        QTest::addColumn<bericht::Karten>("karten");
        QTest::addColumn<int>("seiten");
        // Five cards fill five pages when each has its own; with four to a sheet the fifth needs a
        // second one.
        QTest::newRow("A6") << bericht::Karten::EineJeSeite << 5;
        QTest::newRow("four on A4") << bericht::Karten::VierJeBlatt << 2;
    }
    void karteikarten() {
        QFETCH(bericht::Karten, karten);
        QFETCH(int, seiten);
        QByteArray inhalt;
        // The longest description there can be, in words, and its last word must be there.
        QString lang;
        // Each word carries its own starting position: Wort0, Wort6, Wort12, Wort19 and so on. The
        // loop stops at 247 characters, and "Schluss" brings the text to 254.
        while (lang.size() < 240)
            lang += QStringLiteral("Wort%1 ").arg(lang.size());
        lang += QStringLiteral("Schluss");
        for (int i = 0; i < 5; ++i)
            inhalt += bytes(satz({QStringLiteral("Kat%1").arg(i), QStringLiteral("Ding%1").arg(i),
                                  lang, QStringLiteral("Nutzen"), QStringLiteral("neu"),
                                  QStringLiteral("Regal %1").arg(i), QStringLiteral("9,50"),
                                  QStringLiteral("03.04.2025")}));
        const QString p = datei(inhalt, QStringLiteral("karten.orb"));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        const QString pdf = m_dir.filePath(QStringLiteral("karten.pdf"));
        const bericht::Kopf kopf = bericht::kopfFuer(k, QStringLiteral("Karteikarten"), {});
        bericht::alsPdf(pdf, bericht::kartenLayout(karten), kopf.titel,
                        [&](QPainter& m) { bericht::kartenMalen(k, m, karten, kopf); });
        const QString text = pdfText(pdf);
        QCOMPARE(seitenIn(text), seiten);
        // The colon is part of the search, so only the captions are counted; five of each means
        // one on each card.
        for (const QString& feld : {QStringLiteral("Beschreibung:"), QStringLiteral("Verwendung:"),
                                    QStringLiteral("Zustand:"), QStringLiteral("Lagerort:"),
                                    QStringLiteral("Preis:"), QStringLiteral("Datum:")})
            QCOMPARE(text.count(feld), 5);
        // The last word of the description is there once for each card, so none was cut off, not
        // even on the small cards of the four-up sheet.
        QCOMPARE(text.count(QStringLiteral("Schluss")), 5);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(text.contains(QStringLiteral("Ding%1").arg(i)));
            QVERIFY(text.contains(QStringLiteral("Regal %1").arg(i)));
        }
    }

    // The totals by category and by place, as a table of fixtures: names that differ only in
    // case are groups of their own, "Alles" is a category like any other here, deleted records
    // do not count, an unreadable price is counted and named but not summed.
    void summenNachGruppen() {
        // The records are 0 Werkzeug in Keller, 1 werkzeug in Keller, 2 Alles in Dachboden with an
        // unreadable price, 3 deleted, and 4 Werkzeug in Dachboden. Both groupings below are
        // worked out from these.
        const QString p = datei(bytes({
            satz({QStringLiteral("Werkzeug"),
                  QStringLiteral("A"),
                  {},
                  {},
                  {},
                  QStringLiteral("Keller"),
                  QStringLiteral("10,00")}),
            satz({QStringLiteral("werkzeug"),
                  QStringLiteral("B"),
                  {},
                  {},
                  {},
                  QStringLiteral("Keller"),
                  QStringLiteral("2,50")}),
            satz({QStringLiteral("Alles"),
                  QStringLiteral("C"),
                  {},
                  {},
                  {},
                  QStringLiteral("Dachboden"),
                  QStringLiteral("1,001")}),
            geloescht(QStringLiteral("D")),
            satz({QStringLiteral("Werkzeug"),
                  QStringLiteral("E"),
                  {},
                  {},
                  {},
                  QStringLiteral("Dachboden"),
                  QStringLiteral("7")}),
        }));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        const Uebersicht u = uebersicht(k);
        // What one group must hold: `saetze` counts its records including those with an unreadable
        // price, `hundertstel` is the sum of the others, and `unlesbar` lists the unreadable ones
        // by record number.
        struct Erwartet {
            QString name;
            std::int64_t saetze;
            std::int64_t hundertstel;
            std::vector<std::uint32_t> unlesbar;
        };
        // A failed QCOMPARE in here returns from the lambda only; the failure is recorded, but the
        // test goes on after the call. The sizes are compared first so that the loop cannot index
        // past the groups found.
        const auto pruefe = [](const Auswertung& a, const std::vector<Erwartet>& erwartet) {
            QCOMPARE(a.gruppen.size(), erwartet.size());
            for (std::size_t i = 0; i < erwartet.size(); ++i) {
                QCOMPARE(a.gruppen[i].name, erwartet[i].name);
                QCOMPARE(a.gruppen[i].summe.saetze, erwartet[i].saetze);
                QCOMPARE(a.gruppen[i].summe.hundertstel, erwartet[i].hundertstel);
                QCOMPARE(a.gruppen[i].summe.unlesbar, erwartet[i].unlesbar);
            }
        };
        // The locale's order of names (here the test's C locale: capitals first).
        pruefe(u.nachKategorie, {{QStringLiteral("Alles"), 1, 0, {2}},
                                 {QStringLiteral("Werkzeug"), 2, 1700, {}},
                                 {QStringLiteral("werkzeug"), 1, 250, {}}});
        // Dachboden holds records 2 and 4 but sums only the 7, which is 700; Keller has 1000 plus
        // 250. In the categories above, Werkzeug is 1000 plus 700.
        pruefe(u.nachLagerort, {{QStringLiteral("Dachboden"), 2, 700, {2}},
                                {QStringLiteral("Keller"), 2, 1250, {}}});
        // Both groupings split the same records, so their totals must agree: 1700 plus 250 by
        // category, 700 plus 1250 by place.
        QCOMPARE(u.nachKategorie.gesamt.hundertstel, 1950);
        // Five records less the deleted one; the unreadable price still counts as a record.
        QCOMPARE(u.nachLagerort.gesamt.saetze, 4);
        // The same figures each alone, as orv-kartei summe --nach computes them.
        const Auswertung nurOrt = auswerten(k, Feld::LagerOrt);
        QCOMPARE(nurOrt.gruppen.size(), u.nachLagerort.gruppen.size());
        for (std::size_t i = 0; i < nurOrt.gruppen.size(); ++i)
            QCOMPARE(nurOrt.gruppen[i].summe.hundertstel,
                     u.nachLagerort.gruppen[i].summe.hundertstel);

        // And in the PDF: both tables and a bar for each category.
        const QString pdf = m_dir.filePath(QStringLiteral("auswertung.pdf"));
        const bericht::Kopf kopf = bericht::kopfFuer(k, QStringLiteral("Auswertung"), {});
        bericht::alsPdf(pdf, bericht::auswertungsLayout(), kopf.titel,
                        [&](QPainter& m) { bericht::auswertungMalen(u, m, kopf); });
        const QString text = pdfText(pdf);
        QString fehlt;
        // The search respects case, and the list relies on it: "Werkzeug" and "werkzeug" are
        // different entries, and "Nach Kategorie" is not found inside "Summe nach Kategorie".
        // Amounts are formatted with the system's locale, so the expected text follows the machine
        // the test runs on.
        QVERIFY2(inReihenfolge(text,
                               {QStringLiteral("Auswertung"), QStringLiteral("Datensätze: 4"),
                                summenText(1950, QLocale::system()),
                                QStringLiteral("Preise nicht lesbar: 1"),
                                QStringLiteral("Summe nach Kategorie"), QStringLiteral("Alles"),
                                QStringLiteral("Werkzeug"), betragText(1700, QLocale::system()),
                                QStringLiteral("werkzeug"), betragText(250, QLocale::system()),
                                QStringLiteral("Nach Kategorie"), QStringLiteral("Nach Lagerort"),
                                QStringLiteral("Dachboden"), betragText(700, QLocale::system()),
                                QStringLiteral("Keller"), betragText(1250, QLocale::system()),
                                QStringLiteral("Seite 1 von 1")},
                               &fehlt),
                 qPrintable(QStringLiteral("missing or out of order: ") + fehlt + u'\n' + text));
    }

    // What the heading says the report lists.
    void auswahlTexte_data() {
        QTest::addColumn<int>("art");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("erwartet");
        // As a category, "Alles" means no restriction, so the heading speaks of all records and
        // does not quote it as a name.
        QTest::newRow("all") << int(Auswahlart::Kategorie) << QStringLiteral("Alles")
                             << QStringLiteral("alle Datensätze");
        QTest::newRow("category") << int(Auswahlart::Kategorie) << QStringLiteral("Garten")
                                  << QStringLiteral("Kategorie „Garten“");
        QTest::newRow("search") << int(Auswahlart::Suche) << QStringLiteral("bohr")
                                << QStringLiteral("Suche nach „bohr“");
        QTest::newRow("place without a name")
            << int(Auswahlart::Lagerort) << QString() << QStringLiteral("Lagerort (leer)");
    }
    void auswahlTexte() {
        QFETCH(int, art);
        QFETCH(QString, text);
        QFETCH(QString, erwartet);
        QCOMPARE(bericht::auswahlText({Auswahlart(art), text}), erwartet);
    }

    // Only the records of exactly one place are listed: not a search, so no other field and
    // no part of a name counts.
    void genauEinLagerort() {
        // Each record but two is a near miss: record 0 has Keller only in its object name, record
        // 2 only as the start of a longer place, record 3 in lower case. Record 4 also has it as
        // its category, which must neither help nor hurt.
        const QString p = datei(bytes({
            satz({QStringLiteral("K"),
                  QStringLiteral("Im Keller"),
                  {},
                  {},
                  {},
                  QStringLiteral("Dachboden")}),
            satz({QStringLiteral("K"),
                  QStringLiteral("Zwei"),
                  {},
                  {},
                  {},
                  QStringLiteral("Keller")}),
            satz({QStringLiteral("K"),
                  QStringLiteral("Drei"),
                  {},
                  {},
                  {},
                  QStringLiteral("Kellerregal")}),
            satz({QStringLiteral("K"),
                  QStringLiteral("Vier"),
                  {},
                  {},
                  {},
                  QStringLiteral("keller")}),
            satz({QStringLiteral("Keller"),
                  QStringLiteral("Fuenf"),
                  {},
                  {},
                  {},
                  QStringLiteral("Keller")}),
        }));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Keller"), Auswahlart::Lagerort);
        // The count comes first because the results below are dereferenced without a check. The
        // list is in the order of object names, so record 4 stands before record 1.
        QCOMPARE(k.anzahlSaetze(), 2u);
        QCOMPARE(*k.satzNummerIn(0), 4u); // Fuenf
        QCOMPARE(*k.satzNummerIn(1), 1u); // Zwei
        QCOMPARE(bericht::auswahlText(k.auswahl()), QStringLiteral("Lagerort „Keller“"));
        // A place may be called "Alles" too; it lists only that place then.
        k.einlesen(QStringLiteral("Alles"), Auswahlart::Lagerort);
        // No record lies in a place called "Alles". Treated as the catch-all it is for categories,
        // it would have listed all five.
        QCOMPARE(k.anzahlSaetze(), 0u);
    }
};

// Painting text needs fonts, which Qt offers only with a GUI application, so the version without a
// GUI would not do.
QTEST_MAIN(TestBerichte)
#include "tst_berichte.moc"
