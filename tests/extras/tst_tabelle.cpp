#include "Fenster.h"
#include "catalogue/Preis.h"
#include "datafile/Cp1252.h"
#include "extras/DeutscheOrdnung.h"
#include "extras/TabellenFenster.h"
#include "extras/TabellenModell.h"
#include "mainwindow/Anwendung.h"

#include <QAction>
#include <QCollator>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>

using namespace fixture;

namespace {
QString s(const char* t) {
    return QString::fromUtf8(t);
}

// Kategorie, Objekt, Beschreibung, Verwendung, Zustand, Lagerort, Preis, Datum
TSatz zeile(const char* kat, const char* obj, const char* ort, const char* preis, const char* datum,
            const char* beschreibung = "") {
    return satz({s(kat), s(obj), s(beschreibung), {}, s("gut"), s(ort), s(preis), s(datum)});
}

// Record numbers 0 to 7. Sorting by the raw bytes would put "Öl" after "Zement", "apfel"
// after "Zange" and "1.000" before "5"; the cases below catch each.
QByteArray kartei() {
    return bytes({
        zeile("Zement", "Zange", "Keller", "12,50", "01.02.2003", "Zange\r\nzweite Zeile"),
        zeile("Öl", "apfel", "Dachboden", "5", "31.12.1999"),
        zeile("Ofen", "Äpfel", "keller", "1.000", "kaputt", "Straße"),
        zeile("Pumpe", "Bohrer", "Garage", "", ""),
        zeile("apfel", "Bohrer", "Kellerregal", "1,234", "15.06.2010", "Strasse"),
        zeile("Zement", "Zange", "Garage", "5,00", "01.02.2003"),
        zeile("Äpfel", "öl", "Flur", "unbekannt", "01.01.2000"),
        zeile("Öl", "Ofen", "Flur", "0,99", "02.02.2003"),
    });
}

TSatz satzAus(const QByteArray& datei, int nummer) {
    TSatz s;
    std::memcpy(&s, datei.constData() + nummer * 423, 423);
    return s;
}

std::string cp(const QString& t) {
    return cp1252::encode(t).bytes.toStdString();
}

// The order of distinct texts as the list's German order gives it, one collation key a text:
// what the table's sort must keep to.
std::vector<std::uint32_t> raengeMitQCollator(const std::vector<std::string>& texte) {
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<QCollatorSortKey> k;
    for (const std::string& t : texte)
        k.push_back(c.sortKey(cp1252::decode(t.data(), t.size())));
    std::vector<std::uint32_t> ordnung(texte.size());
    std::iota(ordnung.begin(), ordnung.end(), 0u);
    std::sort(ordnung.begin(), ordnung.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int v = k[a].compare(k[b]);
        return v != 0 ? v < 0 : texte[a] < texte[b];
    });
    std::vector<std::uint32_t> rang(texte.size());
    for (std::size_t i = 0; i < ordnung.size(); ++i)
        rang[ordnung[i]] = std::uint32_t(i);
    return rang;
}

std::vector<std::uint32_t> raenge(const std::vector<std::string>& texte, std::size_t gruppe) {
    return deutscheOrdnung::raenge(
        texte.size(), [&](std::uint32_t i) { return std::string_view(texte[i]); }, gruppe);
}

// Texts of pieces that share long beginnings, differ in case, umlauts, ß and ss, signs and
// digits, and hold bytes that collate as nothing (a control character, an undefined byte).
std::string zufallsText(std::mt19937& z) {
    static const std::vector<std::string> teile = {
        cp(s("Bohrer ")), cp(s("für ")),    cp(s("Größe ")), cp(s("Säge")), cp(s("SAGE")),
        cp(s("sage")),    cp(s("Strasse")), cp(s("Straße")), cp(s("ae")),   cp(s("æ")),
        cp(s("Œl")),      cp(s("oel")),     cp(s("Öl")),     cp(s(" ")),    cp(s("-")),
        cp(s("1")),       cp(s("10")),      cp(s("2")),      cp(s("½")),    cp(s("€")),
        cp(s("…")),       cp(s("é")),       cp(s("E")),      "\x01",        "\x81",
    };
    std::string t;
    const auto n = z() % 16;
    for (std::uint32_t i = 0; i < n; ++i)
        t += teile[z() % teile.size()];
    return t.substr(0, 255);
}

QList<std::uint32_t> nummern(const TabellenModell& m) {
    QList<std::uint32_t> l;
    for (int i = 0; i < m.rowCount(); ++i)
        l << m.nummerIn(i);
    return l;
}
} // namespace

// The table of the listed records: sorting, the filter, the selection's total, editing in place
// and changes of many records, through the real window.
class TestTabelle : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString pfad(const QString& n) const { return m_dir.filePath(n); }

    // Opens `p` in the main window and the table beside it with Ctrl+T's action.
    TabellenFenster* oeffnen(Fenster& f, const QString& p) {
        f.oeffne(p);
        f.klick("Tabelle");
        auto* t = f.w->findChild<TabellenFenster*>(QStringLiteral("TabellenFenster"));
        if (t)
            t->modell().indexAbwarten();
        return t;
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        Anwendung::einrichten(*qApp);
    }

    void sortieren_data() {
        QTest::addColumn<int>("spalte");
        QTest::addColumn<bool>("absteigend");
        QTest::addColumn<QList<std::uint32_t>>("erwartet");
        using M = TabellenModell;
        // German order: case and umlauts second to the letter; ties by Nr.
        QTest::newRow("Kategorie auf")
            << int(M::Kategorie) << false << QList<std::uint32_t>{4, 6, 2, 1, 7, 3, 0, 5};
        QTest::newRow("Kategorie ab, Gleiche nach Nr")
            << int(M::Kategorie) << true << QList<std::uint32_t>{0, 5, 3, 1, 7, 2, 6, 4};
        QTest::newRow("Objekt auf")
            << int(M::Objekt) << false << QList<std::uint32_t>{1, 2, 3, 4, 7, 6, 0, 5};
        // Amounts as the total reads them: "1.000" a thousand, "5" and "5,00" tie. No amount
        // at all ("", "unbekannt") and one the total cannot sum ("1,234") go last either way,
        // by Nr.
        QTest::newRow("Preis auf")
            << int(M::Preis) << false << QList<std::uint32_t>{7, 1, 5, 0, 2, 3, 4, 6};
        QTest::newRow("Preis ab") << int(M::Preis) << true
                                  << QList<std::uint32_t>{2, 0, 1, 5, 7, 3, 4, 6};
        // Dates by date; "kaputt" and an empty date last either way, by Nr.
        QTest::newRow("Datum auf")
            << int(M::Datum) << false << QList<std::uint32_t>{1, 6, 0, 5, 7, 4, 2, 3};
        QTest::newRow("Datum ab") << int(M::Datum) << true
                                  << QList<std::uint32_t>{4, 7, 0, 5, 6, 1, 2, 3};
        QTest::newRow("Nr ab") << int(M::Nr) << true
                               << QList<std::uint32_t>{7, 6, 5, 4, 3, 2, 1, 0};
    }
    void sortieren() {
        QFETCH(int, spalte);
        QFETCH(bool, absteigend);
        QFETCH(QList<std::uint32_t>, erwartet);
        const QString p = pfad(QStringLiteral("sort.orb"));
        schreibe(p, kartei());
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        TabellenModell m(k);
        m.sort(spalte, absteigend ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(nummern(m), erwartet);
    }

    // The German order of many distinct texts, made of collation keys held a window at a time:
    // the same order as one whole key a text, however the texts fall into groups.
    void deutscheOrdnung_data() {
        QTest::addColumn<QStringList>("erwartet"); // the texts in their order
        QTest::newRow("Groß und Umlaut nach dem Buchstaben")
            << QStringList{s("apfel"), s("Apfel"), s("äpfel"), s("Äpfel"), s("Apfelbaum")};
        QTest::newRow("ß wie ss, danach")
            << QStringList{s("Strasse"), s("Straße"), s("Strassen"), s("Straßenbahn")};
        QTest::newRow("leer, Zeichen, Ziffern, Buchstaben")
            << QStringList{s(""), s(" "), s("-"), s("1"), s("10"), s("2"), s("a")};
        const QString lang(200, QLatin1Char('x'));
        QTest::newRow("verschieden erst nach 200 Zeichen")
            << QStringList{lang, lang + s("a"), lang + s("ä"), lang + s("B"), lang + s("c")};
        // A control character collates as nothing: those texts are alike, and go by bytes.
        QTest::newRow("gleich sortierend nach Bytes")
            << QStringList{s("a\1b"), s("a\2b"), s("ab"), s("ac")};
    }
    void deutscheOrdnung() {
        QFETCH(QStringList, erwartet);
        std::vector<std::string> texte;
        for (qsizetype i = erwartet.size() - 1; i >= 0; --i)
            texte.push_back(cp(erwartet.at(i)));
        for (const std::size_t gruppe : {std::size_t(0), std::size_t(2), std::size_t(1) << 15}) {
            const std::vector<std::uint32_t> r = raenge(texte, gruppe);
            QStringList gefunden(erwartet.size());
            for (std::size_t i = 0; i < r.size(); ++i)
                gefunden[qsizetype(r[i])] = erwartet.at(erwartet.size() - 1 - qsizetype(i));
            QCOMPARE(gefunden, erwartet);
            QCOMPARE(r, raengeMitQCollator(texte));
        }
    }
    void deutscheOrdnungVieleTexte() {
        std::mt19937 z(29);
        std::set<std::string> menge;
        while (menge.size() < 6000)
            menge.insert(zufallsText(z));
        std::vector<std::string> texte(menge.begin(), menge.end());
        std::shuffle(texte.begin(), texte.end(), z);
        const std::vector<std::uint32_t> erwartet = raengeMitQCollator(texte);
        for (const std::size_t gruppe : {std::size_t(1), std::size_t(64), std::size_t(1) << 15})
            QCOMPARE(raenge(texte, gruppe), erwartet);
    }

    // A sort by a long text column on a file of some thousands of records: rows in the German
    // order of the description's first line, equal ones (many) by Nr, both directions.
    void sortierenLangerText() {
        std::mt19937 z(1);
        std::vector<std::string> erste;
        QByteArray datei;
        for (int i = 0; i < 4000; ++i) {
            std::string t = i % 5 == 0 && i > 0 ? erste[z() % erste.size()] : zufallsText(z);
            erste.push_back(t);
            if (z() % 4 == 0)
                t = (t + "\r\n" + zufallsText(z)).substr(0, 255);
            TSatz r;
            std::memset(&r, 0, sizeof r);
            QVERIFY(setzeFeld(r, Feld::Beschreibung, cp1252::decode(t.data(), t.size())));
            QVERIFY(setzeFeld(r, Feld::Objekt, s("Ding")));
            datei += bytes(r);
        }
        for (std::string& t : erste)
            t = t.substr(0, std::min(t.find('\r'), t.find('\n')));
        const std::set<std::string> verschieden(erste.begin(), erste.end());
        const std::vector<std::string> liste(verschieden.begin(), verschieden.end());
        const std::vector<std::uint32_t> r = raengeMitQCollator(liste);
        std::vector<std::uint32_t> rangVon(erste.size());
        for (std::size_t i = 0; i < erste.size(); ++i)
            rangVon[i] = r[std::size_t(std::lower_bound(liste.begin(), liste.end(), erste[i]) -
                                       liste.begin())];

        const QString p = pfad(QStringLiteral("lang.orb"));
        schreibe(p, datei);
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        TabellenModell m(k);
        for (const bool ab : {false, true}) {
            QList<std::uint32_t> erwartet;
            for (std::uint32_t i = 0; i < erste.size(); ++i)
                erwartet << i;
            std::stable_sort(erwartet.begin(), erwartet.end(),
                             [&](std::uint32_t a, std::uint32_t b) {
                                 return ab ? rangVon[a] > rangVon[b] : rangVon[a] < rangVon[b];
                             });
            m.sort(TabellenModell::Beschreibung, ab ? Qt::DescendingOrder : Qt::AscendingOrder);
            QCOMPARE(nummern(m), erwartet);
        }
    }

    void filtern_data() {
        QTest::addColumn<QStringList>("getippt"); // one keystroke's text after another
        QTest::addColumn<QList<std::uint32_t>>("erwartet");
        QTest::newRow("ä findet Ä") << QStringList{s("ä"), s("äp")} << QList<std::uint32_t>{2, 6};
        QTest::newRow("ß findet ss und ß") << QStringList{s("straß")} << QList<std::uint32_t>{2, 4};
        QTest::newRow("ss findet ß")
            << QStringList{s("s"), s("ss"), s("STRASSE")} << QList<std::uint32_t>{2, 4};
        QTest::newRow("Keller in jeder Schreibung, weiter und zurück")
            << QStringList{s("K"), s("Ke"), s("Kel"), s("Kellerr"), s("Keller")}
            << QList<std::uint32_t>{0, 2, 4};
        QTest::newRow("erste Zeile der Beschreibung")
            << QStringList{s("zweite")} << QList<std::uint32_t>{};
        QTest::newRow("Nr und Preis") << QStringList{s("7")} << QList<std::uint32_t>{7};
        QTest::newRow("nicht speicherbar")
            << QStringList{s("€x"), s("ж")} << QList<std::uint32_t>{};
        QTest::newRow("leer zeigt alle")
            << QStringList{s("Flur"), s("")} << QList<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7};
    }
    void filtern() {
        QFETCH(QStringList, getippt);
        QFETCH(QList<std::uint32_t>, erwartet);
        const QString p = pfad(QStringLiteral("filter.orb"));
        schreibe(p, kartei());
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        TabellenModell m(k);
        m.sort(TabellenModell::Nr);
        for (const QString& t : getippt)
            m.filtern(t);
        QCOMPARE(nummern(m), erwartet);
    }

    // Ctrl+T opens one window; it follows each new listing of the main window, and its status
    // line totals the selected rows as the main window totals its list.
    void fenster() {
        const QString p = pfad(QStringLiteral("fenster.orb"));
        schreibe(p, kartei());
        Fenster f;
        TabellenFenster* t = oeffnen(f, p);
        QVERIFY(t);
        QVERIFY(t->isVisible());
        f.klick("Tabelle");
        QCOMPARE(f.w->findChildren<TabellenFenster*>().size(), 1);
        QCOMPARE(t->modell().rowCount(), 8);
        auto* ansicht = t->findChild<QTableView*>(QStringLiteral("TabellenAnsicht"));
        auto* status = t->findChild<QLabel*>(QStringLiteral("TabellenStatus"));
        QCOMPARE(status->text(), s("8 Datensätze, 0 ausgewählt"));

        // The description's first line, the whole text as its tip.
        t->modell().sort(TabellenModell::Nr);
        const QModelIndex b = t->modell().index(0, TabellenModell::Beschreibung);
        QCOMPARE(b.data().toString(), s("Zange"));
        QCOMPARE(b.data(Qt::ToolTipRole).toString(), s("Zange\nzweite Zeile"));

        // Rows 0, 1, 4 and 6: 12,50 + 5 + an unreadable price + one without digits.
        ansicht->setFocus();
        ansicht->selectRow(0);
        for (int z : {1, 4, 6})
            ansicht->selectionModel()->select(
                t->modell().index(z, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(status->text(), s("8 Datensätze, 4 ausgewählt, gesamt: 17,50 €"));
        QTest::keyClick(ansicht, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(status->text(), s("8 Datensätze, 8 ausgewählt, gesamt: 1.023,49 €"));
        Kartei k;
        k.waehlen(p);
        k.einlesen(QStringLiteral("Alles"), false);
        QVERIFY(status->text().endsWith(
            summenText(k.summeHundertstel(), QLocale(QLocale::German, QLocale::Germany))));

        // A category chosen in the main window: the table lists what the main window lists.
        auto* kombi = f.finde<QComboBox>("ComboBoxKategorie");
        kombi->setCurrentIndex(kombi->findText(s("Zement")));
        Q_EMIT kombi->activated(kombi->currentIndex());
        t->modell().indexAbwarten();
        QCOMPARE(nummern(t->modell()), (QList<std::uint32_t>{0, 5}));
        t->findChild<QLineEdit*>(QStringLiteral("TabellenFilter"))->setText(s("garage"));
        QCOMPARE(nummern(t->modell()), (QList<std::uint32_t>{5}));
        QCOMPARE(status->text(), s("1 von 2 Datensätze, 0 ausgewählt"));

        // A double click shows the record in the main window.
        const QRect r = ansicht->visualRect(t->modell().index(0, TabellenModell::Objekt));
        QTest::mouseClick(ansicht->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(ansicht->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(5));
        QCOMPARE(f.text("LagerOrt"), s("Garage"));
    }

    // F2, a new text, Enter: that field and the date of that record change, nothing else; the
    // main window's Speichern still writes the record it shows, and one undo step takes the
    // cell's change back.
    void bearbeiten() {
        const QString p = pfad(QStringLiteral("bearbeiten.orb"));
        const QByteArray vorher = kartei();
        schreibe(p, vorher);
        Fenster f;
        f.oeffne(p);
        f.waehle(int(f.objekte().indexOf(s("Ofen")))); // record 7 on the form
        f.klick("Tabelle");
        auto* t = f.w->findChild<TabellenFenster*>(QStringLiteral("TabellenFenster"));
        t->modell().sort(TabellenModell::Nr);
        auto* ansicht = t->findChild<QTableView*>(QStringLiteral("TabellenAnsicht"));
        ansicht->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(t));

        const auto zelle = [&](int zeile, int spalte, const QString& text, Qt::Key taste) {
            ansicht->setCurrentIndex(t->modell().index(zeile, spalte));
            QTest::keyClick(ansicht, Qt::Key_F2);
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, taste);
            QCoreApplication::processEvents(); // the delegate commits queued
        };
        zelle(2, TabellenModell::Lagerort, s("Dachboden"), Qt::Key_Escape);
        QCOMPARE(lies(p), vorher);
        zelle(2, TabellenModell::Lagerort, s("Dachboden"), Qt::Key_Return);
        TSatz erwartet =
            zeile("Ofen", "Äpfel", "Dachboden", "1.000",
                  qPrintable(QDate::currentDate().toString(s("dd.MM.yyyy"))), "Straße");
        QCOMPARE(lies(p), vorher.left(2 * 423) + bytes(erwartet) + vorher.mid(3 * 423));
        QCOMPARE(t->modell().index(2, TabellenModell::Lagerort).data().toString(), s("Dachboden"));
        QCOMPARE(f.status(0), s(" Satz gespeichert"));

        // A refused text is the form's refusal, said in the table too, and nothing is written.
        const QByteArray geschrieben = lies(p);
        zelle(3, TabellenModell::Objekt, s(" "), Qt::Key_Return);
        QCOMPARE(f.status(0), s(" Objekt fehlt!"));
        QCOMPARE(t->findChild<QLabel*>(QStringLiteral("TabellenMeldung"))->text(),
                 s("Objekt fehlt!"));
        QCOMPARE(lies(p), geschrieben);

        // The main window still saves the record on its form.
        f.tippe("Zustand", s("neu"));
        f.klick("Satz_Speichern");
        QCOMPARE(lies(p).mid(7 * 423 + 349, 4), QByteArray("\x03neu", 4));
        QCOMPARE(lies(p).left(7 * 423), geschrieben.left(7 * 423));

        // Two steps to take back: the form's, then the table's.
        f.klick("Rueckgaengig");
        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), vorher);
    }

    // A cell of the record the main window shows: the form shows the new value and the new
    // date, keeps what was typed into its other fields, and its Speichern then writes over the
    // table's record. A cell of another record leaves the form's Loeschen marking the form's own
    // record. A pasted tab or line break in a one-line cell becomes a blank, as in the form.
    void bearbeitenGezeigterSatz() {
        const QString p = pfad(QStringLiteral("gezeigt.orb"));
        const QByteArray vorher = kartei();
        schreibe(p, vorher);
        Fenster f;
        f.oeffne(p);
        f.waehle(int(f.objekte().indexOf(s("Ofen")))); // record 7
        f.klick("Tabelle");
        auto* t = f.w->findChild<TabellenFenster*>(QStringLiteral("TabellenFenster"));
        t->modell().sort(TabellenModell::Nr);
        f.tippe("Verwendung", s("getippt"));
        QVERIFY(t->modell().setData(t->modell().index(7, TabellenModell::Zustand),
                                    s("alt\tund\r\nneu")));
        const QString heute = QDate::currentDate().toString(s("dd.MM.yyyy"));
        QCOMPARE(feldText(*t->modell().satzIn(7), Feld::Zustand), s("alt und neu"));
        QCOMPARE(f.text("Zustand"), s("alt und neu"));
        QCOMPARE(f.text("Datum"), heute);
        QCOMPARE(f.text("Verwendung"), s("getippt"));
        QVERIFY(f.an("Satz_Speichern"));

        f.klick("Satz_Speichern");
        QCOMPARE(f.status(0), s(" Satz angezeigt"));
        TSatz erwartet = zeile("Öl", "Ofen", "Flur", "0,99", qPrintable(heute));
        setzeFeld(erwartet, Feld::Zustand, s("alt und neu"));
        setzeFeld(erwartet, Feld::Verwendung, s("getippt"));
        QCOMPARE(lies(p).mid(7 * 423), bytes(erwartet));

        // Another record edited in the table; the form's record is marked with its own bytes.
        t->modell().indexAbwarten();
        QVERIFY(t->modell().setData(t->modell().index(0, TabellenModell::Zustand), s("neu")));
        const QByteArray nachTabelle = lies(p);
        f.dialoge->antworten.push_back(true);
        f.klick("Satz_Loeschen");
        QCOMPARE(f.status(0), s(" Satz gelöscht"));
        markiereGeloescht(erwartet);
        QCOMPARE(lies(p), nachTabelle.left(7 * 423) + bytes(erwartet));
    }

    // A change of many records keeps what the user typed into the main window's form while its
    // record is not among them; when it is, the form is given up as on every rescan.
    void mehrereBehaltenFormular() {
        const QString p = pfad(QStringLiteral("form.orb"));
        schreibe(p, kartei());
        Fenster f;
        TabellenFenster* t = oeffnen(f, p);
        f.waehle(int(f.objekte().indexOf(s("Ofen")))); // record 7, Flur
        f.tippe("Zustand", s("getippt"));
        auto* ansicht = t->findChild<QTableView*>(QStringLiteral("TabellenAnsicht"));
        const auto setzen = [&](const QString& filter, const QString& ort) {
            t->findChild<QLineEdit*>(QStringLiteral("TabellenFilter"))->setText(filter);
            t->modell().indexAbwarten();
            ansicht->selectAll();
            f.dialoge->texte.push_back(ort);
            t->findChild<QAction*>(QStringLiteral("LagerortSetzen"))->trigger();
            t->modell().indexAbwarten();
        };
        setzen(s("keller"), s("Dachboden")); // records 0, 2, 4
        QCOMPARE(f.status(0), s(" 3 Datensätze geändert"));
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(7));
        QCOMPARE(f.text("Zustand"), s("getippt"));
        QCOMPARE(f.text("Objekt"), s("Ofen"));
        QVERIFY(f.an("Satz_Speichern") && f.an("Satz_Loeschen"));
        f.klick("Satz_Speichern");
        QCOMPARE(f.status(0), s(" Satz angezeigt"));
        QCOMPARE(feldText(satzAus(lies(p), 7), Feld::Zustand), s("getippt"));
        QCOMPARE(feldText(satzAus(lies(p), 0), Feld::LagerOrt), s("Dachboden"));

        // Now the form's record is among those changed.
        f.tippe("Zustand", s("nochmal"));
        setzen(s("flur"), s("Garage")); // records 6 and 7
        QCOMPARE(f.text("Zustand"), s("Zustand"));
        QVERIFY(!f.an("Satz_Speichern"));
        QCOMPARE(feldText(satzAus(lies(p), 7), Feld::Zustand), s("getippt"));
    }

    // The selection as CSV in the export's format and as the inventory's PDF, in the table's
    // order, with the selection's total.
    void auswahlAusgeben() {
        const QString p = pfad(QStringLiteral("ausgabe.orb"));
        schreibe(p, kartei());
        Fenster f;
        TabellenFenster* t = oeffnen(f, p);
        t->modell().sort(TabellenModell::Preis, Qt::DescendingOrder); // 2, 0, 1, 5, ...
        auto* ansicht = t->findChild<QTableView*>(QStringLiteral("TabellenAnsicht"));
        QVERIFY(!t->findChild<QAction*>(QStringLiteral("AuswahlCsv"))->isEnabled());
        ansicht->selectionModel()->select(
            QItemSelection(t->modell().index(0, 0), t->modell().index(1, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(t->findChild<QAction*>(QStringLiteral("AuswahlCsv"))->isEnabled());

        const QString csv = pfad(QStringLiteral("auswahl.csv"));
        f.dialoge->tabellen.push_back(csv);
        t->findChild<QAction*>(QStringLiteral("AuswahlCsv"))->trigger();
        QCOMPARE(lies(csv), QByteArray("\xEF\xBB\xBFNr;Kategorie;Objekt;Beschreibung;Verwendung;"
                                       "Zustand;Lagerort;Preis;Datum\r\n"
                                       "2;Ofen;\xC3\x84pfel;Stra\xC3\x9F"
                                       "e;;gut;keller;1.000;kaputt\r\n"
                                       "0;Zement;Zange;\"Zange\r\nzweite Zeile\";;gut;Keller;12,50;"
                                       "01.02.2003\r\n"));
        QCOMPARE(f.status(0), s(" Tabelle exportiert"));

        const QString pdf = pfad(QStringLiteral("auswahl.pdf"));
        f.dialoge->pdfs.push_back(pdf);
        t->findChild<QAction*>(QStringLiteral("AuswahlPdf"))->trigger();
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(s("2 ausgewählte Datensätze der Tabelle")), qPrintable(text));
        QVERIFY(text.contains(s("Äpfel")) && text.contains(s("Zange")));
        QVERIFY(!text.contains(s("Bohrer")));
        QVERIFY(text.contains(s("Datensätze: 2")));
        QVERIFY(text.contains(summenText(100000 + 1250, QLocale::system())));
    }

    // Filter "keller", Ctrl+A, Lagerort setzen: only those records' place and date change, byte
    // for byte; Rückgängig gives the file back as it was. A refused text and a record changed
    // behind the table's back leave the file untouched; the Delete key asks once for all.
    void mehrereAendern() {
        const QString p = pfad(QStringLiteral("mehrere.orb"));
        const QByteArray vorher = kartei();
        schreibe(p, vorher);
        Fenster f;
        TabellenFenster* t = oeffnen(f, p);
        auto* ansicht = t->findChild<QTableView*>(QStringLiteral("TabellenAnsicht"));
        t->findChild<QLineEdit*>(QStringLiteral("TabellenFilter"))->setText(s("keller"));
        ansicht->setFocus();
        QTest::keyClick(ansicht, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(t->ausgewaehlt().size(), 3u);

        f.dialoge->texte.push_back(s("Dachboden"));
        t->findChild<QAction*>(QStringLiteral("LagerortSetzen"))->trigger();
        QCOMPARE(f.dialoge->angeboten.back(),
                 (QStringList{s("Dachboden"), s("Flur"), s("Garage"), s("keller"), s("Keller"),
                              s("Kellerregal")}));
        const QByteArray heute = QDate::currentDate().toString(s("dd.MM.yyyy")).toLatin1();
        QByteArray erwartet = vorher;
        for (int n : {0, 2, 4}) {
            TSatz satz;
            std::memcpy(&satz, vorher.constData() + n * 423, 423);
            setzeFeld(satz, Feld::LagerOrt, s("Dachboden"));
            setzeFeld(satz, Feld::Datum, QString::fromLatin1(heute));
            erwartet.replace(n * 423, 423, bytes(satz));
        }
        QCOMPARE(lies(p), erwartet);
        QCOMPARE(f.status(0), s(" 3 Datensätze geändert"));
        // The table follows the new listing, its filter kept: no row holds "keller" any more.
        t->modell().indexAbwarten();
        QCOMPARE(t->modell().rowCount(), 0);

        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), vorher);

        // Refused for all, with the form's text.
        t->findChild<QLineEdit*>(QStringLiteral("TabellenFilter"))->clear();
        t->modell().indexAbwarten();
        ansicht->selectAll();
        f.dialoge->texte.push_back(s("~L~"));
        t->findChild<QAction*>(QStringLiteral("KategorieSetzen"))->trigger();
        QCOMPARE(f.status(0), s(" Kategorie mit ~L~!"));
        QCOMPARE(lies(p), vorher);

        // Another program changes record 5 in place after the table showed it.
        QByteArray anders = vorher;
        anders[5 * 423 + 350] = 'X'; // Zustand "gut" becomes "Xut"
        {
            QFile datei(p);
            QVERIFY(datei.open(QIODevice::ReadWrite));
            datei.seek(5 * 423 + 350);
            datei.write("X", 1);
        }
        f.dialoge->texte.push_back(s("neu"));
        t->findChild<QAction*>(QStringLiteral("ZustandSetzen"))->trigger();
        QCOMPARE(lies(p), anders);
        QVERIFY2(f.dialoge->gezeigt.last().contains(s("Geändert sind die Datensätze Nr. 5.")),
                 qPrintable(f.dialoge->gezeigt.last()));

        // Delete: one question naming the count, then every selected record marked.
        t->modell().indexAbwarten();
        t->modell().sort(TabellenModell::Nr);
        ansicht->clearSelection();
        for (int z : {1, 3})
            ansicht->selectionModel()->select(
                t->modell().index(z, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        t->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(t)); // a shortcut needs its window active
        ansicht->setFocus();
        f.dialoge->antworten.push_back(true);
        QTest::keyClick(ansicht, Qt::Key_Delete);
        QVERIFY2(f.dialoge->gezeigt.contains(s(
                     "Frage: Sollen die 2 ausgewählten Datensätze als gelöscht markiert werden?")),
                 qPrintable(f.dialoge->gezeigt.join(QLatin1Char('|'))));
        const QByteArray markiert = lies(p);
        for (int n : {1, 3})
            QCOMPARE(markiert.mid(n * 423, 4), QByteArray("\x03~L~"));
        QCOMPARE(markiert.left(423), anders.left(423));
        QCOMPARE(markiert.mid(4 * 423), anders.mid(4 * 423));
        QCOMPARE(t->modell().gelistet(), 6u);
    }

    // An object or a category edited in the table is in the main window's list and category
    // box at once, as after the form's own Speichern.
    void bearbeitenNeuGelistet() {
        const QString p = pfad(QStringLiteral("neu-gelistet.orb"));
        schreibe(p, kartei());
        Fenster f;
        TabellenFenster* t = oeffnen(f, p);
        const auto zeileVon = [t](std::uint32_t nummer) {
            t->modell().indexAbwarten();
            for (int z = 0; z < t->modell().rowCount(); ++z)
                if (t->modell().nummerIn(z) == nummer)
                    return z;
            return -1;
        };
        QVERIFY(t->modell().setData(t->modell().index(zeileVon(3), TabellenModell::Objekt),
                                    s("Hobel")));
        QCoreApplication::processEvents();
        QVERIFY2(f.objekte().contains(s("Hobel")), qPrintable(f.objekte().join(s("|"))));
        QCOMPARE(f.objekte().count(s("Bohrer")), 1); // record 4's
        QVERIFY(!f.kombi().contains(s("Werkstatt")));
        QVERIFY(t->modell().setData(t->modell().index(zeileVon(3), TabellenModell::Kategorie),
                                    s("Werkstatt")));
        QCoreApplication::processEvents();
        QVERIFY2(f.kombi().contains(s("Werkstatt")), qPrintable(f.kombi().join(s("|"))));
        QVERIFY(!f.kombi().contains(s("Pumpe")));
    }

    // Rückgängig of a change of many records keeps the main window's form, its record and what
    // was typed there, as the change did, while that record was not among them.
    void rueckgaengigMehrererBehaeltFormular() {
        const QString p = pfad(QStringLiteral("rueck-form.orb"));
        schreibe(p, kartei());
        Fenster f;
        TabellenFenster* t = oeffnen(f, p);
        f.waehle(int(f.objekte().indexOf(s("Ofen")))); // record 7, Flur
        f.tippe("Zustand", s("getippt"));
        t->findChild<QLineEdit*>(QStringLiteral("TabellenFilter"))->setText(s("keller"));
        t->modell().indexAbwarten();
        t->findChild<QTableView*>(QStringLiteral("TabellenAnsicht"))->selectAll();
        f.dialoge->texte.push_back(s("Dachboden"));
        t->findChild<QAction*>(QStringLiteral("LagerortSetzen"))->trigger(); // records 0, 2, 4
        QCOMPARE(f.status(0), s(" 3 Datensätze geändert"));

        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), kartei());
        QCOMPARE(f.status(0), s(" rückgängig gemacht"));
        QCOMPARE(f.w->SatzNummer(), std::optional<int>(7));
        QCOMPARE(f.text("Zustand"), s("getippt"));
        QVERIFY(f.an("Satz_Speichern") && f.an("Satz_Loeschen"));
        f.klick("Satz_Speichern");
        QCOMPARE(feldText(satzAus(lies(p), 7), Feld::Zustand), s("getippt"));
        QCOMPARE(lies(p).left(7 * 423), kartei().left(7 * 423));
    }

    // Rückgängig of a change of many records, then `orv-kartei setzen` changes one of them from
    // the shell: the table's next change of many writes nothing and names exactly that record,
    // not the others the undo gave back; read anew, the change then goes through.
    void fremdGeaendertNachRueckgaengig() {
        const QString p = pfad(QStringLiteral("fremd.orb"));
        schreibe(p, kartei());
        Fenster f;
        TabellenFenster* t = oeffnen(f, p);
        auto* ansicht = t->findChild<QTableView*>(QStringLiteral("TabellenAnsicht"));
        t->findChild<QLineEdit*>(QStringLiteral("TabellenFilter"))->setText(s("keller"));
        const auto setzen = [&](const QString& ort) {
            t->modell().indexAbwarten();
            ansicht->setFocus();
            QTest::keyClick(ansicht, Qt::Key_A, Qt::ControlModifier);
            f.dialoge->texte.push_back(ort);
            t->findChild<QAction*>(QStringLiteral("LagerortSetzen"))->trigger();
            t->modell().indexAbwarten();
        };
        setzen(s("Dachboden")); // records 0, 2, 4
        QCOMPARE(f.status(0), s(" 3 Datensätze geändert"));
        f.klick("Rueckgaengig");
        QCOMPARE(lies(p), kartei());
        t->modell().indexAbwarten();
        QCOMPARE(t->modell().rowCount(), 3);

        QProcess shell;
        shell.start(QStringLiteral(ORV_KARTEI),
                    {QStringLiteral("setzen"), p, QStringLiteral("--nr"), QStringLiteral("2"),
                     QStringLiteral("--neuer-zustand"), s("defekt")});
        QVERIFY(shell.waitForFinished(20000));
        QCOMPARE(shell.exitCode(), 0);
        const QByteArray fremd = lies(p);
        QCOMPARE(feldText(satzAus(fremd, 2), Feld::Zustand), s("defekt"));

        setzen(s("Garage"));
        QCOMPARE(lies(p), fremd);
        QCOMPARE(f.status(0), s(" nicht geändert"));
        QVERIFY2(f.dialoge->gezeigt.last().contains(s("Geändert sind die Datensätze Nr. 2.\n")),
                 qPrintable(f.dialoge->gezeigt.last()));

        setzen(s("Garage"));
        QCOMPARE(f.status(0), s(" 3 Datensätze geändert"));
        for (int n : {0, 2, 4})
            QCOMPARE(feldText(satzAus(lies(p), n), Feld::LagerOrt), s("Garage"));
        QCOMPARE(feldText(satzAus(lies(p), 2), Feld::Zustand), s("defekt"));
    }
};

QTEST_MAIN(TestTabelle)
#include "tst_tabelle.moc"
