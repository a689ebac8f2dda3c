/*
 * Tests the reading of a catalogue file made of 423-byte records: the sorted list, the combo box
 * entries, the category tree, the price total and the warnings. Most tests build the file's bytes
 * from fixture records, write them into a temporary folder, read them with katalogEinlesen and
 * compare the outcome gathered in a Lauf. The later tests read one file in several ways (one
 * reader or two, with a kept tree, without a tree, in a single pass) and demand equal results, so
 * a plain reading serves as the yardstick. Record numbers are positions in the file counted from
 * 0, deleted records included.
 */
#include "Fixtures.h"
#include "catalogue/Eintrag.h"
#include "catalogue/Katalog.h"
#include "datafile/EAFehler.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <utility>

using namespace fixture;

namespace {

// Builds the expected list entry independently of eintragText: name, 82 blanks, the marker, the
// record number. The blanks are a fixed count, not padding to a width, so the length of an entry
// varies with the name.
QString eintrag(const QString& objekt, int nummer) {
    return objekt + QString(82, QLatin1Char(' ')) + QStringLiteral("~~~") + QString::number(nummer);
}

// Everything one reading leaves behind, kept together so that two readings can be compared field
// by field.
struct Lauf {
    Katalog k;
    QStringList warnungen;
    int fehlerCode = 0;
    // The caller's record buffer. After a reading it holds the last record read, listed or not, or
    // the bytes of a partial record at the end of the file.
    TSatz satz{};

    // Entry texts in the catalogue's own order; nothing is sorted here, so comparing two lists
    // also compares their order.
    QStringList liste() const {
        QStringList l;
        for (std::size_t i = 0; i < k.eintraege.size(); ++i)
            l << k.entryText(i);
        return l;
    }
    // "Kategorie: Kind, Kind | Kategorie: Kind"
    QString baum() const {
        // kinder runs parallel to kategorien, and its values are indexes into namen. Two readings
        // may number their names differently and still give the same text here, which is why trees
        // are compared through baum().
        QStringList wurzeln;
        for (qsizetype i = 0; i < k.kategorien.size(); ++i) {
            QStringList kinder;
            for (std::uint32_t n : k.kinder[std::size_t(i)])
                kinder << k.namen[qsizetype(n)];
            wurzeln << k.kategorien[i] + QStringLiteral(": ") + kinder.join(QStringLiteral(", "));
        }
        return wurzeln.join(QStringLiteral(" | "));
    }
};

// Covers the two kinds of selection most tests need; Auswahlart::Lagerort has to be passed
// directly.
Auswahlart art(bool suche) {
    return suche ? Auswahlart::Suche : Auswahlart::Kategorie;
}

} // namespace

class TestKatalog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the bytes to one fixed path and reads them back, so each call replaces the file of
    // the call before. Tests that need the file afterwards use a path of their own.
    Lauf lies(const QByteArray& inhalt, const QString& auswahl = QStringLiteral("Alles"),
              bool suche = false) {
        const QString p = m_dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, inhalt);
        return liesPfad(p, auswahl, suche);
    }
    // Turns an EAFehler into fehlerCode instead of letting it end the test. The catalogue, the
    // warnings and the record are filled by reference, so what was read before the failure can
    // still be checked; 0 means that no EAFehler was thrown.
    Lauf liesPfad(const QString& p, const QString& auswahl, bool suche) {
        Lauf l;
        SatzDatei kanal;
        try {
            katalogEinlesen(kanal, p, auswahl, art(suche), l.satz, l.k,
                            [&](const QString& w) { l.warnungen << w; });
        } catch (const EAFehler& e) {
            l.fehlerCode = e.code();
        }
        return l;
    }

private Q_SLOTS:
    void eintragUndSchluessel() {
        // 7 characters of the name + 82 blanks + 3 for the marker + 2 digits = 94.
        QCOMPARE(eintragText(QStringLiteral("Hammer1"), 12).size(), 94);
        QCOMPARE(eintragText(QStringLiteral("Hammer1"), 12),
                 eintrag(QStringLiteral("Hammer1"), 12));
        // 0 is a valid record number, that of the first record, and must not be taken for a
        // missing one.
        QCOMPARE(schluesselAus(eintrag(QStringLiteral("Hammer"), 0)).nummer, 0);
        // A name may contain the marker itself. The number has to come from the marker at the end:
        // cut at the first one, the rest would begin with "b" and be no number.
        const Schluessel imNamen = schluesselAus(eintrag(QStringLiteral("a~~~b"), 7));
        QCOMPARE(int(imNamen.art), int(Schluessel::Art::Nummer));
        QCOMPARE(imNamen.nummer, 7);
        QCOMPARE(int(schluesselAus(QStringLiteral("ohne")).art), int(Schluessel::Art::KeinMarker));
        // The whole rest after the marker must be a number; "1a" is not read as 1 but handed back
        // as rest.
        const Schluessel keineZahl = schluesselAus(QStringLiteral("x~~~1a"));
        QCOMPARE(int(keineZahl.art), int(Schluessel::Art::KeineZahl));
        QCOMPARE(keineZahl.rest, QStringLiteral("1a"));
    }

    void geloeschteBehaltenNummern() {
        const Lauf l = lies(
            bytes({geloescht(), geloescht(), satz(QStringLiteral("A"), QStringLiteral("Drei"))}));
        // Two deleted records stand before it, so the only entry has number 2, its place in the
        // file, and not 0, its place in the list.
        QCOMPARE(l.liste(), QStringList{eintrag(QStringLiteral("Drei"), 2)});
        QCOMPARE(l.k.anzahlSaetze, 1u);
        QVERIFY(l.k.vollstaendig);
    }

    void leereDateiUndNurGeloeschte_data() {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("all deleted") << bytes({geloescht(), geloescht()});
    }
    void leereDateiUndNurGeloeschte() {
        QFETCH(QByteArray, inhalt);
        const Lauf l = lies(inhalt);
        QVERIFY(l.liste().isEmpty());
        // "Alles" is offered even when no record is live, and anzahlKategorien counts it: 1 here,
        // with no node in the tree.
        QCOMPARE(l.k.kombiEintraege, QStringList{QStringLiteral("Alles")});
        QCOMPARE(l.k.anzahlKategorien, 1u);
        QCOMPARE(l.k.anzahlKnoten, 0u);
        QCOMPARE(l.k.summeHundertstel, 0.0);
    }

    void kategorien() {
        const QByteArray datei = bytes({
            satz(QStringLiteral("Werkzeug"), QStringLiteral("Hammer")),
            satz(QStringLiteral("werkzeug"), QStringLiteral("Zange")),
            satz(QStringLiteral("Alles"), QStringLiteral("Sonder")),
            satz(QString(), QStringLiteral("Ohne")),
            geloescht(QStringLiteral("Nur geloescht")),
        });
        const Lauf alle = lies(datei);
        // The four live records are all listed, the one filed under "Alles" too; only the deleted
        // one is left out.
        QCOMPARE(alle.k.anzahlSaetze, 4u);
        // "Alles" is no category: no combo entry of its own, no root node, not counted.
        QCOMPARE(alle.k.anzahlKategorien, 4u);
        // "Alles", "Werkzeug", "werkzeug" and the empty category: case makes a difference, and an
        // empty category counts as one. That of the deleted record does not appear.
        QCOMPARE(alle.k.kombiEintraege.size(), 4);
        QVERIFY(alle.k.kombiEintraege.contains(QString()));
        QVERIFY(alle.k.kombiEintraege.contains(QStringLiteral("werkzeug")));
        QCOMPARE(alle.k.kombiEintraege.count(QStringLiteral("Alles")), 1);
        // Three roots (both spellings and the empty one) and one object under each, 3 + 3 = 6.
        // "Sonder" has no node, because its category is no root.
        QCOMPARE(alle.k.anzahlKnoten, 6u);
        QVERIFY(!alle.baum().contains(QStringLiteral("Sonder")));

        // The selection compares case too: "Zange" under "werkzeug" is not listed.
        const Lauf gross = lies(datei, QStringLiteral("Werkzeug"));
        QCOMPARE(gross.liste(), QStringList{eintrag(QStringLiteral("Hammer"), 0)});
        // The combo box and the tree still hold everything.
        QCOMPARE(gross.k.kombiEintraege, alle.k.kombiEintraege);
        QCOMPARE(gross.baum(), alle.baum());
        // An empty selection by category means the records without a category, not all records;
        // the only one here is record 3.
        QCOMPARE(lies(datei, QString()).liste(), QStringList{eintrag(QStringLiteral("Ohne"), 3)});
        QVERIFY(lies(datei, QStringLiteral("Alt")).liste().isEmpty());
    }

    // Every live record is filed once, under its own category's root, even when an object
    // bears the name of a category.
    void baumMitObjektNamenEinerKategorie() {
        // "D" is an object under A and under B and also a category. Were nodes looked up by name
        // alone, X and Y could end up under one of the objects.
        const Lauf l = lies(bytes({
            satz(QStringLiteral("A"), QStringLiteral("D")),
            satz(QStringLiteral("B"), QStringLiteral("D")),
            satz(QStringLiteral("D"), QStringLiteral("X")),
            satz(QStringLiteral("D"), QStringLiteral("Y")),
            satz(QStringLiteral("A"), QStringLiteral("C")),
        }));
        QCOMPARE(l.baum(), QStringLiteral("A: C, D | B: D | D: X, Y"));
        // Three roots and five objects: "D" counts once under A and once under B.
        QCOMPARE(l.k.anzahlKnoten, 8u);
    }

    void sortierung() {
        QByteArray datei;
        // Records 3 and 12 are "Zange" and the other eleven "Hammer", so the list holds Hammer at
        // 0 to 10 and Zange at 11 and 12.
        for (int i = 0; i < 13; ++i)
            datei += bytes(satz(QStringLiteral("K"), i == 3 || i == 12 ? QStringLiteral("Zange")
                                                                       : QStringLiteral("Hammer")));
        const Lauf l = lies(datei);
        // The entry of record 12 comes before that of record 3: the text decides.
        QCOMPARE(l.liste().mid(11), (QStringList{eintrag(QStringLiteral("Zange"), 12),
                                                 eintrag(QStringLiteral("Zange"), 3)}));
        QCOMPARE(l.liste().at(0), eintrag(QStringLiteral("Hammer"), 0));
        QCOMPARE(l.liste().at(1), eintrag(QStringLiteral("Hammer"), 1));
        // Hammer entries differ only in their number, compared as text: 0, 1, 10, 11, 2 and so on.
        QCOMPARE(l.liste().at(2), eintrag(QStringLiteral("Hammer"), 10));
    }

    void volltextsuche_data() {
        QTest::addColumn<QString>("suchText");
        QTest::addColumn<QStringList>("objekte");
        QTest::newRow("small finds capitals")
            << QStringLiteral("bohr") << QStringList{QStringLiteral("BOHRER")};
        // Only ASCII letters match across case: "ä" finds "Säge" but not "ÄXT", and the next row
        // shows the reverse.
        QTest::newRow("umlaut not folded")
            << QStringLiteral("ä") << QStringList{QStringLiteral("Säge")};
        QTest::newRow("capital umlaut")
            << QStringLiteral("Ä") << QStringList{QStringLiteral("ÄXT")};
        // In a search "Alles" loses its special meaning. It finds the record with "für ALLES" in
        // its third field and not the whole file.
        QTest::newRow("Alles is text here")
            << QStringLiteral("alles") << QStringList{QStringLiteral("Sack")};
        QTest::newRow("year in date")
            << QStringLiteral("2004")
            << (QStringList{QStringLiteral("BOHRER"), QStringLiteral("Säge")});
        // The price is searched as it is written, so "9,9" is found inside "19,90".
        QTest::newRow("price as text")
            << QStringLiteral("9,9") << QStringList{QStringLiteral("ÄXT")};
        // Unlike an empty selection by category, which lists the records with an empty category,
        // an empty search matches nothing.
        QTest::newRow("empty lists nothing") << QString() << QStringList{};
        QTest::newRow("not in code page") << QStringLiteral("ł") << QStringList{};
    }
    void volltextsuche() {
        QFETCH(QString, suchText);
        QFETCH(QStringList, objekte);
        const QByteArray datei = bytes({
            satz({QStringLiteral("Werkzeug"),
                  QStringLiteral("BOHRER"),
                  {},
                  {},
                  {},
                  {},
                  {},
                  QStringLiteral("01.01.2004")}),
            satz({QStringLiteral("Werkzeug"),
                  QStringLiteral("Säge"),
                  {},
                  {},
                  {},
                  {},
                  {},
                  QStringLiteral("02.02.2004")}),
            satz({QStringLiteral("Garten"),
                  QStringLiteral("ÄXT"),
                  {},
                  {},
                  {},
                  {},
                  QStringLiteral("19,90"),
                  QStringLiteral("03.03.2005")}),
            satz({QStringLiteral("Garten"), QStringLiteral("Sack"), QStringLiteral("für ALLES")}),
        });
        const Lauf l = lies(datei, suchText, true);
        QStringList gefunden;
        for (const Katalog::Eintrag& e : l.k.eintraege)
            gefunden << l.k.namen[qsizetype(e.name)];
        // Both sides are sorted because this test is about which records are found; their order is
        // checked in sortierung().
        gefunden.sort();
        objekte.sort();
        QCOMPARE(gefunden, objekte);
        QCOMPARE(l.k.anzahlSaetze, std::uint32_t(objekte.size()));
        // Categories and tree come from all live records, whatever was found.
        QCOMPARE(l.k.anzahlKategorien, 3u);
        // Two roots and four objects; the 3 categories above are "Alles", "Garten" and "Werkzeug".
        QCOMPARE(l.k.anzahlKnoten, 6u);
    }

    void preiseUndWarnungen() {
        const QByteArray datei = bytes({
            satz(QStringLiteral("A"), QStringLiteral("Eins"), QStringLiteral("1000")),
            satz(QStringLiteral("A"), QStringLiteral("Zwei"), QStringLiteral("234,5")),
            satz(QStringLiteral("A"), QStringLiteral("Drei"), QStringLiteral("1,234")),
            satz(QStringLiteral("B"), QStringLiteral("Vier"), QStringLiteral("12345678901")),
            satz(QStringLiteral("B"), QStringLiteral("Fünf"), QStringLiteral("7")),
            satz(QStringLiteral("B"), QStringLiteral("Sechs"), QStringLiteral("ohne")),
        });
        const Lauf alle = lies(datei);
        // In hundredths: "1000" gives 100000, "234,5" gives 23450 and "7" gives 700. "1,234" and
        // "12345678901" add nothing and bring a warning each, while "ohne" adds nothing and brings
        // none.
        QCOMPARE(alle.k.summeHundertstel, 123450.0 + 700.0);
        QCOMPARE(alle.warnungen.size(), 2);
        QVERIFY(alle.warnungen.at(0).contains(QStringLiteral("Objekt: Drei ist")));
        QVERIFY(alle.warnungen.at(0).contains(QStringLiteral("Nachkommastellen")));
        QVERIFY(alle.warnungen.at(1).contains(QStringLiteral("Objekt: Vier ist")));

        // Only listed records are summed and warned about.
        const Lauf b = lies(datei, QStringLiteral("B"));
        // Of the B records only "7" is summed, and only "Vier" is warned about; "Drei" belongs to
        // A and is not mentioned.
        QCOMPARE(b.k.summeHundertstel, 700.0);
        QCOMPARE(b.warnungen.size(), 1);
    }

    void teilsatzAmEnde() {
        const QByteArray ganz = bytes({satz(QStringLiteral("A"), QStringLiteral("Eins")),
                                       satz(QStringLiteral("B"), QStringLiteral("Zwei"))});
        // 2 * 423 bytes are whole records and the 100 after them are not. The reading fails with
        // code 100 but keeps the two records, and their categories are filled in as well.
        const Lauf l = lies(ganz + QByteArray(100, 'p'));
        QCOMPARE(l.fehlerCode, 100);
        QVERIFY(!l.k.vollstaendig);
        QCOMPARE(l.liste().size(), 2);
        QCOMPARE(l.k.kategorien.size(), 2);
        QCOMPARE(bytes(l.satz).left(100), QByteArray(100, 'p'));
    }

    void fehlendeDatei() {
        const Lauf l =
            liesPfad(m_dir.filePath(QStringLiteral("fehlt.orb")), QStringLiteral("Alles"), false);
        // The code for a missing file. The combo box list is usable even then, with "Alles" as its
        // only entry.
        QCOMPARE(l.fehlerCode, 2);
        QVERIFY(l.liste().isEmpty());
        QCOMPARE(l.k.kombiEintraege, QStringList{QStringLiteral("Alles")});
    }

    void satzHaeltLetztenSatz() {
        const TSatz letzter = satz(QStringLiteral("B"), QStringLiteral("Letzter"));
        QByteArray datei;
        for (int i = 0; i < 5000; ++i) // more than one block
            datei += bytes(satz(QStringLiteral("A"), QStringLiteral("x")));
        const Lauf l = lies(datei + bytes(letzter));
        QCOMPARE(bytes(l.satz), bytes(letzter));
        QCOMPARE(l.k.anzahlSaetze, 5001u);
        // 5001 records but two names: a name is stored once, and entries and tree refer to it by
        // index.
        QCOMPARE(l.k.namen.size(), 2);
    }

    // Two threads reading a half each must find exactly what one reader finds.
    // A kept tree follows one record written over where the names and categories stay the same
    // set, and refuses where one would appear or vanish; either way the next reading with it
    // equals a reading from scratch, by one reader or by two.
    void behaltenerBaumFolgtEinemSatz_data() {
        QTest::addColumn<int>("nummer");
        QTest::addColumn<QByteArray>("neu");
        QTest::addColumn<bool>("folgt");
        const auto b = [](const TSatz& s) { return bytes(s); };
        // "Hammer" leaves record 0 but still stands in record 3, and "Zange" is known, so both
        // sets stay as they were.
        QTest::newRow("object to a known one")
            << 0 << b(satz(QStringLiteral("W"), QStringLiteral("Zange"))) << true;
        QTest::newRow("other category")
            << 1 << b(satz(QStringLiteral("G"), QStringLiteral("Zange"))) << true;
        // The record leaves the tree, yet W lives on in record 0 and "Zange" in record 2, so
        // nothing vanishes.
        QTest::newRow("to Alles") << 1 << b(satz(QStringLiteral("Alles"), QStringLiteral("Zange")))
                                  << true;
        QTest::newRow("marked") << 2 << b(geloescht(QStringLiteral("Zange"))) << true;
        // Record 4 is deleted at first. Bringing it back is followed because G and "Hammer"
        // already occur in live records.
        QTest::newRow("restored") << 4 << b(satz(QStringLiteral("G"), QStringLiteral("Hammer")))
                                  << true;
        QTest::newRow("new object")
            << 0 << b(satz(QStringLiteral("W"), QStringLiteral("Bohrer"))) << false;
        QTest::newRow("new category")
            << 0 << b(satz(QStringLiteral("N"), QStringLiteral("Hammer"))) << false;
        // "Säge" stands only in record 5, so its name goes, and category S with it. The next row
        // keeps the name and loses S alone.
        QTest::newRow("last of its name")
            << 5 << b(satz(QStringLiteral("G"), QStringLiteral("Zange"))) << false;
        QTest::newRow("last of its category")
            << 5 << b(satz(QStringLiteral("W"), QStringLiteral("Säge"))) << false;
    }
    void behaltenerBaumFolgtEinemSatz() {
        QFETCH(int, nummer);
        QFETCH(QByteArray, neu);
        QFETCH(bool, folgt);
        const QByteArray vorher =
            bytes({satz(QStringLiteral("W"), QStringLiteral("Hammer")),
                   satz(QStringLiteral("W"), QStringLiteral("Zange"), QStringLiteral("x")),
                   satz(QStringLiteral("G"), QStringLiteral("Zange"), QStringLiteral("2")),
                   satz(QStringLiteral("G"), QStringLiteral("Hammer")),
                   geloescht(QStringLiteral("Hammer")),
                   satz(QStringLiteral("S"), QStringLiteral("Säge"))});
        // A threshold of 2 makes even these six records a reading by two; the other pass uses the
        // default. The stock must behave alike whichever way it was filled.
        for (const std::int64_t geteiltAb : {std::int64_t(2), KatalogGeteiltAb}) {
            const QString p = m_dir.filePath(QStringLiteral("behalten.orb"));
            schreibe(p, vorher);
            KatalogVorrat vorrat;
            SatzDatei kanal;
            Lauf erst;
            // The first reading fills the stock with its tree; without that there would be nothing
            // to follow the change.
            katalogEinlesen(kanal, p, QStringLiteral("Alles"), Auswahlart::Kategorie, erst.satz,
                            erst.k, {}, geteiltAb, true, &vorrat);
            QVERIFY(vorrat.vorhanden());
            {
                // ReadWrite does not truncate, so one record is replaced in place. The block
                // closes the file before its identity is taken below; otherwise the written bytes
                // could still sit in QFile's buffer.
                QFile f(p);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.seek(423 * nummer));
                QCOMPARE(f.write(neu), qint64(423));
            }
            SatzDatei nach;
            // The file's identity after the write. satzGeschrieben gets it together with the one
            // of the kept reading, erst.k.datei.
            nach.zuweisen(p);
            nach.oeffnen();
            const SatzDatei::Identitaet jetzt = nach.identitaet();
            nach.schliessen();
            TSatz alt;
            // The old record has to come from the buffer, since the file already holds the new
            // one. The copy relies on a TSatz being exactly 423 bytes.
            std::memcpy(&alt, vorher.constData() + 423 * nummer, 423);
            TSatz geschrieben;
            std::memcpy(&geschrieben, neu.constData(), 423);
            QCOMPARE(vorrat.satzGeschrieben(erst.k.datei, std::uint32_t(nummer), &alt, geschrieben,
                                            jetzt),
                     folgt);
            // A refusal also empties the stock, so that an outdated tree cannot be used by the
            // next reading.
            QCOMPARE(vorrat.vorhanden(), folgt);
            for (const auto& [auswahl, suche] :
                 {std::pair{QStringLiteral("Alles"), false}, std::pair{QStringLiteral("G"), false},
                  std::pair{QStringLiteral("ANG"), true}}) {
                Lauf gehalten;
                katalogEinlesen(
                    kanal, p, auswahl, art(suche), gehalten.satz, gehalten.k,
                    [&](const QString& w) { gehalten.warnungen << w; }, geteiltAb, true, &vorrat);
                // Read without a stock, hence from scratch: the yardstick for the reading with the
                // kept tree.
                const Lauf frisch = liesPfad(p, auswahl, suche);
                QCOMPARE(gehalten.liste(), frisch.liste());
                QCOMPARE(gehalten.baum(), frisch.baum());
                QCOMPARE(gehalten.k.kombiEintraege, frisch.k.kombiEintraege);
                QCOMPARE(gehalten.warnungen, frisch.warnungen);
                QCOMPARE(gehalten.k.anzahlKnoten, frisch.k.anzahlKnoten);
                QCOMPARE(gehalten.k.summeHundertstel, frisch.k.summeHundertstel);
                QVERIFY(gehalten.k.vollstaendig);
            }
        }
        // Names keep the order of the reading that was kept: proof that it only filtered.
        if (QByteArray(QTest::currentDataTag()) == "object to a known one") {
            const QString p = m_dir.filePath(QStringLiteral("behalten.orb"));
            KatalogVorrat vorrat;
            SatzDatei kanal;
            Lauf l;
            schreibe(p, vorher);
            katalogEinlesen(kanal, p, QStringLiteral("Alles"), Auswahlart::Kategorie, l.satz, l.k,
                            {}, KatalogGeteiltAb, true, &vorrat);
            schreibe(p, neu + vorher.mid(423)); // same inode, the time stamp may differ
            Lauf frisch = liesPfad(p, QStringLiteral("Alles"), false);
            // Names are numbered in the order they first occur. From scratch "Zange" now comes
            // first, whereas the kept reading began with "Hammer".
            QCOMPARE(frisch.k.namen, (QStringList{QStringLiteral("Zange"), QStringLiteral("Hammer"),
                                                  QStringLiteral("Säge")}));
            SatzDatei nach;
            nach.zuweisen(p);
            nach.oeffnen();
            const SatzDatei::Identitaet jetzt = nach.identitaet();
            nach.schliessen();
            TSatz alt;
            std::memcpy(&alt, vorher.constData(), 423);
            TSatz geschrieben;
            std::memcpy(&geschrieben, neu.constData(), 423);
            QVERIFY(vorrat.satzGeschrieben(l.k.datei, 0, &alt, geschrieben, jetzt));
            Lauf gehalten;
            katalogEinlesen(kanal, p, QStringLiteral("Alles"), Auswahlart::Kategorie, gehalten.satz,
                            gehalten.k, {}, KatalogGeteiltAb, true, &vorrat);
            // Still the old order with "Hammer" first, although the list equals that of the
            // reading from scratch.
            QCOMPARE(gehalten.k.namen, l.k.namen);
            QCOMPARE(gehalten.liste(), frisch.liste());
        }
    }

    void zweiHaelftenWieEinLeser_data() {
        QTest::addColumn<QString>("auswahl");
        QTest::addColumn<bool>("suche");
        QTest::newRow("all") << QStringLiteral("Alles") << false;
        QTest::newRow("category") << QStringLiteral("K3") << false;
        QTest::newRow("search") << QStringLiteral("o 1") << true;
    }
    void zweiHaelftenWieEinLeser() {
        QFETCH(QString, auswahl);
        QFETCH(bool, suche);
        QByteArray datei;
        // i * 7919 % 211 scatters the names (0, 112, 13, ...), so the halves meet the same names
        // in different orders and have to merge them. Each 50th price warns, in both halves, which
        // puts the order of the warnings to the test.
        for (int i = 0; i < 3001; ++i) {
            const TSatz s = i % 97 == 5
                                ? geloescht()
                                : satz(QStringLiteral("K%1").arg(i % 7),
                                       QStringLiteral("o %1").arg((i * 7919) % 211),
                                       i % 50 == 0 ? QStringLiteral("1,234") : QString::number(i));
            datei += bytes(s);
        }
        const QString p = m_dir.filePath(QStringLiteral("h.orb"));
        // 17 bytes beyond the last whole record make both readings end with an error, which must
        // leave equal results too.
        schreibe(p, datei + QByteArray(17, 'r'));
        Lauf eins;
        Lauf zwei;
        for (Lauf* l : {&eins, &zwei}) {
            SatzDatei kanal;
            try {
                katalogEinlesen(
                    kanal, p, auswahl, art(suche), l->satz, l->k,
                    [&](const QString& w) { l->warnungen << w; }, l == &eins ? 1 << 30 : 100);
            } catch (const EAFehler& e) {
                l->fehlerCode = e.code();
            }
        }
        QCOMPARE(zwei.fehlerCode, 100);
        QCOMPARE(zwei.liste(), eins.liste());
        QCOMPARE(zwei.baum(), eins.baum());
        QCOMPARE(zwei.k.kombiEintraege, eins.k.kombiEintraege);
        QCOMPARE(zwei.warnungen, eins.warnungen);
        QCOMPARE(zwei.k.summeHundertstel, eins.k.summeHundertstel);
        QCOMPARE(bytes(zwei.satz), bytes(eins.satz));
        QCOMPARE(zwei.k.anzahlKnoten, eins.k.anzahlKnoten);

        // Complete files: the sorted tree too.
        schreibe(p, datei);
        for (Lauf* l : {&eins, &zwei}) {
            SatzDatei kanal;
            // The callback appends, so the warnings of the first round must go. The catalogue is
            // passed in again as it is: a reading starts it afresh, or the comparisons with new
            // Lauf objects further down would fail.
            l->warnungen.clear();
            katalogEinlesen(
                kanal, p, auswahl, art(suche), l->satz, l->k,
                [&](const QString& w) { l->warnungen << w; }, l == &eins ? 1 << 30 : 100);
        }
        QVERIFY(zwei.k.vollstaendig);
        QCOMPARE(zwei.liste(), eins.liste());
        QCOMPARE(zwei.baum(), eins.baum());
        QCOMPARE(zwei.warnungen, eins.warnungen);
        // The last record has i = 3000 and so category K4 (3000 % 7 = 4). In the "category" row it
        // is not listed, yet it must still be the one left in the buffer.
        QCOMPARE(bytes(zwei.satz), datei.right(423));

        // A reading of the kept tree only filters, in as many parts as there are cores (up to
        // four): the same list, tree, warnings in record order, total and last record.
        {
            KatalogVorrat vorrat;
            SatzDatei kanal;
            Lauf voll;
            // The stock is filled by a reading of "Alles", and the next one selects something
            // else: the kept tree does not depend on the selection.
            katalogEinlesen(kanal, p, QStringLiteral("Alles"), Auswahlart::Kategorie, voll.satz,
                            voll.k, {}, 100, true, &vorrat);
            QVERIFY(vorrat.vorhanden());
            Lauf gefiltert;
            katalogEinlesen(
                kanal, p, auswahl, art(suche), gefiltert.satz, gefiltert.k,
                [&](const QString& w) { gefiltert.warnungen << w; }, 100, true, &vorrat);
            QVERIFY(gefiltert.k.vollstaendig);
            QCOMPARE(gefiltert.liste(), eins.liste());
            QCOMPARE(gefiltert.baum(), eins.baum());
            QCOMPARE(gefiltert.warnungen, eins.warnungen);
            QCOMPARE(gefiltert.k.summeHundertstel, eins.k.summeHundertstel);
            QCOMPARE(bytes(gefiltert.satz), datei.right(423));
        }

        // A reading that only lists, without the tree's object names: the same list, categories
        // and total, whether one reader or two.
        for (const std::int64_t geteiltAb : {std::int64_t(1) << 30, std::int64_t(100)}) {
            Lauf ohneBaum;
            SatzDatei kanal;
            katalogEinlesen(
                kanal, p, auswahl, art(suche), ohneBaum.satz, ohneBaum.k,
                [&](const QString& w) { ohneBaum.warnungen << w; }, geteiltAb, false);
            QVERIFY(ohneBaum.k.vollstaendig);
            QCOMPARE(ohneBaum.liste(), eins.liste());
            QCOMPARE(ohneBaum.k.kategorien, eins.k.kategorien);
            QCOMPARE(ohneBaum.k.kombiEintraege, eins.k.kombiEintraege);
            QCOMPARE(ohneBaum.warnungen, eins.warnungen);
            QCOMPARE(ohneBaum.k.summeHundertstel, eins.k.summeHundertstel);
            // The categories still have their places in kinder, but no children.
            for (const auto& kinder : ohneBaum.k.kinder)
                QVERIFY(kinder.empty());
        }
    }

    // The shell's total reads the file once without building the list: it must visit exactly
    // the listed records, and put any subset of them back into the list's order.
    void einDurchgangWieDieListe_data() {
        QTest::addColumn<QString>("auswahl");
        // The kind travels as an int and is cast back below. Inside the test the fetched variable
        // art hides the function of the same name.
        QTest::addColumn<int>("art");
        QTest::newRow("all") << QStringLiteral("Alles") << int(Auswahlart::Kategorie);
        QTest::newRow("category") << QStringLiteral("K3") << int(Auswahlart::Kategorie);
        QTest::newRow("place") << QStringLiteral("Ort 2") << int(Auswahlart::Lagerort);
        // Only as a category does "Alles" mean everything. As a place it selects the records whose
        // place is so named, here those with i divisible by 11.
        QTest::newRow("place named Alles") << QStringLiteral("Alles") << int(Auswahlart::Lagerort);
        QTest::newRow("search") << QStringLiteral("o 1") << int(Auswahlart::Suche);
        QTest::newRow("unstorable") << QStringLiteral("\u20ac\u4e00") << int(Auswahlart::Kategorie);
    }
    void einDurchgangWieDieListe() {
        QFETCH(QString, auswahl);
        QFETCH(int, art);
        QByteArray datei;
        for (int i = 0; i < 3001; ++i) {
            const QString nr = QString::number(i);
            datei += bytes(i % 97 == 5 ? geloescht()
                                       : satz({QStringLiteral("K%1").arg(i % 7),
                                               QStringLiteral("o %1").arg((i * 7919) % 211),
                                               {},
                                               {},
                                               {},
                                               i % 11 == 0 ? QStringLiteral("Alles")
                                                           : QStringLiteral("Ort %1").arg(i % 3),
                                               nr}));
        }
        const QString p = m_dir.filePath(QStringLiteral("d.orb"));
        schreibe(p, datei);
        SatzDatei kanal;
        Lauf l;
        katalogEinlesen(kanal, p, auswahl, Auswahlart(art), l.satz, l.k, {});

        std::vector<std::pair<QString, std::uint32_t>> besucht;
        // The visitor gets the record number and the raw bytes. The name is copied out at once, so
        // nothing depends on the buffer after the call.
        gelisteteDurchgehen(p, auswahl, Auswahlart(art), [&](std::uint32_t n, const char* s) {
            besucht.emplace_back(feldText(*reinterpret_cast<const TSatz*>(s), Feld::Objekt), n);
        });
        // Visits come in file order, by ascending number, which is not the order of the list.
        QVERIFY(std::is_sorted(besucht.begin(), besucht.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; }));
        // The list orders equal names by their number as text, 12 before 3, so sorting these pairs
        // by name and numeric value would not give the same order.
        inListenOrdnung(besucht);
        QStringList inOrdnung;
        for (const auto& [name, n] : besucht)
            inOrdnung << eintrag(name, int(n));
        QCOMPARE(inOrdnung, l.liste());

        // A partial record at the end fails as the listing fails.
        schreibe(p, datei + QByteArray(17, 'r'));
        // Stays 0 if nothing is thrown, so a walk that passes over the partial record silently
        // fails the comparison.
        int code = 0;
        try {
            gelisteteDurchgehen(p, auswahl, Auswahlart(art), [](std::uint32_t, const char*) {});
        } catch (const EAFehler& e) {
            code = e.code();
        }
        QCOMPARE(code, 100);
    }

    // The list's largest arrays live in blocks of their own above a few megabytes: growing
    // across that size keeps every value, and a block starts on a huge page's boundary.
    void grosseBloecke() {
        // Three million values of 4 bytes make 12 MB, so push_back has to move the content several
        // times on the way past the limit.
        std::vector<std::uint32_t, GrosseSeiten<std::uint32_t>> v;
        // The product wraps modulo 2^32, which is defined for unsigned values. The factor is odd,
        // so all values differ and a lost or shifted element shows.
        for (std::uint32_t i = 0; i < 3'000'000; ++i)
            v.push_back(i * 2654435761u);
        for (std::uint32_t i = 0; i < 3'000'000; ++i)
            QCOMPARE(v[i], i * 2654435761u);
#if !defined(__SANITIZE_ADDRESS__)
        // 2 << 20 is 2 MiB. The check is left out under AddressSanitizer.
        QCOMPARE(reinterpret_cast<std::uintptr_t>(v.data()) % (std::uintptr_t(2) << 20), 0u);
#endif
        v.resize(10);
        v.shrink_to_fit(); // back on the heap
        // Index 9 is the last of the ten kept values; it must survive the move to the smaller
        // block.
        QCOMPARE(v.back(), 9 * 2654435761u);
    }

    void laengenbyteZuGross() {
        QByteArray b = bytes(satz(QStringLiteral("A"), QStringLiteral("x")));
        b[31] = char(200); // object length beyond its 30 characters
        // All 30 characters are filled, so the result shows where reading stops: at the field's
        // capacity, and not 200 bytes on in the fields behind it.
        b.replace(32, 30, QByteArray(30, 'o'));
        const Lauf l = lies(b);
        QCOMPARE(l.k.namen, QStringList{QString(30, QLatin1Char('o'))});
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestKatalog)
#include "tst_katalog.moc"
