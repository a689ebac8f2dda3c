/*
 * Runs datenpruefung::pruefen on files written into a temporary directory and compares the result
 * with expected record numbers, texts and structure counts. The contents come from the shared
 * fixture with its table of expected findings, from a generator with a fixed seed, or from records
 * put together inside a test. A slot ending in _data fills a table, and Qt Test runs the slot of
 * the same name once per row. The last argument of pruefen sets from what size two threads share
 * the reading, so several tests check one file both ways and expect equal results. All contents go
 * to one path, so a check has to finish before the next file is written.
 */
#include "Fixtures.h"
#include "Pruefdaten.h"

#include "catalogue/Datenpruefung.h"
#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "datafile/Sicherungen.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using datenpruefung::Art;

namespace {

// Everything a check found, a line each, as the window and the shell show it.
QStringList beschreibung(const datenpruefung::Ergebnis& e) {
    // The counts and the completeness flag (1 or 0) come first, so a run that stopped early or
    // skipped a record differs in the first line even if its findings happen to agree.
    QStringList z{QStringLiteral("%1 Sätze, %2 geprüft, vollständig %3")
                      .arg(e.saetze)
                      .arg(e.geprueft)
                      .arg(int(e.vollstaendig))};
    z << QStringLiteral("Aufbau: %1 Sätze, %2 gelöscht, %3 Bytes Rest")
             .arg(e.aufbau.saetze)
             .arg(e.aufbau.geloescht)
             .arg(e.aufbau.restBytes);
    for (const dateibefehle::Befund::Laenge& l : e.aufbau.zuLang)
        z << QStringLiteral("  zu lang: %1 %2 %3").arg(l.nummer).arg(int(l.feld)).arg(l.laenge);
    // A group's key is written even when the group holds no record. The text therefore has at
    // least two head lines plus one line per group, which zweiFaeden() relies on when it counts
    // lines.
    for (const datenpruefung::Gruppe& g : e.gruppen) {
        z << datenpruefung::schluessel(g.art);
        // The four texts go in through a single arg() call, which fills its places in one pass.
        // Chained calls would take a "%4" inside a record's text for a place marker and replace
        // it.
        for (const std::uint32_t n : g.saetze)
            z << QStringLiteral("  %1|%2|%3|%4|%5")
                     .arg(n)
                     .arg(e.kategorie(n), e.objekt(n), e.lagerort(n), e.wert(g.art, n));
        // One line per set: first its record numbers, then each spelling with its count, as in "0
        // 1 2 Werkzeug=1 werkzeug=1". Nothing is sorted here, so a different order of sets,
        // records or spellings makes two descriptions unequal.
        for (const datenpruefung::Menge& m : g.mengen) {
            QStringList t;
            for (const std::uint32_t n : m.saetze)
                t << QString::number(n);
            for (const datenpruefung::Menge::Schreibweise& w : m.schreibweisen)
                t << w.text + QLatin1Char('=') + QString::number(w.saetze);
            z << QStringLiteral("  Menge ") + t.join(QLatin1Char(' '));
        }
    }
    return z;
}

// The day the generated dates are judged by. With ten years as the limit, the last two dates in
// erzeugt() fall exactly on the limit and one day beyond it, and "20.12.2026" lies four days
// ahead. Moving this day means moving those dates too.
const QDate stichtag(2026, 12, 16);

// Records drawn from few texts, so that spellings, duplicates and every finding meet across the
// file; one spelling of a category turns up in its last quarter only, and every twentieth record
// is marked deleted.
QByteArray erzeugt(std::uint32_t anzahl) {
    // A fixed seed gives the same bytes on every run, so a failing comparison can be repeated.
    std::uint64_t z = 12345;
    // Draws an index from 0 to n - 1; n must not be 0. The multiplication wraps modulo 2^64, which
    // is well defined for unsigned values. The shift drops the lower 33 bits, because the low bits
    // of such a generator repeat after short periods.
    const auto bis = [&z](std::size_t n) {
        z = z * 6364136223846793005ull + 1442695040888963407ull;
        return qsizetype((z >> 33) % n);
    };
    const QStringList kategorien{QStringLiteral("Werkzeug"),  QStringLiteral("werkzeug"),
                                 QStringLiteral("Werkzeug "), QStringLiteral("Garten"),
                                 QStringLiteral(" Elektro"),  QStringLiteral("Küche"),
                                 QStringLiteral("KÜCHE")};
    const QStringList objekte{QStringLiteral("Bohrer"), QStringLiteral("Säge"),
                              QStringLiteral("Stecker\tdreifach"), QStringLiteral("Gießkanne"),
                              QStringLiteral("GIESSKANNE")};
    const QStringList orte{QStringLiteral("Keller"), QStringLiteral("keller "), QString(),
                           QStringLiteral("Regal 1")};
    const QStringList preise{QStringLiteral("12,50"),     QString(),
                             QStringLiteral("12.50"),     QStringLiteral("1,234.50"),
                             QStringLiteral("-5,00"),     QStringLiteral("ca. 50"),
                             QStringLiteral("12,345"),    QStringLiteral("1.234,50 €"),
                             QStringLiteral("€ 12"),      QStringLiteral("0,00"),
                             QStringLiteral("9999999999")};
    const QStringList daten{QStringLiteral("01.03.2020"),
                            QStringLiteral("31.02.2020"),
                            QStringLiteral("29.02.2024"),
                            QStringLiteral("1.1.2001"),
                            QString(),
                            QStringLiteral("20.12.2026"),
                            QStringLiteral("16.12.2016"),
                            QStringLiteral("15.12.2016")};
    QByteArray b;
    for (std::uint32_t n = 0; n < anzahl; ++n) {
        // Draws happen inside a braced list, which C++ evaluates from left to right, so the
        // sequence is fixed. A deleted record draws nothing and a "WERKZEUG" record skips the draw
        // for its category; changing either condition shifts all later records. For 2999 records
        // the last quarter starts at 749 * 3 = 2247, so "WERKZEUG" first appears in record 2250,
        // well inside the second half.
        const TSatz s = n % 20 == 7
                            ? fixture::geloescht()
                            : fixture::satz({n >= anzahl / 4 * 3 && n % 5 == 0
                                                 ? QStringLiteral("WERKZEUG")
                                                 : kategorien[bis(std::size_t(kategorien.size()))],
                                             objekte[bis(std::size_t(objekte.size()))],
                                             bis(3) == 0 ? QString() : QStringLiteral("etwas"),
                                             {},
                                             {},
                                             orte[bis(std::size_t(orte.size()))],
                                             preise[bis(std::size_t(preise.size()))],
                                             daten[bis(std::size_t(daten.size()))]});
        b += fixture::bytes(s);
    }
    return b;
}

// The fixture, damaged: a length byte beyond its field in records 3 and 20, and a partial record
// at the end.
QByteArray beschaedigt() {
    // The byte at a field's offset is its length, and the text follows from the next byte on. Only
    // these two length bytes change, so the stored texts stay as they were. char(250) may be
    // negative as a char but reads as 250 again once taken as unsigned.
    QByteArray b = pruefdaten::datei();
    b[3 * int(SatzGroesse) + int(FeldBereiche[std::size_t(Feld::Objekt)].offset)] = char(250);
    b[20 * int(SatzGroesse) + int(FeldBereiche[std::size_t(Feld::Preis)].offset)] = char(99);
    return b + QByteArray(100, 'x');
}

} // namespace

// The tests share nothing but the temporary directory, which is removed together with the object.
// Each test writes the file it needs itself, so none depends on another having run before it.
class TestDatenpruefung : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The name is the same on every call, so a path returned earlier stands for the new content
    // after the next call. Keep two contents apart by checking the first before asking for the
    // second.
    QString datei(const QByteArray& inhalt) {
        const QString pfad = m_dir.filePath(QStringLiteral("p.orb"));
        fixture::schreibe(pfad, inhalt);
        return pfad;
    }
    // Checks the undamaged fixture with the fixture's own "today" and a limit of ten years, the
    // values that the expected groups and texts are written for.
    datenpruefung::Ergebnis fixturePruefen() {
        return datenpruefung::pruefen(datei(pruefdaten::datei()), {pruefdaten::heute(), 10});
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the remaining tests. The variable is set before any test
    // opens the settings, because Qt looks up the user's configuration directory through it on
    // Unix; jahreEinstellung() then writes below the temporary directory instead of into the real
    // configuration.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    }

    // Every group holds exactly its records: one per finding, and none of the near misses (a
    // price "0,00", "Werkzeuge" beside "Werkzeug", the same object at another place, a date of
    // exactly ten years, today's date, "1.234,50 €" and "€ 12", a record marked deleted).
    void gruppen_data() {
        // The kind travels as an int and is turned back into Art in the test. The type streamed
        // into a row has to match its column exactly, which is also why record numbers in other
        // tables carry a "u".
        QTest::addColumn<int>("art");
        QTest::addColumn<std::vector<std::uint32_t>>("saetze");
        for (const pruefdaten::Erwartet& e : pruefdaten::erwartet())
            QTest::newRow(qPrintable(datenpruefung::schluessel(e.art))) << int(e.art) << e.saetze;
    }
    // The whole vector is compared, so a missing record, an extra one or a different order fails
    // alike. The totals are checked first: a wrong number of records read would make the group
    // comparison hard to interpret.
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
        // The record numbers count from 0 and point into the fixture, so inserting a record there
        // shifts the rows below.
        QTest::addColumn<int>("art");
        QTest::addColumn<std::uint32_t>("nummer");
        QTest::addColumn<QString>("wert");
        QTest::newRow("leerer Preis") << int(Art::PreisFehlt) << 4u << QStringLiteral("(leer)");
        // A comma starts the decimals, and three digits after it are one too many: the price
        // counts as unreadable and the text names the reason.
        QTest::newRow("drei Nachkommastellen")
            << int(Art::PreisNichtLesbar) << 5u
            << QStringLiteral("12,345 → nichts (zu viele Nachkommastellen)");
        // The point is taken as a grouping mark and drops out, so "12.50" becomes 1250 and is
        // shown as "1.250,00 €". The arrow lets a reader see that the value read may not be the
        // value meant.
        QTest::newRow("englischer Dezimalpunkt")
            << int(Art::PreisMehrdeutig) << 6u << QStringLiteral("12.50 → 1.250,00 €");
        QTest::newRow("englisch gruppiert")
            << int(Art::PreisMehrdeutig) << 7u
            << QStringLiteral("1,234.50 → nichts (zu viele Nachkommastellen)");
        // The minus sign is lost in reading, so -5,00 turns into 5,00 without an error; this is
        // why it is reported as ambiguous and not as unreadable.
        QTest::newRow("Vorzeichen")
            << int(Art::PreisMehrdeutig) << 20u << QStringLiteral("-5,00 → 5,00 €");
        // The quotation marks make the blank at the end visible, which is all that sets this
        // spelling apart from "Werkzeug".
        QTest::newRow("Schreibweise")
            << int(Art::KategorieSchreibweisen) << 2u << QStringLiteral("„Werkzeug “");
        QTest::newRow("Dublette") << int(Art::Dubletten) << 10u << QStringLiteral("wie Satz 4");
        QTest::newRow("31. Februar")
            << int(Art::DatumNichtLesbar) << 12u << QStringLiteral("31.02.2020");
        QTest::newRow("kein Datum")
            << int(Art::DatumNichtLesbar) << 21u << QStringLiteral("(leer)");
        // Expected dates are worked out from the fixture's day rather than written down, so they
        // follow when that day is moved.
        QTest::newRow("Zukunft") << int(Art::DatumInZukunft) << 13u
                                 << pruefdaten::datum(pruefdaten::heute().addDays(16));
        // With several text fields in a record, the value has to name the field concerned. The tab
        // itself is shown as a visible symbol.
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

    // Looks at what the group lists alone do not show: how records are bound into sets, how often
    // each spelling occurs, and which texts the result keeps. "Werkzeug" and "Werkzeug " fall into
    // one set but count as two spellings, so the blank is ignored when grouping and kept when
    // listing.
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
        // Records 3 and 4, joined with 0x1F between category and object, would both read abc,
        // 0x1F, def, 0x1F, Bohrer; a key built that way could not tell them apart. Their literals
        // are split right after \x1f because the next letters (d, e, f and B) are hexadecimal
        // digits and would be swallowed by the escape.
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
            // The same bytes, cut between Kategorie and Objekt elsewhere: no duplicates.
            fixture::satz({QStringLiteral("abc\x1f"
                                          "def"),
                           QStringLiteral("Bohrer"),
                           {},
                           {},
                           {},
                           QStringLiteral("Schuppen"),
                           QStringLiteral("3"),
                           QStringLiteral("01.03.2020")}),
            fixture::satz({QStringLiteral("abc"),
                           QStringLiteral("def\x1f"
                                          "Bohrer"),
                           {},
                           {},
                           {},
                           QStringLiteral("Schuppen"),
                           QStringLiteral("3"),
                           QStringLiteral("01.03.2020")}),
        }));
        const datenpruefung::Ergebnis e = datenpruefung::pruefen(pfad, {pruefdaten::heute(), 10});
        // Record 2 has the same category and place as the pair but a different object, so it is no
        // duplicate. It still belongs to the category set below, which holds every record using
        // one of the spellings, including the two that write "Garten" alike.
        QCOMPARE(e.gruppe(Art::Dubletten).saetze, (std::vector<std::uint32_t>{0, 1}));
        QCOMPARE(e.gruppe(Art::KategorieSchreibweisen).saetze,
                 (std::vector<std::uint32_t>{0, 1, 2}));
    }

    // Enough distinct records that the keys are sorted by bucket, not in one small sort: every
    // planted pair is found, on one thread and on two, and no other record is.
    void dublettenUnterVielen() {
        constexpr std::uint32_t anzahl = 20000;
        // UINT32_MAX marks a record that copies nothing; with 20000 records it can never be a real
        // number.
        std::vector<std::uint32_t> vorbild(anzahl, UINT32_MAX); // the record each one copies
        std::vector<bool> vergeben(anzahl, false);
        // All copies (3, 1000, 1997 and so on, 21 in total) are marked before the first model is
        // chosen. Otherwise a later copy could be picked as a model, and its text would change
        // afterwards.
        for (std::uint32_t n = 3; n < anzahl; n += 997)
            vergeben[n] = true;
        for (std::uint32_t n = 3; n < anzahl; n += 997) {
            // For n = 3 this gives 111 / 101 = 1, for n = 1000 it gives 37000 / 101 = 366. The
            // step past taken records, together with marking v below, keeps each text to exactly
            // two records, so every set is a pair and never a triple.
            std::uint32_t v = n * 37 / 101; // an earlier record, from any part of the file
            while (vergeben[v])
                ++v;
            vergeben[v] = true;
            vorbild[n] = v;
        }
        QByteArray b;
        // The object carries n itself, so two records are equal only if they were built from the
        // same n. Category and place repeat across the file and are not enough to make a
        // duplicate.
        const auto texte = [](std::uint32_t n) {
            return fixture::satz({QStringLiteral("Kategorie %1").arg(n % 113),
                                  QStringLiteral("Objekt %1").arg(n),
                                  {},
                                  {},
                                  {},
                                  QStringLiteral("Ort %1").arg(n % 29),
                                  QStringLiteral("1,00"),
                                  QStringLiteral("01.03.2020")});
        };
        for (std::uint32_t n = 0; n < anzahl; ++n)
            b += fixture::bytes(texte(vorbild[n] == UINT32_MAX ? n : vorbild[n]));
        std::vector<std::vector<std::uint32_t>> erwartet;
        for (std::uint32_t n = 0; n < anzahl; ++n)
            if (vorbild[n] != UINT32_MAX)
                erwartet.push_back({vorbild[n], n});
        // The sets are expected in order of their first record, and each pair already has the
        // earlier record in front.
        std::sort(erwartet.begin(), erwartet.end());
        const QString pfad = datei(b);
        // From one record on, reading is shared by two threads; with INT64_MAX it stays on one.
        // The cast gives both list entries the same type, which the loop needs to deduce the list.
        for (const std::int64_t geteiltAb : {std::int64_t(1), INT64_MAX}) {
            const datenpruefung::Ergebnis e =
                datenpruefung::pruefen(pfad, {pruefdaten::heute(), 10}, nullptr, geteiltAb);
            std::vector<std::vector<std::uint32_t>> gefunden;
            for (const datenpruefung::Menge& m : e.gruppe(Art::Dubletten).mengen)
                gefunden.push_back(m.saetze);
            QCOMPARE(gefunden, erwartet);
        }
    }

    // The years come from the settings; what is no whole number from 1 up counts as not set.
    void jahreEinstellung_data() {
        // Values are given as strings because an INI file stores text. An invalid QVariant stands
        // for a key that is absent, and every value that cannot be used must lead back to the
        // default of 10.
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
            // The rows share one settings file, so what the previous row wrote is removed first.
            // The inner block matters as well: the destructor of QSettings writes the changes out
            // before jahreEinstellung() reads them.
            QSettings s(sicherungen::einstellungsDatei(), QSettings::IniFormat);
            s.remove(QStringLiteral("datenpruefung/jahre"));
            if (wert.isValid())
                s.setValue(QStringLiteral("datenpruefung/jahre"), wert);
        }
        QCOMPARE(datenpruefung::jahreEinstellung(), jahre);
    }

    // Five years make the records of 2020 old as well.
    void andereJahre() {
        // Only the limit differs from the fixture's usual check, so the larger group must come
        // from the years passed in. The title has to name that number too, not the default.
        const datenpruefung::Ergebnis e =
            datenpruefung::pruefen(datei(pruefdaten::datei()), {pruefdaten::heute(), 5});
        QCOMPARE(e.gruppe(Art::NichtGeaendert).saetze.size(), std::size_t(17));
        QCOMPARE(datenpruefung::titel(Art::NichtGeaendert, 5),
                 QStringLiteral("Nicht geändert seit über 5 Jahren"));
    }

    // Read by two threads, a half each, the check finds exactly what one thread finds, in the
    // same order: spellings first met in the second half, duplicates across the halves, and the
    // structure's faults included.
    void zweiFaeden_data() {
        // The odd number of records cannot be split into equal halves, so a record lost or read
        // twice at the seam would show.
        QTest::addColumn<QByteArray>("inhalt");
        QTest::newRow("Prüfdaten") << pruefdaten::datei();
        QTest::newRow("erzeugt, ungerade Zahl") << erzeugt(2999);
        QTest::newRow("beschädigt") << beschaedigt();
    }
    void zweiFaeden() {
        QFETCH(QByteArray, inhalt);
        const QString pfad = datei(inhalt);
        const datenpruefung::Vorgaben v{stichtag, 10};
        const QStringList einer = beschreibung(datenpruefung::pruefen(pfad, v, nullptr, INT64_MAX));
        QCOMPARE(beschreibung(datenpruefung::pruefen(pfad, v, nullptr, 1)), einer);
        // Guards against two equal but empty descriptions. Two head lines and one key per kind are
        // there even without findings, so more lines mean that details were really compared.
        QVERIFY(einer.size() > 2 + datenpruefung::ArtAnzahl);
    }

    // The structure is checked on the same pass, with the very findings of the structure check.
    void aufbau_data() {
        // The third row is 17 bytes long, shorter than a record, so it is nothing but a remainder.
        // The last row has exactly three records' length and no remainder; its fault must be found
        // in the content, where each length byte reads 97, the code of 'a'.
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<bool>("heil");
        QTest::newRow("heil") << pruefdaten::datei() << true;
        QTest::newRow("beschädigt") << beschaedigt() << false;
        QTest::newRow("nur ein Rest") << QByteArray("keine Datendatei\n") << false;
        QTest::newRow("Text") << QByteArray(3 * int(SatzGroesse), 'a') << false;
    }
    void aufbau() {
        QFETCH(QByteArray, inhalt);
        QFETCH(bool, heil);
        const QString pfad = datei(inhalt);
        // The separate structure check serves as the reference, so both have to change together if
        // the rules for a sound file change.
        const dateibefehle::Befund b = dateibefehle::untersuchen(pfad);
        QCOMPARE(b.heil(), heil);
        for (const std::int64_t geteiltAb : {std::int64_t(1), INT64_MAX}) {
            const datenpruefung::Ergebnis e =
                datenpruefung::pruefen(pfad, {stichtag, 10}, nullptr, geteiltAb);
            QCOMPARE(e.aufbau.heil(), heil);
            QCOMPARE(e.aufbau.saetze, b.saetze);
            QCOMPARE(e.aufbau.geloescht, b.geloescht);
            QCOMPARE(e.aufbau.restBytes, b.restBytes);
            // The sizes are compared before the loop. QCOMPARE leaves the test on a mismatch, so
            // the index below stays valid for both lists.
            QCOMPARE(e.aufbau.zuLang.size(), b.zuLang.size());
            for (std::size_t i = 0; i < b.zuLang.size(); ++i) {
                QCOMPARE(e.aufbau.zuLang[i].nummer, b.zuLang[i].nummer);
                QCOMPARE(int(e.aufbau.zuLang[i].feld), int(b.zuLang[i].feld));
                QCOMPARE(e.aufbau.zuLang[i].laenge, b.zuLang[i].laenge);
            }
        }
    }

    // Dates are read by the calendar: leap years, no year 0, day and month of one or two digits.
    void datum_data() {
        // A year divisible by 100 is a leap year only if 400 divides it too, hence 1900 fails and
        // 2000 passes. The colon follows '9' in ASCII, so ':' - '0' is 10 and "0:" would pass as
        // day 10 if the digits were not tested. " 1.01.2020" is as long as a full date but has a
        // blank where the first digit would be, so length alone must not decide how it is read.
        QTest::addColumn<QString>("datum");
        QTest::addColumn<bool>("lesbar");
        QTest::newRow("29. Februar im Schaltjahr") << QStringLiteral("29.02.2024") << true;
        QTest::newRow("29. Februar sonst") << QStringLiteral("29.02.2023") << false;
        QTest::newRow("1900 kein Schaltjahr") << QStringLiteral("29.02.1900") << false;
        QTest::newRow("2000 Schaltjahr") << QStringLiteral("29.02.2000") << true;
        QTest::newRow("31. April") << QStringLiteral("31.04.2020") << false;
        QTest::newRow("Monat 13") << QStringLiteral("01.13.2020") << false;
        QTest::newRow("Tag 0") << QStringLiteral("00.01.2020") << false;
        QTest::newRow("Jahr 0") << QStringLiteral("01.01.0000") << false;
        QTest::newRow("einstellig") << QStringLiteral("1.1.2020") << true;
        QTest::newRow("Leerzeichen am Rand") << QStringLiteral(" 1.1.2020 ") << true;
        QTest::newRow("zweistelliges Jahr") << QStringLiteral("01.01.20") << false;
        QTest::newRow("Bindestriche") << QStringLiteral("01-01-2020") << false;
        QTest::newRow("Doppelpunkt statt Ziffer") << QStringLiteral("0:.01.2020") << false;
        QTest::newRow("Buchstabe im Jahr") << QStringLiteral("01.01.20a0") << false;
        QTest::newRow("zehn Zeichen, Leerzeichen vorn") << QStringLiteral(" 1.01.2020") << true;
    }
    void datum() {
        QFETCH(QString, datum);
        QFETCH(bool, lesbar);
        // A single record, filled so that only the date varies. The group of unreadable dates is
        // therefore empty exactly when the date could be read.
        const QString pfad = datei(fixture::bytes({fixture::satz({QStringLiteral("Werkzeug"),
                                                                  QStringLiteral("Bohrer"),
                                                                  QStringLiteral("gut"),
                                                                  {},
                                                                  {},
                                                                  QStringLiteral("Keller"),
                                                                  QStringLiteral("12,50"),
                                                                  datum})}));
        const datenpruefung::Ergebnis e = datenpruefung::pruefen(pfad, {stichtag, 10});
        QCOMPARE(e.gruppe(Art::DatumNichtLesbar).saetze.empty(), lesbar);
    }

    // Texts at the edges of the quick reading of plain ASCII: fields exactly full, a letter beyond
    // ASCII, a control character or a blank in the last byte, the characters beside a to z; with
    // stale bytes behind every field's length, which belong to no text. Two records, each with
    // its text as object and as place: doubled or not, and what the first one shows.
    void textGrenzen_data() {
        QTest::addColumn<QString>("erster");
        QTest::addColumn<QString>("zweiter");
        QTest::addColumn<bool>("dublette");
        QTest::addColumn<bool>("steuerzeichen");
        QTest::addColumn<bool>("leerzeichen");
        // 29 letters, so that one more character brings the text to 30 and lands in the last byte
        // of the field. The rows pair lower with upper case to show at the same time that case is
        // folded.
        const QString klein = QString(29, QLatin1Char('x'));
        const QString gross = QString(29, QLatin1Char('X'));
        QTest::newRow("voll") << klein + QLatin1Char('x') << gross + QLatin1Char('X') << true
                              << false << false;
        QTest::newRow("voll, Umlaut am Ende")
            << klein + QStringLiteral("ä") << gross + QStringLiteral("Ä") << true << false << false;
        QTest::newRow("voll, Umlaut gegen ASCII")
            << klein + QStringLiteral("ä") << gross + QLatin1Char('A') << false << false << false;
        // Here and in the next row the second text is one character shorter, yet the two count as
        // doubled: neither a control character nor a blank at the end takes part in the
        // comparison. Both are still reported as findings of their own.
        QTest::newRow("voll, Steuerzeichen am Ende")
            << klein + QChar(0x7F) << gross << true << true << false;
        QTest::newRow("voll, Leerzeichen am Ende")
            << klein + QLatin1Char(' ') << gross << true << false << true;
        QTest::newRow("geschütztes Leerzeichen am Ende")
            << QStringLiteral("Akku") + QChar(0xA0) << QStringLiteral("AKKU") << true << false
            << true;
        // Beside a text read eight bytes a step, the same text read byte by byte, since it ends
        // in a no-break space: the two are doubled exactly when their forms are equal.
        const QChar nbsp(0xA0);
        // The grave accent stands directly before 'a' and the brace directly after 'z'. Folding by
        // a difference of 32 with a range one too wide would turn '`' (0x60) into '@' (0x40), or
        // '{' (0x7B) into '[' (0x5B); one row therefore demands that "a`" and "A@" stay different.
        QTest::newRow("a bis z") << QStringLiteral("az") << QStringLiteral("AZ") + nbsp << true
                                 << false << false;
        QTest::newRow("Gravis vor a")
            << QStringLiteral("a`") << QStringLiteral("A`") + nbsp << true << false << false;
        QTest::newRow("Klammer hinter z")
            << QStringLiteral("z{") << QStringLiteral("Z{") + nbsp << true << false << false;
        QTest::newRow("Gravis ist kein kleines At")
            << QStringLiteral("a`") << QStringLiteral("A@") + nbsp << false << false << false;
        QTest::newRow("Tabulator innen")
            << QStringLiteral("Stecker\tdreifach") << QStringLiteral("STECKER\tDREIFACH") << true
            << true << false;
        QTest::newRow("ß") << QStringLiteral("Maßband") << QStringLiteral("MASSBAND") << true
                           << false << false;
        // Each ß folds to two letters, so 15 of them equal 30 S. In the next row 30 ß fold to 60
        // letters, twice what the field holds; a folded form cut off at 30 would wrongly match the
        // 30 S.
        QTest::newRow("ß, doppelt so lang gefaltet")
            << QString(15, QChar(0xDF)) << QString(30, QLatin1Char('S')) << true << false << false;
        QTest::newRow("voll ß gegen voll S")
            << QString(30, QChar(0xDF)) << QString(30, QLatin1Char('S')) << false << false << false;
        QTest::newRow("leer") << QString() << QString() << true << false << false;
        // A text of blanks alone equals an empty one and is not reported for blanks at its edge.
        QTest::newRow("nur Leerzeichen")
            << QStringLiteral("   ") << QString() << true << false << false;
    }
    void textGrenzen() {
        QFETCH(QString, erster);
        QFETCH(QString, zweiter);
        QFETCH(bool, dublette);
        QFETCH(bool, steuerzeichen);
        QFETCH(bool, leerzeichen);
        QByteArray b;
        for (const QString& t : {erster, zweiter}) {
            TSatz s = fixture::satz({QStringLiteral("Werkzeug"),
                                     t,
                                     QStringLiteral("gut"),
                                     {},
                                     {},
                                     t,
                                     QStringLiteral("12,50"),
                                     QStringLiteral("01.03.2024")});
            QByteArray r = fixture::bytes(s);
            // Fills the unused part of every field with ä, tab, blank, a and DEL in turn. In a
            // field of length 4 the first stale byte is i = 4, a DEL; a full field gets none.
            // Reading past the length would therefore bring in a control character, a blank or a
            // changed text. The length is taken as unsigned so that it cannot turn negative, and i
            // % 5 leaves out the literal's closing zero.
            for (const FeldBereich& f : FeldBereiche)
                for (std::size_t i = static_cast<unsigned char>(r[qsizetype(f.offset)]);
                     i < f.kapazitaet; ++i)
                    r[qsizetype(f.offset + 1 + i)] = "\xE4\t a\x7F"[i % 5];
            b += r;
        }
        const datenpruefung::Ergebnis e = datenpruefung::pruefen(datei(b), {stichtag, 10});
        // Only record 0 is asked about. The second text may have findings of its own, such as the
        // no-break space at the end of "AZ", which the table does not list.
        const auto ersterIn = [&e](Art art) {
            const std::vector<std::uint32_t>& s = e.gruppe(art).saetze;
            return std::find(s.begin(), s.end(), 0u) != s.end();
        };
        QCOMPARE(ersterIn(Art::Dubletten), dublette);
        QCOMPARE(ersterIn(Art::Steuerzeichen), steuerzeichen);
        QCOMPARE(ersterIn(Art::LeerzeichenAmRand), leerzeichen);
        QCOMPARE(e.gruppe(Art::PreisFehlt).saetze.size(), std::size_t(0));
        // The result must give back the texts as stored, neither folded nor trimmed. Object and
        // place are each checked once, on different records.
        QCOMPARE(e.objekt(0), erster);
        QCOMPARE(e.lagerort(1), zweiter);
    }

    // A record with every checked field in order and a file without any record must both come out
    // without findings. The second file replaces the first, whose check is finished by then.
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

    // The flag is already set when the check starts. The fixture does contain findings, so this
    // also pins down that an incomplete result reports none instead of passing on a part of them.
    void abgebrochen() {
        const std::atomic<bool> abbrechen{true};
        const datenpruefung::Ergebnis e = datenpruefung::pruefen(
            datei(pruefdaten::datei()), {pruefdaten::heute(), 10}, &abbrechen);
        QVERIFY(!e.vollstaendig);
        QVERIFY(!e.befunde());
    }

    // A file that cannot be opened has to throw; an empty result would look just like the empty
    // file in ohneBefund(), which has no findings.
    void fehlendeDatei() {
        QVERIFY_THROWS_EXCEPTION(
            EAFehler, datenpruefung::pruefen(m_dir.filePath(QStringLiteral("fehlt.orb")), {}));
    }
};

// Runs with a QCoreApplication, so no display is needed. The class with Q_OBJECT is defined in a
// .cpp file, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestDatenpruefung)
#include "tst_datenpruefung.moc"
