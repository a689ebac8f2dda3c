/*
 * Exercises the stocktaking from start to finish on real files in temporary folders: choosing
 * records by scope, ticking them by position, saving and resuming the ticks, the closing report
 * and the changes written back to the data file. Most tests write the same six records, begin a
 * stocktaking limited to one place, and compare record numbers, counts or file bytes with fixed
 * expectations. Two kinds of index run through the code: the record number in the file, and the
 * position in the stocktaking's own list, which the ticking calls take. Later tests cover the lock
 * beside the data file, the refusal of output paths that would hit the state or the lock, and data
 * files reached through links.
 */
#include "Fixtures.h"
#include "catalogue/Preis.h"
#include "datafile/SatzText.h"
#include "datafile/Sicherungen.h"
#include "editing/Kartei.h"
#include "exchange/Csv.h"
#include "inventur/Inventur.h"
#include "inventur/Sperre.h"
#include "reports/Bericht.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace fixture;
using inventur::Inventur;
using inventur::Status;
using inventur::Umfang;

namespace {

// Builds one record from the four texts the tests vary. The condition and the date are the same in
// each, so two records made with the same four arguments are equal byte for byte, which the
// comparisons of whole files further down rely on.
TSatz posten(const QString& kategorie, const QString& objekt, const QString& ort,
             const QString& preis) {
    // The list is positional: place and price are its sixth and seventh entries, and the two empty
    // entries keep them there. Dropping one would shift the later texts into the wrong fields
    // without an error from the compiler.
    return satz({kategorie,
                 objekt,
                 {},
                 {},
                 QStringLiteral("gut"),
                 ort,
                 preis,
                 QStringLiteral("01.02.2003")});
}

// 0..5: four in the cellar (one marked deleted), one in the attic, one more in the cellar
// whose place differs only in case.
QByteArray keller() {
    // The position in this list is the record number the expectations use. Two records share the
    // name Säge (1 and 4) to make a name ambiguous, the price of record 4 cannot be read as an
    // amount, and record 5 differs from the scope "Keller" in its first letter alone. Changing,
    // adding or reordering a record here shifts expected numbers and sums in nearly every test.
    return bytes({posten(QStringLiteral("Werkzeug"), QStringLiteral("Bohrer"),
                         QStringLiteral("Keller"), QStringLiteral("120,00")),
                  posten(QStringLiteral("Werkzeug"), QStringLiteral("Säge"),
                         QStringLiteral("Keller"), QStringLiteral("35,50")),
                  geloescht(QStringLiteral("Alt")),
                  posten(QStringLiteral("Garten"), QStringLiteral("Schlauch"),
                         QStringLiteral("Dachboden"), QStringLiteral("20")),
                  posten(QStringLiteral("Garten"), QStringLiteral("Säge"), QStringLiteral("Keller"),
                         QStringLiteral("ca. 1,234")),
                  posten(QStringLiteral("Garten"), QStringLiteral("Rechen"),
                         QStringLiteral("keller"), QStringLiteral("9,99"))});
}

// The scope most tests use. With "Keller" it takes records 0, 1 and 4 of the fixture, so their
// positions in the stocktaking are 0, 1 and 2.
Umfang lagerort(const QString& ort) {
    Umfang u;
    u.art = Umfang::Art::Lagerort;
    u.text = ort;
    return u;
}

// Turns the stocktaking's list into record numbers in the list's own order, so that a comparison
// with it checks the ascending order as well as the selection.
std::vector<std::uint32_t> nummern(const Inventur& i) {
    std::vector<std::uint32_t> n;
    for (const inventur::Posten& p : i.posten())
        n.push_back(p.nummer);
    return n;
}

// A fixed moment in UTC, so the start written to a state file and read back compares equal
// whatever the time zone of the machine.
const QDateTime beginn(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);

// Overwrites one record in place, as another program might while a stocktaking is under way. The
// record must already exist: the copy goes to nummer times SatzGroesse without a bounds check, so
// number 4 needs a file of at least five records.
void ersetzeSatz(const QString& pfad, std::uint32_t nummer, const TSatz& s) {
    QByteArray b = lies(pfad);
    std::memcpy(b.data() + qsizetype(nummer) * qsizetype(SatzGroesse), &s, SatzGroesse);
    schreibe(pfad, b);
}

} // namespace

// Qt Test calls each private slot as a test of its own and runs it once per row of the slot with
// the same name and the ending _data. Each test makes its own temporary folder, so none depends on
// files left by another or on the order of the slots.
class TestInventur : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per kind of scope, with the record numbers it has to select. The scope kind travels
    // as an int and is cast back in the test, and a column without meaning for a kind stays empty.
    void umfang_data() {
        QTest::addColumn<int>("art");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<std::uint32_t>>("liste");
        QTest::addColumn<std::vector<std::uint32_t>>("erwartet");
        QTest::newRow("place, exact and case-sensitive")
            << int(Umfang::Art::Lagerort) << QStringLiteral("Keller")
            << std::vector<std::uint32_t>{} << std::vector<std::uint32_t>{0, 1, 4};
        QTest::newRow("category") << int(Umfang::Art::Kategorie) << QStringLiteral("Garten")
                                  << std::vector<std::uint32_t>{}
                                  << std::vector<std::uint32_t>{3, 4, 5};
        // Record 2 is marked deleted and is therefore missing even from the widest scope; the
        // numbers after it keep their values, since a number is a place in the file and not a
        // count of live records.
        QTest::newRow("all live records")
            << int(Umfang::Art::Alle) << QString() << std::vector<std::uint32_t>{}
            << std::vector<std::uint32_t>{0, 1, 3, 4, 5};
        // The deleted record and one past the end drop out; the order does not matter.
        QTest::newRow("listed numbers")
            << int(Umfang::Art::Liste) << QString() << std::vector<std::uint32_t>{5, 2, 0, 99, 5}
            << std::vector<std::uint32_t>{0, 5};
        // A scope without a match gives an empty stocktaking rather than an error.
        QTest::newRow("a place no record has")
            << int(Umfang::Art::Lagerort) << QStringLiteral("Garage")
            << std::vector<std::uint32_t>{} << std::vector<std::uint32_t>{};
    }
    void umfang() {
        QFETCH(int, art);
        QFETCH(QString, text);
        QFETCH(std::vector<std::uint32_t>, liste);
        QFETCH(std::vector<std::uint32_t>, erwartet);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        Umfang u;
        u.art = Umfang::Art(art);
        u.text = text;
        u.nummern = liste;
        // The file is read here, once. Later changes to it reach the stocktaking through
        // abweichungen() or by resuming from a saved state, which the tests below use.
        const Inventur i = Inventur::beginnen(p, u, beginn);
        QCOMPARE(nummern(i), erwartet);
        // A new stocktaking starts with nothing ticked, whatever the scope was.
        for (const inventur::Posten& po : i.posten())
            QCOMPARE(po.status, Status::Offen);
    }

    // Counts and values follow the ticks; a price the total cannot read adds nothing, as in the
    // main window's total.
    void zaehlenUndWerte() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        // setzen() takes a position while index() translates a record number into one, or into
        // nothing if the number is not in the scope. Number 4 sits at position 2 here, so passing
        // 4 directly would miss the record. The dereference is valid because 0, 1 and 4 all belong
        // to this scope.
        QVERIFY(i.setzen(*i.index(0), Status::Fehlt));
        QVERIFY(i.setzen(*i.index(1), Status::Anderswo, QStringLiteral(" Garage ")));
        // A find elsewhere needs a place: blanks alone are refused and the record keeps its old
        // status, which is why it can still be set to missing on the next line.
        QVERIFY(!i.setzen(*i.index(4), Status::Anderswo, QStringLiteral("  ")));
        QVERIFY(i.setzen(*i.index(4), Status::Fehlt));
        // The counts are a snapshot taken at the time of the call. They have to be fetched again
        // after each change of a tick, as happens further down.
        inventur::Zaehler z = i.zaehlen();
        QCOMPARE(z.gesamt, 3);
        QCOMPARE(z.geprueft, 3);
        QCOMPARE(z.fehlt, 2);
        QCOMPARE(z.anderswo, 1);
        // Values are in cents: 120,00 of record 0 gives 12000. Record 4 is missing too but its
        // price cannot be read, so it adds nothing here and is counted in fehltOhneWert instead.
        QCOMPARE(z.wertFehlt, 12000.0);
        // A record found elsewhere still exists, so its 35,50 counts towards the value present and
        // not towards the missing one.
        QCOMPARE(z.wertVorhanden, 3550.0);
        // "ca. 1,234" of the missing Säge is in no value, and said so.
        QCOMPARE(z.fehltOhneWert, 1);
        QCOMPARE(z.vorhandenOhneWert, 0);
        QCOMPARE(inventur::ohneWertText(z),
                 QStringLiteral("Preis nicht lesbar, in keinem Wert enthalten: 1 fehlend, "
                                "0 vorhanden"));
        // The place was given as " Garage " and is stored without the surrounding blanks.
        QCOMPARE(i.posten()[*i.index(1)].ort, QStringLiteral("Garage"));
        // Setting a record back to open undoes its tick completely: the checked count falls from 3
        // to 2 and its 12000 cents leave the missing value, while the unreadable price of record 4
        // stays counted.
        QVERIFY(i.setzen(*i.index(0), Status::Offen));
        z = i.zaehlen();
        QCOMPARE(z.geprueft, 2);
        QCOMPARE(z.wertFehlt, 0.0);
        QCOMPARE(z.fehltOhneWert, 1);
    }

    // Inputs as typed or scanned, with the record numbers they must hit inside the scope "Keller".
    // Blanks around the input are ignored, and an input that is nothing but blanks hits nothing.
    void finden_data() {
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<std::vector<std::uint32_t>>("treffer");
        QTest::newRow("number") << QStringLiteral(" 4 ") << std::vector<std::uint32_t>{4};
        // Record 3 exists in the file but lies in the attic. A number is looked up within the
        // scope, so this one finds nothing.
        QTest::newRow("number outside the scope, no such name")
            << QStringLiteral("3") << std::vector<std::uint32_t>{};
        QTest::newRow("name") << QStringLiteral("Bohrer") << std::vector<std::uint32_t>{0};
        QTest::newRow("name in other case")
            << QStringLiteral("BOHRER") << std::vector<std::uint32_t>{0};
        QTest::newRow("name of several")
            << QStringLiteral("Säge") << std::vector<std::uint32_t>{1, 4};
        QTest::newRow("unknown") << QStringLiteral("Hammer") << std::vector<std::uint32_t>{};
        QTest::newRow("empty") << QStringLiteral("  ") << std::vector<std::uint32_t>{};
    }
    void finden() {
        QFETCH(QString, eingabe);
        QFETCH(std::vector<std::uint32_t>, treffer);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        const Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        std::vector<std::uint32_t> gefunden;
        // finden() returns positions in the list, not record numbers, so each hit is translated
        // before the comparison. For "Säge" the positions 1 and 2 become the numbers 1 and 4.
        for (const std::size_t x : i.finden(eingabe))
            gefunden.push_back(i.posten()[x].nummer);
        QCOMPARE(gefunden, treffer);
    }

    // A scanner's line against names the code page can hold: the index for long lists finds
    // what the walk through every record finds, and that is what QString's comparison ignoring
    // case matched before; a number that is also another record's name is not taken unasked.
    void namen_data() {
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<std::vector<std::uint32_t>>("treffer");
        using N = std::vector<std::uint32_t>;
        // Record 3 is called Straße and record 0 is called "3". The input fits both, so both are
        // returned and the caller has to choose.
        QTest::newRow("number, also another's name") << QStringLiteral("3") << N{0, 3};
        // Record 7 has the name " 7 ", which trimmed equals its own number. Number and name lead
        // to the same record, and it must be returned once, not twice.
        QTest::newRow("number, its own name") << QStringLiteral("7") << N{7};
        QTest::newRow("number only") << QStringLiteral(" 4 ") << N{4};
        QTest::newRow("number of a deleted record") << QStringLiteral("8") << N{};
        // A match in exact case ends the search, so SÄGE in record 2 is left out. The input säge
        // in the next row has no exact match and therefore gets both spellings.
        QTest::newRow("exact before ignoring case") << QStringLiteral("Säge") << N{1};
        QTest::newRow("ignoring case") << QStringLiteral("säge") << N{1, 2};
        // Case is ignored character by character, so one ß never equals the two letters SS. A
        // comparison with full case folding would find record 3 here.
        QTest::newRow("sharp s is not ss") << QStringLiteral("STRASSE") << N{};
        QTest::newRow("sharp s") << QStringLiteral("straße") << N{3};
        QTest::newRow("ligature") << QStringLiteral("œUVRE") << N{5};
        // The record holds the micro sign U+00B5, the input the Greek capital letter mu U+039C.
        // Both fold to the small Greek mu U+03BC, so an index that merely lowercased its keys
        // would miss this pair.
        QTest::newRow("micro sign as Greek mu") << QStringLiteral("\u039C-METER") << N{6};
        QTest::newRow("unknown") << QStringLiteral("Hammer") << N{};
        QTest::newRow("blanks") << QStringLiteral(" \t") << N{};
    }
    void namen() {
        QFETCH(QString, eingabe);
        QFETCH(std::vector<std::uint32_t>, treffer);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("n.orb"));
        // Each name's position is its record number, 0 to 7; the deleted record "8" is appended
        // after them as number 8. The rows above depend on this order.
        const QStringList objekte{QStringLiteral("3"),       QStringLiteral("Säge"),
                                  QStringLiteral("SÄGE"),    QStringLiteral("Straße"),
                                  QStringLiteral("Bohrer"),  QStringLiteral("Œuvre"),
                                  QStringLiteral("µ-Meter"), QStringLiteral(" 7 ")};
        QByteArray b;
        for (const QString& n : objekte)
            b += bytes(posten(QStringLiteral("Werkzeug"), n, QStringLiteral("Keller"), {}));
        b += bytes(geloescht(QStringLiteral("8")));
        schreibe(p, b);
        // The default scope takes in the live records of the file, so here position and number are
        // the same for 0 to 7.
        const Inventur i = Inventur::beginnen(p, {}, beginn);
        const auto alsNummern = [&i](const std::vector<std::size_t>& x) {
            std::vector<std::uint32_t> n;
            for (const std::size_t t : x)
                n.push_back(i.posten()[t].nummer);
            return n;
        };
        // The same input goes through the plain search and through the index, and both must give
        // the same records in the same order. A change to the matching rules of one has to be made
        // in the other as well.
        QCOMPARE(alsNummern(i.finden(eingabe)), treffer);
        QCOMPARE(alsNummern(inventur::Namensindex(i).finden(eingabe)), treffer);
        // The names alone, as the comparison ignoring case matched them.
        std::vector<std::uint32_t> verglichen;
        // Exact case is tried first, and the pass that ignores case runs only if the first found
        // nothing. This repeats with plain QString comparisons the precedence that finden() must
        // keep.
        for (const Qt::CaseSensitivity f : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (const inventur::Posten& po : i.posten())
                if (po.inDatei && !eingabe.trimmed().isEmpty() &&
                    feldText(po.satz, Feld::Objekt).trimmed().compare(eingabe.trimmed(), f) == 0)
                    verglichen.push_back(po.nummer);
            if (!verglichen.empty())
                break;
        }
        // The comparison above knows names alone, so a hit that came from the number has to be
        // taken out of the expectation. For "3" the number leads to Straße, 3 is removed and {0}
        // remains. For "7" the record is also named 7, so it stays.
        std::vector<std::uint32_t> ohneNummer = treffer;
        if (const std::optional<std::size_t> n = i.nummerIndex(eingabe);
            n && feldText(i.posten()[*n].satz, Feld::Objekt).trimmed() != eingabe.trimmed())
            std::erase(ohneNummer, i.posten()[*n].nummer);
        QCOMPARE(verglichen, ohneNummer);
    }

    // Before the protocol names records by number: the file as it was read, or what differs.
    void abweichungen_data() {
        QTest::addColumn<QByteArray>("jetzt");
        QTest::addColumn<std::vector<std::uint32_t>>("anders");
        using N = std::vector<std::uint32_t>;
        const QByteArray k = keller();
        const auto satzAn = [&k](int n) { return k.mid(n * int(SatzGroesse), int(SatzGroesse)); };
        // Each row holds the content of the file as it stands later and the numbers that must be
        // reported for the scope "Keller", which held 0, 1 and 4 when the stocktaking began.
        QTest::newRow("unchanged") << k << N{};
        // Compaction: record 2 (marked deleted) gone, the later ones one number down.
        QTest::newRow("renumbered")
            << k.left(2 * int(SatzGroesse)) + k.mid(3 * int(SatzGroesse)) << N{3, 4};
        QByteArray preis = k;
        const TSatz teurer = posten(QStringLiteral("Werkzeug"), QStringLiteral("Säge"),
                                    QStringLiteral("Keller"), QStringLiteral("36"));
        std::memcpy(preis.data() + SatzGroesse, &teurer, SatzGroesse);
        // Record 1 has no tick in this test, but its price went from 35,50 to 36. Unticked records
        // are compared too, since the protocol names them as well.
        QTest::newRow("an open record rewritten") << preis << N{1};
        // A copy of record 0 at the end becomes number 6 and lies in the cellar, so it belongs to
        // the scope although the stocktaking has never seen it.
        QTest::newRow("a record joined the scope") << k + satzAn(0) << N{6};
        QTest::newRow("a record outside the scope changed")
            << satzAn(0) + satzAn(1) + satzAn(2) +
                   bytes(posten(QStringLiteral("Garten"), QStringLiteral("Schlauch"),
                                QStringLiteral("Dachboden"), QStringLiteral("21"))) +
                   satzAn(4) + satzAn(5)
            << N{};
        // With four records left, number 4 lies past the end of the file. A record that has gone
        // is reported like a changed one, without reading beyond the data.
        QTest::newRow("shortened") << k.left(4 * int(SatzGroesse)) << N{4};
    }
    void abweichungen() {
        QFETCH(QByteArray, jetzt);
        QFETCH(std::vector<std::uint32_t>, anders);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        i.setzen(*i.index(0), Status::Vorhanden);
        i.setzen(*i.index(4), Status::Fehlt);
        schreibe(p, jetzt);
        // Compares the file on disk with what was read at the beginning. The ticks set above must
        // not influence the answer.
        QCOMPARE(i.abweichungen(), anders);
    }

    // A place the file cannot hold is refused when it is ticked, not at the very end; a state
    // file that holds one is refused as damaged.
    void ortNichtSpeicherbar_data() {
        QTest::addColumn<QString>("ort");
        QTest::addColumn<QString>("meldung");
        // The second column is the exact message, and an empty one means the place can be stored.
        // The leading blank in the messages belongs to the text.
        QTest::newRow("storable") << QStringLiteral(" Garage „Süd“ ") << QString();
        // Thirty characters are the longest place the field takes; the row with 31 is the first
        // that no longer fits. Together they fix the limit from both sides.
        QTest::newRow("30 characters") << QString(30, u'x') << QString();
        QTest::newRow("not in the code page")
            << QStringLiteral("\u4E2D")
            << QStringLiteral(" Zeichen nicht speicherbar in Lagerort!");
        QTest::newRow("too long for the field")
            << QString(31, u'x') << QStringLiteral(" Text zu lang in Lagerort!");
    }
    void ortNichtSpeicherbar() {
        QFETCH(QString, ort);
        QFETCH(QString, meldung);
        QCOMPARE(inventur::ortNichtSpeicherbar(ort), meldung);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        // The tick must agree with the check: it succeeds exactly when there is no message, and a
        // refused one leaves the record open.
        QCOMPARE(i.setzen(0, Status::Anderswo, ort), meldung.isEmpty());
        QCOMPARE(i.posten()[0].status, meldung.isEmpty() ? Status::Anderswo : Status::Offen);

        // A state with no ticks yet, to which one is added by hand, bypassing the check in
        // setzen(). The hash is that of record 0 as it is in the file; with another hash, resuming
        // would treat the record as changed and drop the tick.
        inventur::Stand s =
            Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn).stand();
        s.haken.push_back({0, inventur::satzHash(keller().constData()), Status::Anderswo, ort});
        const QByteArray text = inventur::alsText(s);
        // Writing the text does not reject the place, so reading it back must.
        if (!meldung.isEmpty()) {
            // Only a hand writes such a state: refused as a damaged one, not read as "changed".
            QVERIFY_THROWS_EXCEPTION(inventur::StandDefekt, inventur::ausText(text));
            return;
        }
        const Inventur j = Inventur::fortsetzen(p, inventur::ausText(text));
        QCOMPARE(j.posten()[0].status, Status::Anderswo);
        QVERIFY(!j.posten()[0].geaendert);
    }

    void eingabeKurz() {
        QCOMPARE(inventur::eingabeKurz(QStringLiteral("Bohrer")), QStringLiteral("Bohrer"));
        // The emoji takes two UTF-16 units, at indexes 78 and 79. With room for 79 units plus the
        // ellipsis, a plain cut would keep the first half of the pair. The cut therefore falls
        // before it and the result has 79 units, not 80.
        const QString lang = QString(78, u'a') + QStringLiteral("\U0001F600") + QString(100, u'b');
        const QString kurz = inventur::eingabeKurz(lang);
        QCOMPARE(kurz, QString(78, u'a') + QStringLiteral("…")); // no half of a pair
        // About two million characters shrink to 80 units, the ellipsis included, so a huge paste
        // cannot blow up the message that quotes it.
        QCOMPARE(inventur::eingabeKurz(QString(2 << 20, u'x')).size(), 80);
    }

    // Saved, read back and continued: the ticks hold for the records as they were; a record
    // another program changed or removed since is open again and marked, one that joined the
    // scope is open.
    void fortsetzen() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        i.setzen(*i.index(0), Status::Vorhanden);
        i.setzen(*i.index(1), Status::Anderswo, QStringLiteral("Garage 2/3 „Süd“"));
        i.setzen(*i.index(4), Status::Fehlt);
        // The state file lies beside the data file and is named after it with a fixed ending.
        const QString zustand = inventur::zustandsPfad(p);
        QCOMPARE(zustand, p + QStringLiteral(".inventur"));
        inventur::speichern(zustand, i.stand());

        // Unchanged: everything as it was.
        {
            // laden() returns an optional: empty if there is no state file, while a damaged one
            // throws. The start time has to survive the trip through the text as well.
            const std::optional<inventur::Stand> s = inventur::laden(zustand);
            QVERIFY(s);
            QCOMPARE(s->beginn, beginn);
            const Inventur j = Inventur::fortsetzen(p, *s);
            QCOMPARE(nummern(j), nummern(i));
            for (std::size_t x = 0; x < i.posten().size(); ++x) {
                QCOMPARE(j.posten()[x].status, i.posten()[x].status);
                QCOMPARE(j.posten()[x].ort, i.posten()[x].ort);
                QVERIFY(!j.posten()[x].geaendert);
            }
        }

        // Record 0 rewritten with one byte more in its description, record 4 marked deleted, a
        // new cellar record appended.
        TSatz anders = posten(QStringLiteral("Werkzeug"), QStringLiteral("Bohrer"),
                              QStringLiteral("Keller"), QStringLiteral("120,00"));
        setzeFeld(anders, Feld::Beschreibung, QStringLiteral("x"));
        // Name, place and price of record 0 stay as they were; the description alone differs. That
        // is enough to void its tick, because a tick is tied to the hash of the record and not to
        // selected fields.
        ersetzeSatz(p, 0, anders);
        ersetzeSatz(p, 4, geloescht(QStringLiteral("Säge")));
        schreibe(p, lies(p) + bytes(posten(QStringLiteral("Werkzeug"), QStringLiteral("Zange"),
                                           QStringLiteral("Keller"), QStringLiteral("5"))));
        const Inventur j = Inventur::fortsetzen(p, *inventur::laden(zustand));
        // Number 4 stays listed although it is now marked deleted, because it had a tick the user
        // should learn about. Number 6 is the appended Zange. The positions used below are thus 0,
        // 1, 2 and 3 for the numbers 0, 1, 4 and 6.
        QCOMPARE(nummern(j), (std::vector<std::uint32_t>{0, 1, 4, 6}));
        const auto& po = j.posten();
        QVERIFY(po[0].geaendert && po[0].status == Status::Offen && po[0].inDatei);
        QVERIFY(!po[1].geaendert && po[1].status == Status::Anderswo);
        QCOMPARE(po[1].ort, QStringLiteral("Garage 2/3 „Süd“"));
        QVERIFY(po[2].geaendert && !po[2].inDatei && po[2].status == Status::Offen);
        QVERIFY(!po[3].geaendert && po[3].status == Status::Offen);
        // Of the four entries one tick is still valid, that of record 1. The two marked as changed
        // are record 0, rewritten, and record 4, gone; the newcomer is open but not changed.
        const inventur::Zaehler z = j.zaehlen();
        QCOMPARE(z.gesamt, 4);
        QCOMPARE(z.geprueft, 1);
        QCOMPARE(z.geaendert, 2);

        // The end: the gone record drops out, the open ones count as missing.
        Inventur k = j;
        QVERIFY(!k.setzen(2, Status::Vorhanden)); // gone from the file: cannot be ticked
        k.abschliessen();
        QCOMPARE(nummern(k), (std::vector<std::uint32_t>{0, 1, 6}));
        // Records 0 and 6 were open and become missing, with 120,00 and 5 as prices, hence 12500
        // cents. Record 1 keeps its tick, and record 4 no longer counts.
        QCOMPARE(k.zaehlen().fehlt, 2);
        QCOMPARE(k.zaehlen().wertFehlt, 12500.0);
    }

    void defekterStand_data() {
        QTest::addColumn<QByteArray>("inhalt");
        // A valid beginning of a state file: version line, scope and start. The rows add ticks and
        // a closing line, each with one defect, so that a refusal can be traced to that defect.
        const QByteArray kopf = "ORV-Inventur 1\numfang lagerort Keller\n"
                                "beginn 2026-12-14T09:30:00Z\n";
        const QByteArray hash(32, 'a');
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("foreign") << QByteArray("[Desktop Entry]\nName=x\n");
        // The first line with its line break is 15 bytes long, so mid(15) keeps the scope and the
        // start and replaces the version line alone.
        QTest::newRow("newer version")
            << QByteArray("ORV-Inventur 2\n") + kopf.mid(15) + "ende 0\n";
        // The closing line states the number of ticks. Without it a file cut off at a line break
        // would look complete and ticks would be lost unnoticed; a wrong number is refused for the
        // same reason.
        QTest::newRow("cut short") << kopf + "haken 1 " + hash + " vorhanden\n";
        QTest::newRow("cut in a line") << kopf + "haken 1 " + hash;
        QTest::newRow("count wrong") << kopf + "haken 1 " + hash + " vorhanden\nende 2\n";
        QTest::newRow("bad hash") << kopf + "haken 1 xyz vorhanden\nende 1\n";
        QTest::newRow("unknown status") << kopf + "haken 1 " + hash + " verliehen\nende 1\n";
        // An open record is expressed by having no tick line, so this word is refused as a status
        // although it is one in the program.
        QTest::newRow("open stored") << kopf + "haken 1 " + hash + " offen\nende 1\n";
        QTest::newRow("elsewhere without place")
            << kopf + "haken 1 " + hash + " anderswo\nende 1\n";
        // Tick lines must rise by record number, which also rules out two ticks for the same
        // record.
        QTest::newRow("numbers not ascending")
            << kopf + "haken 2 " + hash + " fehlt\nhaken 1 " + hash + " fehlt\nende 2\n";
        QTest::newRow("bad start") << QByteArray("ORV-Inventur 1\numfang alle\nbeginn gestern\n"
                                                 "ende 0\n");
        QTest::newRow("bad scope") << QByteArray("ORV-Inventur 1\numfang raum 3\n"
                                                 "beginn 2026-12-14T09:30:00Z\nende 0\n");
        // %FC is the single byte for ü in Latin-1, which is not valid UTF-8 after the percent
        // signs are decoded.
        QTest::newRow("not UTF-8") << QByteArray("ORV-Inventur 1\numfang lagerort K%FCche\n"
                                                 "beginn 2026-12-14T09:30:00Z\nende 0\n");
        // Places no window lets through, written by hand with a valid hash.
        QTest::newRow("place not in the code page")
            << kopf + "haken 1 " + hash + " anderswo %E4%B8%AD\nende 1\n";
        QTest::newRow("place too long")
            << kopf + "haken 1 " + hash + " anderswo " + QByteArray(31, 'x') + "\nende 1\n";
    }
    // A damaged or foreign state is refused with the reason and put aside unchanged, never
    // deleted; a second one does not replace the first.
    void defekterStand() {
        QFETCH(QByteArray, inhalt);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb.inventur"));
        // The folder stays the same for both rounds. The first moves the state to the ending
        // .defekt, and the second finds that name taken and has to move on to .defekt-2.
        for (const QString& beiseite :
             QStringList{p + QStringLiteral(".defekt"), p + QStringLiteral(".defekt-2")}) {
            schreibe(p, inhalt);
            try {
                inventur::laden(p);
                QFAIL("a damaged state was read");
            } catch (const inventur::StandDefekt& e) {
                // The message must name the file the state was moved to, since that is how the
                // user finds it again.
                QVERIFY2(e.meldung().contains(beiseite), qPrintable(e.meldung()));
                QVERIFY(e.meldung().contains(QStringLiteral("beschädigt")));
            }
            QVERIFY(!QFileInfo::exists(p));
            QCOMPARE(lies(beiseite), inhalt);
        }
        QCOMPARE(lies(p + QStringLiteral(".defekt")), inhalt);
    }

    // Every kind of scope and every text survives the round trip.
    void standRundreise() {
        inventur::Stand s;
        s.beginn = beginn;
        s.umfang.art = Umfang::Art::Liste;
        // The largest value of 32 bits checks that numbers are not read through a signed or
        // narrower type.
        s.umfang.nummern = {0, 7, 4294967295u};
        // The place holds a blank, a percent sign, a tab and a letter outside ASCII. Blanks
        // separate the parts of a line and % begins an escape, so both have to be encoded for the
        // text to come back unchanged. The ticks are given in ascending order, as the reader
        // demands.
        s.haken = {{7, QByteArray(32, 'f'), Status::Anderswo, QStringLiteral("a b%c\tß")},
                   {9, QByteArray(32, '0'), Status::Fehlt, {}}};
        inventur::Stand t = inventur::ausText(inventur::alsText(s));
        QCOMPARE(t.umfang.nummern, s.umfang.nummern);
        QCOMPARE(t.haken.size(), std::size_t(2));
        QCOMPARE(t.haken[0].ort, s.haken[0].ort);
        QCOMPARE(t.haken[1].status, Status::Fehlt);
        s.umfang.art = Umfang::Art::Kategorie;
        // An empty category is a scope of its own and must be read back as such, not refused for
        // its missing text.
        s.umfang.text = QString();
        t = inventur::ausText(inventur::alsText(s));
        QCOMPARE(t.umfang.art, Umfang::Art::Kategorie);
        QCOMPARE(t.umfang.text, QString());
        // A missing state file is the normal case of a first start: the result is empty and
        // nothing is thrown.
        QVERIFY(!inventur::laden(QDir::temp().filePath(QStringLiteral("gibt-es-nicht.inventur"))));
    }

    // The protocol's figures and lists as a reader of the PDF sees them, and the CSV.
    void protokoll() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        i.setzen(*i.index(1), Status::Anderswo, QStringLiteral("Werkstatt"));
        i.setzen(*i.index(4), Status::Vorhanden);
        // Closing has to come before the protocol and the CSV are made, because it turns the
        // records still open into missing ones.
        i.abschliessen(); // record 0 was never ticked: missing
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        const QDateTime ende(QDate(2026, 12, 16), QTime(17, 5), Qt::UTC);
        bericht::alsPdf(pdf, bericht::auswertungsLayout(), QStringLiteral("Inventurprotokoll"),
                        [&](QPainter& m) {
                            bericht::inventurprotokollMalen(i, ende, QStringLiteral("Erika Muster"),
                                                            m);
                        });
        // Line breaks and runs of blanks depend on the layout of the page. Reduced to single
        // blanks, the text can be searched for whole table rows.
        const QString t = pdfText(pdf).simplified();
        for (const QString& soll : QStringList{
                 QStringLiteral("Inventurprotokoll"), QStringLiteral("Umfang: Lagerort „Keller“"),
                 QStringLiteral("Durchgeführt von: Erika Muster"),
                 QStringLiteral("Datensätze: 3 vorhanden: 1 anderswo: 1 fehlt: 1"),
                 // German amounts whatever the system's language (the tests run under C).
                 QStringLiteral("Wert vorhanden: 35,50 € Wert fehlend: 120,00 €"),
                 QStringLiteral("Fehlende Datensätze"),
                 QStringLiteral("0 Bohrer Werkzeug Keller 120,00 €"),
                 QStringLiteral("Anderswo gefunden"),
                 QStringLiteral("1 Säge Werkzeug Keller Werkstatt"),
                 QStringLiteral("Unterschrift")})
            QVERIFY2(t.contains(soll), qPrintable(soll + QStringLiteral(" not in: ") + t));
        // Nothing found elsewhere than listed, and the record present is in no list.
        QVERIFY(!t.contains(QStringLiteral("1,234")));
        // The file and the scope once each, in the heading, under one name each.
        QCOMPARE(t.count(QStringLiteral("Datei: ")), 1);
        QCOMPARE(t.count(QStringLiteral("Umfang: ")), 1);
        QVERIFY(!t.contains(QStringLiteral("Auswahl")));

        const QString c = dir.filePath(QStringLiteral("p.csv"));
        inventur::csvSchreiben(i, c);
        const csv::Tabelle tab = csv::lesen(lies(c));
        // The heading plus the three records of the scope, in file order: row 1 is record 0, row 2
        // is record 1 and row 3 is record 4. The CSV lists the records that are present too,
        // unlike the lists in the PDF.
        QCOMPARE(tab.zeilen.size(), std::size_t(4));
        QCOMPARE(tab.zeilen[0].felder.mid(0, 4),
                 (QStringList{QStringLiteral("Nr"), QStringLiteral("Status"),
                              QStringLiteral("Gefunden in"), QStringLiteral("Kategorie")}));
        QCOMPARE(tab.zeilen[2].felder.mid(0, 5),
                 (QStringList{QStringLiteral("1"), QStringLiteral("anderswo"),
                              QStringLiteral("Werkstatt"), QStringLiteral("Werkzeug"),
                              QStringLiteral("Säge")}));
        QCOMPARE(tab.zeilen[1].felder.value(1), QStringLiteral("fehlt"));
        QCOMPARE(tab.zeilen[3].felder.value(1), QStringLiteral("vorhanden"));
    }

    // The two changes after the end, each one step of undo with a copy made first; byte for
    // byte, and back.
    void folgen() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        i.setzen(*i.index(0), Status::Anderswo, QStringLiteral("Werkstatt"));
        i.setzen(*i.index(1), Status::Fehlt);
        i.setzen(*i.index(4), Status::Anderswo, QStringLiteral("Garage"));
        i.abschliessen();
        Kartei k;
        k.waehlen(p);
        // The record store must have chosen and read the file before the two changes run through
        // it, since they write and undo by way of this object.
        k.einlesen(QStringLiteral("Alles"), false);
        const QDate heute(2026, 12, 16);

        // Deletes the records ticked as missing, here number 1 alone. The two found elsewhere are
        // left to the next step.
        inventur::Folge f = inventur::fehlendeLoeschen(k, i);
        QCOMPARE(f.geschrieben, 1);
        QByteArray soll = keller();
        TSatz weg = posten(QStringLiteral("Werkzeug"), QStringLiteral("Säge"),
                           QStringLiteral("Keller"), QStringLiteral("35,50"));
        // Deleting marks the record within its own bytes. The file keeps its length and the other
        // records keep their numbers, so the ticks for 0 and 4 still fit in the second change.
        markiereGeloescht(weg);
        std::memcpy(soll.data() + SatzGroesse, &weg, SatzGroesse);
        QCOMPARE(lies(p), soll);
        QVERIFY(!sicherungen::liste(p).empty());

        // Writes the place where each record was found and the given day into the records 0 and 4.
        // The deletion just made must not get in the way, as record 1 is not among those found
        // elsewhere.
        f = inventur::orteSetzen(k, i, heute);
        QCOMPARE(f.geschrieben, 2);
        QByteArray soll2 = soll;
        // The expected bytes are built from the result of the deletion, field by field, so that a
        // change to any other byte of the two records would show.
        for (const auto& [nr, ort] :
             {std::pair{0, QStringLiteral("Werkstatt")}, std::pair{4, QStringLiteral("Garage")}}) {
            TSatz s;
            std::memcpy(&s, soll2.constData() + nr * int(SatzGroesse), SatzGroesse);
            setzeFeld(s, Feld::LagerOrt, ort);
            setzeFeld(s, Feld::Datum, QStringLiteral("16.12.2026"));
            std::memcpy(soll2.data() + nr * int(SatzGroesse), &s, SatzGroesse);
        }
        QCOMPARE(lies(p), soll2);

        // Undo runs backwards: first both places return in one step, then the deleted record.
        // Comparing with soll in between shows that the two changes were separate steps.
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(p), soll);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(p), keller());

        // A record changed since it was ticked: nothing written, the number named.
        TSatz anders = posten(QStringLiteral("Werkzeug"), QStringLiteral("Säge"),
                              QStringLiteral("Keller"), QStringLiteral("36"));
        // The price goes from 35,50 to 36 behind the back of the stocktaking. The store is read
        // again afterwards, so the refusal comes from comparing with the ticked record and not
        // from an outdated store.
        ersetzeSatz(p, 1, anders);
        k.einlesen(QStringLiteral("Alles"), false);
        const QByteArray vorher = lies(p);
        f = inventur::fehlendeLoeschen(k, i);
        QCOMPARE(f.geschrieben, 0);
        QCOMPARE(f.geaendert, std::vector<std::uint32_t>{1});
        QCOMPARE(lies(p), vorher);
    }

    // One program at a time: a second taker is refused while the lock is held, also from
    // another open of the same file, and gets it once it is let go; the lock file goes with
    // the lock, and one left behind by a killed program holds nothing.
    void sperre() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        const QString datei = inventur::Sperre::pfad(p);
        // The leading dot hides the lock from ordinary folder listings, which is why the listings
        // in these tests ask for hidden files.
        QCOMPARE(datei, dir.filePath(QStringLiteral(".k.orb.inventur.sperre")));
        {
            std::optional<inventur::Sperre> erste = inventur::Sperre::nehmen(p);
            QVERIFY(erste);
            QVERIFY(QFileInfo::exists(datei));
            QVERIFY(!inventur::Sperre::nehmen(p));
            // Another spelling of the same path has to meet the same lock.
            QVERIFY(!inventur::Sperre::nehmen(dir.path() + QStringLiteral("/./k.orb")));
            // Moved on: the lock goes with it, not twice.
            inventur::Sperre weiter = std::move(*erste);
            // Destroys the object that was moved from. If it still believed it held the lock, it
            // would release it here and the next call would succeed.
            erste.reset();
            QVERIFY(!inventur::Sperre::nehmen(p));
        }
        QVERIFY(!QFileInfo::exists(datei));
        // An empty file at the lock's name stands for one left by a killed program. Taking the
        // lock must still work: what counts is the lock held on the file, not its existence.
        schreibe(datei, QByteArray());
        std::optional<inventur::Sperre> danach = inventur::Sperre::nehmen(p);
        QVERIFY(danach);
        QVERIFY(!inventur::Sperre::nehmen(p));
        danach.reset();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("k.orb")});
    }

    // The state file and the lock file are no target of an output under any name (the lock
    // goes when the window closes, and the output with it); other files are.
    void keinZustand_data() {
        QTest::addColumn<QString>("ziel");
        QTest::addColumn<QString>("abgelehnt");  // what it is refused as; empty: taken
        QTest::addColumn<bool>("auchOhneDatei"); // refused by its name while the file is gone
        const QString stand = QStringLiteral("Stand");
        const QString sperre = QStringLiteral("Sperre");
        // Targets are relative to the test's folder. Links made by name are still recognised once
        // the file is gone, because they resolve to its path. A hard link is recognised by being
        // the same file, so nothing identifies it when the original name no longer exists.
        QTest::newRow("its name") << QStringLiteral("k.orb.inventur") << stand << true;
        QTest::newRow("a detour") << QStringLiteral("ordner/../k.orb.inventur") << stand << true;
        QTest::newRow("a symlink") << QStringLiteral("verweis.csv") << stand << true;
        QTest::newRow("a hard link") << QStringLiteral("ordner/hart.csv") << stand << false;
        QTest::newRow("a folder linked")
            << QStringLiteral("ordnerverweis/k.orb.inventur") << stand << true;
        QTest::newRow("another file") << QStringLiteral("k.orb.csv") << QString() << false;
        // The name alone is not enough for a refusal: this one belongs to a data file in a
        // different folder.
        QTest::newRow("the state of another file")
            << QStringLiteral("ordner/k.orb.inventur") << QString() << false;
        QTest::newRow("the lock by name")
            << QStringLiteral(".k.orb.inventur.sperre") << sperre << true;
        QTest::newRow("the lock by a detour")
            << QStringLiteral("ordner/../.k.orb.inventur.sperre") << sperre << true;
        QTest::newRow("the lock through a symlink")
            << QStringLiteral("sperrverweis.pdf") << sperre << true;
        QTest::newRow("the lock through a hard link")
            << QStringLiteral("ordner/hartsperre.pdf") << sperre << false;
        QTest::newRow("the lock, a folder linked")
            << QStringLiteral("ordnerverweis/.k.orb.inventur.sperre") << sperre << true;
        QTest::newRow("the lock of another file")
            << QStringLiteral("ordner/.k.orb.inventur.sperre") << QString() << false;
    }
    void keinZustand() {
        QFETCH(QString, ziel);
        QFETCH(QString, abgelehnt);
        QFETCH(bool, auchOhneDatei);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        const QString z = inventur::zustandsPfad(p);
        // The content does not matter here, but the file must exist: the hard links below need
        // something to point to, and so does their recognition.
        schreibe(z, "stand");
        // Held as an open window holds it.
        std::optional<inventur::Sperre> gesperrt = inventur::Sperre::nehmen(p);
        QVERIFY(gesperrt);
        const QString sp = inventur::Sperre::pfad(p);
        QVERIFY(QFileInfo(sp).isFile());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner")));
        QVERIFY(QFile::link(z, dir.filePath(QStringLiteral("verweis.csv"))));
        QVERIFY(QFile::link(sp, dir.filePath(QStringLiteral("sperrverweis.pdf"))));
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("ordnerverweis"))));
        // QFile::link makes symbolic links, so the hard links go through the POSIX call. They give
        // the state and the lock a second name with an unrelated ending in another folder.
        for (const auto& [von, nach] : {std::pair{z, QStringLiteral("ordner/hart.csv")},
                                        std::pair{sp, QStringLiteral("ordner/hartsperre.pdf")}})
            QVERIFY(::link(QFile::encodeName(von).constData(),
                           QFile::encodeName(dir.filePath(nach)).constData()) == 0);
        // The two messages differ because the harm does: an output would replace the state,
        // whereas it would be removed together with the lock. For targets that are accepted the
        // text is not used.
        const QString meldung =
            abgelehnt == QStringLiteral("Stand")
                ? QString(dir.filePath(ziel) + QStringLiteral(" ist der Stand der Inventur von ") +
                          p +
                          QStringLiteral("; die Ausgabe würde ihn ersetzen. Nichts wurde "
                                         "geschrieben."))
                : QString(dir.filePath(ziel) + QStringLiteral(" ist die Sperre der Inventur von ") +
                          p +
                          QStringLiteral("; die Ausgabe würde mit ihr entfernt. Nichts wurde "
                                         "geschrieben."));
        // Runs the check once and expects either silence or precisely the message above. The
        // macros inside return from this lambda and not from the test function.
        const auto pruefen = [&](bool abzulehnen) {
            try {
                inventur::keinZustand(dir.filePath(ziel), p);
                QVERIFY2(!abzulehnen, "the state or the lock was taken as a target");
            } catch (const OrvFehler& e) {
                QVERIFY2(abzulehnen, qPrintable(e.meldung()));
                QCOMPARE(e.meldung(), meldung);
            }
        };
        pruefen(!abgelehnt.isEmpty());
        // A failure in the lambda does not end the test, so it is asked for here before the files
        // are taken away.
        if (QTest::currentTestFailed())
            return;
        // Neither there yet: refused by its name, also where a link leads to it.
        QVERIFY(QFile::remove(z));
        // Letting the lock go removes its file, so from here on neither name exists and only the
        // path can give a target away.
        gesperrt.reset();
        QVERIFY(!QFileInfo::exists(sp));
        pruefen(auchOhneDatei);
    }

    // Something other than a file at the lock's name (put there by hand or by another program)
    // would let the lock fail open, and two windows tick over each other: the stocktaking is
    // refused, with what stands there, and that thing is left alone. It is no lock either, so
    // an output where a link at its name leads is not refused as one.
    void sperreFremdesDing_data() {
        // The first column picks what is put at the lock's name, the second is the wording the
        // message must use for it. Symbolic links are reported as links wherever they lead, even
        // to an ordinary file.
        QTest::addColumn<QString>("art");
        QTest::addColumn<QString>("ding");
        QTest::newRow("a folder") << QStringLiteral("ordner") << QStringLiteral("ein Ordner");
        QTest::newRow("a dangling symlink") << QStringLiteral("verweis-ins-leere")
                                            << QStringLiteral("eine symbolische Verknüpfung");
        QTest::newRow("a symlink to a file") << QStringLiteral("verweis-auf-datei")
                                             << QStringLiteral("eine symbolische Verknüpfung");
        QTest::newRow("a symlink to the data file")
            << QStringLiteral("verweis-auf-daten")
            << QStringLiteral("eine symbolische Verknüpfung");
        QTest::newRow("a symlink to a folder") << QStringLiteral("verweis-auf-ordner")
                                               << QStringLiteral("eine symbolische Verknüpfung");
        QTest::newRow("a FIFO") << QStringLiteral("fifo")
                                << QStringLiteral("eine benannte Pipe (FIFO)");
        QTest::newRow("a socket") << QStringLiteral("socket") << QStringLiteral("ein Socket");
    }
    void sperreFremdesDing() {
        QFETCH(QString, art);
        QFETCH(QString, ding);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        const QString anderes = dir.filePath(QStringLiteral("anderes.csv"));
        schreibe(anderes, "anderes");
        const QString sp = inventur::Sperre::pfad(p);
        const QByteArray n = QFile::encodeName(sp);
        // Stays -1 except in the socket case, so the cleanup below closes nothing it did not open.
        int lauscher = -1;
        if (art == QStringLiteral("ordner")) {
            QVERIFY(QDir().mkdir(sp));
        } else if (art == QStringLiteral("verweis-ins-leere")) {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nichts")), sp));
        } else if (art == QStringLiteral("verweis-auf-datei")) {
            QVERIFY(QFile::link(anderes, sp));
        } else if (art == QStringLiteral("verweis-auf-daten")) {
            QVERIFY(QFile::link(p, sp));
        } else if (art == QStringLiteral("verweis-auf-ordner")) {
            QVERIFY(QFile::link(dir.path(), sp));
        } else if (art == QStringLiteral("fifo")) {
            QVERIFY(::mkfifo(n.constData(), 0666) == 0);
        } else {
            lauscher = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(lauscher >= 0);
            sockaddr_un adresse{};
            adresse.sun_family = AF_UNIX;
            // The path must be shorter than sun_path. The structure was zeroed, so the copy
            // without a terminator still ends in a zero byte.
            QVERIFY(std::size_t(n.size()) < sizeof adresse.sun_path);
            std::memcpy(adresse.sun_path, n.constData(), std::size_t(n.size()));
            QVERIFY(::bind(lauscher, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) ==
                    0);
        }
        // lstat looks at a link itself instead of its target, so inode and mode describe the thing
        // at the lock's name even when it is a link.
        struct stat vorher {};
        QVERIFY(::lstat(n.constData(), &vorher) == 0);
        // QDir::System is needed for dangling links, FIFOs and sockets to be listed at all.
        const QStringList namen =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        // Two wrong outcomes are told apart: a lock handed out although no lock file could be
        // made, and an empty result, which would wrongly say that another window holds it. The
        // refusal has to come as an exception.
        try {
            const std::optional<inventur::Sperre> s = inventur::Sperre::nehmen(p);
            QFAIL(s ? "the lock was had without its file" : "refused as held by another");
        } catch (const OrvFehler& e) {
            QCOMPARE(e.meldung(),
                     QStringLiteral("Die Inventur von ") + p +
                         QStringLiteral(" wird nicht geöffnet: Wo ihre Sperre ") + sp +
                         QStringLiteral(" liegen soll, steht ") + ding +
                         QStringLiteral(", keine Datei. Bitte entfernen oder verschieben Sie, "
                                        "was dort steht.\n\nOhne die Sperre könnten zwei "
                                        "Fenster einander die Haken überschreiben."));
        }
        // Closing the socket does not remove its name from the folder, so the checks below still
        // find it there.
        if (lauscher >= 0)
            ::close(lauscher);
        struct stat nachher {};
        QVERIFY(::lstat(n.constData(), &nachher) == 0);
        // The same inode and mode mean the thing was neither replaced nor given other permissions.
        // The listing further down shows that nothing was added beside it, and the two contents
        // that nothing was written through a link.
        QCOMPARE(nachher.st_ino, vorher.st_ino);
        QCOMPARE(nachher.st_mode, vorher.st_mode);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), namen);
        QCOMPARE(lies(p), keller());
        QCOMPARE(lies(anderes), QByteArray("anderes"));
        // The name itself is refused as an output; where a link at it leads is not the lock.
        QVERIFY_THROWS_EXCEPTION(OrvFehler, inventur::keinZustand(sp, p));
        // In the row where the link leads to this file, it must still be accepted as an output. An
        // exception here would fail the test.
        inventur::keinZustand(anderes, p);
    }

    // A folder no lock file can be made in takes no state either: there the stocktaking goes
    // without a lock, as it always did.
    void sperreNurLesbarerOrdner() {
        // Root is not bound by the permission bits, so the folder would be writable after all and
        // the lock would be made.
        if (::geteuid() == 0)
            QSKIP("the administrator may write into any folder");
        QTemporaryDir dir;
        const QString ordner = dir.filePath(QStringLiteral("nur-lesen"));
        QVERIFY(QDir().mkdir(ordner));
        const QString p = ordner + QStringLiteral("/k.orb");
        schreibe(p, keller());
        QVERIFY(::chmod(QFile::encodeName(ordner).constData(), 0555) == 0);
        const std::optional<inventur::Sperre> a = inventur::Sperre::nehmen(p);
        const std::optional<inventur::Sperre> b = inventur::Sperre::nehmen(p);
        const QStringList namen = QDir(ordner).entryList(QDir::Files | QDir::Hidden);
        // The permissions are restored before anything is checked. A failing check returns at
        // once, and the temporary folder could then not be emptied.
        QVERIFY(::chmod(QFile::encodeName(ordner).constData(), 0755) == 0);
        // Both calls return a value although nothing is locked. An empty result is reserved for a
        // lock held by someone else, and would keep the user out of a folder that can merely be
        // read.
        QVERIFY(a);
        QVERIFY(b);
        QCOMPARE(namen, QStringList{QStringLiteral("k.orb")});
    }

    // One file, one stocktaking, whatever path names the data file: the state and the lock lie
    // beside its real path, so a second window that opened it through a link is refused while
    // the first holds it, and continues its ticks after.
    void einePfadEineInventur_data() {
        QTest::addColumn<QString>("weg");
        QTest::newRow("a symlink") << QStringLiteral("verweis.orb");
        QTest::newRow("a symlink in another folder") << QStringLiteral("ordner/v.orb");
        QTest::newRow("a chain of symlinks") << QStringLiteral("kette.orb");
        QTest::newRow("a folder linked") << QStringLiteral("ordnerverweis/k.orb");
        QTest::newRow("a detour") << QStringLiteral("ordner/../k.orb");
        QTest::newRow("a dot") << QStringLiteral("./k.orb");
    }
    void einePfadEineInventur() {
        QFETCH(QString, weg);
        QTemporaryDir dir;
        // The temporary folder may itself be reached through a link. The expected paths are
        // compared as text with resolved ones, so the resolved form has to be the starting point.
        const QString echt = QFileInfo(dir.path()).canonicalFilePath();
        const QString p = echt + QStringLiteral("/k.orb");
        schreibe(p, keller());
        QVERIFY(QDir(echt).mkdir(QStringLiteral("ordner")));
        // The targets are relative and are resolved from the folder of the link: ordner/v.orb
        // needs the step up, and kette.orb leads to k.orb by way of verweis.orb.
        QVERIFY(QFile::link(QStringLiteral("k.orb"), echt + QStringLiteral("/verweis.orb")));
        QVERIFY(QFile::link(QStringLiteral("../k.orb"), echt + QStringLiteral("/ordner/v.orb")));
        QVERIFY(QFile::link(QStringLiteral("verweis.orb"), echt + QStringLiteral("/kette.orb")));
        QVERIFY(QFile::link(echt, echt + QStringLiteral("/ordnerverweis")));
        const QString anders = echt + QLatin1Char('/') + weg;
        // Makes sure the other path really reaches the data file before anything is concluded from
        // it.
        QCOMPARE(lies(anders), keller());

        const QString zustand = echt + QStringLiteral("/k.orb.inventur");
        const QString sperre = echt + QStringLiteral("/.k.orb.inventur.sperre");
        QCOMPARE(inventur::zustandsPfad(p), zustand); // a plain file's state stays where it was
        QCOMPARE(inventur::zustandsPfad(anders), zustand);
        QCOMPARE(inventur::Sperre::pfad(p), sperre);
        QCOMPARE(inventur::Sperre::pfad(anders), sperre);
        {
            const std::optional<inventur::Sperre> erste = inventur::Sperre::nehmen(p);
            QVERIFY(erste);
            QVERIFY(!inventur::Sperre::nehmen(anders));
        }
        {
            // The same again with the roles swapped, since the lock must hold whichever path was
            // opened first.
            const std::optional<inventur::Sperre> erste = inventur::Sperre::nehmen(anders);
            QVERIFY(erste);
            QVERIFY(!inventur::Sperre::nehmen(p));
        }
        // Ticked through one path, continued through the other.
        Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        QVERIFY(i.setzen(*i.index(1), Status::Fehlt));
        inventur::speichern(inventur::zustandsPfad(p), i.stand());
        const std::optional<inventur::Stand> s = inventur::laden(inventur::zustandsPfad(anders));
        QVERIFY(s);
        // The ticks are tied to number and content of a record, not to the path, so resuming
        // through the other name finds nothing changed.
        const Inventur j = Inventur::fortsetzen(anders, *s);
        QCOMPARE(j.posten()[*j.index(1)].status, Status::Fehlt);
        QVERIFY(!j.posten()[*j.index(1)].geaendert);
        // Neither is an output's target through the other path.
        QVERIFY_THROWS_EXCEPTION(OrvFehler, inventur::keinZustand(zustand, anders));
        QVERIFY_THROWS_EXCEPTION(OrvFehler, inventur::keinZustand(sperre, anders));
        // Without the links, what remains is the data file and a single state. No lock is left
        // over, and no second state lies beside one of the links.
        QCOMPARE(QDir(echt).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks),
                 (QStringList{QStringLiteral("k.orb"), QStringLiteral("k.orb.inventur")}));
    }

    // The state file is written over the old one the safe way, and removing it at the end
    // leaves nothing.
    void speichernUndEntfernen() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("k.orb"));
        schreibe(p, keller());
        const QString z = inventur::zustandsPfad(p);
        Inventur i = Inventur::beginnen(p, lagerort(QStringLiteral("Keller")), beginn);
        inventur::speichern(z, i.stand());
        // Position 0 is record 0 in this scope. The second save therefore has one tick where the
        // first had none, which shows below that the newer state replaced the older one.
        i.setzen(0, Status::Vorhanden);
        inventur::speichern(z, i.stand());
        QCOMPARE(inventur::laden(z)->haken.size(), std::size_t(1));
        // Saving leaves no temporary file behind, and neither saving nor loading creates a lock;
        // that is taken separately.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("k.orb"), QStringLiteral("k.orb.inventur")}));
        QVERIFY(inventur::entfernen(z));
        QVERIFY(!QFileInfo::exists(z));
        // Removing a state that is not there counts as success, so the caller need not check
        // first.
        QVERIFY(inventur::entfernen(z)); // gone already
        QCOMPARE(lies(p), keller());
    }
};

// Supplies main() and the application object that drawing the PDF needs. As the class is declared
// in a .cpp file, the code moc generates for it has to be included after the class.
QTEST_MAIN(TestInventur)
#include "tst_inventur.moc"
