#include "Fixtures.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

struct Ergebnis {
    int code = -1;
    QString aus;
    QString fehler;
};

// Records 0..4: a deleted one, one with a price that cannot be summed.
QByteArray kartei() {
    return bytes({satz({QStringLiteral("Werkzeug"),
                        QStringLiteral("Hammer"),
                        QStringLiteral("Zeile 1\r\nZeile 2"),
                        {},
                        {},
                        QStringLiteral("Keller"),
                        QStringLiteral("12,50"),
                        QStringLiteral("01.02.2024")}),
                  satz({QStringLiteral("Garten"),
                        QStringLiteral("Säge"),
                        QStringLiteral("a;b\"c"),
                        {},
                        {},
                        QStringLiteral("Schuppen"),
                        QStringLiteral("1.234,56"),
                        QStringLiteral("02.02.2024")}),
                  geloescht(),
                  satz({QStringLiteral("Werkzeug"),
                        QStringLiteral("Zange"),
                        QStringLiteral("=SUMME(A1)"),
                        {},
                        {},
                        QStringLiteral("Keller"),
                        QStringLiteral("1,234"),
                        QStringLiteral("03.02.2024")}),
                  satz({QStringLiteral("Garten"),
                        QStringLiteral("Rechen"),
                        {},
                        {},
                        {},
                        QStringLiteral("Keller"),
                        QStringLiteral("7"),
                        QStringLiteral("04.02.2024")})});
}

} // namespace

// orv-kartei as a user runs it: a table of invocations on a small file, its output, its
// messages, its exit code and the file afterwards.
class TestOrvKartei : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString pfad(const QString& name) const { return m_dir.filePath(name); }

    Ergebnis starte(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        umgebung.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        p.setProcessEnvironment(umgebung);
        p.start(QStringLiteral(ORV_KARTEI), args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private Q_SLOTS:
    void init() { schreibe(pfad(QStringLiteral("k.orb")), kartei()); }

    void aufrufe_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("aus");    // stdout must contain this
        QTest::addColumn<QString>("fehler"); // stderr must contain this
        const QString k = QStringLiteral("K");
        QTest::newRow("no command")
            << QStringList{} << 2 << QString() << QStringLiteral("Befehle:");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("Rückgabewerte:") << QString();
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("orv-kartei 1.0") << QString();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("drucken"), k} << 2
                                         << QString() << QStringLiteral("unbekannter Befehl");
        QTest::newRow("command help")
            << QStringList{QStringLiteral("summe"), QStringLiteral("--help")} << 0
            << QStringLiteral("--nach <FELD>") << QString();
        QTest::newRow("list, window order")
            << QStringList{QStringLiteral("liste"), k} << 0
            << QStringLiteral("0\tWerkzeug\tHammer\tZeile 1 / Zeile 2\t\t\tKeller\t12,50\t"
                              "01.02.2024\n4\tGarten\tRechen\t\t\t\tKeller\t7\t04.02.2024\n"
                              "1\tGarten\tSäge\ta;b\"c\t\t\tSchuppen\t1.234,56\t02.02.2024\n"
                              "3\tWerkzeug\tZange\t=SUMME(A1)\t\t\tKeller\t1,234\t03.02.2024\n")
            << QString();
        QTest::newRow("list of a category")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--kategorie"),
                           QStringLiteral("Garten")}
            << 0 << QStringLiteral("4\tGarten\tRechen") << QString();
        QTest::newRow("list of a search, a to z folded")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--suche"),
                           QStringLiteral("zange")}
            << 0 << QStringLiteral("3\tWerkzeug\tZange") << QString();
        QTest::newRow("csv, quoted and guarded")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--format"),
                           QStringLiteral("csv")}
            << 0
            << QStringLiteral("Nr;Kategorie;Objekt;Beschreibung;Verwendung;Zustand;Lagerort;"
                              "Preis;Datum\r\n0;Werkzeug;Hammer;\"Zeile 1\r\nZeile 2\";;;Keller;"
                              "12,50;01.02.2024\r\n4;Garten;Rechen;;;;Keller;7;04.02.2024\r\n1;"
                              "Garten;Säge;\"a;b\"\"c\";;;Schuppen;1.234,56;02.02.2024\r\n3;"
                              "Werkzeug;Zange;'=SUMME(A1);;;Keller;1,234;03.02.2024\r\n")
            << QString();
        QTest::newRow("total as the window shows it")
            << QStringList{QStringLiteral("summe"), k} << 0
            << QStringLiteral("gesamt: 1.254,06 € (4 Sätze; Preis nicht lesbar in Satz 3)\n")
            << QString();
        QTest::newRow("total by place")
            << QStringList{QStringLiteral("summe"), k, QStringLiteral("--nach"),
                           QStringLiteral("lagerort")}
            << 0
            << QStringLiteral("Keller\t19,50 €\t3 Sätze; Preis nicht lesbar in Satz 3\n"
                              "Schuppen\t1.234,56 €\t1 Satz\n")
            << QString();
        QTest::newRow("total of a category")
            << QStringList{QStringLiteral("summe"), k, QStringLiteral("--kategorie"),
                           QStringLiteral("Garten")}
            << 0 << QStringLiteral("gesamt: 1.241,56 € (2 Sätze)") << QString();
        QTest::newRow("total of one place")
            << QStringList{QStringLiteral("summe"), k, QStringLiteral("--lagerort"),
                           QStringLiteral("Keller")}
            << 0 << QStringLiteral("gesamt: 19,50 € (3 Sätze; Preis nicht lesbar in Satz 3)")
            << QString();
        QTest::newRow("check, sound")
            << QStringList{QStringLiteral("pruefen"), k} << 0
            << QStringLiteral("5 Sätze, davon 1 als gelöscht markiert\nHinweis: Preis nicht "
                              "lesbar in Satz 3\nDie Datei ist in Ordnung.")
            << QString();
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("liste"), QStringLiteral("fehlt.orb")} << 2 << QString()
            << QStringLiteral("Datei nicht gefunden");
        QTest::newRow("add refused like the form")
            << QStringList{QStringLiteral("hinzufuegen"), k,
                           QStringLiteral("--kategorie"), QStringLiteral("~L~"),
                           QStringLiteral("--objekt"),    QStringLiteral("x")}
            << 1 << QString() << QStringLiteral(" Kategorie mit ~L~!");
        QTest::newRow("add without object") << QStringList{QStringLiteral("hinzufuegen"), k} << 1
                                            << QString() << QStringLiteral(" Objekt fehlt!");
        QTest::newRow("add, not in the code page")
            << QStringList{QStringLiteral("hinzufuegen"), k, QStringLiteral("--objekt"),
                           QStringLiteral("Łódź")}
            << 1 << QString() << QStringLiteral(" Zeichen nicht speicherbar in Objekt!");
        QTest::newRow("import of a missing table")
            << QStringList{QStringLiteral("import"), k, QStringLiteral("fehlt.csv")} << 2
            << QString()
            << QStringLiteral("Die Tabelle kann nicht gelesen werden: Datei nicht gefunden");
        QTest::newRow("two filters")
            << QStringList{QStringLiteral("liste"),       k,
                           QStringLiteral("--suche"),     QStringLiteral("a"),
                           QStringLiteral("--kategorie"), QStringLiteral("b")}
            << 2 << QString() << QStringLiteral("schließen einander aus");
    }
    void aufrufe() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, aus);
        QFETCH(QString, fehler);
        for (QString& a : args)
            if (a == QStringLiteral("K"))
                a = pfad(QStringLiteral("k.orb"));
        const Ergebnis e = starte(args);
        QCOMPARE(e.code, code);
        QVERIFY2(e.aus.contains(aus), qPrintable(e.aus));
        QVERIFY2(e.fehler.contains(fehler), qPrintable(e.fehler));
        QCOMPARE(lies(pfad(QStringLiteral("k.orb"))), kartei()); // these never write
    }

    void jsonFuerSkripte() {
        const Ergebnis e = starte({QStringLiteral("liste"), pfad(QStringLiteral("k.orb")),
                                   QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(e.code, 0);
        const QJsonArray a = QJsonDocument::fromJson(e.aus.toUtf8()).array();
        QCOMPARE(a.size(), 4);
        QCOMPARE(a.at(2).toObject().value(QStringLiteral("objekt")).toString(),
                 QStringLiteral("Säge"));
        QCOMPARE(a.at(0).toObject().value(QStringLiteral("beschreibung")).toString(),
                 QStringLiteral("Zeile 1\r\nZeile 2"));
        QCOMPARE(a.at(3).toObject().value(QStringLiteral("nr")).toInt(), 3);

        const Ergebnis s = starte({QStringLiteral("summe"), pfad(QStringLiteral("k.orb")),
                                   QStringLiteral("--nach"), QStringLiteral("kategorie"),
                                   QStringLiteral("--format"), QStringLiteral("json")});
        const QJsonObject o = QJsonDocument::fromJson(s.aus.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("hundertstel")).toInteger(), 125406);
        QCOMPARE(o.value(QStringLiteral("preiseNichtLesbar")).toArray(), QJsonArray{3});
        qint64 gruppen = 0;
        for (const QJsonValue g : o.value(QStringLiteral("gruppen")).toArray())
            gruppen += g.toObject().value(QStringLiteral("hundertstel")).toInteger();
        QCOMPARE(gruppen, 125406);
    }

    void hinzufuegenWieDasFormular() {
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis e =
            starte({QStringLiteral("hinzufuegen"), k, QStringLiteral("--kategorie"),
                    QStringLiteral("Garten\tneu"), QStringLiteral("--objekt"),
                    QStringLiteral("Schaufel"), QStringLiteral("--beschreibung"),
                    QStringLiteral("eins\nzwei"), QStringLiteral("--preis"), QStringLiteral("9")});
        QCOMPARE(e.code, 0);
        const QByteArray jetzt = lies(k);
        QCOMPARE(jetzt.left(kartei().size()), kartei());
        TSatz s;
        std::memcpy(&s, jetzt.constData() + kartei().size(), sizeof s);
        QCOMPARE(satzTexte(s),
                 (SatzTexte{QStringLiteral("Garten neu"),
                            QStringLiteral("Schaufel"),
                            QStringLiteral("eins\r\nzwei"),
                            {},
                            {},
                            {},
                            QStringLiteral("9"),
                            QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))}));
    }

    // Import: the exit code says whether every row went in; a probe checks the data file as
    // the import does and changes nothing.
    void importieren_data() {
        QTest::addColumn<QByteArray>("tabelle");
        QTest::addColumn<QString>("datei"); // "k.orb", "teil.orb" (a partial record), "fehlt.orb"
        QTest::addColumn<bool>("probe");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("meldung"); // in stdout or stderr
        QTest::addColumn<int>("angehaengt");
        const QByteArray gut = "Objekt;Preis\nSchaufel;9\n";
        QTest::newRow("all rows") << gut << "k.orb" << false << 0
                                  << "1 Zeile wird als neuer Satz angehängt, 0 abgelehnt." << 1;
        QTest::newRow("a refused row: the rest goes in, exit 1")
            << QByteArray("Objekt;Kategorie\nSchaufel;A\n   ;B\n") << "k.orb" << false << 1
            << "Zeile 3: Objekt fehlt!" << 1;
        QTest::newRow("probe with a refused row") << QByteArray("Objekt\nA\n~~~\n") << "k.orb"
                                                  << true << 1 << "Zeile 3: Objekt ~~~!" << 0;
        QTest::newRow("unterminated quote refuses the table")
            << QByteArray("Objekt;Beschreibung\nA;eins\nB;\"offen\nC;drei\n") << "k.orb" << false
            << 1 << "Das Anführungszeichen in Zeile 3 wird nie geschlossen." << 0;
        QTest::newRow("invalid UTF-8 refuses the table")
            << QByteArray("Objekt\nS\xC3\xA4ge\nB\xFC"
                          "cher\n")
            << "k.orb" << false << 1 << "Zeile 3 ist kein gültiges UTF-8" << 0;
        QTest::newRow("probe names the encoding") << QByteArray("Objekt\nS\xE4ge\n") << "k.orb"
                                                  << true << 0 << "Gelesen als Windows-1252." << 0;
        QTest::newRow("probe of a missing data file")
            << gut << "fehlt.orb" << true << 2 << "existiert nicht" << 0;
        QTest::newRow("probe of a file ending in a partial record")
            << gut << "teil.orb" << true << 2
            << "unvollständiger Satz am Ende (101 Bytes): orv-kartei reparieren behebt ihn" << 0;
        QTest::newRow("import into a file ending in a partial record")
            << gut << "teil.orb" << false << 2 << "orv-kartei import:" << 0;
    }
    void importieren() {
        QFETCH(QByteArray, tabelle);
        QFETCH(QString, datei);
        QFETCH(bool, probe);
        QFETCH(int, code);
        QFETCH(QString, meldung);
        QFETCH(int, angehaengt);
        const QByteArray teil = kartei() + QByteArray(101, 'x');
        schreibe(pfad(QStringLiteral("teil.orb")), teil);
        QFile::remove(pfad(QStringLiteral("fehlt.orb")));
        schreibe(pfad(QStringLiteral("t.csv")), tabelle);
        QStringList args{QStringLiteral("import"), pfad(datei), pfad(QStringLiteral("t.csv"))};
        if (probe)
            args << QStringLiteral("--probe");
        const Ergebnis e = starte(args);
        QCOMPARE(e.code, code);
        const QString gesagt = e.aus + e.fehler;
        QVERIFY2(gesagt.contains(meldung), qPrintable(gesagt));
        QVERIFY(!QFileInfo::exists(pfad(QStringLiteral("fehlt.orb"))));
        QCOMPARE(lies(pfad(QStringLiteral("teil.orb"))), teil);
        const QByteArray k = lies(pfad(QStringLiteral("k.orb")));
        QCOMPARE(k.left(kartei().size()), kartei());
        QCOMPARE(k.size(), kartei().size() + angehaengt * 423);
    }

    // Damaged files: what is repaired, the bytes kept aside, and a second check that finds
    // nothing.
    void reparieren_data() {
        QTest::addColumn<QByteArray>("kaputt");
        QTest::addColumn<QByteArray>("heil");
        QTest::addColumn<QByteArray>("rest");
        const QByteArray zwei = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                                       satz(QStringLiteral("B"), QStringLiteral("b"))});
        QByteArray zuLang = zwei;
        zuLang[423 + 31] = char(200); // Objekt of record 1 claims 200 characters
        QByteArray gekappt = zwei;
        gekappt[423 + 31] = char(30);
        QTest::newRow("partial record")
            << zwei + QByteArray("\x01X\0\0\0", 5) << zwei << QByteArray("\x01X\0\0\0", 5);
        QTest::newRow("impossible length byte") << zuLang << gekappt << QByteArray();
        QTest::newRow("both") << zuLang + QByteArray("Rest") << gekappt << QByteArray("Rest");
        QTest::newRow("sound") << zwei << zwei << QByteArray();
    }
    void reparieren() {
        QFETCH(QByteArray, kaputt);
        QFETCH(QByteArray, heil);
        QFETCH(QByteArray, rest);
        const QString p = pfad(QStringLiteral("r.orb"));
        QFile::remove(p + QStringLiteral(".rest"));
        schreibe(p, kaputt);
        const Ergebnis vorher = starte({QStringLiteral("pruefen"), p});
        QCOMPARE(vorher.code, kaputt == heil ? 0 : 1);
        const Ergebnis r = starte({QStringLiteral("reparieren"), p});
        QCOMPARE(r.code, 0);
        QCOMPARE(lies(p), heil);
        QCOMPARE(QFileInfo::exists(p + QStringLiteral(".rest")), !rest.isEmpty());
        if (!rest.isEmpty())
            QCOMPARE(lies(p + QStringLiteral(".rest")), rest);
        QVERIFY2(r.aus.contains(kaputt == heil ? QStringLiteral("Nichts zu reparieren")
                                               : QStringLiteral("Repariert: ")),
                 qPrintable(r.aus));
        const Ergebnis nachher = starte({QStringLiteral("pruefen"), p});
        QCOMPARE(nachher.code, 0);
        QVERIFY(nachher.aus.contains(QStringLiteral("Die Datei ist in Ordnung.")));
    }

    // The record marked deleted (number 2, category "Alt"), listed and restored.
    void geloeschteUndWiederherstellen() {
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis g = starte({QStringLiteral("geloeschte"), k});
        QCOMPARE(g.code, 0);
        QCOMPARE(g.aus, QStringLiteral("2\t…\tweg\t\t\t\t\t\t01.02.2003\n"));
        const Ergebnis falsch = starte({QStringLiteral("wiederherstellen"), k, QStringLiteral("1"),
                                        QStringLiteral("--kategorie"), QStringLiteral("Alt")});
        QCOMPARE(falsch.code, 1);
        QVERIFY(falsch.fehler.contains(QStringLiteral("nicht als gelöscht markiert")));
        const Ergebnis w = starte({QStringLiteral("wiederherstellen"), k, QStringLiteral("2"),
                                   QStringLiteral("--kategorie"), QStringLiteral("Alt")});
        QCOMPARE(w.code, 0);
        QCOMPARE(lies(k).mid(2 * 423, 423),
                 bytes(satz(QStringLiteral("Alt"), QStringLiteral("weg"))));
    }

    void komprimieren() {
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis e = starte({QStringLiteral("komprimieren"), k});
        QCOMPARE(e.code, 0);
        QVERIFY(e.fehler.contains(QStringLiteral("als gelöscht markierten Datensätze entfernt")));
        QCOMPARE(lies(k), kartei().left(2 * 423) + kartei().mid(3 * 423));
    }
};

QTEST_GUILESS_MAIN(TestOrvKartei)
#include "tst_orv_kartei.moc"
