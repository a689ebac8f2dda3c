#include "Fenster.h"
#include "extras/SicherungenDialog.h"
#include "mainwindow/Anwendung.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixture;
using Schritt = FakeDialoge::SicherungsSchritt;

// Extras → Sicherungen: the copies of the open file listed, brought back, written elsewhere,
// made and removed from the window; the settings of how many are kept.
class TestSicherungsdialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_einstellungen;
    QTemporaryDir m_daten;
    int m_fall = 0;
    QString pfad(const QString& n) const { return m_dir.filePath(n); }

    // Two live records and one marked deleted.
    static QByteArray mitGeloeschtem() {
        return bytes(
            {satz(QStringLiteral("Werkzeug"), QStringLiteral("Zange"), QStringLiteral("5")),
             geloescht(QStringLiteral("Säge")),
             satz(QStringLiteral("Garten"), QStringLiteral("Hacke"), QStringLiteral("9"))});
    }

    // A fresh folder per test, so that no copies of another test are listed.
    QString neueDatei(const QString& name, const QByteArray& inhalt,
                      const QString& unterordner = {}) const {
        const QString ordner =
            pfad(unterordner.isEmpty() ? name + QStringLiteral(".d") : unterordner);
        QDir().mkpath(ordner);
        const QString p = ordner + QLatin1Char('/') + name;
        schreibe(p, inhalt);
        return p;
    }

    // A program killed after the day's first write to `p`, before it flushed the day's copy:
    // the copy is left as a work file in the copies folder.
    static bool getoetetNachDemSchreiben(const QString& p) {
        std::fflush(nullptr);
        const pid_t kind = ::fork();
        if (kind == 0) {
            Kartei k;
            k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
            k.waehlen(p);
            k.anhaengen({QStringLiteral("Neu"), QStringLiteral("Bohrer"), {}, {}, {}, {}, {}, {}},
                        QDate(2025, 1, 1));
            ::kill(::getpid(), SIGKILL);
            ::_exit(0);
        }
        int status = 0;
        return kind > 0 && ::waitpid(kind, &status, 0) == kind && WIFSIGNALED(status);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid() && m_einstellungen.isValid() && m_daten.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_einstellungen.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_daten.path()));
        Anwendung::einrichten(*qApp);
    }
    void init() { sicherungen::einstellungenSpeichern({}); }

    // The day's copy of a program killed before its flush: whole, the window's start lists it;
    // cut short, the window says at once that it was lost.
    void tagesKopieNachAbsturz_data() {
        QTest::addColumn<bool>("abgeschnitten");
        QTest::newRow("whole") << false;
        QTest::newRow("cut short") << true;
    }
    void tagesKopieNachAbsturz() {
        QFETCH(bool, abgeschnitten);
        const QString p = neueDatei(QStringLiteral("a.orb"), mitGeloeschtem(),
                                    QStringLiteral("absturz-%1").arg(++m_fall));
        QVERIFY(getoetetNachDemSchreiben(p));
        const QDir o(sicherungen::ordner(p));
        const QStringList arbeit =
            o.entryList({QStringLiteral("*.orv-arbeit")}, QDir::Files | QDir::Hidden);
        QCOMPARE(arbeit.size(), 1);
        if (abgeschnitten)
            QVERIFY(QFile::resize(o.filePath(arbeit.first()), 100));
        Kartei::aufraeumenBeimStart(); // as the program's start does, before its window
        Fenster f;
        f.oeffne(p);
        const std::vector<sicherungen::Kopie> kopien = sicherungen::liste(p);
        if (!abgeschnitten) {
            QCOMPARE(kopien.size(), std::size_t(1));
            QCOMPARE(lies(kopien.front().pfad), mitGeloeschtem());
            QCoreApplication::processEvents();
            QVERIFY(f.dialoge->gezeigt.isEmpty());
            return;
        }
        QVERIFY(kopien.empty());
        QTRY_COMPARE(f.dialoge->gezeigt.size(), 1);
        const QString text = f.dialoge->gezeigt.first();
        QVERIFY2(text.startsWith(QStringLiteral("Fehler: Die Sicherung vom Tagesbeginn von ") + p),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ging bei einem Absturz verloren")),
                 qPrintable(text));
    }

    // The day's first write in the window returns before its copy is flushed by a worker;
    // closing the window waits for that flush: the copy is listed, whole, once it is closed.
    void tagesKopieBisZumSchliessen() {
        const QString p = neueDatei(QStringLiteral("t.orb"), mitGeloeschtem());
        Fenster f;
        f.oeffne(p);
        f.waehle(0);
        f.tippe("Beschreibung", QStringLiteral("scharf"));
        f.klick("Satz_Speichern");
        QVERIFY(lies(p) != mitGeloeschtem());
        QTimer::singleShot(0, [&f] { f.w->close(); });
        QTimer notbremse;
        notbremse.setSingleShot(true);
        QObject::connect(&notbremse, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        notbremse.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        const std::vector<sicherungen::Kopie> kopien = sicherungen::liste(p);
        QCOMPARE(kopien.size(), std::size_t(1));
        QCOMPARE(kopien.front().anlass, QStringLiteral("tagesbeginn"));
        QCOMPARE(lies(kopien.front().pfad), mitGeloeschtem());
        QVERIFY(f.dialoge->gezeigt.isEmpty());
    }

    // The user's case: compacted, regretted, brought back; and Rückgängig takes that back too,
    // byte for byte, the window's list following each time.
    void zurueckholenUndRueckgaengig() {
        const QString p = neueDatei(QStringLiteral("z.orb"), mitGeloeschtem());
        const QByteArray original = lies(p);
        Fenster f;
        QVERIFY(!f.finde<QAction>("Sicherungen")->isEnabled()); // no file open yet
        f.oeffne(p);
        QVERIFY(f.finde<QAction>("Sicherungen")->isEnabled());
        f.klick("SpeedButtonSpeichern"); // compaction: the marked record is gone for good
        QCOMPARE(lies(p).size(), 2 * 423);
        f.tippe("Kategorie", QStringLiteral("Keller"));
        f.tippe("Objekt", QStringLiteral("Leiter"));
        f.klick("Satz_Neu");
        QCOMPARE(f.liste().size(), 3);
        const QByteArray vorZurueckholen = lies(p);

        f.dialoge->antworten = {true};
        f.dialoge->sicherungsSchritte = {{Schritt::Art::Zurueckholen, 0}};
        f.klick("Sicherungen");
        // The compaction's copy only: the day's first record write found today's copy there.
        const std::vector<Dialoge::Sicherung>& vorher = f.dialoge->sicherungsListen.front();
        QCOMPARE(vorher.size(), std::size_t(1));
        QCOMPARE(vorher[0].kopie.anlass, QStringLiteral("komprimieren"));
        QCOMPARE(vorher[0].saetze, 3);
        QCOMPARE(vorher[0].markiert, 1);
        QCOMPARE(vorher[0].kopie.groesse, 3 * 423);
        QCOMPARE(f.dialoge->sicherungsOrdner,
                 QFileInfo(p).absolutePath() + QStringLiteral("/.z.orb.sicherungen"));

        QCOMPARE(lies(p), original);
        QCOMPARE(f.liste().size(), 2);
        QCOMPARE(f.status(0), QStringLiteral(" Sicherung zurückgeholt"));
        QVERIFY(f.dialoge->sicherungsMeldungen.front().contains(QStringLiteral("zurückgeholt")));
        // The file as it was became a copy first, listed at once in the open dialog.
        const std::vector<Dialoge::Sicherung>& nachher = f.dialoge->sicherungsListen.back();
        QCOMPARE(nachher.size(), std::size_t(2));
        QCOMPARE(nachher[0].kopie.anlass, QStringLiteral("zurueckholen"));
        QCOMPARE(lies(nachher[0].kopie.pfad), vorZurueckholen);

        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), vorZurueckholen);
        QCOMPARE(f.liste().size(), 3);
    }

    // Zurückholen asked and answered No: nothing changes.
    void zurueckholenAbgelehnt() {
        const QString p = neueDatei(QStringLiteral("n.orb"), mitGeloeschtem());
        Fenster f;
        f.oeffne(p);
        f.klick("SpeedButtonSpeichern");
        const QByteArray jetzt = lies(p);
        f.dialoge->gezeigt.clear();
        f.dialoge->sicherungsSchritte = {{Schritt::Art::Zurueckholen, 0}};
        f.klick("Sicherungen");
        QVERIFY(f.dialoge->gezeigt.last().startsWith(QStringLiteral("Frage: Die Datei ") + p));
        QCOMPARE(lies(p), jetzt);
        QCOMPARE(f.dialoge->sicherungsListen.back().size(), std::size_t(1));
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
    }

    // Jetzt sichern makes a copy of the file as it is; Entfernen asks first, and No keeps it.
    void jetztSichernUndEntfernen() {
        const QString p = neueDatei(QStringLiteral("j.orb"), mitGeloeschtem());
        Fenster f;
        f.oeffne(p);
        f.dialoge->antworten = {false};
        f.dialoge->sicherungsSchritte = {{Schritt::Art::JetztSichern},
                                         {Schritt::Art::Entfernen, 0}};
        f.klick("Sicherungen");
        const auto& listen = f.dialoge->sicherungsListen;
        QCOMPARE(listen.size(), std::size_t(3));
        QVERIFY(listen[0].empty());
        QCOMPARE(listen[1].size(), std::size_t(1));
        const sicherungen::Kopie k = listen[1][0].kopie;
        QCOMPARE(k.anlass, QStringLiteral("sichern"));
        QCOMPARE(listen[1][0].saetze, 3);
        QCOMPARE(listen[1][0].markiert, 1);
        QCOMPARE(f.dialoge->sicherungsMeldungen[0],
                 QStringLiteral("Sicherung angelegt: ") + QFileInfo(k.pfad).fileName());
        // Answered No: still there, still whole.
        QCOMPARE(listen[2].size(), std::size_t(1));
        QCOMPARE(lies(k.pfad), mitGeloeschtem());

        f.dialoge->antworten = {true};
        f.dialoge->sicherungsSchritte = {{Schritt::Art::Entfernen, 0}};
        f.klick("Sicherungen");
        QCOMPARE(listen.size(), std::size_t(2));
        QVERIFY(
            f.dialoge->gezeigt.contains(QStringLiteral("Frage: Die Sicherung vom ") +
                                        k.zeit.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                                        QStringLiteral(" (Jetzt gesichert)\n wird endgültig "
                                                       "gelöscht.\n\nSoll sie entfernt werden?")));
        // Answered Yes: gone, and the data file untouched.
        QVERIFY(listen[1].empty());
        QVERIFY(!QFileInfo::exists(k.pfad));
        QCOMPARE(lies(p), mitGeloeschtem());
        QCOMPARE(f.status(0), QStringLiteral(" Sicherung entfernt"));
    }

    // Speichern unter writes the chosen copy elsewhere the safe way, but never over the data
    // file itself nor into its copies folder, where it would pass for a copy of the program.
    void speichernUnter_data() {
        QTest::addColumn<QString>("ziel"); // relative to the data file's folder
        QTest::addColumn<bool>("erlaubt");
        QTest::newRow("elsewhere") << QStringLiteral("../woanders.orb") << true;
        QTest::newRow("the data file") << QStringLiteral("s.orb") << false;
        QTest::newRow("the data file, by another path")
            << QStringLiteral("../ORDNER/./s.orb") << false;
        QTest::newRow("its copies folder")
            << QStringLiteral(".s.orb.sicherungen/2026-01-01T00-00-00 sichern.orb") << false;
    }
    void speichernUnter() {
        QFETCH(QString, ziel);
        QFETCH(bool, erlaubt);
        // A folder per case, so that no case lists another one's copies.
        const QString ordner = QStringLiteral("s-") + QString::number(++m_fall);
        const QString p = neueDatei(QStringLiteral("s.orb"), mitGeloeschtem(), ordner);
        const QString z = QFileInfo(p).absolutePath() + QLatin1Char('/') +
                          QString(ziel).replace(QStringLiteral("ORDNER"), ordner);
        QFile::remove(QFileInfo(p).absolutePath() + QStringLiteral("/../woanders.orb"));
        Fenster f;
        f.oeffne(p);
        f.klick("SpeedButtonSpeichern");
        const QByteArray kompakt = lies(p);
        f.dialoge->dateien = {z};
        f.dialoge->sicherungsSchritte = {{Schritt::Art::SpeichernUnter, 0}};
        f.klick("Sicherungen");
        QCOMPARE(f.dialoge->vorschlaege.last(),
                 QFileInfo(p).absolutePath() + QStringLiteral("/s ") +
                     f.dialoge->sicherungsListen[0][0].kopie.zeit.toString(
                         QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
                     QStringLiteral(".orb"));
        QCOMPARE(lies(p), kompakt);
        const auto& nachher = f.dialoge->sicherungsListen.back();
        if (erlaubt) {
            QCOMPARE(lies(z), mitGeloeschtem());
            QCOMPARE(f.status(0), QStringLiteral(" gespeichert unter"));
            QCOMPARE(nachher.size(), std::size_t(1));
        } else {
            QVERIFY(f.dialoge->gezeigt.last().startsWith(QStringLiteral("Fehler: Datei ") + z));
            QCOMPARE(f.status(0), QStringLiteral(" nicht gespeichert"));
            // Nothing new among the copies, and nothing beside them either.
            QCOMPARE(nachher.size(), std::size_t(1));
            QCOMPARE(QDir(sicherungen::ordner(p)).entryList(QDir::Files).size(), 1);
        }
    }

    // The settings shown are those stored; changed in the dialog, they are stored, and copies
    // turned off make none at the next compaction.
    void einstellungen() {
        sicherungen::einstellungenSpeichern({true, 7, 3, 5});
        const QString p = neueDatei(QStringLiteral("e.orb"), mitGeloeschtem());
        Fenster f;
        f.oeffne(p);
        f.dialoge->sicherungsSchritte = {
            {Schritt::Art::Einstellungen, 0, sicherungen::Einstellungen{false, 20, 14, 10}}};
        f.klick("Sicherungen");
        QCOMPARE(*f.dialoge->sicherungsEinstellungen, (sicherungen::Einstellungen{true, 7, 3, 5}));
        QCOMPARE(sicherungen::einstellungen(), (sicherungen::Einstellungen{false, 20, 14, 10}));
        QVERIFY(
            f.dialoge->sicherungsMeldungen.front().contains(QStringLiteral("keine Sicherungen")));
        f.klick("SpeedButtonSpeichern");
        QCOMPARE(lies(p).size(), 2 * 423);
        QVERIFY(sicherungen::liste(p).empty());
    }

    // Settings that would keep no copy while copies are on are refused in the dialog's line,
    // the stored ones left as they were; the next compaction still makes its copy.
    void einstellungenOhneKopie() {
        sicherungen::einstellungenSpeichern({true, 7, 3, 5});
        const QString p = neueDatei(QStringLiteral("k.orb"), mitGeloeschtem());
        Fenster f;
        f.oeffne(p);
        f.dialoge->sicherungsSchritte = {
            {Schritt::Art::Einstellungen, 0, sicherungen::Einstellungen{true, 0, 0, 0}}};
        f.klick("Sicherungen");
        QCOMPARE(f.dialoge->sicherungsMeldungen.front(),
                 QStringLiteral("Mit 0 % des freien Platzes würde keine Sicherung behalten (nur "
                                "die zuletzt angelegte bis zur nächsten). Bitte mehr als 0 % "
                                "angeben oder „Sicherungen anlegen“ ausschalten. Die "
                                "Einstellungen wurden nicht gespeichert."));
        QCOMPARE(sicherungen::einstellungen(), (sicherungen::Einstellungen{true, 7, 3, 5}));
        f.klick("SpeedButtonSpeichern");
        QCOMPARE(sicherungen::liste(p).size(), std::size_t(1));
    }

    // The dialog itself: the rows as listed, each command with the chosen copy, the settings
    // as typed, and the message line.
    void dialogFenster() {
        Dialoge::SicherungsAktionen a;
        sicherungen::Kopie alt;
        alt.pfad = QStringLiteral("/x/2026-12-15T08-00-00 tagesbeginn.orb");
        alt.zeit = QDateTime(QDate(2026, 12, 15), QTime(8, 0));
        alt.anlass = QStringLiteral("tagesbeginn");
        alt.groesse = 1269;
        sicherungen::Kopie neu = alt;
        neu.pfad = QStringLiteral("/x/2026-12-16T10-31-07 komprimieren.orb");
        neu.zeit = QDateTime(QDate(2026, 12, 16), QTime(10, 31, 7));
        neu.anlass = QStringLiteral("komprimieren");
        std::vector<Dialoge::Sicherung> liste{{neu, 990029, 12, 0, {}}, {alt, -1, 0, 0, {}}};
        QStringList gerufen;
        std::optional<sicherungen::Einstellungen> gespeichert;
        a.liste = [&] { return liste; };
        a.ordner = [] { return QStringLiteral("/x"); };
        a.einstellungen = [] { return sicherungen::Einstellungen{}; };
        a.zurueckholen = [&](const sicherungen::Kopie& k) {
            gerufen << QStringLiteral("zurueckholen ") + k.pfad;
            return QStringLiteral("zurückgeholt");
        };
        a.speichernUnter = [&](const sicherungen::Kopie& k) {
            gerufen << QStringLiteral("speichernUnter ") + k.pfad;
            return QString();
        };
        a.entfernen = [&](const sicherungen::Kopie& k) {
            gerufen << QStringLiteral("entfernen ") + k.pfad;
            liste.pop_back();
            return QStringLiteral("entfernt");
        };
        a.jetztSichern = [&] {
            gerufen << QStringLiteral("sichern");
            return QStringLiteral("gesichert");
        };
        a.einstellungenSpeichern = [&](const sicherungen::Einstellungen& e) {
            gespeichert = e;
            return QStringLiteral("gespeichert");
        };
        SicherungenDialog d(a);
        d.show();
        auto* tabelle = d.findChild<QTableWidget*>(QStringLiteral("Kopien"));
        QCOMPARE(tabelle->rowCount(), 2);
        QCOMPARE(tabelle->item(0, 0)->text(), QStringLiteral("16.12.2026 10:31:07"));
        QCOMPARE(tabelle->item(0, 1)->text(), QStringLiteral("Komprimieren"));
        QCOMPARE(tabelle->item(0, 2)->text(), QStringLiteral("990.029"));
        QCOMPARE(tabelle->item(0, 3)->text(), QStringLiteral("12"));
        QCOMPARE(tabelle->item(1, 1)->text(), QStringLiteral("Erste Änderung des Tages"));
        QCOMPARE(tabelle->item(1, 2)->text(), QStringLiteral("?")); // unreadable
        const auto klick = [&d](const char* name) {
            QTest::mouseClick(d.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        };
        auto* meldung = d.findChild<QLabel*>(QStringLiteral("Meldung"));
        klick("Zurueckholen"); // the newest is chosen when it opens
        QCOMPARE(meldung->text(), QStringLiteral("zurückgeholt"));
        tabelle->selectRow(1);
        klick("SpeichernUnter");
        QCOMPARE(meldung->text(), QString());
        klick("Entfernen");
        QCOMPARE(meldung->text(), QStringLiteral("entfernt"));
        QCOMPARE(tabelle->rowCount(), 1);
        klick("JetztSichern");
        QCOMPARE(gerufen,
                 (QStringList{QStringLiteral("zurueckholen ") + neu.pfad,
                              QStringLiteral("speichernUnter ") + alt.pfad,
                              QStringLiteral("entfernen ") + alt.pfad, QStringLiteral("sichern")}));
        // Nothing chosen: no command for a copy is offered.
        liste.clear();
        klick("JetztSichern");
        QVERIFY(!d.findChild<QPushButton*>(QStringLiteral("Zurueckholen"))->isEnabled());
        QVERIFY(!d.findChild<QPushButton*>(QStringLiteral("Entfernen"))->isEnabled());

        d.findChild<QCheckBox*>(QStringLiteral("An"))->setChecked(false);
        d.findChild<QSpinBox*>(QStringLiteral("Neueste"))->setValue(5);
        d.findChild<QSpinBox*>(QStringLiteral("Tage"))->setValue(2);
        d.findChild<QSpinBox*>(QStringLiteral("PlatzProzent"))->setValue(30);
        klick("EinstellungenUebernehmen");
        QCOMPARE(*gespeichert, (sicherungen::Einstellungen{false, 5, 2, 30}));
        QCOMPARE(meldung->text(), QStringLiteral("gespeichert"));
    }

    // A file in the copies folder that is no whole copy is listed with what is wrong, and
    // Zurückholen warns first, naming it, instead of the usual question: No keeps the file as it
    // is, Yes brings the copy back byte for byte.
    void unvollstaendigeSicherung() {
        const QString p = neueDatei(QStringLiteral("u.orb"), mitGeloeschtem());
        QVERIFY(QDir().mkpath(sicherungen::ordner(p)));
        schreibe(sicherungen::ordner(p) + QStringLiteral("/2026-01-02T03-04-05 sichern.orb"),
                 QByteArray(100, 'x'));
        Fenster f;
        f.oeffne(p);
        f.dialoge->gezeigt.clear();
        f.dialoge->antworten = {false, true};
        f.dialoge->sicherungsSchritte = {{Schritt::Art::Zurueckholen, 0},
                                         {Schritt::Art::Zurueckholen, 0}};
        f.klick("Sicherungen");
        const auto& listen = f.dialoge->sicherungsListen;
        QCOMPARE(listen.front().size(), std::size_t(1));
        QCOMPARE(listen.front()[0].mangel,
                 QStringLiteral("unvollständiger Satz am Ende (100 Bytes)"));
        const QString warnung =
            QStringLiteral("Warnung: Die Sicherung vom 02.01.2026 03:04:05 (Jetzt gesichert) ist "
                           "unvollständig: unvollständiger Satz am Ende (100 Bytes).\n");
        QVERIFY2(f.dialoge->gezeigt.value(0).startsWith(warnung),
                 qPrintable(f.dialoge->gezeigt.join(QLatin1Char('|'))));
        QVERIFY(f.dialoge->gezeigt.value(0).endsWith(
            QStringLiteral("Soll die Sicherung trotzdem zurückgeholt werden?")));
        QCOMPARE(listen[1].size(), std::size_t(1)); // answered No: nothing made, nothing changed
        QVERIFY(f.dialoge->gezeigt.value(1).startsWith(warnung));
        QVERIFY(!f.dialoge->gezeigt.join(QLatin1Char('|')).contains(QStringLiteral("Frage:")));
        QCOMPARE(lies(p), QByteArray(100, 'x'));
        QCOMPARE(listen.back().front().kopie.anlass, QStringLiteral("zurueckholen"));
        QCOMPARE(lies(listen.back().front().kopie.pfad), mitGeloeschtem());
    }

    // A file that cannot be read whole is what the copies are for: Sicherungen stays in the
    // menu after the failed open, and a sound copy brought back from there makes the window
    // whole again. An incomplete copy brought back leaves the window as opening that file
    // leaves it, and Rückgängig still takes it back.
    void kopieFuerBeschaedigteDatei() {
        const QByteArray beschaedigt = mitGeloeschtem() + QByteArray(200, 'r');
        const QString p = neueDatei(QStringLiteral("b.orb"), beschaedigt);
        const QString ordner = sicherungen::ordner(p) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(ordner));
        schreibe(ordner + QStringLiteral("2026-01-02T03-04-05 sichern.orb"), mitGeloeschtem());
        schreibe(ordner + QStringLiteral("2026-01-03T03-04-05 sichern.orb"), beschaedigt);
        // What the window offers and shows, apart from the first panel and Rückgängig.
        const auto zustand = [](const Fenster& f) {
            QStringList z{f.status(1), f.finde<QToolButton>("SpeedButtonSummeGesamt")->text(),
                          f.objekte().join(QLatin1Char(',')), f.kombi().join(QLatin1Char(',')),
                          f.text("Objekt")};
            for (const char* name : {"SpeedButtonSpeichern", "SpeedButtonSpeichernUnter",
                                     "SpeedButtonLoeschen", "SpeedButtonSummeGesamt", "Baum",
                                     "EditSuchText", "Satz_Neu", "Satz_Speichern", "Satz_Loeschen"})
                z << QLatin1String(name) + (f.an(name) ? QStringLiteral(" an") : QString());
            for (const char* name : {"Sicherungen", "DateiPruefenReparieren", "ExportierenCsv",
                                     "GeloeschteDatensaetze"})
                z << QLatin1String(name) +
                         (f.finde<QAction>(name)->isEnabled() ? QStringLiteral(" an") : QString());
            return z;
        };
        Fenster f;
        f.oeffne(p);
        QCOMPARE(f.dialoge->gezeigt.size(), 1); // the error box of the scan
        const QStringList nachOeffnen = zustand(f);
        QVERIFY2(nachOeffnen.contains(QStringLiteral("Sicherungen an")),
                 qPrintable(nachOeffnen.join(QLatin1Char('|'))));

        f.dialoge->antworten = {true};
        f.dialoge->sicherungsSchritte = {{Schritt::Art::Zurueckholen, 1}};
        f.klick("Sicherungen");
        QCOMPARE(QFileInfo(f.dialoge->sicherungsListen.front().at(1).kopie.pfad).fileName(),
                 QStringLiteral("2026-01-02T03-04-05 sichern.orb"));
        QCOMPARE(lies(p), mitGeloeschtem());
        QCOMPARE(f.status(1),
                 QStringLiteral(" Datei: ") + p + QStringLiteral(" [Sätze:2, Kategorien:2]"));
        QVERIFY(f.an("SpeedButtonSpeichern") && f.an("Satz_Neu"));

        // Now the incomplete one, over the sound file; the list has the copy of the damaged
        // file made a moment ago on top.
        f.dialoge->gezeigt.clear();
        f.dialoge->antworten = {true};
        f.dialoge->sicherungsSchritte = {{Schritt::Art::Zurueckholen, 1}};
        f.klick("Sicherungen");
        QCOMPARE(QFileInfo(f.dialoge->sicherungsListen.front().at(1).kopie.pfad).fileName(),
                 QStringLiteral("2026-01-03T03-04-05 sichern.orb"));
        QCOMPARE(lies(p), beschaedigt);
        QVERIFY2(f.dialoge->gezeigt.last().startsWith(QStringLiteral("Fehlerbox: ")),
                 qPrintable(f.dialoge->gezeigt.join(QLatin1Char('|'))));
        QCOMPARE(zustand(f), nachOeffnen);
        QCOMPARE(f.status(0), QStringLiteral(" Sicherung zurückgeholt"));

        QVERIFY(f.finde<QAction>("Rueckgaengig")->isEnabled());
        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), mitGeloeschtem());
        QCOMPARE(f.status(1),
                 QStringLiteral(" Datei: ") + p + QStringLiteral(" [Sätze:2, Kategorien:2]"));
        QCOMPARE(f.status(0), QStringLiteral(" rückgängig gemacht"));
    }

    // The dialog marks an incomplete copy in its own column, and says what is wrong wherever
    // the pointer rests on its row; sound copies stay unmarked.
    void dialogZeigtUnvollstaendige() {
        sicherungen::Kopie ganz;
        ganz.pfad = QStringLiteral("/x/2026-12-16T10-31-07 sichern.orb");
        ganz.zeit = QDateTime(QDate(2026, 12, 16), QTime(10, 31, 7));
        ganz.anlass = QStringLiteral("sichern");
        sicherungen::Kopie fremd = ganz;
        fremd.pfad = QStringLiteral("/x/2026-12-15T10-31-07 sichern.orb");
        const QString mangel = QStringLiteral("kein Satz dieses Formats");
        Dialoge::SicherungsAktionen a;
        a.liste = [&] {
            return std::vector<Dialoge::Sicherung>{{ganz, 3, 1, 0, {}}, {fremd, 2, 0, 0, mangel}};
        };
        a.ordner = [] { return QStringLiteral("/x"); };
        a.einstellungen = [] { return sicherungen::Einstellungen{}; };
        SicherungenDialog d(a);
        auto* tabelle = d.findChild<QTableWidget*>(QStringLiteral("Kopien"));
        QCOMPARE(tabelle->horizontalHeaderItem(5)->text(), QStringLiteral("Prüfung"));
        QCOMPARE(tabelle->item(0, 5)->text(), QString());
        QCOMPARE(tabelle->item(0, 1)->toolTip(), QString());
        QCOMPARE(tabelle->item(1, 5)->text(), QStringLiteral("unvollständig"));
        for (int spalte = 0; spalte < tabelle->columnCount(); ++spalte)
            QCOMPARE(tabelle->item(1, spalte)->toolTip(), mangel);
    }

    // A deleted data file leaves its copies, and the window says where they are, after the
    // notice of the deletion as it always was.
    void loeschenNenntDieSicherungen() {
        const QString p = neueDatei(QStringLiteral("l.orb"), mitGeloeschtem());
        Fenster f;
        f.oeffne(p);
        f.klick("SpeedButtonSpeichern");
        const QString kopie = sicherungen::liste(p).front().pfad;
        f.dialoge->gezeigt.clear();
        f.dialoge->antworten = {true};
        f.klick("SpeedButtonLoeschen");
        QVERIFY(!QFileInfo::exists(p));
        QVERIFY(QFileInfo::exists(kopie));
        QCOMPARE(
            f.dialoge->gezeigt,
            (QStringList{QStringLiteral("Frage: Soll Datei ") + p +
                             QStringLiteral("\n wirklich gelöscht werden?"),
                         QStringLiteral("Information: Datei ") + p + QStringLiteral("\n gelöscht!"),
                         QStringLiteral("Information: Die Sicherungen der Datei bleiben "
                                        "erhalten (1 Sicherung) in:\n") +
                             QFileInfo(kopie).absolutePath()}));
        QCOMPARE(f.status(0), QStringLiteral(" Datei gelöscht"));

        // Without copies, the deletion says what it always said, and nothing more.
        const QString ohne = neueDatei(QStringLiteral("o.orb"), mitGeloeschtem());
        f.oeffne(ohne);
        f.dialoge->gezeigt.clear();
        f.dialoge->antworten = {true};
        f.klick("SpeedButtonLoeschen");
        QCOMPARE(f.dialoge->gezeigt.last(),
                 QStringLiteral("Information: Datei ") + ohne + QStringLiteral("\n gelöscht!"));
        QCOMPARE(f.dialoge->gezeigt.size(), 2);
    }
};

QTEST_MAIN(TestSicherungsdialog)
#include "tst_sicherungsdialog.moc"
