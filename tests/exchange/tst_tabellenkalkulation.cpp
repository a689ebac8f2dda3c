/*
 * Exports a small inventory to CSV, lets LibreOffice turn it into ODS and back into CSV, imports
 * the result into an empty data file and compares the records field by field. One function builds
 * the raw records, one helper runs the external program, and the single test slot joins the steps.
 * The files and the spreadsheet's profile lie in one temporary directory that both conversions
 * share. Without soffice on the path the test is skipped.
 */
#include "Fixtures.h"
#include "catalogue/Preis.h"
#include "editing/Kartei.h"
#include "exchange/Austausch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstring>
#include <map>

using namespace fixture;

namespace {

// Records as a user keeps them: umlauts and the euro sign, line breaks, separators and quotes,
// prices in every German form, dates over the century a two-digit year can name.
std::vector<TSatz> inventar() {
    // The texts stand in the order of the Feld values, as the loop below casts the index to Feld.
    // The second text, the object, must differ in each row, because the comparison looks records
    // up by it. 1930 and 2029 are both there since the table carries two digits: 01.01.30 has to
    // return as 1930 and 15.06.29 as 2029.
    const std::vector<std::array<const char*, FeldAnzahl>> felder{
        {"Werkzeug", "Hammer", "Schlosserhammer 500 g\r\nStiel aus Esche", "Bau", "gut",
         "Keller, Regal 2", "129,90", "02.08.2013"},
        {"Werkzeug", "Säge", "Fuchsschwanz; \"japanisch\"", "Holz", "neu", "Schuppen", "1.234,50",
         "31.12.1999"},
        {"Garten", "Rasenmäher", "Benzin\r\n\r\nÖl wechseln!", "Rasen", "gebraucht", "Garage", "12",
         "01.01.1930"},
        {"Garten", "Gießkanne", "", "", "", "", "", "29.02.2024"},
        {"Küche", "Rührgerät", "=nicht rechnen", "+backen", "-", "@Schrank", "0,99", "15.06.2029"},
        {"Büro", "Locher", "Ä Ö Ü ä ö ü ß € „Zitat“", "Papier", "ok", "Schreibtisch", "7,5",
         "03.05.2024"},
        {"Elektro", "Messgerät", "Multimeter", "Messen", "gut", "Werkbank", "1.000.000,00",
         "10.10.2010"},
    };
    std::vector<TSatz> saetze;
    for (const auto& f : felder) {
        TSatz s;
        // The record goes into the file as raw bytes, so whatever setzeFeld leaves untouched must
        // hold a defined value.
        std::memset(&s, 0, sizeof s);
        for (std::size_t i = 0; i < FeldAnzahl; ++i)
            setzeFeld(s, Feld(i), QString::fromUtf8(f[i]));
        saetze.push_back(s);
    }
    return saetze;
}

} // namespace

// The round trip a user makes: export, open in a German spreadsheet, save as a table, import.
class TestTabellenkalkulation : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString pfad(const QString& n) const { return m_dir.filePath(n); }

    // Converts `quelle` with the spreadsheet, headless, in a German locale and a profile of
    // its own (so no user's settings and no running instance interfere).
    void umwandeln(const QString& soffice, const QString& quelle, const QString& ziel,
                   const QStringList& filter) {
        const QString profil = pfad(QStringLiteral("profil"));
        const QString einstellungen = profil + QStringLiteral("/user/registrymodifications.xcu");
        // Written for the first conversion; the second finds it and keeps whatever the program
        // stored in its profile meanwhile.
        if (!QFile::exists(einstellungen)) {
            QVERIFY(QDir().mkpath(profil + QStringLiteral("/user")));
            QFile f(einstellungen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // An XML declaration has to be the very first characters of the document, so the raw
            // string begins right after its parenthesis.
            f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>de-DE</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>de-DE</value></prop></item>
<item oor:path="/org.openoffice.Office.Linguistic/General"><prop oor:name="DefaultLocale" oor:op="fuse"><value>de-DE</value></prop></item>
</oor:items>
)");
        }
        QProcess p;
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        umgebung.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        umgebung.insert(QStringLiteral("HOME"), profil);
        p.setProcessEnvironment(umgebung);
        p.setWorkingDirectory(m_dir.path());
        QStringList args{QStringLiteral("-env:UserInstallation=file://") + profil,
                         QStringLiteral("--headless"), QStringLiteral("--norestore")};
        args << filter << QStringLiteral("--outdir") << m_dir.path() << quelle;
        p.start(soffice, args);
        // Five minutes in milliseconds; the default of QProcess, 30 seconds, could be short for a
        // first start with a fresh profile.
        QVERIFY(p.waitForFinished(300000));
        // Success is judged by the output file, so no file of that name may exist before the call.
        // The program's own output becomes the message of a failure.
        QVERIFY2(QFile::exists(ziel), qPrintable(QString::fromLocal8Bit(
                                          p.readAllStandardError() + p.readAllStandardOutput())));
    }

private Q_SLOTS:
    void hinUndZurueck() {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("soffice is not installed (scripts/install-deps.sh installs it)");
        const std::vector<TSatz> original = inventar();
        QByteArray datei;
        for (const TSatz& s : original)
            datei += bytes(s);
        schreibe(pfad(QStringLiteral("inventar.orb")), datei);
        Kartei quelle;
        quelle.waehlen(pfad(QStringLiteral("inventar.orb")));
        quelle.einlesen(QStringLiteral("Alles"), false);
        QCOMPARE(austausch::exportieren(quelle, pfad(QStringLiteral("inventar.csv"))),
                 std::int64_t(original.size()));

        // Semicolon (59), quote (34), UTF-8 (76), from line 1; the cells' types as the
        // spreadsheet detects them in a German locale, as a double click would.
        umwandeln(soffice, pfad(QStringLiteral("inventar.csv")),
                  pfad(QStringLiteral("inventar.ods")),
                  {QStringLiteral("--infilter=CSV:59,34,76,1"), QStringLiteral("--convert-to"),
                   QStringLiteral("ods")});
        // The second conversion writes this same name. Left in place, the export would satisfy the
        // existence check in umwandeln even if nothing was converted.
        QFile::remove(pfad(QStringLiteral("inventar.csv")));
        umwandeln(soffice, pfad(QStringLiteral("inventar.ods")),
                  pfad(QStringLiteral("inventar.csv")),
                  {QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1")});
        const QByteArray zurueck = lies(pfad(QStringLiteral("inventar.csv")));
        // The spreadsheet really rewrote the table: short years, shortened numbers, LF.
        QVERIFY2(zurueck.contains(";02.08.13"), zurueck.constData());
        QVERIFY2(zurueck.contains(";129,9;"), zurueck.constData());
        QVERIFY(!zurueck.contains("\r\n"));

        // A fixed date for today keeps the outcome independent of the day the test runs.
        const austausch::Plan plan = austausch::planen(zurueck, QDate(2026, 12, 16));
        QCOMPARE(plan.fehler, QString());
        QCOMPARE(plan.abgelehnt.size(), 0u);
        QCOMPARE(plan.warnungen.size(), 0u);
        schreibe(pfad(QStringLiteral("neu.orb")), {});
        Kartei ziel;
        ziel.waehlen(pfad(QStringLiteral("neu.orb")));
        austausch::importieren(ziel, plan);

        const QByteArray neu = lies(pfad(QStringLiteral("neu.orb")));
        QCOMPARE(neu.size(), qsizetype(original.size() * SatzGroesse));
        // Keyed by object, so the order of the imported records does not matter. A match is
        // erased: a duplicate then fails the lookup, and a record that did not arrive keeps the
        // map from being empty at the end.
        std::map<QString, SatzTexte> erwartet;
        for (const TSatz& s : original)
            erwartet[satzTexte(s)[1]] = satzTexte(s);
        for (qsizetype i = 0; i < neu.size(); i += qsizetype(SatzGroesse)) {
            TSatz s;
            std::memcpy(&s, neu.constData() + i, sizeof s);
            const SatzTexte t = satzTexte(s);
            QVERIFY2(erwartet.count(t[1]), qPrintable(t[1]));
            const SatzTexte& e = erwartet[t[1]];
            for (std::size_t f = 0; f < FeldAnzahl; ++f) {
                // The text of a price may change on the way: 129,90 returns as 129,9. Both read as
                // 12990 hundredths, so kind and amount are compared. The other fields must match
                // to the character, with line breaks as CR LF although the table held LF.
                if (Feld(f) == Feld::Preis) {
                    const PreisWert a = preisLesen(t[f]);
                    const PreisWert b = preisLesen(e[f]);
                    QCOMPARE(int(a.art), int(b.art));
                    QCOMPARE(a.hundertstel, b.hundertstel);
                } else {
                    QCOMPARE(t[f], e[f]);
                }
            }
            erwartet.erase(t[1]);
        }
        QVERIFY(erwartet.empty());
    }
};

QTEST_GUILESS_MAIN(TestTabellenkalkulation)
#include "tst_tabellenkalkulation.moc"
