#include "Fixtures.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"
#include "datafile/Sicherungen.h"
#include "editing/Kartei.h"

#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace fixture;

namespace {

// How often each appended record (category "Neu", named by the writer) stands in the file.
QMap<QString, int> angehaengte(const QByteArray& datei) {
    QMap<QString, int> gesehen;
    for (qsizetype i = 0; i + 423 <= datei.size(); i += 423) {
        TSatz t;
        std::memcpy(&t, datei.constData() + i, sizeof t);
        const QString objekt = feldText(t, Feld::Objekt);
        if (feldText(t, Feld::Kategorie) == QStringLiteral("Neu") &&
            objekt != QStringLiteral("Eingefügt"))
            ++gesehen[objekt];
    }
    return gesehen;
}

} // namespace

// Several programs writing one data file at once: no record lost, none misplaced, none torn.
class TestMehrereSchreiber : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // 8 processes append 40 records each (ORV_JE_SCHREIBER) while 2 compact the file, 2 write a
    // record in place and 2 change many records at once, all on one file.
    void gleichzeitig() {
        const QString p = m_dir.filePath(QStringLiteral("geteilt.orb"));
        schreibe(p, bytes({satz(QStringLiteral("Anker"), QStringLiteral("a0")), geloescht(),
                           satz(QStringLiteral("Anker"), QStringLiteral("a2")), geloescht()}));
        constexpr int schreiber = 8;
        // Small and quick in the suite; bench/mehrere_schreiber.sh runs it longer.
        const int je = qEnvironmentVariableIntValue("ORV_JE_SCHREIBER") > 0
                           ? qEnvironmentVariableIntValue("ORV_JE_SCHREIBER")
                           : 40;
        std::vector<std::unique_ptr<QProcess>> laeufe;
        auto starte = [&](const QString& skript) {
            auto pr = std::make_unique<QProcess>();
            pr->setProcessChannelMode(QProcess::MergedChannels);
            QProcessEnvironment u = QProcessEnvironment::systemEnvironment();
            u.insert(QStringLiteral("K"), QStringLiteral(ORV_KARTEI));
            u.insert(QStringLiteral("B"), QStringLiteral(ORV_BEFEHL));
            u.insert(QStringLiteral("F"), p);
            u.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
            pr->setProcessEnvironment(u);
            pr->start(QStringLiteral("sh"), {QStringLiteral("-c"), skript});
            laeufe.push_back(std::move(pr));
        };
        for (int s = 0; s < schreiber; ++s)
            starte(QStringLiteral("for i in $(seq %1); do \"$K\" hinzufuegen \"$F\" --kategorie "
                                  "Neu --objekt P%2-$i 2>&1 || exit 1; done")
                       .arg(je)
                       .arg(s));
        for (int s = 0; s < 2; ++s)
            starte(QStringLiteral("for i in $(seq 10); do \"$K\" komprimieren \"$F\" >/dev/null "
                                  "|| exit 1; done"));
        // In place: record 1 read and written over, or refused when another program moved it.
        for (int s = 0; s < 2; ++s)
            starte(QStringLiteral("for i in $(seq 10); do \"$B\" schreiben \"$F\"; "
                                  "c=$?; [ $c -le 1 ] || { echo exit $c; exit 1; }; done"));
        // Many records at once: the anchors' state set, or refused (1) when another program
        // changed one of them between the reading and the write.
        for (int s = 0; s < 2; ++s)
            starte(QStringLiteral("for i in $(seq 10); do \"$K\" setzen \"$F\" --kategorie Anker "
                                  "--neuer-zustand Z%1-$i >/dev/null; c=$?; [ $c -le 1 ] || "
                                  "{ echo exit $c; exit 1; }; done")
                       .arg(s));
        for (auto& pr : laeufe) {
            QVERIFY(pr->waitForFinished(240000));
            QVERIFY2(pr->exitStatus() == QProcess::NormalExit && pr->exitCode() == 0,
                     qPrintable(pr->arguments().join(u' ') + QStringLiteral(": ") +
                                QString::fromLocal8Bit(pr->readAll())));
        }

        const QByteArray datei = lies(p);
        QCOMPARE(datei.size() % 423, 0);
        const QMap<QString, int> gesehen = angehaengte(datei);
        for (qsizetype i = 0; i < datei.size(); i += 423) {
            TSatz s;
            std::memcpy(&s, datei.constData() + i, sizeof s);
            for (std::size_t f = 0; f < FeldAnzahl; ++f) // no torn record: every field whole
                QVERIFY(quint8(datei.at(i + qsizetype(FeldBereiche[f].offset))) <=
                        FeldBereiche[f].kapazitaet);
            const SatzTexte t = satzTexte(s);
            if (t[0] != QStringLiteral("Neu"))
                QVERIFY2(istGeloescht(s) || t[0] == QStringLiteral("Anker") ||
                             t[1] == QStringLiteral("Eingefügt"),
                         qPrintable(t[0] + QLatin1Char('/') + t[1]));
        }
        // Record 0 was never written over; record 1 is an anchor or the in-place writers' own.
        QCOMPARE(satzTexte(*reinterpret_cast<const TSatz*>(datei.constData()))[1],
                 QStringLiteral("a0"));
        // Among the writers the changes of many records got their turn too.
        const QString zustand =
            feldText(*reinterpret_cast<const TSatz*>(datei.constData()), Feld::Zustand);
        QVERIFY2(zustand.startsWith(QLatin1Char('Z')), qPrintable(zustand));
        for (int s = 0; s < schreiber; ++s)
            for (int i = 1; i <= je; ++i)
                QVERIFY2(
                    gesehen.value(QStringLiteral("P%1-%2").arg(s).arg(i)) == 1,
                    qPrintable(QStringLiteral("P%1-%2 seen %3 times")
                                   .arg(s)
                                   .arg(i)
                                   .arg(gesehen.value(QStringLiteral("P%1-%2").arg(s).arg(i)))));
        QCOMPARE(gesehen.size(), schreiber * je);
    }

    // The lock follows the file, not its path: half the writers reach it through a second mount
    // of its folder (a bind mount in a private mount namespace).
    void zweiterPfad() {
        if (::geteuid() != 0)
            QSKIP("a bind mount needs root (CI runs as root)");
        QTemporaryDir a;
        QTemporaryDir b;
        const QString p = a.filePath(QStringLiteral("geteilt.orb"));
        schreibe(p, bytes({satz(QStringLiteral("Anker"), QStringLiteral("a0")), geloescht()}));
        const QString skript = QStringLiteral(
            "mount --bind \"$A\" \"$B\" || exit 77\n"
            "for s in 0 1 2 3; do\n"
            "  d=$A; [ $((s % 2)) -eq 0 ] && d=$B\n"
            "  (for i in $(seq 30); do \"$K\" hinzufuegen \"$d/geteilt.orb\" --kategorie Neu "
            "--objekt P$s-$i 2>/dev/null || exit 1; done) &\n"
            "  pids=\"$pids $!\"\n"
            "done\n"
            "(for i in $(seq 8); do \"$K\" komprimieren \"$B/geteilt.orb\" 2>/dev/null || exit 1; "
            "done) &\n"
            "pids=\"$pids $!\"\n"
            "r=0; for j in $pids; do wait $j || r=1; done; exit $r\n");
        QProcess pr;
        QProcessEnvironment u = QProcessEnvironment::systemEnvironment();
        u.insert(QStringLiteral("K"), QStringLiteral(ORV_KARTEI));
        u.insert(QStringLiteral("A"), a.path());
        u.insert(QStringLiteral("B"), b.path());
        u.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        pr.setProcessEnvironment(u);
        pr.start(QStringLiteral("unshare"),
                 {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                  QStringLiteral("sh"), QStringLiteral("-c"), skript});
        QVERIFY(pr.waitForFinished(240000));
        if (pr.exitCode() == 77 || pr.error() == QProcess::FailedToStart)
            QSKIP("this machine does not allow a private mount namespace");
        QCOMPARE(pr.exitCode(), 0);
        const QByteArray datei = lies(p);
        QCOMPARE(datei.size() % 423, 0);
        const QMap<QString, int> gesehen = angehaengte(datei);
        QCOMPARE(gesehen.size(), 4 * 30);
        for (const int n : gesehen)
            QCOMPARE(n, 1);
    }

    // A lock another program holds: the command waits, then refuses with the message, and the
    // file is unchanged.
    void gesperrt() {
        const QString p = m_dir.filePath(QStringLiteral("gesperrt.orb"));
        const QByteArray inhalt = bytes(satz(QStringLiteral("A"), QStringLiteral("a")));
        schreibe(p, inhalt);
        const int fremd = ::open(QFile::encodeName(p).constData(), O_RDWR);
        QVERIFY(fremd >= 0);
        struct flock f {};
        f.l_type = F_WRLCK;
        f.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(fremd, F_OFD_SETLK, &f), 0);
        dateisystem::setzeSperrWartezeit(300);
        Kartei k;
        k.waehlen(p);
        QElapsedTimer uhr;
        uhr.start();
        try {
            k.anhaengen({QStringLiteral("B"), QStringLiteral("b"), {}, {}, {}, {}, {}, {}},
                        QDate(2024, 1, 1));
            QFAIL("wrote under another program's lock");
        } catch (const EAFehler& e) {
            QCOMPARE(e.code(), ea::Gesperrt);
            QCOMPARE(e.meldung(),
                     QStringLiteral("Datei wird gerade von einem anderen Programm bearbeitet"));
        }
        QVERIFY(uhr.elapsed() >= 250);
        QCOMPARE(lies(p), inhalt);
        // A reader waits for a writer too, and goes on once the lock is released.
        QVERIFY_THROWS_EXCEPTION(EAFehler, k.einlesen(QStringLiteral("Alles"), false));
        ::close(fremd);
        dateisystem::setzeSperrWartezeit(5000);
        // After a failed reading nothing is written until a reading succeeds.
        k.einlesen(QStringLiteral("Alles"), false);
        k.anhaengen({QStringLiteral("B"), QStringLiteral("b"), {}, {}, {}, {}, {}, {}},
                    QDate(2024, 1, 1));
        QCOMPARE(lies(p).size(), 2 * 423);
    }

    // Another program holds the lock longer than the lock wait: a command waits while that
    // program gets on with its work (its work file grows), says on its error output what it
    // waits for, and goes on once the lock is free; a holder that does nothing for the wait is
    // given up on with the message, the file unchanged.
    void sperreFolgtHalter_data() {
        QTest::addColumn<QString>("befehl");
        QTest::addColumn<QString>("halter");
        QTest::addColumn<int>("ausgang");
        QTest::newRow("writer waits while the holder writes its work file")
            << QStringLiteral("hinzufuegen") << QStringLiteral("wachsend") << 0;
        QTest::newRow("reader waits while the holder writes its work file")
            << QStringLiteral("liste") << QStringLiteral("wachsend") << 0;
        QTest::newRow("writer waits while the holder reads the file")
            << QStringLiteral("hinzufuegen") << QStringLiteral("lesend") << 0;
        QTest::newRow("writer gives up on a holder that does nothing")
            << QStringLiteral("hinzufuegen") << QStringLiteral("still") << 2;
    }
    void sperreFolgtHalter() {
        QFETCH(QString, befehl);
        QFETCH(QString, halter);
        QFETCH(int, ausgang);
        const bool arbeitet = halter != QStringLiteral("still");
        QTemporaryDir ordner;
        const QString p = ordner.filePath(QStringLiteral("gehalten.orb"));
        const QByteArray inhalt = bytes(satz(QStringLiteral("A"), QStringLiteral("Anker")));
        schreibe(p, inhalt);
        // Longer than the lock wait of 5 s when it works; a still one is stopped by the test.
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess halten;
        halten.setProcessEnvironment(umgebung);
        halten.start(QStringLiteral(ORV_BEFEHL),
                     {QStringLiteral("halten"), p, QString::number(arbeitet ? 8 : 60), halter});
        QVERIFY(halten.waitForReadyRead(30000));
        QCOMPARE(halten.readLine(), QByteArray("gesperrt\n"));

        QProcess warter;
        warter.setProcessEnvironment(umgebung);
        QStringList argumente{befehl, p};
        if (befehl == QStringLiteral("hinzufuegen"))
            argumente << QStringLiteral("--kategorie") << QStringLiteral("B")
                      << QStringLiteral("--objekt") << QStringLiteral("Nachher");
        warter.start(QStringLiteral(ORV_KARTEI), argumente);
        QVERIFY(warter.waitForFinished(120000));
        const QString fehler = QString::fromUtf8(warter.readAllStandardError());
        QCOMPARE(warter.exitCode(), ausgang);
        QVERIFY2(fehler.contains(QStringLiteral("wartet auf ")), qPrintable(fehler));
        if (arbeitet) {
            // It could only go on once the holder had let go, its work done.
            QVERIFY(halten.waitForFinished(5000));
            QCOMPARE(halten.exitCode(), 0);
            if (befehl == QStringLiteral("liste"))
                QVERIFY(warter.readAllStandardOutput().contains("Anker"));
            else
                QCOMPARE(lies(p).size(), 2 * 423);
            return;
        }
        // Given up while the still holder kept its lock.
        QCOMPARE(halten.state(), QProcess::Running);
        QVERIFY2(fehler.contains(
                     QStringLiteral("Datei wird gerade von einem anderen Programm bearbeitet")),
                 qPrintable(fehler));
        QCOMPARE(lies(p), inhalt);
        halten.kill();
        halten.waitForFinished();
    }

    // Several programs making the day's first write at once: one copy of the day, of the file
    // as it was, and no writer held up past the lock's limit (it would have refused).
    void ersteAenderungDesTages() {
        QTemporaryDir ordner;
        QTemporaryDir einstellungen;
        const QString p = ordner.filePath(QStringLiteral("tag.orb"));
        // Large enough that a copy takes a while, so that the writers really meet.
        QByteArray inhalt;
        const QByteArray ein = bytes(satz(QStringLiteral("Alt"), QStringLiteral("alt")));
        for (int i = 0; i < 20000; ++i)
            inhalt += ein;
        schreibe(p, inhalt);
        constexpr int schreiber = 4;
        std::vector<std::unique_ptr<QProcess>> laeufe;
        for (int s = 0; s < schreiber; ++s) {
            auto pr = std::make_unique<QProcess>();
            pr->setProcessChannelMode(QProcess::MergedChannels);
            QProcessEnvironment u = QProcessEnvironment::systemEnvironment();
            u.insert(QStringLiteral("XDG_CONFIG_HOME"), einstellungen.path());
            u.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
            pr->setProcessEnvironment(u);
            pr->setProgram(QStringLiteral(ORV_KARTEI));
            pr->setArguments({QStringLiteral("hinzufuegen"), p, QStringLiteral("--kategorie"),
                              QStringLiteral("Neu"), QStringLiteral("--objekt"),
                              QStringLiteral("T%1").arg(s)});
            laeufe.push_back(std::move(pr));
        }
        QElapsedTimer uhr;
        uhr.start();
        for (auto& pr : laeufe)
            pr->start();
        for (auto& pr : laeufe) {
            QVERIFY(pr->waitForFinished(120000));
            const QString ausgabe = QString::fromLocal8Bit(pr->readAll());
            QVERIFY2(pr->exitStatus() == QProcess::NormalExit && pr->exitCode() == 0,
                     qPrintable(ausgabe));
        }
        qInfo("%d writers done after %lld ms", schreiber, uhr.elapsed());
        const std::vector<sicherungen::Kopie> kopien = sicherungen::liste(p);
        QCOMPARE(kopien.size(), std::size_t(1));
        QCOMPARE(kopien.front().anlass, QStringLiteral("tagesbeginn"));
        QVERIFY(lies(kopien.front().pfad) == inhalt);
        const QMap<QString, int> gesehen = angehaengte(lies(p));
        QCOMPARE(gesehen.size(), schreiber);
        QCOMPARE(lies(p).size(), (20000 + schreiber) * 423);
    }
};

QTEST_GUILESS_MAIN(TestMehrereSchreiber)
#include "tst_mehrere_schreiber.moc"
