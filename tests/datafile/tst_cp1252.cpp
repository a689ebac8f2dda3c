/*
 * Checks the conversion between Windows-1252 bytes and QString, and on top of it the text fields
 * of a TSatz, which hold a length byte followed by the characters. The first tests go through
 * cp1252 alone; the later ones write with setzeFeld and read with feldText, and look at the raw
 * record bytes where the layout matters. Text that cannot be encoded must be refused as a whole,
 * while text that is too long is cut to the field's capacity. The tests share no state, since each
 * builds its own bytes or record.
 */
#include "datafile/Cp1252.h"
#include "datafile/SatzText.h"
#include "datafile/TSatz.h"

#include <QTest>

#include <cstring>

class TestCp1252 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void alleBytesHinUndZurueck() {
        QByteArray alle;
        for (int b = 0; b < 256; ++b)
            alle.append(static_cast<char>(b));
        // One byte becomes exactly one UTF-16 unit, hence 256 again. A byte that decoded to a
        // replacement character would pass the size check but fail the comparison after encoding.
        const QString text = cp1252::decode(alle);
        QCOMPARE(text.size(), 256);
        const cp1252::Kodiert k = cp1252::encode(text);
        QVERIFY(k.ok());
        QCOMPARE(k.bytes, alle);
    }

    void zeichen_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("zeichen");
        QTest::newRow("ö") << 0xF6 << 0x00F6;
        QTest::newRow("ß") << 0xDF << 0x00DF;
        QTest::newRow("Ä") << 0xC4 << 0x00C4;
        QTest::newRow("euro") << 0x80 << 0x20AC;
        QTest::newRow("dash") << 0x96 << 0x2013;
        QTest::newRow("Ÿ") << 0x9F << 0x0178;
        // The five bytes without a character in the code page decode to the control character of
        // the same number, so that unknown bytes in a file survive reading and writing back.
        QTest::newRow("undefined 81") << 0x81 << 0x0081;
        QTest::newRow("undefined 8D") << 0x8D << 0x008D;
        QTest::newRow("undefined 8F") << 0x8F << 0x008F;
        QTest::newRow("undefined 90") << 0x90 << 0x0090;
        QTest::newRow("undefined 9D") << 0x9D << 0x009D;
    }
    void zeichen() {
        QFETCH(int, byte);
        QFETCH(int, zeichen);
        const char b = static_cast<char>(byte);
        QCOMPARE(cp1252::decode(&b, 1), QString(QChar(zeichen)));
        QCOMPARE(cp1252::encodeChar(static_cast<char16_t>(zeichen)), std::optional<char>(b));
    }

    void nichtDarstellbar_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::newRow("polish l") << QStringLiteral("Kabel ł") << 6;
        // U+0080 is refused although U+0081 is accepted: byte 0x80 already stands for the euro
        // sign, so encoding U+0080 to it would read back as something else.
        QTest::newRow("C1 control 80") << (QStringLiteral("ab") + QChar(0x80)) << 2;
        // The position counts UTF-16 units. The emoji takes two, and the first of them, at index 1
        // after the x, is reported.
        QTest::newRow("emoji") << QStringLiteral("x\U0001F600") << 1;
        QTest::newRow("cyrillic first") << QStringLiteral("Жuu") << 0;
    }
    void nichtDarstellbar() {
        QFETCH(QString, text);
        QFETCH(int, position);
        const cp1252::Kodiert k = cp1252::encode(text);
        QVERIFY(!k.ok());
        QCOMPARE(k.ungueltigAb, position);
    }

    void feldTextLiestGenauLZeichen() {
        TSatz s;
        // A fill other than zero tells the bytes setzeFeld clears from those it leaves alone.
        std::memset(&s, 'x', sizeof s);
        QVERIFY(setzeFeld(s, Feld::Objekt, QStringLiteral("Bohrmaschine")));
        const auto* b = reinterpret_cast<const unsigned char*>(&s);
        QCOMPARE(int(b[31]), 12);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b) + 32, 12), QByteArray("Bohrmaschine"));
        // The rest of the field is zero, the next field untouched.
        for (int i = 44; i <= 61; ++i)
            QCOMPARE(int(b[i]), 0);
        QCOMPARE(char(b[62]), 'x');
        QCOMPARE(feldText(s, Feld::Objekt), QStringLiteral("Bohrmaschine"));

        QVERIFY(setzeFeld(s, Feld::Beschreibung, QStringLiteral(" Größe  ")));
        QCOMPARE(feldText(s, Feld::Beschreibung), QStringLiteral(" Größe  "));
        // Blanks at both ends are kept and counted: 1 + 5 + 2 = 8. The text starts at 63, after
        // the length byte, so the ö is at 63 + 3 = 66, as a single byte.
        QCOMPARE(int(b[62]), 8);
        QCOMPARE(int(b[66]), 0xF6);
    }

    void langeTexteWerdenGekuerzt() {
        TSatz s{};
        QVERIFY(setzeFeld(s, Feld::Datum, QStringLiteral("01.02.2003 und mehr")));
        QCOMPARE(feldText(s, Feld::Datum), QStringLiteral("01.02.2003"));
        // A length byte cannot exceed 255, so 300 characters are cut to that.
        QVERIFY(setzeFeld(s, Feld::Beschreibung, QString(300, QLatin1Char('a'))));
        QCOMPARE(feldText(s, Feld::Beschreibung).size(), 255);
    }

    void nichtDarstellbarLaesstSatzUnberuehrt() {
        TSatz s{};
        QVERIFY(setzeFeld(s, Feld::Zustand, QStringLiteral("gut")));
        const QByteArray vorher(reinterpret_cast<const char*>(&s), sizeof s);
        // Only the last character has no byte. The eight letters before it must not reach the
        // record either, so encoding has to succeed before anything is written.
        QVERIFY(!setzeFeld(s, Feld::Zustand, QStringLiteral("schlecht ☹")));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&s), sizeof s), vorher);
    }

    // A damaged file may claim more characters than the field holds: never read beyond it.
    // The description's line breaks: any of CR LF, CR and LF shows as one LF, every LF is
    // stored as CR LF and counts two.
    void zeilenumbrueche_data() {
        QTest::addColumn<QString>("gespeichert");
        QTest::addColumn<QString>("angezeigt");
        QTest::addColumn<QString>("neuGespeichert");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb")
                               << QStringLiteral("a\r\nb");
        QTest::newRow("lone LF") << QStringLiteral("a\nb") << QStringLiteral("a\nb")
                                 << QStringLiteral("a\r\nb");
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\nb")
                                 << QStringLiteral("a\r\nb");
        // The first CR stands alone and the second pairs with the LF, which makes two line breaks,
        // not three or one.
        QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\n\nb")
                                  << QStringLiteral("a\r\n\r\nb");
        QTest::newRow("none") << QStringLiteral("ab") << QStringLiteral("ab")
                              << QStringLiteral("ab");
    }
    void zeilenumbrueche() {
        QFETCH(QString, gespeichert);
        QFETCH(QString, angezeigt);
        QFETCH(QString, neuGespeichert);
        QCOMPARE(zeilenZurAnzeige(gespeichert), angezeigt);
        QCOMPARE(zeilenZumSpeichern(angezeigt), neuGespeichert);
        // The length computed without converting must match the real one: "a\nb" has 3 characters
        // and takes 4 when stored.
        QCOMPARE(gespeicherteLaenge(angezeigt), neuGespeichert.size());
    }

    void laengeUeberKapazitaet_data() {
        QTest::addColumn<int>("feld");
        QTest::addColumn<int>("laengenByte");
        QTest::addColumn<int>("erwartet");
        QTest::newRow("Datum 255") << int(Feld::Datum) << 255 << 10;
        QTest::newRow("Zustand 16") << int(Feld::Zustand) << 16 << 15;
        QTest::newRow("Beschreibung 255") << int(Feld::Beschreibung) << 255 << 255;
        QTest::newRow("Kategorie 31") << int(Feld::Kategorie) << 31 << 30;
    }
    void laengeUeberKapazitaet() {
        QFETCH(int, feld);
        QFETCH(int, laengenByte);
        QFETCH(int, erwartet);
        // The record sits at the very end of a heap block so that ASan sees any overread.
        auto* block = new char[sizeof(TSatz)];
        std::memset(block, 'z', sizeof(TSatz));
        // Only the length byte is forged. 255 becomes a negative char on platforms where char is
        // signed, so the reader has to take it as unsigned before limiting it to the capacity.
        block[FeldBereiche[std::size_t(feld)].offset] = static_cast<char>(laengenByte);
        const auto* s = reinterpret_cast<const TSatz*>(block);
        QCOMPARE(feldText(*s, Feld(feld)).size(), erwartet);
        delete[] block;
    }

    void loeschMarkeGenau_data() {
        QTest::addColumn<QString>("kategorie");
        QTest::addColumn<bool>("geloescht");
        QTest::newRow("mark") << QStringLiteral("~L~") << true;
        QTest::newRow("small l") << QStringLiteral("~l~") << false;
        QTest::newRow("mark and blank") << QStringLiteral("~L~ ") << false;
        QTest::newRow("blank and mark") << QStringLiteral(" ~L~") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void loeschMarkeGenau() {
        QFETCH(QString, kategorie);
        QFETCH(bool, geloescht);
        TSatz s{};
        QVERIFY(setzeFeld(s, Feld::Kategorie, kategorie));
        QCOMPARE(istGeloescht(s), geloescht);
    }
};

QTEST_GUILESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
