/*
 * Checks the CSV exchange from end to end and then piece by piece. A table enters as raw bytes:
 * planen() turns them, with a given day, into a Plan that holds accepted records, refused rows,
 * warnings or one error for the whole table, and importieren() writes such a plan to the data file
 * a Kartei has chosen. Slots ending in _data fill the rows that Qt Test feeds one at a time to the
 * slot of the same name. Tests that need files share one temporary directory, so each must use
 * file names no other test uses.
 */
#include "Fixtures.h"
#include "datafile/Cp1252.h"
#include "datafile/EAFehler.h"
#include "editing/Kartei.h"
#include "exchange/Austausch.h"
#include "exchange/Csv.h"

#include "catalogue/Preis.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace fixture;

namespace {

// Handed to planen() in place of the system clock, so that the expected texts with 16.12.2026 hold
// on whatever day the tests run.
const QDate heute(2026, 12, 16);

// Every byte value the code page defines, in the description (it holds 255) and spread over
// the others, line breaks aside: those are stored as CR LF, as the form writes them, and the
// second record has them. Multi-line texts, quotes, separators and what a spreadsheet would run.
std::vector<TSatz> schwierig() {
    QByteArray alle;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end. Of 255 values, two line breaks and five undefined bytes drop out, which leaves 248
    // and fits the description whole.
    for (int b = 1; b < 256; ++b)
        if (b != '\n' && b != '\r' && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            alle += char(b);
    const QString text = cp1252::decode(alle);
    // The texts stand in the order Kategorie, Objekt, Beschreibung, Verwendung, Zustand, Lagerort,
    // Preis, Datum, so index 1 is the object and 7 the date throughout the tests. The three object
    // names differ, which the comparison in hinUndZurueck() relies on. The slices in the second
    // record follow on from each other and cover characters 0 to 89.
    return {
        satz({QStringLiteral("=Kat;\"x\""), QStringLiteral("-Objekt"), text.left(255),
              QStringLiteral("@v"), QStringLiteral("+1"), QStringLiteral("\tLager"),
              QStringLiteral("'=kein"), QStringLiteral("01.02.2003")}),
        satz({QStringLiteral("'Zitat"), QStringLiteral("Zeilen"),
              QStringLiteral("eins\r\nzwei\r\n\r\ndrei\r\n"), text.mid(0, 30), text.mid(30, 15),
              text.mid(45, 30), text.mid(75, 15), QStringLiteral("31.12.1999")}),
        satz({{}, QStringLiteral("nur Objekt"), {}, {}, {}, {}, {}, QStringLiteral("05.05.2005")})};
}

} // namespace

// Exchange with spreadsheets: lossless both ways, foreign tables read as a user would expect.
class TestAustausch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString pfad(const QString& n) const { return m_dir.filePath(n); }

private Q_SLOTS:
    // Goes from record bytes to a data file, a table, a plan and a second data file, then compares
    // the texts at both ends. The table in the middle is also checked by itself, since two errors
    // that cancel out would pass a plain round trip.
    void hinUndZurueck() {
        const std::vector<TSatz> saetze = schwierig();
        QByteArray datei;
        for (const TSatz& s : saetze)
            datei += bytes(s);
        schreibe(pfad(QStringLiteral("quelle.orb")), datei);
        Kartei k;
        k.waehlen(pfad(QStringLiteral("quelle.orb")));
        k.einlesen(QStringLiteral("Alles"), false);
        QCOMPARE(austausch::exportieren(k, pfad(QStringLiteral("t.csv"))), 3);
        const QByteArray tabelle = lies(pfad(QStringLiteral("t.csv")));
        QVERIFY(tabelle.startsWith("\xEF\xBB\xBFNr;Kategorie;Objekt;Beschreibung;"));
        // The field =Kat;"x" gains an apostrophe in front, so that a spreadsheet takes it as text,
        // and its inner quotes are doubled; the third quote at the end closes the field. Records
        // that already begin with an apostrophe must still come back with exactly the one they
        // had.
        QVERIFY(tabelle.contains("'=Kat;\"\"x\"\"\""));

        const austausch::Plan plan = austausch::planen(tabelle, heute);
        QCOMPARE(plan.abgelehnt.size(), 0u);
        // The export writes the record number as its first column, but the import passes over it
        // and names it here.
        QCOMPARE(plan.ignoriert, QStringList{QStringLiteral("Nr")});
        // The target must exist before it is chosen; it starts empty, so what it holds afterwards
        // comes from the import alone.
        schreibe(pfad(QStringLiteral("ziel.orb")), {});
        Kartei z;
        z.waehlen(pfad(QStringLiteral("ziel.orb")));
        austausch::importieren(z, plan);
        // In list order, which is by object name: compare the texts record by record.
        const QByteArray neu = lies(pfad(QStringLiteral("ziel.orb")));
        // 423 is the size of one record in the file. This check has to stay ahead of the loop
        // below: a failed QCOMPARE leaves the test, and without it a short file would be read past
        // its end.
        QCOMPARE(neu.size(), qsizetype(3 * 423));
        QList<SatzTexte> erwartet;
        for (const TSatz& s : saetze)
            erwartet << satzTexte(s);
        QList<SatzTexte> bekommen;
        for (int i = 0; i < 3; ++i) {
            TSatz s;
            // Copied out rather than cast in place, because a record at offset 423 or 846 need not
            // be aligned for TSatz.
            std::memcpy(&s, neu.constData() + i * 423, sizeof s);
            bekommen << satzTexte(s);
        }
        // Looking up each text in any position is enough for a full match: both lists have three
        // entries and the expected ones all differ, so none can be missing or stand in for
        // another.
        for (const SatzTexte& t : erwartet)
            QVERIFY2(bekommen.contains(t), qPrintable(t[1]));

        // What Python's csv module reads: every field in its column.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // Without Python the test ends here and passes on the checks made so far.
        if (python.isEmpty())
            return;
        QProcess p;
        // utf-8-sig drops the byte-order mark, and newline='' leaves line breaks inside quoted
        // fields to the csv module. The expected output means four rows, the header and three
        // records, each with nine fields, the number and eight texts. Column 8 is the date and
        // column 2 the object, so the row of 31.12.1999 gives Zeilen.
        p.start(python, {QStringLiteral("-c"),
                         QStringLiteral("import csv,sys\n"
                                        "r=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',"
                                        "newline=''),delimiter=';'))\n"
                                        "print(len(r), set(len(x) for x in r),"
                                        "    [x[2] for x in r if x[8] == '31.12.1999'][0])"),
                         pfad(QStringLiteral("t.csv"))});
        QVERIFY(p.waitForFinished());
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                 QStringLiteral("4 {9} Zeilen"));
    }

    // The fast row from a record's bytes is the row zeile() writes from its texts.
    void zeileAusBytesGleich() {
        for (const TSatz& s : schwierig()) {
            QStringList felder{QStringLiteral("4711")};
            for (const QString& t : satzTexte(s))
                felder << t;
            QByteArray schnell;
            csv::satzZeile(4711, reinterpret_cast<const char*>(&s), schnell);
            QCOMPARE(schnell, csv::zeile(felder).toUtf8());
        }
    }

    // Tables from elsewhere: what the preview counts and says.
    void fremdeTabellen_data() {
        // Names and types of the columns must match the QFETCH lines in fremdeTabellen().
        QTest::addColumn<QByteArray>("tabelle");
        QTest::addColumn<int>("angenommen");
        QTest::addColumn<QString>("meldungen"); // refused rows, "line: reason" joined by "|"
        QTest::addColumn<QString>("erstesObjekt");
        QTest::newRow("Excel: BOM, CRLF, semicolons")
            << QByteArray("\xEF\xBB\xBFKategorie;Objekt;Preis\r\nGarten;S\xC3\xA4ge;12,50\r\n"
                          "Werkzeug;Hammer;3\r\n")
            << 2 << QString() << QStringLiteral("Säge");
        // The header is in lower case here, so column names have to be matched without regard to
        // case.
        QTest::newRow("LibreOffice: commas, LF, no BOM, a quoted line break")
            << QByteArray("objekt,beschreibung,lagerort\nZange,\"zwei\nZeilen\",Keller\n") << 1
            << QString() << QStringLiteral("Zange");
        // E4 followed by g is not valid UTF-8, and no other sequence in the table is, so the bytes
        // are read as Windows-1252, where E4 is ä and 80 is the euro sign.
        QTest::newRow("Windows-1252 bytes") << QByteArray("Objekt;Zustand\nS\xE4ge;gut \x80\n") << 1
                                            << QString() << QStringLiteral("Säge");
        QTest::newRow("tab separated") << QByteArray("Objekt\tPreis\nRechen\t7\n") << 1 << QString()
                                       << QStringLiteral("Rechen");
        QTest::newRow("missing object column") << QByteArray("Kategorie;Preis\nGarten;1\n") << 0
                                               << QStringLiteral("2: Objekt fehlt!") << QString();
        QTest::newRow("extra column is named, not imported")
            << QByteArray("Objekt;Farbe\nEimer;rot\n") << 1 << QString() << QStringLiteral("Eimer");
        QTest::newRow("row too long, marker, code page")
            << QByteArray("Objekt;Kategorie\n") + QByteArray(31, 'x') +
                   QByteArray(";A\nok;~L~\na~~~b;A\n\xE2\x82\xAC\xC5\x82;A\nfine;B\n")
            << 1
            << QStringLiteral("2: Text zu lang in Objekt!|3: Kategorie mit ~L~!|4: Objekt ~~~!|"
                              "5: Zeichen nicht speicherbar in Objekt!")
            << QStringLiteral("fine");
        // Blanks and tabs alone count as no object, yet blanks around a real name are kept as they
        // are.
        QTest::newRow("object of blanks only")
            << QByteArray("Objekt;Kategorie\n   ;A\n\t ;B\n x ;C\n") << 1
            << QStringLiteral("2: Objekt fehlt!|3: Objekt fehlt!") << QStringLiteral(" x ");
    }
    void fremdeTabellen() {
        QFETCH(QByteArray, tabelle);
        QFETCH(int, angenommen);
        QFETCH(QString, meldungen);
        QFETCH(QString, erstesObjekt);
        const austausch::Plan p = austausch::planen(tabelle, heute);
        // Refused rows do not set fehler, even when no row is left, as with the missing object
        // column. It is kept for tables refused as a whole.
        QCOMPARE(p.fehler, QString());
        QCOMPARE(int(p.saetze.size()), angenommen);
        QStringList m;
        for (const auto& a : p.abgelehnt)
            m << QStringLiteral("%1: %2").arg(a.zeile).arg(a.grund);
        QCOMPARE(m.join(QLatin1Char('|')), meldungen);
        // front() on an empty vector is undefined, so tables without an accepted row stop at the
        // counts.
        if (angenommen > 0) {
            QCOMPARE(p.saetze.front()[1], erstesObjekt);
            QCOMPARE(p.saetze.front()[7], QStringLiteral("16.12.2026")); // no valid date given
        }
    }

    // Dates as spreadsheets write them, stored as the record form stores them.
    void daten_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("gespeichert"); // empty: not a date
        // Two-digit years up to 29 fall in the 2000s and those from 30 in the 1900s, as the pair
        // 31.12.29 and 01.01.30 shows. A time after the date is dropped if it has at least hours
        // and minutes; a lone hour makes the text unreadable. Days that do not exist, three-digit
        // years and slashes give an empty result.
        const QList<std::pair<const char*, const char*>> faelle{
            {"02.08.13", "02.08.2013"},
            {"2.8.13", "02.08.2013"},
            {"31.12.29", "31.12.2029"},
            {"01.01.30", "01.01.1930"},
            {"1.1.00", "01.01.2000"},
            {"3.5.99", "03.05.1999"},
            {"1.2.2023", "01.02.2023"},
            {"29.02.2024", "29.02.2024"},
            {"2024-05-03", "03.05.2024"},
            {"2024-05-03T10:15:00", "03.05.2024"},
            {"2024-05-03 10:15", "03.05.2024"},
            {"03.05.2024 10:11", "03.05.2024"},
            {"03.05.2024 10:11:12", "03.05.2024"},
            {"3.5.24 9:05", "03.05.2024"},
            {"03.05.2024 10", ""},
            {" 03.05.2024 ", "03.05.2024"},
            {"31.02.2024", ""},
            {"29.02.2023", ""},
            {"2024-13-01", ""},
            {"3.5.", ""},
            {"03.05.024", ""},
            {"03/05/2024", ""},
            {"2024-05-03x", ""},
            {"heute", ""},
        };
        for (const auto& [text, gespeichert] : faelle)
            QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(gespeichert);
    }
    void daten() {
        QFETCH(QString, text);
        QFETCH(QString, gespeichert);
        QCOMPARE(austausch::datumLesen(text), gespeichert);
    }

    // A table as a German spreadsheet writes it back: short years, shortened numbers, LF in a
    // cell, no byte-order mark. Every value arrives as the form would have stored it.
    void wieTabellenkalkulationSchreibt() {
        const QByteArray tabelle =
            "Nr;Kategorie;Objekt;Beschreibung;Verwendung;Zustand;Lagerort;Preis;Datum\n"
            "0;Werkzeug;Hammer;\"zwei\nZeilen\";Bau;gut;Keller;129,9;02.08.13\n"
            "1;Garten;S\xC3\xA4ge;;;;Schuppen;1234,5;31.12.99\n"
            "2;Garten;Rechen;;;;;;2024-05-03\n";
        const austausch::Plan p = austausch::planen(tabelle, heute);
        QCOMPARE(p.fehler, QString());
        QCOMPARE(p.abgelehnt.size(), 0u);
        QCOMPARE(p.warnungen.size(), 0u);
        QCOMPARE(p.kodierung(), QStringLiteral("UTF-8"));
        QCOMPARE(p.saetze.size(), 3u);
        // The bare LF in the cell becomes CR LF, the form in which records hold line breaks.
        QCOMPARE(p.saetze[0][2], QStringLiteral("zwei\r\nZeilen"));
        QCOMPARE(p.saetze[0][7], QStringLiteral("02.08.2013"));
        QCOMPARE(p.saetze[1][1], QStringLiteral("Säge"));
        QCOMPARE(p.saetze[1][7], QStringLiteral("31.12.1999"));
        QCOMPARE(p.saetze[2][7], QStringLiteral("03.05.2024"));
        // Prices are compared in hundredths, so the single decimal counts as tenths: 129,9 gives
        // 12990 and 1234,5 gives 123450.
        QCOMPARE(preisLesen(p.saetze[0][6]).hundertstel, 12990);
        QCOMPARE(preisLesen(p.saetze[1][6]).hundertstel, 123450);
    }

    // What cannot be taken as it stands is said row by row and counted in the summary; an
    // empty date gets today's, counted in the summary only.
    void warnungen() {
        const QByteArray tabelle = "Objekt;Preis;Datum\n"
                                   "A;12.50;31.02.2024\n"
                                   "B;12.5;\n"
                                   "C;1,234.50;morgen\n"
                                   "D;\xE2\x82\xAC 12;01.01.2020\n"
                                   "E;12,50 \xE2\x82\xAC;3.13.20\n"
                                   "F;1.234,50;01.01.2020\n"
                                   "G;-5,00;03.05.2024 10:11\n"
                                   "H;12,345;03.05.2024 10:11:12\n";
        // Not const, because preiseUmstellen() changes the records of the plan in place.
        austausch::Plan p = austausch::planen(tabelle, heute);
        QCOMPARE(p.saetze.size(), 8u);
        QStringList w;
        for (const auto& x : p.warnungen)
            w << QStringLiteral("%1: %2").arg(x.zeile).arg(x.text);
        // Warnings come in row order, the date before the price within a row. The sum ignores the
        // point, so 12.50 counts as 1250, while 1,234.50 turns into 1,23450 with five decimals and
        // counts as nothing. A minus sign is lost in the sum too. For 12,345 no likely meaning is
        // offered.
        QCOMPARE(w, QStringList({
                        QStringLiteral("2: Datum „31.02.2024“ nicht lesbar, 16.12.2026 eingesetzt"),
                        QStringLiteral("2: Preis mehrdeutig: „12.50“ zählt in der Summe als "
                                       "1.250,00 €, gemeint ist wohl 12,50"),
                        QStringLiteral("3: Preis mehrdeutig: „12.5“ zählt in der Summe als "
                                       "125,00 €, gemeint ist wohl 12,50"),
                        QStringLiteral("4: Datum „morgen“ nicht lesbar, 16.12.2026 eingesetzt"),
                        QStringLiteral("4: Preis mehrdeutig: „1,234.50“ zählt in der Summe als "
                                       "nichts (zu viele Nachkommastellen), gemeint ist wohl "
                                       "1.234,50"),
                        QStringLiteral("5: Preis mehrdeutig: „€ 12“ zählt in der Summe als "
                                       "12,00 €, gemeint ist wohl 12,00"),
                        QStringLiteral("6: Datum „3.13.20“ nicht lesbar, 16.12.2026 eingesetzt"),
                        QStringLiteral("8: Preis mehrdeutig: „-5,00“ zählt in der Summe als "
                                       "5,00 €, gemeint ist wohl -5,00"),
                        QStringLiteral("9: Preis mehrdeutig: „12,345“ zählt in der Summe als "
                                       "nichts (zu viele Nachkommastellen)"),
                    }));
        // A, C and E have unreadable dates; B has none at all and is counted apart, in datenLeer.
        QCOMPARE(p.datenUnlesbar, 3);
        QVERIFY2(p.zusammenfassung().contains(
                     QStringLiteral("\n3 Daten nicht lesbar, heutiges Datum eingesetzt.\n"
                                    "1 Zeile ohne Datum, heutiges Datum eingesetzt.\n"
                                    "6 Preise mehrdeutig.\nGelesen als UTF-8.")),
                 qPrintable(p.zusammenfassung()));
        QCOMPARE(p.datenLeer, 1);
        QCOMPARE(p.saetze[1][7], QStringLiteral("16.12.2026"));
        QCOMPARE(p.saetze[6][7], QStringLiteral("03.05.2024"));
        QCOMPARE(p.saetze[7][7], QStringLiteral("03.05.2024"));

        // Replaces each doubtful price with the meaning its warning proposes. 12,345 has no
        // proposal and stays, and 12,50 € stays with its sign because it was not in doubt.
        p.preiseUmstellen();
        QStringList preise;
        for (const SatzTexte& s : p.saetze)
            preise << s[6];
        QCOMPARE(preise, QStringList({QStringLiteral("12,50"), QStringLiteral("12,50"),
                                      QStringLiteral("1.234,50"), QStringLiteral("12,00"),
                                      QStringLiteral("12,50 €"), QStringLiteral("1.234,50"),
                                      QStringLiteral("-5,00"), QStringLiteral("12,345")}));
    }

    // More rows than a data file can hold are refused before any is built; a quoted line
    // break does not count as a row.
    void zuVieleZeilen() {
        // A data file ends at 2147483647 bytes; divided by 423 and rounded down, that is 5076793
        // whole records. The table built below has one row more than that.
        constexpr qsizetype hoechstens = 2147483647 / 423;
        QByteArray tabelle = "Objekt\n";
        // One allocation up front, at two bytes for each row, spares the loop from growing the
        // array again and again.
        tabelle.reserve(tabelle.size() + (hoechstens + 1) * 2 + 16);
        for (qsizetype i = 0; i < hoechstens + 1; ++i)
            tabelle += "A\n";
        const austausch::Plan zuViel = austausch::planen(tabelle, heute);
        QCOMPARE(zuViel.fehler, QStringLiteral("Die Tabelle hat mehr als 5.076.793 Zeilen; so "
                                               "viele Sätze fasst keine Datendatei (höchstens "
                                               "2.147.483.647 Bytes). Die Tabelle wird nicht "
                                               "importiert."));
        QVERIFY(zuViel.saetze.empty());
        // The three rows are the header, the record with line breaks inside its quotes, and d. The
        // doubled quote does not end its field, and the empty line before d is not counted.
        QCOMPARE(csv::zeilenZaehlen("Objekt;B\n\"a\nb\";\"\"\"\n\nc\";x\n\r\nd\n", 100), 3);
        // Counting stops one past the limit: 11 already says that there are more than 10, without
        // going through millions of rows.
        QCOMPARE(csv::zeilenZaehlen(tabelle, 10), 11);
    }

    // A table is read with one encoding; one that cannot be trusted is refused as a whole.
    void unlesbareTabellen_data() {
        QTest::addColumn<QByteArray>("tabelle");
        QTest::addColumn<QString>("fehler");
        QTest::newRow("UTF-8 with one stray byte")
            << QByteArray("Objekt;Kategorie\nS\xC3\xA4ge;B\xC3\xBC"
                          "cher\nZange;Bu\xFC\n"
                          "M\xC3\xB6rser;K\xC3\xBC"
                          "che\n")
            << QStringLiteral("Zeile 3 ist kein gültiges UTF-8, der Rest der Tabelle ist UTF-8. "
                              "Die Tabelle wird nicht importiert; speichern Sie sie als UTF-8 "
                              "neu.");
        // Here the byte-order mark alone settles the encoding; the rest has no valid multi-byte
        // character that could.
        QTest::newRow("byte-order mark, then a Windows-1252 byte")
            << QByteArray("\xEF\xBB\xBFObjekt\nA\nB\x80\n")
            << QStringLiteral("Zeile 3 ist kein gültiges UTF-8, der Rest der Tabelle ist UTF-8. "
                              "Die Tabelle wird nicht importiert; speichern Sie sie als UTF-8 "
                              "neu.");
        QTest::newRow("unterminated quote")
            << QByteArray("Objekt;Beschreibung\nA;eins\nB;\"offen\nC;drei\n")
            << QStringLiteral("Das Anführungszeichen in Zeile 3 wird nie geschlossen. Die Tabelle "
                              "wird nicht importiert.");
    }
    void unlesbareTabellen() {
        QFETCH(QByteArray, tabelle);
        QFETCH(QString, fehler);
        const austausch::Plan p = austausch::planen(tabelle, heute);
        QCOMPARE(p.fehler, fehler);
        // The bytes could be read, and it is their content that is refused. In keineTabelle()
        // gelesen is false because no content was taken in.
        QVERIFY(p.gelesen);
        QVERIFY(p.saetze.empty());
    }

    void windows1252Benannt() {
        const austausch::Plan p = austausch::planen("Objekt\nS\xE4ge\nB\xFC"
                                                    "cher\n",
                                                    heute);
        QCOMPARE(p.kodierung(), QStringLiteral("Windows-1252"));
        QCOMPARE(p.saetze.at(1)[1], QStringLiteral("Bücher"));
        QVERIFY(p.zusammenfassung().contains(QStringLiteral("Gelesen als Windows-1252.")));
    }

    // Only a regular file of sensible size is read as a table.
    void keineTabelle() {
        const QString ordner = pfad(QStringLiteral("ordner.csv"));
        QVERIFY(QDir().mkpath(ordner));
        const QString fifo = pfad(QStringLiteral("fifo.csv"));
        // Opening a FIFO for reading normally blocks until something writes to it. The kind of
        // file must therefore be found out before opening, or this case would hang instead of
        // failing.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString riesig = pfad(QStringLiteral("riesig.csv"));
        {
            // The inner block closes the file before it is planned. It begins as a proper table
            // and is one byte over the limit, so size is the only ground for refusing it.
            QFile f(riesig);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("Objekt\nA\n") > 0);
            QVERIFY(f.resize(austausch::GroessteTabelle + 1)); // sparse, costs no disk
        }
        const QList<std::pair<QString, QString>> faelle{
            {ordner, ordner + QStringLiteral(" ist ein Ordner.")},
            {fifo, fifo + QStringLiteral(" ist keine reguläre Datei.")},
            {riesig, riesig + QStringLiteral(
                                  " ist größer als 1 GB; so große Tabellen werden nicht gelesen.")},
            {pfad(QStringLiteral("fehlt.csv")),
             QStringLiteral("Die Tabelle kann nicht gelesen werden: Datei nicht gefunden")},
        };
        for (const auto& [quelle, fehler] : faelle) {
            const austausch::Plan p = austausch::planeTabelle(quelle, heute);
            QVERIFY(!p.gelesen);
            QCOMPARE(p.fehler, fehler);
        }
    }

    // With no known column the whole table is refused through fehler. One known column is enough
    // to avoid that, and rows without an object are then refused one by one.
    void ohneBekannteSpalteNichts() {
        const austausch::Plan p = austausch::planen("Farbe;Gewicht\nrot;3\n", heute);
        QVERIFY(p.fehler.startsWith(QStringLiteral("Keine Spalte")));
        QVERIFY(p.saetze.empty());
    }

    // The import lands all at once: a partial record at the end refuses it, nothing changes.
    void importAllesOderNichts() {
        // One record of 423 bytes and four more give a length that is not a multiple of the record
        // size. waehlen() still accepts the file; the exception is expected from importieren().
        const QByteArray alt = bytes(satz(QStringLiteral("A"), QStringLiteral("a"))) + "Rest";
        schreibe(pfad(QStringLiteral("teil.orb")), alt);
        Kartei k;
        k.waehlen(pfad(QStringLiteral("teil.orb")));
        const austausch::Plan p = austausch::planen("Objekt\nneu\n", heute);
        QVERIFY_THROWS_EXCEPTION(OrvFehler, austausch::importieren(k, p));
        QCOMPARE(lies(pfad(QStringLiteral("teil.orb"))), alt);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. As the Q_OBJECT class is
// declared in a .cpp, its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestAustausch)
#include "tst_austausch.moc"
