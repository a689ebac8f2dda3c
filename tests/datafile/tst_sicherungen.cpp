#include "Fixtures.h"
#include "datafile/DateiBefehle.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"
#include "datafile/Sicherungen.h"
#include "editing/Kartei.h"
#include "exchange/Austausch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace fixture;

namespace {

QByteArray drei() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("Eins")), geloescht(),
                  satz(QStringLiteral("B"), QStringLiteral("Zwei"))});
}

const SatzTexte neu{QStringLiteral("C"), QStringLiteral("Drei"), {}, {}, {}, {}, {}, {}};

ino_t inode(const QString& pfad) {
    struct stat st {};
    return ::stat(QFile::encodeName(pfad).constData(), &st) == 0 ? st.st_ino : 0;
}

dev_t geraet(const QString& pfad) {
    struct stat st {};
    return ::stat(QFile::encodeName(pfad).constData(), &st) == 0 ? st.st_dev : 0;
}

QStringList anlaesse(const QString& datei) {
    QStringList a;
    for (const sicherungen::Kopie& k : sicherungen::liste(datei))
        a << k.anlass;
    return a;
}

using Befehl = std::function<void(Kartei&)>;

sicherungen::Kopie kopieVom(const QDateTime& zeit, std::int64_t groesse = 1000) {
    return sicherungen::Kopie{QStringLiteral("/k/") + zeit.toString(Qt::ISODate),
                              zeit,
                              1,
                              QStringLiteral("sichern"),
                              groesse,
                              0};
}

// A program killed right after it began the day's copy of `p` (and, with `schreibt`, made the
// day's first write, one record more), before the copy's flush: the copy is left whole in the
// system's cache as a work file, with its note.
bool getoetetVorDerSicherung(const QString& p, bool schreibt) {
    std::fflush(nullptr);
    const pid_t kind = ::fork();
    if (kind == 0) {
        Kartei k;
        k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
        k.waehlen(p);
        if (schreibt)
            k.anhaengen(neu, QDate(2025, 1, 1));
        else
            sicherungen::tagesKopieBeginnen(p);
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    return kind > 0 && ::waitpid(kind, &status, 0) == kind && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

} // namespace

Q_DECLARE_METATYPE(Befehl)

// The program's own copies: which command makes one, how, how many stay, what a copy that
// cannot be made does, and bringing one back.
class TestSicherungen : public QObject {
    Q_OBJECT

    QTemporaryDir m_einstellungen;
    QTemporaryDir m_daten;

private Q_SLOTS:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_einstellungen.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_daten.path()));
    }
    void init() { sicherungen::einstellungenSpeichern({}); }

    void jederAnlassEineKopie_data() {
        QTest::addColumn<Befehl>("befehl");
        QTest::addColumn<QString>("anlass");
        const auto zeigen = [](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            k.satzLesen(2);
        };
        QTest::newRow("compaction")
            << Befehl([](Kartei& k) { k.verdichten(); }) << QStringLiteral("komprimieren");
        QTest::newRow("import") << Befehl([](Kartei& k) {
            austausch::importieren(k, austausch::planen("Objekt\nNeu\n", QDate(2025, 1, 1)));
        }) << QStringLiteral("importieren");
        QTest::newRow("repair") << Befehl([](Kartei& k) {
            schreibe(k.dateiName(), drei() + "Rest");
            k.reparieren();
        }) << QStringLiteral("reparieren");
        QTest::newRow("append") << Befehl([](Kartei& k) { k.anhaengen(neu, QDate(2025, 1, 1)); })
                                << QStringLiteral("tagesbeginn");
        QTest::newRow("write over") << Befehl([zeigen](Kartei& k) {
            zeigen(k);
            QCOMPARE(k.schreibenUeber(2, neu, QDate(2025, 1, 1)), Kartei::Schreiben::Geschrieben);
        }) << QStringLiteral("tagesbeginn");
        QTest::newRow("mark deleted") << Befehl([zeigen](Kartei& k) {
            zeigen(k);
            QCOMPARE(k.loeschenMarkieren(2), Kartei::Schreiben::Geschrieben);
        }) << QStringLiteral("tagesbeginn");
        QTest::newRow("restore") << Befehl([](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            QCOMPARE(k.wiederherstellen(k.geloeschte().front(), QStringLiteral("Alt")),
                     Kartei::Schreiben::Geschrieben);
        }) << QStringLiteral("tagesbeginn");
        QTest::newRow("change of many") << Befehl([](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            k.mehrereAendern(k.gelisteteGezeigt(), Feld::LagerOrt, QStringLiteral("Keller"),
                             QDate(2025, 1, 1));
        }) << QStringLiteral("aendern");
        QTest::newRow("save now") << Befehl([](Kartei& k) { k.sichern(); })
                                  << QStringLiteral("sichern");
    }
    // Exactly one copy per command, of the file as it was; a second write the same day adds
    // none, and neither do commands that only read.
    void jederAnlassEineKopie() {
        QFETCH(Befehl, befehl);
        QFETCH(QString, anlass);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        const QByteArray vorher = lies(p);
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        k.untersuchen();
        QVERIFY(k.kopien().empty());
        befehl(k);
        if (QTest::currentTestFailed())
            return;
        const auto kopien = k.kopien();
        QCOMPARE(anlaesse(p), QStringList{anlass});
        if (anlass != QStringLiteral("reparieren")) // the repair's fixture rewrote the file
            QCOMPARE(lies(kopien.front().pfad), vorher);
        QCOMPARE(QFileInfo(kopien.front().pfad).absolutePath(),
                 dir.filePath(QStringLiteral(".f.orb.sicherungen")));
        k.einlesen(QStringLiteral("Alles"), false);
        k.anhaengen(neu, QDate(2025, 1, 1));
        QCOMPARE(k.kopien().size(), std::size_t(1));
    }

    // The replaced file itself is the copy of a whole-file change; the day's copy is one of its
    // own. Turned off, no copy is made.
    void hartVerknuepftOderKopiert() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        const ino_t alt = inode(p);
        Kartei k;
        k.waehlen(p);
        k.verdichten();
        QCOMPARE(inode(k.kopien().front().pfad), alt);
        QVERIFY(inode(p) != alt);

        QDir(sicherungen::ordner(p)).removeRecursively();
        k.anhaengen(neu, QDate(2025, 1, 1));
        const QString tag = k.kopien().front().pfad;
        QVERIFY(inode(tag) != inode(p));
        QCOMPARE(lies(tag).size(), 2 * 423);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(tag).constData(), &st), 0);
        QCOMPARE(st.st_nlink, nlink_t(1)); // no work name left beside it

        QDir(sicherungen::ordner(p)).removeRecursively();
        sicherungen::Einstellungen aus;
        aus.an = false;
        sicherungen::einstellungenSpeichern(aus);
        k.verdichten();
        k.anhaengen(neu, QDate(2025, 1, 1));
        QVERIFY(k.kopien().empty());
    }

    // Where the folder beside the file cannot be made, the copies go under the user's data
    // folder; on another file system (a tmpfs of the test's own) they are copied, not linked.
    void andereDateisystemKopie() {
        if (::geteuid() != 0)
            QSKIP("mounting a tmpfs needs root");
        QTemporaryDir platte;
        if (::mount("tmpfs", QFile::encodeName(platte.path()).constData(), "tmpfs", 0, "size=1m") !=
            0)
            QSKIP("no tmpfs can be mounted here");
        const QString p = platte.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        schreibe(sicherungen::ordner(p), "keine Ordner"); // a file in the folder's place
        const ino_t alt = inode(p);
        bool ok = false;
        {
            Kartei k;
            k.waehlen(p);
            k.verdichten();
            const auto kopien = k.kopien();
            ok = kopien.size() == 1 &&
                 kopien.front().pfad.startsWith(sicherungen::ersatzOrdner(p)) &&
                 geraet(kopien.front().pfad) != geraet(p) && inode(kopien.front().pfad) != alt &&
                 lies(kopien.front().pfad) == drei();
            for (const auto& kopie : kopien)
                sicherungen::entfernen(kopie);
        }
        QCOMPARE(::umount2(QFile::encodeName(platte.path()).constData(), MNT_DETACH), 0);
        QVERIFY(ok);
    }

    // A copy that cannot be made stops the command before it changes anything, and says why.
    void ohneKopieKeineAenderung() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        schreibe(sicherungen::ordner(p), "keine Ordner");
        const QByteArray xdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("f.orb"))));
        Kartei k;
        k.waehlen(p);
        QString meldung;
        for (const Befehl& b : {Befehl([](Kartei& x) { x.verdichten(); }),
                                Befehl([](Kartei& x) { x.anhaengen(neu, QDate(2025, 1, 1)); })}) {
            try {
                b(k);
            } catch (const OrvFehler& e) {
                meldung = e.meldung();
            }
            QVERIFY2(meldung.startsWith(QStringLiteral("Sicherung nicht möglich: ")),
                     qPrintable(meldung));
            QVERIFY(meldung.endsWith(QStringLiteral(". Datei nicht verändert.")));
            QCOMPARE(lies(p), drei());
            meldung.clear();
        }
        qputenv("XDG_DATA_HOME", xdg);
        const QStringList rest = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(rest.size(), 2); // the file and the planted one: no work file
    }

    // The day's copy flushed after the write: not listed until then, one a day however many
    // writes come first, whole once listed, and its note of the work file gone.
    void tagesKopieNachDemSchreiben() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        const auto arbeit = [&p] {
            return QDir(sicherungen::ordner(p))
                .entryList({QStringLiteral("*.orv-arbeit")}, QDir::Files | QDir::Hidden);
        };
        Kartei k;
        k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
        k.waehlen(p);
        k.anhaengen(neu, QDate(2025, 1, 1));
        QCOMPARE(lies(p).size(), 4 * 423);
        QVERIFY(k.kopieAusstehend());
        QVERIFY(sicherungen::liste(p).empty());
        QCOMPARE(arbeit().size(), 1);
        k.anhaengen(neu, QDate(2025, 1, 1));
        QCOMPARE(arbeit().size(), 1);
        k.kopieVollenden();
        QVERIFY(!k.kopieAusstehend());
        QVERIFY(arbeit().isEmpty());
        const auto kopien = sicherungen::liste(p);
        QCOMPARE(kopien.size(), std::size_t(1));
        QCOMPARE(lies(kopien.front().pfad), drei());
        QVERIFY(
            QDir(dateibefehle::vormerkOrdner()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        k.anhaengen(neu, QDate(2025, 1, 1));
        QVERIFY(!k.kopieAusstehend());
    }

    // Flushed by the window's worker: the list waits for it; a flush that fails is signalled,
    // the write stands, no half copy is listed, and the next write of the day makes the copy.
    void tagesKopieImHintergrund() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        // The calls of the write itself, counted where no worker runs beside it.
        long aufrufe = 0;
        {
            Kartei k;
            k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
            k.waehlen(p);
            dateisystem::fehler::aus();
            k.anhaengen(neu, QDate(2025, 1, 1));
            aufrufe = dateisystem::fehler::aufrufe();
            k.kopieVollenden();
        }
        QDir(sicherungen::ordner(p)).removeRecursively();
        schreibe(p, drei());
        {
            Kartei k;
            k.setzeNachsicherung(Kartei::Nachsicherung::Hintergrund);
            k.waehlen(p);
            QSignalSpy fehler(&k, &Kartei::kopieFehlgeschlagen);
            k.anhaengen(neu, QDate(2025, 1, 1));
            const auto kopien = k.kopien();
            QCOMPARE(kopien.size(), std::size_t(1));
            QCOMPARE(lies(kopien.front().pfad), drei());
            QTRY_VERIFY(!k.kopieAusstehend());
            QCoreApplication::processEvents();
            QCOMPARE(fehler.size(), 0);
        }
        QDir(sicherungen::ordner(p)).removeRecursively();
        schreibe(p, drei());
        Kartei k;
        k.setzeNachsicherung(Kartei::Nachsicherung::Hintergrund);
        k.waehlen(p);
        QSignalSpy fehler(&k, &Kartei::kopieFehlgeschlagen);
        // The worker's first call, the flush of the copy, fails.
        dateisystem::fehler::einspeisen(aufrufe + 1, EIO);
        k.anhaengen(neu, QDate(2025, 1, 1));
        QTRY_COMPARE(fehler.size(), 1);
        dateisystem::fehler::aus();
        const QString meldung = fehler.at(0).at(0).toString();
        QVERIFY2(meldung.startsWith(QStringLiteral("Sicherung vom Tagesbeginn nicht möglich: ")),
                 qPrintable(meldung));
        QCOMPARE(lies(p).size(), 4 * 423);
        QVERIFY(sicherungen::liste(p).empty());
        QVERIFY(QDir(sicherungen::ordner(p))
                    .entryList({QStringLiteral("*.orv-arbeit")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
        const QByteArray vorher = lies(p);
        k.anhaengen(neu, QDate(2025, 1, 1));
        k.kopieVollenden();
        const auto kopien = sicherungen::liste(p);
        QCOMPARE(kopien.size(), std::size_t(1));
        QCOMPARE(lies(kopien.front().pfad), vorher);
    }

    // Another program's day's copy, still a work file that it holds: the write waits for it and
    // makes no copy of its own, also when the wait runs out while it still holds it. A work
    // file nobody holds is a killed program's and stands for no copy.
    void fremdeTagesKopie_data() {
        QTest::addColumn<bool>("gehalten");
        QTest::addColumn<bool>("gelistet"); // the other program lists it while the write waits
        QTest::newRow("listed while waiting") << true << true;
        QTest::newRow("held past the wait") << true << false;
        QTest::newRow("left by a killed program") << false << false;
    }
    void fremdeTagesKopie() {
        QFETCH(bool, gehalten);
        QFETCH(bool, gelistet);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        const QString o = sicherungen::ordner(p);
        QVERIFY(QDir().mkpath(o));
        const QString name =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) +
            QStringLiteral(" tagesbeginn.orb");
        const QString werk = o + QStringLiteral("/.") + name + QStringLiteral(".k3x9.orv-arbeit");
        schreibe(werk, drei());
        const int fd = ::open(QFile::encodeName(werk).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        struct flock sperre {};
        sperre.l_type = F_WRLCK;
        sperre.l_whence = SEEK_SET;
        if (gehalten)
            QCOMPARE(::fcntl(fd, F_OFD_SETLK, &sperre), 0);
        std::thread anderes;
        if (gelistet)
            anderes = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::link(QFile::encodeName(werk).constData(),
                       QFile::encodeName(o + QLatin1Char('/') + name).constData());
                ::unlink(QFile::encodeName(werk).constData());
                ::close(fd);
            });
        dateisystem::setzeSperrWartezeit(gelistet ? 5000 : 300);
        QElapsedTimer uhr;
        uhr.start();
        {
            Kartei k;
            k.waehlen(p);
            k.anhaengen(neu, QDate(2025, 1, 1));
        }
        const qint64 gewartet = uhr.elapsed();
        if (anderes.joinable())
            anderes.join();
        else
            ::close(fd);
        dateisystem::setzeSperrWartezeit(5000);
        QCOMPARE(lies(p).size(), 4 * 423);
        const auto kopien = sicherungen::liste(p);
        if (gehalten) {
            QVERIFY2(gewartet >= 250, qPrintable(QString::number(gewartet)));
            QCOMPARE(kopien.size(), std::size_t(gelistet ? 1 : 0));
            QCOMPARE(QDir(o).entryList(QDir::Files | QDir::Hidden).size(), 1);
        } else {
            QCOMPARE(kopien.size(), std::size_t(1));
            QCOMPARE(lies(kopien.front().pfad), drei());
        }
    }

    // The day's first write of a program killed before it flushed its copy: the data file is
    // the new one, and the copy, whole in the system's cache, is listed by the next start, or
    // taken over by the next write of a program that runs already. One left before a restart,
    // or not written to its end, is removed, and its loss is said unless the data file is
    // still as it was (then the next write copies it).
    void getoeteteTagesKopie_data() {
        QTest::addColumn<QString>("fall");  // what became of the copy after the kill
        QTest::addColumn<bool>("schreibt"); // the killed program wrote after its copy
        QTest::addColumn<bool>("start");    // found by the next start, else by a running writer
        QTest::addColumn<bool>("gelistet"); // the state before the write is a listed copy
        QTest::addColumn<bool>("gesagt");   // its loss is said
        const QString getoetet = QStringLiteral("getoetet");
        const QString neustart = QStringLiteral("neustart");
        QTest::newRow("killed, the next start") << getoetet << true << true << true << false;
        QTest::newRow("killed, a running program's write")
            << getoetet << true << false << true << false;
        QTest::newRow("killed before its write") << getoetet << false << true << true << false;
        QTest::newRow("left before a restart") << neustart << true << true << false << true;
        QTest::newRow("left before a restart, a running program's write")
            << neustart << true << false << false << true;
        QTest::newRow("shorter than noted")
            << QStringLiteral("kurz") << true << true << false << true;
        QTest::newRow("the copy call never returned")
            << QStringLiteral("unfertig") << true << true << false << true;
        QTest::newRow("not written to its end, the file unchanged")
            << QStringLiteral("unfertig") << false << true << false << false;
    }
    void getoeteteTagesKopie() {
        QFETCH(QString, fall);
        QFETCH(bool, schreibt);
        QFETCH(bool, start);
        QFETCH(bool, gelistet);
        QFETCH(bool, gesagt);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        const QString o = sicherungen::ordner(p);
        const QDir notizen(dateibefehle::vormerkOrdner());
        QVERIFY(notizen.entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Opened before the other program runs, as a window left open.
        std::optional<Kartei> laufend;
        if (!start) {
            laufend.emplace();
            laufend->setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
            laufend->waehlen(p);
        }
        QVERIFY(getoetetVorDerSicherung(p, schreibt));
        const QByteArray nachher = lies(p);
        QCOMPARE(nachher.size(), (schreibt ? 4 : 3) * 423);
        const QStringList arbeit =
            QDir(o).entryList({QStringLiteral("*.orv-arbeit")}, QDir::Files | QDir::Hidden);
        QCOMPARE(arbeit.size(), 1);
        const QStringList notiz = notizen.entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(notiz.size(), 1);
        if (fall == QStringLiteral("kurz")) {
            QVERIFY(QFile::resize(QDir(o).filePath(arbeit.first()), 2 * 423));
        } else if (fall == QStringLiteral("unfertig")) {
            // The note as it stood before the copy call returned.
            QByteArray n = lies(notizen.filePath(notiz.first()));
            const QByteArray marke = QByteArray("\0fertig\0", 8) + '1';
            QVERIFY(n.endsWith(marke));
            n.chop(marke.size());
            schreibe(notizen.filePath(notiz.first()), n);
        } else if (fall == QStringLiteral("neustart")) {
            dateibefehle::setzeStartKennung("ein anderer Start");
        }
        QStringList meldungen;
        const auto zurueck = qScopeGuard([] {
            sicherungen::setzeVerlustMeldung({});
            dateibefehle::setzeStartKennung({});
        });
        sicherungen::setzeVerlustMeldung([&meldungen](const QString& m) { meldungen << m; });
        if (start) {
            Kartei::aufraeumenBeimStart();
            Kartei k;
            k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
            k.waehlen(p);
            k.kopieVollenden();
        } else {
            laufend->anhaengen(neu, QDate(2025, 1, 1));
            laufend->kopieVollenden();
        }
        const auto kopien = sicherungen::liste(p);
        QCOMPARE(std::count_if(kopien.begin(), kopien.end(),
                               [](const sicherungen::Kopie& k) { return lies(k.pfad) == drei(); }),
                 std::ptrdiff_t(gelistet ? 1 : 0));
        // A running writer that found none makes the day's copy of the file as it found it.
        QCOMPARE(kopien.size(), std::size_t(gelistet || !start ? 1 : 0));
        if (!gelistet && !start)
            QCOMPARE(lies(kopien.front().pfad), nachher);
        if (gelistet)
            QCOMPARE(kopien.front().anlass, QStringLiteral("tagesbeginn"));
        QVERIFY(QDir(o)
                    .entryList({QStringLiteral("*.orv-arbeit")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
        QVERIFY(notizen.entryList(QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(meldungen.size(), gesagt ? 1 : 0);
        if (gesagt) {
            QVERIFY2(
                meldungen.first().startsWith(QStringLiteral("Die Sicherung vom Tagesbeginn von ") +
                                             QFileInfo(p).absoluteFilePath()),
                qPrintable(meldungen.first()));
            QVERIFY2(meldungen.first().contains(QStringLiteral("ging bei einem Absturz verloren")),
                     qPrintable(meldungen.first()));
        }
    }

    // The start finishing a copy a killed program left, with every file call failing in turn
    // (once, and from then on): no half copy is ever listed; what the start could not finish the
    // next one does, and a copy that is lost for good is said.
    void nachlassBeiJedemFehler() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        const QString o = sicherungen::ordner(p);
        const QDir notizen(dateibefehle::vormerkOrdner());
        QStringList fehlschlaege;
        const auto lauf = [&](long n, int fehler, bool dauerhaft, const QString& fall) {
            QDir(o).removeRecursively();
            schreibe(p, drei());
            if (!getoetetVorDerSicherung(p, true)) {
                fehlschlaege << fall + QStringLiteral(": the child was not killed");
                return 0L;
            }
            QStringList gesagt;
            sicherungen::setzeVerlustMeldung([&gesagt](const QString& m) { gesagt << m; });
            if (n > 0)
                dateisystem::fehler::einspeisen(n, fehler, dauerhaft);
            else
                dateisystem::fehler::aus();
            Kartei::aufraeumenBeimStart();
            const long aufrufe = dateisystem::fehler::aufrufe();
            dateisystem::fehler::aus();
            for (const sicherungen::Kopie& k : sicherungen::liste(p))
                if (lies(k.pfad) != drei())
                    fehlschlaege << fall + QStringLiteral(": a copy not whole: ") + k.pfad;
            Kartei::aufraeumenBeimStart();
            sicherungen::setzeVerlustMeldung({});
            const auto kopien = sicherungen::liste(p);
            for (const sicherungen::Kopie& k : kopien)
                if (lies(k.pfad) != drei())
                    fehlschlaege << fall + QStringLiteral(": a copy not whole: ") + k.pfad;
            if (kopien.size() != 1 && gesagt.isEmpty())
                fehlschlaege << fall +
                                    QStringLiteral(": %1 copies, nothing said").arg(kopien.size());
            if (n == 0 && (kopien.size() != 1 || !gesagt.isEmpty()))
                fehlschlaege << fall + QStringLiteral(": not listed without a fault");
            if (!QDir(o)
                     .entryList({QStringLiteral("*orv-arbeit*")}, QDir::Files | QDir::Hidden)
                     .isEmpty() ||
                !notizen.entryList(QDir::Files | QDir::Hidden).isEmpty())
                fehlschlaege << fall + QStringLiteral(": a work file or its note left");
            return aufrufe;
        };
        const long aufrufe = lauf(0, 0, false, QStringLiteral("no fault"));
        QVERIFY2(fehlschlaege.isEmpty(), qPrintable(fehlschlaege.join(QLatin1Char('\n'))));
        QVERIFY(aufrufe >= 3);
        for (const int fehler : {EIO, ENOSPC})
            for (const bool dauerhaft : {false, true})
                for (long n = 1; n <= aufrufe; ++n)
                    lauf(n, fehler, dauerhaft,
                         QStringLiteral("call %1 of %2, errno %3%4")
                             .arg(n)
                             .arg(aufrufe)
                             .arg(fehler)
                             .arg(dauerhaft ? QStringLiteral(" and on") : QString()));
        QVERIFY2(fehlschlaege.isEmpty(),
                 qPrintable(fehlschlaege.mid(0, 10).join(QLatin1Char('\n'))));
        qInfo("%ld calls, each failed 4 ways, no half copy listed, every loss said", aufrufe);
    }

    void grenzen_data() {
        QTest::addColumn<int>("anzahl"); // one copy every `abstand` hours, newest now
        QTest::addColumn<int>("abstand");
        QTest::addColumn<qint64>("frei"); // free bytes; each copy takes 1000
        QTest::addColumn<int>("behalten");
        const qint64 viel = 1'000'000'000;
        QTest::newRow("fewer than the newest 20") << 15 << 1 << viel << 15;
        // Hourly for 40 hours: the newest 20, and the newest of the day before yesterday.
        QTest::newRow("hourly for 40 hours") << 40 << 1 << viel << 21;
        // 40 days, one copy each: 20 newest cover 20 days, the days rule adds nothing.
        QTest::newRow("daily for 40 days") << 40 << 24 << viel << 20;
        // Every 6 hours for 20 days: 20 newest span 5 days, then one each of the 9 days more.
        QTest::newRow("four a day for 20 days") << 80 << 6 << viel << 28;
        QTest::newRow("a tenth of the free space") << 40 << 1 << qint64(5000) * 10 << 5;
        QTest::newRow("the newest stays, however large") << 3 << 1 << qint64(100) << 1;
    }
    void grenzen() {
        QFETCH(int, anzahl);
        QFETCH(int, abstand);
        QFETCH(qint64, frei);
        QFETCH(int, behalten);
        const QDateTime jetzt(QDate(2026, 12, 16), QTime(10, 30));
        std::vector<sicherungen::Kopie> kopien;
        for (int i = 0; i < anzahl; ++i)
            kopien.push_back(kopieVom(jetzt.addSecs(-3600LL * abstand * i)));
        const auto weg = sicherungen::ueberzaehlig(kopien, {}, jetzt, frei);
        QCOMPARE(int(kopien.size() - weg.size()), behalten);
        // The oldest go first: what stays is never older than what goes, within a day's rule.
        for (const auto& w : weg)
            QVERIFY(w.pfad != kopien.front().pfad);
    }

    // The copy made last stays though its name, in local time, is older than the rest (the
    // clock went back an hour in autumn), by count and by space alike.
    void zuletztGemachteBleibt() {
        const QDateTime jetzt(QDate(2026, 10, 25), QTime(2, 30));
        std::vector<sicherungen::Kopie> kopien;
        for (int i = 0; i < 20; ++i) {
            kopien.push_back(kopieVom(jetzt.addSecs(-60LL * i)));
            kopien.back().angelegt = 1000 - i;
        }
        sicherungen::Kopie zuletzt = kopieVom(jetzt.addSecs(-3600));
        zuletzt.angelegt = 5000;
        kopien.push_back(zuletzt);
        for (const qint64 frei : {qint64(1'000'000'000), qint64(100)}) {
            for (const auto& w : sicherungen::ueberzaehlig(kopien, {}, jetzt, frei))
                QVERIFY2(w.pfad != zuletzt.pfad, qPrintable(QString::number(frei)));
        }
    }

    // A value in orv.conf that is no number or out of range counts as not set: it never thins
    // the copies down to one.
    void einstellungenUnlesbar_data() {
        QTest::addColumn<QString>("schluessel");
        QTest::addColumn<QString>("wert");
        for (const char* schluessel : {"neueste", "tage", "platzProzent"})
            for (const char* wert : {"abc", "-5", "", "99999999999999999999"})
                QTest::addRow("%s=%s", schluessel, wert)
                    << QString::fromLatin1(schluessel) << QString::fromLatin1(wert);
        QTest::newRow("platzProzent=101")
            << QStringLiteral("platzProzent") << QStringLiteral("101");
    }
    void einstellungenUnlesbar() {
        QFETCH(QString, schluessel);
        QFETCH(QString, wert);
        {
            QSettings s(sicherungen::einstellungsDatei(), QSettings::IniFormat);
            s.setValue(QStringLiteral("sicherungen/") + schluessel, wert);
        }
        QCOMPARE(sicherungen::einstellungen(), sicherungen::Einstellungen{});
    }

    // Settings that keep no copy while copies are on are refused when stored, and read as not
    // set when typed into orv.conf by hand; with copies off, any numbers go.
    void einstellungenOhneKopie_data() {
        QTest::addColumn<bool>("an");
        QTest::addColumn<int>("neueste");
        QTest::addColumn<int>("tage");
        QTest::addColumn<int>("platz");
        QTest::addColumn<bool>("erlaubt");
        QTest::newRow("0 / 0 / 0 %") << true << 0 << 0 << 0 << false;
        QTest::newRow("no share of the space") << true << 20 << 14 << 0 << false;
        QTest::newRow("no newest, no days") << true << 0 << 0 << 10 << false;
        QTest::newRow("days only") << true << 0 << 3 << 10 << true;
        QTest::newRow("one newest only") << true << 1 << 0 << 1 << true;
        QTest::newRow("copies off") << false << 0 << 0 << 0 << true;
    }
    void einstellungenOhneKopie() {
        QFETCH(bool, an);
        QFETCH(int, neueste);
        QFETCH(int, tage);
        QFETCH(int, platz);
        QFETCH(bool, erlaubt);
        const sicherungen::Einstellungen e{an, neueste, tage, platz};
        QCOMPARE(sicherungen::einstellungenFehler(e).isEmpty(), erlaubt);
        if (erlaubt) {
            sicherungen::einstellungenSpeichern(e);
            QCOMPARE(sicherungen::einstellungen(), e);
            return;
        }
        QVERIFY(sicherungen::einstellungenFehler(e).endsWith(
            QStringLiteral("Die Einstellungen wurden nicht gespeichert.")));
        QVERIFY_THROWS_EXCEPTION(OrvFehler, sicherungen::einstellungenSpeichern(e));
        QCOMPARE(sicherungen::einstellungen(), sicherungen::Einstellungen{});
        {
            QSettings s(sicherungen::einstellungsDatei(), QSettings::IniFormat);
            s.setValue(QStringLiteral("sicherungen/an"), an);
            s.setValue(QStringLiteral("sicherungen/neueste"), neueste);
            s.setValue(QStringLiteral("sicherungen/tage"), tage);
            s.setValue(QStringLiteral("sicherungen/platzProzent"), platz);
        }
        QCOMPARE(sicherungen::einstellungen(), sicherungen::Einstellungen{});
    }

    // The limits applied on disk, oldest first, and only to the copies of this file.
    void ausduennenAufPlatte() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        const QString o = sicherungen::ordner(p);
        QVERIFY(QDir().mkpath(o));
        const QDateTime jetzt = QDateTime::currentDateTime();
        for (int i = 1; i <= 30; ++i)
            schreibe(o + QLatin1Char('/') +
                         jetzt.addDays(-i).toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) +
                         QStringLiteral(" sichern.orb"),
                     drei());
        schreibe(o + QStringLiteral("/notiz.txt"), "gehoert dem Nutzer");
        Kartei k;
        k.waehlen(p);
        k.verdichten(); // the 31st copy
        const auto kopien = k.kopien();
        QCOMPARE(kopien.size(), std::size_t(20));
        QCOMPARE(kopien.front().anlass, QStringLiteral("komprimieren"));
        QCOMPARE(kopien.back().zeit.date(), jetzt.addDays(-19).date());
        QVERIFY(QFileInfo::exists(o + QStringLiteral("/notiz.txt")));
    }

    // Copies of one second are listed in the order they were made, whatever their cause: a
    // second copy of a compaction ("-2") is older than a copy made after it by hand.
    void gleicheSekundeInFolge() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        const QString o = sicherungen::ordner(p);
        QVERIFY(QDir().mkpath(o));
        const QStringList namen{QStringLiteral("2026-01-01T00-00-00 komprimieren.orb"),
                                QStringLiteral("2026-01-01T00-00-00-2 komprimieren.orb"),
                                QStringLiteral("2026-01-01T00-00-00 sichern.orb")};
        for (const QString& n : namen) {
            schreibe(o + QLatin1Char('/') + n, drei());
            QTest::qWait(20); // distinct change times on any file system clock
        }
        QStringList gelistet;
        for (const sicherungen::Kopie& k : sicherungen::liste(p))
            gelistet.prepend(QFileInfo(k.pfad).fileName());
        QCOMPARE(gelistet, namen);
    }

    // Bringing back a copy restores it byte for byte; the file it replaced became a copy, and
    // one step back brings that again.
    void zurueckholenUndRueckgaengig() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        QByteArray krumm = drei() + "Rest"; // a partial record stays what it was
        schreibe(p, krumm);
        Kartei k;
        k.waehlen(p);
        k.sichern();
        schreibe(p, drei());
        k.verdichten();
        const QByteArray verdichtet = lies(p);
        const auto kopien = k.kopien();
        QCOMPARE(anlaesse(p),
                 (QStringList{QStringLiteral("komprimieren"), QStringLiteral("sichern")}));
        ::chmod(QFile::encodeName(p).constData(), 0640);
        k.zurueckholen(kopien.back().pfad);
        QCOMPARE(lies(p), krumm);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(anlaesse(p).first(), QStringLiteral("zurueckholen"));
        QCOMPARE(lies(k.kopien().front().pfad), verdichtet);
        QVERIFY(k.letzterSchritt());
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::Geschrieben);
        QCOMPARE(lies(p), verdichtet);
        QVERIFY(!k.letzterSchritt());

        // Once another program changed the file, the step is refused and nothing written.
        k.zurueckholen(kopien.back().pfad);
        schreibe(p, drei());
        QCOMPARE(k.rueckgaengig(), Kartei::Schreiben::DateiGeaendert);
        QCOMPARE(lies(p), drei());
    }

    // What is wrong with a copy, as the check of a data file finds it, in the words the lists
    // and the questions use; a sound copy, an empty one too, has nothing wrong.
    void unvollstaendig_data() {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<QString>("mangel");
        QByteArray zuLang = drei();
        zuLang[423 + 31] = char(200); // the second record's Objekt
        QTest::newRow("sound") << drei() << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("100 bytes")
            << QByteArray(100, 'x') << QStringLiteral("unvollständiger Satz am Ende (100 Bytes)");
        QTest::newRow("records and a partial one")
            << drei() + "Rest" << QStringLiteral("unvollständiger Satz am Ende (4 Bytes)");
        QTest::newRow("a text file")
            << QByteArray(2 * 423, 'a') << QStringLiteral("kein Satz dieses Formats");
        QTest::newRow("a text file, not of whole records")
            << QByteArray(500, 'a')
            << QStringLiteral("kein Satz dieses Formats; unvollständiger Satz am Ende (77 Bytes)");
        QTest::newRow("one length byte too large")
            << zuLang << QStringLiteral("Längenbyte über der Kapazität in 1 Satz");
    }
    void unvollstaendig() {
        QFETCH(QByteArray, inhalt);
        QFETCH(QString, mangel);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("2026-01-01T00-00-00 sichern.orb"));
        schreibe(p, inhalt);
        QCOMPARE(sicherungen::mangel(dateibefehle::untersuchen(p)), mangel);
    }

    // A copy never counts as a work file: the cleanups leave the copies folder alone, and a
    // copy that is still the data file itself (killed before the rename) is dropped.
    void aufraeumenLaesstKopien() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        Kartei k;
        k.waehlen(p);
        k.verdichten();
        const QString kopie = k.kopien().front().pfad;
        const QString zwilling =
            sicherungen::ordner(p) + QStringLiteral("/2026-01-01T00-00-00 komprimieren.orb");
        QCOMPARE(::link(QFile::encodeName(p).constData(), QFile::encodeName(zwilling).constData()),
                 0);
        QCOMPARE(k.kopien().size(), std::size_t(1)); // never listed
        QDateTime alt = QDateTime::currentDateTime().addDays(-2);
        QFile f(kopie);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(alt, QFileDevice::FileModificationTime));
        f.close();
        dateibefehle::verwaisteArbeitsDateienEntfernen();
        Kartei neu;
        neu.waehlen(p);
        QVERIFY(QFileInfo::exists(kopie));
        QVERIFY(!QFileInfo::exists(zwilling));
    }

    // A copy by hand, and a copy written elsewhere, with every file call failing in turn (once,
    // and from then on): the data file is untouched, the target old or new, the failure
    // reported, every copy listed whole and no work file left.
    void kopieBeiJedemFehler_data() {
        QTest::addColumn<bool>("anderswo");
        QTest::newRow("copy now") << false;
        QTest::newRow("a copy written elsewhere") << true;
    }
    void kopieBeiJedemFehler() {
        QFETCH(bool, anderswo);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        const QString ziel = dir.filePath(QStringLiteral("ziel.orb"));
        const QByteArray gesichert = bytes(satz(QStringLiteral("G"), QStringLiteral("gesichert")));
        const QString alteKopie =
            sicherungen::ordner(p) + QStringLiteral("/2025-01-01T08-00-00 sichern.orb");
        const auto lauf = [&](long n, int fehler, bool dauerhaft) {
            QDir(sicherungen::ordner(p)).removeRecursively();
            QDir().mkpath(sicherungen::ordner(p));
            schreibe(alteKopie, gesichert);
            schreibe(p, drei());
            schreibe(ziel, "alt");
            Kartei k;
            k.waehlen(p);
            const sicherungen::Kopie kopie = k.kopien().front();
            if (n > 0)
                dateisystem::fehler::einspeisen(n, fehler, dauerhaft);
            else
                dateisystem::fehler::aus(); // only counts the command's own calls
            bool erfolg = false;
            try {
                erfolg = anderswo ? k.kopieSpeichern(kopie, ziel) : (k.sichern(), true);
            } catch (const EAFehler&) {
            }
            const long aufrufe = dateisystem::fehler::aufrufe();
            dateisystem::fehler::aus();
            return std::make_pair(erfolg, aufrufe);
        };
        const auto [ok, aufrufe] = lauf(0, 0, false);
        QVERIFY(ok && aufrufe >= 1);
        QCOMPARE(lies(p), drei());
        if (anderswo)
            QCOMPARE(lies(ziel), gesichert);
        else
            QCOMPARE(sicherungen::liste(p).size(), std::size_t(2));
        for (const int fehler : {EIO, ENOSPC}) {
            for (const bool dauerhaft : {false, true}) {
                for (long n = 1; n <= aufrufe; ++n) {
                    const auto [erfolg, a] = lauf(n, fehler, dauerhaft);
                    Q_UNUSED(a);
                    const QString fall =
                        QStringLiteral("call %1 of %2, errno %3%4")
                            .arg(n)
                            .arg(aufrufe)
                            .arg(fehler)
                            .arg(dauerhaft ? QStringLiteral(" and on") : QString());
                    QVERIFY2(!erfolg, qPrintable(fall + QStringLiteral(": reported success")));
                    QCOMPARE(lies(p), drei());
                    const QByteArray z = lies(ziel);
                    QVERIFY2(z == "alt" || z == gesichert, qPrintable(fall));
                    for (const sicherungen::Kopie& k : sicherungen::liste(p))
                        QVERIFY2(lies(k.pfad) == (k.pfad == alteKopie ? gesichert : drei()),
                                 qPrintable(fall + QStringLiteral(": not whole: ") + k.pfad));
                    QVERIFY(QFileInfo::exists(alteKopie));
                    dateibefehle::verwaisteArbeitsDateienEntfernen();
                    for (const QString& o : {dir.path(), sicherungen::ordner(p)})
                        QVERIFY2(QDir(o)
                                     .entryList({QStringLiteral("*orv-arbeit*")},
                                                QDir::Files | QDir::Hidden)
                                     .isEmpty(),
                                 qPrintable(fall + QStringLiteral(": a work file left in ") + o));
                }
            }
        }
        qInfo("%ld calls, each failed 4 ways, every failure reported, nothing lost", aufrufe);
    }

    // Written elsewhere by hand, a copy never goes over the data file (whatever the path says)
    // nor into a copies folder; anywhere else it may.
    void zielVerboten() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        schreibe(p, drei());
        QVERIFY(QFile::link(p, dir.filePath(QStringLiteral("verweis.orb"))));
        QVERIFY(QDir().mkpath(sicherungen::ordner(p)));
        const QString ersatz = sicherungen::ersatzOrdner(p);
        QVERIFY(QDir().mkpath(ersatz));
        QVERIFY(!sicherungen::zielVerboten(p, p).isEmpty());
        QVERIFY(
            !sicherungen::zielVerboten(p, dir.filePath(QStringLiteral("verweis.orb"))).isEmpty());
        QVERIFY(!sicherungen::zielVerboten(p, dir.filePath(QStringLiteral("./f.orb"))).isEmpty());
        QVERIFY(!sicherungen::zielVerboten(p, sicherungen::ordner(p) + QStringLiteral("/neu.orb"))
                     .isEmpty());
        QVERIFY(!sicherungen::zielVerboten(p, ersatz + QStringLiteral("/neu.orb")).isEmpty());
        QVERIFY(sicherungen::zielVerboten(p, dir.filePath(QStringLiteral("anders.orb"))).isEmpty());
        // Refused by the session too, before anything is written.
        Kartei k;
        k.waehlen(p);
        const sicherungen::Kopie kopie = k.sichern();
        QVERIFY_THROWS_EXCEPTION(OrvFehler, k.kopieSpeichern(kopie, p));
        QCOMPARE(lies(p), drei());
    }
};

QTEST_GUILESS_MAIN(TestSicherungen)
#include "tst_sicherungen.moc"
