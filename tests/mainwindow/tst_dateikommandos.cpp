/*
 * Tests the file commands of the main window: new, open, save, save as and delete, with their
 * questions, notices and error boxes. Each test writes a data file into its own temporary folder,
 * queues the file names and answers the dialogs are to return, clicks a command and compares
 * messages, status texts and the bytes on disk. A file dialog without a queued name counts as
 * cancelled and a question without a queued answer as No. Failing disks are imitated through
 * dateisystem::fehler, which is shared by the whole process and must be switched off again after
 * use. The last test uses the program's real file dialogs instead of the recorded ones.
 */
#include "Fenster.h"
#include "datafile/Dateisystem.h"
#include "mainwindow/Anwendung.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>

using namespace fixture;

namespace {

// Five records of 423 bytes, 2115 in total, the second marked as deleted. Four are therefore live,
// two each in categories A and B, and compaction has exactly one record to remove.
QByteArray fuenf() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("r0")), geloescht(QStringLiteral("r1")),
                  satz(QStringLiteral("A"), QStringLiteral("r2")),
                  satz(QStringLiteral("B"), QStringLiteral("r3")),
                  satz(QStringLiteral("B"), QStringLiteral("r4"))});
}

} // namespace

// Every test function, and every data row, starts with a new empty folder, so file names can be
// reused and ordner() sees nothing from an earlier test.
class TestDateiKommandos : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    QString pfad(const QString& name) const { return m_dir->filePath(name); }
    // Hidden files are included so that a temporary file left behind by a failed or finished save
    // would be noticed. Sorting by name gives the comparisons a fixed order.
    QStringList ordner() const {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase() { Anwendung::einrichten(*qApp); }
    void init() { m_dir = new QTemporaryDir; }
    // Runs after a failed test too, so an injected fault cannot reach the next test even if the
    // function was left before its own call to aus().
    void cleanup() {
        dateisystem::fehler::aus();
        delete m_dir;
    }

    void neuUndOeffnenAbgebrochen() {
        Fenster f;
        f.klick("SpeedButtonNeu");
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        f.klick("Oeffnen");
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        QCOMPARE(f.w->DateiName(), QString());
        QVERIFY(f.dialoge->gezeigt.isEmpty());
    }

    // Choosing an existing file under New must never empty it: the user is asked, No leaves the
    // open file in place, and Yes opens the chosen one.
    void neuAufVorhandenerDatei() {
        const QString a = pfad(QStringLiteral("a.orb"));
        const QString b = pfad(QStringLiteral("b.orb"));
        schreibe(a, fuenf());
        schreibe(b, bytes(satz(QStringLiteral("X"), QStringLiteral("x"))));
        Fenster f;
        f.oeffne(a);
        const QString zeile1 = f.status(1);

        // No: nothing but the status changes.
        f.dialoge->dateien.push_back(b);
        f.klick("SpeedButtonNeu");
        // No answer was queued, so the question counts as No.
        QCOMPARE(f.dialoge->gezeigt,
                 QStringList{QStringLiteral("Frage: Datei existiert bereits!\n\nSoll Datei: ") + b +
                             QStringLiteral(" bearbeitet werden?")});
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        QCOMPARE(f.status(1), zeile1);
        QCOMPARE(f.w->DateiName(), a);

        // Yes: the file is opened unchanged, never emptied.
        f.dialoge->dateien.push_back(b);
        f.dialoge->antworten.push_back(true);
        f.klick("Neu");
        QCOMPARE(f.w->DateiName(), b);
        QCOMPARE(f.status(0), QStringLiteral(" Datei geöffnet"));
        QCOMPARE(f.objekte(), QStringList{QStringLiteral("x")});
        // 423 bytes is the one record written above, which shows that the file was not cut to
        // length 0.
        QCOMPARE(lies(b).size(), 423);
    }

    // A name that is still free needs no question; the file is created with length 0 and opened
    // with no records and no categories.
    void neuLegtAnOhneFrage() {
        Fenster f;
        const QString p = pfad(QStringLiteral("frisch.orb"));
        f.dialoge->dateien.push_back(p);
        f.klick("SpeedButtonNeu");
        QVERIFY(f.dialoge->gezeigt.isEmpty());
        QCOMPARE(lies(p), QByteArray());
        QVERIFY(QFileInfo::exists(p));
        QCOMPARE(f.status(0), QStringLiteral(" Datei erzeugt"));
        QVERIFY(f.status(1).endsWith(QStringLiteral("[Sätze:0, Kategorien:0]")));
    }

    // Opening a missing file offers to create it. The first round answers No and must leave the
    // disk untouched, the second answers Yes.
    void oeffnenFehlendeDatei() {
        Fenster f;
        const QString p = pfad(QStringLiteral("fehlt.orb"));
        f.dialoge->dateien.push_back(p);
        f.klick("SpeedButtonOeffnen");
        QCOMPARE(f.dialoge->gezeigt,
                 QStringList{QStringLiteral("Frage: Datei existiert nicht!\n\nSoll Datei: ") + p +
                             QStringLiteral(" erzeugt werden?")});
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        QVERIFY(!QFileInfo::exists(p));

        f.dialoge->dateien.push_back(p);
        f.dialoge->antworten.push_back(true);
        f.klick("SpeedButtonOeffnen");
        QCOMPARE(lies(p), QByteArray());
        QVERIFY(QFileInfo::exists(p));
        QCOMPARE(f.status(0), QStringLiteral(" Datei erzeugt"));
        QCOMPARE(f.status(1),
                 QStringLiteral(" Datei: ") + p + QStringLiteral(" [Sätze:0, Kategorien:0]"));
        QVERIFY(f.liste().isEmpty());
        // The file is empty but open, so adding a first record must be possible.
        QVERIFY(f.an("Satz_Neu"));

        // A folder that does not exist: the channel's error, nothing created.
        f.dialoge->dateien.push_back(pfad(QStringLiteral("kein/ordner.orb")));
        f.dialoge->antworten.push_back(true);
        f.klick("SpeedButtonOeffnen");
        QCOMPARE(f.dialoge->gezeigt.last(), QStringLiteral("Fehlerbox: Ungültiger Dateiname."));
    }

    void speichernVerdichtet() {
        const QString p = pfad(QStringLiteral("v.orb"));
        schreibe(p, fuenf());
        Fenster f;
        f.oeffne(p);
        // Stays -1 if the notice never comes, which keeps that case apart from an empty file.
        int saetzeWaehrendMeldung = -1;
        f.dialoge->beiInformation = [&](const QString&) {
            // Counts the records on disk at the moment the notice appears: 4 * 423 = 1692 bytes
            // give 4, while the file before compaction would give 5.
            saetzeWaehrendMeldung = int(lies(p).size() / 423);
        };
        f.klick("SpeedButtonSpeichern");
        QCOMPARE(f.dialoge->gezeigt,
                 QStringList{
                     QStringLiteral("Information: Aus Datei ") + p +
                     QStringLiteral("\n wurden die als gelöscht markierten Datensätze entfernt.")});
        // The notice comes once the file has been replaced.
        QCOMPARE(saetzeWaehrendMeldung, 4);
        QCOMPARE(f.status(0), QStringLiteral(" Datei gespeichert"));
        QCOMPARE(lies(p), bytes({satz(QStringLiteral("A"), QStringLiteral("r0")),
                                 satz(QStringLiteral("A"), QStringLiteral("r2")),
                                 satz(QStringLiteral("B"), QStringLiteral("r3")),
                                 satz(QStringLiteral("B"), QStringLiteral("r4"))}));
        // The number after the tildes is the record's position counted from 0. r2 stood at 2
        // before compaction and is at 1 once r1 is gone, so the list must have been rebuilt from
        // the new file.
        QVERIFY(f.liste().contains(QStringLiteral("r2") + QString(82, QLatin1Char(' ')) +
                                   QStringLiteral("~~~1")));
        // Nothing but the data file may remain once the replacement is done.
        QCOMPARE(ordner(), QStringList{QStringLiteral("v.orb")});
    }

    // Both lengths hold no complete record, as 200 is less than 423, so Save must treat both files
    // as empty.
    void speichernLeer_data() {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::newRow("length 0") << QByteArray();
        QTest::newRow("short") << QByteArray(200, 's');
    }
    void speichernLeer() {
        QFETCH(QByteArray, inhalt);
        const QString p = pfad(QStringLiteral("leer.orb"));
        // Opened while empty and then overwritten behind the window's back, so that Save meets
        // content the window has not read.
        schreibe(p, {});
        Fenster f;
        f.oeffne(p);
        schreibe(p, inhalt); // a short file cannot be scanned, but it can be met by Save
        f.dialoge->gezeigt.clear();
        f.klick("Speichern");
        // value(0) yields an empty string for an empty list, so a missing notice fails the
        // comparison instead of stopping the program.
        QCOMPARE(f.dialoge->gezeigt.value(0),
                 QStringLiteral("Information: Datei ") + p + QStringLiteral(" ist leer!"));
        QCOMPARE(f.status(0), QStringLiteral(" leer gespeichert"));
        // The bytes of the short file are kept; reporting it as empty must not cut it.
        QCOMPARE(lies(p), inhalt);
    }

    void speichernMitTeilsatz() {
        const QString p = pfad(QStringLiteral("t.orb"));
        schreibe(p, fuenf());
        Fenster f;
        f.oeffne(p);
        // Five whole records and 50 bytes of a sixth, 2165 in all. Compaction runs into the
        // incomplete record and has to give up without replacing the file, because writing the
        // result would lose those 50 bytes.
        const QByteArray beschaedigt = fuenf() + QByteArray(50, 'q');
        schreibe(p, beschaedigt);
        f.klick("SpeedButtonSpeichern");
        QCOMPARE(f.dialoge->gezeigt,
                 QStringList{QStringLiteral("Fehlerbox: Versuch hinter dem Dateiende zu lesen.")});
        QCOMPARE(lies(p), beschaedigt);
        QCOMPARE(ordner(), QStringList{QStringLiteral("t.orb")});
        // Still the text from opening: a failed save reports through the error box and leaves the
        // status alone.
        QCOMPARE(f.status(0), QStringLiteral(" Datei geöffnet"));
    }

    void speichernBeiVollerPlatte() {
        const QString p = pfad(QStringLiteral("voll.orb"));
        schreibe(p, fuenf());
        Fenster f;
        f.oeffne(p);
        // Every write fails with a full disk from the first one on.
        dateisystem::fehler::einspeisen(1, ENOSPC, true);
        f.klick("SpeedButtonSpeichern");
        dateisystem::fehler::aus();
        // Exactly one box is expected, and only its beginning is compared, so the wording for a
        // full disk is left open here.
        QCOMPARE(f.dialoge->gezeigt.size(), 1);
        QVERIFY(f.dialoge->gezeigt.at(0).startsWith(QStringLiteral("Fehlerbox: ")));
        // The old content must survive, which rules out writing the compacted records straight
        // over the data file.
        QCOMPARE(lies(p), fuenf());
        QCOMPARE(ordner(), QStringList{QStringLiteral("voll.orb")});
    }

    // Save as writes a copy, and the window stays on the original file. The steps build on each
    // other: cancelled, a new target, an existing target refused, the file itself, and a full
    // disk.
    void speichernUnter() {
        const QString p = pfad(QStringLiteral("q.orb"));
        const QString ziel = pfad(QStringLiteral("kopie.orb"));
        schreibe(p, fuenf());
        Fenster f;
        f.oeffne(p);
        const QString zeile1 = f.status(1);

        f.klick("SpeedButtonSpeichernUnter");
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        // The cancelled attempt already shows that the dialog is offered the open file as its
        // suggestion.
        QCOMPARE(f.dialoge->vorschlaege, QStringList{p});

        f.dialoge->dateien.push_back(ziel);
        f.klick("SpeichernUnter");
        QCOMPARE(f.dialoge->gezeigt, QStringList{QStringLiteral("Information: Datei unter ") +
                                                 ziel + QStringLiteral("\n gespeichert!")});
        QCOMPARE(f.status(0), QStringLiteral(" gespeichert unter"));
        QCOMPARE(lies(ziel), fuenf()); // deleted records included
        // File name and second status text still belong to the original, so later commands do not
        // act on the copy.
        QCOMPARE(f.w->DateiName(), p);
        QCOMPARE(f.status(1), zeile1);

        // Onto an existing file, answered No.
        schreibe(ziel, "alt");
        f.dialoge->gezeigt.clear();
        f.dialoge->dateien.push_back(ziel);
        f.klick("SpeedButtonSpeichernUnter");
        QCOMPARE(
            f.dialoge->gezeigt,
            QStringList{QStringLiteral("Frage: Datei ") + ziel +
                        QStringLiteral(" existiert bereits!\n Soll Datei überschrieben werden?")});
        QCOMPARE(f.status(0), QStringLiteral(" nicht überschrieben"));
        // The three bytes "alt" cannot be mistaken for a copy of the data file, so any write to
        // the target would be seen.
        QCOMPARE(lies(ziel), QByteArray("alt"));

        // Onto itself: refused, nothing changes.
        f.dialoge->gezeigt.clear();
        f.dialoge->dateien.push_back(p);
        f.dialoge->antworten.push_back(true);
        f.klick("SpeedButtonSpeichernUnter");
        QCOMPARE(
            f.dialoge->gezeigt.last(),
            QStringLiteral("Information: Datei ") + p +
                QStringLiteral("\n konnte nicht gespeichert werden!\n Prüfe Verzeichnis / Datei!"));
        QCOMPARE(f.status(0), QStringLiteral(" nicht gespeichert"));
        QCOMPARE(lies(p), fuenf());

        // On a full disk the target stays as it was.
        f.dialoge->dateien.push_back(ziel);
        f.dialoge->antworten.push_back(true);
        // Counting starts at 1, so the first two calls succeed and the third and all later ones
        // fail. The copy thus breaks off after it has begun, and the old target must still be
        // complete.
        dateisystem::fehler::einspeisen(3, ENOSPC, true);
        f.klick("SpeedButtonSpeichernUnter");
        dateisystem::fehler::aus();
        QCOMPARE(f.status(0), QStringLiteral(" nicht gespeichert"));
        QCOMPARE(lies(ziel), QByteArray("alt"));
        // The target and the source are all that is left, so the broken copy has been cleared
        // away.
        QCOMPARE(ordner(), (QStringList{QStringLiteral("kopie.orb"), QStringLiteral("q.orb")}));
    }

    // Delete is tried three times on the same window: answered No, with the file already gone, and
    // finally with success. Only the last may clear the window.
    void loeschen() {
        const QString p = pfad(QStringLiteral("l.orb"));
        schreibe(p, fuenf());
        Fenster f;
        f.oeffne(p);
        f.klick("SpeedButtonLoeschen");
        QCOMPARE(f.dialoge->gezeigt, QStringList{QStringLiteral("Frage: Soll Datei ") + p +
                                                 QStringLiteral("\n wirklich gelöscht werden?")});
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        QVERIFY(QFileInfo::exists(p));

        // Already removed by another program: the failure notice, the window unchanged.
        QVERIFY(QFile::remove(p));
        f.dialoge->gezeigt.clear();
        f.dialoge->antworten.push_back(true);
        f.klick("Loeschen");
        QCOMPARE(f.dialoge->gezeigt.last(), QStringLiteral("Information: Datei ") + p +
                                                QStringLiteral("\n konnte nicht gelöscht werden!"));
        // This text is left over from the attempt answered No; a failed delete does not set a
        // status of its own.
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        QCOMPARE(f.liste().size(), 4);

        // The file is put back so that the window, which still shows its four live records, can
        // delete it for real.
        schreibe(p, fuenf());
        f.dialoge->gezeigt.clear();
        f.dialoge->antworten.push_back(true);
        // Typed text must not outlive the file; the field is expected to show its initial text
        // "Objekt" again afterwards.
        f.tippe("Objekt", QStringLiteral("getippt"));
        f.klick("SpeedButtonLoeschen");
        QVERIFY(!QFileInfo::exists(p));
        QCOMPARE(f.dialoge->gezeigt.last(),
                 QStringLiteral("Information: Datei ") + p + QStringLiteral("\n gelöscht!"));
        QCOMPARE(f.status(0), QStringLiteral(" Datei gelöscht"));
        QCOMPARE(f.status(1), QStringLiteral(" keine Datei gewählt"));
        QVERIFY(f.liste().isEmpty());
        QCOMPARE(f.baum(), QString());
        QCOMPARE(f.kombi(), QStringList{QStringLiteral("Alles")});
        QCOMPARE(f.text("Objekt"), QStringLiteral("Objekt"));
        // Without a file, the commands and fields that need one are switched off. The name is
        // passed on as the message so that a failure tells which control was still enabled.
        for (const char* aus : {"SpeedButtonSpeichern", "SpeedButtonLoeschen", "Baum",
                                "EditSuchText", "Satz_Neu", "Satz_Speichern", "Satz_Loeschen"})
            QVERIFY2(!f.an(aus), aus);
        QVERIFY(f.an("SpeedButtonNeu") && f.an("ListBoxObjekt") && f.an("ComboBoxKategorie"));
        // The name is kept although the second status text says that no file is chosen.
        QCOMPARE(f.w->DateiName(), p);
    }

    // A write-protected data file is not deleted: the failure notice, the window as it was.
    void loeschenSchreibgeschuetzt() {
        const QString p = pfad(QStringLiteral("geschuetzt.orb"));
        schreibe(p, fuenf());
        // On Unix the permissions of the folder, not of the file, decide whether a file can be
        // removed, so the system would allow this delete and the refusal has to come from the
        // program.
        QVERIFY(QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        Fenster f;
        f.oeffne(p);
        f.dialoge->antworten.push_back(true);
        f.klick("SpeedButtonLoeschen");
        QCOMPARE(f.dialoge->gezeigt.last(), QStringLiteral("Information: Datei ") + p +
                                                QStringLiteral("\n konnte nicht gelöscht werden!"));
        QCOMPARE(lies(p), fuenf());
        QCOMPARE(f.status(0), QStringLiteral(" Datei geöffnet"));
        QCOMPARE(f.liste().size(), 4);
        QVERIFY(f.an("SpeedButtonLoeschen"));
    }

    // A command whose file calls fail tells the user: the error box or the command's own
    // failure notice. (Each call failing in turn is proven on the session object.)
    void fehlerWirdGemeldet_data() {
        QTest::addColumn<QString>("knopf");
        QTest::addColumn<bool>("mitFrage");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("Neu") << QStringLiteral("Satz_Neu") << false
                             << QStringLiteral("Fehlerbox: E/A-Fehler 5");
        QTest::newRow("Speichern") << QStringLiteral("Satz_Speichern") << false
                                   << QStringLiteral("Fehlerbox: E/A-Fehler 5");
        QTest::newRow("Loeschen") << QStringLiteral("Satz_Loeschen") << true
                                  << QStringLiteral("Fehlerbox: E/A-Fehler 5");
        QTest::newRow("compaction") << QStringLiteral("SpeedButtonSpeichern") << false
                                    << QStringLiteral("Fehlerbox: E/A-Fehler 5");
        QTest::newRow("save as") << QStringLiteral("SpeedButtonSpeichernUnter") << false
                                 << QStringLiteral("konnte nicht gespeichert werden!");
        QTest::newRow("delete file") << QStringLiteral("SpeedButtonLoeschen") << true
                                     << QStringLiteral("konnte nicht gelöscht werden!");
    }
    void fehlerWirdGemeldet() {
        QFETCH(QString, knopf);
        QFETCH(bool, mitFrage);
        QFETCH(QString, meldung);
        const QString p = pfad(QStringLiteral("f.orb"));
        schreibe(p, fuenf());
        Fenster f;
        f.oeffne(p);
        // A record is selected so that the record commands have something to work on.
        f.waehle(1);
        f.dialoge->gezeigt.clear();
        // Queued for every row, though only "save as" is there to use it; without it that command
        // would count as cancelled and never reach the failing calls.
        f.dialoge->dateien.push_back(pfad(QStringLiteral("kopie.orb")));
        if (mitFrage)
            f.dialoge->antworten.push_back(true);
        // Switched on only after opening and selecting, so that the failure hits the command under
        // test. EIO is the 5 in the expected error box.
        dateisystem::fehler::einspeisen(1, EIO, true);
        f.klick(knopf.toLatin1().constData());
        dateisystem::fehler::aus();
        // All messages are joined before searching, because a question can come before the failure
        // notice. The same joined text is printed if the check fails.
        QVERIFY2(f.dialoge->gezeigt.join(u'|').contains(meldung),
                 qPrintable(f.dialoge->gezeigt.join(u'|')));
        QCOMPARE(lies(p), fuenf());
    }

    // The real file dialog, driven as a user would: a name typed without an extension.
    void dateiDialogHaengtOrbAn() {
        TORV_Formular w; // with the program's own dialogs
        auto* open = w.findChild<QFileDialog*>(QStringLiteral("OpenDialog"));
        auto* save = w.findChild<QFileDialog*>(QStringLiteral("SaveDialog"));
        QVERIFY(open && save);
        QCOMPARE(open->windowTitle(), QStringLiteral("Datei öffnen"));
        QCOMPARE(save->windowTitle(), QStringLiteral("Datei speichern"));
        QCOMPARE(open->nameFilters(), QStringList{QStringLiteral("OrvalundDatei ORB (*.orb)")});
        QCOMPARE(open->directory().absolutePath(),
                 QDir(QCoreApplication::applicationDirPath()).absolutePath());
        // The program asks about overwriting itself, so the dialog must not put the same question
        // a second time.
        QVERIFY(save->testOption(QFileDialog::DontConfirmOverwrite));
        // Qt's own dialog is made of widgets the test can reach; a native one would have no
        // fileNameEdit to type into.
        QVERIFY(open->testOption(QFileDialog::DontUseNativeDialog));

        for (QFileDialog* d : {open, save}) {
            d->setDirectory(m_dir->path());
            // Queued first, since the dialog call below blocks until a name is accepted; the
            // typing then happens while the dialog is open.
            QTimer::singleShot(0, d, [d] {
                auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(QStringLiteral("inventar"));
                QTest::keyClick(name, Qt::Key_Return);
            });
            const std::optional<QString> gewaehlt =
                d == open ? w.dialoge().dateiOeffnen() : w.dialoge().dateiSpeichern(QString());
            // "inventar" comes back as a full path ending in "inventar.ORB": the added extension
            // is in capitals although the filter says *.orb.
            QCOMPARE(gewaehlt, std::optional<QString>(pfad(QStringLiteral("inventar.ORB"))));
        }
        // The open dialog offers the last chosen name again.
        QCOMPARE(open->selectedFiles().value(0), pfad(QStringLiteral("inventar.ORB")));
    }
};

// The moc include below has to follow the class, as it defines the meta-object of a class declared
// in this .cpp file.
QTEST_MAIN(TestDateiKommandos)
#include "tst_dateikommandos.moc"
