// Runs one file command of ORV on a file, for tests that kill it part way or give it a full
// disk. Exit code 0: done; 1: the command reported an error; 2: wrong use; 3: a check failed.

#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzText.h"
#include "editing/Kartei.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

TSatz neuerSatz() {
    TSatz s;
    std::memset(&s, 0, sizeof s);
    setzeFeld(s, Feld::Kategorie, QStringLiteral("Neu"));
    setzeFeld(s, Feld::Objekt, QStringLiteral("Eingefügt"));
    setzeFeld(s, Feld::Datum, QStringLiteral("01.01.2025"));
    return s;
}

QByteArray lies(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool schreibe(const QString& p, const QByteArray& b) {
    QFile f(p);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size() &&
           f.flush();
}

int fehler(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    return 3;
}

// Leaves `seiten` pages free on the file system of `ordner`, with a filler file.
bool platzLassen(const QString& ordner, unsigned long seiten) {
    const QString fueller = ordner + QStringLiteral("/fueller");
    QFile::remove(fueller);
    struct statvfs v {};
    if (::statvfs(QFile::encodeName(ordner).constData(), &v) != 0)
        return false;
    if (v.f_bavail < seiten)
        return false;
    const QByteArray voll(int((v.f_bavail - seiten) * v.f_bsize), 'f');
    return schreibe(fueller, voll);
}

QStringList arbeitsDateien(const QString& ordner) {
    return QDir(ordner).entryList({QStringLiteral("*orv-arbeit*")}, QDir::Files | QDir::Hidden);
}

// In a mount namespace of its own: a small tmpfs whose free space ends at each 4 KiB step of
// the compaction's and the copy's output. Never a truncated or mixed file.
int vollePlatte(const QString& ordner) {
    if (::mount("tmpfs", QFile::encodeName(ordner).constData(), "tmpfs", 0, "size=256k") != 0)
        return fehler("mount tmpfs failed");
    QByteArray daten;
    QByteArray verdichtet;
    for (int i = 0; i < 40; ++i) {
        TSatz s = neuerSatz();
        setzeFeld(s, Feld::Beschreibung, QString(200, QLatin1Char(char('a' + i % 26))));
        if (i % 9 == 4)
            markiereGeloescht(s);
        else
            verdichtet.append(reinterpret_cast<const char*>(&s), sizeof s);
        daten.append(reinterpret_cast<const char*>(&s), sizeof s);
    }
    const QString p = ordner + QStringLiteral("/daten.orb");
    const QString ziel = ordner + QStringLiteral("/ziel.orb");
    int fehlschlaege = 0;
    const QString fueller = ordner + QStringLiteral("/fueller");
    for (unsigned long seiten = 0; seiten <= 12; ++seiten) {
        QFile::remove(ziel);
        QFile::remove(fueller);
        if (!schreibe(p, daten) || !platzLassen(ordner, seiten))
            return fehler("setting up the full disk failed");
        TSatz s;
        try {
            dateibefehle::verdichten(p, s);
            if (lies(p) != verdichtet)
                return fehler("compaction reported success, file not new");
        } catch (const EAFehler&) {
            ++fehlschlaege;
            const QByteArray jetzt = lies(p);
            if (jetzt != daten && jetzt != verdichtet)
                return fehler("compaction left a mixed or truncated file");
        }
        if (!arbeitsDateien(ordner).isEmpty())
            return fehler("compaction left a work file");

        QFile::remove(fueller);
        if (!schreibe(p, daten) || !schreibe(ziel, "alt") || !platzLassen(ordner, seiten))
            return fehler("setting up the full disk failed");
        const bool ok = dateibefehle::kopieren(p, ziel);
        const QByteArray jetzt = lies(ziel);
        if (ok && jetzt != daten)
            return fehler("copy reported success, target not new");
        if (!ok) {
            ++fehlschlaege;
            if (jetzt != "alt" && jetzt != daten)
                return fehler("copy left a mixed or truncated target");
        }
        if (!arbeitsDateien(ordner).isEmpty())
            return fehler("copy left a work file");
    }
    std::printf("full disk: %d failures reported, nothing lost\n", fehlschlaege);
    return fehlschlaege > 0 ? 0 : fehler("the disk was never full");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() < 3)
        return 2;
    const QString befehl = a.at(1);
    const QString pfad = a.at(2);
    try {
        Kartei k;
        k.dateiName = pfad;
        if (befehl == QStringLiteral("anlegen")) {
            k.anlegen();
        } else if (befehl == QStringLiteral("anhaengen")) {
            k.satz = neuerSatz();
            k.satzAnhaengen();
        } else if (befehl == QStringLiteral("schreiben") || befehl == QStringLiteral("markieren")) {
            k.einlesen(QStringLiteral("Alles"), false, {});
            k.satzLesen(1);
            if (befehl == QStringLiteral("markieren")) {
                k.satzLoeschenAn(1);
            } else {
                k.satz = neuerSatz();
                k.satzSchreibenAn(1);
            }
        } else if (befehl == QStringLiteral("verdichten")) {
            TSatz s;
            dateibefehle::verdichten(pfad, s);
        } else if (befehl == QStringLiteral("kopieren") && a.size() > 3) {
            return dateibefehle::kopieren(pfad, a.at(3)) ? 0 : 1;
        } else if (befehl == QStringLiteral("loeschen")) {
            return dateibefehle::loeschen(pfad) ? 0 : 1;
        } else if (befehl == QStringLiteral("aufraeumen")) {
            dateibefehle::arbeitsDateienEntfernen(pfad);
        } else if (befehl == QStringLiteral("vollePlatte")) {
            return vollePlatte(pfad);
        } else {
            return 2;
        }
    } catch (const OrvFehler& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.meldung()));
        return 1;
    }
    return 0;
}
