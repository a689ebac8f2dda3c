#include "Fenster.h"
#include "catalogue/Preis.h"
#include "extras/ImportVorschau.h"
#include "mainwindow/Anwendung.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstring>

using namespace fixture;

namespace {

// A table exactly as LibreOffice Calc saves it in a German locale: no byte-order mark, LF,
// two-digit years, numbers shortened, a line break inside a cell.
const QByteArray wieCalc = "Nr;Kategorie;Objekt;Beschreibung;Verwendung;Zustand;Lagerort;Preis;"
                           "Datum\n"
                           "0;Werkzeug;Hammer;\"Stiel\nEsche\";Bau;gut;Keller;129,9;02.08.13\n"
                           "1;Garten;Rechen;;;;Schuppen;1234,5;31.12.99\n";

SatzTexte satzNr(const QByteArray& datei, int nummer) {
    TSatz s;
    std::memcpy(&s, datei.constData() + nummer * 423, sizeof s);
    return satzTexte(s);
}

} // namespace

// Importing a table through the window: what the preview shows and what lands in the file.
class TestImportFenster : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_einstellungen;
    QString pfad(const QString& n) const { return m_dir.filePath(n); }

    // Imports `tabelle` into a new file through Extras → Importieren; returns the file's bytes.
    QByteArray importiere(Fenster& f, const QByteArray& tabelle, bool preiseUmstellen = false) {
        const QString p = pfad(QStringLiteral("neu.orb"));
        schreibe(p, {});
        schreibe(pfad(QStringLiteral("t.csv")), tabelle);
        f.oeffne(p);
        f.dialoge->tabellen.push_back(pfad(QStringLiteral("t.csv")));
        f.dialoge->importe.push_back(true);
        f.dialoge->preiseUmstellen.push_back(preiseUmstellen);
        f.klick("ImportierenCsv");
        return lies(p);
    }

private Q_SLOTS:
    void initTestCase() {
        // The previews keep their size in the user's settings: these, not the tester's.
        QVERIFY(m_einstellungen.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_einstellungen.path()));
        Anwendung::einrichten(*qApp);
    }

    // The spreadsheet's dates, numbers and line breaks arrive as the form would store them.
    void tabelleAusCalc() {
        Fenster f;
        const QByteArray d = importiere(f, wieCalc);
        QCOMPARE(d.size(), 2 * 423);
        const SatzTexte hammer = satzNr(d, 0);
        QCOMPARE(hammer[2], QStringLiteral("Stiel\r\nEsche"));
        QCOMPARE(hammer[7], QStringLiteral("02.08.2013"));
        QCOMPARE(preisLesen(hammer[6]).hundertstel, 12990);
        QCOMPARE(satzNr(d, 1)[7], QStringLiteral("31.12.1999"));
        QVERIFY(f.dialoge->vorschauen.at(0).warnungen.empty());
        QCOMPARE(f.status(0), QStringLiteral(" Tabelle importiert"));
    }

    // An unreadable date and an English price: warned, counted, the price converted on
    // request.
    void warnungenUndPreise() {
        const QByteArray tabelle = "Objekt;Preis;Datum\nA;12.50;31.02.2024\nB;3;2024-05-03\n";
        for (const bool umstellen : {false, true}) {
            Fenster f;
            const QByteArray d = importiere(f, tabelle, umstellen);
            const austausch::Plan& plan = f.dialoge->vorschauen.at(0);
            QVERIFY(plan.zusammenfassung().contains(
                QStringLiteral("1 Datum nicht lesbar, heutiges Datum eingesetzt.")));
            QCOMPARE(plan.warnungen.size(), 2u);
            QCOMPARE(satzNr(d, 0)[6],
                     umstellen ? QStringLiteral("12,50") : QStringLiteral("12.50"));
            QCOMPARE(satzNr(d, 0)[7], QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
            QCOMPARE(satzNr(d, 1)[7], QStringLiteral("03.05.2024"));
        }
    }

    // The real preview: Preis and Datum in view without scrolling, the warnings listed, the
    // conversion offered, the encoding named.
    void vorschauZeigtAlles() {
        QByteArray tabelle = "Objekt;Beschreibung;Verwendung;Lagerort;Preis;Datum\n";
        for (int i = 0; i < 20; ++i)
            tabelle += "Objekt mit langem Namen;" + QByteArray(200, 'b') + ";" +
                       QByteArray(30, 'v') + ";" + QByteArray(30, 'l') + ";12.50;31.02.2024\n";
        const austausch::Plan plan = austausch::planen(tabelle, QDate(2026, 12, 16));
        ImportVorschau v(plan);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        const auto* t = v.findChild<QTableWidget*>(QStringLiteral("Vorschau"));
        QVERIFY(t);
        const QHeaderView* kopf = t->horizontalHeader();
        for (const int spalte : {7, 8}) // Preis, Datum
            QVERIFY2(kopf->sectionViewportPosition(spalte) + kopf->sectionSize(spalte) <=
                         t->viewport()->width(),
                     qPrintable(QString::number(spalte)));
        QCOMPARE(kopf->sectionResizeMode(3), QHeaderView::Interactive);
        const auto* warnungen = v.findChild<QPlainTextEdit*>(QStringLiteral("Warnungen"));
        QVERIFY(warnungen);
        QVERIFY(warnungen->toPlainText().startsWith(QStringLiteral(
            "Zeile 2: Datum „31.02.2024“ nicht lesbar, 16.12.2026 eingesetzt\n"
            "Zeile 2: Preis mehrdeutig: „12.50“ zählt in der Summe als 1.250,00 €")));
        auto* umstellen = v.findChild<QCheckBox*>(QStringLiteral("PreiseUmstellen"));
        QVERIFY(umstellen);
        QVERIFY(!v.preiseUmstellen());
        umstellen->setChecked(true);
        QVERIFY(v.preiseUmstellen());
        const auto* summe = v.findChild<QLabel*>(QStringLiteral("Zusammenfassung"));
        QVERIFY(summe->text().contains(QStringLiteral("20 Daten nicht lesbar")));
        QVERIFY(summe->text().contains(QStringLiteral("Gelesen als UTF-8.")));
    }

    // The size and the column widths the user gave the preview come back with the next one,
    // also in a program started anew: they are read from the settings file, not kept in memory.
    void groesseBleibt() {
        const austausch::Plan plan =
            austausch::planen("Objekt;Preis;Datum\nA;3;01.02.2024\n", QDate(2026, 12, 16));
        {
            QSettings s(QStringLiteral("ORV"), QStringLiteral("orv"));
            s.clear();
            s.setValue(QStringLiteral("ImportVorschau/Groesse"), QSize(1000, 640));
        }
        {
            ImportVorschau v(plan); // as a former run left it
            QCOMPARE(v.size(), QSize(1000, 640));
            v.resize(1100, 700);
            v.findChild<QTableWidget*>(QStringLiteral("Vorschau"))
                ->horizontalHeader()
                ->resizeSection(3, 123);
        }
        QCOMPARE(QSettings(QStringLiteral("ORV"), QStringLiteral("orv"))
                     .value(QStringLiteral("ImportVorschau/Groesse"))
                     .toSize(),
                 QSize(1100, 700));
        ImportVorschau wieder(plan);
        QCOMPARE(wieder.size(), QSize(1100, 700));
        QCOMPARE(wieder.findChild<QTableWidget*>(QStringLiteral("Vorschau"))
                     ->horizontalHeader()
                     ->sectionSize(3),
                 123);
    }
};

QTEST_MAIN(TestImportFenster)
#include "tst_importfenster.moc"
