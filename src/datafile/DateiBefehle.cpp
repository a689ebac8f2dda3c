#include "DateiBefehle.h"

#include "Dateisystem.h"
#include "EAFehler.h"
#include "SatzDatei.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace dateibefehle {
namespace {

constexpr auto arbeitsEndung = ".orv-arbeit";

QString ordnerVon(const QString& pfad) {
    return QFileInfo(pfad).absolutePath();
}

QString arbeitsName(const QString& ziel) {
    const QFileInfo info(ziel);
    const QString zufall = QString::number(QRandomGenerator::global()->generate64(), 36);
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') +
                                       zufall + QLatin1String(arbeitsEndung));
}

// Opens a work file beside `ziel` that did not exist before; returns its path.
QString arbeitsDateiAnlegen(SatzDatei& kanal, const QString& ziel, mode_t modus) {
    for (int versuch = 0;; ++versuch) {
        const QString name = arbeitsName(ziel);
        kanal.zuweisen(name);
        try {
            kanal.neuErzeugen(modus);
            return name;
        } catch (const EAFehler& e) {
            if (e.code() != EEXIST || versuch > 100)
                throw;
        }
    }
}

// Puts the finished work file in place of `ziel` and makes the rename durable.
void ersetzen(const QString& arbeit, const QString& ziel) {
    if (dateisystem::umbenennen(arbeit, ziel) != 0)
        wirfErrno(errno, ziel);
    if (dateisystem::ordnerSynchronisieren(ordnerVon(ziel)) != 0)
        wirfErrno(errno, ziel);
}

} // namespace

bool existiert(const QString& pfad) {
    struct stat st {};
    return !pfad.isEmpty() && ::stat(QFile::encodeName(pfad).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

Verdichtung verdichten(const QString& pfad, TSatz& satz) {
    SatzDatei daten;
    daten.zuweisen(pfad);
    daten.oeffnen();
    if (daten.anzahl() < 1) {
        daten.schliessen();
        return Verdichtung::Leer;
    }
    const mode_t modus = daten.identitaet().modus & 07777;

    SatzDatei arbeit;
    QString arbeitsPfad;
    try {
        arbeitsPfad = arbeitsDateiAnlegen(arbeit, pfad, modus);
        arbeit.rechteSetzen(modus);
        constexpr std::size_t block = 2048;
        std::vector<char> ein(block * SatzGroesse);
        std::vector<char> aus(block * SatzGroesse);
        while (!daten.ende()) {
            const std::size_t n = daten.lesenBlock(ein.data(), block);
            if (n == 0) {
                daten.lesen(satz); // a partial record at the end: fails with code 100
                continue;
            }
            std::size_t lebend = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const char* s = ein.data() + i * SatzGroesse;
                if (!istGeloescht(s))
                    std::memcpy(aus.data() + SatzGroesse * lebend++, s, SatzGroesse);
            }
            if (lebend > 0)
                arbeit.schreibenBlock(aus.data(), lebend);
            std::memcpy(&satz, ein.data() + (n - 1) * SatzGroesse, SatzGroesse);
        }
        daten.schliessen();
        arbeit.schliessen();
        ersetzen(arbeitsPfad, pfad);
    } catch (...) {
        if (!arbeitsPfad.isEmpty())
            ::unlink(QFile::encodeName(arbeitsPfad).constData());
        throw;
    }
    return Verdichtung::Verdichtet;
}

bool kopieren(const QString& von, const QString& nach) {
    const int quelle = dateisystem::oeffnen(von, O_RDONLY);
    if (quelle < 0)
        return false;
    QString arbeitsPfad;
    int ziel = -1;
    bool ok = false;
    do {
        struct stat q {};
        if (dateisystem::status(quelle, &q) != 0)
            break;
        struct stat z {};
        if (::stat(QFile::encodeName(nach).constData(), &z) == 0 && z.st_dev == q.st_dev &&
            z.st_ino == q.st_ino)
            break; // onto itself: the rename would be harmless, but the user asked for a copy
        const mode_t modus = q.st_mode & 07777;
        for (int versuch = 0; versuch < 100 && ziel < 0; ++versuch) {
            arbeitsPfad = arbeitsName(nach);
            ziel = dateisystem::oeffnen(arbeitsPfad, O_WRONLY | O_CREAT | O_EXCL, modus);
            if (ziel < 0 && errno != EEXIST)
                break;
        }
        if (ziel < 0) {
            arbeitsPfad.clear();
            break;
        }
        if (dateisystem::rechteSetzen(ziel, modus) != 0)
            break;
        std::vector<char> puffer(1 << 20);
        off_t pos = 0;
        bool fehler = false;
        for (;;) {
            const ssize_t r = dateisystem::lesenAn(quelle, puffer.data(), puffer.size(), pos);
            if (r < 0) {
                fehler = true;
                break;
            }
            if (r == 0)
                break;
            if (dateisystem::schreibenAn(ziel, puffer.data(), std::size_t(r), pos) < 0) {
                fehler = true;
                break;
            }
            pos += r;
        }
        if (fehler || dateisystem::synchronisieren(ziel) != 0)
            break;
        const int z2 = ziel;
        ziel = -1;
        if (dateisystem::schliessen(z2) != 0)
            break;
        if (dateisystem::umbenennen(arbeitsPfad, nach) != 0)
            break;
        arbeitsPfad.clear();
        ok = dateisystem::ordnerSynchronisieren(ordnerVon(nach)) == 0;
    } while (false);

    if (ziel >= 0)
        ::close(ziel);
    if (!arbeitsPfad.isEmpty())
        ::unlink(QFile::encodeName(arbeitsPfad).constData());
    ::close(quelle);
    return ok;
}

bool loeschen(const QString& pfad) {
    return dateisystem::entfernen(pfad) == 0;
}

QString arbeitsDateiMuster(const QString& pfad) {
    return QLatin1Char('.') + QFileInfo(pfad).fileName() + QStringLiteral(".*") +
           QLatin1String(arbeitsEndung);
}

void arbeitsDateienEntfernen(const QString& pfad) {
    const QFileInfo info(pfad);
    QDir ordner = info.absoluteDir();
    const QString praefix = QLatin1Char('.') + info.fileName() + QLatin1Char('.');
    const QStringList kandidaten = ordner.entryList(
        {arbeitsDateiMuster(pfad)}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : kandidaten) {
        // Only the exact shape we create: prefix, one random word, the ending.
        const QString mitte = name.mid(praefix.size(), name.size() - praefix.size() -
                                                           qsizetype(strlen(arbeitsEndung)));
        if (!name.startsWith(praefix) || mitte.isEmpty() || mitte.contains(QLatin1Char('.')))
            continue;
        ::unlink(QFile::encodeName(ordner.filePath(name)).constData());
    }
}

} // namespace dateibefehle
