/*
 * Drives two programs, a helper and orv-kartei, as child processes and checks what is left on disk
 * when they are killed, run out of space or report success. The kill tests fill an abbruch::Fall
 * with the command, the watched file, a callback that restores the starting files and the command
 * for the next start, then hand it to toeteBeiJedemAufruf, which returns the number of kills. Data
 * functions supply the commands; work on shared files happens in temporary folders made per row.
 * The durability test instead parses an strace log into an ordered list of flushes and renames.
 * Tests that need strace skip themselves when it is missing.
 */
#include "Abbruch.h"
#include "Fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <unistd.h>

using namespace fixture;

namespace {

// ORV_BEFEHL and ORV_KARTEI have to be defined as string literals by the build, since
// QStringLiteral accepts nothing else.
const QString helfer = QStringLiteral(ORV_BEFEHL);

// Four records numbered from 0, with number 2 deleted, so the live ones are 0, 1 and 3. Category A
// matches r0 and r1, B matches r3. The command lines further down rely on these positions and
// names, so a change here shifts what they select.
QByteArray vier() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("r0")),
                  satz(QStringLiteral("A"), QStringLiteral("r1")), geloescht(),
                  satz(QStringLiteral("B"), QStringLiteral("r3"))});
}

} // namespace

// The writer killed at each of its file calls, and a real full disk: the data file is always
// the old or the new one, and work files left by a killed writer go at the next start.
class TestAbbruch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // mitZiel has to fit the command: true passes a second path and moves the watched file, the
    // watched folder and the neighbour file to the target's folder. With false the data file
    // itself is watched.
    void getoetetBeiJedemAufruf_data() {
        QTest::addColumn<QString>("befehl");
        QTest::addColumn<bool>("mitZiel");
        QTest::newRow("create") << QStringLiteral("anlegen") << false;
        QTest::newRow("append") << QStringLiteral("anhaengen") << false;
        QTest::newRow("write in place") << QStringLiteral("schreiben") << false;
        QTest::newRow("mark deleted") << QStringLiteral("markieren") << false;
        QTest::newRow("compaction") << QStringLiteral("verdichten") << false;
        QTest::newRow("save as") << QStringLiteral("kopieren") << true;
        QTest::newRow("PDF report") << QStringLiteral("bericht") << true;
        QTest::newRow("delete file") << QStringLiteral("loeschen") << false;
        QTest::newRow("change many") << QStringLiteral("mehrere") << false;
        QTest::newRow("stocktaking state") << QStringLiteral("inventurstand") << true;
        QTest::newRow("stocktaking protocol") << QStringLiteral("inventurprotokoll") << true;
        QTest::newRow("stocktaking CSV") << QStringLiteral("inventurcsv") << true;
        QTest::newRow("stocktaking: missing deleted")
            << QStringLiteral("inventurloeschen") << false;
        QTest::newRow("stocktaking: places set") << QStringLiteral("inventurorte") << false;
    }
    void getoetetBeiJedemAufruf() {
        QFETCH(QString, befehl);
        QFETCH(bool, mitZiel);
        // An empty string means strace can be used; any other text is the reason shown for the
        // skip.
        if (const QString grund = abbruch::straceFehlt(); !grund.isEmpty())
            QSKIP(qPrintable(grund));
        QTemporaryDir dir;
        // The target of Save as lies in a folder of its own: whatever a killed copy leaves
        // there must go at the next start, although that folder's file is never opened.
        QTemporaryDir zielOrdner;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        const QString ziel = zielOrdner.filePath(QStringLiteral("ziel.orb"));
        // Both operands are lvalues of the same type, so the conditional picks one folder without
        // copying it; a QTemporaryDir cannot be copied.
        const QString nachbar =
            (mitZiel ? zielOrdner : dir).filePath(QStringLiteral("nachbar.orb"));
        QStringList args{befehl, p};
        if (mitZiel)
            args << ziel;
        // Puts both folders back to the same starting state, so that what one killed run leaves
        // does not leak into the next. QDir::Hidden is needed because journal and work files begin
        // with a dot and would otherwise be missing from the listing. The lambda holds references
        // to the locals, so it may only be called while this test function is running.
        const auto vorbereiten = [&] {
            for (QTemporaryDir* d : {&dir, &zielOrdner})
                for (const QString& n : QDir(d->path()).entryList(QDir::Files | QDir::Hidden))
                    QFile::remove(d->filePath(n));
            // Creating a file has to start from no file at all; there the old state is an absent
            // data file.
            if (befehl != QStringLiteral("anlegen"))
                schreibe(p, vier());
            // The target already exists, so the command has to replace something and the old
            // content can be told from the new.
            if (mitZiel)
                schreibe(ziel, "alter Inhalt");
            // Shares the folder and the .orb suffix with the watched file but is no argument of
            // the command, so the command has no reason to touch it.
            schreibe(nachbar, "gehoert dem Nutzer");
        };
        abbruch::Fall fall;
        fall.programm = helfer;
        fall.args = args;
        fall.beobachtet = mitZiel ? ziel : p;
        fall.ordner = mitZiel ? zielOrdner.path() : dir.path();
        fall.vorbereiten = vorbereiten;
        fall.start = {QStringLiteral("start"), p};
        // The record writes: their day's copy, written before the record and flushed after it,
        // must outlive a kill between the two.
        fall.kopieWennNeu = QStringList{QStringLiteral("anhaengen"), QStringLiteral("schreiben"),
                                        QStringLiteral("markieren")}
                                .contains(befehl);
        const int toetungen = abbruch::toeteBeiJedemAufruf(fall);
        // A failed QVERIFY or QCOMPARE inside a called function returns from that function only.
        // Without this check the test would go on and print "nothing lost" after a failure.
        if (QTest::currentTestFailed())
            return;
        qInfo("%s: killed %d times, nothing lost", qPrintable(befehl), toetungen);
        // Guards against an empty pass: if the command ended early or was hardly ever killed, the
        // checks would have proved next to nothing. At least six kills are required.
        QVERIFY(toetungen > 5);
    }

    // orv-kartei's writing commands, killed the same way.
    void karteiGetoetet_data() {
        // The temporary folder does not exist yet when the rows are built, so the arguments carry
        // placeholders: T for the table, L for the list and the bare name inventur.csv. The test
        // swaps them for full paths and adds the data file, which is missing from these lists.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<QString>("beobachtet"); // empty: the data file
        // Damaged in two ways: four surplus bytes behind the last record and one overwritten byte
        // at offset 31. This gives the repair both something to cut off and something to mend.
        QByteArray kaputt = vier() + QByteArray("Rest");
        kaputt[31] = char(99);
        QTest::newRow("reparieren")
            << QStringList{QStringLiteral("reparieren")} << kaputt << QString();
        QTest::newRow("komprimieren")
            << QStringList{QStringLiteral("komprimieren")} << vier() << QString();
        QTest::newRow("hinzufuegen")
            << QStringList{QStringLiteral("hinzufuegen"), QStringLiteral("--objekt"),
                           QStringLiteral("Neu")}
            << vier() << QString();
        // Import reads the table and changes the data file, so the data file is watched; export
        // goes the other way and the table is watched.
        QTest::newRow("import") << QStringList{QStringLiteral("import"), QStringLiteral("T")}
                                << vier() << QString();
        QTest::newRow("export") << QStringList{QStringLiteral("export"), QStringLiteral("T")}
                                << vier() << QStringLiteral("tabelle.csv");
        QByteArray markiert = vier(); // record 2 is marked deleted
        QTest::newRow("wiederherstellen")
            << QStringList{QStringLiteral("wiederherstellen"), QStringLiteral("2"),
                           QStringLiteral("--kategorie"), QStringLiteral("Alt")}
            << markiert << QString();
        // Selects r0 and r3, the first and the last record, so one command changes two records
        // that are not neighbours.
        QTest::newRow("setzen") << QStringList{QStringLiteral("setzen"), QStringLiteral("--nr"),
                                               QStringLiteral("0,3"),
                                               QStringLiteral("--neuer-lagerort"),
                                               QStringLiteral("Dachboden")}
                                << vier() << QString();
        // The list (L) names both live records of category A; the table goes beside.
        QTest::newRow("inventur") << QStringList{QStringLiteral("inventur"),
                                                 QStringLiteral("--alle"),
                                                 QStringLiteral("--vorhanden"),
                                                 QStringLiteral("L"),
                                                 QStringLiteral("--csv"),
                                                 QStringLiteral("inventur.csv")}
                                  << vier() << QStringLiteral("inventur.csv");
        // Matches r0 and r1; r3 is in category B and has to stay.
        QTest::newRow("loeschen") << QStringList{QStringLiteral("loeschen"),
                                                 QStringLiteral("--kategorie"), QStringLiteral("A")}
                                  << vier() << QString();
    }
    void karteiGetoetet() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, inhalt);
        QFETCH(QString, beobachtet);
        if (const QString grund = abbruch::straceFehlt(); !grund.isEmpty())
            QSKIP(qPrintable(grund));
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        const QString tabelle = dir.filePath(QStringLiteral("tabelle.csv"));
        // The command stays at index 0, which later lines read with args.at(0), and the data file
        // follows it: {"export", "T"} becomes {"export", p, "T"}. QFETCH made a local copy, so the
        // stored row keeps its placeholders.
        args.insert(1, p);
        // The anchors make the pattern match a whole argument only, so a T inside a path or in
        // another word is left alone.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^T$")), tabelle);
        const QString liste = dir.filePath(QStringLiteral("liste.txt"));
        args.replaceInStrings(QRegularExpression(QStringLiteral("^L$")), liste);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^inventur.csv$")),
                              dir.filePath(QStringLiteral("inventur.csv")));
        // Writes the same set of files for every row, whether the command uses them or not.
        // inventur.csv is not among them, so in the stocktaking row the watched file does not
        // exist beforehand, whereas the export row replaces an existing table.
        const auto vorbereiten = [&] {
            for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(dir.filePath(n));
            schreibe(p, inhalt);
            // A heading and two lines, so an import has more than one record to add.
            schreibe(tabelle, "Objekt;Preis\nNeu;1\nAuch;2\n");
            // One record by its name and one by its number: r0 is record 0, and 1 is r1.
            schreibe(liste, "r0\n1\n");
            schreibe(dir.filePath(QStringLiteral("nachbar.orb")), "gehoert dem Nutzer");
        };
        abbruch::Fall fall;
        fall.programm = QStringLiteral(ORV_KARTEI);
        fall.args = args;
        fall.beobachtet = beobachtet.isEmpty() ? p : dir.filePath(beobachtet);
        fall.ordner = dir.path();
        fall.vorbereiten = vorbereiten;
        // A check opens the file; it may find the damage a repair was killed before mending.
        fall.start = {QStringLiteral("pruefen"), p};
        fall.startCodes = {0, 1};
        fall.ausgaben = {QStringLiteral("daten.orb.rest")}; // the bytes a repair keeps aside
        // Among these rows only hinzufuegen sets this, in line with the helper's record writes in
        // the test above.
        fall.kopieWennNeu = args.at(0) == QStringLiteral("hinzufuegen");
        const int toetungen = abbruch::toeteBeiJedemAufruf(fall);
        if (QTest::currentTestFailed())
            return;
        qInfo("orv-kartei %s: killed %d times, nothing lost", qPrintable(args.at(0)), toetungen);
        QVERIFY(toetungen > 5);
    }

    // orv-kartei's commands of the copies, killed the same way: the data file is old or new,
    // every copy is whole, and the copy brought back is never harmed.
    void karteiSicherungenGetoetet_data() {
        QTest::addColumn<QString>("befehl");
        QTest::newRow("sichern") << QStringLiteral("sichern");
        QTest::newRow("zurueckholen") << QStringLiteral("zurueckholen");
    }
    void karteiSicherungenGetoetet() {
        QFETCH(QString, befehl);
        if (const QString grund = abbruch::straceFehlt(); !grund.isEmpty())
            QSKIP(qPrintable(grund));
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        const QString name = QStringLiteral("2025-01-01T08-00-00 sichern.orb");
        const QString kopie = dir.filePath(QStringLiteral(".daten.orb.sicherungen/") + name);
        // A single record of category G, unlike anything in vier(), so a data file that was
        // brought back cannot be mistaken for the old one.
        const QByteArray gesichert = bytes(satz(QStringLiteral("G"), QStringLiteral("gesichert")));
        const bool zurueck = befehl == QStringLiteral("zurueckholen");
        abbruch::Fall fall;
        fall.programm = QStringLiteral(ORV_KARTEI);
        fall.args = QStringList{befehl, p};
        // Bringing back needs the full path of the copy as an argument, while kopienVorher is
        // keyed by the bare file name within the copies folder.
        if (zurueck) {
            fall.args << kopie;
            fall.kopienVorher.insert(name, gesichert);
        }
        // True for sichern, whose result is a new copy beside the data file and not a changed data
        // file.
        fall.nurKopie = !zurueck;
        fall.beobachtet = p;
        fall.ordner = dir.path();
        // The listing covers the top folder only and does not reach into the copies folder. The
        // copy to bring back is therefore written again each time; mkpath also succeeds when the
        // folder is already there.
        fall.vorbereiten = [&] {
            for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(dir.filePath(n));
            schreibe(p, vier());
            if (zurueck) {
                QDir().mkpath(QFileInfo(kopie).absolutePath());
                schreibe(kopie, gesichert);
            }
            schreibe(dir.filePath(QStringLiteral("nachbar.orb")), "gehoert dem Nutzer");
        };
        fall.start = {QStringLiteral("pruefen"), p};
        const int toetungen = abbruch::toeteBeiJedemAufruf(fall);
        if (QTest::currentTestFailed())
            return;
        qInfo("orv-kartei %s: killed %d times, nothing lost", qPrintable(befehl), toetungen);
        QVERIFY(toetungen > 5);
    }

    // A note of a work file is followed only to a file of the work file's shape, and never
    // while the program that wrote it still runs.
    void startEntferntNurArbeitsDateien() {
        // daten is passed to the program as its data folder and holds the notes; dir holds the
        // files the notes point to. Keeping them apart shows that the program finds the files
        // through the notes alone.
        QTemporaryDir daten;
        QTemporaryDir dir;
        const QString notizen = daten.filePath(QStringLiteral("orv/arbeitsdateien"));
        QVERIFY(QDir().mkpath(notizen));
        const QString fremd = dir.filePath(QStringLiteral("brief.txt"));
        const QString arbeit = dir.filePath(QStringLiteral(".d.orb.k3x9.orv-arbeit"));
        // Has the same shape as arbeit, so only the process number in its note can keep it from
        // being removed.
        const QString laufend = dir.filePath(QStringLiteral(".d.orb.zz1.orv-arbeit"));
        for (const QString& f : {fremd, arbeit, laufend})
            schreibe(f, "x");
        // A dead program's notes (pid 1 is alive, so a pid beyond the kernel's range stands
        // for a dead one) and one of a running program (this test's own parent, pid 1).
        schreibe(notizen + QStringLiteral("/99999999.a"), QFile::encodeName(fremd));
        // A note is named after the writer's process number plus a suffix, and its content is the
        // path of the work file in the file system's encoding.
        schreibe(notizen + QStringLiteral("/99999999.b"), QFile::encodeName(arbeit));
        schreibe(notizen + QStringLiteral("/1.c"), QFile::encodeName(laufend));
        QCOMPARE(abbruch::starte(helfer, {QStringLiteral("start")}, daten.path()).code, 0);
        QVERIFY(QFileInfo::exists(fremd));
        QVERIFY(!QFileInfo::exists(arbeit));
        QVERIFY(QFileInfo::exists(laufend));
        // Both notes of the dead program are gone, even the one whose file was left alone because
        // of its name. The running program's note has to stay, or its work file could no longer be
        // found after a later kill.
        QCOMPARE(QDir(notizen).entryList(QDir::Files), QStringList{QStringLiteral("1.c")});
    }

    // A reported success is durable: the new file is flushed before it is renamed into place,
    // and the folder after the rename; a record write is flushed after its journal.
    void synchronisiertVorDemErfolg_data() {
        QTest::addColumn<QString>("befehl");
        QTest::newRow("compaction") << QStringLiteral("verdichten");
        QTest::newRow("save as") << QStringLiteral("kopieren");
        QTest::newRow("append") << QStringLiteral("anhaengen");
    }
    void synchronisiertVorDemErfolg() {
        QFETCH(QString, befehl);
        if (!abbruch::straceFehlt().isEmpty())
            QSKIP("strace is not available here");
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        const QString log = dir.filePath(QStringLiteral("strace.log"));
        schreibe(p, vier());
        QStringList args{befehl, p};
        if (befehl == QStringLiteral("kopieren"))
            args << dir.filePath(QStringLiteral("ziel.orb"));
        // The last argument is put in front of the helper, so strace starts it. -f follows child
        // processes and threads, -qq silences strace's own messages, and -o keeps the trace apart
        // from the program's output.
        QCOMPARE(abbruch::starte(helfer, args, dir.filePath(QStringLiteral("daten")),
                                 {strace, QStringLiteral("-f"), QStringLiteral("-qq"),
                                  QStringLiteral("-o"), log, QStringLiteral("-e"),
                                  QStringLiteral("trace=openat,fsync,rename,close")})
                     .code,
                 0);
        const QStringList zeilen = QString::fromUtf8(lies(log)).split(QLatin1Char('\n'));
        // fd numbers by what was opened; then the order of the interesting calls.
        QMap<QString, QString> offen; // fd -> path
        // Successful flushes and renames in the order of the log, for example "fsync /x/a" or
        // "rename /x/b". A rename entry keeps only the source path.
        QStringList folge;
        // The digits at the end of the line admit successful calls only: a failed one ends in -1
        // and an error text. The patterns are not anchored at the start, because -f may put a
        // process number before the call.
        const QRegularExpression oeffnen(
            QStringLiteral("openat\\(AT_FDCWD, \"([^\"]*)\".*= (\\d+)$"));
        const QRegularExpression sync(QStringLiteral("fsync\\((\\d+)\\) += 0"));
        const QRegularExpression umbenennen(
            QStringLiteral("rename\\(\"([^\"]*)\", \"([^\"]*)\"\\) += 0"));
        // A line ending in "= 4" that opens /x/a stores 4 -> /x/a, and a later fsync(4) becomes
        // "fsync /x/a". When a number is used again after a close, the next openat overwrites the
        // entry, so the map holds the file currently behind it. This works only if the lines are
        // read in order.
        for (const QString& z : zeilen) {
            if (const auto m = oeffnen.match(z); m.hasMatch())
                offen[m.captured(2)] = m.captured(1);
            else if (const auto m2 = sync.match(z); m2.hasMatch())
                folge << QStringLiteral("fsync ") + offen.value(m2.captured(1));
            else if (const auto m3 = umbenennen.match(z); m3.hasMatch())
                folge << QStringLiteral("rename ") + m3.captured(1);
        }
        // Searching a string list with a regular expression compares whole entries, hence the ".*"
        // behind the word. The result is -1 without a rename.
        const qsizetype umb = folge.indexOf(QRegularExpression(QStringLiteral("rename .*")));
        if (befehl == QStringLiteral("anhaengen")) {
            // The journal and its name, then the record.
            const qsizetype journal = folge.lastIndexOf(
                QStringLiteral("fsync ") + dir.filePath(QStringLiteral(".daten.orb.journal")));
            QVERIFY2(journal >= 0, qPrintable(folge.join(QStringLiteral("; "))));
            // The first of the three entries is compared with itself and just fills the slot; the
            // test lies in the two that follow, the folder and then the data file. mid() returns
            // fewer entries at the end of the list, which fails the comparison.
            QCOMPARE(folge.mid(journal, 3),
                     (QStringList{folge.value(journal), QStringLiteral("fsync ") + dir.path(),
                                  QStringLiteral("fsync ") + p}));
            // The day's copy, written before the record, is flushed only after it, and named
            // only after its flush.
            const QString kopien = dir.filePath(QStringLiteral(".daten.orb.sicherungen"));
            // The folder's path is escaped because its dots would otherwise match any character.
            const qsizetype kopie = folge.indexOf(
                QRegularExpression(QStringLiteral("^fsync ") + QRegularExpression::escape(kopien) +
                                   QStringLiteral("/\\..* tagesbeginn\\.orb\\..*orv-arbeit$")));
            // journal + 2 is the flush of the record, so the copy's flush has to come later than
            // that. A missing flush gives -1 and fails as well.
            QVERIFY2(kopie > journal + 2, qPrintable(folge.join(QStringLiteral("; "))));
            // value() yields an empty string beyond the end, so a missing flush of the folder
            // shows up as a mismatch and not as an access out of range.
            QCOMPARE(folge.value(kopie + 1), QStringLiteral("fsync ") + kopien);
            return;
        }
        // Not only present but preceded by something: with 0 no flush could have come before the
        // rename, and umb - 1 below would be no valid index.
        QVERIFY2(umb > 0, qPrintable(folge.join(QStringLiteral("; "))));
        // Cuts off "rename ", seven characters, and leaves the path of the work file.
        const QString arbeit = folge.at(umb).mid(7);
        QVERIFY(arbeit.endsWith(QStringLiteral(".orv-arbeit")));
        // Between them only the flush of the copies folder that keeps the replaced file.
        const qsizetype arbeitFlush = folge.indexOf(QStringLiteral("fsync ") + arbeit);
        // Two orders pass. With the rename at 3, the work file's flush is either at 2, or earlier
        // with the flush of the copies folder at 2. An absent flush is -1, which cannot equal umb
        // - 1 because umb is at least 1 here.
        QVERIFY2(arbeitFlush == umb - 1 ||
                     (arbeitFlush >= 0 && arbeitFlush < umb &&
                      folge.value(umb - 1) == QStringLiteral("fsync ") + dir.path() +
                                                  QStringLiteral("/.daten.orb.sicherungen")),
                 qPrintable(folge.join(QStringLiteral("; "))));
        // The target of Save as lies in this same folder, so one expected path serves both
        // commands.
        QCOMPARE(folge.value(umb + 1), QStringLiteral("fsync ") + dir.path());
    }

    // Files are given by bare name, since the folder they end up in is not known here. The second
    // column names the file to watch: the data file, or the target for commands that write
    // elsewhere.
    void vollePlatte_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("beobachtet");
        const QString daten = QStringLiteral("daten.orb");
        QTest::newRow("compaction") << QStringList{QStringLiteral("verdichten"), daten} << daten;
        // A record needs a page the journal took first, so the data write fails part way.
        QTest::newRow("append") << QStringList{QStringLiteral("anhaengen"), daten} << daten;
        QTest::newRow("write in place") << QStringList{QStringLiteral("schreiben"), daten} << daten;
        QTest::newRow("save as") << QStringList{QStringLiteral("kopieren"), daten,
                                                QStringLiteral("ziel.orb")}
                                 << QStringLiteral("ziel.orb");
        QTest::newRow("import") << QStringList{QStringLiteral("importieren"), daten} << daten;
        QTest::newRow("export") << QStringList{QStringLiteral("exportieren"), daten,
                                               QStringLiteral("ziel.orb")}
                                << QStringLiteral("ziel.orb");
        QTest::newRow("repair") << QStringList{QStringLiteral("reparieren"), daten} << daten;
        QTest::newRow("change many") << QStringList{QStringLiteral("mehrere"), daten} << daten;
        // The target is called ziel.orb whatever the command writes into it, here a PDF.
        QTest::newRow("PDF report")
            << QStringList{QStringLiteral("bericht"), daten, QStringLiteral("ziel.orb")}
            << QStringLiteral("ziel.orb");
        QTest::newRow("copy now") << QStringList{QStringLiteral("sichern"), daten} << daten;
        QTest::newRow("bring back a copy")
            << QStringList{QStringLiteral("zurueckholen"), daten} << daten;
        // std::pair deduces const char* for both halves despite the differing lengths of the
        // literals, so the three pairs have one type and can form a list. fromLatin1 is needed
        // because QStringLiteral takes only a literal, not a variable.
        for (const auto& [zeile, b] : {std::pair{"stocktaking state", "inventurstand"},
                                       std::pair{"stocktaking protocol", "inventurprotokoll"},
                                       std::pair{"stocktaking CSV", "inventurcsv"}})
            QTest::newRow(zeile) << QStringList{QString::fromLatin1(b), daten,
                                                QStringLiteral("ziel.orb")}
                                 << QStringLiteral("ziel.orb");
        QTest::newRow("stocktaking: missing deleted")
            << QStringList{QStringLiteral("inventurloeschen"), daten} << daten;
        QTest::newRow("stocktaking: places set")
            << QStringList{QStringLiteral("inventurorte"), daten} << daten;
    }
    // The outcome arrives as text whose start decides: "SKIP " with a reason, "FAIL " with a
    // finding, and anything else is a summary of a passed run. Both marks are five characters
    // long, so mid(5) leaves the bare reason.
    void vollePlatte() {
        QFETCH(QStringList, args);
        QFETCH(QString, beobachtet);
        const QString bericht = abbruch::vollePlatte(helfer, args, beobachtet);
        if (bericht.startsWith(QStringLiteral("SKIP ")))
            QSKIP(qPrintable(bericht.mid(5)));
        QVERIFY2(!bericht.startsWith(QStringLiteral("FAIL ")), qPrintable(bericht));
        qInfo("%s", qPrintable(bericht));
    }
};

// Starts a QCoreApplication without a graphical one, so no display is needed. The .moc file has to
// be included after the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestAbbruch)
#include "tst_abbruch.moc"
