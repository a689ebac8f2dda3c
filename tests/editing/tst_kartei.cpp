#include "Fixtures.h"
#include "editing/Kartei.h"

#include <QFile>
#include <QTemporaryDir>

#include <QTest>
#include <cstdio>

using namespace fixture;

namespace {

SatzTexte form(const QString& kategorie, const QString& objekt, const QString& rest = {}) {
    return {kategorie, objekt, rest, rest, rest, rest, rest, QStringLiteral("31.12.1999")};
}

} // namespace

class TestKartei : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void pruefen_data() {
        QTest::addColumn<QString>("kategorie");
        QTest::addColumn<QString>("objekt");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("status");
        QTest::newRow("ok") << QStringLiteral("A") << QStringLiteral("B") << QString() << QString();
        QTest::newRow("empty object")
            << QStringLiteral("A") << QString() << QString() << QStringLiteral(" Objekt fehlt!");
        QTest::newRow("empty object wins")
            << QStringLiteral("~L~") << QString() << QString() << QStringLiteral(" Objekt fehlt!");
        QTest::newRow("deletion mark") << QStringLiteral("~L~") << QStringLiteral("B") << QString()
                                       << QStringLiteral(" Kategorie mit ~L~!");
        QTest::newRow("small l") << QStringLiteral("~l~") << QStringLiteral("B") << QString()
                                 << QString();
        QTest::newRow("mark and blank")
            << QStringLiteral("~L~ ") << QStringLiteral("B") << QString() << QString();
        QTest::newRow("marker in object") << QStringLiteral("A") << QStringLiteral("x~~~y")
                                          << QString() << QStringLiteral(" Objekt ~~~!");
        QTest::newRow("two tildes")
            << QStringLiteral("A") << QStringLiteral("x~~y") << QString() << QString();
        QTest::newRow("marker elsewhere")
            << QStringLiteral("~~~") << QStringLiteral("B") << QStringLiteral("~~~") << QString();
        QTest::newRow("empty category")
            << QString() << QStringLiteral("B") << QString() << QString();
        QTest::newRow("not in code page")
            << QStringLiteral("A") << QStringLiteral("B") << QStringLiteral("ł")
            << QStringLiteral(" Zeichen nicht speicherbar in Beschreibung!");
        QTest::newRow("description too long once its breaks are CR LF")
            << QStringLiteral("A") << QStringLiteral("B")
            << QString(250, QLatin1Char('x')) + QStringLiteral("\r\n\r\n\r\n")
            << QStringLiteral(" Text zu lang in Beschreibung!");
        QTest::newRow("object not in code page")
            << QStringLiteral("A") << QStringLiteral("Ωmega") << QString()
            << QStringLiteral(" Zeichen nicht speicherbar in Objekt!");
    }
    void pruefen() {
        QFETCH(QString, kategorie);
        QFETCH(QString, objekt);
        QFETCH(QString, rest);
        QFETCH(QString, status);
        QCOMPARE(Kartei::pruefen(form(kategorie, objekt, rest)), status);
    }

    void datumWirdNieGelesen() {
        SatzTexte f = form(QStringLiteral("A"), QStringLiteral("B"));
        f[7] = QStringLiteral("ł unlesbar");
        QCOMPARE(Kartei::pruefen(f), QString());
        Kartei k;
        k.satzFuellen(f, QDate(2024, 3, 7));
        QCOMPARE(feldText(k.satz, Feld::Datum), QStringLiteral("07.03.2024"));
    }

    void fuellenKuerztUndNullt() {
        Kartei k;
        std::memset(&k.satz, 'r', sizeof k.satz); // remnants of an earlier record
        const SatzTexte voll = {QString(40, QLatin1Char('k')),  QString(31, QLatin1Char('o')),
                                QString(300, QLatin1Char('b')), QStringLiteral("v"),
                                QString(16, QLatin1Char('z')),  QStringLiteral("l"),
                                QStringLiteral("1.234,56"),     QString()};
        k.satzFuellen(voll, QDate(2001, 1, 2));
        const SatzTexte t = satzTexte(k.satz);
        QCOMPARE(t[0].size(), 30);
        QCOMPARE(t[1].size(), 30);
        QCOMPARE(t[2].size(), 255);
        QCOMPARE(t[4].size(), 15);
        QCOMPARE(t[6], QStringLiteral("1.234,56"));
        // Nothing of the earlier record stays behind the new texts.
        QVERIFY(!bytes(k.satz).contains('r'));
    }

    void schreibenAnhaengenLoeschen() {
        Kartei k;
        k.dateiName = m_dir.filePath(QStringLiteral("k.orb"));
        const QByteArray anfang = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                                         satz(QStringLiteral("B"), QStringLiteral("b"))});
        schreibe(k.dateiName, anfang);
        k.einlesen(QStringLiteral("Alles"), false, {});

        const SatzTexte gelesen = k.satzLesen(1);
        QCOMPARE(gelesen[1], QStringLiteral("b"));

        k.satzFuellen(form(QStringLiteral("C"), QStringLiteral("neu")), QDate(2020, 5, 6));
        k.satzAnhaengen();
        QCOMPARE(lies(k.dateiName).size(), 3 * 423);
        QCOMPARE(lies(k.dateiName).left(2 * 423), anfang);
        QCOMPARE(lies(k.dateiName).mid(2 * 423), bytes(k.satz));

        // A write in place goes over the record that was shown, and only over that one.
        k.satzFuellen(form(QStringLiteral("C"), QStringLiteral("ersetzt")), QDate(2020, 5, 6));
        QVERIFY_THROWS_EXCEPTION(DateiGeaendert, k.satzSchreibenAn(0));
        QCOMPARE(lies(k.dateiName).left(2 * 423), anfang);
        k.satzLesen(0);
        k.satzFuellen(form(QStringLiteral("C"), QStringLiteral("ersetzt")), QDate(2020, 5, 6));
        k.satzSchreibenAn(0);
        QCOMPARE(lies(k.dateiName).size(), 3 * 423);
        QCOMPARE(k.satzLesen(0)[1], QStringLiteral("ersetzt"));

        // Marking deleted changes the first four bytes of the record shown, nothing else.
        k.satzLesen(1);
        const QByteArray vorher = lies(k.dateiName);
        k.satzLoeschenAn(1);
        QByteArray erwartet = vorher;
        erwartet.replace(423, 4, QByteArray("\x03~L~", 4));
        QCOMPARE(lies(k.dateiName), erwartet);
    }

    // Record numbers hold for the file the last reading saw: a file replaced, shortened or
    // rewritten with other records by another program refuses writes in place; one that only
    // grew, or was written again with the same bytes, does not.
    void fremdeAenderung_data() {
        QTest::addColumn<QString>("aenderung");
        QTest::addColumn<bool>("abgelehnt");
        QTest::newRow("appended") << QStringLiteral("append") << false;
        QTest::newRow("rewritten in place") << QStringLiteral("inplace") << false;
        QTest::newRow("shortened") << QStringLiteral("truncate") << true;
        QTest::newRow("rewritten in place, records moved") << QStringLiteral("moved") << true;
        QTest::newRow("rewritten in place, this record changed")
            << QStringLiteral("changed") << true;
        QTest::newRow("replaced by another file") << QStringLiteral("replace") << true;
    }
    void fremdeAenderung() {
        QFETCH(QString, aenderung);
        QFETCH(bool, abgelehnt);
        Kartei k;
        k.dateiName = m_dir.filePath(QStringLiteral("f.orb"));
        const QByteArray drei = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                                       satz(QStringLiteral("B"), QStringLiteral("b")),
                                       satz(QStringLiteral("C"), QStringLiteral("c"))});
        schreibe(k.dateiName, drei);
        k.einlesen(QStringLiteral("Alles"), false, {});
        k.satzLesen(1);

        QByteArray jetzt;
        if (aenderung == QStringLiteral("append")) {
            jetzt = drei + bytes(satz(QStringLiteral("D"), QStringLiteral("d")));
            schreibe(k.dateiName, jetzt);
        } else if (aenderung == QStringLiteral("inplace")) {
            jetzt = drei;
            schreibe(k.dateiName, jetzt);
        } else if (aenderung == QStringLiteral("moved")) {
            // As cp writes over a file: same inode, same length, the records one place down.
            jetzt = bytes({satz(QStringLiteral("B"), QStringLiteral("b")),
                           satz(QStringLiteral("C"), QStringLiteral("c")),
                           satz(QStringLiteral("D"), QStringLiteral("d"))});
            schreibe(k.dateiName, jetzt);
        } else if (aenderung == QStringLiteral("changed")) {
            jetzt = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                           satz(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("5,00")),
                           satz(QStringLiteral("C"), QStringLiteral("c"))});
            schreibe(k.dateiName, jetzt);
        } else if (aenderung == QStringLiteral("truncate")) {
            jetzt = drei.left(2 * 423);
            schreibe(k.dateiName, jetzt);
        } else {
            jetzt = bytes({satz(QStringLiteral("C"), QStringLiteral("c")),
                           satz(QStringLiteral("A"), QStringLiteral("a")),
                           satz(QStringLiteral("B"), QStringLiteral("b"))});
            const QString neu = m_dir.filePath(QStringLiteral("neu.orb"));
            schreibe(neu, jetzt);
            QVERIFY(::rename(QFile::encodeName(neu).constData(),
                             QFile::encodeName(k.dateiName).constData()) == 0);
        }
        k.satzFuellen(form(QStringLiteral("B"), QStringLiteral("geaendert")), QDate(2020, 1, 1));
        bool refused = false;
        try {
            k.satzSchreibenAn(1);
        } catch (const DateiGeaendert& e) {
            refused = true;
            QVERIFY(e.meldung().contains(QStringLiteral("von einem anderen Programm")));
        }
        QCOMPARE(refused, abgelehnt);
        if (abgelehnt) {
            QCOMPARE(lies(k.dateiName), jetzt);
            QVERIFY_THROWS_EXCEPTION(DateiGeaendert, k.satzLoeschenAn(1));
            QCOMPARE(lies(k.dateiName), jetzt);
        } else {
            QCOMPARE(lies(k.dateiName).mid(423 + 31, 10), QByteArray("\x09geaendert"));
            QCOMPARE(lies(k.dateiName).size(), jetzt.size());
        }
    }

    void anlegenLeert() {
        Kartei k;
        k.dateiName = m_dir.filePath(QStringLiteral("neu.orb"));
        k.anlegen();
        QCOMPARE(lies(k.dateiName), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestKartei)
#include "tst_kartei.moc"
