/*
 * Starts a program as a child process, kills it at chosen system calls, and checks that the
 * watched file is then whole, in its old or its new state. An undisturbed run first gives these
 * two reference states. Each further round prepares the folder anew, kills the command under
 * strace, and starts the program once more to see that it tidies up. The runs of one case share a
 * data folder, because the next start has to find what the killed run noted there. A separate
 * function runs the program in a mount namespace of its own.
 */
#include "Abbruch.h"
#include "PdfZustand.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace abbruch {

// vorne goes in front of the program, so its first entry is what gets started; with an empty vorne
// that is programm itself. Both output channels end up in ausgabe.
Lauf starte(const QString& programm, const QStringList& args, const QString& datenOrdner,
            const QStringList& vorne) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    // A sanitizer's leak check traces the process itself, which strace already does.
    umgebung.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    umgebung.insert(QStringLiteral("XDG_DATA_HOME"), datenOrdner);
    p.setProcessEnvironment(umgebung);
    const QStringList alles = vorne + QStringList{programm} + args;
    p.start(alles.first(), alles.mid(1));
    p.waitForFinished(120000);
    Lauf l;
    // A wrapper in front may report the death of the program as exit code 128 + 9 = 137, 9 being
    // SIGKILL, instead of dying by a signal itself; both count as killed.
    l.getoetet = p.exitStatus() != QProcess::NormalExit || p.exitCode() == 128 + 9;
    l.code = p.exitCode();
    l.ausgabe = p.readAll();
    return l;
}

QString straceFehlt() {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        return QStringLiteral("strace is not installed: the kill test needs it");
    // An installed strace is not enough, since a container can forbid ptrace, so tracing is tried
    // once on the command true.
    if (QProcess::execute(strace, {QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                   QStringLiteral("true")}) != 0)
        return QStringLiteral("strace cannot trace here (no ptrace): the kill test needs it");
    return {};
}

// A missing file gives nullopt and so differs from an empty one. Compare results with each other
// and not with raw bytes, as the content goes through pdfAlsZustand.
std::optional<QByteArray> zustand(const QString& pfad) {
    if (!QFileInfo::exists(pfad))
        return std::nullopt;
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return pdfAlsZustand(f.readAll());
}

namespace {

QStringList arbeitsDateien(const QString& ordner) {
    return QDir(ordner).entryList({QStringLiteral("*orv-arbeit*")}, QDir::Files | QDir::Hidden);
}

QMap<QString, QByteArray> nachbarn(const QString& ordner, const QString& ausser,
                                   const QStringList& ausgaben) {
    // The snapshot leaves out what a command may change: the watched file, work files and its
    // stated outputs. A later difference in the rest is an error.
    QMap<QString, QByteArray> m;
    for (const QString& n : QDir(ordner).entryList(QDir::Files | QDir::Hidden)) {
        const QString p = QDir(ordner).filePath(n);
        if (p != ausser && !n.contains(QStringLiteral("orv-arbeit")) && !ausgaben.contains(n))
            m.insert(n, zustand(p).value_or(QByteArray()));
    }
    return m;
}

// Each run makes its copies anew: a copy of today would spare the next run its own.
void ohneKopien(const QString& ordner) {
    const QDir o(ordner);
    for (const QString& n :
         o.entryList({QStringLiteral(".*.sicherungen")}, QDir::Dirs | QDir::Hidden))
        QDir(o.filePath(n)).removeRecursively();
}

// Empty when every copy of `beobachtet` is whole (the file as it was before the command) and no
// work file is left beside them; else what is wrong.
QDir kopienOrdner(const QString& beobachtet) {
    // For /d/a.orb this is /d/.a.orb.sicherungen. ohneKopien finds such folders by the same
    // ending, so the two have to change together.
    const QFileInfo info(beobachtet);
    return QDir(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                QStringLiteral(".sicherungen"));
}

QString kopienFehler(const QString& beobachtet, const std::optional<QByteArray>& alt,
                     const QMap<QString, QByteArray>& vorher) {
    const QDir kopien = kopienOrdner(beobachtet);
    for (const QString& n : kopien.entryList(QDir::Files | QDir::Hidden)) {
        if (n.contains(QStringLiteral("orv-arbeit")))
            return QStringLiteral("a work file left among the copies: ") + n;
        // A copy that was there before must keep its content; one with a new name must hold alt,
        // the file before the command.
        const auto soll = vorher.contains(n) ? std::optional(vorher.value(n)) : alt;
        if (zustand(kopien.filePath(n)) != soll)
            return QStringLiteral("a copy not whole: ") + n;
    }
    // The loop above sees just the copies still present, so lost ones need this pass over the
    // former names.
    for (auto it = vorher.begin(); it != vorher.end(); ++it) {
        if (!QFileInfo::exists(kopien.filePath(it.key())))
            return QStringLiteral("a copy lost: ") + it.key();
    }
    return {};
}

} // namespace

// Returns the number of kills carried out. A problem is reported through qFail and ends the
// function early, with 0 if the undisturbed run already gave no usable reference.
int toeteBeiJedemAufruf(const Fall& fall) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    QTemporaryDir daten; // the program's own data folder, with its pending-work-file list
    const QString befehl = fall.args.value(0);

    // The copies first: a command may need one of its own, which vorbereiten() puts there.
    ohneKopien(fall.ordner);
    fall.vorbereiten();
    const auto alt = zustand(fall.beobachtet);
    const Lauf ungestoert = starte(fall.programm, fall.args, daten.path());
    if (ungestoert.code != 0) {
        QTest::qFail(qPrintable(befehl + QStringLiteral(" failed without a fault: ") +
                                QString::fromLocal8Bit(ungestoert.ausgabe)),
                     __FILE__, __LINE__);
        return 0;
    }
    const auto neu = zustand(fall.beobachtet);
    const qsizetype kopien =
        kopienOrdner(fall.beobachtet).entryList(QDir::Files | QDir::Hidden).size() -
        fall.kopienVorher.size();
    // With nurKopie the file must stay as it was and gain exactly one copy. Otherwise it must
    // change, or old and new could not be told apart below.
    if (fall.nurKopie ? alt != neu || kopien != 1 : alt == neu) {
        QTest::qFail(
            qPrintable(befehl + (fall.nurKopie ? QStringLiteral(" did not make exactly one copy")
                                               : QStringLiteral(" changed nothing"))),
            __FILE__, __LINE__);
        return 0;
    }

    const QStringList aufrufe{
        QStringLiteral("openat"),    QStringLiteral("pwrite64"),       QStringLiteral("write"),
        QStringLiteral("fsync"),     QStringLiteral("close"),          QStringLiteral("fchmod"),
        QStringLiteral("rename"),    QStringLiteral("link"),           QStringLiteral("unlink"),
        QStringLiteral("ftruncate"), QStringLiteral("copy_file_range")};
    int toetungen = 0;
    for (const QString& aufruf : aufrufe) {
        // Kills at the n-th call until a run gets through: with three fsync calls, n = 1, 2 and 3
        // kill the command and n = 4 leaves the loop. The bound of 400 ends the loop even if the
        // kills go on.
        for (int n = 1; n < 400; ++n) {
            ohneKopien(fall.ordner);
            fall.vorbereiten();
            const auto vorher = nachbarn(fall.ordner, fall.beobachtet, fall.ausgaben);
            const Lauf l =
                starte(fall.programm, fall.args, daten.path(),
                       {strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                        QStringLiteral("/dev/null"), QStringLiteral("-e"),
                        QStringLiteral("trace=") + aufruf, QStringLiteral("-e"),
                        QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(aufruf).arg(n)});
            if (!l.getoetet)
                break; // the command made fewer such calls
            ++toetungen;
            const QString name = QStringLiteral("%1 killed at %2 #%3").arg(befehl, aufruf).arg(n);
            // Read before the restart, so that the last check below can tell whether the restart
            // changed the file.
            const auto jetzt = zustand(fall.beobachtet);
            if (jetzt != alt && jetzt != neu) {
                QTest::qFail(qPrintable(name + QStringLiteral(": neither old nor new")), __FILE__,
                             __LINE__);
                return toetungen;
            }
            // A new start of the program removes what the killed one left, nothing else.
            const Lauf start = starte(fall.programm, fall.start, daten.path());
            if (const QString k = kopienFehler(fall.beobachtet, alt, fall.kopienVorher);
                !k.isEmpty()) {
                QTest::qFail(qPrintable(name + QStringLiteral(": ") + k), __FILE__, __LINE__);
                return toetungen;
            }
            // Once the new state is in place, the old one must survive in an additional copy, so
            // the count has to exceed the former one.
            if (fall.kopieWennNeu && zustand(fall.beobachtet) == neu &&
                kopienOrdner(fall.beobachtet).entryList(QDir::Files).size() <=
                    fall.kopienVorher.size()) {
                QTest::qFail(qPrintable(name + QStringLiteral(": the file is the new one, and "
                                                              "no copy keeps the old one")),
                             __FILE__, __LINE__);
                return toetungen;
            }
            const QString notizen = daten.filePath(QStringLiteral("orv/arbeitsdateien"));
            if (!fall.startCodes.contains(start.code) || !arbeitsDateien(fall.ordner).isEmpty() ||
                !QDir(fall.ordner)
                     .entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden)
                     .isEmpty() ||
                !QDir(notizen).entryList(QDir::Files | QDir::Hidden).isEmpty() ||
                nachbarn(fall.ordner, fall.beobachtet, fall.ausgaben) != vorher ||
                zustand(fall.beobachtet) != jetzt) {
                QTest::qFail(qPrintable(name + QStringLiteral(": the next start left ") +
                                        arbeitsDateien(fall.ordner).join(QLatin1Char(' ')) +
                                        QStringLiteral(" or a journal, or removed too much")),
                             __FILE__, __LINE__);
                return toetungen;
            }
        }
    }
    return toetungen;
}

// Returns a line that starts with SKIP or FAIL and gives the reason, or else the last line the
// program printed.
QString vollePlatte(const QString& programm, const QStringList& args, const QString& beobachtet) {
    if (::geteuid() != 0)
        return QStringLiteral("SKIP mounting a small tmpfs needs root (CI runs as root)");
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return QStringLiteral("SKIP unshare is not installed");
    QTemporaryDir ordner;
    QTemporaryDir daten;
    // The program gets vollePlatte as its first argument. Private propagation keeps mounts made in
    // this namespace from reaching the rest of the machine.
    const Lauf l = starte(
        programm, QStringList{QStringLiteral("vollePlatte"), ordner.path(), beobachtet} + args,
        daten.path(),
        {unshare, QStringLiteral("-m"), QStringLiteral("--propagation"),
         QStringLiteral("private")});
    // Checked before the exit code, because a refused mount could otherwise be reported as FAIL.
    if (l.ausgabe.contains("mount tmpfs failed"))
        return QStringLiteral("SKIP this machine does not allow a private mount namespace");
    if (l.getoetet || l.code != 0)
        return QStringLiteral("FAIL ") + QString::fromLocal8Bit(l.ausgabe);
    const QList<QByteArray> zeilen = l.ausgabe.trimmed().split('\n');
    return QString::fromLocal8Bit(zeilen.last()); // the summary; failures print above it
}

} // namespace abbruch
