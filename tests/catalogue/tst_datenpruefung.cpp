#include "Fixtures.h"
#include "Pruefdaten.h"

#include "catalogue/Datenpruefung.h"
#include "datafile/EAFehler.h"
#include "datafile/Sicherungen.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using datenpruefung::Art;

class TestDatenpruefung : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString datei(const QByteArray& inhalt) {
        const QString pfad = m_dir.filePath(QStringLiteral("p.orb"));
        fixture::schreibe(pfad, inhalt);
        return pfad;
    }
    datenpruefung::Ergebnis fixturePruefen() {
        return datenpruefung::pruefen(datei(pruefdaten::datei()), {pruefdaten::heute(), 10});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    }

    // Every group holds exactly its records: one per finding, and none of the near misses (a
    // price "0,00", "Werkzeuge" beside "Werkzeug", the same object at another place, a date of
    // exactly ten years, today's date, "1.234,50 €" and "€ 12", a record marked deleted).
    void gruppen_data() {
        QTest::addColumn<int>("art");
        QTest::addColumn<std::vector<std::uint32_t>>("saetze");
        for (const pruefdaten::Erwartet& e : pruefdaten::erwartet())
            QTest::newRow(qPrintable(datenpruefung::schluessel(e.art))) << int(e.art) << e.saetze;
    }
    void gruppen() {
        QFETCH(int, art);
        QFETCH(std::vector<std::uint32_t>, saetze);
        const datenpruefung::Ergebnis e = fixturePruefen();
        QVERIFY(e.vollstaendig);
        QCOMPARE(e.saetze, pruefdaten::Saetze);
        QCOMPARE(e.geprueft, pruefdaten::Geprueft);
        QCOMPARE(e.gruppe(Art(art)).saetze, saetze);
        QVERIFY(e.befunde());
    }

    // The doubtful value a reader is shown beside a record.
    void werte_data() {
        QTest::addColumn<int>("art");
        QTest::addColumn<std::uint32_t>("nummer");
        QTest::addColumn<QString>("wert");
        QTest::newRow("leerer Preis") << int(Art::PreisFehlt) << 4u << QStringLiteral("(leer)");
        QTest::newRow("drei Nachkommastellen")
            << int(Art::PreisNichtLesbar) << 5u
            << QStringLiteral("12,345 → nichts (zu viele Nachkommastellen)");
        QTest::newRow("englischer Dezimalpunkt")
            << int(Art::PreisMehrdeutig) << 6u << QStringLiteral("12.50 → 1.250,00 €");
        QTest::newRow("englisch gruppiert")
            << int(Art::PreisMehrdeutig) << 7u
            << QStringLiteral("1,234.50 → nichts (zu viele Nachkommastellen)");
        QTest::newRow("Vorzeichen")
            << int(Art::PreisMehrdeutig) << 20u << QStringLiteral("-5,00 → 5,00 €");
        QTest::newRow("Schreibweise")
            << int(Art::KategorieSchreibweisen) << 2u << QStringLiteral("„Werkzeug “");
        QTest::newRow("Dublette") << int(Art::Dubletten) << 10u << QStringLiteral("wie Satz 4");
        QTest::newRow("31. Februar")
            << int(Art::DatumNichtLesbar) << 12u << QStringLiteral("31.02.2020");
        QTest::newRow("kein Datum")
            << int(Art::DatumNichtLesbar) << 21u << QStringLiteral("(leer)");
        QTest::newRow("Zukunft") << int(Art::DatumInZukunft) << 13u
                                 << pruefdaten::datum(pruefdaten::heute().addDays(16));
        QTest::newRow("Tabulator")
            << int(Art::Steuerzeichen) << 14u << QStringLiteral("Objekt: „Stecker␉dreifach“");
        QTest::newRow("Leerzeichen vorn")
            << int(Art::LeerzeichenAmRand) << 15u << QStringLiteral("Objekt: „ Akku“");
        QTest::newRow("alt") << int(Art::NichtGeaendert) << 16u
                             << pruefdaten::datum(pruefdaten::alt().addDays(-1));
    }
    void werte() {
        QFETCH(int, art);
        QFETCH(std::uint32_t, nummer);
        QFETCH(QString, wert);
        const datenpruefung::Ergebnis e = fixturePruefen();
        QCOMPARE(e.wert(Art(art), nummer), wert);
    }

    void mengenUndTexte() {
        const datenpruefung::Ergebnis e = fixturePruefen();
        const datenpruefung::Gruppe& k = e.gruppe(Art::KategorieSchreibweisen);
        QCOMPARE(k.mengen.size(), std::size_t(1));
        QCOMPARE(k.mengen[0].saetze, (std::vector<std::uint32_t>{0, 1, 2}));
        QStringList schreibweisen;
        for (const auto& s : k.mengen[0].schreibweisen)
            schreibweisen << s.text + QLatin1Char('=') + QString::number(s.saetze);
        QCOMPARE(schreibweisen,
                 (QStringList{QStringLiteral("Werkzeug=1"), QStringLiteral("werkzeug=1"),
                              QStringLiteral("Werkzeug =1")}));
        const datenpruefung::Gruppe& d = e.gruppe(Art::Dubletten);
        QCOMPARE(d.mengen.size(), std::size_t(1));
        QCOMPARE(e.kategorie(10), QStringLiteral("Garten"));
        QCOMPARE(e.objekt(9), QStringLiteral("Gießkanne"));
        QCOMPARE(e.lagerort(8), QString());
        QCOMPARE(e.objekt(18), QString()); // marked deleted: not kept
    }

    // Umlauts and ß fold the German way: "GIESSKANNE" at the same place is the same thing.
    void dublettenDeutschGefaltet() {
        const QString pfad = datei(fixture::bytes({
            fixture::satz({QStringLiteral("Garten"),
                           QStringLiteral("Gießkanne"),
                           {},
                           {},
                           {},
                           QStringLiteral("Schuppen"),
                           QStringLiteral("3"),
                           QStringLiteral("01.03.2020")}),
            fixture::satz({QStringLiteral("GARTEN"),
                           QStringLiteral("GIESSKANNE"),
                           {},
                           {},
                           {},
                           QStringLiteral("schuppen"),
                           QStringLiteral("3"),
                           QStringLiteral("01.03.2020")}),
            fixture::satz({QStringLiteral("Garten"),
                           QStringLiteral("Giesskanne 2"),
                           {},
                           {},
                           {},
                           QStringLiteral("Schuppen"),
                           QStringLiteral("3"),
                           QStringLiteral("01.03.2020")}),
        }));
        const datenpruefung::Ergebnis e = datenpruefung::pruefen(pfad, {pruefdaten::heute(), 10});
        QCOMPARE(e.gruppe(Art::Dubletten).saetze, (std::vector<std::uint32_t>{0, 1}));
        QCOMPARE(e.gruppe(Art::KategorieSchreibweisen).saetze,
                 (std::vector<std::uint32_t>{0, 1, 2}));
    }

    // The years come from the settings; what is no whole number from 1 up counts as not set.
    void jahreEinstellung_data() {
        QTest::addColumn<QVariant>("wert");
        QTest::addColumn<int>("jahre");
        QTest::newRow("nicht gesetzt") << QVariant() << 10;
        QTest::newRow("fünf") << QVariant(QStringLiteral("5")) << 5;
        QTest::newRow("null") << QVariant(QStringLiteral("0")) << 10;
        QTest::newRow("negativ") << QVariant(QStringLiteral("-3")) << 10;
        QTest::newRow("Text") << QVariant(QStringLiteral("zehn")) << 10;
        QTest::newRow("Bruch") << QVariant(QStringLiteral("2.5")) << 10;
    }
    void jahreEinstellung() {
        QFETCH(QVariant, wert);
        QFETCH(int, jahre);
        {
            QSettings s(sicherungen::einstellungsDatei(), QSettings::IniFormat);
            s.remove(QStringLiteral("datenpruefung/jahre"));
            if (wert.isValid())
                s.setValue(QStringLiteral("datenpruefung/jahre"), wert);
        }
        QCOMPARE(datenpruefung::jahreEinstellung(), jahre);
    }

    // Five years make the records of 2020 old as well.
    void andereJahre() {
        const datenpruefung::Ergebnis e =
            datenpruefung::pruefen(datei(pruefdaten::datei()), {pruefdaten::heute(), 5});
        QCOMPARE(e.gruppe(Art::NichtGeaendert).saetze.size(), std::size_t(17));
        QCOMPARE(datenpruefung::titel(Art::NichtGeaendert, 5),
                 QStringLiteral("Nicht geändert seit über 5 Jahren"));
    }

    void ohneBefund() {
        const QString pfad = datei(fixture::bytes({fixture::satz({QStringLiteral("Werkzeug"),
                                                                  QStringLiteral("Bohrer"),
                                                                  QStringLiteral("gut"),
                                                                  {},
                                                                  {},
                                                                  QStringLiteral("Keller"),
                                                                  QStringLiteral("12,50"),
                                                                  QStringLiteral("01.03.2024")})}));
        QVERIFY(!datenpruefung::pruefen(pfad, {pruefdaten::heute(), 10}).befunde());
        QVERIFY(!datenpruefung::pruefen(datei({}), {pruefdaten::heute(), 10}).befunde());
    }

    void abgebrochen() {
        const std::atomic<bool> abbrechen{true};
        const datenpruefung::Ergebnis e = datenpruefung::pruefen(
            datei(pruefdaten::datei()), {pruefdaten::heute(), 10}, &abbrechen);
        QVERIFY(!e.vollstaendig);
        QVERIFY(!e.befunde());
    }

    void fehlendeDatei() {
        QVERIFY_THROWS_EXCEPTION(
            EAFehler, datenpruefung::pruefen(m_dir.filePath(QStringLiteral("fehlt.orb")), {}));
    }
};

QTEST_GUILESS_MAIN(TestDatenpruefung)
#include "tst_datenpruefung.moc"
