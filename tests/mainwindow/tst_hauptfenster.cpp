/*
 * Drives the main window through the fixture and compares what a user would see: texts, enabled
 * controls, geometry, menus, lists and dialogs. A typical test writes a record file with satz and
 * bytes, makes its own Fenster, opens the file, then clicks or types by object name. Dialog texts
 * collect in f.dialoge->gezeigt, and answers are taken from antworten, so an answer has to be
 * queued before the action that asks for it. Window state is fresh in each test, while the
 * temporary folder is shared by the whole class.
 */
#include "Fenster.h"
#include "catalogue/Preis.h"
#include "mainwindow/Anwendung.h"
#include "mainwindow/TInfoForm.h"

#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

using namespace fixture;

class TestHauptfenster : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The folder goes away with the test object, not after each test, so file names must differ
    // between tests; startMitDatei, for one, needs fehlt.orb to be absent.
    QString pfad(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() { Anwendung::einrichten(*qApp); }

    // A file named on the command line opens as Öffnen opens the file chosen in its dialog.
    void startMitDatei() {
        const QString da = pfad(QStringLiteral("da.orb"));
        schreibe(da, bytes(satz(QStringLiteral("K"), QStringLiteral("Hammer"))));
        Fenster f;
        f.w->oeffnen(da);
        QCOMPARE(f.status(0), QStringLiteral(" Datei geöffnet"));
        QCOMPARE(f.objekte(), QStringList{QStringLiteral("Hammer")});

        const QString fehlt = pfad(QStringLiteral("fehlt.orb"));
        // The yes has to be queued before oeffnen, because the question is asked and answered
        // inside that call.
        f.dialoge->antworten.push_back(true);
        f.w->oeffnen(fehlt);
        QCOMPARE(f.dialoge->gezeigt.last(),
                 QStringLiteral("Frage: Datei existiert nicht!\n\nSoll Datei: ") + fehlt +
                     QStringLiteral(" erzeugt werden?"));
        QCOMPARE(f.status(0), QStringLiteral(" Datei erzeugt"));
        QVERIFY(QFileInfo::exists(fehlt));
    }

    // The status bar is one for assistive technology too, with its three panels.
    void statusLeisteIstStatusLeiste() {
        Fenster f;
        QWidget* leiste = f.finde<QWidget>("StatusBar");
        QVERIFY(qobject_cast<QStatusBar*>(leiste));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(leiste);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::StatusBar);
        QCOMPARE(f.finde<QWidget>("StatusPanel1")->geometry(), QRect(220, 2, 428, 24));
    }

    void startZustand() {
        Fenster f;
        QCOMPARE(f.w->windowTitle(), QStringLiteral("   OrvalundSystem (ORV)"));
        QCOMPARE(qApp->applicationDisplayName(), QStringLiteral("OrvalundSystem (ORV)"));
        QCOMPARE(f.w->centralWidget()->size(), QSize(754, 532));
        QVERIFY(!(f.w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.w->windowFlags() & Qt::WindowMinimizeButtonHint);
        // Equal minimum and maximum sizes fix the window's size, which goes with the absent
        // maximize button.
        QCOMPARE(f.w->minimumSize(), f.w->maximumSize());

        QCOMPARE(f.status(0), QStringLiteral(" Programm gestartet"));
        QCOMPARE(f.status(1), QStringLiteral(" keine Datei gewählt"));
        QVERIFY(QRegularExpression(QStringLiteral("^ StartZeit: \\d\\d:\\d\\d:\\d\\d$"))
                    .match(f.status(2))
                    .hasMatch());

        for (const char* aus :
             {"SpeedButtonSpeichern", "SpeedButtonSpeichernUnter", "SpeedButtonLoeschen",
              "SpeedButtonSummeGesamt", "Baum", "EditSuchText", "ButtonSuche", "Satz_Neu",
              "Satz_Speichern", "Satz_Loeschen"})
            QVERIFY2(!f.an(aus), aus);
        for (const char* ein :
             {"SpeedButtonNeu", "SpeedButtonOeffnen", "SpeedButtonHilfe", "SpeedButtonInfo",
              "SpeedButtonBeenden", "ListBoxObjekt", "ComboBoxKategorie", "Kategorie", "Datum"})
            QVERIFY2(f.an(ein), ein);
        for (const char* aus : {"Speichern", "SpeichernUnter", "Loeschen", "Summegesamt"})
            QVERIFY2(!f.finde<QAction>(aus)->isEnabled(), aus);
        for (const char* option : {"Ikons", "Volltextsuche", "StatusZeile"})
            QVERIFY(f.finde<QAction>(option)->isChecked());

        // Without a file the fields show captions as their text. The extra parentheses keep the
        // commas inside the braces from separating macro arguments.
        QCOMPARE(f.form(), (SatzTexte{QStringLiteral("Kategorie"), QStringLiteral("Objekt"),
                                      QStringLiteral("Beschreibung"), QStringLiteral("Verwendung"),
                                      QStringLiteral("Zustand"), QStringLiteral("Lagerort"),
                                      QStringLiteral("Preis"), QStringLiteral("Datum")}));
        QCOMPARE(f.finde<QComboBox>("ComboBoxKategorie")->count(), 0);
        // With no items in the list, currentText can come only from the edit field, so the two
        // checks together show that Alles is text here and not an entry.
        QCOMPARE(f.finde<QComboBox>("ComboBoxKategorie")->currentText(), QStringLiteral("Alles"));
        QCOMPARE(f.finde<QLabel>("PanelOverKategorie")->text(), QStringLiteral("Alles"));
        QCOMPARE(f.finde<QToolButton>("SpeedButtonSummeGesamt")->text(), QStringLiteral("gesamt:"));
        QCOMPARE(f.text("EditSuchText"), QStringLiteral("SuchText"));
        QVERIFY(f.w->InfoForm() && !f.w->InfoForm()->isVisible());
    }

    void layoutUndHinweise() {
        Fenster f;
        // One expected row: object name, geometry relative to the parent widget, and tooltip in
        // UTF-8. An empty string means that the control must have no tooltip.
        struct Soll {
            const char* name;
            QRect ort;
            const char* hinweis;
        };
        // The numbers also have to agree with startZustand: the status bar starts at 506 and is 26
        // high, so it ends at 532, the height expected there of the central widget.
        const Soll soll[] = {
            {"ListBoxObjekt", {216, 144, 193, 249}, ""},
            {"ComboBoxKategorie", {216, 88, 209, 21}, "Auswahl Kategorie"},
            {"PanelOverKategorie", {216, 88, 193, 25}, "gewählte Kategorie"},
            {"Beschreibung", {544, 160, 193, 121}, ""},
            {"Datum", {664, 424, 73, 21}, ""},
            {"Satz_Loeschen", {656, 464, 81, 25}, "Satz löschen aus Datei"},
            {"Baum", {16, 88, 185, 401}, ""},
            {"PanelVolltextsuche", {216, 408, 193, 81}, "Volltextsuche"},
            {"ButtonSuche", {56, 56, 75, 17}, "Suche in Datei"},
            {"StatusBar", {0, 506, 754, 26}, "StatusZeile"},
            {"SpeedButtonSummeGesamt", {216, 8, 143, 22}, ""},
            {"SpeedButtonBeenden", {720, 8, 23, 22}, "Datei Beenden"},
            {"PanelPreis",
             {440, 424, 97, 17},
             "Preis wird in \"Summe gesamt\" als Zahl mit zwei Kommastellen interpretiert!"},
        };
        for (const Soll& s : soll) {
            QWidget* w = f.finde<QWidget>(s.name);
            QCOMPARE(w->geometry(), s.ort);
            QCOMPARE(w->toolTip(), QString::fromUtf8(s.hinweis));
        }
        // The panel over the combo box leaves only its 16-pixel button free and lies on top.
        QWidget* panel = f.finde<QWidget>("PanelOverKategorie");
        QWidget* kombi = f.finde<QWidget>("ComboBoxKategorie");
        // QRect::right() is left + width - 1, so this is (216 + 209 - 1) - (216 + 193 - 1) = 424 -
        // 408 = 16.
        QCOMPARE(kombi->geometry().right() - panel->geometry().right(), 16);
        const QObjectList kinder = f.w->centralWidget()->children();
        // Qt stacks siblings in the order of the child list, the later one on top. Creating the
        // combo box after the panel, or raising it, would cover the panel.
        QVERIFY(kinder.indexOf(panel) > kinder.indexOf(kombi));

        // Keyboard order through the controls that take focus.
        const char* reihe[] = {"ListBoxObjekt", "ComboBoxKategorie",
                               "EditSuchText",  "ButtonSuche",
                               "Kategorie",     "Objekt",
                               "Beschreibung",  "Verwendung",
                               "Zustand",       "LagerOrt",
                               "Preis",         "Datum",
                               "Satz_Neu",      "Satz_Speichern",
                               "Satz_Loeschen", "Baum"};
        // Compares neighbours, hence the bound i + 1: 16 names give 15 pairs, and the step from
        // Baum back to the start is not checked.
        for (std::size_t i = 0; i + 1 < std::size(reihe); ++i) {
            QWidget* w = f.finde<QWidget>(reihe[i]);
            QWidget* n = w->nextInFocusChain();
            // The focus chain is a ring that also holds widgets Tab does not reach, and these are
            // skipped, as are children of w such as an inner edit field. Enabled state is not
            // looked at, so controls that are disabled without a file take part too. Coming back
            // to w ends the loop, and the name comparison then fails instead of the test hanging.
            while (n != w && (!(n->focusPolicy() & Qt::TabFocus) || w->isAncestorOf(n)))
                n = n->nextInFocusChain();
            QCOMPARE(n->objectName(), QLatin1String(reihe[i + 1]));
        }
    }

    void menueUndZugaenglichkeit() {
        Fenster f;
        // actions() returns separators too, so the names are compared with them in place; an
        // added, moved or unnamed action makes the test fail.
        const QList<QAction*> datei = f.w->findChild<QMenu*>(QStringLiteral("Datei"))->actions();
        QStringList namen;
        for (QAction* a : datei)
            namen << a->objectName();
        QCOMPARE(namen, (QStringList{QStringLiteral("Neu"), QStringLiteral("Oeffnen"),
                                     QStringLiteral("Speichern"), QStringLiteral("SpeichernUnter"),
                                     QStringLiteral("StrichMain1"), QStringLiteral("Loeschen"),
                                     QStringLiteral("StrichMain2"), QStringLiteral("Summegesamt"),
                                     QStringLiteral("StrichMain3"), QStringLiteral("Beenden")}));
        QCOMPARE(f.finde<QAction>("Oeffnen")->text(), QStringLiteral("Ö&ffnen..."));
        QCOMPARE(f.finde<QAction>("Summegesamt")->text(), QStringLiteral("S&umme gesamt"));
        QCOMPARE(f.finde<QAction>("Info")->text(), QStringLiteral("&Info..."));

        const std::pair<const char*, const char*> namenSoll[] = {
            {"Kategorie", "Kategorie"},
            {"LagerOrt", "Lagerort"},
            {"Datum", "Datum"},
            {"ListBoxObjekt", "Auswahl Objekt"},
            {"Baum", "Baumstruktur Kategorie"},
            {"EditSuchText", "Suchtext"},
            {"SpeedButtonOeffnen", "Datei Öffnen..."}};
        for (const auto& [control, name] : namenSoll)
            QCOMPARE(f.finde<QWidget>(control)->accessibleName(), QString::fromUtf8(name));
        QVERIFY(f.finde<QWidget>("PanelOverKategorie")->accessibleName().isEmpty());
    }

    void einlesenZeigtAlles() {
        const QString p = pfad(QStringLiteral("inv.orb"));
        // Four records, the second one deleted. Numbers count from zero and include the deleted
        // one, so Akku Schere, written third, is number 2.
        schreibe(p, bytes({satz(QStringLiteral("Werkzeug"), QStringLiteral("Hammer"),
                                QStringLiteral("1000")),
                           geloescht(),
                           satz(QStringLiteral("Garten"), QStringLiteral("Akku Schere"),
                                QStringLiteral("234,5")),
                           satz(QStringLiteral("Werkzeug"), QStringLiteral("Zange"))}));
        Fenster f;
        f.oeffne(p);
        QCOMPARE(f.dialoge->gezeigt, QStringList());
        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Akku Schere"), QStringLiteral("Hammer"),
                                           QStringLiteral("Zange")}));
        // An entry carries its record number behind the name: 11 characters and 82 spaces make 93,
        // then come ~~~ and the number. The list is not in file order, so the row could not stand
        // for the record.
        QCOMPARE(f.liste().at(0), QStringLiteral("Akku Schere") + QString(82, QLatin1Char(' ')) +
                                      QStringLiteral("~~~2"));
        QCOMPARE(f.kombi(), (QStringList{QStringLiteral("Alles"), QStringLiteral("Garten"),
                                         QStringLiteral("Werkzeug")}));
        QCOMPARE(f.finde<QComboBox>("ComboBoxKategorie")->currentText(), QString());
        QCOMPARE(f.baum(), QStringLiteral("Garten: Akku Schere | Werkzeug: Hammer, Zange"));
        QCOMPARE(f.w->AnzahlSaetze(), 3u);
        // AnzahlKategorien counts Alles along with the two real categories, while the status text
        // below says 2. The nodes are 2 categories plus 3 objects, which makes 5.
        QCOMPARE(f.w->AnzahlKategorien(), 3u);
        QCOMPARE(f.w->AnzahlKnoten(), 5u);
        QCOMPARE(f.status(1),
                 QStringLiteral(" Datei: ") + p + QStringLiteral(" [Sätze:3, Kategorien:2]"));
        QCOMPARE(f.status(0), QStringLiteral(" Datei geöffnet"));
        const QString summe = f.finde<QToolButton>("SpeedButtonSummeGesamt")->text();
        // The amount is passed in hundredths: 1000 + 234.5 = 1234.50 gives 123450. Zange is
        // written without a price argument and adds nothing.
        QCOMPARE(summe, summenText(123450.0, QLocale::system()));
        QVERIFY(f.an("Satz_Neu") && !f.an("Satz_Speichern") && !f.an("Satz_Loeschen"));
        QVERIFY(f.an("Baum") && f.an("EditSuchText") && f.an("SpeedButtonSummeGesamt"));
        QVERIFY(!f.an("ButtonSuche"));

        // The record number of the current entry reads back from its text.
        f.waehle(0);
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(2));
    }

    void summeUndWarnungenWaehrendDesEinlesens() {
        const QString p = pfad(QStringLiteral("preis.orb"));
        schreibe(p, bytes({satz(QStringLiteral("A"), QStringLiteral("Gut"), QStringLiteral("7")),
                           satz(QStringLiteral("A"), QStringLiteral("Zu genau"),
                                QStringLiteral("1,234"))}));
        Fenster f;
        // Starts at -1, so that the 0 expected below also proves that the callback ran.
        int eintraegeWaehrendWarnung = -1;
        f.dialoge->beiInformation = [&](const QString&) {
            eintraegeWaehrendWarnung = int(f.w->AnzahlSaetze());
        };
        f.oeffne(p);
        QCOMPARE(f.dialoge->gezeigt.size(), 1);
        QVERIFY(f.dialoge->gezeigt.at(0).startsWith(QStringLiteral(
            "Information: Fehler: Der Preis beim Objekt: Zu genau ist Fehlerhaft!\n")));
        // Shown while the scan runs: the counts are not final yet.
        QCOMPARE(eintraegeWaehrendWarnung, 0);
        // 1,234 has three decimals and is left out of the total, so 7 remains. Comparing just the
        // start leaves the format of the decimals open.
        QVERIFY(f.finde<QToolButton>("SpeedButtonSummeGesamt")
                    ->text()
                    .startsWith(QStringLiteral("gesamt: 7")));

        // The total command rescans all records, warnings included.
        f.klick("SpeedButtonSummeGesamt");
        // The log was not cleared after opening: one warning from that scan and one from the
        // rescan make 2.
        QCOMPARE(f.dialoge->gezeigt.size(), 2);
        QCOMPARE(f.status(0), QStringLiteral(" Datei geöffnet"));
    }

    void fehlerboxFuerEinlesefehler() {
        const QString p = pfad(QStringLiteral("teil.orb"));
        // Two whole records, then 100 bytes that are too few for a third. The error therefore
        // comes after both records have been read.
        schreibe(p, bytes({satz(QStringLiteral("A"), QStringLiteral("Eins")),
                           satz(QStringLiteral("B"), QStringLiteral("Zwei"))}) +
                        QByteArray(100, 'x'));
        Fenster f;
        f.oeffne(p);
        QCOMPARE(f.dialoge->gezeigt,
                 QStringList{QStringLiteral("Fehlerbox: Versuch hinter dem Dateiende zu lesen.")});
        // The views keep what was read; the rest of the scan did not happen.
        QCOMPARE(f.objekte(), (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));
        QCOMPARE(f.status(1), QStringLiteral(" keine Datei gewählt"));
        QVERIFY(!f.an("Satz_Neu"));
        QCOMPARE(f.finde<QToolButton>("SpeedButtonSummeGesamt")->text(), QStringLiteral("gesamt:"));
        QCOMPARE(f.finde<QLabel>("PanelOverKategorie")->text(), QStringLiteral("Alles"));

        // A file removed behind the program's back: the list empties, only "Alles" remains.
        const QString weg = pfad(QStringLiteral("weg.orb"));
        schreibe(weg, bytes(satz(QStringLiteral("A"), QStringLiteral("a"))));
        f.dialoge->gezeigt.clear();
        f.oeffne(weg);
        QVERIFY(QFile::remove(weg));
        f.klick("SpeedButtonSummeGesamt");
        QCOMPARE(f.dialoge->gezeigt,
                 QStringList{QStringLiteral("Fehlerbox: Datei nicht gefunden.")});
        QVERIFY(f.liste().isEmpty());
        QCOMPARE(f.kombi(), QStringList{QStringLiteral("Alles")});
        QCOMPARE(f.baum(), QString());
        // The window stays usable.
        QVERIFY(f.an("SpeedButtonOeffnen"));

        // A search that fails after a good reading shows no total of the listing before.
        const QString spaeter = pfad(QStringLiteral("spaeter.orb"));
        schreibe(spaeter,
                 bytes({satz(QStringLiteral("A"), QStringLiteral("Eins"), QStringLiteral("7")),
                        satz(QStringLiteral("B"), QStringLiteral("Zwei"), QStringLiteral("8"))}));
        f.dialoge->gezeigt.clear();
        f.oeffne(spaeter);
        QVERIFY(f.finde<QToolButton>("SpeedButtonSummeGesamt")
                    ->text()
                    .startsWith(QStringLiteral("gesamt: 15")));
        // The file is damaged after a good reading, while the total 7 + 8 = 15 is on display. The
        // search finds Zwei before it reaches the added bytes, so the entry is listed, but the
        // total falls back to its bare caption.
        schreibe(spaeter, lies(spaeter) + QByteArray(100, 'x'));
        f.finde<QLineEdit>("EditSuchText")->setText(QStringLiteral("Zwei"));
        f.klick("ButtonSuche");
        QCOMPARE(f.dialoge->gezeigt,
                 QStringList{QStringLiteral("Fehlerbox: Versuch hinter dem Dateiende zu lesen.")});
        QCOMPARE(f.objekte(), QStringList{QStringLiteral("Zwei")});
        QCOMPARE(f.finde<QToolButton>("SpeedButtonSummeGesamt")->text(), QStringLiteral("gesamt:"));
    }

    // The rows cover one rule: a full stop is added after a letter or a digit, while a text that
    // ends in one of the other signs, or is empty, stays unchanged.
    void fehlerboxText_data() {
        QTest::addColumn<QString>("meldung");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << QStringLiteral("Datei nicht gefunden")
                                << QStringLiteral("Datei nicht gefunden.");
        QTest::newRow("digit") << QStringLiteral("E/A-Fehler 103")
                               << QStringLiteral("E/A-Fehler 103.");
        QTest::newRow("full stop") << QStringLiteral("Ende.") << QStringLiteral("Ende.");
        QTest::newRow("bracket") << QStringLiteral("Maximum (-1)")
                                 << QStringLiteral("Maximum (-1)");
        QTest::newRow("exclamation") << QStringLiteral("Halt!") << QStringLiteral("Halt!");
        QTest::newRow("empty") << QString() << QString();
    }
    void fehlerboxText() {
        QFETCH(QString, meldung);
        QFETCH(QString, text);
        // The slot has the same name as the function under test and hides it inside the class, so
        // without the leading :: the call would name the slot itself.
        QCOMPARE(::fehlerboxText(meldung), text);
    }

    void satzNummerOhneAktuellenEintrag() {
        const QString p = pfad(QStringLiteral("n.orb"));
        schreibe(p, bytes(satz(QStringLiteral("A"), QStringLiteral("a"))));
        Fenster f;
        f.oeffne(p);
        f.tippe("Objekt", QStringLiteral("neu"));
        f.klick("Satz_Speichern"); // disabled: nothing happens
        QVERIFY(f.dialoge->gezeigt.isEmpty());
        // Record New without a current entry: written, re-selected, shown.
        f.klick("Satz_Neu");
        QCOMPARE(f.status(0), QStringLiteral(" Satz angezeigt"));
        // With no entry current, reading the number is the list's index error.
        f.oeffne(p);
        // Opening again has dropped the current entry, and now the object name is emptied too, so
        // Satz_Neu meets both problems in one click.
        f.tippe("Objekt", QString());
        f.klick("Satz_Neu");
        // The message gets no full stop because it ends in a bracket, as the bracket row of
        // fehlerboxText_data expects.
        QCOMPARE(f.dialoge->gezeigt.last(),
                 QStringLiteral("Fehlerbox: Der Index der Liste überschreitet das Maximum (-1)"));
        // The index error does not replace the check of the input: the status still reports the
        // missing object name.
        QCOMPARE(f.status(0), QStringLiteral(" Objekt fehlt!"));
        QCOMPARE(f.text("Objekt"), QString());
    }
};

// Supplies main with the QApplication that widgets need. The moc include has to follow, because a
// class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestHauptfenster)
#include "tst_hauptfenster.moc"
