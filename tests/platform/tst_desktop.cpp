/*
 * Checks how the desktop functions show the handbook, start programs and pick a folder for
 * dialogs. The two help tests start nothing: they hand desktop::hilfeZeigen a lambda that notes
 * each attempt as text and answers from the table row, so the order of attempts can be compared as
 * a list. The start test runs real shell scripts written by stub() and found through a PATH that
 * Pfad swaps in. The folder test takes the write bit from a folder and gets its verdict back from
 * alsNutzer as a number.
 */
#include "Fixtures.h"
#include "platform/Desktop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace fixture;

namespace {

// A program on PATH made of the shell's builtins only: it writes its arguments, one a line, to
// `log`, then runs `ende` ("exit 0", "exit 3", a wait).
void stub(const QString& ordner, const QString& name, const QString& log, const QString& ende) {
    // `log` lands between single quotes in the script, so its path must hold none itself. The
    // two-argument arg() fills both places in one pass, so a percent sign in `log` is not taken
    // for a place to fill. The scripts append with >>, which lets several stubs share one log in
    // the order they ran.
    const QString pfad = QDir(ordner).filePath(name);
    schreibe(pfad, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; "
                                  "done\n%2\n")
                       .arg(log, ende)
                       .toUtf8());
    // Without the execute bit the script could not be started, and a stub would look like a
    // missing program.
    QFile::setPermissions(pfad, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Sets PATH for the life of the object.
struct Pfad {
    // Member initialisers run before the constructor's body, so the old value is saved before PATH
    // is overwritten.
    QByteArray alt = qgetenv("PATH");
    // The new value replaces PATH and is not put in front of it: only the stubs can be found, and
    // a name without a stub is really absent.
    explicit Pfad(const QString& neu) { qputenv("PATH", QFile::encodeName(neu)); }
    // A failed QVERIFY returns from the test early; the destructor puts PATH back on that way too.
    ~Pfad() { qputenv("PATH", alt); }
};

} // namespace

// Qt Test calls each slot ending in _data first and then runs the slot of the same name once for
// each row it added.
class TestDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The order help tries: the current folder's ORV.chm, the installed one, the HTML handbook;
    // for each the desktop's launcher first, then xchm (the browser's for the HTML).
    void hilfeReihenfolge_data() {
        QTest::addColumn<bool>("imAktuellen");
        QTest::addColumn<bool>("installiert");
        QTest::addColumn<QStringList>("nehmen"); // the programs that take a file
        QTest::addColumn<QString>("gezeigt");    // "aktuell", "installiert", "html" or none
        QTest::addColumn<QStringList>("versuche");
        QTest::newRow("current folder first")
            << true << true << QStringList{QStringLiteral("xdg-open")} << QStringLiteral("aktuell")
            << QStringList{QStringLiteral("xdg-open aktuell")};
        QTest::newRow("xchm when the launcher fails")
            << true << false << QStringList{QStringLiteral("xchm")} << QStringLiteral("aktuell")
            << QStringList{QStringLiteral("xdg-open aktuell"), QStringLiteral("xchm aktuell")};
        QTest::newRow("the installed one second")
            << false << true << QStringList{QStringLiteral("xchm")} << QStringLiteral("installiert")
            << QStringList{QStringLiteral("xdg-open installiert"),
                           QStringLiteral("xchm installiert")};
        // Only the browser takes a file here, so the row walks the whole chain: two handbooks with
        // two viewers each, then two attempts for the HTML, six in all.
        QTest::newRow("HTML when no viewer takes it")
            << true << true << QStringList{QStringLiteral("sensible-browser")}
            << QStringLiteral("html")
            << QStringList{
                   QStringLiteral("xdg-open aktuell"),     QStringLiteral("xchm aktuell"),
                   QStringLiteral("xdg-open installiert"), QStringLiteral("xchm installiert"),
                   QStringLiteral("xdg-open html"),        QStringLiteral("sensible-browser html")};
        // A handbook that does not exist costs no attempt. With both missing, only the three HTML
        // attempts remain, and x-www-browser is reached because the two before it refuse.
        QTest::newRow("nothing can be shown")
            << false << false << QStringList{} << QString()
            << QStringList{QStringLiteral("xdg-open html"), QStringLiteral("sensible-browser html"),
                           QStringLiteral("x-www-browser html")};
    }
    void hilfeReihenfolge() {
        QFETCH(bool, imAktuellen);
        QFETCH(bool, installiert);
        QFETCH(QStringList, nehmen);
        QFETCH(QString, gezeigt);
        QFETCH(QStringList, versuche);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("aktuell"));
        QDir(dir.path()).mkpath(QStringLiteral("installiert"));
        const QString aktuell = dir.filePath(QStringLiteral("aktuell"));
        const QString daten = dir.filePath(QStringLiteral("installiert"));
        const QString html = dir.filePath(QStringLiteral("index.html"));
        // The lambda never opens the file, so a few bytes are enough; what counts is whether it
        // exists.
        if (imAktuellen)
            schreibe(QDir(aktuell).filePath(QStringLiteral("ORV.chm")), "ITSF");
        if (installiert)
            schreibe(QDir(daten).filePath(QStringLiteral("ORV.chm")), "ITSF");
        schreibe(html, "<html></html>");
        QStringList versucht;
        // Turns a path into the short name used in the rows: .../aktuell/ORV.chm becomes
        // "aktuell". The HTML file lies directly in the temporary folder, whose name is random, so
        // it is recognised by its whole path first.
        const auto name = [&](const QString& pfad) {
            return pfad == html ? QStringLiteral("html")
                                : QFileInfo(QFileInfo(pfad).path()).fileName();
        };
        // Returning true means the program took the file, which ends the search; the result is
        // then the path shown, or empty when nobody took it.
        const auto ergebnis = desktop::hilfeZeigen(
            {aktuell, daten, html}, [&](const QString& programm, const QStringList& argumente) {
                versucht << programm + u' ' + name(argumente.value(0));
                return nehmen.contains(programm);
            });
        QCOMPARE(versucht, versuche);
        QCOMPARE(ergebnis ? name(*ergebnis) : QString(), gezeigt);
    }

    // The folder the program started in comes second, after the last file dialog's folder: its
    // handbook is still found once the user saved a table elsewhere. A folder met twice is
    // tried once.
    void hilfeImStartOrdner_data() {
        QTest::addColumn<bool>("imAktuellen");
        QTest::addColumn<bool>("imStart");
        QTest::addColumn<bool>("gleich");   // the program never left its start folder
        QTest::addColumn<bool>("nimmtChm"); // a viewer takes the handbook
        QTest::addColumn<QStringList>("versuche");
        QTest::newRow("only beside the start")
            << false << true << false << true << QStringList{QStringLiteral("xdg-open start")};
        QTest::newRow("the dialog's folder first")
            << true << true << false << true << QStringList{QStringLiteral("xdg-open aktuell")};
        // The viewers refuse the handbook here on purpose. If the shared folder were tried twice,
        // the list would hold four handbook attempts and not two.
        QTest::newRow("one folder tried once")
            << true << true << true << false
            << QStringList{QStringLiteral("xdg-open aktuell"), QStringLiteral("xchm aktuell"),
                           QStringLiteral("xdg-open html")};
    }
    void hilfeImStartOrdner() {
        QFETCH(bool, imAktuellen);
        QFETCH(bool, imStart);
        QFETCH(bool, gleich);
        QFETCH(bool, nimmtChm);
        QFETCH(QStringList, versuche);
        QTemporaryDir dir;
        const QString aktuell = dir.filePath(QStringLiteral("aktuell"));
        const QString start = gleich ? aktuell : dir.filePath(QStringLiteral("start"));
        QDir().mkpath(aktuell);
        QDir().mkpath(start);
        if (imAktuellen)
            schreibe(QDir(aktuell).filePath(QStringLiteral("ORV.chm")), "ITSF");
        if (imStart)
            schreibe(QDir(start).filePath(QStringLiteral("ORV.chm")), "ITSF");
        const QString html = dir.filePath(QStringLiteral("index.html"));
        schreibe(html, "<html></html>");
        QStringList versucht;
        // The folder "fehlt" is never created, so the installed handbook adds no attempt in any
        // row.
        desktop::hilfeZeigen(
            {aktuell, dir.filePath(QStringLiteral("fehlt")), html, start},
            [&](const QString& programm, const QStringList& argumente) {
                const QString pfad = argumente.value(0);
                versucht << programm + u' ' +
                                (pfad == html ? QStringLiteral("html")
                                              : QFileInfo(QFileInfo(pfad).path()).fileName());
                // The HTML is taken by xdg-open in every row, so the list of attempts ends there
                // at the latest.
                return programm == QStringLiteral("xdg-open") && (nimmtChm || pfad == html);
            });
        QCOMPARE(versucht, versuche);
    }

    // Starting a program: its arguments exactly as given (no shell reads them), success by
    // its exit or by its still running, failure by its exit or its absence.
    void starten() {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log"));
        stub(dir.path(), QStringLiteral("nimmt"), log, QStringLiteral("exit 0"));
        stub(dir.path(), QStringLiteral("scheitert"), log, QStringLiteral("exit 3"));
        // exec turns the shell into the sleep itself, so no second process is left behind. The
        // path is absolute because PATH holds only the stubs by then.
        stub(dir.path(), QStringLiteral("bleibt"), log, QStringLiteral("exec /bin/sleep 3"));
        // The object needs a name: a temporary would restore PATH at the end of this statement.
        const Pfad pfad(dir.path());
        // A space, a command substitution, a semicolon and both kinds of quote: a shell would
        // split or run this, while the log must show it as one unchanged line.
        const QString seltsam = QStringLiteral("/tmp/a b/$(touch x);'\"/ORV.chm");
        QVERIFY(desktop::starten(QStringLiteral("nimmt"), {seltsam}));
        QVERIFY(!desktop::starten(QStringLiteral("scheitert"), {QStringLiteral("zwei")}));
        QVERIFY(!desktop::starten(QStringLiteral("fehlt"), {QStringLiteral("drei")}));
        QVERIFY(desktop::starten(QStringLiteral("bleibt"), {QStringLiteral("vier")}));
        // Repeats the comparison for a while, since a stub may write its line after starten has
        // returned. "drei" is missing from the expected log because no program took it.
        QTRY_COMPARE(lies(log), (seltsam + QStringLiteral("\nzwei\nvier\n")).toUtf8());
        QVERIFY(!QFile::exists(QStringLiteral("x")));
    }

    // The dialogs start in the program's folder only where the user may write.
    void dialogOrdner() {
        QTemporaryDir dir;
        QCOMPARE(desktop::dialogOrdner(dir.path()), dir.path());
        const QString geschuetzt = dir.filePath(QStringLiteral("programm"));
        QDir().mkpath(geschuetzt);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(geschuetzt).constData(), 0555);
        // The parent's mode 0755 lets other users reach the folder, and 0555 denies them writing
        // in it. The codes tell the failures apart: 1 when the protected folder came back, 2 when
        // it was neither the documents folder nor the home folder.
        const int code = alsNutzer([&] {
            const QString o = desktop::dialogOrdner(geschuetzt);
            if (o == geschuetzt)
                return 1;
            return o == QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) ||
                           o == QDir::homePath()
                       ? 0
                       : 2;
        });
        ::chmod(QFile::encodeName(geschuetzt).constData(), 0755);
        // The write bit is put back before this check, because a failed comparison leaves the
        // function at once.
        QCOMPARE(code, 0);
    }
};

// Nothing here draws or opens a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
