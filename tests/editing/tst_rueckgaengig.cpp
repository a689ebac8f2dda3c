/*
 * Checks that marked records can be restored and that steps can be undone, and that both are
 * refused once the file no longer holds what they rely on. Each test writes its own small file,
 * lets a Kartei choose and read it, runs commands and compares the file byte for byte. Other
 * programs are played by writing to the same path behind the Kartei's back. The reading has to
 * come before the interference, since it fixes the state that later writes are checked against.
 */
#include "Fixtures.h"
#include "editing/Kartei.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace fixture;

namespace {

// Category and object are what these tests vary. The fixed date 03.04.2005 lets a byte comparison
// show whether a command touched the date.
TSatz voll(const QString& kategorie, const QString& objekt) {
    return satz({kategorie, objekt, QStringLiteral("Beschreibung"), QStringLiteral("v"),
                 QStringLiteral("gut"), QStringLiteral("Keller"), QStringLiteral("10"),
                 QStringLiteral("03.04.2005")});
}

// Marks a copy, so the caller keeps the unmarked record to compare with after a restore.
TSatz markiert(TSatz s) {
    markiereGeloescht(s);
    return s;
}

} // namespace

// Taking back: records marked deleted restored, and the record commands since the file was
// chosen undone, each only while the file still holds what the step saw.
class TestRueckgaengig : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pfad;

private Q_SLOTS:
    // Sets the path only. Each test writes its own content there before use, which also replaces
    // what the test before it left.
    void init() { m_pfad = m_dir.filePath(QStringLiteral("r.orb")); }

    // Marking writes ~L~ over the start of the category, so its first three letters are lost and
    // the rest is all a reader has to guess from. Each row gives a marked record, the rest
    // expected from it and the categories then proposed.
    void rest_data() {
        QTest::addColumn<QByteArray>("satz");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QStringList>("vorschlaege");
        // Werkzeug loses Wer and keeps kzeug. Two categories of the file end in it, Bastelwerkzeug
        // and Werkzeug, and both are proposed.
        QTest::newRow("marked by this program (zero fill)")
            << bytes(markiert(voll(QStringLiteral("Werkzeug"), QStringLiteral("x"))))
            << QStringLiteral("kzeug")
            << QStringList{QStringLiteral("Bastelwerkzeug"), QStringLiteral("Werkzeug")};
        // Byte 0 holds the length and bytes 1 to 8 the letters of Werkzeug, so the junk fills
        // bytes 9 to 18. After marking, the rest runs from byte 4 on: five letters and ten times
        // J. No category ends like that, so nothing is proposed.
        TSatz fremd = voll(QStringLiteral("Werkzeug"), QStringLiteral("x"));
        std::memset(reinterpret_cast<char*>(&fremd) + 9, 'J', 10); // junk behind the text
        QTest::newRow("foreign file, junk behind the text")
            << bytes(markiert(fremd)) << QStringLiteral("kzeugJJJJJJJJJJ") << QStringList{};
        // All three letters are overwritten, so the rest is empty. Of the categories in the file
        // only Bad has no letter beyond the third, and it alone is proposed.
        QTest::newRow("category shorter than four")
            << bytes(markiert(voll(QStringLiteral("Bad"), QStringLiteral("x")))) << QString()
            << QStringList{QStringLiteral("Bad")};
    }
    void rest() {
        QFETCH(QByteArray, satz);
        QFETCH(QString, rest);
        QFETCH(QStringList, vorschlaege);
        // The record under test comes first and gets number 0. The four living records behind it
        // supply the categories that proposals can be drawn from.
        schreibe(m_pfad, satz + bytes({voll(QStringLiteral("Werkzeug"), QStringLiteral("a")),
                                       voll(QStringLiteral("Bastelwerkzeug"), QStringLiteral("b")),
                                       voll(QStringLiteral("Bad"), QStringLiteral("c")),
                                       voll(QStringLiteral("Garten"), QStringLiteral("d"))}));
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        const auto g = k.geloeschte();
        QCOMPARE(g.size(), 1u);
        QCOMPARE(g.front().nummer, 0u);
        QCOMPARE(g.front().rest, rest);
        QCOMPARE(k.kategorieVorschlaege(g.front().rest), vorschlaege);
    }

    void wiederherstellen() {
        // Kept unmarked as the yardstick: a restore with the former category has to give exactly
        // these bytes again.
        const TSatz alt = voll(QStringLiteral("Werkzeug"), QStringLiteral("Hammer"));
        schreibe(m_pfad,
                 bytes({voll(QStringLiteral("Garten"), QStringLiteral("a")), markiert(alt)}));
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        const auto g = k.geloeschte();
        QCOMPARE(g.size(), 1u);
        QString warum;
        // A refusal puts its reason into the string passed last. It writes nothing, so the same
        // entry can be used again in the next call.
        QCOMPARE(k.wiederherstellen(g.front(), QStringLiteral("~L~"), &warum),
                 Kartei::Schreiben::Abgelehnt);
        QCOMPARE(warum, QStringLiteral(" Kategorie mit ~L~!"));
        QCOMPARE(k.wiederherstellen(g.front(), QStringLiteral("Werkzeug")),
                 Kartei::Schreiben::Geschrieben);
        // Byte for byte the record as it was, its date included.
        QCOMPARE(lies(m_pfad).mid(423), bytes(alt));
        // A restore is a step of its own kind, and undoing it marks the record again.
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Wiederherstellen);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad).mid(423), bytes(markiert(alt)));

        // Another program changed the record meanwhile: nothing is written.
        k.einlesen(QStringLiteral("Alles"), false);
        // Fetched before the other program writes, so this entry describes a record that is about
        // to disappear.
        const auto g2 = k.geloeschte();
        // The record in that place is still marked, but it is a different one. Being marked is
        // therefore not enough; the bytes have to match too.
        schreibe(m_pfad, bytes({voll(QStringLiteral("Garten"), QStringLiteral("a")),
                                markiert(voll(QStringLiteral("Anderes"), QStringLiteral("z")))}));
        const QByteArray jetzt = lies(m_pfad);
        QCOMPARE(k.wiederherstellen(g2.front(), QStringLiteral("Werkzeug")),
                 Kartei::Schreiben::DateiGeaendert);
        QCOMPARE(lies(m_pfad), jetzt);
    }

    // Several marked records at once: refused for all by one refusal, nothing written while
    // another program changed one of them, else all in one write and one step, each byte for
    // byte as it was, its date included.
    void mehrereWiederherstellen() {
        const TSatz a = voll(QStringLiteral("Werkzeug"), QStringLiteral("Hammer"));
        const TSatz b = voll(QStringLiteral("Werkzeug"), QStringLiteral("Zange"));
        const TSatz lebend = voll(QStringLiteral("Garten"), QStringLiteral("a"));
        // The living record lies between the marked ones, so the restore has to skip over it and
        // leave it as it is.
        const QByteArray anfang = bytes({markiert(a), lebend, markiert(b)});
        schreibe(m_pfad, anfang);
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        const auto g = k.geloeschte();
        QCOMPARE(g.size(), 2u);
        // The category is checked once for the whole selection, before any record is written.
        const auto abgelehnt = k.mehrereWiederherstellen(g, QStringLiteral("~L~"));
        QCOMPARE(abgelehnt.ergebnis, Kartei::Schreiben::Abgelehnt);
        QCOMPARE(abgelehnt.ablehnung, QStringLiteral(" Kategorie mit ~L~!"));
        QCOMPARE(lies(m_pfad), anfang);

        // Record 0 still matches what was shown. It stays marked all the same, because one
        // differing record stops the write for all, and only record 2 is named.
        QByteArray anders = anfang;
        anders[2 * 423 + 40] = 'X'; // record 2's object, changed by another program
        schreibe(m_pfad, anders);
        const auto geaendert = k.mehrereWiederherstellen(g, QStringLiteral("Werkzeug"));
        QCOMPARE(geaendert.ergebnis, Kartei::Schreiben::DateiGeaendert);
        QCOMPARE(geaendert.geaendert, std::vector<std::uint32_t>{2});
        QCOMPARE(lies(m_pfad), anders);

        // The original bytes are put back and read again, so the list used next belongs to the
        // file as it now is.
        schreibe(m_pfad, anfang);
        k.einlesen(QStringLiteral("Alles"), false);
        const auto r = k.mehrereWiederherstellen(k.geloeschte(), QStringLiteral("Werkzeug"));
        QCOMPARE(r.ergebnis, Kartei::Schreiben::Geschrieben);
        QCOMPARE(r.geschrieben, 2u);
        QCOMPARE(lies(m_pfad), bytes({a, lebend, b}));
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Mehrere);
        // The step is of the general kind for several records; this flag tells a restore from a
        // change or a marking.
        QVERIFY(k.letzterSchritt()->wiederhergestellt);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad), anfang);
        QVERIFY(!k.letzterSchritt());
    }

    void rueckgaengig() {
        const QByteArray anfang = bytes({voll(QStringLiteral("A"), QStringLiteral("eins")),
                                         voll(QStringLiteral("B"), QStringLiteral("zwei"))});
        schreibe(m_pfad, anfang);
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        // Category and object are filled and the other six fields are empty, so writing it over
        // record 1 changes nearly everything that the undo has to bring back.
        const SatzTexte form{QStringLiteral("C"), QStringLiteral("drei"), {}, {}, {}, {}, {}, {}};
        // Each write to an existing record is preceded by reading it, as when a user opens a
        // record before saving or deleting it.
        k.satzLesen(1);
        QCOMPARE(k.schreibenUeber(1, form, QDate(2024, 1, 1)), Kartei::Schreiben::Geschrieben);
        k.satzLesen(0);
        QCOMPARE(k.loeschenMarkieren(0), Kartei::Schreiben::Geschrieben);
        k.anhaengen(form, QDate(2024, 1, 1));
        // The mark keeps its record in place and only the append lengthens the file: from two
        // records to three, 1269 bytes.
        QCOMPARE(lies(m_pfad).size(), 3 * 423);

        // In reverse order: the append, the mark, the write over.
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Neu);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        // Undoing an append shortens the file again, here to 846 bytes, instead of leaving a
        // marked record behind.
        QCOMPARE(lies(m_pfad).size(), 2 * 423);
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Loeschen);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Speichern);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad), anfang);
        // After the last step the history is empty, which is reported as a null pointer. Callers
        // have to test for it before they look at the step.
        QCOMPARE(k.letzterSchritt(), nullptr);
    }

    // Each step is taken back only while the file holds what the step wrote.
    void rueckgaengigVerweigert_data() {
        QTest::addColumn<QString>("fremd");
        QTest::newRow("appended record no longer the last") << QStringLiteral("append");
        QTest::newRow("record changed by another program") << QStringLiteral("change");
        QTest::newRow("file replaced") << QStringLiteral("replace");
    }
    // Each case does one step, lets another program interfere and then expects undo to refuse and
    // leave the file as the other program made it.
    void rueckgaengigVerweigert() {
        QFETCH(QString, fremd);
        schreibe(m_pfad, bytes(voll(QStringLiteral("A"), QStringLiteral("eins"))));
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        const SatzTexte form{QStringLiteral("C"), QStringLiteral("neu"), {}, {}, {}, {}, {}, {}};
        if (fremd == QStringLiteral("append")) {
            k.anhaengen(form, QDate(2024, 1, 1));
            // The appended record is number 1 and the foreign one becomes number 2. Cutting the
            // file back to its former length would throw the foreign record away. The file object
            // closes at the end of this block, so its bytes are on disk before the comparison
            // below.
            QFile f(m_pfad);
            QVERIFY(f.open(QIODevice::Append));
            f.write(bytes(voll(QStringLiteral("X"), QStringLiteral("fremd"))));
        } else {
            k.satzLesen(0);
            QCOMPARE(k.schreibenUeber(0, form, QDate(2024, 1, 1)), Kartei::Schreiben::Geschrieben);
            const QByteArray anders = bytes(voll(QStringLiteral("X"), QStringLiteral("fremd")));
            if (fremd == QStringLiteral("change")) {
                schreibe(m_pfad, anders);
            } else {
                const QString neu = m_dir.filePath(QStringLiteral("neu.orb"));
                // The copy is written while the old file still exists, so the two are certainly
                // different files, although their bytes are equal.
                schreibe(neu, lies(m_pfad));
                // QFile::rename does not overwrite an existing file, so the old one has to go
                // first.
                QVERIFY(QFile::remove(m_pfad));
                QVERIFY(QFile::rename(neu, m_pfad));
            }
        }
        const QByteArray jetzt = lies(m_pfad);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::DateiGeaendert);
        QCOMPARE(lies(m_pfad), jetzt);
    }

    // Compaction, Save as, deleting the file and choosing another end the history.
    void verlaufEndet() {
        schreibe(m_pfad, bytes(voll(QStringLiteral("A"), QStringLiteral("eins"))));
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        const SatzTexte form{QStringLiteral("C"), QStringLiteral("neu"), {}, {}, {}, {}, {}, {}};
        // Every action below is preceded by a fresh append. Without it the history would already
        // be empty and a null result would prove nothing.
        k.anhaengen(form, QDate(2024, 1, 1));
        QVERIFY(k.letzterSchritt());
        // The file holds no marked record, so there is nothing to remove, yet the history ends
        // here as well.
        k.verdichten();
        QCOMPARE(k.letzterSchritt(), nullptr);
        k.anhaengen(form, QDate(2024, 1, 1));
        QVERIFY(k.kopieren(m_dir.filePath(QStringLiteral("kopie.orb"))));
        QCOMPARE(k.letzterSchritt(), nullptr);
        k.anhaengen(form, QDate(2024, 1, 1));
        // Choosing the same path once more is enough to end the history; it need not be another
        // file.
        k.waehlen(m_pfad);
        QCOMPARE(k.letzterSchritt(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestRueckgaengig)
#include "tst_rueckgaengig.moc"
