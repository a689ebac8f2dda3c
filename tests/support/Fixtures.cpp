/*
 * Builds records in memory, turns them into file contents by copying their raw bytes, and offers
 * helpers for files, child processes and PDF text. Record and file writing errors abort the test
 * program, while the reading, process and PDF helpers report failure through their return value.
 */
#include "Fixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

TSatz satz(std::initializer_list<QString> texte) {
    TSatz s;
    // Clears padding and unset fields too, so equal texts give equal bytes.
    std::memset(&s, 0, sizeof s);
    std::size_t i = 0;
    for (const QString& t : texte) {
        if (!setzeFeld(s, static_cast<Feld>(i++), t))
            qFatal("fixture text not encodable");
    }
    return s;
}

TSatz satz(const QString& kategorie, const QString& objekt, const QString& preis) {
    // The four empty texts keep the price at position 6 and the date at position 7.
    return satz({kategorie, objekt, {}, {}, {}, {}, preis, QStringLiteral("01.02.2003")});
}

TSatz geloescht(const QString& objekt) {
    TSatz s = satz(QStringLiteral("Alt"), objekt);
    markiereGeloescht(s);
    return s;
}

QByteArray bytes(const TSatz& s) {
    return QByteArray(reinterpret_cast<const char*>(&s), sizeof s);
}

QByteArray bytes(std::initializer_list<TSatz> saetze) {
    QByteArray b;
    for (const TSatz& s : saetze)
        b += bytes(s);
    return b;
}

QByteArray lies(const QString& pfad) {
    QFile f(pfad);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void schreibe(const QString& pfad, const QByteArray& inhalt) {
    QFile f(pfad);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(inhalt) != inhalt.size())
        qFatal("fixture file not written");
}

int alsNutzer(const std::function<int()>& f) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The group goes first: after setuid() the process may no longer change it. Exit code 200
        // means the drop failed, so f should not return it.
        if (::geteuid() == 0) {
            // 65534 is "nobody" on Debian.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(200);
        }
        ::_exit(f());
    }
    int status = 0;
    // A child ended by a signal also gives -1. Only the low eight bits of f's result survive: 256
    // arrives as 0.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QString pdfText(const QString& pfad) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pfad, QStringLiteral("-")});
    // The error text is returned in place of the PDF's text, so a failed comparison shows the
    // reason.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QByteArray& pdf) {
    QTemporaryFile f;
    if (!f.open())
        return QStringLiteral("no temporary file");
    f.write(pdf);
    // Closing flushes the bytes before the other process reads them; the file itself stays until f
    // is destroyed.
    f.close();
    return pdfText(f.fileName());
}

} // namespace fixture
