/*
 * Drives the program's main window to check that view options hide and show their panels, that the
 * program ends without asking, that help finds the handbook and that the info dialog keeps its
 * state. Each test builds its own Fenster, triggers buttons and menu entries by object name with
 * klick, then reads the widgets, the status texts or the messages recorded in dialoge->gezeigt.
 * Two kinds of test need an event loop: those that end the program run one themselves, and the
 * info dialog test queues its steps before the click that opens the dialog. The help tests change
 * the current folder, and two of them PATH; both belong to the whole process and have to be put
 * back for later tests.
 */
#include "Fenster.h"
#include "mainwindow/Anwendung.h"
#include "mainwindow/TInfoForm.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace fixture;

class TestAnsicht : public QObject {
    Q_OBJECT

    // Runs the event loop until the program ends, or fails after a while.
    static int laufeBisEnde(const std::function<void()>& ausloeser) {
        // Queued rather than called directly, because a request to quit made before exec() is
        // running has no effect.
        QTimer::singleShot(0, ausloeser);
        QTimer notbremse;
        notbremse.setSingleShot(true);
        // Exit code 99 differs from the 0 the callers expect, so a program that does not end shows
        // up as a failed comparison after 5 seconds instead of a hanging test.
        QObject::connect(&notbremse, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        notbremse.start(5000);
        return QCoreApplication::exec();
    }

private Q_SLOTS:
    // QTEST_MAIN creates the application object, so the program's own set-up is applied to it
    // here, once, before the first window is built.
    void initTestCase() { Anwendung::einrichten(*qApp); }

    void ansichtOptionen_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("teil");
        QTest::newRow("Ikons") << QStringLiteral("Ikons") << QStringLiteral("ButtonPanel");
        QTest::newRow("Volltextsuche")
            << QStringLiteral("Volltextsuche") << QStringLiteral("PanelVolltextsuche");
        QTest::newRow("StatusZeile")
            << QStringLiteral("StatusZeile") << QStringLiteral("StatusBar");
    }
    // Each row switches one option off and on again. Size and list geometry are taken first,
    // because hiding a panel must neither shrink the window nor move the list.
    void ansichtOptionen() {
        QFETCH(QString, option);
        QFETCH(QString, teil);
        Fenster f;
        const QSize groesse = f.w->size();
        const QRect liste = f.finde<QWidget>("ListBoxObjekt")->geometry();
        const QStringList alle{QStringLiteral("ButtonPanel"), QStringLiteral("PanelVolltextsuche"),
                               QStringLiteral("StatusBar")};
        // Held in a named variable, since constData() points into it and is used until the end of
        // the test.
        const QByteArray name = option.toLatin1();
        QAction* a = f.finde<QAction>(name.constData());
        f.klick(name.constData());
        QVERIFY(!a->isChecked());
        // With option "Ikons", ButtonPanel must be hidden while PanelVolltextsuche and StatusBar
        // stay visible, so switching one option may not affect another panel.
        for (const QString& t : alle)
            QCOMPARE(f.w->findChild<QWidget*>(t)->isVisible(), t != teil);
        QCOMPARE(f.w->size(), groesse);
        QCOMPARE(f.finde<QWidget>("ListBoxObjekt")->geometry(), liste);
        f.klick(name.constData());
        QVERIFY(a->isChecked());
        for (const QString& t : alle)
            QVERIFY(f.w->findChild<QWidget*>(t)->isVisible());
    }

    // The file is opened while the status bar is hidden; the texts must be kept up to date all the
    // same and be right when the bar comes back.
    void statusTextBeiVerborgenerLeiste() {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("a.orb"));
        schreibe(p, bytes(satz(QStringLiteral("A"), QStringLiteral("a"))));
        Fenster f;
        f.klick("StatusZeile");
        f.oeffne(p);
        f.klick("StatusZeile");
        QVERIFY(f.finde<QWidget>("StatusBar")->isVisible());
        QCOMPARE(f.finde<QLabel>("StatusPanel0")->text(), QStringLiteral(" Datei geöffnet"));
        QVERIFY(f.finde<QLabel>("StatusPanel1")
                    ->text()
                    .endsWith(QStringLiteral("[Sätze:1, Kategorien:1]")));
    }

    void beendenOhneFrage() {
        Fenster f;
        // Typed but unsaved text is the case where a question might be expected; both ways of
        // quitting must end with code 0 and show nothing.
        f.tippe("Objekt", QStringLiteral("ungespeichert"));
        QCOMPARE(laufeBisEnde([&] { f.klick("SpeedButtonBeenden"); }), 0);
        QVERIFY(f.dialoge->gezeigt.isEmpty());
        QCOMPARE(laufeBisEnde([&] { f.klick("Beenden"); }), 0);
    }

    void fensterSchliessenBeendet() {
        Fenster f;
        QCOMPARE(laufeBisEnde([&] { f.w->close(); }), 0);
        QVERIFY(f.dialoge->gezeigt.isEmpty());
    }

    void hilfeOhneDatei() {
        QTemporaryDir dir;
        const QString vorher = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        Fenster f;
        f.klick("SpeedButtonHilfe");
        f.klick("ORVHilfe");
        // Restored ahead of the comparison, because a failing QCOMPARE leaves the function at
        // once.
        QDir::setCurrent(vorher);
        // One error for the button and one for the menu entry; the start-up status text must
        // survive both.
        QCOMPARE(f.dialoge->gezeigt,
                 (QStringList{QStringLiteral("Fehler: Fehler beim Anzeigen Hilfe ORV"),
                              QStringLiteral("Fehler: Fehler beim Anzeigen Hilfe ORV")}));
        QCOMPARE(f.status(0), QStringLiteral(" Programm gestartet"));
    }

    // With a viewer on PATH: the handbook of the folder the program started in, then that of
    // the folder of the file last chosen in a file dialog, as the current folder follows the
    // dialogs; the file dialogs start in the program's folder, which is writable here.
    void hilfeImAktuellenOrdner() {
        QTemporaryDir dir;
        const QString start = dir.filePath(QStringLiteral("start"));
        const QString daten = dir.filePath(QStringLiteral("daten"));
        QDir().mkpath(start);
        QDir().mkpath(daten);
        schreibe(QDir(start).filePath(QStringLiteral("ORV.chm")), "ITSF");
        schreibe(QDir(daten).filePath(QStringLiteral("ORV.chm")), "ITSF");
        const QString log = dir.filePath(QStringLiteral("log"));
        const QString viewer = dir.filePath(QStringLiteral("xchm"));
        schreibe(viewer,
                 QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log).toUtf8());
        QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray pfad = qgetenv("PATH");
        // PATH holds nothing but the temporary folder, so an installed viewer cannot be picked up
        // in place of the script.
        qputenv("PATH", QFile::encodeName(dir.path()));
        const QString vorher = QDir::currentPath();
        QVERIFY(QDir::setCurrent(start));
        {
            Fenster f;
            // The current folder changes right after the window is built, so the first help call
            // succeeds only if the starting folder was remembered.
            QDir::setCurrent(vorher);
            QCOMPARE(f.finde<QFileDialog>("OpenDialog")->directory().absolutePath(),
                     QCoreApplication::applicationDirPath());
            f.klick("ORVHilfe");
            const QString datei = QDir(daten).filePath(QStringLiteral("d.orb"));
            // An empty file is enough: what counts is that a file in the other folder was chosen.
            schreibe(datei, {});
            f.oeffne(datei);
            f.klick("SpeedButtonHilfe");
            QVERIFY(f.dialoge->gezeigt.isEmpty());
        }
        qputenv("PATH", pfad);
        QCOMPARE(lies(log), (QDir(start).filePath(QStringLiteral("ORV.chm")) + u'\n' +
                             QDir(daten).filePath(QStringLiteral("ORV.chm")) + u'\n')
                                .toUtf8());
    }

    // Started beside the handbook, then a file chosen in another folder: help still finds the
    // handbook the program started beside.
    void hilfeNachDateiDialogImStartOrdner() {
        QTemporaryDir dir;
        const QString start = dir.filePath(QStringLiteral("start"));
        const QString daten = dir.filePath(QStringLiteral("daten"));
        QDir().mkpath(start);
        QDir().mkpath(daten);
        // Only the start folder gets a handbook. After the dialog has moved on to the other
        // folder, help must fall back to the start folder instead of reporting an error.
        schreibe(QDir(start).filePath(QStringLiteral("ORV.chm")), "ITSF");
        const QString log = dir.filePath(QStringLiteral("log"));
        const QString viewer = dir.filePath(QStringLiteral("xchm"));
        schreibe(viewer,
                 QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log).toUtf8());
        QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray pfad = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
        const QString vorher = QDir::currentPath();
        QVERIFY(QDir::setCurrent(start));
        {
            Fenster f;
            QDir::setCurrent(vorher);
            const QString datei = QDir(daten).filePath(QStringLiteral("d.orb"));
            schreibe(datei, {});
            f.oeffne(datei);
            f.klick("ORVHilfe");
            QVERIFY(f.dialoge->gezeigt.isEmpty());
        }
        qputenv("PATH", pfad);
        QCOMPARE(lies(log), (QDir(start).filePath(QStringLiteral("ORV.chm")) + u'\n').toUtf8());
    }

    void infoDialog() {
        Fenster f;
        TInfoForm* info = f.w->InfoForm();
        QCOMPARE(info->windowTitle(), QStringLiteral("   Info ORV"));
        QCOMPARE(info->size(), QSize(343, 257));
        auto* memo = info->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"));
        auto* ok = info->findChild<QPushButton*>(QStringLiteral("BitBtnOK"));
        QVERIFY(memo && ok);
        QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')).size(), 10);
        QVERIFY(memo->toPlainText().contains(QStringLiteral("example.org")));
        const QString zeile = info->findChild<QLabel*>(QStringLiteral("PanelEntwicklung"))->text();
        // The version comes from qVersion(), the Qt library in use at run time, so the expectation
        // holds after a library update.
        QVERIFY(zeile.startsWith(QString(12, QLatin1Char(' ')) + QStringLiteral("Qt ") +
                                 QString::fromLatin1(qVersion())));

        QPoint ort;
        bool fokusAufOk = false;
        // Queued before the click because the click does not return until the dialog is closed;
        // the timer then fires inside the dialog's own event loop. If it never ran, ort would stay
        // (0, 0) and fokusAufOk false, and the checks below would fail.
        QTimer::singleShot(0, info, [&] {
            ort = info->pos();
            fokusAufOk = info->focusWidget() == ok;
            memo->appendPlainText(QStringLiteral("Notiz"));
            info->move(320, 250);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        f.klick("SpeedButtonInfo");
        QCOMPARE(ort, QPoint(301, 238));
        QVERIFY(fokusAufOk);
        QVERIFY(!info->isVisible());

        QString memoBeimZweiten;
        // The second opening must show the moved position and the added line, so the form may only
        // be hidden on closing, not rebuilt. This time it is closed by reject() instead of OK.
        QTimer::singleShot(0, info, [&] {
            ort = info->pos();
            memoBeimZweiten = memo->toPlainText();
            info->reject();
        });
        f.klick("Info");
        QCOMPARE(ort, QPoint(320, 250));
        QVERIFY(memoBeimZweiten.endsWith(QStringLiteral("Notiz")));
        QCOMPARE(f.status(0), QStringLiteral(" Programm gestartet"));
    }
};

// Creates the application and runs the slots. The class is declared in a .cpp file, so its moc
// output has to be included after it.
QTEST_MAIN(TestAnsicht)
#include "tst_ansicht.moc"
