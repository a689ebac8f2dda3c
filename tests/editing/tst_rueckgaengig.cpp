#include "Fixtures.h"
#include "editing/Kartei.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace fixture;

namespace {

TSatz voll(const QString& kategorie, const QString& objekt) {
    return satz({kategorie, objekt, QStringLiteral("Beschreibung"), QStringLiteral("v"),
                 QStringLiteral("gut"), QStringLiteral("Keller"), QStringLiteral("10"),
                 QStringLiteral("03.04.2005")});
}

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
    void init() { m_pfad = m_dir.filePath(QStringLiteral("r.orb")); }

    void rest_data() {
        QTest::addColumn<QByteArray>("satz");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QStringList>("vorschlaege");
        QTest::newRow("marked by this program (zero fill)")
            << bytes(markiert(voll(QStringLiteral("Werkzeug"), QStringLiteral("x"))))
            << QStringLiteral("kzeug")
            << QStringList{QStringLiteral("Bastelwerkzeug"), QStringLiteral("Werkzeug")};
        TSatz fremd = voll(QStringLiteral("Werkzeug"), QStringLiteral("x"));
        std::memset(reinterpret_cast<char*>(&fremd) + 9, 'J', 10); // junk behind the text
        QTest::newRow("foreign file, junk behind the text")
            << bytes(markiert(fremd)) << QStringLiteral("kzeugJJJJJJJJJJ") << QStringList{};
        QTest::newRow("category shorter than four")
            << bytes(markiert(voll(QStringLiteral("Bad"), QStringLiteral("x")))) << QString()
            << QStringList{QStringLiteral("Bad")};
    }
    void rest() {
        QFETCH(QByteArray, satz);
        QFETCH(QString, rest);
        QFETCH(QStringList, vorschlaege);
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
        const TSatz alt = voll(QStringLiteral("Werkzeug"), QStringLiteral("Hammer"));
        schreibe(m_pfad,
                 bytes({voll(QStringLiteral("Garten"), QStringLiteral("a")), markiert(alt)}));
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        const auto g = k.geloeschte();
        QCOMPARE(g.size(), 1u);
        QString warum;
        QCOMPARE(k.wiederherstellen(g.front(), QStringLiteral("~L~"), &warum),
                 Kartei::Schreiben::Abgelehnt);
        QCOMPARE(warum, QStringLiteral(" Kategorie mit ~L~!"));
        QCOMPARE(k.wiederherstellen(g.front(), QStringLiteral("Werkzeug")),
                 Kartei::Schreiben::Geschrieben);
        // Byte for byte the record as it was, its date included.
        QCOMPARE(lies(m_pfad).mid(423), bytes(alt));
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Wiederherstellen);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad).mid(423), bytes(markiert(alt)));

        // Another program changed the record meanwhile: nothing is written.
        k.einlesen(QStringLiteral("Alles"), false);
        const auto g2 = k.geloeschte();
        schreibe(m_pfad, bytes({voll(QStringLiteral("Garten"), QStringLiteral("a")),
                                markiert(voll(QStringLiteral("Anderes"), QStringLiteral("z")))}));
        const QByteArray jetzt = lies(m_pfad);
        QCOMPARE(k.wiederherstellen(g2.front(), QStringLiteral("Werkzeug")),
                 Kartei::Schreiben::DateiGeaendert);
        QCOMPARE(lies(m_pfad), jetzt);
    }

    // Several records restored at once are one step back, taken all or none.
    void mehrereWiederherstellenEinSchritt() {
        const TSatz a = voll(QStringLiteral("Werkzeug"), QStringLiteral("Hammer"));
        const TSatz b = voll(QStringLiteral("Garten"), QStringLiteral("Rechen"));
        const QByteArray markiertDatei =
            bytes({markiert(a), voll(QStringLiteral("K"), QStringLiteral("x")), markiert(b)});
        for (const bool fremdGeaendert : {false, true}) {
            schreibe(m_pfad, markiertDatei);
            Kartei k;
            k.waehlen(m_pfad);
            k.einlesen(QStringLiteral("Alles"), false);
            const auto g = k.geloeschte();
            QCOMPARE(g.size(), 2u);
            k.buendeln([&] {
                QCOMPARE(k.wiederherstellen(g[0], QStringLiteral("Werkzeug")),
                         Kartei::Schreiben::Geschrieben);
                QCOMPARE(k.wiederherstellen(g[1], QStringLiteral("Garten")),
                         Kartei::Schreiben::Geschrieben);
            });
            const QByteArray beide = lies(m_pfad);
            QCOMPARE(beide, bytes({a, voll(QStringLiteral("K"), QStringLiteral("x")), b}));
            if (fremdGeaendert) {
                // Another program marked the first one again: neither goes back.
                QByteArray anders = beide;
                anders.replace(0, 423, bytes(markiert(a)));
                schreibe(m_pfad, anders);
                QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::DateiGeaendert);
                QCOMPARE(lies(m_pfad), anders);
            } else {
                QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
                QCOMPARE(lies(m_pfad), markiertDatei);
                QCOMPARE(k.letzterSchritt(), nullptr);
            }
        }
    }

    void rueckgaengig() {
        const QByteArray anfang = bytes({voll(QStringLiteral("A"), QStringLiteral("eins")),
                                         voll(QStringLiteral("B"), QStringLiteral("zwei"))});
        schreibe(m_pfad, anfang);
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        const SatzTexte form{QStringLiteral("C"), QStringLiteral("drei"), {}, {}, {}, {}, {}, {}};
        k.satzLesen(1);
        QCOMPARE(k.schreibenUeber(1, form, QDate(2024, 1, 1)), Kartei::Schreiben::Geschrieben);
        k.satzLesen(0);
        QCOMPARE(k.loeschenMarkieren(0), Kartei::Schreiben::Geschrieben);
        k.anhaengen(form, QDate(2024, 1, 1));
        QCOMPARE(lies(m_pfad).size(), 3 * 423);

        // In reverse order: the append, the mark, the write over.
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Neu);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad).size(), 2 * 423);
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Loeschen);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(k.letzterSchritt()->art, Kartei::Schritt::Art::Speichern);
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(m_pfad), anfang);
        QCOMPARE(k.letzterSchritt(), nullptr);
    }

    // Each step is taken back only while the file holds what the step wrote.
    void rueckgaengigVerweigert_data() {
        QTest::addColumn<QString>("fremd");
        QTest::newRow("appended record no longer the last") << QStringLiteral("append");
        QTest::newRow("record changed by another program") << QStringLiteral("change");
        QTest::newRow("file replaced") << QStringLiteral("replace");
    }
    void rueckgaengigVerweigert() {
        QFETCH(QString, fremd);
        schreibe(m_pfad, bytes(voll(QStringLiteral("A"), QStringLiteral("eins"))));
        Kartei k;
        k.waehlen(m_pfad);
        k.einlesen(QStringLiteral("Alles"), false);
        const SatzTexte form{QStringLiteral("C"), QStringLiteral("neu"), {}, {}, {}, {}, {}, {}};
        if (fremd == QStringLiteral("append")) {
            k.anhaengen(form, QDate(2024, 1, 1));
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
                schreibe(neu, lies(m_pfad));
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
        k.anhaengen(form, QDate(2024, 1, 1));
        QVERIFY(k.letzterSchritt());
        k.verdichten();
        QCOMPARE(k.letzterSchritt(), nullptr);
        k.anhaengen(form, QDate(2024, 1, 1));
        QVERIFY(k.kopieren(m_dir.filePath(QStringLiteral("kopie.orb"))));
        QCOMPARE(k.letzterSchritt(), nullptr);
        k.anhaengen(form, QDate(2024, 1, 1));
        k.waehlen(m_pfad);
        QCOMPARE(k.letzterSchritt(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestRueckgaengig)
#include "tst_rueckgaengig.moc"
