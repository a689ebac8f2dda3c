/*
 * Drives the real main window and the real dialog for deleted records with clicks and keys, and
 * checks what the user sees against what the file holds. Fenster finds controls by object name.
 * Its dialogs are scripted: answers are queued before a click, and the messages and questions
 * shown are recorded for comparison. A test therefore writes a file, opens it, queues answers,
 * clicks and only then compares. Tests that need the dialog itself build it inside a callback,
 * with the window's own actions behind it.
 */
#include "Fenster.h"
#include "extras/GeloeschteDialog.h"
#include "mainwindow/Anwendung.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace fixture;

namespace {

// Builds a whole record around an object name. All records made here share the category Werkzeug
// and the place Keller, so they differ by object, state and number.
TSatz mit(const QString& objekt, const QString& zustand = QStringLiteral("gut")) {
    return satz({QStringLiteral("Werkzeug"), objekt, QStringLiteral("B"), QStringLiteral("V"),
                 zustand, QStringLiteral("Keller"), QStringLiteral("10"),
                 QStringLiteral("01.01.2004")});
}

} // namespace

// Faults of the record commands a first real use found, through the real window.
class TestSatzFenster : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The directory lasts for all tests of this class, so each test uses a file name of its own.
    QString pfad(const QString& n) const { return m_dir.filePath(n); }

    // Finds a record by object and number, which is needed when two records share an object name.
    // A list entry is the object, 82 blanks, three tildes and the record number. The result is -1
    // if there is no such entry.
    int zeileVon(const Fenster& f, const QString& objekt, int nummer) const {
        return int(f.liste().indexOf(objekt + QString(82, QLatin1Char(' ')) +
                                     QStringLiteral("~~~") + QString::number(nummer)));
    }

private Q_SLOTS:
    // Runs once before the first test, so the application is set up before any window is built.
    void initTestCase() { Anwendung::einrichten(*qApp); }

    // Blanks only are no object: nothing is written, wherever the blanks were typed.
    void objektAusLeerzeichen() {
        const QString p = pfad(QStringLiteral("leer.orb"));
        const QByteArray inhalt = bytes({mit(QStringLiteral("Hammer"))});
        schreibe(p, inhalt);
        Fenster f;
        f.oeffne(p);
        // No record is chosen yet, so this tries the path of a new record; the part after it tries
        // the same blanks on an existing one.
        f.tippe("Objekt", QStringLiteral("   "));
        f.klick("Satz_Neu");
        QCOMPARE(f.status(0), QStringLiteral(" Objekt fehlt!"));
        f.waehle(0);
        f.tippe("Objekt", QStringLiteral("   "));
        f.klick("Satz_Speichern");
        QCOMPARE(lies(p), inhalt);
        QCOMPARE(f.objekte(), QStringList{QStringLiteral("Hammer")});
    }

    // A file of 10 records and 200 bytes of an eleventh: opened from the menu or named on the
    // command line, its records can be shown but no record button writes into it. Repaired
    // from the window after a question that says what is cut and where it is kept.
    void beschaedigteDatei() {
        const QString p = pfad(QStringLiteral("kaputt.orb"));
        QByteArray inhalt;
        // Ten whole records take 4230 bytes. With the 200 behind them the file has 4430, which is
        // no multiple of 423.
        for (int i = 0; i < 10; ++i)
            inhalt += bytes(mit(QStringLiteral("o%1").arg(i)));
        const QByteArray beschaedigt = inhalt + QByteArray(200, 'x');
        schreibe(p, beschaedigt);
        // Both ways of opening get a new window. The second pass starts from the same damaged file
        // because the first has to leave it unchanged.
        for (const bool kommandozeile : {false, true}) {
            Fenster f;
            if (kommandozeile)
                f.w->oeffnen(p);
            else
                f.oeffne(p);
            QCOMPARE(f.dialoge->gezeigt.size(), 1);
            QVERIFY(f.dialoge->gezeigt.at(0).startsWith(QStringLiteral("Fehlerbox: ")));
            QCOMPARE(f.liste().size(), 10);
            QVERIFY(!f.an("Satz_Neu"));
            f.waehle(3);
            QCOMPARE(f.text("Objekt"), QStringLiteral("o3"));
            QVERIFY(!f.an("Satz_Speichern"));
            QVERIFY(!f.an("Satz_Loeschen"));
            f.tippe("Zustand", QStringLiteral("neu"));
            // Yes is queued for any question that might come up, so an unanswered question cannot
            // be the reason why nothing is written.
            f.dialoge->antworten = {true, true};
            for (const char* knopf : {"Satz_Speichern", "Satz_Loeschen", "Satz_Neu"})
                f.klick(knopf);
            QCOMPARE(lies(p), beschaedigt);
        }

        Fenster f;
        f.oeffne(p);
        // Opening the damaged file has already shown an error box. Clearing the record makes the
        // repair question the first entry.
        f.dialoge->gezeigt.clear();
        // No for the first click, Yes for the second. The same question has to appear both times,
        // since declining changes nothing.
        f.dialoge->antworten = {false, true};
        const QString frage =
            QStringLiteral("Frage: Datei ") + p +
            QStringLiteral(":\n10 Sätze, davon 0 als gelöscht markiert.\n\nAm Ende steht ein "
                           "unvollständiger Satz (200 Bytes). Er wird abgeschnitten; seine Bytes "
                           "werden in\n") +
            p + QStringLiteral(".rest\naufbewahrt.\n\nSoll die Datei repariert werden?");
        f.klick("DateiPruefenReparieren");
        // A declined repair leaves the damaged bytes in place and only says so in the status line.
        QCOMPARE(f.dialoge->gezeigt, QStringList{frage});
        QCOMPARE(f.status(0), QStringLiteral(" nicht repariert"));
        QCOMPARE(lies(p), beschaedigt);
        f.klick("DateiPruefenReparieren");
        QCOMPARE(f.dialoge->gezeigt.at(1), frage);
        QCOMPARE(lies(p), inhalt);
        // The cut bytes are kept beside the data file under its name with .rest added, so a repair
        // loses nothing.
        QCOMPARE(lies(p + QStringLiteral(".rest")), QByteArray(200, 'x'));
        QCOMPARE(f.status(0), QStringLiteral(" Datei repariert"));
        QVERIFY(f.status(1).startsWith(QStringLiteral(" Datei: ")));
        // The repaired file can be written to at once; it does not have to be opened again.
        f.waehle(3);
        QVERIFY(f.an("Satz_Speichern"));
    }

    // A folder in place of a data file is named as such before any question, from the menu
    // and from the command line alike.
    void ordnerStattDatei() {
        const QString ordner = pfad(QStringLiteral("ordner.orb"));
        QVERIFY(QDir().mkpath(ordner));
        for (const bool kommandozeile : {false, true}) {
            Fenster f;
            if (kommandozeile)
                f.w->oeffnen(ordner);
            else
                f.oeffne(ordner);
            // The comparison covers the whole list, so one message is expected and no question
            // before or after it.
            QCOMPARE(f.dialoge->gezeigt, QStringList{QStringLiteral("Fehler: ") + ordner +
                                                     QStringLiteral(" ist ein Ordner.")});
            QCOMPARE(f.status(0), QStringLiteral(" nicht geöffnet"));
            QVERIFY(QFileInfo(ordner).isDir());
        }
    }

    // Gelöschte Datensätze stays open: a refusal is said in it, then two records are restored
    // at once; removing them for good asks first.
    void geloeschteDatensaetze() {
        const QString p = pfad(QStringLiteral("g.orb"));
        const QByteArray alt = bytes({mit(QStringLiteral("Hammer")), mit(QStringLiteral("Zange")),
                                      mit(QStringLiteral("Feile"))});
        schreibe(p, alt);
        Fenster f;
        f.oeffne(p);
        // One Yes for each of the two deletions in the loop below.
        f.dialoge->antworten = {true, true};
        for (const QString& o : {QStringLiteral("Hammer"), QStringLiteral("Feile")}) {
            // The row is looked up anew each time, because the first deletion takes an entry out
            // of the list and moves the others.
            f.waehle(int(f.objekte().indexOf(o)));
            f.klick("Satz_Loeschen");
        }
        // Records 0 and 2 are marked now. This state is what undoing the joint restore has to
        // bring back.
        const QByteArray markiert = lies(p);
        f.dialoge->gezeigt.clear();
        // Each entry is one choice in the dialog: false for restoring or true for removing, the
        // row, the category and any further rows. Row 0 with {1} therefore means both marked
        // records. The first choice is refused for its category; the second is made while the
        // dialog is still open.
        f.dialoge->geloeschtWahlen = {{false, 0, QStringLiteral("Łódź"), {1}},
                                      {false, 0, QStringLiteral("Werkzeug"), {1}}};
        f.klick("GeloeschteDatensaetze");
        QCOMPARE(f.dialoge->geloeschtMeldungen,
                 QStringList{QStringLiteral("Satz 0: Zeichen nicht speicherbar in Kategorie!")});
        // All three records had Werkzeug to begin with, so a restore with that category gives back
        // the first bytes exactly.
        QCOMPARE(lies(p), alt);
        QCOMPARE(f.status(0), QStringLiteral(" 2 Sätze wiederhergestellt"));

        // Restored together, they are taken back together, and only they.
        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), markiert);

        // Removal is chosen twice, as the first question is answered No and the second Yes. A
        // single opening of the dialog serves both, which shows that a No does not close it.
        f.dialoge->geloeschtWahlen = {{true, 0, {}, {}}, {true, 0, {}, {}}};
        f.dialoge->antworten = {false, true};
        f.klick("GeloeschteDatensaetze");
        QCOMPARE(f.dialoge->gezeigt.at(0),
                 QStringLiteral("Frage: 2 als gelöscht markierte Sätze werden endgültig aus der "
                                "Datei ") +
                     p +
                     QStringLiteral(" entfernt.\nDanach lässt sich nichts mehr rückgängig "
                                    "machen.\n\nSollen sie entfernt werden?"));
        // Of three records the two marked ones are gone and only Zange is left.
        QCOMPARE(lies(p).size(), 423);
        // The deletions could be undone until now. Removal moves records to other places in the
        // file, so the earlier steps are dropped.
        QVERIFY(!f.finde<QAction>("Rueckgaengig")->isEnabled());
    }

    // The real dialog: a refusal keeps it open with the typed category and the selection.
    void geloeschteDialogBleibtOffen() {
        std::vector<Kartei::Geloeschter> liste(2);
        liste[0].nummer = 4;
        liste[1].nummer = 9;
        // Counts the attempts and so steers the made-up actions: the first restore is refused, the
        // second succeeds. The actions refer to these locals, which have to outlive the dialog
        // declared after them.
        int versuche = 0;
        Dialoge::GeloeschteAktionen a;
        // After the second attempt record 9 is missing from the list, as it would be once
        // restored, so the dialog has to fetch the list again.
        a.liste = [&] { return versuche < 2 ? liste : std::vector<Kartei::Geloeschter>{liste[0]}; };
        a.vorschlaege = [](const Kartei::Geloeschter&) { return QStringList(); };
        // An empty string means success and any other text is the refusal to show. If the second
        // attempt brings the wrong record or category, the category comes back as a refusal and
        // the message check at the end fails.
        a.wiederherstellen = [&](const std::vector<Kartei::Geloeschter>& g, const QString& k) {
            ++versuche;
            if (versuche == 1)
                return QStringLiteral("Zeichen nicht speicherbar in Kategorie!");
            return g.size() == 1 && g[0].nummer == 9 && k == QStringLiteral("Garten") ? QString()
                                                                                      : k;
        };
        a.endgueltigEntfernen = [] { return false; };
        GeloeschteDialog d(a);
        d.show();
        auto* tabelle = d.findChild<QTableWidget*>(QStringLiteral("Geloeschte"));
        // Row 1 is record 9. Choosing the second row makes a dialog that falls back to the first
        // one after a refusal stand out.
        tabelle->selectRow(1);
        auto* kategorie = d.findChild<QComboBox*>(QStringLiteral("Kategorie"));
        kategorie->setEditText(QStringLiteral("Łódź"));
        // Enter in the category field starts the restore, just like the button does further down.
        QTest::keyClick(kategorie->lineEdit(), Qt::Key_Return);
        QVERIFY(d.isVisible());
        QCOMPARE(d.findChild<QLabel*>(QStringLiteral("Meldung"))->text(),
                 QStringLiteral("Zeichen nicht speicherbar in Kategorie!"));
        QCOMPARE(kategorie->currentText(), QStringLiteral("Łódź"));
        QCOMPARE(tabelle->currentRow(), 1);
        kategorie->setEditText(QStringLiteral("Garten"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("Wiederherstellen")),
                          Qt::LeftButton);
        QVERIFY(d.isVisible());
        QCOMPARE(tabelle->rowCount(), 1);
        QCOMPARE(d.findChild<QLabel*>(QStringLiteral("Meldung"))->text(),
                 QStringLiteral("1 Satz wiederhergestellt."));
    }

    // Three marked records of two categories, chosen together with a click and a Shift-click in
    // the real dialog: each comes back with its own category, as if restored alone, in one
    // step of Rückgängig. One category typed for all of them is asked about first.
    void mehrereMitEigenerKategorie() {
        const QString p = pfad(QStringLiteral("h.orb"));
        const auto mitKategorie = [](const QString& kategorie, const QString& objekt) {
            return satz({kategorie,
                         objekt,
                         {},
                         {},
                         {},
                         QStringLiteral("Keller"),
                         QStringLiteral("5"),
                         QStringLiteral("01.01.2004")});
        };
        // Records 1 to 3 get marked below. Bohrer and Teuer stay alive, so both categories still
        // exist in the file and can be proposed.
        std::vector<TSatz> saetze{
            mitKategorie(QStringLiteral("Werkzeug"), QStringLiteral("Bohrer")),
            mitKategorie(QStringLiteral("Werkzeug"), QStringLiteral("Säge")),
            mitKategorie(QStringLiteral("Werkzeug"), QStringLiteral("Hammer")),
            mitKategorie(QStringLiteral("Licht"), QStringLiteral("Lampe")),
            mitKategorie(QStringLiteral("Licht"), QStringLiteral("Teuer"))};
        QByteArray original;
        QByteArray markiert;
        for (std::size_t i = 0; i < saetze.size(); ++i) {
            // The unmarked bytes have to be collected first, as the marking below changes the
            // record itself.
            original += bytes(saetze[i]);
            if (i >= 1 && i <= 3)
                markiereGeloescht(saetze[i]);
            markiert += bytes(saetze[i]);
        }
        schreibe(p, markiert);
        Fenster f;
        f.oeffne(p);

        // Gives the middle of a row's first cell in viewport coordinates, which is why the clicks
        // go to the viewport and not to the table.
        const auto zeilenMitte = [](QTableWidget* t, int zeile) {
            return t->visualRect(t->model()->index(zeile, 0)).center();
        };
        QString zuordnung;
        // Runs when the window would open its dialog and gets the window's own actions, so the
        // clicks inside really write the file. A check that fails in here leaves only the
        // callback, not the test.
        f.dialoge->inGeloeschte = [&](const Dialoge::GeloeschteAktionen& a) {
            GeloeschteDialog d(a);
            d.show();
            auto* tabelle = d.findChild<QTableWidget*>(QStringLiteral("Geloeschte"));
            QTest::mouseClick(tabelle->viewport(), Qt::LeftButton, {}, zeilenMitte(tabelle, 0));
            // A click on the first row and a Shift-click on the third select all rows between them
            // as well.
            QTest::mouseClick(tabelle->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              zeilenMitte(tabelle, 2));
            QCOMPARE(tabelle->selectionModel()->selectedRows().size(), 3);
            // The chosen records have different proposals, so the field stays empty. Empty here
            // means that each record gets its own.
            QCOMPARE(d.findChild<QComboBox*>(QStringLiteral("Kategorie"))->currentText(),
                     QString());
            zuordnung = d.findChild<QLabel*>(QStringLiteral("Zuordnung"))->text();
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("Wiederherstellen")),
                              Qt::LeftButton);
        };
        f.klick("GeloeschteDatensaetze");
        QCOMPARE(zuordnung, QStringLiteral("Jeder Satz erhält seinen eigenen Vorschlag: 1 Säge → "
                                           "Werkzeug, 2 Hammer → Werkzeug, 3 Lampe → Licht"));
        // Equal to the bytes before marking, so every record got back its own category and nothing
        // else changed.
        QCOMPARE(lies(p), original);
        QCOMPARE(f.status(0), QStringLiteral(" 3 Sätze wiederhergestellt"));
        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), markiert);

        // "Licht" typed for all three: No writes nothing, Yes gives it to every one.
        f.dialoge->gezeigt.clear();
        // The first Enter is answered No and the second Yes, both within one opening of the
        // dialog.
        f.dialoge->antworten = {false, true};
        QString meldungNachNein;
        f.dialoge->inGeloeschte = [&](const Dialoge::GeloeschteAktionen& a) {
            GeloeschteDialog d(a);
            d.show();
            d.findChild<QTableWidget*>(QStringLiteral("Geloeschte"))->selectAll();
            auto* kategorie = d.findChild<QComboBox*>(QStringLiteral("Kategorie"));
            QTest::keyClicks(kategorie->lineEdit(), QStringLiteral("Licht"));
            QCOMPARE(d.findChild<QLabel*>(QStringLiteral("Zuordnung"))->text(),
                     QStringLiteral("Alle 3 Sätze erhalten die Kategorie „Licht“."));
            QTest::keyClick(kategorie->lineEdit(), Qt::Key_Return);
            // Read between the two attempts, since the second one replaces the message. The file
            // check after it shows that No really wrote nothing.
            meldungNachNein = d.findChild<QLabel*>(QStringLiteral("Meldung"))->text();
            QCOMPARE(lies(p), markiert);
            QTest::keyClick(kategorie->lineEdit(), Qt::Key_Return);
        };
        f.klick("GeloeschteDatensaetze");
        QCOMPARE(meldungNachNein, QStringLiteral("Nichts wiederhergestellt."));
        const QString frage =
            QStringLiteral("Frage: Alle 3 gewählten Sätze erhalten die Kategorie „Licht“, auch "
                           "die mit einem anderen Vorschlag.\n\nSollen sie so wiederhergestellt "
                           "werden?");
        // Two identical questions: an earlier No is not remembered, and the same attempt asks
        // again.
        QCOMPARE(f.dialoge->gezeigt, (QStringList{frage, frage}));
        // Hammer and Säge belonged to Werkzeug and now stand under Licht, which leaves Bohrer
        // alone in the old category.
        QCOMPARE(f.baum(), QStringLiteral("Licht: Hammer, Lampe, Säge, Teuer | Werkzeug: Bohrer"));
        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), markiert);
    }

    // After a restore that leaves records in the dialog, Enter never reaches "Endgültig
    // entfernen": the focus is back on the list, not on the removal.
    void nachTeilweisemWiederherstellenKeinEntfernen() {
        const QString p = pfad(QStringLiteral("fokus.orb"));
        TSatz a = mit(QStringLiteral("Zange"));
        TSatz b = mit(QStringLiteral("Feile"));
        markiereGeloescht(a);
        markiereGeloescht(b);
        // Two marked records and a living one. Restoring one of them leaves one row, so the dialog
        // has a reason to stay open.
        const QByteArray markiert = bytes({a, b, mit(QStringLiteral("Hammer"))});
        schreibe(p, markiert);
        Fenster f;
        f.oeffne(p);
        QString fokus;
        f.dialoge->inGeloeschte = [&](const Dialoge::GeloeschteAktionen& aktionen) {
            GeloeschteDialog d(aktionen);
            d.show();
            // Keyboard focus depends on the window being active, so the test waits for that before
            // it sets or checks the focus.
            QVERIFY(QTest::qWaitForWindowActive(&d));
            auto* knopf = d.findChild<QPushButton*>(QStringLiteral("Wiederherstellen"));
            knopf->setFocus(); // where a click leaves it
            QTest::mouseClick(knopf, Qt::LeftButton);
            QCOMPARE(d.findChild<QTableWidget*>(QStringLiteral("Geloeschte"))->rowCount(), 1);
            QVERIFY(d.focusWidget());
            // Copied out as a name, because the dialog and its widgets are gone when the callback
            // returns.
            fokus = d.focusWidget()->objectName();
            // Enter goes to whatever has the focus now. Were that the removal button, its question
            // would show up in the recorded dialogs checked below.
            QTest::keyClick(d.focusWidget(), Qt::Key_Return);
        };
        f.klick("GeloeschteDatensaetze");
        QCOMPARE(fokus, QStringLiteral("Geloeschte"));
        QVERIFY2(!f.dialoge->gezeigt.join(QLatin1Char('|')).contains(QStringLiteral("endgültig")),
                 qPrintable(f.dialoge->gezeigt.join(QLatin1Char('|'))));
        // All three records are still there; a removal would have shortened the file.
        QCOMPARE(lies(p).size(), 3 * 423);
    }

    // The written record stays current, also when another record has its object name: record
    // 12's entry comes before record 3's, and the new record 13's between them.
    void geschriebenerSatzBleibtAktuell() {
        const QString p = pfad(QStringLiteral("gleich.orb"));
        QByteArray datei;
        // Records 0 to 12, with Zange at 3 and 12 and Feile everywhere else. The next new record
        // gets number 13.
        for (int i = 0; i < 13; ++i)
            datei +=
                bytes(mit(i == 3 || i == 12 ? QStringLiteral("Zange") : QStringLiteral("Feile")));
        schreibe(p, datei);
        Fenster f;
        f.oeffne(p);
        // The entries sort as text, so 12 stands before 3. Saving each of the two in turn shows
        // that the window goes by number and does not jump to the first entry with the same
        // object.
        for (const int nummer : {12, 3}) {
            f.waehle(zeileVon(f, QStringLiteral("Zange"), nummer));
            f.tippe("Zustand", QStringLiteral("neu %1").arg(nummer));
            f.klick("Satz_Speichern");
            QCOMPARE(f.w->SatzNummer(), std::optional<int>(nummer));
            QCOMPARE(f.text("Zustand"), QStringLiteral("neu %1").arg(nummer));
        }
        // Record 3 is still current, so its object Zange goes into the new record. That makes
        // three entries of the same name, and the new one has to be the current one.
        f.tippe("Zustand", QStringLiteral("dritte"));
        f.klick("Satz_Neu");
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(13));
        QCOMPARE(f.text("Zustand"), QStringLiteral("dritte"));
    }
};

QTEST_MAIN(TestSatzFenster)
#include "tst_satzfenster.moc"
