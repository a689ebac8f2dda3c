#include "Fixtures.h"
#include "datafile/DateiBefehle.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"
#include "datafile/Journal.h"
#include "datafile/SatzDatei.h"
#include "editing/Kartei.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace fixture;

namespace {

// Records with a date, their last field: a record torn at a sector differs from both.
TSatz mitDatum(const QString& kategorie, const QString& objekt, const QString& datum) {
    return satz({kategorie, objekt, {}, {}, {}, {}, {}, datum});
}

QByteArray drei() {
    const QString d = QStringLiteral("02.02.2024");
    return bytes({mitDatum(QStringLiteral("A"), QStringLiteral("r0"), d),
                  mitDatum(QStringLiteral("Elektrowerkzeug Garage"), QStringLiteral("r1"), d),
                  mitDatum(QStringLiteral("B"), QStringLiteral("r2"), d)});
}

const TSatz neuerSatz =
    mitDatum(QStringLiteral("Neu"), QStringLiteral("Eingefügt"), QStringLiteral("01.01.2025"));

// Writes `satz` at record `nummer` (at the end: appends) the way a command does, and returns the
// journal it wrote on the way, as the recorder of the file layer saw it.
QByteArray schreibeUndHoleJournal(const QString& pfad, std::int64_t nummer) {
    QByteArray journal;
    QString journalPfad = journal::pfadFuer(pfad);
    int journalFd = -1;
    dateisystem::protokoll::aufzeichnen([&](const dateisystem::protokoll::Aufruf& a) {
        if (a.art == dateisystem::protokoll::Art::Oeffnen)
            journalFd = a.pfad == journalPfad ? a.fd : (a.fd == journalFd ? -1 : journalFd);
        else if (a.art == dateisystem::protokoll::Art::Schreiben && a.fd == journalFd)
            journal = a.daten;
    });
    SatzDatei d;
    d.zuweisen(pfad);
    d.oeffnen(SatzDatei::Sperre::Schreiben);
    d.suchen(nummer);
    d.schreiben(neuerSatz);
    d.schliessen();
    dateisystem::protokoll::aufzeichnen({});
    return journal;
}

// Opens the file as a reading command does; false when that failed.
bool oeffneLesend(const QString& pfad) {
    try {
        SatzDatei d;
        d.zuweisen(pfad);
        d.oeffnen(SatzDatei::Sperre::Lesen);
        d.schliessen();
        return true;
    } catch (const EAFehler&) {
        return false;
    }
}

} // namespace

// The journal of record writes: what a power cut leaves is undone at the next open, and a
// journal that does not belong to the file, or that the user may not touch, never makes the
// file worse. Appends leave no partial record and refuse one at the end.
class TestJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { dateisystem::fehler::aus(); }

    // A journal found at the open, with the data file as a power cut may leave it.
    void zurueckrollen_data() {
        QTest::addColumn<qint64>("nummer");        // record written: 1 in place, 3 appended
        QTest::addColumn<QByteArray>("zerrissen"); // how the data file lies at the cut
        QTest::addColumn<int>("journalArt");       // 0 whole, 1 torn, 2 of another file
        QTest::addColumn<bool>("neuErwartet");     // the write stands (else: old bytes back)
        const QByteArray alt = drei();
        QByteArray halb = alt; // first sector of record 1 new, the rest old
        std::memcpy(halb.data() + 423, &neuerSatz, 512 - 423);
        QByteArray neu = alt;
        std::memcpy(neu.data() + 423, &neuerSatz, 423);
        const QByteArray nullen = alt + QByteArray(423, '\0');
        const QByteArray angehaengt = alt + bytes(neuerSatz);
        QTest::newRow("in place, torn at a sector") << qint64(1) << halb << 0 << false;
        QTest::newRow("in place, not yet written") << qint64(1) << alt << 0 << false;
        QTest::newRow("in place, landed") << qint64(1) << neu << 0 << true;
        QTest::newRow("append, size without data") << qint64(3) << nullen << 0 << false;
        QTest::newRow("append, partial record")
            << qint64(3) << alt + bytes(neuerSatz).left(155) << 0 << false;
        QTest::newRow("append, landed") << qint64(3) << angehaengt << 0 << true;
        // A torn journal: its data write never started, so the file is left as it lies.
        QTest::newRow("torn journal") << qint64(1) << alt << 1 << false;
        // A journal beside a copy of the file belongs to the original: not applied.
        QTest::newRow("another file's journal") << qint64(1) << halb << 2 << true;
    }
    void zurueckrollen() {
        QFETCH(qint64, nummer);
        QFETCH(QByteArray, zerrissen);
        QFETCH(int, journalArt);
        QFETCH(bool, neuErwartet);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        schreibe(p, drei());
        QByteArray j = schreibeUndHoleJournal(p, nummer);
        QVERIFY(!j.isEmpty());
        QVERIFY(!journal::vorhanden(p)); // a finished write leaves none
        if (journalArt == 1)
            j.chop(3);
        if (journalArt == 2) {
            // The same bytes in another file (another inode), as a copy of the folder makes.
            QVERIFY(QFile::rename(p, p + QStringLiteral(".original")));
        }
        schreibe(p, zerrissen);
        schreibe(journal::pfadFuer(p), j);
        QVERIFY(oeffneLesend(p));
        QVERIFY(!journal::vorhanden(p));
        QCOMPARE(lies(p), neuErwartet ? zerrissen : drei());
        QVERIFY(oeffneLesend(p)); // a second open finds nothing more to do
        QCOMPARE(lies(p), neuErwartet ? zerrissen : drei());
    }

    // Where the user may not write the folder, the journal cannot be removed: the file is put
    // back and listed all the same, and the journal stays for one who may remove it. Meanwhile
    // no write can replace it, so it never undoes a later write.
    void ordnerNurLesbar() {
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        schreibe(p, drei());
        const QByteArray j = schreibeUndHoleJournal(p, 1);
        QByteArray halb = drei();
        std::memcpy(halb.data() + 423, &neuerSatz, 512 - 423);
        schreibe(p, halb);
        schreibe(journal::pfadFuer(p), j);
        QVERIFY(::chmod(QFile::encodeName(p).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        const int c = alsNutzer([&] {
            Kartei k;
            k.waehlen(p);
            try {
                k.einlesen(QStringLiteral("Alles"), false);
                if (k.katalog().eintraege.size() != 3)
                    return 2;
                k.satzLesen(0);
                k.schreibenUeber(0, satzTexte(neuerSatz), QDate(2025, 1, 1));
                return 3; // a write without a journal
            } catch (const EAFehler& e) {
                return e.code() == ea::ZugriffVerweigert ? 0 : 4;
            }
        });
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QCOMPARE(c, 0);
        QCOMPARE(lies(p), drei());
        QVERIFY(journal::vorhanden(p));
        QVERIFY(oeffneLesend(p));
        QCOMPARE(lies(p), drei());
        QVERIFY(!journal::vorhanden(p));
    }

    // A write whose flush fails (a full disk, an I/O error) is undone at once: an append
    // leaves no partial record, a write in place no mixed one. Where even that fails, the
    // journal stays and the next open decides: the record landed whole, so it stands. A write
    // whose journal cannot be removed after it is undone too, as the failure says.
    void fehlschlagRolltZurueck_data() {
        QTest::addColumn<qint64>("nummer");
        QTest::addColumn<bool>("auchDanach");  // every later call fails too
        QTest::addColumn<int>("nachDemFlush"); // the failing call, counted from the data's flush
        QTest::newRow("append") << qint64(3) << false << 0;
        QTest::newRow("write in place") << qint64(1) << false << 0;
        QTest::newRow("append, undo fails too") << qint64(3) << true << 0;
        QTest::newRow("append, its journal not removable") << qint64(3) << false << 1;
        QTest::newRow("write in place, its journal not removable") << qint64(1) << false << 1;
    }
    void fehlschlagRolltZurueck() {
        QFETCH(qint64, nummer);
        QFETCH(bool, auchDanach);
        QFETCH(int, nachDemFlush);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        const auto schreibeSatz = [&](long fehlerBei) {
            schreibe(p, drei());
            SatzDatei d;
            d.zuweisen(p);
            d.oeffnen(SatzDatei::Sperre::Schreiben);
            d.suchen(nummer);
            if (fehlerBei > 0)
                dateisystem::fehler::einspeisen(fehlerBei, ENOSPC, auchDanach);
            else
                dateisystem::fehler::aus();
            int code = 0;
            try {
                d.schreiben(neuerSatz);
            } catch (const EAFehler& e) {
                code = e.code();
            }
            dateisystem::fehler::aus();
            d.schliessen();
            return code;
        };
        // Which of the write's calls flushes the data: counted in a run without faults.
        long flush = 0;
        int datenFd = -1;
        dateisystem::protokoll::aufzeichnen([&](const dateisystem::protokoll::Aufruf& a) {
            if (a.art == dateisystem::protokoll::Art::Schreiben && a.pos == nummer * 423)
                datenFd = a.fd;
            else if (a.art == dateisystem::protokoll::Art::Synchronisieren && a.fd == datenFd &&
                     flush == 0)
                flush = dateisystem::fehler::aufrufe();
        });
        QCOMPARE(schreibeSatz(0), 0);
        dateisystem::protokoll::aufzeichnen({});
        QVERIFY(flush > 0);
        QByteArray neu = drei();
        neu.resize(std::max<qsizetype>(neu.size(), (nummer + 1) * 423));
        std::memcpy(neu.data() + nummer * 423, &neuerSatz, 423);

        QCOMPARE(schreibeSatz(flush + nachDemFlush), ea::ZuWenigSpeicher);
        QCOMPARE(journal::vorhanden(p), auchDanach || nachDemFlush > 0);
        QCOMPARE(lies(p), auchDanach ? neu : drei());
        QVERIFY(oeffneLesend(p));
        QCOMPARE(lies(p), auchDanach ? neu : drei());
        QVERIFY(!journal::vorhanden(p));
    }

    // A file that ends in a partial record takes no new record behind it: that record would
    // be read shifted by the partial one's bytes.
    void anhaengenHinterTeilsatz() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        const QByteArray inhalt = drei() + QByteArray(101, 'x');
        schreibe(p, inhalt);
        Kartei k;
        k.waehlen(p);
        try {
            k.anhaengen(
                SatzTexte{
                    QStringLiteral("Neu"), QStringLiteral("Eingefügt"), {}, {}, {}, {}, {}, {}},
                QDate(2025, 1, 1));
            QFAIL("appended behind a partial record");
        } catch (const OrvFehler& e) {
            QCOMPARE(e.meldung(), QStringLiteral("unvollständiger Satz am Ende (101 Bytes): "
                                                 "orv-kartei reparieren behebt ihn"));
        }
        QCOMPARE(lies(p), inhalt);
        QVERIFY(!journal::vorhanden(p));
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
