/*
 * Checks changes to several records through Kartei::mehrereAendern and mehrereLoeschen, and once
 * through dateibefehle::saetzeAendern directly, by comparing whole file images byte for byte.
 * init() writes the six sample records to m_pfad, a test opens a listing with oeffnen(), and
 * gezeigteSaetze() captures the chosen records that the change is later held against. The expected
 * image is built separately from beispiel() with mit() and markiert(), so a stray byte in an
 * untouched record fails the comparison too. Where a test tampers with the file, the capture has
 * to come first.
 */
#include "Fixtures.h"
#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "editing/Kartei.h"

#include <QDate>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace fixture;

namespace {

// A fixed day handed to the changes instead of the clock, so the expected bytes stay the same;
// datumHeute is the same day as the Datum field stores it, and the two must be edited together.
const QDate heute(2026, 12, 16);
const QString datumHeute = QStringLiteral("16.12.2026");

// The stored date 03.04.2005 differs from heute, so a record that was written can be told from one
// that was skipped by its date alone.
TSatz voll(const QString& kategorie, const QString& objekt, const QString& ort,
           const QString& zustand = QStringLiteral("gut")) {
    return satz({kategorie, objekt, QStringLiteral("Zeile 1\r\nZeile 2"), QStringLiteral("v"),
                 zustand, ort, QStringLiteral("12,50"), QStringLiteral("03.04.2005")});
}

// Takes the record by value and returns the changed copy, so calls can be nested to set several
// fields.
TSatz mit(TSatz s, Feld feld, const QString& text) {
    setzeFeld(s, feld, text);
    return s;
}

TSatz markiert(TSatz s) {
    markiereGeloescht(s);
    return s;
}

// The position in this list is the record number, from 0, and the tests rely on it: Werkzeug lists
// 0, 2 and 4, since 3 is marked deleted, and 4 already lies in Dachboden. Reordering entries
// shifts the numbers used below.
std::vector<TSatz> beispiel() {
    return {
        voll(QStringLiteral("Werkzeug"), QStringLiteral("Hammer"), QStringLiteral("Keller")),
        voll(QStringLiteral("Garten"), QStringLiteral("Spaten"), QStringLiteral("Keller")),
        voll(QStringLiteral("Werkzeug"), QStringLiteral("Zange"), QStringLiteral("Keller")),
        markiert(voll(QStringLiteral("Werkzeug"), QStringLiteral("alt"), QStringLiteral("Keller"))),
        voll(QStringLiteral("Werkzeug"), QStringLiteral("Säge"), QStringLiteral("Dachboden")),
        voll(QStringLiteral("Küche"), QStringLiteral("Topf"), QStringLiteral("Keller"))};
}

// The file image is the records end to end with nothing before or between them, so record n starts
// at n * SatzGroesse.
QByteArray datei(const std::vector<TSatz>& saetze) {
    QByteArray b;
    for (const TSatz& s : saetze)
        b += bytes(s);
    return b;
}

// Plays the other program: overwrites one record in place, so the file keeps its length and its
// inode. The QFile closes on return, which flushes the bytes before the test reads the file again.
void ueberschreibeSatz(const QString& pfad, std::uint32_t nummer, const TSatz& s) {
    QFile f(pfad);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(qint64(nummer) * qint64(SatzGroesse)));
    QCOMPARE(f.write(bytes(s)), qint64(SatzGroesse));
}

} // namespace

// Changing many records at once: all or nothing, guarded by the bytes a view showed, one step
// to take back.
class TestMehrere : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pfad;

    void oeffnen(Kartei& k, const QString& kategorie = QStringLiteral("Werkzeug")) {
        k.waehlen(m_pfad);
        k.einlesen(kategorie, false);
    }

private Q_SLOTS:
    // QtTest runs this before each test function and each data row, so none sees records changed
    // by the one before, although they share m_dir.
    void init() {
        m_pfad = m_dir.filePath(QStringLiteral("m.orb"));
        schreibe(m_pfad, datei(beispiel()));
    }

    // Only the field and the date of each selected record change; a record that holds the text
    // already is left as it is; the listing is read anew; undo gives back every byte.
    void aendernUndZuruecknehmen() {
        // An unusual mode and an extended attribute are set beforehand to prove that both survive
        // the change. Not every file system takes user attributes, so the attribute is checked
        // later only if setting it worked here.
        QVERIFY(::chmod(QFile::encodeName(m_pfad).constData(), 0640) == 0);
        const bool mitAttribut =
            ::setxattr(QFile::encodeName(m_pfad).constData(), "user.orv", "notiz", 5, 0) == 0;
        Kartei k;
        oeffnen(k);
        QCOMPARE(k.anzahlSaetze(), 3u);
        const QByteArray vorher = lies(m_pfad);
        QSignalSpy neuGelesen(&k, &Kartei::lesungErsetzt);
        // The numbers are out of order and 0 appears twice on purpose. Record 4 already holds
        // Dachboden, so of {4, 0, 2, 0} only 0 and 2 are written and the count below is 2, not 3
        // or 4.
        const auto r = k.mehrereAendern(k.gezeigteSaetze({4, 0, 2, 0}), Feld::LagerOrt,
                                        QStringLiteral("Dachboden"), heute);
        QCOMPARE(r.ergebnis, Kartei::Schreiben::Geschrieben);
        QCOMPARE(r.geschrieben, 2u);
        QVERIFY(r.lesefehler.isEmpty());
        QVERIFY(neuGelesen.count() >= 1);

        std::vector<TSatz> erwartet = beispiel();
        for (const std::size_t i : {0u, 2u})
            erwartet[i] = mit(mit(erwartet[i], Feld::LagerOrt, QStringLiteral("Dachboden")),
                              Feld::Datum, datumHeute);
        QCOMPARE(lies(m_pfad), datei(erwartet));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(m_pfad).constData(), &st) == 0);
        // The mask drops the file type bits that st_mode also carries and leaves the permissions.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        if (mitAttribut) {
            // The attribute is stored as 5 bytes without a terminator; the zeroed buffer supplies
            // the one that QByteArray(wert) needs.
            char wert[16] = {};
            QCOMPARE(
                ::getxattr(QFile::encodeName(m_pfad).constData(), "user.orv", wert, sizeof wert),
                ssize_t(5));
            QCOMPARE(QByteArray(wert), QByteArray("notiz"));
        }

        const Kartei::Schritt* s = k.letzterSchritt();
        QVERIFY(s);
        QCOMPARE(s->art, Kartei::Schritt::Art::Mehrere);
        QCOMPARE(s->mehrere.size(), 2u);
        QCOMPARE(s->felder, std::vector<Feld>{Feld::LagerOrt});

        // The reading renewed: a record written over now is still what the file holds.
        k.satzLesen(2);
        QCOMPARE(k.loeschenMarkieren(2), Kartei::Schreiben::Geschrieben);
        // Two steps are stacked by now: the first call takes back the deletion mark on record 2,
        // the second the change of place, which brings the file back to its first bytes.
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad), vorher);
        QVERIFY(!k.letzterSchritt());
    }

    // Several fields in one change, and marking deleted: one write and one step each; a record
    // marked already is not marked again.
    void mehrereFelderUndLoeschen() {
        Kartei k;
        oeffnen(k, QStringLiteral("Alles"));
        const QByteArray vorher = lies(m_pfad);
        const auto r = k.mehrereAendern(
            k.gezeigteSaetze({1, 5}),
            {{Feld::Kategorie, QStringLiteral("Haus")}, {Feld::Zustand, QStringLiteral("neu")}},
            heute);
        QCOMPARE(r.geschrieben, 2u);
        std::vector<TSatz> erwartet = beispiel();
        for (const std::size_t i : {1u, 5u})
            erwartet[i] = mit(mit(mit(erwartet[i], Feld::Kategorie, QStringLiteral("Haus")),
                                  Feld::Zustand, QStringLiteral("neu")),
                              Feld::Datum, datumHeute);
        QCOMPARE(lies(m_pfad), datei(erwartet));
        QCOMPARE(k.letzterSchritt()->felder, (std::vector<Feld>{Feld::Kategorie, Feld::Zustand}));

        const QByteArray geaendert = lies(m_pfad);
        // Record 3 is marked already, so three are chosen but two written. Of the six records 0, 1
        // and 2 then remain in the listing.
        const auto l = k.mehrereLoeschen(k.gezeigteSaetze({3, 4, 5}));
        QCOMPARE(l.ergebnis, Kartei::Schreiben::Geschrieben);
        QCOMPARE(l.geschrieben, 2u);
        erwartet[4] = markiert(erwartet[4]);
        erwartet[5] = markiert(erwartet[5]);
        QCOMPARE(lies(m_pfad), datei(erwartet));
        QCOMPARE(k.anzahlSaetze(), 3u);
        QVERIFY(k.letzterSchritt()->felder.empty());
        // Marked by this session: the exact former category is proposed first.
        const auto g = k.geloeschte();
        QCOMPARE(g.size(), 3u);
        // g[2] is record 5. It was Küche in the sample but Haus when it was marked, so the
        // proposal must come from the state just before the deletion.
        QCOMPARE(k.vorschlaegeFuer(g[2]).value(0), QStringLiteral("Haus"));

        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad), geaendert);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad), vorher);
    }

    // A text the form refuses is refused for all: nothing written, no step.
    void abgelehnt_data() {
        QTest::addColumn<int>("feld");
        // The field travels as an int and is cast back with Feld(feld) in the test.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::newRow("deletion mark as category") << int(Feld::Kategorie) << QStringLiteral("~L~")
                                                   << QStringLiteral(" Kategorie mit ~L~!");
        // The ü also occurs in the sample data; the Ω is what makes this text unfit for storing.
        QTest::newRow("not in the code page")
            << int(Feld::LagerOrt) << QStringLiteral("Büro Ω")
            << QStringLiteral(" Zeichen nicht speicherbar in Lagerort!");
        QTest::newRow("beyond the field") << int(Feld::Zustand) << QString(16, QLatin1Char('x'))
                                          << QStringLiteral(" Text zu lang in Zustand!");
        QTest::newRow("object of blanks")
            << int(Feld::Objekt) << QStringLiteral("  ") << QStringLiteral(" Objekt fehlt!");
    }
    void abgelehnt() {
        QFETCH(int, feld);
        QFETCH(QString, text);
        QFETCH(QString, status);
        Kartei k;
        oeffnen(k);
        const QByteArray vorher = lies(m_pfad);
        const auto r = k.mehrereAendern(k.gezeigteSaetze({0, 2}), Feld(feld), text, heute);
        QCOMPARE(r.ergebnis, Kartei::Schreiben::Abgelehnt);
        QCOMPARE(r.ablehnung, status);
        QCOMPARE(r.geschrieben, 0u);
        QCOMPARE(lies(m_pfad), vorher);
        QVERIFY(!k.letzterSchritt());
    }

    // Another program changed a record or the file after the view showed it: nothing written,
    // the numbers that differ told.
    void bewacht_data() {
        QTest::addColumn<QString>("fall");
        QTest::addColumn<std::vector<std::uint32_t>>("geaendert");
        QTest::newRow("one record rewritten")
            << QStringLiteral("satz") << std::vector<std::uint32_t>{2};
        QTest::newRow("file replaced")
            << QStringLiteral("ersetzt") << std::vector<std::uint32_t>{0, 2, 4};
        // As another program's change of many leaves it: only the record it changed is named.
        QTest::newRow("file replaced, one record changed")
            << QStringLiteral("ersetzt-satz") << std::vector<std::uint32_t>{2};
        QTest::newRow("file shortened")
            << QStringLiteral("gekuerzt") << std::vector<std::uint32_t>{0, 2, 4};
    }
    void bewacht() {
        QFETCH(QString, fall);
        QFETCH(std::vector<std::uint32_t>, geaendert);
        Kartei k;
        oeffnen(k);
        // Captured before the file is tampered with; taken afterwards, it would match the new
        // bytes and the guard would have nothing to find.
        const auto gezeigt = k.gezeigteSaetze({0, 2, 4});
        if (fall == QStringLiteral("satz")) {
            ueberschreibeSatz(m_pfad, 2, mit(beispiel()[2], Feld::Preis, QStringLiteral("1")));
        } else if (fall.startsWith(QStringLiteral("ersetzt"))) {
            // The replacement is made in the same folder so that the rename stays within one file
            // system.
            const QString neu = m_dir.filePath(QStringLiteral("neu.orb"));
            schreibe(neu, lies(m_pfad));
            if (fall == QStringLiteral("ersetzt-satz"))
                ueberschreibeSatz(neu, 2, mit(beispiel()[2], Feld::Preis, QStringLiteral("1")));
            // std::rename puts the new file over the existing name, which QFile::rename refuses to
            // do. In the plain case the bytes are identical and only the file is another, so all
            // three chosen records are reported.
            QVERIFY(std::rename(QFile::encodeName(neu).constData(),
                                QFile::encodeName(m_pfad).constData()) == 0);
        } else {
            // Five of six records remain, so only record 5 is cut off. It was not chosen, yet 0, 2
            // and 4 are all reported, although their own bytes are intact.
            QVERIFY(QFile::resize(m_pfad, 5 * qint64(SatzGroesse)));
        }
        const QByteArray vorher = lies(m_pfad);
        // Both kinds of change run against the same capture; the refusal of the first must not
        // renew it, or the deletion would go through.
        for (const bool loeschen : {false, true}) {
            const auto r = loeschen ? k.mehrereLoeschen(gezeigt)
                                    : k.mehrereAendern(gezeigt, Feld::LagerOrt,
                                                       QStringLiteral("Garage"), heute);
            QCOMPARE(r.ergebnis, Kartei::Schreiben::DateiGeaendert);
            QCOMPARE(r.geaendert, geaendert);
            QCOMPARE(lies(m_pfad), vorher);
            QVERIFY(!k.letzterSchritt());
        }
    }

    // Undo only while every record holds what the change wrote.
    void zuruecknehmenBewacht() {
        Kartei k;
        oeffnen(k);
        QCOMPARE(k.mehrereAendern(k.gezeigteSaetze({0, 2}), Feld::Zustand, QStringLiteral("defekt"),
                                  heute)
                     .geschrieben,
                 2u);
        // Built from the sample record, not from the changed one, so it differs from what the
        // change wrote in Zustand as well as in Objekt.
        const TSatz fremd = mit(beispiel()[2], Feld::Objekt, QStringLiteral("fremd"));
        ueberschreibeSatz(m_pfad, 2, fremd);
        const QByteArray danach = lies(m_pfad);
        // Record 0 still holds what the change wrote, but it is not restored alone: one foreign
        // record stops the whole undo, and the step stays on record.
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::DateiGeaendert);
        QCOMPARE(lies(m_pfad), danach);
        QVERIFY(k.letzterSchritt());
    }

    // A file with a second name is not replaced: that name would keep the old records.
    void zweiterNameBleibt() {
        const QString zweiter = m_dir.filePath(QStringLiteral("zweiter.orb"));
        // link() fails if the name exists already, so a leftover is removed first.
        QFile::remove(zweiter);
        // A hard link, which QFile::link would not make: both names lead to the same inode. The
        // refusal comes as an exception, not as a Schreiben result.
        QVERIFY(::link(QFile::encodeName(m_pfad).constData(),
                       QFile::encodeName(zweiter).constData()) == 0);
        Kartei k;
        oeffnen(k);
        const QByteArray vorher = lies(m_pfad);
        QVERIFY_THROWS_EXCEPTION(OrvFehler, k.mehrereLoeschen(k.gezeigteSaetze({0})));
        QCOMPARE(lies(m_pfad), vorher);
        QVERIFY(!k.letzterSchritt());
        QFile::remove(zweiter);
    }

    // The file layer keeps a partial record at the end as it lies.
    void teilsatzBleibt() {
        // The length is given explicitly: one control byte and the five characters of "Rest!". The
        // hex escape ends at the R, which is no hex digit.
        const QByteArray rest("\x05Rest!", 6);
        schreibe(m_pfad, datei(beispiel()) + rest);
        SatzDatei d;
        d.zuweisen(m_pfad);
        d.oeffnen();
        const SatzDatei::Identitaet id = d.identitaet();
        d.schliessen();
        const TSatz neu = mit(beispiel()[1], Feld::LagerOrt, QStringLiteral("Garage"));
        // The caller passes the identity of the file it read and, for record 1, the bytes it
        // expects there; the callback then replaces the record. An empty abweichend means the
        // expected bytes were found.
        const auto m = dateibefehle::saetzeAendern(m_pfad, id, {{1, beispiel()[1]}},
                                                   [&neu](std::size_t, TSatz& s) { s = neu; });
        QVERIFY(m.abweichend.empty());
        std::vector<TSatz> erwartet = beispiel();
        erwartet[1] = neu;
        QCOMPARE(lies(m_pfad), datei(erwartet) + rest);
        // The returned length must count the partial record too: six whole records plus 6 bytes.
        QCOMPARE(m.datei.laenge, qint64(lies(m_pfad).size()));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMehrere)
#include "tst_mehrere.moc"
