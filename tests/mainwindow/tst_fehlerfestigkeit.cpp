/*
 * Runs commands that write a data file against injected file errors and compares the file with its
 * state before the command and after a faultless run. Each test slot hands pruefe a name, a
 * preparation and the command. pruefe first runs the command once to count its file calls, then
 * repeats it with a fresh file and window for every call, error number and failure mode. The
 * injection does not belong to one window, so it is armed only after the preparation and turned
 * off before the result is read.
 */
#include "Fenster.h"
#include "datafile/Dateisystem.h"
#include "mainwindow/Anwendung.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <optional>

using namespace fixture;

namespace {

// The file's bytes, or nothing when there is no file.
std::optional<QByteArray> zustand(const QString& pfad) {
    // A missing file and an empty one must stay distinct: for "create" the old state is no file,
    // for "delete file" the new state is.
    if (!QFileInfo::exists(pfad))
        return std::nullopt;
    return lies(pfad);
}

// Records 0 and 2 with a deleted record 1 between them. The gap gives compaction something to
// remove, so that its new file differs from the old one.
QByteArray anfang() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("Eins")), geloescht(),
                  satz(QStringLiteral("B"), QStringLiteral("Zwei"))});
}

} // namespace

// Every file call of every command that writes fails in turn, once and from then on: the data
// file is the old or the new one, and whenever it is not the new one the user is told.
class TestFehlerfestigkeit : public QObject {
    Q_OBJECT

    using Schritt = std::function<void(Fenster&, const QString&)>;

    // The name is more than a label: only "create" makes the command start without a file.
    void pruefe(const QString& name, const Schritt& vorbereiten, const Schritt& befehl) {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        auto lauf = [&](long n, int fehler, bool dauerhaft) {
            QFile::remove(p);
            if (name != QStringLiteral("create"))
                schreibe(p, anfang());
            Fenster f;
            vorbereiten(f, p);
            // Drops messages from the preparation, so that only those of the command count as
            // telling the user.
            f.dialoge->gezeigt.clear();
            // Armed after vorbereiten, so n = 1 means the first file call of the command, not of
            // opening the file.
            if (n > 0)
                dateisystem::fehler::einspeisen(n, fehler, dauerhaft);
            else
                dateisystem::fehler::aus(); // only counts the command's own calls
            befehl(f, p);
            const long aufrufe = dateisystem::fehler::aufrufe();
            dateisystem::fehler::aus();
            return std::make_tuple(zustand(p), f.dialoge->gezeigt, aufrufe);
        };
        const auto [alt, x1, x2] = [&] {
            QFile::remove(p);
            if (name != QStringLiteral("create"))
                schreibe(p, anfang());
            return std::make_tuple(zustand(p), QStringList(), 0L);
        }();
        Q_UNUSED(x1);
        Q_UNUSED(x2);
        const auto [neu, meldungen, aufrufe] = lauf(0, 0, false);
        // If the command changed nothing, the later check for old or new would prove nothing.
        QVERIFY2(neu != alt, qPrintable(name));
        QVERIFY(aufrufe >= 1);
        int fehlschlaege = 0;
        for (const int fehler : {EIO, ENOSPC}) {
            for (const bool dauerhaft : {false, true}) {
                // Up to its n-th call a run repeats the counted one, so every n from 1 to aufrufe
                // meets a call that takes place. With 5 calls this makes 2 errors x 2 modes x 5 =
                // 20 runs.
                for (long n = 1; n <= aufrufe; ++n) {
                    const auto [jetzt, gezeigt, a] = lauf(n, fehler, dauerhaft);
                    Q_UNUSED(a);
                    const QString fall =
                        QStringLiteral("%1: call %2 of %3, errno %4%5")
                            .arg(name)
                            .arg(n)
                            .arg(aufrufe)
                            .arg(fehler)
                            .arg(dauerhaft ? QStringLiteral(" and on") : QString());
                    QVERIFY2(jetzt == alt || jetzt == neu, qPrintable(fall));
                    const bool gemeldet =
                        std::any_of(gezeigt.begin(), gezeigt.end(), [](const QString& m) {
                            return m.startsWith(QStringLiteral("Fehlerbox: ")) ||
                                   m.contains(QStringLiteral("konnte nicht"));
                        });
                    if (jetzt != neu)
                        QVERIFY2(gemeldet, qPrintable(fall + QStringLiteral(": not told")));
                    // Counts the runs that told the user, also those where the new file is in
                    // place. With 5 calls it has to reach 20 at the end.
                    fehlschlaege += gemeldet;
                    // The comparison at the end yields only a number; with ORV_ZEIGEN set, each
                    // silent case is printed with the state it left.
                    if (!gemeldet && qEnvironmentVariableIsSet("ORV_ZEIGEN"))
                        qInfo("untold: %s -> %s", qPrintable(fall), jetzt == neu ? "new" : "old");
                    // Working files must be gone even when every call from the n-th on failed. The
                    // pattern does not match the ".quelle" file that the "save as" case puts in
                    // the same directory.
                    const QStringList rest = QDir(dir.path())
                                                 .entryList({QStringLiteral("*orv-arbeit*")},
                                                            QDir::Files | QDir::Hidden);
                    QVERIFY2(rest.isEmpty(),
                             qPrintable(fall + QStringLiteral(": left ") + rest.join(u',')));
                }
            }
        }
        // Not one failed call goes unreported, also those after the new file was in place.
        QCOMPARE(fehlschlaege, int(4 * aufrufe));
        qInfo("%s: %ld calls, each failed 4 ways, %d failures told, nothing lost", qPrintable(name),
              aufrufe, fehlschlaege);
    }

    static void oeffneUndWaehle(Fenster& f, const QString& p) {
        f.oeffne(p);
        f.waehle(1); // "Zwei", record 2
    }

private Q_SLOTS:
    void initTestCase() { Anwendung::einrichten(*qApp); }
    void cleanup() { dateisystem::fehler::aus(); }

    void anlegen() {
        pruefe(
            QStringLiteral("create"), [](Fenster&, const QString&) {},
            [](Fenster& f, const QString& p) {
                // Queued before opening, because the question whether to create the file comes up
                // inside oeffne.
                f.dialoge->antworten.push_back(true);
                f.oeffne(p);
            });
    }
    void anhaengen() {
        pruefe(QStringLiteral("append"), oeffneUndWaehle, [](Fenster& f, const QString&) {
            f.tippe("Objekt", QStringLiteral("Drei"));
            f.klick("Satz_Neu");
        });
    }
    void ueberschreiben() {
        pruefe(QStringLiteral("write in place"), oeffneUndWaehle, [](Fenster& f, const QString&) {
            f.tippe("Zustand", QStringLiteral("neu"));
            f.klick("Satz_Speichern");
        });
    }
    void markieren() {
        pruefe(QStringLiteral("mark deleted"), oeffneUndWaehle, [](Fenster& f, const QString&) {
            f.dialoge->antworten.push_back(true);
            f.klick("Satz_Loeschen");
        });
    }
    void verdichten() {
        pruefe(
            QStringLiteral("compaction"), [](Fenster& f, const QString& p) { f.oeffne(p); },
            [](Fenster& f, const QString&) { f.klick("SpeedButtonSpeichern"); });
    }
    void speichernUnterUeberAndereDatei() {
        // Save as onto another existing file: the target is the data file here.
        pruefe(
            QStringLiteral("save as"),
            [](Fenster& f, const QString& p) {
                // The source holds one record that anfang() does not have, so the new state of p
                // can be told from the old one.
                const QString q = p + QStringLiteral(".quelle");
                schreibe(q, bytes(satz(QStringLiteral("Q"), QStringLiteral("Quelle"))));
                f.oeffne(q);
                QFile::remove(p);
                schreibe(p, anfang());
            },
            [](Fenster& f, const QString& p) {
                f.dialoge->dateien.push_back(p);
                f.dialoge->antworten.push_back(true);
                f.klick("SpeedButtonSpeichernUnter");
            });
    }
    void dateiLoeschen() {
        pruefe(
            QStringLiteral("delete file"), [](Fenster& f, const QString& p) { f.oeffne(p); },
            [](Fenster& f, const QString&) {
                f.dialoge->antworten.push_back(true);
                f.klick("SpeedButtonLoeschen");
            });
    }
};

QTEST_MAIN(TestFehlerfestigkeit)
#include "tst_fehlerfestigkeit.moc"
