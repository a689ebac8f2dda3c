// Runs one file command of ORV on a file, for tests that kill it part way or give it a full
// disk. Exit code 0: done; 1: the command reported an error; 2: wrong use; 3: a check failed.
//
//   orv_befehl BEFEHL DATEI [ZIEL]          one command (bericht: the inventory as PDF at ZIEL;
//                                           mehrere: every listed record moved to another place;
//                                           inventur…: a stocktaking's state, protocol or CSV at
//                                           ZIEL, or its changes after the end)
//   orv_befehl start [DATEI]                what the program does at its start, then opening DATEI
//   orv_befehl halten DATEI SEKUNDEN wachsend|lesend|still
//                                           the file's lock held for a while, its work file
//                                           growing, the file read, or nothing done
//   orv_befehl vollePlatte ORDNER BEOBACHTET BEFEHL DATEI [ZIEL]
//                                           the command on a full disk at each 4 KiB step

#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"
#include "datafile/SatzText.h"
#include "editing/Kartei.h"
#include "exchange/Austausch.h"
#include "inventur/Inventur.h"
#include "reports/Bericht.h"

#include "PdfZustand.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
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

std::optional<QByteArray> lies(const QString& p) {
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return pdfAlsZustand(f.readAll());
}

bool schreibe(const QString& p, const QByteArray& b) {
    QFile f(p);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size() &&
           f.flush();
}

int fehler(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 3;
}

// A finished stocktaking of every record of `datei`: every third missing, every third found
// elsewhere, the rest present.
inventur::Inventur inventurVon(const QString& datei) {
    inventur::Inventur i =
        inventur::Inventur::beginnen(datei, {}, QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC));
    for (std::size_t x = 0; x < i.posten().size(); ++x)
        i.setzen(x, inventur::Status(1 + x % 3), QStringLiteral("Dachboden"));
    i.abschliessen();
    return i;
}

// One command; 0 done, 1 reported an error, 2 unknown.
int befehlAllein(const QStringList& a) {
    if (a.size() < 2)
        return 2;
    const QString& name = a.at(0);
    const QString& pfad = a.at(1);
    try {
        Kartei k;
        const SatzTexte neu{
            QStringLiteral("Neu"), QStringLiteral("Eingefügt"), {}, {}, {}, {}, {}, {}};
        const QDate tag(2025, 1, 1);
        if (name == QStringLiteral("anlegen")) {
            k.anlegen(pfad);
        } else if (name == QStringLiteral("anhaengen")) {
            k.waehlen(pfad);
            k.anhaengen(neu, tag);
        } else if (name == QStringLiteral("schreiben") || name == QStringLiteral("markieren")) {
            k.waehlen(pfad);
            k.einlesen(QStringLiteral("Alles"), false);
            k.satzLesen(1);
            const Kartei::Schreiben s = name == QStringLiteral("markieren")
                                            ? k.loeschenMarkieren(1)
                                            : k.schreibenUeber(1, neu, tag);
            if (s != Kartei::Schreiben::Geschrieben)
                return 1;
        } else if (name == QStringLiteral("mehrere")) {
            k.waehlen(pfad);
            k.einlesen(QStringLiteral("Alles"), false);
            const Kartei::Mengenergebnis r = k.mehrereAendern(k.gelisteteGezeigt(), Feld::LagerOrt,
                                                              QStringLiteral("Dachboden"), tag);
            if (r.ergebnis != Kartei::Schreiben::Geschrieben || !r.lesefehler.isEmpty())
                return 1;
        } else if (name == QStringLiteral("verdichten")) {
            k.waehlen(pfad);
            k.verdichten();
        } else if (name == QStringLiteral("kopieren") && a.size() > 2) {
            k.waehlen(pfad);
            return k.kopieren(a.at(2)) ? 0 : 1;
        } else if (name == QStringLiteral("importieren")) {
            QByteArray tabelle("Objekt;Beschreibung\n");
            for (int i = 0; i < 30; ++i)
                tabelle += "Zeile" + QByteArray::number(i) + ';' + QByteArray(200, 'x') + '\n';
            k.waehlen(pfad);
            austausch::importieren(k, austausch::planen(tabelle, tag));
        } else if (name == QStringLiteral("exportieren") && a.size() > 2) {
            k.waehlen(pfad);
            k.einlesen(QStringLiteral("Alles"), false);
            austausch::exportieren(k, a.at(2));
        } else if (name == QStringLiteral("bericht") && a.size() > 2) {
            k.waehlen(pfad);
            k.einlesen(QStringLiteral("Alles"), false);
            const bericht::Kopf kopf = bericht::kopfFuer(k, QStringLiteral("Inventarliste"), tag);
            bericht::alsPdf(a.at(2), bericht::listenLayout(), kopf.titel,
                            [&](QPainter& m) { bericht::listeMalen(k, m, kopf); });
        } else if (name == QStringLiteral("inventurstand") && a.size() > 2) {
            inventur::speichern(a.at(2), inventurVon(pfad).stand());
        } else if (name == QStringLiteral("inventurprotokoll") && a.size() > 2) {
            const inventur::Inventur i = inventurVon(pfad);
            bericht::alsPdf(a.at(2), bericht::auswertungsLayout(), {}, [&](QPainter& m) {
                bericht::inventurprotokollMalen(i, QDateTime(QDate(2025, 1, 2), QTime(9, 0)),
                                                QStringLiteral("Prüfer"), m);
            });
        } else if (name == QStringLiteral("inventurcsv") && a.size() > 2) {
            inventur::csvSchreiben(inventurVon(pfad), a.at(2));
        } else if (name == QStringLiteral("inventurloeschen") ||
                   name == QStringLiteral("inventurorte")) {
            const inventur::Inventur i = inventurVon(pfad);
            k.waehlen(pfad);
            k.einlesen(QStringLiteral("Alles"), false);
            const inventur::Folge f = name == QStringLiteral("inventurorte")
                                          ? inventur::orteSetzen(k, i, tag)
                                          : inventur::fehlendeLoeschen(k, i);
            if (f.geschrieben == 0 || !f.lesefehler.isEmpty())
                return 1;
        } else if (name == QStringLiteral("reparieren")) {
            k.waehlen(pfad);
            k.reparieren();
        } else if (name == QStringLiteral("loeschen")) {
            k.waehlen(pfad);
            return k.dateiLoeschen() ? 0 : 1;
        } else if (name == QStringLiteral("sichern")) {
            k.waehlen(pfad);
            k.sichern();
        } else if (name == QStringLiteral("zurueckholen")) {
            // The oldest copy: on a full disk, the one the run before put there.
            k.waehlen(pfad);
            const std::vector<sicherungen::Kopie> kopien = k.kopien();
            if (kopien.empty())
                return 1;
            k.zurueckholen(kopien.back().pfad);
        } else if (name == QStringLiteral("aufraeumen")) {
            k.waehlen(pfad);
        } else {
            return 2;
        }
    } catch (const OrvFehler& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.meldung()));
        return 1;
    }
    return 0;
}

// The command, then the day's copy it began flushed and listed, as orv-kartei does once its
// result is out.
int befehl(const QStringList& a) {
    const int code = befehlAllein(a);
    try {
        sicherungen::ausstehendeVollenden();
    } catch (const OrvFehler& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.meldung()));
        return code == 0 ? 1 : code;
    }
    return code;
}

// Holds the data file's lock for `sekunden`, as a long command does. "wachsend": the exclusive
// lock, its work file beside the data file growing all the while (a compaction); "lesend": the
// shared lock, reading the file over and over (a listing of millions of records); "still": the
// exclusive lock, doing nothing. Says "gesperrt" on the standard output once it holds the lock.
int halten(const QString& pfad, int sekunden, const QString& art) {
    const bool wachsend = art == QStringLiteral("wachsend");
    const bool lesend = art == QStringLiteral("lesend");
    if (!wachsend && !lesend && art != QStringLiteral("still"))
        return 2;
    try {
        SatzDatei daten;
        daten.zuweisen(pfad);
        daten.setzeNurLesen(lesend);
        daten.oeffnen(lesend ? SatzDatei::Sperre::Lesen : SatzDatei::Sperre::Schreiben);
        const QFileInfo info(pfad);
        QFile arbeit(info.dir().filePath(QLatin1Char('.') + info.fileName() +
                                         QStringLiteral(".halten.orv-arbeit")));
        if (wachsend && !arbeit.open(QIODevice::WriteOnly))
            return 1;
        std::printf("gesperrt\n");
        std::fflush(stdout);
        QElapsedTimer uhr;
        uhr.start();
        char satz[423];
        while (uhr.elapsed() < qint64(sekunden) * 1000) {
            if (wachsend && (arbeit.write(QByteArray(423, 'x')) != 423 || !arbeit.flush()))
                return 1;
            if (lesend) {
                daten.suchen(0);
                daten.lesenBlock(satz, 1);
            }
            QThread::msleep(100);
        }
        if (wachsend)
            arbeit.remove();
        daten.schliessen();
    } catch (const OrvFehler& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.meldung()));
        return 1;
    }
    return 0;
}

// Leaves `seiten` pages free on the file system of `ordner`, with a filler file.
bool platzLassen(const QString& ordner, unsigned long seiten) {
    const QString fueller = ordner + QStringLiteral("/fueller");
    QFile::remove(fueller);
    // The file a command replaced is closed in the background, and its pages come free only
    // then: counted as taken now, they would come free in the middle of the next run, and on
    // a loaded machine that run would never meet the full disk.
    SatzDatei::hintergrundAbwarten();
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
// the command's output. Never a truncated or mixed file, and no work file left.
int vollePlatte(const QString& ordner, const QString& beobachtetName, QStringList args) {
    if (::mount("tmpfs", QFile::encodeName(ordner).constData(), "tmpfs", 0, "size=256k") != 0)
        return fehler(QStringLiteral("mount tmpfs failed"));
    const QDir o(ordner);
    for (qsizetype i = 1; i < args.size(); ++i)
        args[i] = o.filePath(args.at(i));
    const QString beobachtet = o.filePath(beobachtetName);
    // 40 records (19 for an append), some marked deleted, and a target that is there already; for
    // the repair a length byte beyond its field and a partial record at the end.
    QByteArray daten;
    // 19 records end 155 bytes short of a page: an appended record lands in part before the
    // disk is full.
    const int saetze = args.at(0) == QStringLiteral("anhaengen") ? 19 : 40;
    for (int i = 0; i < saetze; ++i) {
        TSatz s = neuerSatz();
        setzeFeld(s, Feld::Beschreibung, QString(200, QLatin1Char(char('a' + i % 26))));
        if (i % 9 == 4)
            markiereGeloescht(s);
        daten.append(reinterpret_cast<const char*>(&s), sizeof s);
    }
    if (args.at(0) == QStringLiteral("reparieren")) {
        daten[31] = char(99);
        daten += "Rest";
    }
    const QString fueller = o.filePath(QStringLiteral("fueller"));
    const QString kopien = o.filePath(QStringLiteral(".daten.orb.sicherungen"));
    // Bringing back needs a copy to bring back: the first ten records, from a year ago.
    const QString alteKopie = QStringLiteral("2025-01-01T08-00-00 sichern.orb");
    const bool zurueck = args.at(0) == QStringLiteral("zurueckholen");
    const bool nurKopie = args.at(0) == QStringLiteral("sichern");
    const auto vorbereiten = [&] {
        QFile::remove(fueller);
        // Each run makes its copy anew, the day's copy too.
        QDir(kopien).removeRecursively();
        if (zurueck && (!QDir().mkpath(kopien) ||
                        !schreibe(kopien + QLatin1Char('/') + alteKopie, daten.left(10 * 423))))
            return false;
        return schreibe(o.filePath(QStringLiteral("daten.orb")), daten) &&
               schreibe(o.filePath(QStringLiteral("ziel.orb")), "alt");
    };
    const auto kopienAnzahl = [&] {
        return QDir(kopien).entryList({QStringLiteral("*.orb")}, QDir::Files).size();
    };
    if (!vorbereiten())
        return fehler(QStringLiteral("setting up the files failed"));
    const auto alt = lies(beobachtet);
    if (befehl(args) != 0)
        return fehler(QStringLiteral("the command failed with room to spare"));
    const auto neu = lies(beobachtet);
    // A copy made by hand changes no file: it is seen among the copies.
    if (nurKopie ? neu != alt || kopienAnzahl() != 1 : neu == alt)
        return fehler(QStringLiteral("the command changed nothing, or not only its copy"));

    int fehlschlaege = 0;
    for (unsigned long seiten = 0; seiten <= 12; ++seiten) {
        if (!vorbereiten() || !platzLassen(ordner, seiten))
            return fehler(QStringLiteral("setting up the full disk failed"));
        const int code = befehl(args);
        const auto jetzt = lies(beobachtet);
        const QString fall = QStringLiteral(" with %1 pages free").arg(seiten);
        if (code == 0 && jetzt != neu)
            return fehler(QStringLiteral("success reported, file not new") + fall);
        if (code != 0) {
            ++fehlschlaege;
            if (jetzt != alt && jetzt != neu)
                return fehler(QStringLiteral("a mixed or truncated file") + fall);
        }
        if (!arbeitsDateien(ordner).isEmpty() ||
            !arbeitsDateien(o.filePath(QStringLiteral(".daten.orb.sicherungen"))).isEmpty())
            return fehler(QStringLiteral("a work file was left") + fall);
        for (const QString& k : QDir(kopien).entryList(QDir::Files | QDir::Hidden)) {
            const auto soll =
                zurueck && k == alteKopie ? std::optional<QByteArray>(daten.left(10 * 423)) : alt;
            if (beobachtetName == QStringLiteral("daten.orb") &&
                lies(o.filePath(QStringLiteral(".daten.orb.sicherungen/") + k)) != soll)
                return fehler(QStringLiteral("a copy not whole: ") + k + fall);
        }
        // Failed, the copy must still be there; brought back, the file holds it now, and the
        // limits may thin it out like any old copy.
        if (zurueck && code != 0 && !QFileInfo::exists(kopien + QLatin1Char('/') + alteKopie))
            return fehler(QStringLiteral("the copy to bring back was lost") + fall);
        // A copy by hand that succeeded leaves one; one that failed, none or a whole one.
        if (nurKopie && (code == 0 ? kopienAnzahl() != 1 : kopienAnzahl() > 1))
            return fehler(QStringLiteral("copies after the command: %1").arg(kopienAnzahl()) +
                          fall);
        if (!QDir(ordner)
                 .entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden)
                 .isEmpty())
            return fehler(QStringLiteral("a journal was left") + fall);
        QFile::remove(o.filePath(QStringLiteral("daten.orb.rest"))); // a repair's kept bytes
    }
    std::printf("%s on a full disk: %d failures reported, nothing lost\n", qPrintable(args.at(0)),
                fehlschlaege);
    return fehlschlaege > 0 ? 0 : fehler(QStringLiteral("the disk was never full"));
}

} // namespace

int main(int argc, char** argv) {
    // A report needs fonts and the PDF writer; every other command runs without them.
    bool bericht = false;
    for (int i = 1; i < argc; ++i)
        bericht = bericht || std::strcmp(argv[i], "bericht") == 0 ||
                  std::strcmp(argv[i], "inventurprotokoll") == 0;
    const std::unique_ptr<QCoreApplication> app(bericht ? new QGuiApplication(argc, argv)
                                                        : new QCoreApplication(argc, argv));
    const QStringList a = QCoreApplication::arguments().mid(1);
    Kartei::setzeStandardNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
    if (a.value(0) == QStringLiteral("start")) {
        sicherungen::setzeVerlustMeldung(
            [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
        Kartei::aufraeumenBeimStart();
        // The data file opened, as the window opens it: a journal left beside it goes, a day's
        // copy a killed program left is flushed and listed.
        if (a.size() > 1 && dateibefehle::existiert(a.at(1))) {
            try {
                Kartei k;
                k.waehlen(a.at(1));
                k.untersuchen();
                sicherungen::ausstehendeVollenden();
            } catch (const OrvFehler& e) {
                return fehler(e.meldung());
            }
        }
        return 0;
    }
    if (a.value(0) == QStringLiteral("halten")) {
        if (a.size() < 4)
            return 2;
        return halten(a.at(1), a.at(2).toInt(), a.at(3));
    }
    if (a.value(0) == QStringLiteral("vollePlatte")) {
        if (a.size() < 5)
            return 2;
        return vollePlatte(a.at(1), a.at(2), a.mid(3));
    }
    return befehl(a);
}
