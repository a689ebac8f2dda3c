#include "Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace desktop {

bool starten(const QString& programm, const QStringList& argumente) {
    const QString pfad = QStandardPaths::findExecutable(programm);
    if (pfad.isEmpty())
        return false;
    std::vector<QByteArray> texte;
    texte.push_back(QFile::encodeName(pfad));
    for (const QString& a : argumente)
        texte.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& t : texte)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, texte.front().constData(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // A launcher hands the file on and ends; a viewer stays. A failure shows at once.
    using namespace std::chrono_literals;
    const auto ende = std::chrono::steady_clock::now() + 600ms;
    while (std::chrono::steady_clock::now() < ende) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    // Still running: it is the viewer. Its end is collected whenever it comes.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

std::optional<QString> hilfeZeigen(const Handbuch& handbuch, const Starter& starter) {
    const QString datei = QStringLiteral("ORV.chm");
    // A file dialog makes its folder the current one; the handbook beside the program's start
    // is still found after the user saved a table elsewhere.
    QStringList versucht;
    for (const QString& ordner :
         {handbuch.aktuellerOrdner, handbuch.startOrdner, handbuch.datenOrdner}) {
        if (ordner.isEmpty())
            continue;
        const QString pfad = QDir(ordner).absoluteFilePath(datei);
        if (versucht.contains(pfad) || !QFileInfo(pfad).isFile())
            continue;
        versucht << pfad;
        for (const QString& betrachter : {QStringLiteral("xdg-open"), QStringLiteral("xchm")})
            if (starter(betrachter, {pfad}))
                return pfad;
    }
    if (!handbuch.html.isEmpty() && QFileInfo(handbuch.html).isFile()) {
        for (const QString& browser :
             {QStringLiteral("xdg-open"), QStringLiteral("sensible-browser"),
              QStringLiteral("x-www-browser")})
            if (starter(browser, {handbuch.html}))
                return handbuch.html;
    }
    return std::nullopt;
}

QString dialogOrdner(const QString& programmOrdner) {
    if (!programmOrdner.isEmpty() &&
        ::access(QFile::encodeName(programmOrdner).constData(), W_OK | X_OK) == 0)
        return programmOrdner;
    const QString dokumente = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!dokumente.isEmpty() && QFileInfo(dokumente).isDir())
        return dokumente;
    return QDir::homePath();
}

} // namespace desktop
