/*
 * Runs the orv-kartei program as a separate process and compares its exit code, both output
 * streams and the bytes left on disk with what is expected. Most tests go through starte(); the
 * blocked reader and the two full-disk tests start a process of their own. init() writes a fresh
 * k.orb of five records before each test function and each data row, while other files in the
 * shared temporary folder stay, so a test writes or removes what it relies on. The tables hold
 * short placeholders such as "K", which the test function replaces with real paths before the
 * call.
 */
#include "Fixtures.h"
#include "Pruefdaten.h"
#include "datafile/Cp1252.h"
#include "exchange/Csv.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixture;

namespace {

// What one run left behind. A code of 0 or more is the program's own exit code, -1 stands for a
// crash and -2 for a run that was stopped because it did not end, so neither can be mistaken for
// an expected code. Both texts are decoded from UTF-8, and a stream that was sent to a file or
// device leaves its text empty.
struct Ergebnis {
    int code = -1;
    QString aus;
    QString fehler;
};

// Records 0..4: a deleted one, one with a price that cannot be summed.
QByteArray kartei() {
    // The fields of a record come in file order: Kategorie, Objekt, Beschreibung, Verwendung,
    // Zustand, Lagerort, Preis, Datum. Many expectations hang on these values: 12,50 + 1.234,56 +
    // 7 gives the total 1.254,06, and "1,234" has three decimals and counts as unreadable. The
    // line break, the semicolon with a quote and the leading "=" each need care in one of the
    // output formats. With 423 bytes to a record the file has 5 * 423 = 2115 bytes; a change here
    // shifts sums, record numbers and offsets in tests far below.
    return bytes({satz({QStringLiteral("Werkzeug"),
                        QStringLiteral("Hammer"),
                        QStringLiteral("Zeile 1\r\nZeile 2"),
                        {},
                        {},
                        QStringLiteral("Keller"),
                        QStringLiteral("12,50"),
                        QStringLiteral("01.02.2024")}),
                  satz({QStringLiteral("Garten"),
                        QStringLiteral("Säge"),
                        QStringLiteral("a;b\"c"),
                        {},
                        {},
                        QStringLiteral("Schuppen"),
                        QStringLiteral("1.234,56"),
                        QStringLiteral("02.02.2024")}),
                  geloescht(),
                  satz({QStringLiteral("Werkzeug"),
                        QStringLiteral("Zange"),
                        QStringLiteral("=SUMME(A1)"),
                        {},
                        {},
                        QStringLiteral("Keller"),
                        QStringLiteral("1,234"),
                        QStringLiteral("03.02.2024")}),
                  satz({QStringLiteral("Garten"),
                        QStringLiteral("Rechen"),
                        {},
                        {},
                        {},
                        QStringLiteral("Keller"),
                        QStringLiteral("7"),
                        QStringLiteral("04.02.2024")})});
}

} // namespace

// orv-kartei as a user runs it: a table of invocations on a small file, its output, its
// messages, its exit code and the file afterwards.
class TestOrvKartei : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The folder lives as long as the test object, so a file made by one row is still there for
    // the next one.
    QString pfad(const QString& name) const { return m_dir.filePath(name); }

    // The plain call: output captured, German locale, the user who runs the tests.
    Ergebnis starte(const QStringList& args) const { return starte(args, {}); }

    // Another user can start the program only when every folder on its path lets others pass;
    // a clone in a private folder does not.
    static bool fuerAndereStartbar() {
        // Climbs from the program file through its parent folders up to "/", which itself is not
        // looked at. On the file the bit for others means "may run it", on a folder "may pass
        // through it". One step without the bit is enough for false, for example a home folder of
        // mode 0700 above the build folder. A path that cannot be examined counts as closed too.
        for (QString p = QStringLiteral(ORV_KARTEI); p != QStringLiteral("/");
             p = QFileInfo(p).absolutePath()) {
            struct stat st {};
            if (::stat(QFile::encodeName(p).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
                return false;
        }
        return true;
    }

    // How a hostile shell runs it: the output onto a full device, closed, or appended to the
    // data file; LANG=C; as the user "nobody".
    struct Umstaende {
        // An empty text leaves both streams captured. "voll" is a device on which each write fails
        // for want of space, "zu" starts the program without a standard output at all, "datei" and
        // "fehlerdatei" append standard output or error output to k.orb. The last two are fixed to
        // k.orb, so they make sense only for calls on that file.
        QString ausgabe; // "", "voll", "zu", "datei", "fehlerdatei"
        bool langC = false;
        bool alsNobody = false;
    };
    // Starts the program under the given circumstances, waits for its end and collects the result.
    // Redirection, locale and user are all set before start(), since QProcess takes them over at
    // that moment. With no working folder set, the program inherits the one of the test process,
    // which feindlich() uses to give relative names.
    Ergebnis starte(const QStringList& args, const Umstaende& u) const {
        QProcess p;
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        // LC_ALL outranks LANG and the other locale variables, so setting both gives the same
        // result on a machine with any locale of its own. The German default keeps LANG=C a
        // deliberate case and not an accident of the environment.
        const QString sprache = u.langC ? QStringLiteral("C") : QStringLiteral("de_DE.UTF-8");
        umgebung.insert(QStringLiteral("LC_ALL"), sprache);
        umgebung.insert(QStringLiteral("LANG"), sprache);
        p.setProcessEnvironment(umgebung);
        // Append mode matters for the two cases on k.orb: without it QProcess would empty the data
        // file before the program had a chance to refuse.
        if (u.ausgabe == QStringLiteral("voll"))
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
        else if (u.ausgabe == QStringLiteral("datei"))
            p.setStandardOutputFile(pfad(QStringLiteral("k.orb")), QIODevice::Append);
        else if (u.ausgabe == QStringLiteral("fehlerdatei"))
            p.setStandardErrorFile(pfad(QStringLiteral("k.orb")), QIODevice::Append);
        // The modifier runs in the child between fork and exec, so the test process itself keeps
        // its rights. Without root there is no way to change the user; the program then runs as
        // the caller, and the tests that ask for "nobody" still have to hold.
        if (u.alsNobody)
            p.setChildProcessModifier([] {
                // The group has to go first: once the user is no longer root, setgid() would be
                // refused. If either call fails the child ends with 200, a code no test expects,
                // instead of running on as root and passing a permission test for the wrong
                // reason.
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    ::_exit(200);
            });
        // QProcess has no setting for a closed stream, so a shell closes descriptor 1 and then
        // replaces itself with the program. The first argument after the script becomes $0, here
        // the program's path, and the others arrive through "$@" with blanks and empty texts
        // intact. Thanks to exec the exit code seen is the program's, not one made up by the
        // shell.
        if (u.ausgabe == QStringLiteral("zu"))
            p.start(QStringLiteral("sh"),
                    QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" >&-"),
                                QStringLiteral(ORV_KARTEI)} +
                        args);
        else
            p.start(QStringLiteral(ORV_KARTEI), args);
        // A command that never ends (a device read as a data file) fails here, not the suite.
        if (!p.waitForFinished(20000)) {
            // The second wait collects the killed child, so that no running process is left when
            // the QProcess goes out of scope. The result -2 then fails the comparison of the exit
            // code, with the German word for "hangs" as its error text.
            p.kill();
            p.waitForFinished();
            return {-2, {}, QStringLiteral("hängt")};
        }
        // After a crash exitCode() says nothing useful, hence the -1.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private Q_SLOTS:
    // QTest calls this before each test function and again before each row of a table, so a row
    // that changes k.orb cannot disturb the next one. The _data functions run outside this cycle
    // and must not expect a fresh file.
    void init() { schreibe(pfad(QStringLiteral("k.orb")), kartei()); }

    // Calls that leave the file alone. In this table 0 means done, 1 means a finding or a refused
    // value, and 2 means a wrong call or a file that cannot be read. The expected texts are looked
    // for inside the output, so an empty text checks nothing: it does not demand an empty stream.
    // An argument that is exactly "K" becomes the path of k.orb.
    void aufrufe_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("aus");    // stdout must contain this
        QTest::addColumn<QString>("fehler"); // stderr must contain this
        const QString k = QStringLiteral("K");
        QTest::newRow("no command")
            << QStringList{} << 2 << QString() << QStringLiteral("Befehle:");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("Rückgabewerte:") << QString();
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("orv-kartei 1.0") << QString();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("drucken"), k} << 2
                                         << QString() << QStringLiteral("unbekannter Befehl");
        QTest::newRow("command help")
            << QStringList{QStringLiteral("summe"), QStringLiteral("--help")} << 0
            << QStringLiteral("--nach <FELD>") << QString();
        // The list goes by object name, not by record number: Hammer 0, Rechen 4, Säge 1, Zange 3.
        // The deleted record 2 is left out, yet the others keep their numbers, which are the ones
        // --nr takes. The CR LF in the description is shown as " / ", so that one record stays one
        // line with eight tabs.
        QTest::newRow("list, window order")
            << QStringList{QStringLiteral("liste"), k} << 0
            << QStringLiteral("0\tWerkzeug\tHammer\tZeile 1 / Zeile 2\t\t\tKeller\t12,50\t"
                              "01.02.2024\n4\tGarten\tRechen\t\t\t\tKeller\t7\t04.02.2024\n"
                              "1\tGarten\tSäge\ta;b\"c\t\t\tSchuppen\t1.234,56\t02.02.2024\n"
                              "3\tWerkzeug\tZange\t=SUMME(A1)\t\t\tKeller\t1,234\t03.02.2024\n")
            << QString();
        QTest::newRow("list of a category")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--kategorie"),
                           QStringLiteral("Garten")}
            << 0 << QStringLiteral("4\tGarten\tRechen") << QString();
        QTest::newRow("list of a search, a to z folded")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--suche"),
                           QStringLiteral("zange")}
            << 0 << QStringLiteral("3\tWerkzeug\tZange") << QString();
        // Unlike the text list, CSV keeps the line break, inside quotes. The field a;b"c is quoted
        // because of the separator and its quote is doubled, giving "a;b""c". A text that starts
        // with "=" gets an apostrophe in front, so that a spreadsheet does not take it for a
        // formula. Rows end in CR LF.
        QTest::newRow("csv, quoted and guarded")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--format"),
                           QStringLiteral("csv")}
            << 0
            << QStringLiteral("Nr;Kategorie;Objekt;Beschreibung;Verwendung;Zustand;Lagerort;"
                              "Preis;Datum\r\n0;Werkzeug;Hammer;\"Zeile 1\r\nZeile 2\";;;Keller;"
                              "12,50;01.02.2024\r\n4;Garten;Rechen;;;;Keller;7;04.02.2024\r\n1;"
                              "Garten;Säge;\"a;b\"\"c\";;;Schuppen;1.234,56;02.02.2024\r\n3;"
                              "Werkzeug;Zange;'=SUMME(A1);;;Keller;1,234;03.02.2024\r\n")
            << QString();
        // 12,50 + 1.234,56 + 7 = 1.254,06. Record 3 adds nothing to the sum but is counted among
        // the four records and named, so that a reader sees that the total is incomplete.
        QTest::newRow("total as the window shows it")
            << QStringList{QStringLiteral("summe"), k} << 0
            << QStringLiteral("gesamt: 1.254,06 € (4 Sätze; Preis nicht lesbar in Satz 3)\n")
            << QString();
        // Keller holds records 0, 3 and 4: 12,50 + 7 = 19,50, with the unreadable record 3 counted
        // as the third. Schuppen holds record 1 alone and gets the singular "1 Satz". The two
        // groups add up to the total of the row above.
        QTest::newRow("total by place")
            << QStringList{QStringLiteral("summe"), k, QStringLiteral("--nach"),
                           QStringLiteral("lagerort")}
            << 0
            << QStringLiteral("Keller\t19,50 €\t3 Sätze; Preis nicht lesbar in Satz 3\n"
                              "Schuppen\t1.234,56 €\t1 Satz\n")
            << QString();
        QTest::newRow("total of a category")
            << QStringList{QStringLiteral("summe"), k, QStringLiteral("--kategorie"),
                           QStringLiteral("Garten")}
            << 0 << QStringLiteral("gesamt: 1.241,56 € (2 Sätze)") << QString();
        QTest::newRow("total of one place")
            << QStringList{QStringLiteral("summe"), k, QStringLiteral("--lagerort"),
                           QStringLiteral("Keller")}
            << 0 << QStringLiteral("gesamt: 19,50 € (3 Sätze; Preis nicht lesbar in Satz 3)")
            << QString();
        // The same unreadable price gives exit code 1 here but 0 in the plain check further down
        // ("check, sound"), where it is merely a hint and the file counts as being in order.
        // Scripts can rely on that difference: without --inhalt the code speaks about the
        // structure of the file, with it about the contents as well.
        QTest::newRow("content check: findings are exit code 1")
            << QStringList{QStringLiteral("pruefen"), k, QStringLiteral("--inhalt")} << 1
            << QStringLiteral("Preis nicht lesbar: 1 Satz\n  3\tWerkzeug\tZange\tKeller\t"
                              "1,234 → nichts (zu viele Nachkommastellen)\n")
            << QString();
        QTest::newRow("content check: --format alone")
            << QStringList{QStringLiteral("pruefen"), k, QStringLiteral("--format"),
                           QStringLiteral("json")}
            << 2 << QString() << QStringLiteral("--format gilt nur mit --inhalt");
        QTest::newRow("content check: unknown format")
            << QStringList{QStringLiteral("pruefen"), k, QStringLiteral("--inhalt"),
                           QStringLiteral("--format"), QStringLiteral("csv")}
            << 2 << QString() << QStringLiteral("unbekanntes Format csv");
        // Every command with --format refuses one it does not write, with the same words.
        for (const char* befehl : {"liste", "summe", "sicherungen"})
            QTest::addRow("%s: unknown format", befehl)
                << QStringList{QString::fromLatin1(befehl), k, QStringLiteral("--format"),
                               QStringLiteral("xml")}
                << 2 << QString()
                << QStringLiteral("orv-kartei %1: unbekanntes Format xml\n")
                       .arg(QString::fromLatin1(befehl));
        QTest::newRow("content check: no file")
            << QStringList{QStringLiteral("pruefen"), pfad(QStringLiteral("fehlt.orb")),
                           QStringLiteral("--inhalt")}
            << 2 << QString() << QStringLiteral("fehlt.orb");
        QTest::newRow("check, sound")
            << QStringList{QStringLiteral("pruefen"), k} << 0
            << QStringLiteral("5 Sätze, davon 1 als gelöscht markiert\nHinweis: Preis nicht "
                              "lesbar in Satz 3\nDie Datei ist in Ordnung.")
            << QString();
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("liste"), QStringLiteral("fehlt.orb")} << 2 << QString()
            << QStringLiteral("Datei nicht gefunden");
        // "~L~" as a category is the mark of a deleted record: after loeschen a record begins with
        // the length byte 3 and these three characters. A new record with that category would
        // count as deleted at once, so it is refused with 1, a refused value, and not with 2, a
        // wrong call.
        QTest::newRow("add refused like the form")
            << QStringList{QStringLiteral("hinzufuegen"), k,
                           QStringLiteral("--kategorie"), QStringLiteral("~L~"),
                           QStringLiteral("--objekt"),    QStringLiteral("x")}
            << 1 << QString() << QStringLiteral(" Kategorie mit ~L~!");
        QTest::newRow("add without object") << QStringList{QStringLiteral("hinzufuegen"), k} << 1
                                            << QString() << QStringLiteral(" Objekt fehlt!");
        // Fields are stored in Windows-1252, which has ó but neither Ł nor ź. The text is refused,
        // and nothing is stored with substitute characters; the message names the field.
        QTest::newRow("add, not in the code page")
            << QStringList{QStringLiteral("hinzufuegen"), k, QStringLiteral("--objekt"),
                           QStringLiteral("Łódź")}
            << 1 << QString() << QStringLiteral(" Zeichen nicht speicherbar in Objekt!");
        QTest::newRow("import of a missing table")
            << QStringList{QStringLiteral("import"), k, QStringLiteral("fehlt.csv")} << 2
            << QString()
            << QStringLiteral("Die Tabelle kann nicht gelesen werden: Datei nicht gefunden");
        // Keller is the place of records 0, 3 and 4, hence three of three. The final file
        // comparison in aufrufe() proves that --probe wrote nothing.
        QTest::newRow("set, probe")
            << QStringList{QStringLiteral("setzen"),           k,
                           QStringLiteral("--lagerort"),       QStringLiteral("Keller"),
                           QStringLiteral("--neuer-lagerort"), QStringLiteral("Dachboden"),
                           QStringLiteral("--probe")}
            << 0
            << QStringLiteral("3 Sätze von 3 ausgewählten würden geändert (Probe, nichts "
                              "geschrieben)\n")
            << QString();
        // Records 0 and 1 are chosen, but record 0 already lies in Keller and would stay as it is;
        // only record 1 would move from Schuppen. So the count is 1 of 2, and the sentence turns
        // to the singular "würde".
        QTest::newRow("set, probe counts only real changes")
            << QStringList{QStringLiteral("setzen"),
                           k,
                           QStringLiteral("--nr"),
                           QStringLiteral("0-1"),
                           QStringLiteral("--neuer-lagerort"),
                           QStringLiteral("Keller"),
                           QStringLiteral("--probe")}
            << 0 << QStringLiteral("1 Satz von 2 ausgewählten würde geändert") << QString();
        QTest::newRow("set without a change")
            << QStringList{QStringLiteral("setzen"), k, QStringLiteral("--nr"), QStringLiteral("0")}
            << 2 << QString() << QStringLiteral("mindestens eine Änderung angeben");
        QTest::newRow("set without a choice")
            << QStringList{QStringLiteral("setzen"), k, QStringLiteral("--neuer-zustand"),
                           QStringLiteral("gut")}
            << 2 << QString() << QStringLiteral("genau eine Auswahl angeben");
        QTest::newRow("set, refused like the form")
            << QStringList{QStringLiteral("setzen"),
                           k,
                           QStringLiteral("--nr"),
                           QStringLiteral("0,1"),
                           QStringLiteral("--neue-kategorie"),
                           QStringLiteral("~L~")}
            << 1 << QString() << QStringLiteral("orv-kartei setzen: Kategorie mit ~L~!");
        // Record 2 exists but is marked deleted, and 9 lies behind the last record 4. One bad
        // number refuses the whole call, even though record 0 would have been fine. That is exit
        // code 1, while a text that is no list of numbers at all, like the backward range in the
        // next row, gives 2.
        QTest::newRow("set, numbers that name no live record")
            << QStringList{QStringLiteral("setzen"),
                           k,
                           QStringLiteral("--nr"),
                           QStringLiteral("0,2,9"),
                           QStringLiteral("--neuer-zustand"),
                           QStringLiteral("gut")}
            << 1 << QString() << QStringLiteral("keine gültigen Sätze: 2, 9 (");
        QTest::newRow("set, a range backwards")
            << QStringList{QStringLiteral("setzen"),
                           k,
                           QStringLiteral("--nr"),
                           QStringLiteral("3-1"),
                           QStringLiteral("--neuer-zustand"),
                           QStringLiteral("gut")}
            << 2 << QString() << QStringLiteral("--nr erwartet Satznummern wie 3,7,12-20");
        // A range is bounded by the file before a number is made: this one would be 4e9.
        QTest::newRow("set, a range far beyond the end")
            << QStringList{QStringLiteral("setzen"),
                           k,
                           QStringLiteral("--nr"),
                           QStringLiteral("0-3999999999,7"),
                           QStringLiteral("--neuer-zustand"),
                           QStringLiteral("gut")}
            << 1 << QString()
            << QStringLiteral("keine gültigen Sätze: 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, "
                              "16, 17, 18, 19, 20, 21, 22, 23, … (3.999.999.996 in allen)");
        // An option given twice keeps neither value, whatever the command.
        const auto doppelt = [](const char* option) {
            return QStringLiteral("--%1 ist mehrfach angegeben").arg(QLatin1String(option));
        };
        QTest::newRow("set, --nr twice") << QStringList{QStringLiteral("setzen"),
                                                        k,
                                                        QStringLiteral("--nr"),
                                                        QStringLiteral("0"),
                                                        QStringLiteral("--nr"),
                                                        QStringLiteral("3"),
                                                        QStringLiteral("--neuer-zustand"),
                                                        QStringLiteral("gut")}
                                         << 2 << QString() << doppelt("nr");
        QTest::newRow("delete, --kategorie twice")
            << QStringList{QStringLiteral("loeschen"),    k,
                           QStringLiteral("--kategorie"), QStringLiteral("Garten"),
                           QStringLiteral("--kategorie"), QStringLiteral("Werkzeug")}
            << 2 << QString() << doppelt("kategorie");
        QTest::newRow("set, --neuer-zustand twice")
            << QStringList{QStringLiteral("setzen"),
                           k,
                           QStringLiteral("--nr"),
                           QStringLiteral("0"),
                           QStringLiteral("--neuer-zustand"),
                           QStringLiteral("A"),
                           QStringLiteral("--neuer-zustand=B")}
            << 2 << QString() << doppelt("neuer-zustand");
        QTest::newRow("delete, --probe twice")
            << QStringList{QStringLiteral("loeschen"), k,
                           QStringLiteral("--nr"),     QStringLiteral("0"),
                           QStringLiteral("--probe"),  QStringLiteral("--probe")}
            << 2 << QString() << doppelt("probe");
        QTest::newRow("add, --objekt twice")
            << QStringList{QStringLiteral("hinzufuegen"), k,
                           QStringLiteral("--objekt"),    QStringLiteral("A"),
                           QStringLiteral("--objekt"),    QStringLiteral("B")}
            << 2 << QString() << doppelt("objekt");
        QTest::newRow("list, --format twice")
            << QStringList{QStringLiteral("liste"),    k,
                           QStringLiteral("--format"), QStringLiteral("csv"),
                           QStringLiteral("--format"), QStringLiteral("json")}
            << 2 << QString() << doppelt("format");
        // Garten has records 1 and 4. Like the probe of setzen this says what would happen in the
        // conditional and exits with 0.
        QTest::newRow("delete, probe")
            << QStringList{QStringLiteral("loeschen"), k, QStringLiteral("--kategorie"),
                           QStringLiteral("Garten"), QStringLiteral("--probe")}
            << 0 << QStringLiteral("2 Sätze würden als gelöscht markiert") << QString();
        QTest::newRow("two filters")
            << QStringList{QStringLiteral("liste"),       k,
                           QStringLiteral("--suche"),     QStringLiteral("a"),
                           QStringLiteral("--kategorie"), QStringLiteral("b")}
            << 2 << QString() << QStringLiteral("schließen einander aus");
    }
    // Runs one row: placeholders to paths, one call, then code, both texts and the file. On a
    // mismatch the whole stream is printed, so that a changed wording can be read off the failure.
    void aufrufe() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, aus);
        QFETCH(QString, fehler);
        for (QString& a : args)
            if (a == QStringLiteral("K"))
                a = pfad(QStringLiteral("k.orb"));
        const Ergebnis e = starte(args);
        QCOMPARE(e.code, code);
        QVERIFY2(e.aus.contains(aus), qPrintable(e.aus));
        QVERIFY2(e.fehler.contains(fehler), qPrintable(e.fehler));
        // A row for a call that does write fails here; such calls have test functions of their own
        // below.
        QCOMPARE(lies(pfad(QStringLiteral("k.orb"))), kartei()); // these never write
    }

    // The content check finds in the shared fixture what the core finds, group by group, with
    // the doubtful values and the spellings' counts; it writes nothing.
    void inhaltPruefen() {
        // Compares the JSON with the expectations that come with the fixture, record number by
        // record number, and then samples the text form. The fixture has findings, hence code 1,
        // and the error output has to be empty so that a script can take the JSON as it is.
        const QString p = pfad(QStringLiteral("p.orb"));
        schreibe(p, pruefdaten::datei());
        const Ergebnis json = starte({QStringLiteral("pruefen"), p, QStringLiteral("--inhalt"),
                                      QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(json.code, 1);
        QCOMPARE(json.fehler, QString());
        QJsonParseError fehler{};
        const QJsonObject o = QJsonDocument::fromJson(json.aus.toUtf8(), &fehler).object();
        QCOMPARE(fehler.error, QJsonParseError::NoError);
        QCOMPARE(o.value(QStringLiteral("saetze")).toInt(), int(pruefdaten::Saetze));
        QCOMPARE(o.value(QStringLiteral("geprueft")).toInt(), int(pruefdaten::Geprueft));
        // Keyed by the kind of finding, so a kind that came twice would collapse into one entry
        // and the size would no longer match. The size equal to ArtAnzahl therefore says that as
        // many different kinds are present as the core knows.
        QMap<QString, QJsonObject> gruppen;
        for (const QJsonValue g : o.value(QStringLiteral("gruppen")).toArray())
            gruppen.insert(g[QStringLiteral("art")].toString(), g.toObject());
        QCOMPARE(gruppen.size(), datenpruefung::ArtAnzahl);
        // A group that is missing gives an empty object and so an empty list of numbers, which
        // fails against the expected ones. The vectors are compared with their order, and "anzahl"
        // has to agree with the length of the list.
        for (const pruefdaten::Erwartet& e : pruefdaten::erwartet()) {
            const QJsonObject g = gruppen.value(datenpruefung::schluessel(e.art));
            std::vector<std::uint32_t> nummern;
            for (const QJsonValue s : g.value(QStringLiteral("saetze")).toArray())
                nummern.push_back(std::uint32_t(s[QStringLiteral("nr")].toInt()));
            QCOMPARE(nummern, e.saetze);
            QCOMPARE(g.value(QStringLiteral("anzahl")).toInt(), int(e.saetze.size()));
        }
        const QJsonObject mehrdeutig =
            gruppen.value(QStringLiteral("preisMehrdeutig"))[QStringLiteral("saetze")][0]
                .toObject();
        // "12.50" is doubtful because the point is taken as a thousands separator: the program
        // reads 1250 and shows 1.250,00 €, where the writer may have meant twelve fifty. The
        // finding gives both, the text as stored and the amount it is read as.
        QCOMPARE(mehrdeutig.value(QStringLiteral("objekt")).toString(), QStringLiteral("Schere"));
        QCOMPARE(mehrdeutig.value(QStringLiteral("wert")).toString(),
                 QStringLiteral("12.50 → 1.250,00 €"));
        const QJsonArray schreibweisen =
            gruppen
                .value(QStringLiteral("kategorieSchreibweisen"))[QStringLiteral("mengen")][0]
                                                                [QStringLiteral("schreibweisen")]
                .toArray();
        // "Werkzeug", "werkzeug" and "Werkzeug " with a blank at its end count as three spellings
        // of one category. The JSON must keep the blank, or the third could not be told from the
        // first; the tab in the object checked next is kept for the same reason, while the text
        // form below turns it into a blank.
        QCOMPARE(schreibweisen.size(), 3);
        QCOMPARE(schreibweisen[2][QStringLiteral("text")].toString(), QStringLiteral("Werkzeug "));
        QCOMPARE(schreibweisen[2][QStringLiteral("saetze")].toInt(), 1);
        QCOMPARE(gruppen
                     .value(QStringLiteral(
                         "steuerzeichen"))[QStringLiteral("saetze")][0][QStringLiteral("objekt")]
                     .toString(),
                 QStringLiteral("Stecker\tdreifach"));

        // The same file as text. The line with Schere has number, category, object, place and the
        // doubtful value, separated by tabs. The closing line has to stand at the very end, and
        // the comparison after it shows that two checks have left the file as it was.
        const Ergebnis text = starte({QStringLiteral("pruefen"), p, QStringLiteral("--inhalt")});
        QCOMPARE(text.code, 1);
        QVERIFY2(
            text.aus.contains(QStringLiteral(
                "Preis mehrdeutig: 3 Sätze\n  6\tGarten\tSchere\tSchuppen\t12.50 → 1.250,00 €\n")),
            qPrintable(text.aus));
        // A tab in a text must not add a column on the terminal.
        QVERIFY(text.aus.contains(QStringLiteral("  14\tElektro\tStecker dreifach\tRegal 1\t")));
        QVERIFY(text.aus.contains(QStringLiteral(
            "  „Werkzeug“ 1 Satz, „werkzeug“ 1 Satz, „Werkzeug “ 1 Satz\n    0\tWerkzeug\t")));
        QVERIFY(text.aus.contains(QStringLiteral("Mögliche Dubletten: 2 Sätze\n  Sätze 4, 10\n")));
        QVERIFY(text.aus.endsWith(QStringLiteral("Befunde in 12 von 12 Gruppen.\n")));
        QCOMPARE(lies(p), pruefdaten::datei());

        // A file without findings: exit code 0.
        schreibe(p, bytes({satz({QStringLiteral("Werkzeug"),
                                 QStringLiteral("Bohrer"),
                                 QStringLiteral("gut"),
                                 {},
                                 {},
                                 QStringLiteral("Keller"),
                                 QStringLiteral("12,50"),
                                 pruefdaten::datum(pruefdaten::heute())})}));
        // The second file is a single record with a readable price and the fixture's own current
        // day as its date, so that the result does not depend on when the tests run. With no
        // finding the code drops to 0 and the closing line is a different one.
        const Ergebnis sauber = starte({QStringLiteral("pruefen"), p, QStringLiteral("--inhalt")});
        QCOMPARE(sauber.code, 0);
        QVERIFY(sauber.aus.endsWith(QStringLiteral("Keine Befunde.\n")));
    }

    // A damaged file is named so by the content check too, line for line as the structure check
    // names it, in the text and in JSON, with its exit code, even where the records themselves
    // give no finding.
    void inhaltBeschaedigt_data() {
        // Three kinds of damage, with the column befunde saying whether the content check also has
        // findings in what it reads. The length of the literal with zero bytes is given by hand,
        // since QByteArray would otherwise stop at the first one.
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<bool>("befunde");
        const QByteArray sauber = bytes({satz({QStringLiteral("Werkzeug"),
                                               QStringLiteral("Bohrer"),
                                               QStringLiteral("gut"),
                                               {},
                                               {},
                                               QStringLiteral("Keller"),
                                               QStringLiteral("12,50"),
                                               pruefdaten::datum(pruefdaten::heute())})});
        QByteArray datum = sauber;
        // The offset of a field is the place of its length byte. A date such as 01.02.2024 has 10
        // characters, so a length of 11 is more than the field holds, while the size of the file
        // stays a whole number of records.
        datum[int(FeldBereiche[std::size_t(Feld::Datum)].offset)] = char(11);
        QTest::newRow("unvollständiger Satz") << sauber + QByteArray("\x01X\0\0\0", 5) << false;
        QTest::newRow("Längenbyte über der Kapazität") << datum << false;
        // 14 bytes * 100 = 1400, which is three times 423 and 131 bytes more. Plain text read as
        // records thus has a partial record at its end, impossible lengths and contents that give
        // findings.
        QTest::newRow("keine Datendatei") << QByteArray("Das ist Text.\n").repeated(100) << true;
    }
    // First the plain check, whose lines starting with "Fehler: " serve as the yardstick; then the
    // content check as text and as JSON, which have to carry the same lines. A new kind of
    // structural error therefore needs no new expected text here, just a row. The code stays 1
    // throughout, also for the rows without findings.
    void inhaltBeschaedigt() {
        QFETCH(QByteArray, inhalt);
        QFETCH(bool, befunde);
        const QString p = pfad(QStringLiteral("b.orb"));
        schreibe(p, inhalt);
        const Ergebnis aufbau = starte({QStringLiteral("pruefen"), p});
        QCOMPARE(aufbau.code, 1);
        QStringList fehler;
        for (const QString& z : aufbau.aus.split(QLatin1Char('\n')))
            if (z.startsWith(QStringLiteral("Fehler: ")))
                fehler << z;
        QVERIFY(!fehler.isEmpty());
        const QString schluss =
            QStringLiteral("Die Datei hat Fehler; orv-kartei reparieren behebt sie.");
        QVERIFY(aufbau.aus.contains(schluss));

        const Ergebnis text = starte({QStringLiteral("pruefen"), p, QStringLiteral("--inhalt")});
        QCOMPARE(text.code, 1);
        for (const QString& z : fehler)
            QVERIFY2(text.aus.contains(z + QLatin1Char('\n')), qPrintable(text.aus));
        QVERIFY2(text.aus.endsWith(schluss + QLatin1Char('\n')), qPrintable(text.aus));
        // "Keine Befunde." may stand beside the structural errors: it speaks of the records, not
        // of the file. The comparison works in both directions, so the line must be absent when
        // there are findings.
        QCOMPARE(text.aus.contains(QStringLiteral("Keine Befunde.\n")), !befunde);

        const Ergebnis json = starte({QStringLiteral("pruefen"), p, QStringLiteral("--inhalt"),
                                      QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(json.code, 1);
        QJsonParseError fehlerJson{};
        const QJsonObject o = QJsonDocument::fromJson(json.aus.toUtf8(), &fehlerJson).object();
        QCOMPARE(fehlerJson.error, QJsonParseError::NoError);
        const QJsonObject a = o.value(QStringLiteral("aufbau")).toObject();
        // The fallback is true, the opposite of what is expected, so a missing key fails instead
        // of passing as "not sound".
        QCOMPARE(a.value(QStringLiteral("heil")).toBool(true), false);
        QStringList meldungen;
        for (const QJsonValue m : a.value(QStringLiteral("meldungen")).toArray())
            meldungen << m.toString();
        // The messages come in the order of the plain check, with the sentence that points to the
        // repair as the last entry.
        QCOMPARE(meldungen, fehler + QStringList{schluss});
        // The bytes behind the last whole record: 5 for the partial record (428 % 423), 0 for the
        // wrong length byte, 131 for the text file.
        QCOMPARE(a.value(QStringLiteral("restBytes")).toInt(), int(inhalt.size() % 423));
        QCOMPARE(lies(p), inhalt);
    }

    // What a script gets: the list in the order of the text list (0, 4, 1, 3, so Säge is at index
    // 2), the CR LF kept as it is in the record, and the number as a number. Amounts come as whole
    // hundredths, 125406 for 1.254,06 €, so that no rounding creeps in. The groups by category,
    // 1250 for Werkzeug and 124156 for Garten, have to add up to the same figure.
    void jsonFuerSkripte() {
        const Ergebnis e = starte({QStringLiteral("liste"), pfad(QStringLiteral("k.orb")),
                                   QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(e.code, 0);
        const QJsonArray a = QJsonDocument::fromJson(e.aus.toUtf8()).array();
        QCOMPARE(a.size(), 4);
        QCOMPARE(a.at(2).toObject().value(QStringLiteral("objekt")).toString(),
                 QStringLiteral("Säge"));
        QCOMPARE(a.at(0).toObject().value(QStringLiteral("beschreibung")).toString(),
                 QStringLiteral("Zeile 1\r\nZeile 2"));
        QCOMPARE(a.at(3).toObject().value(QStringLiteral("nr")).toInt(), 3);

        const Ergebnis s = starte({QStringLiteral("summe"), pfad(QStringLiteral("k.orb")),
                                   QStringLiteral("--nach"), QStringLiteral("kategorie"),
                                   QStringLiteral("--format"), QStringLiteral("json")});
        const QJsonObject o = QJsonDocument::fromJson(s.aus.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("hundertstel")).toInteger(), 125406);
        QCOMPARE(o.value(QStringLiteral("preiseNichtLesbar")).toArray(), QJsonArray{3});
        qint64 gruppen = 0;
        for (const QJsonValue g : o.value(QStringLiteral("gruppen")).toArray())
            gruppen += g.toObject().value(QStringLiteral("hundertstel")).toInteger();
        QCOMPARE(gruppen, 125406);
    }

    // Every byte a field can hold comes back from the JSON list as the record's own text, and
    // the escapes keep the spelling scripts have seen: the short ones where JSON has them,
    // \u00XX for the other control characters, quote and backslash with a backslash.
    void jsonJedesByte() {
        // A length byte can count up to 255, just enough for the values 1 to 255, which therefore
        // fill the description to its limit. Zero does not fit in there and is tested in the state
        // field, between two letters: a program that treated the text as ending at a zero byte
        // would lose the "b".
        TSatz s = satz(QStringLiteral("Alle"), QStringLiteral("Bytes"));
        QByteArray alle;
        for (int b = 1; b < 256; ++b)
            alle += char(b);
        s.Beschreibung.laenge = 255;
        std::memcpy(s.Beschreibung.text.data(), alle.constData(), 255);
        s.Zustand.laenge = 3;
        std::memcpy(s.Zustand.text.data(), "a\0b", 3);
        const QString p = pfad(QStringLiteral("bytes.orb"));
        schreibe(p, bytes(s));
        const Ergebnis e = starte(
            {QStringLiteral("liste"), p, QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(e.code, 0);
        QJsonParseError fehler{};
        const QJsonArray a = QJsonDocument::fromJson(e.aus.toUtf8(), &fehler).array();
        QCOMPARE(fehler.error, QJsonParseError::NoError);
        QCOMPARE(a.size(), 1);
        const QJsonObject o = a.at(0).toObject();
        // The expectation is the code page's own decoding of the same bytes, so bytes that are no
        // printable character are covered as well.
        QCOMPARE(o.value(QStringLiteral("beschreibung")).toString(), cp1252::decode(alle));
        QCOMPARE(o.value(QStringLiteral("zustand")).toString(), QString::fromUtf16(u"a\0b", 3));
        QCOMPARE(o.value(QStringLiteral("nr")).toInt(), 0);
        // QJsonObject gives its keys sorted, so this compares the set of names and not their order
        // in the output.
        QCOMPARE(o.keys(), (QStringList{QStringLiteral("beschreibung"), QStringLiteral("datum"),
                                        QStringLiteral("kategorie"), QStringLiteral("lagerort"),
                                        QStringLiteral("nr"), QStringLiteral("objekt"),
                                        QStringLiteral("preis"), QStringLiteral("verwendung"),
                                        QStringLiteral("zustand")}));
        // These are looked for in the raw output, because a parser would accept other spellings of
        // the same text. The pieces follow the byte values: 7 to 14, then 31 to 35, then 90 to 94.
        // The last one shows that byte 127 is not escaped and that byte 128, the euro sign in
        // Windows-1252, comes out as a plain character.
        for (const QString& roh :
             {QStringLiteral(R"(\u0007\b\t\n\u000b\f\r\u000e)"), QStringLiteral(R"(\u001f !\"#)"),
              QStringLiteral(R"(Z[\\]^)"), QStringLiteral(R"("zustand":"a\u0000b"})"),
              QStringLiteral("~\u007f€")})
            QVERIFY2(e.aus.contains(roh), qPrintable(roh));
        QVERIFY(e.aus.startsWith(QStringLiteral("[\n{\"beschreibung\":\"\\u0001")));
        QVERIFY(e.aus.endsWith(QStringLiteral("}\n]\n")));
    }

    // A tab in a one-line field becomes a blank, a line feed in the description becomes CR LF as
    // the file stores it, and a date that was not given becomes today's. The new record is read
    // from the place where the old file ended, after the old bytes have been found unchanged in
    // front of it.
    void hinzufuegenWieDasFormular() {
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis e =
            starte({QStringLiteral("hinzufuegen"), k, QStringLiteral("--kategorie"),
                    QStringLiteral("Garten\tneu"), QStringLiteral("--objekt"),
                    QStringLiteral("Schaufel"), QStringLiteral("--beschreibung"),
                    QStringLiteral("eins\nzwei"), QStringLiteral("--preis"), QStringLiteral("9")});
        QCOMPARE(e.code, 0);
        const QByteArray jetzt = lies(k);
        QCOMPARE(jetzt.left(kartei().size()), kartei());
        TSatz s;
        std::memcpy(&s, jetzt.constData() + kartei().size(), sizeof s);
        QCOMPARE(satzTexte(s),
                 (SatzTexte{QStringLiteral("Garten neu"),
                            QStringLiteral("Schaufel"),
                            QStringLiteral("eins\r\nzwei"),
                            {},
                            {},
                            {},
                            QStringLiteral("9"),
                            QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))}));
    }

    // Import: the exit code says whether every row went in; a probe checks the data file as
    // the import does and changes nothing.
    void importieren_data() {
        // The exit codes tell two troubles apart: 1 when the table or one of its rows is refused,
        // 2 when the data file cannot take an import at all. The column angehaengt counts records,
        // so 0 means that the file must keep its size, be it for a probe or a refusal.
        QTest::addColumn<QByteArray>("tabelle");
        QTest::addColumn<QString>("datei"); // "k.orb", "teil.orb" (a partial record), "fehlt.orb"
        QTest::addColumn<bool>("probe");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("meldung"); // in stdout or stderr
        QTest::addColumn<int>("angehaengt");
        const QByteArray gut = "Objekt;Preis\nSchaufel;9\n";
        QTest::newRow("all rows") << gut << "k.orb" << false << 0
                                  << "1 Zeile wird als neuer Satz angehängt, 0 abgelehnt." << 1;
        QTest::newRow("a refused row: the rest goes in, exit 1")
            << QByteArray("Objekt;Kategorie\nSchaufel;A\n   ;B\n") << "k.orb" << false << 1
            << "Zeile 3: Objekt fehlt!" << 1;
        QTest::newRow("probe with a refused row") << QByteArray("Objekt\nA\n~~~\n") << "k.orb"
                                                  << true << 1 << "Zeile 3: Objekt ~~~!" << 0;
        QTest::newRow("unterminated quote refuses the table")
            << QByteArray("Objekt;Beschreibung\nA;eins\nB;\"offen\nC;drei\n") << "k.orb" << false
            << 1 << "Das Anführungszeichen in Zeile 3 wird nie geschlossen." << 0;
        QTest::newRow("invalid UTF-8 refuses the table")
            << QByteArray("Objekt\nS\xC3\xA4ge\nB\xFC"
                          "cher\n")
            << "k.orb" << false << 1 << "Zeile 3 ist kein gültiges UTF-8" << 0;
        // Row A has no date and gets today's. Both prices, -5,00 and 12,345, are counted as
        // ambiguous, which is a remark and no refusal: the code stays 0.
        QTest::newRow("probe counts the rows given today's date")
            << QByteArray("Objekt;Datum;Preis\nA;;-5,00\nB;03.05.2024 10:11;12,345\n") << "k.orb"
            << true << 0 << "1 Zeile ohne Datum, heutiges Datum eingesetzt.\n2 Preise mehrdeutig."
            << 0;
        QTest::newRow("probe names the encoding") << QByteArray("Objekt\nS\xE4ge\n") << "k.orb"
                                                  << true << 0 << "Gelesen als Windows-1252." << 0;
        QTest::newRow("probe of a missing data file")
            << gut << "fehlt.orb" << true << 2 << "existiert nicht" << 0;
        QTest::newRow("probe of a file ending in a partial record")
            << gut << "teil.orb" << true << 2
            << "unvollständiger Satz am Ende (101 Bytes): orv-kartei reparieren behebt ihn" << 0;
        QTest::newRow("import into a file ending in a partial record")
            << gut << "teil.orb" << false << 2 << "orv-kartei import:" << 0;
    }
    // Writes the table and both kinds of data file, runs the import, and then checks each file,
    // whichever of them the row was about. The message may be in either stream, so both are
    // joined.
    void importieren() {
        QFETCH(QByteArray, tabelle);
        QFETCH(QString, datei);
        QFETCH(bool, probe);
        QFETCH(int, code);
        QFETCH(QString, meldung);
        QFETCH(int, angehaengt);
        // 101 bytes behind the last whole record, the number that the message quotes.
        const QByteArray teil = kartei() + QByteArray(101, 'x');
        schreibe(pfad(QStringLiteral("teil.orb")), teil);
        // The folder is shared by the rows, so the absence of this file is made certain here; the
        // check after the call then proves that neither a probe nor an import creates a data file
        // that did not exist.
        QFile::remove(pfad(QStringLiteral("fehlt.orb")));
        schreibe(pfad(QStringLiteral("t.csv")), tabelle);
        QStringList args{QStringLiteral("import"), pfad(datei), pfad(QStringLiteral("t.csv"))};
        if (probe)
            args << QStringLiteral("--probe");
        const Ergebnis e = starte(args);
        QCOMPARE(e.code, code);
        const QString gesagt = e.aus + e.fehler;
        QVERIFY2(gesagt.contains(meldung), qPrintable(gesagt));
        QVERIFY(!QFileInfo::exists(pfad(QStringLiteral("fehlt.orb"))));
        QCOMPARE(lies(pfad(QStringLiteral("teil.orb"))), teil);
        const QByteArray k = lies(pfad(QStringLiteral("k.orb")));
        QCOMPARE(k.left(kartei().size()), kartei());
        // Old bytes in front, growth by whole records: an appended record adds 423 bytes, and a
        // partial write would give a size in between.
        QCOMPARE(k.size(), kartei().size() + angehaengt * 423);
    }

    // Damaged files: what is repaired, the bytes kept aside, and a second check that finds
    // nothing.
    void reparieren_data() {
        // Each row gives the damaged file, the file after the repair and the bytes that go into
        // the file beside it. An empty rest means that no such file may appear.
        QTest::addColumn<QByteArray>("kaputt");
        QTest::addColumn<QByteArray>("heil");
        QTest::addColumn<QByteArray>("rest");
        const QByteArray zwei = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                                       satz(QStringLiteral("B"), QStringLiteral("b"))});
        QByteArray zuLang = zwei;
        // Byte 31 of a record is the length byte of Objekt. The repair caps it at 30, the most the
        // field holds, and leaves the text bytes behind it alone, so the two files differ in this
        // one byte.
        zuLang[423 + 31] = char(200); // Objekt of record 1 claims 200 characters
        QByteArray gekappt = zwei;
        gekappt[423 + 31] = char(30);
        QTest::newRow("partial record")
            << zwei + QByteArray("\x01X\0\0\0", 5) << zwei << QByteArray("\x01X\0\0\0", 5);
        QTest::newRow("impossible length byte") << zuLang << gekappt << QByteArray();
        QTest::newRow("both") << zuLang + QByteArray("Rest") << gekappt << QByteArray("Rest");
        QTest::newRow("sound") << zwei << zwei << QByteArray();
    }
    // Check, repair, check again. The first check has to give 1 for a damaged and 0 for a sound
    // file, the repair gives 0 in both cases, and the second check must be satisfied. For the
    // sound file the repair says that there is nothing to do and the bytes stay equal.
    void reparieren() {
        QFETCH(QByteArray, kaputt);
        QFETCH(QByteArray, heil);
        QFETCH(QByteArray, rest);
        const QString p = pfad(QStringLiteral("r.orb"));
        // A file of kept bytes from the row before would make the check for its absence fail.
        QFile::remove(p + QStringLiteral(".rest"));
        schreibe(p, kaputt);
        const Ergebnis vorher = starte({QStringLiteral("pruefen"), p});
        QCOMPARE(vorher.code, kaputt == heil ? 0 : 1);
        const Ergebnis r = starte({QStringLiteral("reparieren"), p});
        QCOMPARE(r.code, 0);
        QCOMPARE(lies(p), heil);
        // Cut-off bytes are moved, not thrown away. A capped length byte loses nothing and so
        // leaves no file of its own: the file exists exactly when the row expects a rest.
        QCOMPARE(QFileInfo::exists(p + QStringLiteral(".rest")), !rest.isEmpty());
        if (!rest.isEmpty())
            QCOMPARE(lies(p + QStringLiteral(".rest")), rest);
        QVERIFY2(r.aus.contains(kaputt == heil ? QStringLiteral("Nichts zu reparieren")
                                               : QStringLiteral("Repariert: ")),
                 qPrintable(r.aus));
        const Ergebnis nachher = starte({QStringLiteral("pruefen"), p});
        QCOMPARE(nachher.code, 0);
        QVERIFY(nachher.aus.contains(QStringLiteral("Die Datei ist in Ordnung.")));
    }

    // The record marked deleted (number 2, category "Alt"), listed and restored.
    void geloeschteUndWiederherstellen() {
        // The list shows "…" where the category would be, and wiederherstellen has to be told
        // which category to put back. Record 1 is live and is refused with 1. After restoring
        // record 2 all of its 423 bytes, from offset 846 on, have to match a record written
        // afresh, so object and date have survived the deletion.
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis g = starte({QStringLiteral("geloeschte"), k});
        QCOMPARE(g.code, 0);
        QCOMPARE(g.aus, QStringLiteral("2\t…\tweg\t\t\t\t\t\t01.02.2003\n"));
        const Ergebnis falsch = starte({QStringLiteral("wiederherstellen"), k, QStringLiteral("1"),
                                        QStringLiteral("--kategorie"), QStringLiteral("Alt")});
        QCOMPARE(falsch.code, 1);
        QVERIFY(falsch.fehler.contains(QStringLiteral("nicht als gelöscht markiert")));
        const Ergebnis w = starte({QStringLiteral("wiederherstellen"), k, QStringLiteral("2"),
                                   QStringLiteral("--kategorie"), QStringLiteral("Alt")});
        QCOMPARE(w.code, 0);
        QCOMPARE(lies(k).mid(2 * 423, 423),
                 bytes(satz(QStringLiteral("Alt"), QStringLiteral("weg"))));
    }

    // Hostile calls: each gives its exit code and German message, and leaves the data file
    // as it was (bytes, a regular file still).
    void feindlich_data() {
        // Relative names in this table, such as "ordner" or "fifo", are created by feindlich(),
        // which also makes the temporary folder the current one. "K" becomes an absolute path, so
        // a call like export K ./k.orb names one file in two ways, and comparing the names as text
        // would not notice.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ausgabe");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("fehler"); // stderr must contain this
        const QString k = QStringLiteral("K");
        const QString voll = QStringLiteral("voll");
        const QString zu = QStringLiteral("zu");
        // A full device and a closed stream have different messages, since a user has to do
        // different things about them. Both give 2 for commands that only read, and also for
        // --help and --version, where a script would otherwise take a missing text for success.
        const QString nichtGeschrieben =
            QStringLiteral("Die Ausgabe konnte nicht geschrieben werden: kein Platz mehr");
        const QString geschlossen =
            QStringLiteral("Die Ausgabe konnte nicht geschrieben werden: die Ausgabe ist "
                           "geschlossen");
        const QString selbst = QStringLiteral("ist die Datendatei selbst");
        // Output onto the data file itself, under any name.
        QTest::newRow("export onto itself")
            << QStringList{QStringLiteral("export"), k, k} << QString() << 2 << selbst;
        QTest::newRow("export onto ./itself")
            << QStringList{QStringLiteral("export"), k, QStringLiteral("./k.orb")} << QString() << 2
            << selbst;
        QTest::newRow("export onto dir/../itself")
            << QStringList{QStringLiteral("export"), k, QStringLiteral("ordner/../k.orb")}
            << QString() << 2 << selbst;
        // Refused before the file is read: this one could not be read at all.
        QTest::newRow("export of a damaged file onto itself")
            << QStringList{QStringLiteral("export"), QStringLiteral("teil.orb"),
                           QStringLiteral("teil.orb")}
            << QString() << 2 << selbst;
        // The link is another name of the data file. An export that replaced it would leave the
        // link gone or the data file overwritten with a table, so the target is compared as a file
        // and not as a name.
        QTest::newRow("export onto a link to it")
            << QStringList{QStringLiteral("export"), k, QStringLiteral("link.orb")} << QString()
            << 2 << selbst;
        // A FIFO of the test's own stands for every file that is not a regular one: a test run
        // as root must never risk replacing a device of the system.
        QTest::newRow("export onto a FIFO")
            << QStringList{QStringLiteral("export"), k, QStringLiteral("fifo")} << QString() << 2
            << QStringLiteral("fifo ist keine reguläre Datei");
        // Standard output is k.orb itself, opened for appending. The list has to be refused before
        // its first byte, because each line printed would land behind the last record.
        QTest::newRow("list appended to the data file")
            << QStringList{QStringLiteral("liste"), k} << QStringLiteral("datei") << 2
            << QStringLiteral("die Standardausgabe ist die Datendatei");
        // Output that cannot be written.
        QTest::newRow("list to /dev/full")
            << QStringList{QStringLiteral("liste"), k} << voll << 2 << nichtGeschrieben;
        QTest::newRow("csv to /dev/full")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--format"),
                           QStringLiteral("csv")}
            << voll << 2 << nichtGeschrieben;
        QTest::newRow("total to /dev/full")
            << QStringList{QStringLiteral("summe"), k} << voll << 2 << nichtGeschrieben;
        QTest::newRow("check to /dev/full")
            << QStringList{QStringLiteral("pruefen"), k} << voll << 2 << nichtGeschrieben;
        QTest::newRow("deleted to /dev/full")
            << QStringList{QStringLiteral("geloeschte"), k} << voll << 2 << nichtGeschrieben;
        QTest::newRow("help to /dev/full")
            << QStringList{QStringLiteral("--help")} << voll << 2 << nichtGeschrieben;
        QTest::newRow("version to /dev/full")
            << QStringList{QStringLiteral("--version")} << voll << 2 << nichtGeschrieben;
        QTest::newRow("list, stdout closed")
            << QStringList{QStringLiteral("liste"), k} << zu << 2 << geschlossen;
        QTest::newRow("total, stdout closed")
            << QStringList{QStringLiteral("summe"), k} << zu << 2 << geschlossen;
        // Files that are no data files.
        QTest::newRow("list of a folder")
            << QStringList{QStringLiteral("liste"), QStringLiteral("ordner")} << QString() << 2
            << QStringLiteral("ordner ist ein Ordner");
        QTest::newRow("add to a folder")
            << QStringList{QStringLiteral("hinzufuegen"), QStringLiteral("ordner"),
                           QStringLiteral("--objekt"), QStringLiteral("x")}
            << QString() << 2 << QStringLiteral("ordner ist ein Ordner");
        // A device without end has no last record, so a command that began to read it would not
        // come back. It is refused by its type, before any reading.
        for (const QString& befehl :
             {QStringLiteral("liste"), QStringLiteral("pruefen"), QStringLiteral("reparieren"),
              QStringLiteral("geloeschte"), QStringLiteral("komprimieren")})
            QTest::newRow(qPrintable(befehl + QStringLiteral(" of /dev/zero")))
                << QStringList{befehl, QStringLiteral("/dev/zero")} << QString() << 2
                << QStringLiteral("/dev/zero ist keine reguläre Datei");
        QTest::newRow("restore in /dev/zero")
            << QStringList{QStringLiteral("wiederherstellen"), QStringLiteral("/dev/zero"),
                           QStringLiteral("1"), QStringLiteral("--kategorie"), QStringLiteral("A")}
            << QString() << 2 << QStringLiteral("/dev/zero ist keine reguläre Datei");
        // Opening a FIFO for reading waits until somebody opens it for writing, which nobody does
        // here. The program has to look at the type first; otherwise starte() would stop it after
        // 20 seconds and return -2.
        QTest::newRow("total of a FIFO")
            << QStringList{QStringLiteral("summe"), QStringLiteral("fifo")} << QString() << 2
            << QStringLiteral("fifo ist keine reguläre Datei");
        // The link points at itself. The system's error for it is passed on in German words.
        QTest::newRow("symlink loop")
            << QStringList{QStringLiteral("liste"), QStringLiteral("schleife.orb")} << QString()
            << 2 << QStringLiteral("Zu viele symbolische Verknüpfungen");
        // Messages in German.
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--unbekannt")} << QString()
            << 2 << QStringLiteral("orv-kartei liste: unbekannte Option --unbekannt");
        QTest::newRow("missing value")
            << QStringList{QStringLiteral("liste"), k, QStringLiteral("--format")} << QString() << 2
            << QStringLiteral("nach --format fehlt ein Wert");
        QTest::newRow("partial record at the end")
            << QStringList{QStringLiteral("liste"), QStringLiteral("teil.orb")} << QString() << 2
            << QStringLiteral("orv-kartei liste: unvollständiger Satz am Ende (101 Bytes): "
                              "orv-kartei reparieren behebt ihn");
    }
    // Sets up the odd files, runs the call inside the temporary folder and then checks that each
    // of them is still what it was: the data file a real file with its bytes, the link a link, the
    // folder a folder, the FIFO no ordinary file.
    void feindlich() {
        QFETCH(QStringList, args);
        QFETCH(QString, ausgabe);
        QFETCH(int, code);
        QFETCH(QString, fehler);
        QVERIFY(QDir().mkpath(pfad(QStringLiteral("ordner"))));
        // The results are not checked because from the second row on the links are already there
        // and QFile::link() then returns false. The FIFO is removed first instead, since mkfifo()
        // fails on an existing name and its success is checked.
        QFile::link(QStringLiteral("k.orb"), pfad(QStringLiteral("link.orb")));
        QFile::link(QStringLiteral("schleife.orb"), pfad(QStringLiteral("schleife.orb")));
        QFile::remove(pfad(QStringLiteral("fifo")));
        QVERIFY(::mkfifo(QFile::encodeName(pfad(QStringLiteral("fifo"))).constData(), 0600) == 0);
        schreibe(pfad(QStringLiteral("teil.orb")), kartei() + QByteArray(101, 'x'));
        for (QString& a : args)
            if (a == QStringLiteral("K"))
                a = pfad(QStringLiteral("k.orb"));
        // Relative names are the folder's.
        const QString vorher = QDir::currentPath();
        // The child inherits this folder. It is set back right after the call and before the first
        // comparison: a failing QCOMPARE leaves the function at once, and later tests would then
        // run in the wrong folder.
        QDir::setCurrent(m_dir.path());
        const Ergebnis e = starte(args, {ausgabe});
        QDir::setCurrent(vorher);
        QCOMPARE(e.code, code);
        QVERIFY2(e.fehler.contains(fehler), qPrintable(e.fehler));
        // A general "I/O error" does not help a user, so each of these cases needs a message of
        // its own.
        QVERIFY(!e.fehler.contains(QStringLiteral("E/A-Fehler")));
        QCOMPARE(lies(pfad(QStringLiteral("k.orb"))), kartei());
        QVERIFY(!QFileInfo(pfad(QStringLiteral("k.orb"))).isSymLink());
        QVERIFY(QFileInfo(pfad(QStringLiteral("link.orb"))).isSymLink());
        QVERIFY(QFileInfo(pfad(QStringLiteral("ordner"))).isDir());
        QVERIFY(!QFileInfo(pfad(QStringLiteral("fifo"))).isFile());
        QCOMPARE(lies(pfad(QStringLiteral("teil.orb"))), kartei() + QByteArray(101, 'x'));
    }

    // Whole-file commands on a data file reached through a link replace the target, and the
    // target keeps its owner and mode.
    void ersetzenDurchLink_data() {
        // "L" is the link and "T" the table. Compaction leaves out record 2 and keeps the others
        // in order. For the import the expected file is empty, which tells the test function to
        // compare size and old bytes only: the new record carries today's date and is not spelled
        // out here.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("nachher");
        const QString link = QStringLiteral("L");
        QTest::newRow("compact") << QStringList{QStringLiteral("komprimieren"), link}
                                 << kartei().left(2 * 423) + kartei().mid(3 * 423);
        QTest::newRow("repair") << QStringList{QStringLiteral("reparieren"), link} << kartei();
        QTest::newRow("import") << QStringList{QStringLiteral("import"), link, QStringLiteral("T")}
                                << QByteArray();
    }
    // Such a command writes a new file and puts it in the old one's place. If it did so under the
    // name it was given, the link would become a file and the real one would stay old; if it did
    // not copy owner and mode, the data file would end up with those of the caller.
    void ersetzenDurchLink() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, nachher);
        QVERIFY(QDir().mkpath(pfad(QStringLiteral("echt"))));
        const QString ziel = pfad(QStringLiteral("echt/inv.orb"));
        const QString link = pfad(QStringLiteral("link.orb"));
        QFile::remove(ziel);
        QFile::remove(link);
        QFile::remove(ziel + QStringLiteral(".rest"));
        schreibe(ziel, kartei() + (args.first() == QStringLiteral("reparieren") ? QByteArray("Rest")
                                                                                : QByteArray()));
        // The target is relative and counts from the folder of the link, not from the current one.
        QVERIFY(QFile::link(QStringLiteral("echt/inv.orb"), link));
        const bool root = ::geteuid() == 0;
        // Giving a file to another user needs root. For others the test still covers the link, the
        // contents and the mode.
        if (root)
            QVERIFY(::chown(QFile::encodeName(ziel).constData(), 65534, 65534) == 0);
        // 0604 is a mode no ordinary file creation would produce, so finding it afterwards means
        // that it was carried over.
        QVERIFY(::chmod(QFile::encodeName(ziel).constData(), 0604) == 0);
        schreibe(pfad(QStringLiteral("t.csv")), QByteArray("Objekt;Kategorie\nNeu;C\n"));
        for (QString& a : args) {
            if (a == QStringLiteral("L"))
                a = link;
            if (a == QStringLiteral("T"))
                a = pfad(QStringLiteral("t.csv"));
        }
        const Ergebnis e = starte(args);
        QVERIFY2(e.code == 0, qPrintable(e.fehler));
        QVERIFY(QFileInfo(link).isSymLink());
        const QByteArray jetzt = lies(ziel);
        if (nachher.isEmpty()) {
            // One record more, with the old ones untouched in front.
            QCOMPARE(jetzt.size(), kartei().size() + 423);
            QCOMPARE(jetzt.left(kartei().size()), kartei());
        } else {
            QCOMPARE(jetzt, nachher);
        }
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(ziel).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0604);
        if (root) {
            QCOMPARE(int(st.st_uid), 65534);
            QCOMPARE(int(st.st_gid), 65534);
        }
    }

    // Messages name the file and the way out; a call whose error output is the data file
    // writes nothing at all, and says why on the standard output.
    void meldungen_data() {
        // The letters stand for paths in the arguments and in the expected message alike: K the
        // data file, T one with a partial record, F a missing file, G one without any rights, M a
        // file in a missing folder and O that folder. The row for G runs as "nobody" because root
        // may read a file whatever its mode says.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ausgabe");
        QTest::addColumn<bool>("alsNobody");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("gesagt"); // in stdout or stderr
        const QString k = QStringLiteral("K");
        QTest::newRow("compaction of a partial record points to the repair")
            << QStringList{QStringLiteral("komprimieren"), QStringLiteral("T")} << QString()
            << false << 2
            << QStringLiteral("orv-kartei komprimieren: unvollständiger Satz am Ende (101 Bytes): "
                              "orv-kartei reparieren behebt ihn");
        QTest::newRow("a missing file is named")
            << QStringList{QStringLiteral("liste"), QStringLiteral("F")} << QString() << false << 2
            << QStringLiteral("Datei nicht gefunden: F");
        QTest::newRow("a missing folder is named")
            << QStringList{QStringLiteral("liste"), QStringLiteral("M")} << QString() << false << 2
            << QStringLiteral("Ungültiger Dateiname: M (der Ordner O existiert nicht)");
        QTest::newRow("compaction names a missing folder too")
            << QStringList{QStringLiteral("komprimieren"), QStringLiteral("M")} << QString()
            << false << 2
            << QStringLiteral("Ungültiger Dateiname: M (der Ordner O existiert nicht)");
        QTest::newRow("a refused file is named")
            << QStringList{QStringLiteral("liste"), QStringLiteral("G")} << QString() << true << 2
            << QStringLiteral("Dateizugriff verweigert: G");
        // Error output goes into the data file here, so the usual place for the message is the one
        // that must not be used. The program has to say it on standard output and leave k.orb
        // without a single added byte.
        QTest::newRow("stderr appended to the data file")
            << QStringList{QStringLiteral("hinzufuegen"), k, QStringLiteral("--objekt"),
                           QStringLiteral("Neu")}
            << QStringLiteral("fehlerdatei") << false << 2
            << QStringLiteral("orv-kartei hinzufuegen: die Fehlerausgabe ist die Datendatei K "
                              "selbst; nichts wurde geschrieben.");
        QTest::newRow("a command's help to /dev/full")
            << QStringList{QStringLiteral("liste"), QStringLiteral("--help")}
            << QStringLiteral("voll") << false << 2
            << QStringLiteral("Die Ausgabe konnte nicht geschrieben werden: kein Platz mehr");
    }
    void meldungen() {
        QFETCH(QStringList, args);
        QFETCH(QString, ausgabe);
        QFETCH(bool, alsNobody);
        QFETCH(int, code);
        QFETCH(QString, gesagt);
        const QString k = pfad(QStringLiteral("k.orb"));
        const QString teil = pfad(QStringLiteral("teil.orb"));
        schreibe(teil, kartei() + QByteArray(101, 'x'));
        const QString geheim = pfad(QStringLiteral("geheim.orb"));
        schreibe(geheim, kartei());
        // Without rights even for its owner, for the row on refused access. The folder is opened
        // next, since a temporary folder admits its owner only: "nobody" would be stopped there
        // and the message would be about the wrong thing.
        QVERIFY(::chmod(QFile::encodeName(geheim).constData(), 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        const QMap<QString, QString> namen{
            {QStringLiteral("K"), k},
            {QStringLiteral("T"), teil},
            {QStringLiteral("F"), pfad(QStringLiteral("fehlt.orb"))},
            {QStringLiteral("G"), geheim},
            {QStringLiteral("M"), pfad(QStringLiteral("fehlt/x.orb"))},
            {QStringLiteral("O"), pfad(QStringLiteral("fehlt"))}};
        // An argument that is no placeholder is its own fallback and stays as it is.
        for (QString& a : args)
            a = namen.value(a, a);
        // In the message a letter is replaced only with a blank on both sides, so the capitals
        // inside words are left alone. In "Dateiname: M (der Ordner O existiert" both are found
        // this way. A letter at the very end has no blank behind it and is handled by the next
        // step.
        for (auto it = namen.begin(); it != namen.end(); ++it)
            gesagt.replace(QLatin1Char(' ') + it.key() + QLatin1Char(' '),
                           QLatin1Char(' ') + it.value() + QLatin1Char(' '));
        if (gesagt.endsWith(QStringLiteral(": F")) || gesagt.endsWith(QStringLiteral(": G")))
            gesagt = gesagt.chopped(1) + namen.value(gesagt.right(1));
        if (alsNobody && !fuerAndereStartbar())
            QSKIP("the program lies in a folder other users cannot enter");
        Umstaende u;
        u.ausgabe = ausgabe;
        u.alsNobody = alsNobody;
        const Ergebnis e = starte(args, u);
        // Readable again before the comparisons, because the file is read below and a failing
        // comparison would leave the function with the mode still at 0.
        QVERIFY(::chmod(QFile::encodeName(geheim).constData(), 0644) == 0);
        QCOMPARE(e.code, code);
        QVERIFY2(QString(e.aus + e.fehler).contains(gesagt), qPrintable(e.aus + e.fehler));
        QCOMPARE(lies(k), kartei());
        QCOMPARE(lies(teil), kartei() + QByteArray(101, 'x'));
        QCOMPARE(lies(geheim), kartei());
    }

    // A listing whose reader does not read (`liste | less`, the pager waiting) does not keep
    // the file's lock: a writer gets through meanwhile, and the listing is the one read before.
    void leserBlockiertKeinenSchreiber() {
        // A program that printed while holding the lock would keep each writer waiting for as long
        // as somebody looks at a pager. The test fills a pipe nobody reads, adds a record
        // meanwhile, and then reads the listing to its end.
        const QString k = pfad(QStringLiteral("viele.orb"));
        QByteArray viele;
        constexpr int anzahl = 3000; // some 400 kB of text, far more than a pipe holds
        for (int i = 0; i < anzahl; ++i)
            viele += bytes(satz({QStringLiteral("K"), QStringLiteral("O%1").arg(i),
                                 QString(100, QLatin1Char('b'))}));
        schreibe(k, viele);
        const QString rohr = pfad(QStringLiteral("rohr"));
        QFile::remove(rohr);
        QVERIFY(::mkfifo(QFile::encodeName(rohr).constData(), 0600) == 0);
        // Opening a FIFO for reading normally waits for a writer; O_NONBLOCK lets it succeed at
        // once. With a reader in place, opening the other end for the program does not wait
        // either.
        const int lesen = ::open(QFile::encodeName(rohr).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(lesen >= 0);
        QProcess leser;
        leser.setStandardOutputFile(rohr);
        leser.start(QStringLiteral(ORV_KARTEI), {QStringLiteral("liste"), k});
        QVERIFY(leser.waitForStarted());
        // Until the pipe is full and the reader waits.
        int drin = 0;
        // Asks every 50 ms, for at most 10 seconds, how many bytes wait in the pipe. A pipe on
        // Linux holds 65536 bytes by default, so at 60000 it is nearly full; a fixed pause instead
        // would be too short on a slow machine. That the program is still running afterwards shows
        // that it is held up by the unread output.
        for (int i = 0; i < 200 && drin < 60000; ++i) {
            QTest::qWait(50);
            QVERIFY(::ioctl(lesen, FIONREAD, &drin) == 0);
        }
        QVERIFY2(drin >= 60000, qPrintable(QString::number(drin)));
        QVERIFY(leser.state() == QProcess::Running);

        // The writer while the list is stuck. If the lock were still held, this call would fail or
        // run into the time limit.
        const Ergebnis schreiber = starte(
            {QStringLiteral("hinzufuegen"), k, QStringLiteral("--objekt"), QStringLiteral("Neu")});
        QVERIFY2(schreiber.code == 0, qPrintable(schreiber.fehler));

        QByteArray liste;
        // Back to waiting reads: without this a read from a pipe that is empty for a moment would
        // return -1 and end the loop early. Now the loop ends when the program has closed its side
        // and read() returns 0.
        const int flags = ::fcntl(lesen, F_GETFL);
        QVERIFY(::fcntl(lesen, F_SETFL, flags & ~O_NONBLOCK) == 0);
        char puffer[65536];
        for (ssize_t n; (n = ::read(lesen, puffer, sizeof puffer)) > 0;)
            liste.append(puffer, n);
        ::close(lesen);
        QVERIFY(leser.waitForFinished(20000));
        QCOMPARE(leser.exitCode(), 0);
        // 3000 lines without the record added meanwhile, while the file has 3001 records: the
        // listing shows the state at the time it was read.
        QCOMPARE(liste.count('\n'), anzahl);
        QCOMPARE(lies(k).size(), (anzahl + 1) * 423);
    }

    // A write-protected file, or one the user may only read, can be listed.
    void nurLesbarWirdGelistet() {
        // Without a way for "nobody" to reach the program the run would fail with 200 or at the
        // start and say nothing about reading.
        if (!fuerAndereStartbar())
            QSKIP("the program lies in a folder other users cannot enter");
        const QString k = pfad(QStringLiteral("k.orb"));
        // Run as root, the commands are executed as "nobody", who may read the file but can
        // neither write it nor create anything beside it, as the folder is 0755. A command that
        // opened the file for writing or needed a helper file in the folder would fail here.
        QVERIFY(::chmod(QFile::encodeName(k).constData(), 0444) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        for (const QString& befehl : {QStringLiteral("liste"), QStringLiteral("summe"),
                                      QStringLiteral("pruefen"), QStringLiteral("geloeschte")}) {
            Umstaende u;
            u.alsNobody = true;
            const Ergebnis e = starte({befehl, k}, u);
            QVERIFY2(e.code == 0, qPrintable(befehl + QStringLiteral(": ") + e.fehler));
        }
        const QString aus = pfad(QStringLiteral("aus"));
        QVERIFY(QDir().mkpath(aus));
        // The export may read the protected file but needs a place to write, so it gets a folder
        // open to everybody. The mode is set separately because mkpath() is subject to the umask.
        QVERIFY(::chmod(QFile::encodeName(aus).constData(), 0777) == 0);
        Umstaende u;
        u.alsNobody = true;
        const Ergebnis ex =
            starte({QStringLiteral("export"), k, aus + QStringLiteral("/a.csv")}, u);
        QVERIFY2(ex.code == 0, qPrintable(ex.fehler));
        // The mode goes back so that init() can write k.orb before the next test without being
        // root.
        QVERIFY(::chmod(QFile::encodeName(k).constData(), 0644) == 0);
        QCOMPARE(lies(k), kartei());
    }

    // German amounts and German order under LANG=C; no control character reaches a terminal.
    void spracheUndSteuerzeichen() {
        // Record 0 has an amount with two thousands points, record 1 a terminal colour sequence
        // and a tab, record 2 a sequence in its category and record 3, marked deleted, one in its
        // object. Such sequences could recolour the terminal, clear it or change its title if they
        // were printed as stored.
        const QString p = pfad(QStringLiteral("s.orb"));
        schreibe(p, bytes({satz({QStringLiteral("Heizung"),
                                 QStringLiteral("Zement"),
                                 {},
                                 {},
                                 {},
                                 QStringLiteral("Keller"),
                                 QStringLiteral("5.349.346,48")}),
                           satz({QStringLiteral("Heizung"), QStringLiteral("Ölofen"),
                                 QStringLiteral("rot\x1b[31mROT\ttab")}),
                           satz({QStringLiteral("Kat\x1b]0;x\x07"), QStringLiteral("abc")}),
                           geloescht(QStringLiteral("weg\x1b[2J\tx"))}));
        Umstaende c;
        c.langC = true;
        const Ergebnis summe = starte({QStringLiteral("summe"), p}, c);
        QVERIFY2(summe.aus.startsWith(QStringLiteral("gesamt: 5.349.346,48 €")),
                 qPrintable(summe.aus));
        const Ergebnis liste = starte({QStringLiteral("liste"), p}, c);
        QCOMPARE(liste.code, 0);
        const QStringList zeilen = liste.aus.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Three live records, in the order abc, Ölofen, Zement. German order files Ö with O and
        // ignores case; by byte values, as the C locale sorts, Zement would come first and Ölofen
        // last.
        QCOMPARE(zeilen.size(), 3);
        QVERIFY2(zeilen[0].startsWith(QStringLiteral("2\t")) &&
                     zeilen[1].startsWith(QStringLiteral("1\t")) &&
                     zeilen[2].startsWith(QStringLiteral("0\t")),
                 qPrintable(liste.aus)); // abc, Ölofen, Zement
        for (const QStringList& args :
             {QStringList{QStringLiteral("liste"), p}, QStringList{QStringLiteral("geloeschte"), p},
              QStringList{QStringLiteral("summe"), p, QStringLiteral("--nach"),
                          QStringLiteral("kategorie")}}) {
            const Ergebnis e = starte(args, c);
            QCOMPARE(e.code, 0);
            QVERIFY2(!e.aus.contains(QChar(0x1b)) && !e.aus.contains(QChar(0x07)),
                     qPrintable(args.first()));
            // A line has a number and eight fields, hence eight tabs. A tab from a stored text
            // printed as it is would push the count up and shift the columns for a script that
            // splits at tabs.
            for (const QString& z : e.aus.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                QVERIFY2(z.count(QLatin1Char('\t')) <= 9, qPrintable(z));
        }
        const Ergebnis g = starte({QStringLiteral("geloeschte"), p}, c);
        // One deleted record, so the whole output has the eight tabs of one line although its
        // object contains a tab.
        QCOMPARE(g.aus.count(QLatin1Char('\t')), 8);
    }

    // The help of every command is German and names the command.
    void hilfeDeutsch() {
        // The English words looked for below are those of Qt's own help text, which appears in
        // places the program has not translated. The usage line has to name the command itself,
        // not just the program, and the file as the first argument.
        for (const QString& befehl :
             {QStringLiteral("liste"), QStringLiteral("summe"), QStringLiteral("hinzufuegen"),
              QStringLiteral("pruefen"), QStringLiteral("reparieren"),
              QStringLiteral("komprimieren"), QStringLiteral("geloeschte"),
              QStringLiteral("wiederherstellen"), QStringLiteral("export"),
              QStringLiteral("import"), QStringLiteral("setzen"), QStringLiteral("loeschen"),
              QStringLiteral("sicherungen"), QStringLiteral("sichern"),
              QStringLiteral("zurueckholen")}) {
            const Ergebnis e = starte({befehl, QStringLiteral("--help")});
            QCOMPARE(e.code, 0);
            QVERIFY2(e.aus.startsWith(QStringLiteral("Aufruf: orv-kartei ") + befehl +
                                      QStringLiteral(" [Optionen] DATEI")),
                     qPrintable(e.aus));
            QVERIFY(e.aus.contains(QStringLiteral("\nOptionen:\n  -h, --help")));
            QVERIFY(e.aus.contains(QStringLiteral("\nArgumente:\n  DATEI")));
            for (const char* englisch : {"Usage", "Options:", "Arguments:", "Displays"})
                QVERIFY2(!e.aus.contains(QLatin1String(englisch)), qPrintable(e.aus));
        }
        const Ergebnis h = starte({QStringLiteral("hinzufuegen"), QStringLiteral("--help")});
        // With the line feed included, this says that hinzufuegen takes nothing after DATEI;
        // import below has TABELLE as a second argument.
        QVERIFY(
            h.aus.startsWith(QStringLiteral("Aufruf: orv-kartei hinzufuegen [Optionen] DATEI\n")));
        QVERIFY(h.aus.contains(QStringLiteral("--objekt <TEXT>")));
        const Ergebnis i = starte({QStringLiteral("import"), QStringLiteral("--help")});
        QVERIFY(i.aus.startsWith(
            QStringLiteral("Aufruf: orv-kartei import [Optionen] DATEI TABELLE\n")));
    }

    // One row needs "1 Zeile wird", not "1 Zeilen werden". A probe is enough, as it prints the
    // same sentence.
    void eineZeileImEinzahl() {
        schreibe(pfad(QStringLiteral("t.csv")), QByteArray("Objekt\nNeu\n"));
        const Ergebnis e = starte({QStringLiteral("import"), pfad(QStringLiteral("k.orb")),
                                   pfad(QStringLiteral("t.csv")), QStringLiteral("--probe")});
        QCOMPARE(e.code, 0);
        QVERIFY2(e.aus.startsWith(
                     QStringLiteral("1 Zeile wird als neuer Satz angehängt, 0 abgelehnt.\n")),
                 qPrintable(e.aus));
    }

    // Many records at once through the real program: only the fields set and the date of the
    // chosen records change, then the marks; nothing else in the file.
    void setzenUndLoeschen() {
        // The expected file is built record by record with the same field functions the program's
        // core has, starting from the original bytes. Comparing whole files then covers the
        // records that were not chosen and the bytes around the changed fields.
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis e = starte({QStringLiteral("setzen"), k, QStringLiteral("--lagerort"),
                                   QStringLiteral("Keller"), QStringLiteral("--neuer-lagerort"),
                                   QStringLiteral("Dachboden"), QStringLiteral("--neuer-zustand"),
                                   QStringLiteral("gut")});
        QCOMPARE(e.code, 0);
        QCOMPARE(e.aus, QStringLiteral("3 Sätze von 3 ausgewählten geändert\n"));
        QByteArray erwartet = kartei();
        const QString heute = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        // The records whose place is Keller. The date is set to today along with the two fields
        // given, as a change in the form would leave it.
        for (const int n : {0, 3, 4}) {
            TSatz s;
            std::memcpy(&s, erwartet.constData() + n * 423, 423);
            setzeFeld(s, Feld::LagerOrt, QStringLiteral("Dachboden"));
            setzeFeld(s, Feld::Zustand, QStringLiteral("gut"));
            setzeFeld(s, Feld::Datum, heute);
            erwartet.replace(n * 423, 423, bytes(s));
        }
        QCOMPARE(lies(k), erwartet);

        // "1,3-4" names records 1, 3 and 4. The second expectation builds on the first, so it also
        // shows that deleting leaves the changes made before in place and adds nothing but the
        // marks.
        const Ergebnis l = starte(
            {QStringLiteral("loeschen"), k, QStringLiteral("--nr"), QStringLiteral("1,3-4")});
        QCOMPARE(l.code, 0);
        QCOMPARE(l.aus, QStringLiteral("3 Sätze von 3 ausgewählten geändert\n"));
        for (const int n : {1, 3, 4}) {
            TSatz s;
            std::memcpy(&s, erwartet.constData() + n * 423, 423);
            markiereGeloescht(s);
            erwartet.replace(n * 423, 423, bytes(s));
        }
        QCOMPARE(lies(k), erwartet);
    }

    // setzen takes in a text exactly as the record form does: tabs and line breaks of a
    // one-line field become blanks, an empty category is the form's as well.
    void setzenWieDasFormular() {
        // The CR LF becomes one blank, not two, so "Regal, tab, A, line break, B" is stored as
        // "Regal A B". The empty text is a value of its own here: the option was given, so the
        // category is emptied and not left alone.
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis e =
            starte({QStringLiteral("setzen"), k, QStringLiteral("--nr"), QStringLiteral("0"),
                    QStringLiteral("--neuer-lagerort"), QStringLiteral("Regal\tA\r\nB"),
                    QStringLiteral("--neue-kategorie"), QString()});
        QCOMPARE(e.code, 0);
        TSatz s;
        // The bytes returned by lies() live until the end of this statement, which is long enough
        // for the copy.
        std::memcpy(&s, lies(k).constData(), 423);
        QCOMPARE(feldText(s, Feld::LagerOrt), QStringLiteral("Regal A B"));
        QCOMPARE(feldText(s, Feld::Kategorie), QString());
    }

    // Output that fails after the file was changed says that it was changed, with its own
    // exit code: it must never read as "nothing written".
    void geaendertOhneAusgabe() {
        // Code 3 sets this apart from 2, where nothing was written: a script that repeats a call
        // after 2 must not repeat it after 3. The message still gives the counts, on the error
        // output, because standard output is the stream that failed. The file is then read to
        // prove that the change is really there.
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis e = starte({QStringLiteral("setzen"), k, QStringLiteral("--lagerort"),
                                   QStringLiteral("Keller"), QStringLiteral("--neuer-zustand"),
                                   QStringLiteral("gut")},
                                  {QStringLiteral("zu")});
        QCOMPARE(e.code, 3);
        QVERIFY2(e.fehler.contains(QStringLiteral("orv-kartei setzen: Datei ") + k +
                                   QStringLiteral(": 3 Sätze von 3 ausgewählten geändert; Ausgabe "
                                                  "nicht möglich: die Ausgabe ist geschlossen")),
                 qPrintable(e.fehler));
        TSatz s;
        std::memcpy(&s, lies(k).constData(), 423);
        QCOMPARE(feldText(s, Feld::Zustand), QStringLiteral("gut"));

        const Ergebnis l =
            starte({QStringLiteral("loeschen"), k, QStringLiteral("--nr"), QStringLiteral("1")},
                   {QStringLiteral("zu")});
        QCOMPARE(l.code, 3);
        QVERIFY2(l.fehler.contains(QStringLiteral("1 Satz von 1 ausgewählten geändert; Ausgabe "
                                                  "nicht möglich")),
                 qPrintable(l.fehler));
        // Record 1 starts at byte 423. Its first byte is the length of the category, 3, followed
        // by the mark.
        QCOMPARE(lies(k).mid(423, 4), QByteArray("\x03~L~"));
    }

    // The copies from the shell: one made now is listed with its counts, a change makes
    // another, and bringing the first back gives the file as it was, byte for byte. Only the
    // file's own copies can be brought back.
    void sicherungenUndZurueckholen() {
        // Copy, delete, bring back. The name of the copy is taken from the JSON list, as a script
        // would do it, and not put together here.
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis s = starte({QStringLiteral("sichern"), k});
        QCOMPARE(s.code, 0);
        QVERIFY2(s.fehler.startsWith(QStringLiteral("Sicherung angelegt: ")), qPrintable(s.fehler));
        const Ergebnis j = starte(
            {QStringLiteral("sicherungen"), k, QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(j.code, 0);
        // The newest copy comes first in the list.
        const QJsonObject neueste =
            QJsonDocument::fromJson(j.aus.toUtf8()).array().at(0).toObject();
        QCOMPARE(neueste.value(QStringLiteral("anlass")).toString(), QStringLiteral("sichern"));
        // The count of records includes the deleted one: 5 records, 1 of them deleted, 2115 bytes.
        QCOMPARE(neueste.value(QStringLiteral("saetze")).toInt(), int(kartei().size() / 423));
        QCOMPARE(neueste.value(QStringLiteral("geloescht")).toInt(), 1);
        QCOMPARE(neueste.value(QStringLiteral("bytes")).toInt(), int(kartei().size()));
        const QString name = neueste.value(QStringLiteral("name")).toString();

        QCOMPARE(
            starte({QStringLiteral("loeschen"), k, QStringLiteral("--nr"), QStringLiteral("0")})
                .code,
            0);
        QVERIFY(lies(k) != kartei());
        // The data file itself, a file somewhere else on the system and a name that does not
        // exist. A path is not followed: what is not one of the file's own copies is refused with
        // 1, and the data file keeps the state after the deletion.
        for (const QString& fremd : {pfad(QStringLiteral("k.orb")), QStringLiteral("/etc/passwd"),
                                     QStringLiteral("gibt-es-nicht.orb")}) {
            const QByteArray vorher = lies(k);
            const Ergebnis f = starte({QStringLiteral("zurueckholen"), k, fremd});
            QCOMPARE(f.code, 1);
            QVERIFY2(f.fehler.contains(QStringLiteral("keine Sicherung von")),
                     qPrintable(f.fehler));
            QCOMPARE(lies(k), vorher);
        }
        const Ergebnis z = starte({QStringLiteral("zurueckholen"), k, name});
        QCOMPARE(z.code, 0);
        QCOMPARE(lies(k), kartei());
        // Bringing a copy back leaves an entry of its own at the top of the list, with today's
        // date and its occasion. The state just replaced is therefore not lost either.
        const Ergebnis t = starte({QStringLiteral("sicherungen"), k});
        QCOMPARE(t.code, 0);
        QVERIFY2(t.aus.startsWith(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))) &&
                     t.aus.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("Zurückholen")),
                 qPrintable(t.aus));
    }

    // A file in the copies folder that is no whole copy (here cut short) is listed as
    // incomplete with what is wrong, in text and JSON; bringing it back is refused unless asked
    // for with --trotzdem, and then the file is byte for byte what the folder held.
    void unvollstaendigeSicherung() {
        // Works on a file of its own, because the folder of copies has to hold exactly the two
        // entries made here. The folder carries the name of the data file, with a point in front;
        // an entry's name is its time, then the occasion.
        const QString u = pfad(QStringLiteral("u.orb"));
        schreibe(u, kartei());
        const QString ordner = pfad(QStringLiteral(".u.orb.sicherungen"));
        QVERIFY(QDir().mkpath(ordner));
        const QString kurz = QStringLiteral("2026-01-02T03-04-05 sichern.orb");
        const QString ganz = QStringLiteral("2026-01-01T00-00-00 sichern.orb");
        // 100 bytes are less than one record of 423, so this entry has no whole record in it. It
        // is dated a day later than the sound one and is therefore expected first in the list.
        schreibe(ordner + QLatin1Char('/') + kurz, QByteArray(100, 'x'));
        schreibe(ordner + QLatin1Char('/') + ganz, kartei());
        const QString mangel = QStringLiteral("unvollständiger Satz am Ende (100 Bytes)");

        const Ergebnis t = starte({QStringLiteral("sicherungen"), u});
        QCOMPARE(t.code, 0);
        const QStringList zeilen = t.aus.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(zeilen.size(), 2);
        // The line of the bad entry has its size, its name and one more column with the reason;
        // the line of the good one ends with its name. A script can tell them apart by that
        // column.
        QVERIFY2(zeilen[0].endsWith(QStringLiteral("\t100\t") + kurz +
                                    QStringLiteral("\tunvollständig: ") + mangel),
                 qPrintable(t.aus));
        QVERIFY2(zeilen[1].endsWith(QStringLiteral("\t") + ganz), qPrintable(t.aus));
        const Ergebnis j = starte(
            {QStringLiteral("sicherungen"), u, QStringLiteral("--format"), QStringLiteral("json")});
        const QJsonArray liste = QJsonDocument::fromJson(j.aus.toUtf8()).array();
        QCOMPARE(liste.size(), 2);
        // The fallbacks are the opposite of what is expected, so a missing key would fail in both
        // entries.
        QCOMPARE(liste.at(0)[QStringLiteral("unvollstaendig")].toBool(false), true);
        QCOMPARE(liste.at(0)[QStringLiteral("mangel")].toString(), mangel);
        QCOMPARE(liste.at(1)[QStringLiteral("unvollstaendig")].toBool(true), false);
        QCOMPARE(liste.at(1)[QStringLiteral("mangel")].toString(), QString());

        // The refusal names the copy, the reason and the option that overrides it. It comes before
        // the usual copy of the present state is made, which the number of files in the folder
        // shows.
        const Ergebnis nein = starte({QStringLiteral("zurueckholen"), u, kurz});
        QCOMPARE(nein.code, 1);
        QVERIFY2(nein.fehler.contains(QStringLiteral("die Sicherung ") + kurz +
                                      QStringLiteral(" ist unvollständig (") + mangel +
                                      QStringLiteral("); nichts geändert. Mit --trotzdem")),
                 qPrintable(nein.fehler));
        QCOMPARE(lies(u), kartei());
        QCOMPARE(QDir(ordner).entryList(QDir::Files).size(), 2); // no copy made either

        // With --trotzdem the 100 bytes are brought back as they are, without any repair on the
        // way.
        const Ergebnis ja =
            starte({QStringLiteral("zurueckholen"), u, kurz, QStringLiteral("--trotzdem")});
        QCOMPARE(ja.code, 0);
        QCOMPARE(lies(u), QByteArray(100, 'x'));
    }

    // A stocktaking from a scanner's list, through the real program: lines in other case, with
    // a byte-order mark and CR LF, one naming two records and one naming none; the protocol and
    // the table are written all the same, the data file is not touched.
    void inventur() {
        // A second Rechen is added as record 5. From the list, "0" is record 0, "RECHEN" fits
        // records 4 and 5, "Schraube" fits none, and "säge" is record 1 in another case. So 0 and
        // 1 are there, and 3, 4 and 5 are missing. Code 1 reports the two lines that could not be
        // assigned; the results are written in spite of it.
        const QString k = pfad(QStringLiteral("k.orb"));
        schreibe(k, kartei() + bytes(satz({QStringLiteral("Garten"),
                                           QStringLiteral("Rechen"),
                                           {},
                                           {},
                                           {},
                                           QStringLiteral("Keller"),
                                           QStringLiteral("3"),
                                           QStringLiteral("05.02.2024")})));
        const QByteArray vorher = lies(k);
        const QString liste = pfad(QStringLiteral("liste.txt"));
        schreibe(liste, "\xEF\xBB\xBF"
                        "0\r\nRECHEN\r\nSchraube\r\n\r\ns\xC3\xa4ge\n");
        const QString pdf = pfad(QStringLiteral("Inventur.pdf"));
        const QString tabelle = pfad(QStringLiteral("Inventur.csv"));
        const Ergebnis e = starte(
            {QStringLiteral("inventur"), k, QStringLiteral("--alle"), QStringLiteral("--vorhanden"),
             liste, QStringLiteral("--protokoll"), pdf, QStringLiteral("--csv"), tabelle});
        QCOMPARE(e.code, 1);
        QVERIFY2(e.fehler.contains(QStringLiteral("Zeile 2 „RECHEN“: mehrere Sätze (4, 5)")),
                 qPrintable(e.fehler));
        QVERIFY2(e.fehler.contains(QStringLiteral("Zeile 3 „Schraube“: kein Satz")),
                 qPrintable(e.fehler));
        QVERIFY(!e.fehler.contains(QStringLiteral("Zeile 1 ")));
        QVERIFY(!e.fehler.contains(QStringLiteral("Zeile 5 ")));
        // Present: 12,50 + 1.234,56 = 1.247,06. Missing: 7 + 3 = 10,00, without record 3, whose
        // price cannot be read; it is mentioned separately so that the sum does not look complete.
        for (const QString& soll :
             {QStringLiteral("alle Datensätze: 5 Sätze\n"), QStringLiteral("vorhanden: 2\n"),
              QStringLiteral("fehlt: 3\n"), QStringLiteral("Wert vorhanden: 1.247,06 €\n"),
              QStringLiteral("Wert fehlend: 10,00 €\n"), QStringLiteral("fehlt\t3\tZange\n"),
              QStringLiteral(
                  "Preis nicht lesbar, in keinem Wert enthalten: 1 fehlend, 0 vorhanden\n"),
              QStringLiteral("fehlt\t5\tRechen\n")})
            QVERIFY2(e.aus.contains(soll), qPrintable(soll + QStringLiteral(" not in ") + e.aus));
        // Text taken from a PDF comes with line breaks and runs of blanks that depend on the
        // layout. simplified() turns them into single blanks, so the expected pieces can run
        // across columns and lines.
        const QString text = pdfText(pdf).simplified();
        for (const QString& soll :
             {QStringLiteral("Umfang: alle Datensätze"),
              QStringLiteral("Datensätze: 5 vorhanden: 2 anderswo: 0 fehlt: 3"),
              QStringLiteral("Wert vorhanden: 1.247,06 € Wert fehlend: 10,00 €"),
              QStringLiteral(
                  "Preis nicht lesbar, in keinem Wert enthalten: 1 fehlend, 0 vorhanden"),
              QStringLiteral("3 Zange Werkzeug Keller 1,234"),
              QStringLiteral("4 Rechen Garten Keller 7,00 €")})
            QVERIFY2(text.contains(soll), qPrintable(soll + QStringLiteral(" not in ") + text));
        // A heading and five records. The deleted record 2 has no row, so row 3 is record 3. The
        // description in row 1 has its line break again after reading, which shows that it was
        // quoted properly.
        const csv::Tabelle t = csv::lesen(lies(tabelle));
        QCOMPARE(t.zeilen.size(), std::size_t(6));
        QCOMPARE(t.zeilen[1].felder.mid(0, 6),
                 (QStringList{QStringLiteral("0"), QStringLiteral("vorhanden"), QString(),
                              QStringLiteral("Werkzeug"), QStringLiteral("Hammer"),
                              QStringLiteral("Zeile 1\r\nZeile 2")}));
        QCOMPARE(t.zeilen[3].felder.mid(0, 5),
                 (QStringList{QStringLiteral("3"), QStringLiteral("fehlt"), QString(),
                              QStringLiteral("Werkzeug"), QStringLiteral("Zange")}));
        QCOMPARE(lies(k), vorher);

        // Wrong calls: nothing is read or written.
        const QString datei = k;
        // In turn: no scope, two scopes, no list, a list that does not exist, the protocol onto
        // the data file, the table onto the file that holds the state of a stocktaking, and both
        // outputs under one name. Each gives 2 and a message, and none of the targets may have
        // been created.
        for (const QStringList& falsch :
             {QStringList{QStringLiteral("--vorhanden"), liste},
              QStringList{QStringLiteral("--alle"), QStringLiteral("--lagerort"),
                          QStringLiteral("Keller"), QStringLiteral("--vorhanden"), liste},
              QStringList{QStringLiteral("--alle")},
              QStringList{QStringLiteral("--alle"), QStringLiteral("--vorhanden"),
                          pfad(QStringLiteral("fehlt.txt"))},
              QStringList{QStringLiteral("--alle"), QStringLiteral("--vorhanden"), liste,
                          QStringLiteral("--protokoll"), datei},
              QStringList{QStringLiteral("--alle"), QStringLiteral("--vorhanden"), liste,
                          QStringLiteral("--csv"), datei + QStringLiteral(".inventur")},
              QStringList{QStringLiteral("--alle"), QStringLiteral("--vorhanden"), liste,
                          QStringLiteral("--protokoll"), pfad(QStringLiteral("a")),
                          QStringLiteral("--csv"), pfad(QStringLiteral("a"))}}) {
            const Ergebnis f = starte(QStringList{QStringLiteral("inventur"), datei} + falsch);
            QVERIFY2(f.code == 2 && !f.fehler.isEmpty(), qPrintable(falsch.join(u' ')));
            QCOMPARE(lies(k), vorher);
            QVERIFY(!QFileInfo::exists(pfad(QStringLiteral("a"))));
            QVERIFY(!QFileInfo::exists(datei + QStringLiteral(".inventur")));
        }
    }

    // The encodings a scanner list comes in: each is read as the same two lines, UTF-16 with
    // either byte order among them (as Windows' editor saves "Unicode").
    void inventurListe_data() {
        // The same two lines in different bytes, so the test function needs only one expected
        // output. The encoders do not write a byte-order mark on their own, which is why FF FE and
        // FE FF are put in front by hand. The Windows-1252 row also leaves out the last line end:
        // the last line has to count without it.
        QTest::addColumn<QByteArray>("liste");
        const QString text = QStringLiteral("0\r\nSäge\r\n");
        QStringEncoder le(QStringEncoder::Utf16LE);
        QStringEncoder be(QStringEncoder::Utf16BE);
        QTest::newRow("UTF-8") << QByteArray("0\nS\xC3\xA4ge\n");
        QTest::newRow("UTF-8 with mark, CR LF") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("Windows-1252") << QByteArray("0\nS\xE4ge");
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + QByteArray(le(text));
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + QByteArray(be(text));
    }
    void inventurListe() {
        QFETCH(QByteArray, liste);
        const QString k = pfad(QStringLiteral("l.orb"));
        schreibe(k, kartei());
        const QString l = pfad(QStringLiteral("l.txt"));
        schreibe(l, liste);
        Umstaende c;
        c.langC = true;
        const Ergebnis e = starte({QStringLiteral("inventur"), k, QStringLiteral("--alle"),
                                   QStringLiteral("--vorhanden"), l},
                                  c);
        // Qt may note the C locale on stderr; the program says nothing.
        QVERIFY2(e.code == 0 && !e.fehler.contains(QStringLiteral("orv-kartei")),
                 qPrintable(e.fehler));
        // Records 0 and 1 are there, 3 and 4 are missing, and 7,00 is the value of record 4 alone.
        // The whole output is compared, so a stray mark or zero byte taken for part of a line
        // would show. Umlauts and amounts come out the same under LANG=C.
        QCOMPARE(e.aus, QStringLiteral("Inventur alle Datensätze: 4 Sätze\nvorhanden: 2\n"
                                       "fehlt: 2\nWert vorhanden: 1.247,06 €\n"
                                       "Wert fehlend: 7,00 €\nPreis nicht lesbar, in keinem Wert "
                                       "enthalten: 1 fehlend, 0 vorhanden\nfehlt\t3\tZange\n"
                                       "fehlt\t4\tRechen\n"));
        QCOMPARE(lies(k), kartei());
    }

    // Under LANG=C the protocol says its amounts as the shell does, and names the file and the
    // scope once each.
    void inventurSprache() {
        // Only record 0 is on the list: 12,50 is there, and 1.234,56 + 7 = 1.241,56 is missing.
        // The PDF must show the amounts in the same form as the shell does, with point, comma and
        // euro sign, although the locale offers none of them.
        const QString k = pfad(QStringLiteral("sp.orb"));
        schreibe(k, kartei());
        const QString l = pfad(QStringLiteral("sp.txt"));
        schreibe(l, "0\n");
        const QString pdf = pfad(QStringLiteral("sp.pdf"));
        Umstaende c;
        c.langC = true;
        const Ergebnis e =
            starte({QStringLiteral("inventur"), k, QStringLiteral("--alle"),
                    QStringLiteral("--vorhanden"), l, QStringLiteral("--protokoll"), pdf},
                   c);
        QCOMPARE(e.code, 0);
        QVERIFY(e.aus.contains(QStringLiteral("Wert fehlend: 1.241,56 €\n")));
        const QString text = pdfText(pdf).simplified();
        for (const QString& soll :
             {QStringLiteral("Wert vorhanden: 12,50 € Wert fehlend: 1.241,56 €"),
              QStringLiteral("1 Säge Garten Schuppen 1.234,56 €")})
            QVERIFY2(text.contains(soll), qPrintable(soll + QStringLiteral(" not in ") + text));
        // A count instead of a search, since a heading repeated in the title and in the body would
        // pass a plain contains().
        QCOMPARE(text.count(QStringLiteral("Datei: ")), 1);
        QCOMPARE(text.count(QStringLiteral("Umfang: alle Datensätze")), 1);
        QVERIFY(!text.contains(QStringLiteral("Auswahl")));
    }

    // A full disk under the protocol and the table: the message names the file and says that
    // nothing was written; nothing is left behind.
    void inventurVollePlatte() {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root (CI runs as root)");
        const QString k = pfad(QStringLiteral("vp.orb"));
        schreibe(k, kartei());
        const QString l = pfad(QStringLiteral("vp.txt"));
        schreibe(l, "0\n");
        QTemporaryDir voll;
        // The first line takes exit code 77 for a mount that is not allowed, which the test turns
        // into a skip. dd then writes until the space is used up, and its failure is the purpose.
        // The script goes on after a failing command, so it can print the exit code of orv-kartei
        // and list what is left in the folder.
        const QString skript = QStringLiteral(
            "mount -t tmpfs -o size=64k tmpfs \"$T\" || exit 77\n"
            "dd if=/dev/zero of=\"$T/fueller\" bs=4k 2>/dev/null\n"
            "\"$K\" inventur \"$D\" --alle --vorhanden \"$L\" --protokoll \"$T/p.pdf\" "
            "--csv \"$T/p.csv\"\n"
            "echo \"rc=$?\"\n"
            "ls -A \"$T\"\n");
        QProcess pr;
        QProcessEnvironment u = QProcessEnvironment::systemEnvironment();
        u.insert(QStringLiteral("K"), QStringLiteral(ORV_KARTEI));
        u.insert(QStringLiteral("D"), k);
        u.insert(QStringLiteral("L"), l);
        u.insert(QStringLiteral("T"), voll.path());
        u.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        // In a build with AddressSanitizer a leak report would come at the end of the error
        // output, where the message is expected, and would change the exit code.
        u.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        pr.setProcessEnvironment(u);
        // A private mount namespace: the small disk is visible to this shell and its children only
        // and disappears with them, so there is nothing to unmount, even after a failure.
        pr.start(QStringLiteral("unshare"),
                 {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                  QStringLiteral("sh"), QStringLiteral("-c"), skript});
        QVERIFY(pr.waitForFinished(60000));
        if (pr.exitCode() == 77 || pr.error() == QProcess::FailedToStart)
            QSKIP("this machine does not allow a private mount namespace");
        const QString aus = QString::fromUtf8(pr.readAllStandardOutput());
        const QString fehler = QString::fromUtf8(pr.readAllStandardError());
        // The filler is all that is left, so neither output nor a work file of them has stayed
        // behind. The error output is compared at its end, because notes on the set-up may come
        // before the message.
        QCOMPARE(aus, QStringLiteral("rc=2\nfueller\n"));
        QVERIFY2(fehler.endsWith(QStringLiteral("orv-kartei inventur: Inventurprotokoll nicht "
                                                "geschrieben: kein Platz mehr auf dem Datenträger "
                                                "(") +
                                 voll.path() +
                                 QStringLiteral("/p.pdf). Es wurde nichts geschrieben; die "
                                                "Datendatei ist nicht verändert.\n")),
                 qPrintable(fehler));
        QCOMPARE(lies(k), kartei());
    }

    // Scanner lines that need care: a number that is also another record's name is said to be
    // ambiguous, not taken as the number; a runaway line is quoted shortened, not echoed whole.
    void inventurZeilen() {
        // Record 5 has the object "3", so the line "3" fits record 3 by number and record 5 by
        // name. Taking the number silently could mark the wrong thing as present, so neither
        // counts. Of the three lines only "Hammer" is assigned, hence "vorhanden: 1", and Zange,
        // record 3, is listed as missing.
        const QString k = pfad(QStringLiteral("z.orb"));
        schreibe(k, kartei() + bytes(satz(QStringLiteral("Garten"), QStringLiteral("3"))));
        const QString liste = pfad(QStringLiteral("zeilen.txt"));
        schreibe(liste, "3\n" + QByteArray(2 << 20, 'x') + "\nHammer\n");
        const Ergebnis e = starte({QStringLiteral("inventur"), k, QStringLiteral("--alle"),
                                   QStringLiteral("--vorhanden"), liste});
        QCOMPARE(e.code, 1);
        QVERIFY2(e.fehler.contains(QStringLiteral("Zeile 1 „3“: mehrere Sätze (3, 5), Satznummer "
                                                  "des einen und Objekt eines anderen")),
                 qPrintable(e.fehler));
        // The line is 2 MiB long and is quoted with 79 characters and "…". The limit of 1000
        // characters for the whole error output makes sure that it is not repeated in full
        // anywhere else.
        QVERIFY2(e.fehler.contains(QStringLiteral("Zeile 2 „") + QString(79, u'x') +
                                   QStringLiteral("…“: kein Satz des Umfangs")),
                 qPrintable(e.fehler.left(500)));
        QVERIFY2(e.fehler.size() < 1000, qPrintable(e.fehler.left(500)));
        QVERIFY(e.aus.contains(QStringLiteral("vorhanden: 1\n")));
        QVERIFY(e.aus.contains(QStringLiteral("fehlt\t3\tZange\n")));
    }

    // The state of a stocktaking in a window and its lock are no output of the shell's, under
    // any name and whatever path names the data file (the lock goes when the window closes, and
    // the output with it): refused before anything is read, nothing written.
    void inventurZiele_data() {
        // Beside a data file z.orb lie z.orb.inventur, the state of a stocktaking, and
        // .z.orb.inventur.sperre, its lock. The rows reach one of them by name, through a link to
        // the file, through a linked folder and through a hard link, and also with the data file
        // itself given through a link. The names belong to the real file, so they must be derived
        // from it and not from the path that was typed.
        QTest::addColumn<QString>("daten");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("ziel");
        QTest::addColumn<QString>("ist"); // how the message names it
        const QString csv = QStringLiteral("--csv");
        const QString pdf = QStringLiteral("--protokoll");
        const QString sperre = QStringLiteral(" ist die Sperre der Inventur von ");
        const QString stand = QStringLiteral(" ist der Stand der Inventur von ");
        QTest::newRow("the lock by name")
            << QStringLiteral("z.orb") << csv << QStringLiteral(".z.orb.inventur.sperre") << sperre;
        QTest::newRow("the lock through a symlink")
            << QStringLiteral("z.orb") << pdf << QStringLiteral("sperrverweis.pdf") << sperre;
        QTest::newRow("the lock, a folder linked")
            << QStringLiteral("z.orb") << csv
            << QStringLiteral("ordnerverweis/.z.orb.inventur.sperre") << sperre;
        QTest::newRow("the lock through a hard link")
            << QStringLiteral("z.orb") << pdf << QStringLiteral("hart.pdf") << sperre;
        QTest::newRow("the state through a symlink to it")
            << QStringLiteral("z.orb") << csv << QStringLiteral("verweis.csv") << stand;
        QTest::newRow("the lock, the data file through a symlink")
            << QStringLiteral("verweis.orb") << pdf << QStringLiteral(".z.orb.inventur.sperre")
            << sperre;
        QTest::newRow("the state, the data file through a symlink")
            << QStringLiteral("verweis.orb") << csv << QStringLiteral("z.orb.inventur") << stand;
        QTest::newRow("the state, the data file through a linked folder")
            << QStringLiteral("ordnerverweis/z.orb") << csv << QStringLiteral("z.orb.inventur")
            << stand;
    }
    // Uses a folder of its own, because the list of its files before and after is compared and the
    // shared folder has leftovers of other tests.
    void inventurZiele() {
        QFETCH(QString, daten);
        QFETCH(QString, option);
        QFETCH(QString, ziel);
        QFETCH(QString, ist);
        QTemporaryDir dir;
        // The temporary folder may itself be reached through a link. With the resolved path the
        // links made here are the only ones in play.
        const QString echt = QFileInfo(dir.path()).canonicalFilePath();
        const QString k = echt + QStringLiteral("/z.orb");
        schreibe(k, kartei());
        const QString liste = echt + QStringLiteral("/liste.txt");
        schreibe(liste, "0\n");
        QVERIFY(QFile::link(QStringLiteral("z.orb"), echt + QStringLiteral("/verweis.orb")));
        QVERIFY(QFile::link(echt, echt + QStringLiteral("/ordnerverweis")));
        const QString sperre = echt + QStringLiteral("/.z.orb.inventur.sperre");
        // In all rows but the one with the hard link neither lock nor state exists, so these links
        // point to nothing. The program has to recognise them by where they lead; comparing
        // existing files would not be enough.
        QVERIFY(QFile::link(sperre, echt + QStringLiteral("/sperrverweis.pdf")));
        QVERIFY(QFile::link(echt + QStringLiteral("/z.orb.inventur"),
                            echt + QStringLiteral("/verweis.csv")));
        // A hard link cannot be recognised by its path: both names are equal and lead nowhere
        // else. Here the program has to see that it is the same file, which is why the lock must
        // exist in this row.
        if (ziel == QStringLiteral("hart.pdf")) {
            // A lock left behind by a program that was killed, and a second name of it.
            schreibe(sperre, QByteArray());
            QVERIFY(::link(QFile::encodeName(sperre).constData(),
                           QFile::encodeName(echt + QStringLiteral("/hart.pdf")).constData()) == 0);
        }
        // QDir::System is needed to list links whose target does not exist; without it a link
        // replaced by the program could go unnoticed.
        const QStringList vorher = QDir(echt).entryList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
        const QString datei = echt + QLatin1Char('/') + daten;
        const QString aus = echt + QLatin1Char('/') + ziel;
        const Ergebnis e = starte({QStringLiteral("inventur"), datei, QStringLiteral("--alle"),
                                   QStringLiteral("--vorhanden"), liste, option, aus});
        QCOMPARE(e.code, 2);
        // The two messages differ in what would happen: a state would be overwritten by the
        // output, and an output written into the lock would vanish when the lock is removed.
        const QString folge = ist.contains(QStringLiteral("Stand"))
                                  ? QStringLiteral("; die Ausgabe würde ihn ersetzen. Nichts "
                                                   "wurde geschrieben.\n")
                                  : QStringLiteral("; die Ausgabe würde mit ihr entfernt. Nichts "
                                                   "wurde geschrieben.\n");
        QVERIFY2(
            e.fehler.endsWith(QStringLiteral("orv-kartei inventur: ") + aus + ist + datei + folge),
            qPrintable(e.fehler));
        QCOMPARE(e.aus, QString());
        QCOMPARE(QDir(echt).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot),
                 vorher);
        QCOMPARE(lies(k), kartei());
        if (QFileInfo(sperre).isFile())
            QCOMPARE(lies(sperre), QByteArray());
    }

    // Files that are not there, said in German before anything is read or written.
    void inventurDateien_data() {
        // Each message names the path as it was given, so the expected texts are put together from
        // the same paths. The file da.txt is written in the test function, not here.
        QTest::addColumn<QStringList>("optionen");
        QTest::addColumn<QString>("meldung");
        const QString liste = pfad(QStringLiteral("da.txt"));
        const QString fehlt = pfad(QStringLiteral("fehlt"));
        QTest::newRow("list missing")
            << QStringList{QStringLiteral("--vorhanden"), pfad(QStringLiteral("fehlt.txt"))}
            << QString(QStringLiteral("orv-kartei inventur: die Liste ") +
                       pfad(QStringLiteral("fehlt.txt")) + QStringLiteral(" existiert nicht"));
        QTest::newRow("list a folder")
            << QStringList{QStringLiteral("--vorhanden"), m_dir.path()}
            << QString(QStringLiteral("orv-kartei inventur: die Liste ") + m_dir.path() +
                       QStringLiteral(" ist ein Ordner"));
        // A device is accepted as a list, so that one can be read from a pipe or the like, but the
        // amount is bounded. /dev/zero has no end and would otherwise fill the memory; the run has
        // to stop at the limit and say so.
        QTest::newRow("list a device without end")
            << QStringList{QStringLiteral("--vorhanden"), QStringLiteral("/dev/zero")}
            << QStringLiteral(
                   "orv-kartei inventur: die Liste /dev/zero ist zu groß (mehr als 64 MB)");
        QTest::newRow("protocol into a missing folder")
            << QStringList{QStringLiteral("--vorhanden"), liste, QStringLiteral("--protokoll"),
                           fehlt + QStringLiteral("/p.pdf")}
            << QString(QStringLiteral("orv-kartei inventur: der Ordner ") + fehlt +
                       QStringLiteral(" existiert nicht; ") + fehlt +
                       QStringLiteral("/p.pdf kann nicht geschrieben werden"));
        // An existing file stands where a folder is needed, which is a different fault from a
        // missing folder and gets its own words.
        QTest::newRow("table into a file as folder")
            << QStringList{QStringLiteral("--vorhanden"), liste, QStringLiteral("--csv"),
                           liste + QStringLiteral("/t.csv")}
            << QString(QStringLiteral("orv-kartei inventur: der Ordner ") + liste +
                       QStringLiteral(" ist kein Ordner; ") + liste +
                       QStringLiteral("/t.csv kann nicht geschrieben werden"));
    }
    void inventurDateien() {
        QFETCH(QStringList, optionen);
        QFETCH(QString, meldung);
        const QString k = pfad(QStringLiteral("d.orb"));
        schreibe(k, kartei());
        schreibe(pfad(QStringLiteral("da.txt")), "0\n");
        const Ergebnis e =
            starte(QStringList{QStringLiteral("inventur"), k, QStringLiteral("--alle")} + optionen);
        QCOMPARE(e.code, 2);
        // Qt's own notes on the set-up of fonts may come before it.
        QVERIFY2(e.fehler.endsWith(meldung + QStringLiteral("\n")), qPrintable(e.fehler));
        QCOMPARE(lies(k), kartei());
    }

    // The report goes to the error output. Record 2 disappears and the ones behind it move up, so
    // records 3 and 4 are 2 and 3 afterwards: numbers noted from an earlier list no longer fit.
    // The file shrinks from 2115 to 1692 bytes.
    void komprimieren() {
        const QString k = pfad(QStringLiteral("k.orb"));
        const Ergebnis e = starte({QStringLiteral("komprimieren"), k});
        QCOMPARE(e.code, 0);
        QVERIFY(e.fehler.contains(QStringLiteral("als gelöscht markierten Datensätze entfernt")));
        QCOMPARE(lies(k), kartei().left(2 * 423) + kartei().mid(3 * 423));
    }

    // An export into a folder that is not there names the folder, as the stocktaking does,
    // instead of the channel's "Ungültiger Dateiname".
    void exportOhneOrdner() {
        const QString k = pfad(QStringLiteral("k.orb"));
        const QString fehlt = pfad(QStringLiteral("fehlt"));
        const Ergebnis e =
            starte({QStringLiteral("export"), k, fehlt + QStringLiteral("/aus.csv")});
        QCOMPARE(e.code, 2);
        // The whole error output is compared, so no second message of the system may come with it.
        // The missing folder is not created as a side effect.
        QCOMPARE(e.fehler, QStringLiteral("orv-kartei export: der Ordner ") + fehlt +
                               QStringLiteral(" existiert nicht; ") + fehlt +
                               QStringLiteral("/aus.csv kann nicht geschrieben werden\n"));
        QVERIFY(!QFileInfo::exists(fehlt));
    }

    // On a full disk (a small tmpfs of the test's own, filled up) a writing command names the
    // place and says what it left as it was, the way a copy that cannot be made says it.
    void vollePlatte_data() {
        // "O" stands for the folder with the full disk. In the message it occurs as "(O)" and as "
        // O/", and the test function replaces both forms with the real path.
        QTest::addColumn<QStringList>("args"); // "O/": the full folder
        QTest::addColumn<QString>("meldung");
        QTest::newRow("komprimieren")
            << QStringList{QStringLiteral("komprimieren"), QStringLiteral("O/d.orb")}
            << QStringLiteral("orv-kartei komprimieren: kein Platz mehr auf dem Datenträger (O). "
                              "Datei O/d.orb nicht verändert.\n");
        QTest::newRow("export")
            << QStringList{QStringLiteral("export"), QStringLiteral("O/d.orb"),
                           QStringLiteral("O/aus.csv")}
            << QStringLiteral("orv-kartei export: kein Platz mehr auf dem Datenträger (O). "
                              "O/aus.csv nicht geschrieben.\n");
    }
    // Unlike inventurVollePlatte() this has the data file on the full disk as well, so the command
    // can read it but has no room for its result. Both commands have to give 2, leave the data
    // file byte for byte as it was and clear away what they had begun.
    void vollePlatte() {
        QFETCH(QStringList, args);
        QFETCH(QString, meldung);
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root (CI runs as root)");
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare is not installed");
        // 40 records, every fifth marked deleted: more than the few bytes a full tmpfs has.
        QByteArray daten;
        // Numbers 2, 7, 12 and so on are deleted, 8 of the 40. Compaction therefore has something
        // to remove and still needs 32 * 423 = 13536 bytes for the new file.
        for (int i = 0; i < 40; ++i)
            daten += i % 5 == 2
                         ? bytes(geloescht())
                         : bytes(satz(QStringLiteral("Werkzeug"), QStringLiteral("Teil %1").arg(i),
                                      QStringLiteral("3")));
        const QString quelle = pfad(QStringLiteral("voll-quelle.orb"));
        schreibe(quelle, daten);
        QTemporaryDir ordner;
        QTemporaryDir berichte;
        const QString o = ordner.path();
        const QString b = berichte.path();
        for (QString& a : args)
            a.replace(QStringLiteral("O/"), o + QLatin1Char('/'));
        meldung.replace(QStringLiteral("(O)"), QLatin1Char('(') + o + QLatin1Char(')'));
        meldung.replace(QStringLiteral(" O/"), QLatin1Char(' ') + o + QLatin1Char('/'));
        // In a mount namespace of its own, gone with it: the data file on the tmpfs, the rest of
        // it filled, then the command; what it said and left is written outside.
        const QString skript =
            QStringLiteral("o=$0; q=$1; b=$2; shift 2\n"
                           "mount -t tmpfs -o size=256k tmpfs \"$o\" || exit 97\n"
                           "cp \"$q\" \"$o/d.orb\" || exit 98\n"
                           "dd if=/dev/zero of=\"$o/fueller\" bs=4096 status=none 2>\"$b/dd\"\n"
                           "\"$@\" 2>\"$b/fehler\"; echo $? >\"$b/code\"\n"
                           "cmp -s \"$o/d.orb\" \"$q\" && echo gleich >\"$b/gleich\"\n"
                           "ls -A \"$o\" >\"$b/ls\"\n");
        QProcess p;
        p.start(unshare,
                QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"),
                            QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                            skript, o, quelle, b, QStringLiteral(ORV_KARTEI)} +
                    args);
        QVERIFY(p.waitForFinished(60000));
        if (p.exitCode() == 97)
            QSKIP("this machine does not allow a private mount namespace");
        // The code of the script's last command. The one of orv-kartei lies in the report "code".
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(lies(b + QStringLiteral("/code")), QByteArray("2\n"));
        QCOMPARE(QString::fromUtf8(lies(b + QStringLiteral("/fehler"))), meldung);
        QVERIFY(QFileInfo::exists(b + QStringLiteral("/gleich"))); // the data file unchanged
        // Nothing half written left behind: no output, no work file.
        const QStringList da = QString::fromUtf8(lies(b + QStringLiteral("/ls")))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The data file, the filler and the folder of copies may be there. Any other name would be
        // a half-written output or a work file.
        for (const QString& n : da)
            QVERIFY2(n == QStringLiteral("d.orb") || n == QStringLiteral("fueller") ||
                         n == QStringLiteral(".d.orb.sicherungen"),
                     qPrintable(n));
    }
};

// Needs no display, as the tests run under a QCoreApplication, which QProcess and the waiting in
// between rely on. The included moc file follows because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestOrvKartei)
#include "tst_orv_kartei.moc"
