#include "Fixtures.h"
#include "datafile/EAFehler.h"
#include "editing/Kartei.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace fixture;

namespace {

// Fills the eight texts of a form: category, object, five times the same rest, and a fixed date. A
// test that passes rest therefore puts it into the description and the four fields behind it at
// once.
SatzTexte form(const QString& kategorie, const QString& objekt, const QString& rest = {}) {
    return {kategorie, objekt, rest, rest, rest, rest, rest, QStringLiteral("31.12.1999")};
}

// Everything a reading shows, by text: the list, the categories, the tree, the combo box, the
// counts, the total and the price warnings it gave.
QStringList gezeigt(Kartei& k, const QString& auswahl, Auswahlart art) {
    QStringList warnungen;
    // The warnings arrive through the callback while the scan runs, so they must be collected here
    // and can't be fetched from the catalogue afterwards.
    k.einlesen(auswahl, art, [&](const QString& w) { warnungen << w; });
    const Katalog& c = k.katalog();
    QStringList z;
    for (std::size_t i = 0; i < c.eintraege.size(); ++i)
        z << c.entryText(i);
    // The tree holds indices into namen. They are turned back into names, so two sessions that
    // number the same names differently still compare equal.
    for (std::size_t i = 0; i < c.kinder.size(); ++i) {
        QStringList kinder;
        for (const std::uint32_t n : c.kinder[i])
            kinder << c.namen.value(qsizetype(n));
        z << c.kategorien.value(qsizetype(i)) + QStringLiteral(": ") + kinder.join(u',');
    }
    z << c.kombiEintraege.join(u',') << warnungen.join(u'|')
      << QStringLiteral("%1 %2 %3 %4 %5")
             .arg(c.anzahlSaetze)
             .arg(c.anzahlKategorien)
             .arg(c.anzahlKnoten)
             .arg(c.summeHundertstel)
             .arg(c.vollstaendig);
    return z;
}

// Each of these readings of the session equals that of a session that never read the file.
void wieFrischGelesen(Kartei& k, const QString& p) {
    // The session runs through these one after another, so each reading starts from what the one
    // before left. The second "Alles" shows whether the search and the single category left
    // anything behind in the full view.
    const std::pair<QString, Auswahlart> auswahlen[] = {
        {QStringLiteral("Alles"), Auswahlart::Kategorie},
        {QStringLiteral("ZAN"), Auswahlart::Suche},
        {QStringLiteral("G"), Auswahlart::Kategorie},
        {QStringLiteral("Alles"), Auswahlart::Kategorie},
    };
    for (const auto& [auswahl, art] : auswahlen) {
        Kartei frisch;
        frisch.waehlen(p, false);
        // A failed QCOMPARE returns from this helper only. The calling test is marked as failed
        // but goes on with its next line.
        QCOMPARE(gezeigt(k, auswahl, art), gezeigt(frisch, auswahl, art));
    }
}

// Sets the folder for temporary files while it lives (unchanged for an empty one).
struct TempOrdner {
    explicit TempOrdner(const QString& ordner)
        : vorher(qgetenv("TMPDIR")), gesetzt(!ordner.isEmpty()) {
        if (gesetzt)
            qputenv("TMPDIR", QFile::encodeName(ordner));
    }
    ~TempOrdner() {
        if (gesetzt)
            qputenv("TMPDIR", vorher);
    }
    QByteArray vorher;
    bool gesetzt;
};

// A file whose list runs through it far from file order: the object names are a permutation
// of the record numbers, two records a name; every 13th record is marked deleted, and the
// descriptions differ in length.
QByteArray listenDatei(int saetze) {
    QByteArray inhalt;
    for (int i = 0; i < saetze; ++i) {
        const int rang = int((qint64(i) * 7919) % saetze) / 2;
        TSatz s = satz({QStringLiteral("K%1").arg(i % 3),
                        QStringLiteral("O%1").arg(rang, 3, 10, QLatin1Char('0')),
                        QString(i % 50, QLatin1Char('x')) + QStringLiteral("ä%1").arg(i)});
        if (i % 13 == 0)
            markiereGeloescht(s);
        QByteArray b = bytes(s);
        // What an old program left beyond the texts, and a length byte beyond its field.
        for (const FeldBereich& f : FeldBereiche) {
            const int laenge = static_cast<unsigned char>(b.at(qsizetype(f.offset)));
            for (std::size_t j = std::size_t(laenge) + 1; j <= f.kapazitaet; ++j)
                b[qsizetype(f.offset + j)] = char('a' + (i + int(j)) % 26);
        }
        if (i % 17 == 5)
            b[qsizetype(FeldBereiche[std::size_t(Feld::Verwendung)].offset)] = char(0xff);
        inhalt += b;
    }
    return inhalt;
}

// What a record shows: each field's length byte and the text it counts, at most the field.
QByteArray gezeigt(const char* satz) {
    QByteArray z;
    for (std::size_t f = 0; f < FeldAnzahl; ++f) {
        const FeldBytes b = feldBytes(satz, Feld(f));
        z += satz[FeldBereiche[f].offset];
        z += QByteArray(b.daten, qsizetype(b.laenge));
    }
    return z;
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
        // Blanks alone count as no object, while blanks around a name, as in the next row, are
        // accepted.
        QTest::newRow("object of blanks") << QStringLiteral("A") << QStringLiteral("   ")
                                          << QString() << QStringLiteral(" Objekt fehlt!");
        QTest::newRow("blank around a name")
            << QStringLiteral("A") << QStringLiteral(" B ") << QString() << QString();
        // Both rules are broken here, and the status names only the object: that check comes
        // before the one for the category.
        QTest::newRow("empty object wins")
            << QStringLiteral("~L~") << QString() << QString() << QStringLiteral(" Objekt fehlt!");
        QTest::newRow("deletion mark") << QStringLiteral("~L~") << QStringLiteral("B") << QString()
                                       << QStringLiteral(" Kategorie mit ~L~!");
        // Only the exact text ~L~ is refused as a category. A small l or, in the next row, one
        // blank behind it makes it an ordinary name.
        QTest::newRow("small l") << QStringLiteral("~l~") << QStringLiteral("B") << QString()
                                 << QString();
        QTest::newRow("mark and blank")
            << QStringLiteral("~L~ ") << QStringLiteral("B") << QString() << QString();
        // Three tildes in a row are refused in the object only. Two are allowed there, and three
        // may stand in the category or the other texts, as the rows below show.
        QTest::newRow("marker in object") << QStringLiteral("A") << QStringLiteral("x~~~y")
                                          << QString() << QStringLiteral(" Objekt ~~~!");
        QTest::newRow("two tildes")
            << QStringLiteral("A") << QStringLiteral("x~~y") << QString() << QString();
        QTest::newRow("marker elsewhere")
            << QStringLiteral("~~~") << QStringLiteral("B") << QStringLiteral("~~~") << QString();
        QTest::newRow("empty category")
            << QString() << QStringLiteral("B") << QString() << QString();
        // The letter stands in five fields, but the status names just the description, the first
        // of them.
        QTest::newRow("not in code page")
            << QStringLiteral("A") << QStringLiteral("B") << QStringLiteral("ł")
            << QStringLiteral(" Zeichen nicht speicherbar in Beschreibung!");
        // 250 letters and three line breaks of two characters make 256, one more than the 255 the
        // description holds.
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
        // The check is static: it needs neither an open file nor a reading and returns an empty
        // text when the form may be written.
        QCOMPARE(Kartei::pruefen(form(kategorie, objekt, rest)), status);
    }

    // The buffer takes the form with today's date (the form's date is never read), each text
    // cut to its field, and nothing of the record that passed through it before.
    void anhaengenFuelltPuffer() {
        Kartei k;
        const QString p = m_dir.filePath(QStringLiteral("fuellen.orb"));
        TSatz rest;
        std::memset(&rest, 'r', sizeof rest); // remnants behind every text
        setzeFeld(rest, Feld::Objekt, QStringLiteral("alt"));
        // The object's length byte is at offset 31 and "alt" at 32 to 34. The 20 bytes from 35 on
        // lie behind the text but still inside the field, where a reader that goes by the length
        // doesn't see them.
        std::memset(reinterpret_cast<char*>(&rest) + 35, 'r', 20);
        schreibe(p, bytes(rest));
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        // Brings the record with its remnants into the session's buffer, the one anhaengen() fills
        // next. Without this step the check for leftovers at the end would prove nothing.
        k.satzLesen(0);
        // Four texts are longer than their fields: 40 and 31 characters go into 30, 300 into 255
        // and 16 into 15. The last text is no date, so using it in place of the given day would
        // show.
        SatzTexte voll = {QString(40, QLatin1Char('k')),  QString(31, QLatin1Char('o')),
                          QString(300, QLatin1Char('b')), QStringLiteral("v"),
                          QString(16, QLatin1Char('z')),  QStringLiteral("l"),
                          QStringLiteral("1.234,56"),     QStringLiteral("ł unlesbar")};
        k.anhaengen(voll, QDate(2001, 1, 2));
        TSatz neu;
        // The file held one record, so the appended one starts at byte 423.
        std::memcpy(&neu, lies(p).constData() + 423, sizeof neu);
        QCOMPARE(bytes(k.satz()), bytes(neu));
        const SatzTexte t = satzTexte(neu);
        QCOMPARE(t[0].size(), 30);
        QCOMPARE(t[1].size(), 30);
        QCOMPARE(t[2].size(), 255);
        QCOMPARE(t[4].size(), 15);
        QCOMPARE(t[6], QStringLiteral("1.234,56"));
        QCOMPARE(t[7], QStringLiteral("02.01.2001"));
        // None of the texts that may reach the record contains an r, so a single one found here
        // would come from the old buffer.
        QVERIFY(!bytes(neu).contains('r'));
    }

    void schreibenAnhaengenLoeschen() {
        Kartei k;
        const QString p = m_dir.filePath(QStringLiteral("k.orb"));
        const QByteArray anfang = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                                         satz(QStringLiteral("B"), QStringLiteral("b"))});
        schreibe(p, anfang);
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        // Translates a row of the list into a record number. With two rows, 0 and 1 are valid; 2
        // and -1 give no number instead of a wrong one.
        QCOMPARE(k.satzNummerIn(1), std::optional<std::uint32_t>(1));
        QCOMPARE(k.satzNummerIn(2), std::nullopt);
        QCOMPARE(k.satzNummerIn(-1), std::nullopt);

        const SatzTexte gelesen = k.satzLesen(1);
        QCOMPARE(gelesen[1], QStringLiteral("b"));

        k.anhaengen(form(QStringLiteral("C"), QStringLiteral("neu")), QDate(2020, 5, 6));
        QCOMPARE(lies(p).size(), 3 * 423);
        QCOMPARE(lies(p).left(2 * 423), anfang);
        QCOMPARE(lies(p).mid(2 * 423), bytes(k.satz()));

        // A write in place goes over the record that was shown, and only over that one.
        QCOMPARE(k.schreibenUeber(0, form(QStringLiteral("C"), QStringLiteral("ersetzt")),
                                  QDate(2020, 5, 6)),
                 Kartei::Schreiben::DateiGeaendert);
        QCOMPARE(lies(p).left(2 * 423), anfang);
        k.satzLesen(0);
        QCOMPARE(k.schreibenUeber(0, form(QStringLiteral("C"), QStringLiteral("ersetzt")),
                                  QDate(2020, 5, 6)),
                 Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(p).size(), 3 * 423);
        QCOMPARE(k.satzLesen(0)[1], QStringLiteral("ersetzt"));

        // Marking deleted changes the first four bytes of the record shown, nothing else.
        k.satzLesen(1);
        const QByteArray vorher = lies(p);
        QCOMPARE(k.loeschenMarkieren(1), Kartei::Schreiben::Geschrieben);
        QByteArray erwartet = vorher;
        // Record 1 starts at 423 with its category: a length byte of 3, then the three characters
        // of the mark. Both sides are four bytes long, so nothing behind them moves.
        erwartet.replace(423, 4, QByteArray("\x03~L~", 4));
        QCOMPARE(lies(p), erwartet);
    }

    // Only a regular file can be a data file; anything else of that name is named for what it
    // is, a missing one is no refusal (it may be created).
    void keineDatei() {
        const QString ordner = m_dir.filePath(QStringLiteral("ordner.orb"));
        QVERIFY(QDir().mkpath(ordner));
        const QString fifo = m_dir.filePath(QStringLiteral("fifo.orb"));
        // Opening a FIFO for reading normally waits for a writer, so a check that opened the file
        // to learn its kind would hang on this one.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString link = m_dir.filePath(QStringLiteral("link.orb"));
        QVERIFY(QFile::link(ordner, link));
        const QString datei = m_dir.filePath(QStringLiteral("da.orb"));
        schreibe(datei, {});
        QCOMPARE(Kartei::keineDatei(ordner), ordner + QStringLiteral(" ist ein Ordner."));
        // The link is followed to the folder behind it, but the message names the path that was
        // asked for.
        QCOMPARE(Kartei::keineDatei(link), link + QStringLiteral(" ist ein Ordner."));
        QCOMPARE(Kartei::keineDatei(fifo), fifo + QStringLiteral(" ist keine reguläre Datei."));
        QCOMPARE(Kartei::keineDatei(datei), QString());
        QCOMPARE(Kartei::keineDatei(m_dir.filePath(QStringLiteral("fehlt.orb"))), QString());
    }

    // A scan that failed (a partial record at the end) leaves a reading of the records before
    // the error; showing one stays possible, but no command writes into that file until a
    // scan succeeds.
    void nachGescheitertemEinlesenKeinSchreiben() {
        Kartei k;
        const QString p = m_dir.filePath(QStringLiteral("kaputt.orb"));
        QByteArray inhalt;
        for (int i = 0; i < 10; ++i)
            inhalt += bytes(satz(QStringLiteral("K"), QStringLiteral("o%1").arg(i)));
        // Ten whole records make 4230 bytes. The 200 bytes behind them are less than one record,
        // so the scan fails only after it has read all ten.
        const QByteArray beschaedigt = inhalt + QByteArray(200, 'x');
        schreibe(p, beschaedigt);
        k.waehlen(p);
        QVERIFY_THROWS_EXCEPTION(EAFehler, k.einlesen(QStringLiteral("Alles"), false));
        QVERIFY(k.lesungGescheitert());
        QCOMPARE(k.satzLesen(3)[1], QStringLiteral("o3"));
        // Every call that writes records must be refused, the ones for several records too. The
        // lambdas hold k by reference and fetch their record numbers only when they run.
        const std::vector<std::function<void()>> schreibende{
            [&] { k.schreibenUeber(3, form(QStringLiteral("K"), QStringLiteral("neu")), {}); },
            [&] { k.loeschenMarkieren(3); },
            [&] { k.anhaengen(form(QStringLiteral("K"), QStringLiteral("neu")), {}); },
            [&] { k.anhaengenAlle(bytes(satz(QStringLiteral("K"), QStringLiteral("n")))); },
            [&] {
                k.mehrereAendern(k.gezeigteSaetze({3}), Feld::LagerOrt, QStringLiteral("x"), {});
            },
            [&] {
                k.mehrereLoeschen(k.gezeigteSaetze({3, 4}));
            },
        };
        for (const auto& schreiben : schreibende) {
            // Shows the record anew before each command. Otherwise a write in place could be
            // turned down for not having been shown, which is a return value and not the exception
            // expected here.
            k.satzLesen(3);
            QVERIFY_THROWS_EXCEPTION(OrvFehler, schreiben());
            QCOMPARE(lies(p), beschaedigt);
        }
        // Repaired, read without error: writing works again.
        k.reparieren();
        // The session writes again only after a scan that succeeded, so the file is read once more
        // between the repair and the write.
        k.einlesen(QStringLiteral("Alles"), false);
        QVERIFY(!k.lesungGescheitert());
        k.satzLesen(3);
        QCOMPARE(k.schreibenUeber(3, form(QStringLiteral("K"), QStringLiteral("neu")), {}),
                 Kartei::Schreiben::Geschrieben);
    }

    // The views follow the session: told before and after each new reading, never in between
    // with a reading half replaced; the rows of an object name in list order.
    void lesungUndZeilen() {
        Kartei k;
        const QString p = m_dir.filePath(QStringLiteral("z.orb"));
        schreibe(p, bytes({satz(QStringLiteral("W"), QStringLiteral("Hammer")),
                           satz(QStringLiteral("W"), QStringLiteral("Zange")),
                           satz(QStringLiteral("G"), QStringLiteral("Hammer"))}));
        QStringList folge;
        // The slots run directly inside the signal, so the count they note is the one valid at
        // that moment: the old reading before the change, the new one after it.
        connect(&k, &Kartei::lesungWirdErsetzt, this,
                [&] { folge << QStringLiteral("vor %1").arg(k.anzahlSaetze()); });
        connect(&k, &Kartei::lesungErsetzt, this,
                [&] { folge << QStringLiteral("nach %1").arg(k.anzahlSaetze()); });
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        // Choosing a file already replaces the reading, here an empty one by an empty one. The
        // scan then gives the second pair, from 0 to 3 records.
        QCOMPARE(folge, (QStringList{QStringLiteral("vor 0"), QStringLiteral("nach 0"),
                                     QStringLiteral("vor 0"), QStringLiteral("nach 3")}));
        // The list is ordered by object and not by place in the file. Both hammers come first, as
        // rows 0 and 1, and row 1 stands for record 2. Row and record number must not be mixed up.
        QCOMPARE(k.zeilenMitObjekt(QStringLiteral("Hammer")), (std::vector<int>{0, 1}));
        QCOMPARE(k.satzNummerIn(1), std::optional<std::uint32_t>(2));
        QCOMPARE(k.zeilenMitObjekt(QStringLiteral("hammer")), std::vector<int>{});
        // "Alles" comes first, then each category once in sorted order, although W precedes G in
        // the file.
        QCOMPARE(k.kombiEintraege(),
                 (QStringList{QStringLiteral("Alles"), QStringLiteral("G"), QStringLiteral("W")}));

        folge.clear();
        // Deleting the file also replaces the reading, so views get the same pair of signals and
        // see the count fall from 3 to 0.
        QVERIFY(k.dateiLoeschen());
        QVERIFY(!k.geladen());
        QCOMPARE(folge, (QStringList{QStringLiteral("vor 3"), QStringLiteral("nach 0")}));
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
        const QString p = m_dir.filePath(QStringLiteral("f.orb"));
        k.waehlen(p);
        const QByteArray drei = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                                       satz(QStringLiteral("B"), QStringLiteral("b")),
                                       satz(QStringLiteral("C"), QStringLiteral("c"))});
        schreibe(p, drei);
        k.einlesen(QStringLiteral("Alles"), false);
        k.satzLesen(1);

        QByteArray jetzt;
        if (aenderung == QStringLiteral("append")) {
            jetzt = drei + bytes(satz(QStringLiteral("D"), QStringLiteral("d")));
            schreibe(p, jetzt);
        } else if (aenderung == QStringLiteral("inplace")) {
            jetzt = drei;
            schreibe(p, jetzt);
        } else if (aenderung == QStringLiteral("moved")) {
            // As cp writes over a file: same inode, same length, the records one place down.
            jetzt = bytes({satz(QStringLiteral("B"), QStringLiteral("b")),
                           satz(QStringLiteral("C"), QStringLiteral("c")),
                           satz(QStringLiteral("D"), QStringLiteral("d"))});
            schreibe(p, jetzt);
        } else if (aenderung == QStringLiteral("changed")) {
            // Category and object of record 1 stay B and b. Only a comparison of the whole record,
            // not just of its names, reveals the change.
            jetzt = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                           satz(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("5,00")),
                           satz(QStringLiteral("C"), QStringLiteral("c"))});
            schreibe(p, jetzt);
        } else if (aenderung == QStringLiteral("truncate")) {
            // Record 1 is still in its place with the same bytes. The write is refused all the
            // same, because the file is shorter than the one that was read.
            jetzt = drei.left(2 * 423);
            schreibe(p, jetzt);
        } else {
            jetzt = bytes({satz(QStringLiteral("C"), QStringLiteral("c")),
                           satz(QStringLiteral("A"), QStringLiteral("a")),
                           satz(QStringLiteral("B"), QStringLiteral("b"))});
            // The rename puts another inode under the old name. It also frees the name neu.orb,
            // which anlegenNurNeu() later needs to be unused.
            const QString neu = m_dir.filePath(QStringLiteral("neu.orb"));
            schreibe(neu, jetzt);
            QVERIFY(::rename(QFile::encodeName(neu).constData(),
                             QFile::encodeName(p).constData()) == 0);
        }
        const Kartei::Schreiben s = k.schreibenUeber(
            1, form(QStringLiteral("B"), QStringLiteral("geaendert")), QDate(2020, 1, 1));
        // Compares both directions at once: a refusal where none is due fails just like a write
        // that should have been refused.
        QCOMPARE(s == Kartei::Schreiben::DateiGeaendert, abgelehnt);
        if (abgelehnt) {
            QCOMPARE(lies(p), jetzt);
            QCOMPARE(k.loeschenMarkieren(1), Kartei::Schreiben::DateiGeaendert);
            QCOMPARE(lies(p), jetzt);
        } else {
            // The object field starts 31 bytes into the record, behind the category's length byte
            // and 30 characters. The ten bytes are the length 9 and the nine letters.
            QCOMPARE(lies(p).mid(423 + 31, 10), QByteArray("\x09geaendert"));
            QCOMPARE(lies(p).size(), jetzt.size());
        }
    }

    // The listed records reach a report or an export in list order, each with its bytes,
    // wherever the pieces of the reading and its views of the file end.
    void gelisteteSaetzeInListenOrdnung_data() {
        QTest::addColumn<int>("stueck");
        QTest::addColumn<int>("fenster");
        QTest::addColumn<QString>("auswahl");
        QTest::addColumn<bool>("suche");
        QTest::addColumn<bool>("zwischen"); // a temporary file can be written
        const QString alles = QStringLiteral("Alles");
        QTest::newRow("a record a piece and a view") << 1 << 1 << alles << false << true;
        QTest::newRow("pieces and views ending apart") << 7 << 5 << alles << false << true;
        QTest::newRow("views within a page") << 16 << 3 << alles << false << true;
        QTest::newRow("views of several pages") << 16 << 40 << alles << false << true;
        QTest::newRow("the list in one piece, the file in one view")
            << 100000 << 100000 << alles << false << true;
        QTest::newRow("a category") << 5 << 1 << QStringLiteral("K1") << false << true;
        QTest::newRow("a search") << 2 << 9 << QStringLiteral("O01") << true << true;
        QTest::newRow("no temporary file, a record a piece and a view")
            << 1 << 1 << alles << false << false;
        QTest::newRow("no temporary file, pieces and views ending apart")
            << 7 << 5 << alles << false << false;
        QTest::newRow("no temporary file, views within a page")
            << 16 << 3 << alles << false << false;
        QTest::newRow("no temporary file, views of several pages")
            << 16 << 40 << alles << false << false;
        QTest::newRow("no temporary file, the list in one piece, the file in one view")
            << 100000 << 100000 << alles << false << false;
        QTest::newRow("no temporary file, a category")
            << 5 << 1 << QStringLiteral("K1") << false << false;
        QTest::newRow("no temporary file, a search")
            << 2 << 9 << QStringLiteral("O01") << true << false;
    }
    void gelisteteSaetzeInListenOrdnung() {
        QFETCH(int, stueck);
        QFETCH(int, fenster);
        QFETCH(QString, auswahl);
        QFETCH(bool, suche);
        QFETCH(bool, zwischen);
        const QString p = m_dir.filePath(QStringLiteral("reihenfolge.orb"));
        const TempOrdner temp(zwischen ? QString() : m_dir.filePath(QStringLiteral("fehlt")));
        const QByteArray inhalt = listenDatei(300);
        schreibe(p, inhalt);
        Kartei k;
        k.waehlen(p);
        k.einlesen(auswahl, suche);
        std::vector<std::uint32_t> erwartet;
        QByteArray erwarteteBytes;
        for (const Katalog::Eintrag& e : k.katalog().eintraege) {
            erwartet.push_back(e.satzNummer);
            erwarteteBytes += gezeigt(inhalt.constData() + qsizetype(e.satzNummer) * 423);
        }
        QVERIFY(erwartet.size() > 2);
        QVERIFY(!std::is_sorted(erwartet.begin(), erwartet.end()));
        k.setzeListenPuffer(std::size_t(stueck), std::size_t(fenster));
        std::vector<std::uint32_t> nummern;
        QByteArray gelesen;
        std::size_t freiBei = SIZE_MAX; // records handed on when the lock went
        k.gelisteteSaetze(
            [&](std::uint32_t nummer, const TSatz& s) {
                nummern.push_back(nummer);
                gelesen += gezeigt(reinterpret_cast<const char*>(&s));
            },
            [&] { freiBei = nummern.size(); });
        QCOMPARE(nummern, erwartet);
        QCOMPARE(gelesen, erwarteteBytes);
        // All read ahead, but where pieces are read while the list is handed on.
        const bool vorher = zwischen || erwartet.size() <= std::size_t(stueck);
        QCOMPARE(freiBei, vorher ? 0 : erwartet.size());
    }

    // A file that another program shortens while its list is read: the records handed on are
    // those the file held, none with the zeros a view shows for a page cut short, and the
    // reading fails as reading behind the end fails.
    void gelisteteSaetzeDateiGekuerzt_data() {
        QTest::addColumn<int>("ganze"); // records kept whole; -1: up to the last listed one
        QTest::addColumn<int>("rest");  // bytes of the next record kept
        QTest::addColumn<bool>("zwischen");
        for (const bool zwischen : {false, true}) {
            const char* mit = zwischen ? "sorted through a temporary file, " : "";
            QTest::addRow("%swithin the last listed record, its page kept", mit)
                << -1 << 100 << zwischen;
            QTest::addRow("%sto whole records", mit) << 40 << 0 << zwischen;
            QTest::addRow("%sto nothing", mit) << 0 << 0 << zwischen;
        }
    }
    void gelisteteSaetzeDateiGekuerzt() {
        QFETCH(int, ganze);
        QFETCH(int, rest);
        QFETCH(bool, zwischen);
        const TempOrdner temp(zwischen ? QString() : m_dir.filePath(QStringLiteral("fehlt")));
        const QString p = m_dir.filePath(QStringLiteral("gekuerzt.orb"));
        const QByteArray inhalt = listenDatei(300);
        schreibe(p, inhalt);
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        constexpr std::size_t stueck = 16;
        const auto& liste = k.katalog().eintraege;
        const auto letzter = std::max_element(liste.begin(), liste.end(), [](auto& a, auto& b) {
            return a.satzNummer < b.satzNummer;
        });
        if (ganze < 0) {
            ganze = int(letzter->satzNummer);
            // The cut record lies beyond the first piece, which is read before the cut.
            QVERIFY(letzter - liste.begin() >= qsizetype(stueck));
        }
        const qint64 laenge = qint64(ganze) * 423 + rest;
        k.setzeListenPuffer(stueck, 8);
        std::vector<std::uint32_t> nummern;
        QByteArrayList gelesen;
        int code = 0;
        try {
            k.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& s) {
                if (nummern.empty())
                    QVERIFY(::truncate(QFile::encodeName(p).constData(), laenge) == 0);
                nummern.push_back(nummer);
                gelesen.push_back(gezeigt(reinterpret_cast<const char*>(&s)));
            });
        } catch (const EAFehler& e) {
            code = e.code();
        }
        // Sorted through the temporary file, every record was read before the first was
        // handed on: the list comes whole, as the file held it.
        QCOMPARE(code, zwischen ? 0 : int(ea::LesenHinterEnde));
        QVERIFY(zwischen ? nummern.size() == liste.size() : nummern.size() < liste.size());
        for (std::size_t i = 0; i < nummern.size(); ++i) {
            QCOMPARE(gelesen.at(qsizetype(i)),
                     gezeigt(inhalt.constData() + qsizetype(nummern[i]) * 423));
            if (i >= stueck && !zwischen)
                QVERIFY((qint64(nummern[i]) + 1) * 423 <= laenge);
        }
    }

    // Another program replaces the file between the reading and the list's records (a
    // compaction, which renumbers them; a change of many, which keeps their numbers): nothing is
    // handed on under the old numbers, and read again the list is the new file's.
    void gelisteteSaetzeDateiErsetzt_data() {
        QTest::addColumn<bool>("kuerzer");
        QTest::newRow("compacted, shorter") << true;
        QTest::newRow("rewritten, same length") << false;
    }
    void gelisteteSaetzeDateiErsetzt() {
        QFETCH(bool, kuerzer);
        const QString p = m_dir.filePath(QStringLiteral("ersetzt.orb"));
        const QByteArray inhalt = listenDatei(300);
        schreibe(p, inhalt);
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        QVERIFY(!k.katalog().eintraege.empty());
        // The other program's new file, renamed over the old one.
        const QByteArray neu =
            kuerzer ? inhalt.mid(100 * 423) : QByteArray(inhalt).replace('x', 'y');
        const QString andere = m_dir.filePath(QStringLiteral("ersetzt.neu"));
        schreibe(andere, neu);
        QVERIFY(::rename(QFile::encodeName(andere).constData(), QFile::encodeName(p).constData()) ==
                0);
        int gegeben = 0;
        QVERIFY_THROWS_EXCEPTION(
            ListeVeraltet, k.gelisteteSaetze([&](std::uint32_t, const TSatz&) { ++gegeben; }));
        QCOMPARE(gegeben, 0);
        k.einlesen(QStringLiteral("Alles"), false);
        k.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& s) {
            ++gegeben;
            QCOMPARE(gezeigt(reinterpret_cast<const char*>(&s)),
                     gezeigt(neu.constData() + qsizetype(nummer) * 423));
        });
        QCOMPARE(gegeben, int(k.katalog().eintraege.size()));
    }

    // A data file's positions are 32-bit: appending or importing past 2^31 - 1 bytes is refused
    // with a message, and the file stays as it was (a sparse file stands in for 2 GB).
    void hoechstens2GB() {
        const QString p = m_dir.filePath(QStringLiteral("gross.orb"));
        // The largest whole number of records below the limit: 5,076,793 * 423 = 2,147,483,439
        // bytes. That leaves 208 bytes, so one more record of 423 goes past it.
        const qint64 voll = qint64(2147483647 / 423) * 423;
        {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(voll));
        }
        Kartei k;
        k.waehlen(p);
        // Caught by hand because the message is checked too: it must name the limit, with the
        // digits grouped by dots.
        try {
            k.anhaengen(form(QStringLiteral("A"), QStringLiteral("zu viel")), QDate(2024, 1, 1));
            QFAIL("appended past the format's limit");
        } catch (const OrvFehler& e) {
            QVERIFY(e.meldung().contains(QStringLiteral("2.147.483.647")));
        }
        QCOMPARE(QFileInfo(p).size(), voll);
        TSatz s;
        std::memset(&s, 0, sizeof s);
        QVERIFY_THROWS_EXCEPTION(OrvFehler, k.anhaengenAlle(bytes(s)));
        QCOMPARE(QFileInfo(p).size(), voll);
        // Removes the large file at once. If a check above fails, it stays until the temporary
        // folder is deleted.
        QFile::remove(p);
    }

    // A reading after the session's own write of one record, which keeps the tree of the last
    // reading and moves only that record in it, shows what a reading from scratch shows: where
    // the record keeps its names and categories and where it brings or takes away one.
    void eigenerSchreibvorgang_data() {
        QTest::addColumn<QString>("schritt");
        for (const char* s :
             {"description", "other category", "category Alles", "known object", "new object",
              "new category", "last of its category", "marked deleted", "last of its name marked",
              "restored", "appended", "undone", "undone append"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void eigenerSchreibvorgang() {
        QFETCH(QString, schritt);
        const QString p = m_dir.filePath(QStringLiteral("eigen.orb"));
        // The records are chosen for what a step leaves behind. Record 7 alone is in K and record
        // 3 alone is a Säge, while records 0 and 6 are both W with Hammer, so moving record 0
        // doesn't take Hammer out of W.
        schreibe(p, bytes({satz(QStringLiteral("W"), QStringLiteral("Hammer"), QStringLiteral("3")),
                           satz(QStringLiteral("W"), QStringLiteral("Zange"), QStringLiteral("x")),
                           satz(QStringLiteral("G"), QStringLiteral("Hammer"), QStringLiteral("2")),
                           satz(QStringLiteral("G"), QStringLiteral("Säge")),
                           satz(QStringLiteral("Alles"), QStringLiteral("Zange")),
                           geloescht(QStringLiteral("Hammer")),
                           satz(QStringLiteral("W"), QStringLiteral("Hammer")),
                           satz(QStringLiteral("K"), QStringLiteral("Zange"))}));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        // Reads the record first, since only the one shown may be overwritten. The QCOMPARE leaves
        // just this lambda when it fails.
        const auto ueber = [&](std::int64_t n, const QString& kat, const QString& obj,
                               const QString& rest = {}) {
            k.satzLesen(n);
            QCOMPARE(k.schreibenUeber(n, form(kat, obj, rest), QDate(2024, 5, 6)),
                     Kartei::Schreiben::Geschrieben);
        };
        const QString W = QStringLiteral("W"), G = QStringLiteral("G");
        const QString hammer = QStringLiteral("Hammer"), zange = QStringLiteral("Zange");
        // Each step changes the tree in its own way. Record 0 moved to G joins the Hammer already
        // there; record 1 renamed to Hammer takes the only Zange out of W; record 7 moved to W
        // makes K disappear.
        if (schritt == QStringLiteral("description"))
            ueber(1, W, zange, QStringLiteral("neu"));
        else if (schritt == QStringLiteral("other category"))
            ueber(0, G, hammer);
        else if (schritt == QStringLiteral("category Alles"))
            ueber(3, QStringLiteral("Alles"), QStringLiteral("Säge"));
        else if (schritt == QStringLiteral("known object"))
            ueber(1, W, hammer);
        else if (schritt == QStringLiteral("new object"))
            ueber(1, W, QStringLiteral("Bohrer"));
        else if (schritt == QStringLiteral("new category"))
            ueber(0, QStringLiteral("N"), hammer);
        else if (schritt == QStringLiteral("last of its category"))
            ueber(7, W, zange);
        else if (schritt == QStringLiteral("undone") ||
                 schritt == QStringLiteral("undone append")) {
            if (schritt == QStringLiteral("undone"))
                ueber(1, G, hammer);
            else
                k.anhaengen(form(G, zange), QDate(2024, 5, 6));
            // Reads between the write and its undoing, so the kept tree already contains the
            // change that rueckgaengig() must take out again.
            wieFrischGelesen(k, p);
            QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        } else if (schritt == QStringLiteral("marked deleted") ||
                   schritt == QStringLiteral("last of its name marked")) {
            // Zange lives on in records 4 and 7 when record 1 is marked. Marking record 3 removes
            // the name Säge altogether.
            const std::int64_t n = schritt == QStringLiteral("marked deleted") ? 1 : 3;
            k.satzLesen(n);
            QCOMPARE(k.loeschenMarkieren(n), Kartei::Schreiben::Geschrieben);
        } else if (schritt == QStringLiteral("restored")) {
            // The deletion mark stands where the category was, so the caller has to say which
            // category the record returns to.
            QCOMPARE(k.wiederherstellen(k.geloeschte().front(), W), Kartei::Schreiben::Geschrieben);
        } else {
            // Reached by "appended". A new row needs a branch of its own above, or it would run as
            // an append too.
            k.anhaengen(form(G, zange), QDate(2024, 5, 6));
        }
        wieFrischGelesen(k, p);
    }

    // Another program that rewrites records in place and leaves size and time as they were is
    // still seen by the next reading: the kept tree is not trusted on the file's identity alone.
    void fremdeAenderungGleicheZeit_data() {
        QTest::addColumn<QString>("kategorie");
        QTest::addColumn<QString>("objekt");
        QTest::newRow("known object, other category")
            << QStringLiteral("G") << QStringLiteral("Zange");
        QTest::newRow("other known object") << QStringLiteral("W") << QStringLiteral("Hammer");
        QTest::newRow("new object") << QStringLiteral("W") << QStringLiteral("Bohrer");
        QTest::newRow("new category") << QStringLiteral("N") << QStringLiteral("Zange");
    }
    void fremdeAenderungGleicheZeit() {
        QFETCH(QString, kategorie);
        QFETCH(QString, objekt);
        const QString p = m_dir.filePath(QStringLiteral("gleichzeitig.orb"));
        // Records 1 and 3 are equal, so W keeps its Zange whatever record 1 becomes. With "other
        // known object" the names under each category stay the same and only the list differs:
        // three hammers and one Zange.
        schreibe(p, bytes({satz(QStringLiteral("W"), QStringLiteral("Hammer")),
                           satz(QStringLiteral("W"), QStringLiteral("Zange")),
                           satz(QStringLiteral("G"), QStringLiteral("Hammer")),
                           satz(QStringLiteral("W"), QStringLiteral("Zange"))}));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        struct stat vorher {};
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &vorher), 0);
        {
            QFile f(p);
            // ReadWrite keeps the contents and the inode, where WriteOnly would empty the file.
            // The block closes the file before the times are set back, since a buffered write
            // reaching the disk later would change them again.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(423));
            QCOMPARE(f.write(bytes(satz(kategorie, objekt))), qint64(423));
        }
        // utimensat() expects the access time first and the modification time second.
        const struct timespec zeiten[2] = {vorher.st_atim, vorher.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), zeiten, 0), 0);
        struct stat nachher {};
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &nachher), 0);
        // Checks the set-up itself: if inode, size or time differed, the session could notice the
        // change by them and the test would prove nothing.
        QCOMPARE(nachher.st_ino, vorher.st_ino);
        QCOMPARE(nachher.st_size, vorher.st_size);
        QCOMPARE(nachher.st_mtim.tv_nsec, vorher.st_mtim.tv_nsec);
        wieFrischGelesen(k, p);
    }

    // A new file is empty; one that appeared meanwhile is never emptied.
    void anlegenNurNeu() {
        Kartei k;
        const QString p = m_dir.filePath(QStringLiteral("neu.orb"));
        // Creates the file and also makes it the session's current one, as the name below shows.
        k.anlegen(p);
        QCOMPARE(lies(p), QByteArray());
        QCOMPARE(k.dateiName(), p);
        schreibe(p, "daten");
        // The path is now taken by a file with contents. anlegen() has to fail instead of opening
        // it in a way that truncates it.
        QVERIFY_THROWS_EXCEPTION(EAFehler, k.anlegen(p));
        QCOMPARE(lies(p), QByteArray("daten"));
    }
};

// The tests need an event loop's application object but no display, so they run without a window
// system. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestKartei)
#include "tst_kartei.moc"
