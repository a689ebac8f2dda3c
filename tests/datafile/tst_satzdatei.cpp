/*
 * Tests reading and writing files of fixed 423-byte records through SatzDatei, and how failures
 * come out as numeric codes and German messages. Most tests plant a file with schreibe(), drive a
 * SatzDatei from zuweisen() through oeffnen() or erzeugen() to the record calls, then compare the
 * raw bytes from lies() or the code caught by code(). Failures that are hard to provoke come from
 * dateisystem::fehler, a switch shared by the whole process that has to be armed right before the
 * call meant to fail. Refused access is tested through alsNutzer().
 */
#include "Fixtures.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace fixture;

namespace {

// Runs f and returns the channel's error code, or 0 when nothing was thrown.
template <typename F> int code(F&& f) {
    // The result of f is dropped, so a call that returns a value can be checked for its failure
    // too. Only EAFehler is turned into a number; another exception type passes through and fails
    // the test in Qt Test.
    try {
        f();
    } catch (const EAFehler& e) {
        return e.code();
    }
    return 0;
}

} // namespace

// One temporary folder serves the whole run, so files left by one test are still there for the
// next. A new test needs a file name of its own, or must write the content it expects first.
class TestSatzDatei : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString pfad(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function and data row. A failed
    // QCOMPARE returns from the test at once, possibly with an injected failure still armed, which
    // would then hit a file call of the next test.
    void init() { dateisystem::fehler::aus(); }
    void cleanup() { dateisystem::fehler::aus(); }

    void meldungen_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("2") << 2 << QStringLiteral("Datei nicht gefunden");
        QTest::newRow("3") << 3 << QStringLiteral("Ungültiger Dateiname");
        QTest::newRow("4") << 4 << QStringLiteral("Zu viele geöffnete Dateien");
        QTest::newRow("5") << 5 << QStringLiteral("Dateizugriff verweigert");
        QTest::newRow("100") << 100 << QStringLiteral("Versuch hinter dem Dateiende zu lesen");
        QTest::newRow("101") << 101 << QStringLiteral("Zu wenig Speicherplatz");
        // Codes without a wording of their own fall back to the general text with the number in
        // it, as this row and the next one show.
        QTest::newRow("103") << 103 << QStringLiteral("E/A-Fehler 103");
        QTest::newRow("36") << 36 << QStringLiteral("E/A-Fehler 36");
    }
    void meldungen() {
        QFETCH(int, code);
        QFETCH(QString, meldung);
        QCOMPARE(EAFehler(code).meldung(), meldung);
    }

    void errnoZuordnung_data() {
        QTest::addColumn<int>("fehlerNummer");
        QTest::addColumn<int>("code");
        QTest::newRow("EMFILE") << EMFILE << 4;
        QTest::newRow("ENFILE") << ENFILE << 4;
        QTest::newRow("EACCES") << EACCES << 5;
        QTest::newRow("EPERM") << EPERM << 5;
        QTest::newRow("EROFS") << EROFS << 5;
        QTest::newRow("ENOSPC") << ENOSPC << 101;
        QTest::newRow("EDQUOT") << EDQUOT << 101;
        QTest::newRow("ENOTDIR") << ENOTDIR << 3;
        // An errno without a mapping comes back unchanged, so the code expected here is the errno
        // itself.
        QTest::newRow("EISDIR") << EISDIR << EISDIR;
    }
    void errnoZuordnung() {
        QFETCH(int, fehlerNummer);
        QFETCH(int, code);
        // The path goes in beside the errno because open() reports ENOENT both for a missing file
        // and for a missing folder, which fehlendeDateiUndOrdner() expects as 2 and 3. Here the
        // folder exists and x does not.
        QCOMPARE(eaCodeFuerErrno(fehlerNummer, m_dir.path() + QStringLiteral("/x")), code);
    }

    void eaFehlerIstKeinZugriffsproblem() {
        try {
            // EIO has the value 5 on Linux, the same number as the code for refused access. The
            // number alone cannot tell them apart, so the test compares the message, which must be
            // the general one and not "Dateizugriff verweigert".
            wirfErrno(EIO);
            QFAIL("no error");
        } catch (const EAFehler& e) {
            QCOMPARE(e.meldung(), QStringLiteral("E/A-Fehler 5"));
        }
    }

    void leereDatei() {
        schreibe(pfad(QStringLiteral("leer.orb")), {});
        SatzDatei d;
        d.zuweisen(pfad(QStringLiteral("leer.orb")));
        d.oeffnen();
        QCOMPARE(d.anzahl(), 0);
        QVERIFY(d.ende());
        d.schliessen();
        QVERIFY(!d.istOffen());
    }

    void hundertBytes() {
        const QByteArray inhalt(100, 'q');
        schreibe(pfad(QStringLiteral("kurz.orb")), inhalt);
        SatzDatei d;
        d.zuweisen(pfad(QStringLiteral("kurz.orb")));
        d.oeffnen();
        QCOMPARE(d.anzahl(), 0);
        // anzahl() counts whole records, 100 / 423 = 0, while ende() looks at bytes: 100 are still
        // unread. A file can therefore hold no record and yet not be at its end.
        QVERIFY(!d.ende());
        TSatz s;
        // The known filler shows which bytes lesen() touched: 100 from the file, and 423 - 100 =
        // 323 that must still be 'v'.
        std::memset(&s, 'v', sizeof s);
        QCOMPARE(code([&] { d.lesen(s); }), 100);
        // The partial bytes come first, the rest of the buffer keeps what it held.
        QCOMPARE(bytes(s).left(100), inhalt);
        QCOMPARE(bytes(s).mid(100), QByteArray(323, 'v'));
    }

    void fuenfSaetzeUndRest() {
        const QByteArray saetze = bytes({satz(QStringLiteral("A"), QStringLiteral("a0")),
                                         satz(QStringLiteral("A"), QStringLiteral("a1")),
                                         satz(QStringLiteral("A"), QStringLiteral("a2")),
                                         satz(QStringLiteral("A"), QStringLiteral("a3")),
                                         satz(QStringLiteral("A"), QStringLiteral("a4"))});
        const QByteArray rest(100, '\x7f');
        const QString p = pfad(QStringLiteral("rest.orb"));
        schreibe(p, saetze + rest);

        SatzDatei d;
        d.zuweisen(p);
        d.oeffnen();
        QCOMPARE(d.anzahl(), 5);
        TSatz s{};
        int gelesen = 0;
        const int c = code([&] {
            // The loop cannot end through ende(): after five records 100 bytes remain, so a sixth
            // lesen() is tried and throws 100. The counter is raised after the read, so it stays
            // at 5.
            while (!d.ende()) {
                d.lesen(s);
                ++gelesen;
            }
        });
        QCOMPARE(gelesen, 5);
        QCOMPARE(c, 100);
        QCOMPARE(bytes(s).left(100), rest);

        // Appending writes over the partial record: six whole records again.
        d.oeffnen();
        // anzahl() leaves the partial record out, so this seeks to 5 * 423 = 2115, where the
        // partial one starts. The new record covers its 100 bytes and ends the file at 6 * 423 =
        // 2538.
        d.suchen(d.anzahl());
        const TSatz neu = satz(QStringLiteral("B"), QStringLiteral("neu"));
        d.schreiben(neu);
        d.schliessen();
        QCOMPARE(lies(p), saetze + bytes(neu));
    }

    void blockLesenHaeltVorTeilsatz() {
        const QString p = pfad(QStringLiteral("block.orb"));
        schreibe(p, bytes({satz(QStringLiteral("A"), QStringLiteral("x")),
                           satz(QStringLiteral("A"), QStringLiteral("y"))}) +
                        QByteArray(7, 'r'));
        SatzDatei d;
        d.zuweisen(p);
        d.oeffnen();
        QByteArray puffer(10 * int(SatzGroesse), 0);
        // There is room for ten records but the file has two and 7 bytes. A block read reports the
        // whole records it got and does not throw for the rest.
        QCOMPARE(d.lesenBlock(puffer.data(), 10), std::size_t(2));
        QVERIFY(!d.ende());
        // With just a partial record ahead the result is 0 although ende() is false, so a loop
        // over lesenBlock() must stop at 0 and not wait for ende(). The position stays before the
        // 7 bytes, which is why the following lesen() still delivers them and fails with 100.
        QCOMPARE(d.lesenBlock(puffer.data(), 10), std::size_t(0));
        TSatz s{};
        QCOMPARE(code([&] { d.lesen(s); }), 100);
        QCOMPARE(bytes(s).left(7), QByteArray(7, 'r'));
    }

    // Records read out of order through the view of the file: the same bytes as lesen(), the
    // position untouched; and when another program shortens the file under the view, a record
    // that is gone fails as lesen() fails (no crash on the page that went, no zeros for a record
    // cut off within the last page), while the records still there read on.
    void lesenAnUeberDieAnsicht() {
        const QString p = pfad(QStringLiteral("ansicht.orb"));
        QByteArray inhalt;
        for (int i = 0; i < 40; ++i) // ten pages and more
            inhalt += bytes(satz(QStringLiteral("K"), QStringLiteral("Objekt%1").arg(i)));
        schreibe(p, inhalt);
        SatzDatei d;
        d.zuweisen(p);
        d.oeffnen(SatzDatei::Sperre::Lesen);
        TSatz s{};
        // The order jumps from the last record to the first and back, so a read that relied on the
        // position left by the previous one would give the wrong bytes.
        for (const int n : {39, 0, 17, 38}) {
            d.lesenAn(n, s);
            QCOMPARE(bytes(s), inhalt.mid(n * int(SatzGroesse), int(SatzGroesse)));
        }
        QCOMPARE(d.position(), 0);
        // Leaves 3 * 423 = 1269 bytes. With pages of 4096 bytes, records 39 and 20 start at 16497
        // and 8460, past the last page left, where touching a mapping raises SIGBUS. Record 5
        // starts at 2115, inside that page, where a mapping would show zeros.
        QVERIFY(::truncate(QFile::encodeName(p).constData(), 3 * qint64(SatzGroesse)) == 0);
        for (const int n : {39, 20, 5}) // beyond the pages left, and within the last one
            QCOMPARE(code([&] { d.lesenAn(n, s); }), 100);
        d.lesenAn(2, s);
        QCOMPARE(bytes(s), inhalt.mid(2 * int(SatzGroesse), int(SatzGroesse)));
    }

    // A file too large for a view to stay small is read record by record from the system: the
    // same records out of file order, the position untouched, while the process's memory does
    // not grow with the file (a view would keep the page of every record read, and the pages
    // the system maps around it).
    void lesenAnGrosseDatei() {
        const QString p = pfad(QStringLiteral("gross.orb"));
        constexpr qint64 anzahl = 330000; // about 140 MB, with holes
        const std::array<qint64, 3> beschrieben{0, 200000, anzahl - 1};
        {
            // resize() sets the length without writing data, so the file takes little disk space
            // and unwritten records read as zeros. The block ends before the file is opened below,
            // so QFile has flushed and closed by then.
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(anzahl * qint64(SatzGroesse)));
            for (const qint64 n : beschrieben) {
                QVERIFY(f.seek(n * qint64(SatzGroesse)));
                f.write(bytes(satz(QStringLiteral("K"), QStringLiteral("Objekt%1").arg(n))));
            }
        }
        // Takes the number from the VmRSS line of /proc/self/status, which is in KB: the text
        // after the six characters of the name, trimmed, up to the next blank. It gives -1 when
        // the file or the line is missing, which the check of vorher catches.
        const auto residentKb = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return qint64(-1);
            for (const QByteArray& z : status.readAll().split('\n'))
                if (z.startsWith("VmRSS:"))
                    return z.mid(6).trimmed().split(' ').value(0).toLongLong();
            return qint64(-1);
        };
        SatzDatei d;
        d.zuweisen(p);
        d.setzeNurLesen(true);
        d.oeffnen(SatzDatei::Sperre::Lesen);
        const qint64 vorher = residentKb();
        QVERIFY(vorher > 0);
        TSatz s{};
        // Steps of 97 * 423 = 41031 bytes, about 3400 reads from the end to the start, touch the
        // whole length of the file. The growth allowed below is 32 MB, well under the file's 140
        // MB.
        for (qint64 n = anzahl - 1; n >= 0; n -= 97)
            d.lesenAn(n, s);
        const qint64 gewachsen = residentKb() - vorher;
        QVERIFY2(gewachsen < 32 * 1024,
                 qPrintable(QString::number(gewachsen) + QStringLiteral(" KB")));
        for (const qint64 n : {beschrieben[2], beschrieben[0], beschrieben[1]}) {
            d.lesenAn(n, s);
            QCOMPARE(feldText(s, Feld::Objekt), QStringLiteral("Objekt%1").arg(n));
        }
        QCOMPARE(d.position(), 0);
        // Indexes start at 0, so anzahl is the first one past the end.
        QCOMPARE(code([&] { d.lesenAn(anzahl, s); }), 100);
    }

    void suchenHinterDasEnde() {
        const QString p = pfad(QStringLiteral("seek.orb"));
        schreibe(p, bytes(satz(QStringLiteral("A"), QStringLiteral("a"))));
        SatzDatei d;
        d.zuweisen(p);
        d.oeffnen();
        // Seeking past the end is no error in itself. ende() is then true and a read fails with
        // 100, while a write at index 3 extends the one-record file to four records, 4 * 423 =
        // 1692 bytes, with a gap at 1 and 2.
        d.suchen(3);
        QVERIFY(d.ende());
        TSatz s{};
        QCOMPARE(code([&] { d.lesen(s); }), 100);
        d.oeffnen();
        d.suchen(3);
        d.schreiben(satz(QStringLiteral("B"), QStringLiteral("b")));
        QCOMPARE(d.anzahl(), 4);
        d.schliessen();
        QCOMPARE(lies(p).size(), 4 * 423);
    }

    void satzDreiMarkieren() {
        const QString p = pfad(QStringLiteral("mark.orb"));
        QByteArray vorher;
        for (int i = 0; i < 5; ++i)
            vorher += bytes(satz(QStringLiteral("Werkzeug"), QStringLiteral("Objekt %1").arg(i)));
        schreibe(p, vorher);

        SatzDatei d;
        TSatz s{};
        d.zuweisen(p);
        d.oeffnen();
        d.suchen(3);
        d.lesen(s);
        d.schliessen();
        markiereGeloescht(s);
        d.oeffnen();
        d.suchen(3);
        d.schreiben(s);
        d.schliessen();

        QByteArray erwartet = vorher;
        // Record 3 starts at 3 * 423 = 1269. Marking changes its first four bytes alone; the rest
        // of the record and its neighbours must stay byte for byte.
        erwartet[1269] = 0x03;
        erwartet[1270] = 0x7E;
        erwartet[1271] = 0x4C;
        erwartet[1272] = 0x7E;
        QCOMPARE(lies(p), erwartet);
    }

    void erzeugenLeertDatei() {
        const QString p = pfad(QStringLiteral("neu.orb"));
        schreibe(p, QByteArray(1000, 'a'));
        SatzDatei d;
        d.zuweisen(p);
        d.erzeugen();
        QCOMPARE(d.anzahl(), 0);
        d.schliessen();
        QCOMPARE(QFileInfo(p).size(), 0);
    }

    void fehlendeDateiUndOrdner() {
        SatzDatei d;
        d.zuweisen(pfad(QStringLiteral("fehlt.orb")));
        QCOMPARE(code([&] { d.oeffnen(); }), 2);
        d.zuweisen(pfad(QStringLiteral("kein/ordner.orb")));
        QCOMPARE(code([&] { d.oeffnen(); }), 3);
        QCOMPARE(code([&] { d.erzeugen(); }), 3);
        // A file where a folder is expected.
        schreibe(pfad(QStringLiteral("datei")), "x");
        d.zuweisen(pfad(QStringLiteral("datei/unter.orb")));
        QCOMPARE(code([&] { d.oeffnen(); }), 3);
        d.zuweisen(QString());
        QCOMPARE(code([&] { d.oeffnen(); }), 3);
    }

    void nichtOffen() {
        SatzDatei d;
        TSatz s{};
        // Neither a name nor an open file is set, and each of these calls must throw 103,
        // schliessen() included, so closing twice is an error as well.
        QCOMPARE(code([&] { d.suchen(0); }), 103);
        QCOMPARE(code([&] { d.anzahl(); }), 103);
        QCOMPARE(code([&] { d.ende(); }), 103);
        QCOMPARE(code([&] { d.lesen(s); }), 103);
        QCOMPARE(code([&] { d.schreiben(s); }), 103);
        QCOMPARE(code([&] { d.schliessen(); }), 103);
    }

    // Root may open any file for writing, so these cases run as an unprivileged user.
    void zugriffVerweigert_data() {
        QTest::addColumn<int>("modus");
        QTest::newRow("write-protected 0444") << 0444;
        QTest::newRow("unreadable 0000") << 0000;
        // Writing is allowed here and both calls are still refused, so oeffnen() and erzeugen()
        // need read access too.
        QTest::newRow("write-only 0222") << 0222;
    }
    void zugriffVerweigert() {
        QFETCH(int, modus);
        QTemporaryDir offen;
        // QTemporaryDir creates its folder for the owner alone. Without 0755 the unprivileged user
        // could not reach the file at all, and the code 5 would come from the folder instead of
        // the file's mode.
        QVERIFY(::chmod(QFile::encodeName(offen.path()).constData(), 0755) == 0);
        const QString p = offen.filePath(QStringLiteral("geschuetzt.orb"));
        const QByteArray inhalt = bytes(satz(QStringLiteral("A"), QStringLiteral("a")));
        schreibe(p, inhalt);
        QVERIFY(::chmod(QFile::encodeName(p).constData(), mode_t(modus)) == 0);
        const int c = alsNutzer([&] {
            SatzDatei d;
            d.zuweisen(p);
            const int a = code([&] { d.oeffnen(); });
            const int b = code([&] { d.erzeugen(); });
            // alsNutzer() hands back a single int, so both codes are folded into one: 0 when each
            // was 5.
            return a == 5 && b == 5 ? 0 : 1;
        });
        QCOMPARE(c, 0);
        // The refused erzeugen() must not have emptied the file first.
        QCOMPARE(lies(p), inhalt);

        // A folder that cannot be written: a new file cannot be created there.
        QVERIFY(::chmod(QFile::encodeName(offen.path()).constData(), 0555) == 0);
        const QString neu = offen.filePath(QStringLiteral("neu.orb"));
        QCOMPARE(alsNutzer([&] {
                     SatzDatei d;
                     d.zuweisen(neu);
                     return code([&] { d.erzeugen(); });
                 }),
                 5);
        QVERIFY(!QFileInfo::exists(neu));
        // Write permission has to come back, or an ordinary user's QTemporaryDir could not delete
        // the file inside when it goes out of scope.
        QVERIFY(::chmod(QFile::encodeName(offen.path()).constData(), 0755) == 0);
    }

    void schreibfehlerUndSync() {
        const QString p = pfad(QStringLiteral("fehler.orb"));
        schreibe(p, {});
        SatzDatei d;
        d.zuweisen(p);
        d.oeffnen();
        // Armed after oeffnen(), so that the first call to fail is the one made by schreiben();
        // armed earlier, it would hit the open.
        dateisystem::fehler::einspeisen(1, ENOSPC);
        QCOMPARE(code([&] { d.schreiben(satz(QStringLiteral("A"), QStringLiteral("a"))); }), 101);
        dateisystem::fehler::aus();

        // A failed flush at close is an error, never a silent success.
        d.oeffnen();
        d.schreiben(satz(QStringLiteral("A"), QStringLiteral("a")));
        // Armed after the write has gone through, so the failure falls into schliessen(). The
        // error is reported, yet the file counts as closed afterwards, so a caller must not close
        // it again.
        dateisystem::fehler::einspeisen(1, EIO);
        QCOMPARE(code([&] { d.schliessen(); }), EIO);
        QVERIFY(!d.istOffen());
    }

    void zuVieleDateien() {
        schreibe(pfad(QStringLiteral("f.orb")), {});
        SatzDatei d;
        d.zuweisen(pfad(QStringLiteral("f.orb")));
        // Injecting EMFILE spares the test from really using up the process's descriptors.
        // cleanup() switches the failure off again.
        dateisystem::fehler::einspeisen(1, EMFILE);
        QCOMPARE(code([&] { d.oeffnen(); }), 4);
    }
};

// The guiless main sets up a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSatzDatei)
#include "tst_satzdatei.moc"
