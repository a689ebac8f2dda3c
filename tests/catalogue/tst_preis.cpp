/*
 * Pins down how a price typed as free text becomes an amount in hundredths, when such a text calls
 * for a warning, and how messages and totals are worded. The table slots feed their rows to the
 * test slot of the same name, which passes the text or sum to a free function and compares the
 * result. Suggested German forms go back through the parser, which ties the two readings together.
 * The tests share no state, so their order does not matter.
 */
#include "catalogue/Preis.h"

#include <QTest>

class TestPreis : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lesen_data() {
        QTest::addColumn<QString>("preis");
        QTest::addColumn<int>("art");
        QTest::addColumn<qint64>("hundertstel");
        const int betrag = int(PreisWert::Art::Betrag);
        const int leer = int(PreisWert::Art::Leer);
        const int gross = int(PreisWert::Art::ZuGross);
        const int komma = int(PreisWert::Art::ZuVieleNachkommastellen);
        QTest::newRow("grouped") << QStringLiteral("1.234,56") << betrag << qint64(123456);
        QTest::newRow("plain comma") << QStringLiteral("1234,56") << betrag << qint64(123456);
        // A point is skipped, so the digits 1250 are whole units: 1250 * 100 = 125000.
        // mehrdeutig_data() lists the same text as one to warn about.
        QTest::newRow("point only") << QStringLiteral("12.50") << betrag << qint64(125000);
        // Missing decimals count as zeros: 12,5 becomes 1250 and 12, becomes 1200.
        QTest::newRow("one decimal") << QStringLiteral("12,5") << betrag << qint64(1250);
        QTest::newRow("comma no digit") << QStringLiteral("12,") << betrag << qint64(1200);
        QTest::newRow("integer") << QStringLiteral("7") << betrag << qint64(700);
        QTest::newRow("three decimals") << QStringLiteral("1,234") << komma << qint64(0);
        // The limit is on digits, decimals included, not on value: 999999999 passes with nine,
        // while the smaller 12345678,99 further down has ten and is refused.
        QTest::newRow("nine digits")
            << QStringLiteral("999999999") << betrag << qint64(99999999900);
        QTest::newRow("ten digits") << QStringLiteral("1234567890") << gross << qint64(0);
        QTest::newRow("7+2 digits") << QStringLiteral("9999999,99") << betrag << qint64(999999999);
        QTest::newRow("8+2 digits") << QStringLiteral("12345678,99") << gross << qint64(0);
        // Ten digits and three decimals break both rules at once; the digit count decides which
        // kind is reported.
        QTest::newRow("too big wins over decimals")
            << QStringLiteral("1234567,890") << gross << qint64(0);
        QTest::newRow("minus skipped") << QStringLiteral("-5,00") << betrag << qint64(500);
        QTest::newRow("text around") << QStringLiteral("EUR 7,50") << betrag << qint64(750);
        // Only the first comma starts the decimals; the second is skipped, so 1,2,3 reads as 1,23.
        QTest::newRow("second comma") << QStringLiteral("1,2,3") << betrag << qint64(123);
        QTest::newRow("empty") << QString() << leer << qint64(0);
        QTest::newRow("letters") << QStringLiteral("teuer") << leer << qint64(0);
    }
    void lesen() {
        QFETCH(QString, preis);
        QFETCH(int, art);
        QFETCH(qint64, hundertstel);
        const PreisWert p = preisLesen(preis);
        QCOMPARE(int(p.art), art);
        // Checked for refused and empty prices too: they must carry 0, not a partly read number.
        QCOMPARE(p.hundertstel, hundertstel);
    }

    // Prices a reader and the total read differently: what the reader means, and the German
    // form the total would read alike, where there is one.
    void mehrdeutig_data() {
        QTest::addColumn<QString>("preis");
        QTest::addColumn<bool>("warnt");
        QTest::addColumn<QString>("gemeint");
        QTest::addColumn<QString>("deutsch"); // empty: no form the total reads as meant
        // gemeint and deutsch count only where warnt is true; otherwise mehrdeutig() returns
        // before comparing them.
        struct Fall {
            const char* preis;
            bool warnt;
            const char* gemeint;
            const char* deutsch;
        };
        // The digits after a lone point decide: one or two make it a decimal point (12.5, 12.50),
        // three a thousands separator (1.234, 12.500), which raises no warning. A currency mark in
        // front of the number warns, one behind it does not by itself, and other text in front, as
        // in ca. 12.50, gives no warning.
        const QList<Fall> faelle{
            {"12.50", true, "12,50", "12,50"},
            {"12.5", true, "12,50", "12,50"},
            {"0.5", true, "0,50", "0,50"},
            {"1,234.50", true, "1.234,50", "1.234,50"},
            {"€ 12", true, "12,00", "12,00"},
            {"EUR 7,50", true, "7,50", "7,50"},
            {" 12.50 € ", true, "12,50", "12,50"},
            // The total adds the amount of a negative price: no German form helps.
            {"-5,00", true, "-5,00", ""},
            {"-12.50 €", true, "-12,50", ""},
            // Three decimals: the total counts nothing, and a reader cannot tell 12.345 from
            // 12,345.
            {"12,345", true, "", ""},
            {"1,234", true, "", ""},
            {"12,50", false, "", ""},
            {"12,5", false, "", ""},
            {"12", false, "", ""},
            {"1.234,50", false, "", ""},
            {"1.234", false, "", ""},
            {"12.500", false, "", ""},
            {"12,50 €", false, "", ""},
            {"12 EUR", false, "", ""},
            {"", false, "", ""},
            {"teuer", false, "", ""},
            {"ca. 12.50", false, "", ""},
            {"€", false, "", ""},
            {"-", false, "", ""},
            {"1234567890", false, "", ""},
        };
        for (const Fall& f : faelle)
            QTest::newRow(f.preis) << QString::fromUtf8(f.preis) << f.warnt
                                   << QString::fromUtf8(f.gemeint) << QString::fromUtf8(f.deutsch);
    }
    void mehrdeutig() {
        QFETCH(QString, preis);
        QFETCH(bool, warnt);
        QFETCH(QString, gemeint);
        QFETCH(QString, deutsch);
        const std::optional<PreisDeutung> d = preisMehrdeutig(preis);
        QCOMPARE(d.has_value(), warnt);
        if (!d)
            return;
        QCOMPARE(d->gemeint, gemeint);
        QCOMPARE(d->deutsch, deutsch);
        if (!deutsch.isEmpty()) {
            // The total reads the German form as the reader reads the original.
            const PreisWert umgestellt = preisLesen(d->deutsch);
            // The suggested form must count as an amount and raise no warning of its own, as 12,50
            // does in place of 12.50.
            QCOMPARE(umgestellt.art, PreisWert::Art::Betrag);
            QVERIFY(!preisMehrdeutig(d->deutsch));
        }
    }

    void warnungen() {
        QCOMPARE(preisWarnung(PreisWert::Art::ZuGross, QStringLiteral("Akku Bohrer")),
                 QStringLiteral("Fehler: Der Preis beim Objekt: Akku Bohrer ist Fehlerhaft!\n"
                                "(zu großer Zahlenwert)\n"
                                "Die \"Summe gesamt\" wird nicht vollständig sein!"));
        QCOMPARE(preisWarnung(PreisWert::Art::ZuVieleNachkommastellen, QStringLiteral("X")),
                 QStringLiteral("Fehler: Der Preis beim Objekt: X ist Fehlerhaft!\n"
                                "(zu viele Nachkommastellen)\n"
                                "Die \"Summe gesamt\" wird nicht vollständig sein!"));
    }

    void summe_data() {
        // The sum is in hundredths. 123456789012 is beyond a 32-bit int but exact in a double, as
        // whole numbers up to 2^53 are.
        QTest::addColumn<double>("hundertstel");
        QTest::addColumn<QString>("deutsch");
        QTest::addColumn<QString>("englisch");
        QTest::newRow("zero") << 0.0 << QStringLiteral("gesamt: 0,00 €")
                              << QStringLiteral("gesamt: 0.00 €");
        QTest::newRow("1000 + 234,5") << 123450.0 << QStringLiteral("gesamt: 1.234,50 €")
                                      << QStringLiteral("gesamt: 1,234.50 €");
        QTest::newRow("millions") << 123456789012.0 << QStringLiteral("gesamt: 1.234.567.890,12 €")
                                  << QStringLiteral("gesamt: 1,234,567,890.12 €");
    }
    void summe() {
        QFETCH(double, hundertstel);
        QFETCH(QString, deutsch);
        QFETCH(QString, englisch);
        // The locale changes only the separators; the word gesamt and the trailing euro sign stay
        // the same.
        QCOMPARE(summenText(hundertstel, QLocale(QLocale::German, QLocale::Germany)), deutsch);
        QCOMPARE(summenText(hundertstel, QLocale(QLocale::English, QLocale::UnitedStates)),
                 englisch);
        // The C locale omits grouping by default; the total is grouped all the same.
        QCOMPARE(summenText(hundertstel, QLocale::c()), englisch);
    }
};

// Creates no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPreis)
#include "tst_preis.moc"
