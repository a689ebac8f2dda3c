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
#include <thread>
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

// Puts the finished work file in place of `ziel` and makes the rename durable. The replaced
// file is kept under a work name until then: dropping its last link frees its pages, which for
// a large file takes a while, and that is done in the background once the new file is in place.
void ersetzen(const QString& arbeit, const QString& ziel) {
    QString alt;
    struct stat st {};
    constexpr off_t gross = off_t(64) << 20;
    if (::stat(QFile::encodeName(ziel).constData(), &st) == 0 && st.st_size >= gross) {
        alt = arbeitsName(ziel);
        if (::link(QFile::encodeName(ziel).constData(), QFile::encodeName(alt).constData()) != 0)
            alt.clear();
    }
    auto altFreigeben = [&alt] {
        if (!alt.isEmpty())
            std::thread([name = QFile::encodeName(alt)] { ::unlink(name.constData()); }).detach();
    };
    if (dateisystem::umbenennen(arbeit, ziel) != 0) {
        const int e = errno;
        altFreigeben();
        wirfErrno(e, ziel);
    }
    altFreigeben();
    if (dateisystem::ordnerSynchronisieren(ordnerVon(ziel)) != 0)
        wirfErrno(errno, ziel);
}

} // namespace

bool existiert(const QString& pfad) {
    struct stat st {};
    return !pfad.isEmpty() && ::stat(QFile::encodeName(pfad).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

Verdichtung verdichten(const QString& pfad, TSatz& satz, const Fortschritt& fortschritt) {
    SatzDatei daten;
    daten.zuweisen(pfad);
    daten.oeffnen();
    const std::int64_t gesamt = daten.anzahl();
    if (gesamt < 1) {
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
        std::int64_t nummer = 0;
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
            nummer += std::int64_t(n);
            if (fortschritt)
                fortschritt(nummer, gesamt);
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

bool kopieren(const QString& von, const QString& nach, const Fortschritt& fortschritt) {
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
            break; // onto itself: the user asked for a copy, and there is none to make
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
        // In slices, so that the progress display moves; the copy itself stays in the kernel.
        constexpr std::size_t scheibe = std::size_t(32) << 20;
        const auto gesamt = static_cast<std::int64_t>(q.st_size);
        off_t pos = 0;
        bool fehler = false;
        for (;;) {
            const ssize_t r = dateisystem::kopiereBereich(quelle, pos, ziel, pos, scheibe);
            if (r < 0) {
                fehler = true;
                break;
            }
            pos += r;
            if (fortschritt)
                fortschritt(std::min<std::int64_t>(pos, gesamt), gesamt);
            if (std::size_t(r) < scheibe)
                break;
        }
        if (fehler || dateisystem::synchronisieren(ziel) != 0)
            break;
        const int z2 = ziel;
        ziel = -1;
        if (dateisystem::schliessen(z2) != 0)
            break;
        try {
            ersetzen(arbeitsPfad, nach);
            ok = true;
        } catch (const EAFehler&) {
            // Renamed or not, the target is the old or the new file; only a rename that
            // happened leaves no work file behind.
        }
        if (!existiert(arbeitsPfad))
            arbeitsPfad.clear();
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
