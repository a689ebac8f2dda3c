#include "Fixtures.h"
#include "datafile/Cp1252.h"
#include "datafile/EAFehler.h"
#include "editing/Kartei.h"
#include "exchange/Austausch.h"
#include "exchange/Csv.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

const QDate heute(2026, 12, 16);

// Every byte value the code page defines, in the description (it holds 255) and spread over
// the others; multi-line texts, quotes, separators and what a spreadsheet would run.
std::vector<TSatz> schwierig() {
    QByteArray alle;
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            alle += char(b);
    const QString text = cp1252::decode(alle);
    return {
        satz({QStringLiteral("=Kat;\"x\""), QStringLiteral("-Objekt"), text.left(255),
              QStringLiteral("@v"), QStringLiteral("+1"), QStringLiteral("\tLager"),
              QStringLiteral("'=kein"), QStringLiteral("01.02.2003")}),
        satz({QStringLiteral("'Zitat"), QStringLiteral("Zeilen"),
              QStringLiteral("eins\r\nzwei\ndrei\r"), text.mid(0, 30), text.mid(30, 15),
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
        QVERIFY(tabelle.contains("'=Kat;\"\"x\"\"\""));

        const austausch::Plan plan = austausch::planen(tabelle, heute);
        QCOMPARE(plan.abgelehnt.size(), 0u);
        QCOMPARE(plan.ignoriert, QStringList{QStringLiteral("Nr")});
        schreibe(pfad(QStringLiteral("ziel.orb")), {});
        Kartei z;
        z.waehlen(pfad(QStringLiteral("ziel.orb")));
        austausch::importieren(z, plan);
        // In list order, which is by object name: compare the texts record by record.
        const QByteArray neu = lies(pfad(QStringLiteral("ziel.orb")));
        QCOMPARE(neu.size(), qsizetype(3 * 423));
        QList<SatzTexte> erwartet;
        for (const TSatz& s : saetze)
            erwartet << satzTexte(s);
        QList<SatzTexte> bekommen;
        for (int i = 0; i < 3; ++i) {
            TSatz s;
            std::memcpy(&s, neu.constData() + i * 423, sizeof s);
            bekommen << satzTexte(s);
        }
        for (const SatzTexte& t : erwartet)
            QVERIFY2(bekommen.contains(t), qPrintable(t[1]));

        // What Python's csv module reads: every field in its column.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return;
        QProcess p;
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
        QTest::addColumn<QByteArray>("tabelle");
        QTest::addColumn<int>("angenommen");
        QTest::addColumn<QString>("meldungen"); // refused rows, "line: reason" joined by "|"
        QTest::addColumn<QString>("erstesObjekt");
        QTest::newRow("Excel: BOM, CRLF, semicolons")
            << QByteArray("\xEF\xBB\xBFKategorie;Objekt;Preis\r\nGarten;S\xC3\xA4ge;12,50\r\n"
                          "Werkzeug;Hammer;3\r\n")
            << 2 << QString() << QStringLiteral("Säge");
        QTest::newRow("LibreOffice: commas, LF, no BOM, a quoted line break")
            << QByteArray("objekt,beschreibung,lagerort\nZange,\"zwei\nZeilen\",Keller\n") << 1
            << QString() << QStringLiteral("Zange");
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
        QTest::newRow("unterminated quote")
            << QByteArray("Objekt;Beschreibung\nA;eins\nB;\"offen\nC;drei\n") << 1
            << QStringLiteral("3: Anführungszeichen nicht geschlossen; die Tabelle ist ab hier "
                              "nicht lesbar.")
            << QStringLiteral("A");
    }
    void fremdeTabellen() {
        QFETCH(QByteArray, tabelle);
        QFETCH(int, angenommen);
        QFETCH(QString, meldungen);
        QFETCH(QString, erstesObjekt);
        const austausch::Plan p = austausch::planen(tabelle, heute);
        QCOMPARE(p.fehler, QString());
        QCOMPARE(int(p.saetze.size()), angenommen);
        QStringList m;
        for (const auto& a : p.abgelehnt)
            m << QStringLiteral("%1: %2").arg(a.zeile).arg(a.grund);
        QCOMPARE(m.join(QLatin1Char('|')), meldungen);
        if (angenommen > 0) {
            QCOMPARE(p.saetze.front()[1], erstesObjekt);
            QCOMPARE(p.saetze.front()[7], QStringLiteral("16.12.2026")); // no valid date given
        }
    }

    void ohneBekannteSpalteNichts() {
        const austausch::Plan p = austausch::planen("Farbe;Gewicht\nrot;3\n", heute);
        QVERIFY(p.fehler.startsWith(QStringLiteral("Keine Spalte")));
        QVERIFY(p.saetze.empty());
    }

    // The import lands all at once: a partial record at the end refuses it, nothing changes.
    void importAllesOderNichts() {
        const QByteArray alt = bytes(satz(QStringLiteral("A"), QStringLiteral("a"))) + "Rest";
        schreibe(pfad(QStringLiteral("teil.orb")), alt);
        Kartei k;
        k.waehlen(pfad(QStringLiteral("teil.orb")));
        const austausch::Plan p = austausch::planen("Objekt\nneu\n", heute);
        QVERIFY_THROWS_EXCEPTION(OrvFehler, austausch::importieren(k, p));
        QCOMPARE(lies(pfad(QStringLiteral("teil.orb"))), alt);
    }
};

QTEST_GUILESS_MAIN(TestAustausch)
#include "tst_austausch.moc"
