#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Proves a writing command the hard way, in one call of a test: the program is killed at each
// of its file calls in turn, or meets a full disk at each step of its output, and the file it
// writes must be the old or the new one every time.
namespace abbruch {

struct Lauf {
    bool getoetet = false;
    int code = -1;
    QByteArray ausgabe;
};

// Runs `programm args` (behind `vorne`, for strace or unshare) with the pending-work-file list
// under `datenOrdner`.
Lauf starte(const QString& programm, const QStringList& args, const QString& datenOrdner,
            const QStringList& vorne = {});

// Empty when strace can trace here, else why not.
QString straceFehlt();

std::optional<QByteArray> zustand(const QString& pfad);

struct Fall {
    QString programm;
    QStringList args;
    QString beobachtet;                // the file the command replaces or changes
    QString ordner;                    // where it works: no work file may stay here
    std::function<void()> vorbereiten; // puts every file back as before the command
    // A run that does what the next start does: its cleanup, and an open of the data file
    // (which rolls back a journal a killed record write left); the exit codes it may end with.
    QStringList start{QStringLiteral("start")};
    QList<int> startCodes{0};
    QStringList ausgaben; // names of further files the command itself may create
    // Copies that vorbereiten() puts into the file's copies folder, by name, with their bytes:
    // they stay as they are, while every other copy must be the file as it was.
    QMap<QString, QByteArray> kopienVorher;
    // The command changes no file but makes one copy of it (the file stays as it was).
    bool nurKopie = false;
    // The command copies the file before it changes it: once the file is the new one, after
    // the kill and the next start, a copy keeps the old one.
    bool kopieWennNeu = false;
};

// Runs the command once to learn the new state, then kills it at the Nth call of each
// file-changing system call, for every N it reaches. After each kill the file is old or new, and
// a new start of the program (`programm` with `start`) removes every work file and nothing else.
// Returns the number of kills; fails the running test through QtTest when a check fails.
int toeteBeiJedemAufruf(const Fall& fall);

// Runs `programm vollePlatte ORDNER BEOBACHTET args` in a private mount namespace, where the
// program puts a small tmpfs on ORDNER and runs the command with its free space ending at each
// 4 KiB step (file names in `args` are taken inside ORDNER). Returns the program's report;
// "SKIP reason" when this machine cannot do it, "FAIL report" when a check failed.
QString vollePlatte(const QString& programm, const QStringList& args, const QString& beobachtet);

} // namespace abbruch
