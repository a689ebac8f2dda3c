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

const QString helfer = QStringLiteral(ORV_BEFEHL);

std::optional<QByteArray> zustand(const QString& pfad) {
    if (!QFileInfo::exists(pfad))
        return std::nullopt;
    return lies(pfad);
}

QByteArray vier() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("r0")),
                  satz(QStringLiteral("A"), QStringLiteral("r1")), geloescht(),
                  satz(QStringLiteral("B"), QStringLiteral("r3"))});
}

struct Lauf {
    bool getoetet = false;
    int code = -1;
};

Lauf starte(const QStringList& vorne, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A sanitizer's leak check traces the process itself, which strace already does.
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(umgebung);
    const QStringList alles = vorne + QStringList{helfer} + args;
    p.start(alles.first(), alles.mid(1));
    p.waitForFinished(60000);
    Lauf l;
    l.getoetet = p.exitStatus() != QProcess::NormalExit || p.exitCode() == 128 + 9;
    l.code = p.exitCode();
    return l;
}

} // namespace

// The writer killed at each of its file calls, and a real full disk: the data file is always
// the old or the new one, and work files left by a killed writer go at the next opening.
class TestAbbruch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void getoetetBeiJedemAufruf_data() {
        QTest::addColumn<QString>("befehl");
        QTest::addColumn<bool>("mitZiel");
        QTest::newRow("create") << QStringLiteral("anlegen") << false;
        QTest::newRow("append") << QStringLiteral("anhaengen") << false;
        QTest::newRow("write in place") << QStringLiteral("schreiben") << false;
        QTest::newRow("mark deleted") << QStringLiteral("markieren") << false;
        QTest::newRow("compaction") << QStringLiteral("verdichten") << false;
        QTest::newRow("save as") << QStringLiteral("kopieren") << true;
        QTest::newRow("delete file") << QStringLiteral("loeschen") << false;
    }
    void getoetetBeiJedemAufruf() {
        QFETCH(QString, befehl);
        QFETCH(bool, mitZiel);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed: the kill test needs it");
        if (QProcess::execute(strace, {QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                       QStringLiteral("true")}) != 0)
            QSKIP("strace cannot trace here (no ptrace): the kill test needs it");

        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        const QString ziel = dir.filePath(QStringLiteral("ziel.orb"));
        const QString nachbar = dir.filePath(QStringLiteral("nachbar.orb"));
        const QString beobachtet = mitZiel ? ziel : p;
        QStringList args{befehl, p};
        if (mitZiel)
            args << ziel;
        auto vorbereiten = [&] {
            for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(dir.filePath(n));
            if (befehl != QStringLiteral("anlegen"))
                schreibe(p, vier());
            if (mitZiel)
                schreibe(ziel, "alter Inhalt");
            schreibe(nachbar, "gehoert dem Nutzer");
        };
        vorbereiten();
        const auto alt = zustand(beobachtet);
        QCOMPARE(starte({}, args).code, 0);
        const auto neu = zustand(beobachtet);
        QVERIFY(alt != neu);

        const QStringList aufrufe{
            QStringLiteral("openat"),          QStringLiteral("pwrite64"), QStringLiteral("write"),
            QStringLiteral("fsync"),           QStringLiteral("close"),    QStringLiteral("fchmod"),
            QStringLiteral("rename"),          QStringLiteral("link"),     QStringLiteral("unlink"),
            QStringLiteral("copy_file_range"), QStringLiteral("ftruncate")};
        int toetungen = 0;
        for (const QString& aufruf : aufrufe) {
            for (int n = 1; n < 400; ++n) {
                vorbereiten();
                const Lauf l =
                    starte({strace, QStringLiteral("-f"), QStringLiteral("-qq"),
                            QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                            QStringLiteral("trace=") + aufruf, QStringLiteral("-e"),
                            QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(aufruf).arg(n)},
                           args);
                if (!l.getoetet)
                    break; // the command made fewer such calls
                ++toetungen;
                const QString fall =
                    QStringLiteral("%1 killed at %2 #%3").arg(befehl, aufruf).arg(n);
                const auto jetzt = zustand(beobachtet);
                QVERIFY2(jetzt == alt || jetzt == neu, qPrintable(fall));
                // Opening the file again removes what a killed writer left, nothing else.
                QCOMPARE(starte({}, {QStringLiteral("aufraeumen"), beobachtet}).code, 0);
                QVERIFY2(
                    QDir(dir.path())
                        .entryList({QStringLiteral("*orv-arbeit*")}, QDir::Files | QDir::Hidden)
                        .isEmpty(),
                    qPrintable(fall));
                QCOMPARE(lies(nachbar), QByteArray("gehoert dem Nutzer"));
                QCOMPARE(zustand(beobachtet), jetzt);
            }
        }
        qInfo("%s: killed %d times, nothing lost", qPrintable(befehl), toetungen);
        QVERIFY(toetungen > 5);
    }

    // A reported success is durable: the new file is flushed before it is renamed into place,
    // and the folder after the rename; a record write is flushed before the file is closed.
    void synchronisiertVorDemErfolg_data() {
        QTest::addColumn<QString>("befehl");
        QTest::newRow("compaction") << QStringLiteral("verdichten");
        QTest::newRow("save as") << QStringLiteral("kopieren");
        QTest::newRow("append") << QStringLiteral("anhaengen");
    }
    void synchronisiertVorDemErfolg() {
        QFETCH(QString, befehl);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty() ||
            QProcess::execute(strace, {QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                       QStringLiteral("true")}) != 0)
            QSKIP("strace is not available here");
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("daten.orb"));
        const QString log = dir.filePath(QStringLiteral("strace.log"));
        schreibe(p, vier());
        QStringList args{befehl, p};
        if (befehl == QStringLiteral("kopieren"))
            args << dir.filePath(QStringLiteral("ziel.orb"));
        QCOMPARE(
            starte({strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log,
                    QStringLiteral("-e"), QStringLiteral("trace=openat,fsync,rename,close")},
                   args)
                .code,
            0);
        const QStringList zeilen = QString::fromUtf8(lies(log)).split(QLatin1Char('\n'));
        // fd numbers by what was opened; then the order of the interesting calls.
        QMap<QString, QString> offen; // fd -> path
        QStringList folge;
        const QRegularExpression oeffnen(
            QStringLiteral("openat\\(AT_FDCWD, \"([^\"]*)\".*= (\\d+)$"));
        const QRegularExpression sync(QStringLiteral("fsync\\((\\d+)\\) += 0"));
        const QRegularExpression umbenennen(
            QStringLiteral("rename\\(\"([^\"]*)\", \"([^\"]*)\"\\) += 0"));
        for (const QString& z : zeilen) {
            if (const auto m = oeffnen.match(z); m.hasMatch())
                offen[m.captured(2)] = m.captured(1);
            else if (const auto m2 = sync.match(z); m2.hasMatch())
                folge << QStringLiteral("fsync ") + offen.value(m2.captured(1));
            else if (const auto m3 = umbenennen.match(z); m3.hasMatch())
                folge << QStringLiteral("rename ") + m3.captured(1);
        }
        const qsizetype umb = folge.indexOf(QRegularExpression(QStringLiteral("rename .*")));
        if (befehl == QStringLiteral("anhaengen")) {
            QCOMPARE(folge, QStringList{QStringLiteral("fsync ") + p});
            return;
        }
        QVERIFY2(umb > 0, qPrintable(folge.join(QStringLiteral("; "))));
        const QString arbeit = folge.at(umb).mid(7);
        QVERIFY(arbeit.endsWith(QStringLiteral(".orv-arbeit")));
        QVERIFY2(folge.indexOf(QStringLiteral("fsync ") + arbeit) == umb - 1,
                 qPrintable(folge.join(QStringLiteral("; "))));
        QCOMPARE(folge.value(umb + 1), QStringLiteral("fsync ") + dir.path());
    }

    void vollePlatte() {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root (CI runs as root)");
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare is not installed");
        QTemporaryDir dir;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(unshare,
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 helfer, QStringLiteral("vollePlatte"), dir.path()});
        QVERIFY(p.waitForFinished(120000));
        const QByteArray ausgabe = p.readAll();
        if (ausgabe.contains("mount tmpfs failed"))
            QSKIP("this machine does not allow a private mount namespace");
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, ausgabe.constData());
        qInfo("%s", ausgabe.trimmed().constData());
    }
};

QTEST_GUILESS_MAIN(TestAbbruch)
#include "tst_abbruch.moc"
