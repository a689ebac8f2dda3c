/*
 * Drives the ORV main window the way a user would, by picking rows, typing, clicking and pressing
 * keys, and checks three results: the form, the status bar and the bytes on disk. A fresh
 * five-record file is written before every test; a test then usually opens it in its own window,
 * selects a row, changes fields, runs a command and reads the file again. Records are 423 bytes
 * long, so record n starts at n * 423, and the checks on raw bytes rely on that. List rows are
 * sorted and differ from record numbers, which is why rows are looked up by their entry text.
 */
#include "Fenster.h"
#include "mainwindow/Anwendung.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace fixture;

namespace {

// Saving stamps a record with the current day, so expected dates are built here in the file's own
// format instead of being fixed in the tests.
QString heute() {
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// Fills all eight fields. The fixed date lies in the past, so a saved record can be told from an
// untouched one by its Datum, and the description contains the object name, so records with
// different objects also differ there.
TSatz voll(const QString& kategorie, const QString& objekt) {
    return satz({kategorie, objekt, QStringLiteral("Beschreibung von ") + objekt,
                 QStringLiteral("Verwendung"), QStringLiteral("gut"), QStringLiteral("Keller"),
                 QStringLiteral("10"), QStringLiteral("01.01.2004")});
}

} // namespace

class TestSatzBearbeitung : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    // Points into m_dir and is set anew by init(), so it is valid only while the current test
    // runs.
    QString m_pfad;

    // Records 0..4: Hammer, Akku Bohrer, Säge (Garten), Hammer, Zange.
    void anlegen() {
        // The mix matters to the tests below: Hammer occurs twice (records 0 and 3), Akku Bohrer
        // contains a blank, Säge is alone in its category, and Zange's category differs from the
        // others only in its small w. Changing a record here shifts expected numbers and counts in
        // many tests.
        schreibe(m_pfad, bytes({voll(QStringLiteral("Werkzeug"), QStringLiteral("Hammer")),
                                voll(QStringLiteral("Werkzeug"), QStringLiteral("Akku Bohrer")),
                                voll(QStringLiteral("Garten"), QStringLiteral("Säge")),
                                voll(QStringLiteral("Werkzeug"), QStringLiteral("Hammer")),
                                voll(QStringLiteral("werkzeug"), QStringLiteral("Zange"))}));
    }
    // Rebuilds the complete list entry, which is the object name, 82 blanks, the marker ~~~ and
    // the record number, and looks for an exact match. The number is needed because two records
    // may share a name. The result is a row, not a record number, and is -1 when no such entry is
    // listed.
    int zeileVon(const Fenster& f, const QString& objekt, int nummer) const {
        return int(f.liste().indexOf(objekt + QString(82, QLatin1Char(' ')) +
                                     QStringLiteral("~~~") + QString::number(nummer)));
    }

    // The tree's click handler runs once the tree has handled the click itself.
    static void klickeBaum(QTreeView* baum, const QPoint& wo) {
        QTest::mouseClick(baum->viewport(), Qt::LeftButton, {}, wo);
        // Without this pass through the event loop the checks after the click would still see the
        // state before the handler ran.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // Runs once before all tests, so the application is set up before the first window is built.
    void initTestCase() { Anwendung::einrichten(*qApp); }
    // Qt Test calls this before every test function and again for every data row, so no test sees
    // the file another one has changed.
    void init() {
        m_dir = new QTemporaryDir;
        m_pfad = m_dir->filePath(QStringLiteral("s.orb"));
        anlegen();
    }
    // Deleting the QTemporaryDir also removes the files in it. The windows are locals of the test
    // functions, so they are already destroyed at this point, also when a failed check has left
    // the test early.
    void cleanup() { delete m_dir; }

    void satzAnzeigen() {
        Fenster f;
        f.oeffne(m_pfad);
        f.waehle(zeileVon(f, QStringLiteral("Säge"), 2));
        QCOMPARE(f.form(), satzTexte(voll(QStringLiteral("Garten"), QStringLiteral("Säge"))));
        QVERIFY(f.an("Satz_Speichern") && f.an("Satz_Loeschen"));
        QCOMPARE(f.status(0), QStringLiteral(" Satz angezeigt"));
        // The keyboard shows records too.
        QTest::keyClick(f.finde<QListView>("ListBoxObjekt"), Qt::Key_Down);
        // The expected name is taken from the row the list is now on, so this holds whatever
        // record follows Säge in the sort order.
        QCOMPARE(f.text("Objekt"), f.objekte().at(f.aktuelleZeile()));
    }

    void neuNachEinlesenSpeichertPlatzhalter() {
        Fenster f;
        f.oeffne(m_pfad);
        const QByteArray vorher = lies(m_pfad);
        // No record has been chosen yet, so the form still holds its placeholder texts, and Neu
        // writes exactly these as a record.
        f.klick("Satz_Neu");
        const QByteArray nachher = lies(m_pfad);
        QCOMPARE(nachher.left(vorher.size()), vorher);
        TSatz neu;
        // Takes the record that begins where the old file ended. The comparison before it shows
        // that the old bytes are still in front, so the new record was appended and not inserted.
        std::memcpy(&neu, nachher.constData() + vorher.size(), sizeof neu);
        QCOMPARE(satzTexte(neu),
                 (SatzTexte{QStringLiteral("Kategorie"), QStringLiteral("Objekt"),
                            QStringLiteral("Beschreibung"), QStringLiteral("Verwendung"),
                            QStringLiteral("Zustand"), QStringLiteral("Lagerort"),
                            QStringLiteral("Preis"), heute()}));
        QCOMPARE(f.text("Objekt"), QStringLiteral("Objekt"));
        // Numbers count from 0: with records 0 to 4 in the file the appended one is number 5, and
        // it becomes the current record.
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(5));
        QCOMPARE(f.status(0), QStringLiteral(" Satz angezeigt"));
    }

    void speichernBehaeltNummerNeuHaengtAn() {
        Fenster f;
        f.oeffne(m_pfad);
        f.waehle(zeileVon(f, QStringLiteral("Säge"), 2));
        f.tippe("Beschreibung", QStringLiteral("scharf"));
        // The typed date must not survive: the check below expects the current day in the form
        // after saving.
        f.tippe("Datum", QStringLiteral("24.12.1999"));
        f.klick("Satz_Speichern");
        // Speichern overwrites in place, so the file keeps its five records and Säge keeps number
        // 2.
        QCOMPARE(lies(m_pfad).size(), 5 * 423);
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(2));
        QCOMPARE(f.text("Beschreibung"), QStringLiteral("scharf"));
        QCOMPARE(f.text("Datum"), heute());
        QCOMPARE(f.status(0), QStringLiteral(" Satz angezeigt"));

        f.tippe("Objekt", QStringLiteral("Spaten"));
        // Neu takes the form as it stands, so the sixth record is a copy of Säge under the name
        // Spaten, while record 2 stays in the file.
        f.klick("Satz_Neu");
        QCOMPARE(lies(m_pfad).size(), 6 * 423);
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(5));
        QCOMPARE(f.text("Objekt"), QStringLiteral("Spaten"));
        // The copy it was made from is unchanged.
        QCOMPARE(lies(m_pfad).mid(2 * 423, 423).mid(62, 7), QByteArray("\x06scharf"));
    }

    // Each row gives the field to change, the text to type and the refusal expected in the status
    // bar. The last two texts are reserved: ~L~ as category marks a deleted record, and ~~~
    // separates the object name from the record number in a list entry.
    void pruefungenWeisenAb_data() {
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty object")
            << QStringLiteral("Objekt") << QString() << QStringLiteral(" Objekt fehlt!");
        QTest::newRow("deletion mark") << QStringLiteral("Kategorie") << QStringLiteral("~L~")
                                       << QStringLiteral(" Kategorie mit ~L~!");
        QTest::newRow("marker") << QStringLiteral("Objekt") << QStringLiteral("a~~~b")
                                << QStringLiteral(" Objekt ~~~!");
    }
    void pruefungenWeisenAb() {
        QFETCH(QString, feld);
        QFETCH(QString, text);
        QFETCH(QString, status);
        Fenster f;
        f.oeffne(m_pfad);
        f.waehle(zeileVon(f, QStringLiteral("Zange"), 4));
        const QByteArray vorher = lies(m_pfad);
        // The temporary QByteArray lives until the end of this statement, so the pointer is valid
        // for the call but must not be kept in a variable.
        f.tippe(feld.toLatin1().constData(), text);
        // The check's text stands until the record is shown again.
        QString statusNachPruefung;
        // Calls the write step directly instead of clicking the button, because the button also
        // shows the record again and so replaces the refusal with " Satz angezeigt".
        f.w->SatzSchreiben(QLatin1Char('S'));
        statusNachPruefung = f.status(0);
        QCOMPARE(statusNachPruefung, status);
        f.klick("Satz_Speichern");
        QCOMPARE(lies(m_pfad), vorher);
        // Showing the record again after the refusal reloads the form from the file, so the
        // rejected text is gone and Zange is back.
        QCOMPARE(f.text("Objekt"), QStringLiteral("Zange"));
        QCOMPARE(f.status(0), QStringLiteral(" Satz angezeigt"));
    }

    // A character the file cannot hold: nothing written, the refusal stays readable, the form
    // keeps every change as typed and the field to mend has the focus; through Neu as well.
    void nichtSpeicherbarBehaeltForm_data() {
        QTest::addColumn<QString>("knopf");
        QTest::addColumn<QString>("beschreibung");
        QTest::newRow("Speichern, emoji")
            << QStringLiteral("Satz_Speichern") << QStringLiteral("Preis 5€ 👍 super");
        QTest::newRow("Speichern, Hebrew")
            << QStringLiteral("Satz_Speichern") << QStringLiteral("שלום");
        QTest::newRow("Neu, ą") << QStringLiteral("Satz_Neu") << QStringLiteral("ą");
    }
    void nichtSpeicherbarBehaeltForm() {
        QFETCH(QString, knopf);
        QFETCH(QString, beschreibung);
        Fenster f;
        f.oeffne(m_pfad);
        // The window has to be active, or QApplication::focusWidget() would not report the field
        // that received the focus.
        QVERIFY(f.aktivieren());
        f.waehle(zeileVon(f, QStringLiteral("Zange"), 4));
        const QByteArray vorher = lies(m_pfad);
        f.tippe("Beschreibung", beschreibung);
        f.tippe("LagerOrt", QStringLiteral("Keller neu"));
        // Taken after both changes and before the click, so the comparison below covers LagerOrt
        // as well as the field that was refused.
        const SatzTexte getippt = f.form();
        f.klick(knopf.toLatin1().constData());
        QCOMPARE(lies(m_pfad), vorher);
        QCOMPARE(f.status(0), QStringLiteral(" Zeichen nicht speicherbar in Beschreibung!"));
        QCOMPARE(f.form(), getippt);
        QCOMPARE(QApplication::focusWidget(), f.finde<QWidget>("Beschreibung"));
        // This refusal is told by the status bar and the focus alone; no dialog may appear.
        QVERIFY(f.dialoge->gezeigt.isEmpty());
    }

    // Typing or pasting into a full description anywhere refuses what does not fit and never
    // drops text from elsewhere in the field.
    void volleBeschreibungVerliertNichts() {
        // 245 + 10 characters fill the 255 places exactly, while the second text has 251 and
        // leaves four. The distinct ending shows at once if text were pushed out at the end.
        // Inside this test the name voll hides the helper function of the same name.
        const QString voll = QString(245, QChar(0xE4)) + QStringLiteral("ENDE-12345");
        const QString fast = QString(241, QChar(0xE4)) + QStringLiteral("ENDE-12345");
        schreibe(m_pfad, bytes({satz({QStringLiteral("K"), QStringLiteral("Voll"), voll}),
                                satz({QStringLiteral("K"), QStringLiteral("Fast"), fast})}));
        Fenster f;
        f.oeffne(m_pfad);
        QVERIFY(f.aktivieren());
        auto* feld = f.finde<QTextEdit>("Beschreibung");
        // Reads the file anew at each call, so it sees what the last save wrote. It takes the
        // record number, 0 for Voll and 1 for Fast, not the list row.
        const auto beschreibungAufPlatte = [&](int nummer) {
            TSatz s;
            std::memcpy(&s, lies(m_pfad).constData() + nummer * 423, sizeof s);
            return feldText(s, Feld::Beschreibung);
        };

        f.waehle(int(f.objekte().indexOf(QStringLiteral("Voll"))));
        feld->setFocus();
        // The cursor goes to the very start, so that text which got in would have to push the
        // ending out. Typing, pasting and Return are then tried in turn, and none may change the
        // field.
        QTest::keyClick(feld, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(feld, QStringLiteral("NEU "));
        QApplication::clipboard()->setText(QStringLiteral("mehr"));
        QTest::keyClick(feld, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(feld, Qt::Key_Return);
        QCOMPARE(f.text("Beschreibung"), voll);
        f.klick("Satz_Speichern");
        QCOMPARE(beschreibungAufPlatte(0), voll);

        // Four places left: a paste keeps its leading part that fits, the rest stays whole.
        f.waehle(int(f.objekte().indexOf(QStringLiteral("Fast"))));
        feld->setFocus();
        QTest::keyClick(feld, Qt::Key_Home, Qt::ControlModifier);
        QApplication::clipboard()->setText(QStringLiteral("WXYZ12"));
        QTest::keyClick(feld, Qt::Key_V, Qt::ControlModifier);
        // Of the six pasted characters only WXYZ fits: 251 + 4 = 255. The 12 is dropped, not the
        // end of the old text.
        QCOMPARE(f.text("Beschreibung"), QStringLiteral("WXYZ") + fast);
        f.klick("Satz_Speichern");
        QCOMPARE(beschreibungAufPlatte(1), QStringLiteral("WXYZ") + fast);
    }

    // Line breaks are stored as CR LF; a description saved unchanged keeps its bytes, also the
    // lone line breaks of a foreign file; a line break counts two against the capacity.
    void zeilenumbrueche() {
        schreibe(m_pfad,
                 bytes({satz({QStringLiteral("K"), QStringLiteral("Crlf"),
                              QStringLiteral("zeile1\r\nzeile2")}),
                        satz({QStringLiteral("K"), QStringLiteral("Lf"), QStringLiteral("a\nb")}),
                        satz({QStringLiteral("K"), QStringLiteral("Lang"),
                              QString(254, QLatin1Char('x'))})}));
        Fenster f;
        f.oeffne(m_pfad);
        QVERIFY(f.aktivieren());
        auto* feld = f.finde<QTextEdit>("Beschreibung");
        // Cuts the description out of the raw record: it starts at offset 62 with a length byte,
        // followed by up to 255 bytes of text. The cast to quint8 is needed because a length above
        // 127 would turn negative where char is signed. Working on bytes keeps CR LF and a lone LF
        // apart, which the form's text does not.
        const auto beschreibungsBytes = [&](int nummer) {
            const QByteArray b = lies(m_pfad).mid(nummer * 423 + 62, 256);
            return b.mid(1, quint8(b.at(0)));
        };

        f.waehle(int(f.objekte().indexOf(QStringLiteral("Crlf"))));
        // The form shows a stored CR LF as a single \n, so the two kinds of line break look alike
        // there.
        QCOMPARE(f.text("Beschreibung"), QStringLiteral("zeile1\nzeile2"));
        f.klick("Satz_Speichern");
        QCOMPARE(beschreibungsBytes(0), QByteArray("zeile1\r\nzeile2"));

        f.waehle(int(f.objekte().indexOf(QStringLiteral("Lf"))));
        // Nothing was typed, so the lone LF must come back as it was and not be turned into CR LF.
        f.klick("Satz_Speichern");
        QCOMPARE(beschreibungsBytes(1), QByteArray("a\nb"));
        // Changed by typing: every line break of the field becomes CR LF.
        f.waehle(int(f.objekte().indexOf(QStringLiteral("Lf"))));
        feld->setFocus();
        QTest::keyClick(feld, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(feld, Qt::Key_Return);
        QTest::keyClicks(feld, QStringLiteral("c"));
        f.klick("Satz_Speichern");
        // The old lone LF between a and b is converted along with the new one: typing makes the
        // whole field count as changed.
        QCOMPARE(beschreibungsBytes(1), QByteArray("a\r\nb\r\nc"));

        // 254 characters leave room for one more, not for a line break.
        f.waehle(int(f.objekte().indexOf(QStringLiteral("Lang"))));
        feld->setFocus();
        QTest::keyClick(feld, Qt::Key_End, Qt::ControlModifier);
        // Return would need two places, 254 + 2 = 256, and is refused.
        QTest::keyClick(feld, Qt::Key_Return);
        QCOMPARE(f.text("Beschreibung"), QString(254, QLatin1Char('x')));
        // The y takes the last place, number 255, and the z is refused.
        QTest::keyClicks(feld, QStringLiteral("yz"));
        QCOMPARE(f.text("Beschreibung"), QString(254, QLatin1Char('x')) + QLatin1Char('y'));
    }

    // Tabs and line breaks pasted into a one-line field become single blanks.
    void einzeiligEingefuegt() {
        Fenster f;
        f.oeffne(m_pfad);
        QVERIFY(f.aktivieren());
        f.waehle(zeileVon(f, QStringLiteral("Zange"), 4));
        auto* kategorie = f.finde<QLineEdit>("Kategorie");
        kategorie->setFocus();
        kategorie->selectAll();
        QApplication::clipboard()->setText(QStringLiteral("Zeile A\tTab\r\nZeile B\nC"));
        QTest::keyClick(kategorie, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(kategorie->text(), QStringLiteral("Zeile A Tab Zeile B C"));
        f.klick("Satz_Speichern");
        // Hex 15 is the length 21, the number of characters left after each tab or line break, CR
        // LF included, has become one blank. With the length byte that makes the 22 bytes compared
        // here.
        QCOMPARE(lies(m_pfad).mid(4 * 423, 22), QByteArray("\x15Zeile A Tab Zeile B C"));
        QVERIFY(!f.baum().contains(QLatin1Char('\n')));
    }

    // A paste that does not fit its field is cut, and the status bar says how much was kept.
    void gekuerzterEinfuegeText() {
        Fenster f;
        f.oeffne(m_pfad);
        QVERIFY(f.aktivieren());
        f.waehle(zeileVon(f, QStringLiteral("Zange"), 4));
        auto* zustand = f.finde<QLineEdit>("Zustand");
        zustand->setFocus();
        zustand->selectAll();
        // Long enough that the message has to group its digits: 1540 appears as 1.540, in the
        // German way.
        QApplication::clipboard()->setText(QString(1540, QLatin1Char('x')));
        QTest::keyClick(zustand, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(zustand->text(), QString(15, QLatin1Char('x')));
        QCOMPARE(
            f.status(0),
            QStringLiteral(" Eingefügter Text gekürzt: 15 von 1.540 Zeichen passen in Zustand"));

        // The description too, where a line break takes two of its 255 places.
        auto* beschreibung = f.finde<QTextEdit>("Beschreibung");
        beschreibung->setFocus();
        beschreibung->selectAll();
        QApplication::clipboard()->setText(QStringLiteral("ab\ncd") +
                                           QString(260, QLatin1Char('x')));
        QTest::keyClick(beschreibung, Qt::Key_V, Qt::ControlModifier);
        // The pasted text has 5 + 260 = 265 characters. "ab", the line break and "cd" use 2 + 2 +
        // 2 = 6 places, which leaves 249 for the x. The message counts characters and not places,
        // so it reports 5 + 249 = 254 kept.
        QCOMPARE(f.text("Beschreibung"), QStringLiteral("ab\ncd") + QString(249, QLatin1Char('x')));
        QCOMPARE(f.status(0), QStringLiteral(" Eingefügter Text gekürzt: 254 von 265 Zeichen "
                                             "passen in Beschreibung"));
    }

    // The keys of every desktop program: F1, Ctrl+O, Ctrl+P, Ctrl+F, Ctrl+T, Enter in the search
    // field, and Ctrl+Z for Rückgängig unless a text field takes it for its own typing.
    void tastenkuerzel() {
        Fenster f;
        f.oeffne(m_pfad);
        QVERIFY(f.aktivieren());
        QListView* liste = f.finde<QListView>("ListBoxObjekt");
        liste->setFocus();
        // No answer is queued for the dialog, so it counts as cancelled, and the status text
        // proves that the key opened it.
        QTest::keyClick(liste, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen")); // the open dialog came
        f.dialoge->gezeigt.clear();
        QTest::keyClick(liste, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(f.dialoge->vorschauPdfs.size(), 1u);

        QTest::keyClick(liste, Qt::Key_F, Qt::ControlModifier);
        QLineEdit* suche = f.finde<QLineEdit>("EditSuchText");
        QVERIFY(suche->hasFocus());
        QTest::keyClicks(suche, QStringLiteral("zange"));
        QTest::keyClick(suche, Qt::Key_Return);
        QCOMPARE(f.status(0), QStringLiteral(" Suche gewählt"));
        // The search ignores case: typing zange finds Zange. The filtered list then has one row,
        // which is the row 0 chosen below.
        QCOMPARE(f.objekte(), QStringList{QStringLiteral("Zange")});

        // Typing in a field is taken back by the field; the record's save by Rückgängig.
        f.waehle(0);
        auto* preis = f.finde<QLineEdit>("Preis");
        preis->setFocus();
        const QString vorher = preis->text();
        QTest::keyClicks(preis, QStringLiteral("9"));
        // The focus is in Preis, so the key takes back only the typed 9.
        QTest::keyClick(preis, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(preis->text(), vorher);
        QTest::keyClicks(preis, QStringLiteral("9"));
        f.klick("Satz_Speichern");
        const QByteArray gespeichert = lies(m_pfad);
        // Even after a save the focused field takes the key for itself, so the file must stay as
        // it was saved.
        QTest::keyClick(preis, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(lies(m_pfad), gespeichert);
        // The list has no typing to take back, so with the focus here the same key reaches
        // Rückgängig.
        liste->setFocus();
        QTest::keyClick(liste, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.status(0), QStringLiteral(" rückgängig gemacht"));

        // The help cannot be shown in this setup, so the error dialog serves as proof that F1 was
        // handled.
        QTest::keyClick(liste, Qt::Key_F1);
        QCOMPARE(f.dialoge->gezeigt.last(),
                 QStringLiteral("Fehler: Fehler beim Anzeigen Hilfe ORV"));

        // The table window must not exist before the key is pressed, or finding it afterwards
        // would prove nothing.
        QVERIFY(!f.w->findChild<QWidget*>(QStringLiteral("TabellenFenster")));
        QTest::keyClick(liste, Qt::Key_T, Qt::ControlModifier);
        auto* tabelle = f.w->findChild<QWidget*>(QStringLiteral("TabellenFenster"));
        QVERIFY(tabelle && tabelle->isVisible());
    }

    // After a search from the keyboard the focus stays in the search field.
    void fokusNachSuche() {
        Fenster f;
        f.oeffne(m_pfad);
        QVERIFY(f.aktivieren());
        auto* such = f.finde<QLineEdit>("EditSuchText");
        such->setFocus();
        such->selectAll();
        QTest::keyClicks(such, QStringLiteral("Hammer"));
        auto* knopf = f.finde<QPushButton>("ButtonSuche");
        QTest::keyClick(such, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), knopf);
        // A search switches the button off, and Qt moves the focus away from a widget that is
        // disabled. The focus therefore has to be put back into the search field on purpose.
        QTest::keyClick(knopf, Qt::Key_Space);
        QCOMPARE(f.status(0), QStringLiteral(" Suche gewählt"));
        QCOMPARE(QApplication::focusWidget(), such);
    }

    // Round trip with long fields: shown and saved without a change, the record must be the same
    // byte for byte. The date has to be the current day, since saving writes that into the record
    // anyway. The price has 14 characters, so left(15) keeps all of it.
    void volleFelderUnveraendert() {
        const SatzTexte t{QString(30, QLatin1Char('k')),
                          QStringLiteral("Ö") + QString(29, QLatin1Char('o')),
                          QString(255, QLatin1Char('b')),
                          QString(30, QLatin1Char('v')),
                          QString(15, QLatin1Char('z')),
                          QString(30, QLatin1Char('l')),
                          QStringLiteral("999.999.999,99").left(15),
                          heute()};
        // The braces zero the whole record. That matters because the final comparison covers all
        // 423 bytes, including those behind the end of a shorter text.
        TSatz s{};
        for (std::size_t i = 0; i < FeldAnzahl; ++i)
            QVERIFY(setzeFeld(s, Feld(i), t[i]));
        schreibe(m_pfad, bytes(s));
        Fenster f;
        f.oeffne(m_pfad);
        f.dialoge->gezeigt.clear();
        f.waehle(0);
        QCOMPARE(f.form(), t);
        f.klick("Satz_Speichern");
        QCOMPARE(lies(m_pfad), bytes(s));
    }

    void gleicheObjektnamen() {
        QByteArray datei;
        // Thirteen records are needed to get a two-digit number: as text, ~~~12 sorts before ~~~3,
        // so the first Zange in the list is not the one with the lowest number.
        for (int i = 0; i < 13; ++i)
            datei += bytes(voll(QStringLiteral("K"), i == 3 || i == 12 ? QStringLiteral("Zange")
                                                                       : QStringLiteral("Feile")));
        schreibe(m_pfad, datei);
        Fenster f;
        f.oeffne(m_pfad);
        // Record 12's entry comes before record 3's; the written one stays current all the same,
        // so that the next command acts on the record the user chose.
        f.waehle(zeileVon(f, QStringLiteral("Zange"), 12));
        f.tippe("Zustand", QStringLiteral("neu"));
        f.klick("Satz_Speichern");
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(12));
        QCOMPARE(f.text("Zustand"), QStringLiteral("neu"));
        // Zustand starts at offset 349 of the record, with the length 3 in front of its text.
        QCOMPARE(lies(m_pfad).mid(12 * 423 + 349, 4), QByteArray("\x03neu"));
    }

    // The name contains a blank, so finding the record again after the write must not stop at the
    // first blank of the list entry.
    void objektMitLeerzeichenWirdWiedergefunden() {
        Fenster f;
        f.oeffne(m_pfad);
        f.waehle(zeileVon(f, QStringLiteral("Akku Bohrer"), 1));
        f.tippe("Verwendung", QStringLiteral("Bohren"));
        f.klick("Satz_Speichern");
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(1));
        QCOMPARE(f.text("Verwendung"), QStringLiteral("Bohren"));
        QVERIFY(f.dialoge->gezeigt.isEmpty());
    }

    void loeschenMarkiert() {
        Fenster f;
        f.oeffne(m_pfad);
        f.waehle(zeileVon(f, QStringLiteral("Säge"), 2));
        const QByteArray vorher = lies(m_pfad);

        // With no answer queued the question counts as declined, so this first click must leave
        // the file and the button as they were.
        f.klick("Satz_Loeschen");
        QCOMPARE(f.dialoge->gezeigt,
                 QStringList{
                     QStringLiteral("Frage: Soll der selektierte Satz wirklich gelöscht werden?")});
        QCOMPARE(f.status(0), QStringLiteral(" Dialog abgebrochen"));
        QCOMPARE(lies(m_pfad), vorher);
        QVERIFY(f.an("Satz_Loeschen"));

        // Typed changes are not written; only the first four bytes change.
        f.tippe("Beschreibung", QStringLiteral("getippt"));
        f.dialoge->antworten.push_back(true);
        f.klick("Satz_Loeschen");
        QByteArray erwartet = vorher;
        // Only the category of record 2 is overwritten, by the length 3 and ~L~. The record keeps
        // its place and the file its size, so the records behind it keep their numbers, as the
        // entry of Zange with number 4 shows below.
        erwartet.replace(2 * 423, 4, QByteArray("\x03~L~", 4));
        QCOMPARE(lies(m_pfad), erwartet);
        QCOMPARE(f.status(0), QStringLiteral(" Satz gelöscht"));
        // The last record of its category: the category is gone.
        QVERIFY(!f.kombi().contains(QStringLiteral("Garten")));
        QVERIFY(!f.baum().contains(QStringLiteral("Garten")));
        QVERIFY(!f.objekte().contains(QStringLiteral("Säge")));
        QVERIFY(f.liste().contains(QStringLiteral("Zange") + QString(82, QLatin1Char(' ')) +
                                   QStringLiteral("~~~4")));
        QVERIFY(f.an("Satz_Neu") && !f.an("Satz_Loeschen") && !f.an("Satz_Speichern"));
        // No record is current after deleting, so the form is back to its placeholder texts and
        // the typed description is gone.
        QCOMPARE(f.text("Beschreibung"), QStringLiteral("Beschreibung"));
    }

    void kategorieWaehlen() {
        Fenster f;
        f.oeffne(m_pfad);
        QComboBox* c = f.finde<QComboBox>("ComboBoxKategorie");
        c->setCurrentIndex(int(f.kombi().indexOf(QStringLiteral("Werkzeug"))));
        // setCurrentIndex() does not send activated(), which Qt reserves for choices made by the
        // user, so the test sends it itself.
        Q_EMIT c->activated(c->currentIndex());
        // Zange is not listed because its category is spelled werkzeug: categories are compared
        // with case. For the same reason the status bar counts three categories, Garten, Werkzeug
        // and werkzeug.
        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Akku Bohrer"), QStringLiteral("Hammer"),
                                           QStringLiteral("Hammer")}));
        QCOMPARE(f.status(0), QStringLiteral(" Kategorie gewählt"));
        QCOMPARE(f.finde<QLabel>("PanelOverKategorie")->text(), QStringLiteral("Werkzeug"));
        QCOMPARE(f.kombi().size(), 4);
        QVERIFY(f.status(1).endsWith(QStringLiteral("[Sätze:3, Kategorien:3]")));
        // A write lists every record again.
        f.waehle(0);
        f.klick("Satz_Speichern");
        // The filter to three records does not outlast the save: all five are listed again.
        QCOMPARE(f.liste().size(), 5);
    }

    void suche() {
        Fenster f;
        f.oeffne(m_pfad);
        QLineEdit* e = f.finde<QLineEdit>("EditSuchText");
        QVERIFY(!f.an("ButtonSuche"));
        // A click into the field searches for what it holds.
        QTest::mouseClick(e, Qt::LeftButton);
        QCOMPARE(f.status(0), QStringLiteral(" Suche gewählt"));
        QVERIFY(f.liste().isEmpty());
        QCOMPARE(f.finde<QLabel>("PanelOverKategorie")->text(), QStringLiteral("SuchText"));

        f.status(0);
        e->setText(QStringLiteral("HAMMER"));
        QVERIFY(f.an("ButtonSuche"));
        QCOMPARE(f.status(0), QStringLiteral(" SuchText geändert"));
        e->setText(QStringLiteral("ä"));
        f.klick("ButtonSuche");
        QCOMPARE(f.objekte(), QStringList{QStringLiteral("Säge")});
        // A finished search switches the button off until the text changes, so every further
        // search below sets a new text first.
        QVERIFY(!f.an("ButtonSuche"));
        QCOMPARE(f.kombi().size(), 4);

        e->setText(QString());
        QVERIFY(!f.an("ButtonSuche"));
        // Emptying the field switches the button off but leaves the status text of the last search
        // standing.
        QCOMPARE(f.status(0), QStringLiteral(" Suche gewählt"));
        e->setText(QStringLiteral("hammer"));
        f.klick("ButtonSuche");
        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Hammer"), QStringLiteral("Hammer")}));
        // The word has no special meaning here. It is searched like other text, and no record
        // contains it.
        e->setText(QStringLiteral("Alles"));
        f.klick("ButtonSuche");
        QVERIFY(f.liste().isEmpty());
    }

    void baumKlick() {
        Fenster f;
        f.oeffne(m_pfad);
        QTreeView* baum = f.finde<QTreeView>("Baum");
        const QAbstractItemModel* m = baum->model();
        QModelIndex werkzeug;
        for (int i = 0; i < m->rowCount(); ++i)
            if (m->index(i, 0).data().toString() == QStringLiteral("Werkzeug"))
                werkzeug = m->index(i, 0);
        QVERIFY(werkzeug.isValid());
        // Child rows have no rectangle to click on while their parent is collapsed.
        baum->expand(werkzeug);
        // These indexes are valid only as long as the tree's model is not rebuilt. They are last
        // used before the search and the new listing at the end of the test.
        QModelIndex hammer;
        QModelIndex akku;
        for (int j = 0; j < m->rowCount(werkzeug); ++j) {
            const QString t = m->index(j, 0, werkzeug).data().toString();
            if (t == QStringLiteral("Hammer"))
                hammer = m->index(j, 0, werkzeug);
            if (t == QStringLiteral("Akku Bohrer"))
                akku = m->index(j, 0, werkzeug);
        }
        // An object shared by two records: both shown in list order, the last stays.
        klickeBaum(baum, baum->visualRect(hammer).center());
        // Hammer is held by records 0 and 3, so the one shown last is number 3.
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(3));
        QCOMPARE(f.text("Objekt"), QStringLiteral("Hammer"));
        QCOMPARE(f.status(0), QStringLiteral(" Satz angezeigt"));
        // A name with a blank is found by its whole name.
        klickeBaum(baum, baum->visualRect(akku).center());
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(1));
        // A category node shows nothing.
        f.tippe("Objekt", QStringLiteral("getippt"));
        klickeBaum(baum, baum->visualRect(werkzeug).center());
        QCOMPARE(f.text("Objekt"), QStringLiteral("getippt"));

        // With an empty list the click first lists everything again.
        f.finde<QLineEdit>("EditSuchText")->setText(QStringLiteral("nirgends"));
        f.klick("ButtonSuche");
        QVERIFY(f.liste().isEmpty());
        klickeBaum(baum, QPoint(150, 390));
        QCOMPARE(f.liste().size(), 5);
        QVERIFY(f.dialoge->gezeigt.isEmpty());
    }

    void fremdErsetzteDateiWirdNichtUeberschrieben() {
        Fenster f;
        f.oeffne(m_pfad);
        f.waehle(zeileVon(f, QStringLiteral("Säge"), 2));
        // Another program compacts the file behind ORV's back: record numbers move.
        const QByteArray fremd =
            bytes({voll(QStringLiteral("Garten"), QStringLiteral("Säge")),
                   voll(QStringLiteral("Werkzeug"), QStringLiteral("Hammer"))});
        const QString neu = m_dir->filePath(QStringLiteral("fremd.orb"));
        schreibe(neu, fremd);
        // QFile::rename() does not replace an existing file, so the old one has to go first. The
        // path then leads to a different file from the one that was opened.
        QVERIFY(QFile::remove(m_pfad));
        QVERIFY(QFile::rename(neu, m_pfad));

        f.tippe("Beschreibung", QStringLiteral("meine Notiz"));
        f.klick("Satz_Speichern");
        QCOMPARE(lies(m_pfad), fremd);
        QCOMPARE(f.dialoge->gezeigt.size(), 1);
        QVERIFY(f.dialoge->gezeigt.at(0).startsWith(QStringLiteral("Information: Die Datei ") +
                                                    m_pfad));
        // The typed text stays in the form although nothing was written, so the user does not lose
        // it, while the list already shows the two records of the new file.
        QCOMPARE(f.text("Beschreibung"), QStringLiteral("meine Notiz"));
        QCOMPARE(f.status(0), QStringLiteral(" nicht gespeichert"));
        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Hammer"), QStringLiteral("Säge")}));

        // After the new reading the same record is saved at its new number.
        f.waehle(1);
        f.tippe("Beschreibung", QStringLiteral("meine Notiz"));
        f.klick("Satz_Speichern");
        // Row 1 is Säge, now record 0, so its description is at offset 62 of the file. Hex 0b is
        // the length 11 of the new text.
        QCOMPARE(lies(m_pfad).mid(62, 12), QByteArray("\x0bmeine Notiz"));

        // Marking deleted is refused the same way.
        f.waehle(0);
        // Row 0 is Hammer, record 1. Cutting the file to 423 bytes leaves only record 0, so the
        // chosen record no longer exists when Loeschen runs.
        QVERIFY(QFile::resize(m_pfad, 423));
        f.dialoge->antworten.push_back(true);
        f.klick("Satz_Loeschen");
        QCOMPARE(lies(m_pfad).size(), 423);
        // A deletion mark would put the length 3 here; the intact category Garten has 6.
        QVERIFY(lies(m_pfad).at(0) != 3);
        QCOMPARE(f.status(0), QStringLiteral(" nicht gelöscht"));
    }

    // Another program writes the file anew in place, as cp does: same inode, same length, but
    // the records one place down. The shown record's bytes no longer match: nothing is written.
    void fremdUeberschriebeneDateiWirdNichtUeberschrieben() {
        // Record i holds Objekt0i in the old content and the next higher name in the new one. Both
        // are 8 * 423 bytes long, so the size gives no hint of the change, and record 4 now holds
        // Objekt05 instead of Objekt04.
        QByteArray alt;
        QByteArray fremd;
        for (int i = 0; i < 8; ++i)
            alt += bytes(voll(QStringLiteral("K"), QStringLiteral("Objekt0%1").arg(i)));
        for (int i = 1; i < 9; ++i)
            fremd += bytes(voll(QStringLiteral("K"), QStringLiteral("Objekt0%1").arg(i)));
        schreibe(m_pfad, alt);
        Fenster f;
        f.oeffne(m_pfad);
        f.waehle(zeileVon(f, QStringLiteral("Objekt04"), 4));
        QCOMPARE(f.text("Objekt"), QStringLiteral("Objekt04"));
        {
            // The inner block closes the file, so everything is written out before the save is
            // tried.
            QFile datei(m_pfad); // truncates and writes the same inode
            QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(datei.write(fremd), fremd.size());
        }
        f.tippe("Objekt", QStringLiteral("Geaendert"));
        f.klick("Satz_Speichern");
        QCOMPARE(lies(m_pfad), fremd);
        QCOMPARE(f.text("Objekt"), QStringLiteral("Geaendert"));
        QCOMPARE(f.status(0), QStringLiteral(" nicht gespeichert"));
        QCOMPARE(f.dialoge->gezeigt.size(), 1);
        QVERIFY(f.dialoge->gezeigt.at(0).contains(QStringLiteral("von einem anderen Programm")));

        // Marking deleted after such a rewrite is refused the same way.
        f.waehle(zeileVon(f, QStringLiteral("Objekt04"), 3));
        // The first three records stay as they are. From record 3 on the old content returns, so
        // the chosen Objekt04 is replaced by Objekt03 while the file length stays the same.
        schreibe(m_pfad, fremd.left(3 * 423) + alt.mid(3 * 423)); // record 3 is Objekt03 again
        const QByteArray jetzt = lies(m_pfad);
        f.dialoge->antworten.push_back(true);
        f.klick("Satz_Loeschen");
        QCOMPARE(lies(m_pfad), jetzt);
        QCOMPARE(f.status(0), QStringLiteral(" nicht gelöscht"));
    }

    // No file is opened: the limit belongs to the input field and applies before there is a
    // record.
    void beschreibungHoechstens255() {
        Fenster f;
        f.tippe("Beschreibung", QString(300, QLatin1Char('x')));
        QCOMPARE(f.text("Beschreibung").size(), 255);
    }
};

// Supplies main() with a QApplication and runs the private slots. The .moc include below is needed
// because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(TestSatzBearbeitung)
#include "tst_satzbearbeitung.moc"
