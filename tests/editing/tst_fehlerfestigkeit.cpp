#include "Fixtures.h"
#include "PdfZustand.h"
#include "datafile/DateiBefehle.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"
#include "datafile/Sicherungen.h"
#include "editing/Kartei.h"
#include "exchange/Austausch.h"
#include "inventur/Inventur.h"
#include "reports/Bericht.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <optional>

using namespace fixture;

namespace {

// The file's bytes (a whole PDF by its length), or nothing when there is no file.
std::optional<QByteArray> zustand(const QString& pfad) {
    if (!QFileInfo::exists(pfad))
        return std::nullopt;
    return pdfAlsZustand(lies(pfad));
}

QByteArray anfang() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("Eins")), geloescht(),
                  satz(QStringLiteral("B"), QStringLiteral("Zwei"))});
}

// A copy of another state of the file, to be brought back.
QByteArray gesichert() {
    return bytes({satz(QStringLiteral("G"), QStringLiteral("Gesichert"))});
}

const SatzTexte neuerSatz{QStringLiteral("C"), QStringLiteral("Drei"), {}, {}, {}, {}, {}, {}};

// Runs a command; true when it reported success.
using Befehl = std::function<bool(Kartei&, const QString&)>;

bool oeffneUndZeige(Kartei& k, const QString& p) {
    k.waehlen(p);
    k.einlesen(QStringLiteral("Alles"), false);
    k.satzLesen(2);
    return true;
}

// Reads another data file beside the observed one, for a command that writes what it read
// over the observed file (a table, a report).
bool quelleLesen(Kartei& k, const QString& p) {
    const QString q = p + QStringLiteral(".quelle");
    schreibe(q, anfang());
    k.waehlen(q);
    k.einlesen(QStringLiteral("Alles"), false);
    return true;
}

// A finished stocktaking of every record of `datei`: the first found elsewhere, the rest missing.
inventur::Inventur inventurVon(const QString& datei) {
    inventur::Inventur i =
        inventur::Inventur::beginnen(datei, {}, QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC));
    i.setzen(0, inventur::Status::Anderswo, QStringLiteral("Dachboden"));
    i.abschliessen();
    return i;
}

} // namespace

// Every file call of every command that writes fails in turn, once and from then on: the data
// file is the old or the new one, every failure is reported as one, and no work file stays
// past the next start.
class TestFehlerfestigkeit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { dateisystem::fehler::aus(); }

    void jederAufrufScheitert_data() {
        QTest::addColumn<bool>("mitDatei");
        QTest::addColumn<Befehl>("vorbereiten");
        QTest::addColumn<Befehl>("befehl");
        const Befehl nichts = [](Kartei&, const QString&) { return true; };
        const Befehl waehlen = [](Kartei& k, const QString& p) {
            k.waehlen(p);
            return true;
        };
        QTest::newRow("create") << false << nichts << Befehl([](Kartei& k, const QString& p) {
            k.anlegen(p);
            return true;
        });
        QTest::newRow("append") << true << Befehl(oeffneUndZeige)
                                << Befehl([](Kartei& k, const QString&) {
                                       k.anhaengen(neuerSatz, QDate(2024, 1, 2));
                                       return true;
                                   });
        QTest::newRow("write in place")
            << true << Befehl(oeffneUndZeige) << Befehl([](Kartei& k, const QString&) {
                   return k.schreibenUeber(2, neuerSatz, QDate(2024, 1, 2)) ==
                          Kartei::Schreiben::Geschrieben;
               });
        // The day's copy flushed after the write returned: a failure of the flush is reported
        // too, with the record written and no half copy listed.
        QTest::newRow("write in place, its copy flushed after")
            << true << Befehl([](Kartei& k, const QString& p) {
                   k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
                   return oeffneUndZeige(k, p);
               })
            << Befehl([](Kartei& k, const QString&) {
                   const bool ok = k.schreibenUeber(2, neuerSatz, QDate(2024, 1, 2)) ==
                                   Kartei::Schreiben::Geschrieben;
                   k.kopieVollenden();
                   return ok;
               });
        QTest::newRow("mark deleted")
            << true << Befehl(oeffneUndZeige) << Befehl([](Kartei& k, const QString&) {
                   return k.loeschenMarkieren(2) == Kartei::Schreiben::Geschrieben;
               });
        QTest::newRow("compaction") << true << waehlen << Befehl([](Kartei& k, const QString&) {
            k.verdichten();
            return true;
        });
        // Save as onto another file that exists: the target is the observed file here.
        QTest::newRow("save as") << true << Befehl([](Kartei& k, const QString& p) {
            const QString q = p + QStringLiteral(".quelle");
            schreibe(q, bytes(satz(QStringLiteral("Q"), QStringLiteral("Quelle"))));
            k.waehlen(q);
            return true;
        }) << Befehl([](Kartei& k, const QString& p) { return k.kopieren(p); });
        QTest::newRow("repair") << true << Befehl([](Kartei&, const QString& p) {
            QByteArray kaputt = anfang() + QByteArray("Rest");
            kaputt[31] = char(99); // a length byte beyond its field
            schreibe(p, kaputt);
            QFile::remove(p + QStringLiteral(".rest"));
            return true;
        }) << Befehl([](Kartei&, const QString& p) {
            return dateibefehle::reparieren(p).geaendert;
        });
        QTest::newRow("bring back a copy") << true << Befehl([](Kartei& k, const QString& p) {
            QDir().mkpath(sicherungen::ordner(p));
            schreibe(sicherungen::ordner(p) + QStringLiteral("/2025-01-01T08-00-00 sichern.orb"),
                     gesichert());
            k.waehlen(p);
            return true;
        }) << Befehl([](Kartei& k, const QString&) {
            k.zurueckholen(k.kopien().back().pfad);
            return true;
        });
        QTest::newRow("undo bringing back") << true << Befehl([](Kartei& k, const QString& p) {
            QDir().mkpath(sicherungen::ordner(p));
            schreibe(sicherungen::ordner(p) + QStringLiteral("/2025-01-01T08-00-00 sichern.orb"),
                     gesichert());
            k.waehlen(p);
            k.zurueckholen(k.kopien().back().pfad);
            return true;
        }) << Befehl([](Kartei& k, const QString&) {
            return k.rueckgaengig() == Kartei::Schreiben::Geschrieben;
        });
        QTest::newRow("import") << true << Befehl(oeffneUndZeige)
                                << Befehl([](Kartei& k, const QString&) {
                                       austausch::importieren(
                                           k, austausch::planen("Objekt;Preis\nNeu;1\nAuch;2\n",
                                                                QDate(2024, 1, 2)));
                                       return true;
                                   });
        // Export onto a table that exists: the table is the observed file here.
        QTest::newRow("export") << true << Befehl(quelleLesen)
                                << Befehl([](Kartei& k, const QString& p) {
                                       austausch::exportieren(k, p);
                                       return true;
                                   });
        // A report written as PDF over one that exists.
        QTest::newRow("PDF report")
            << true << Befehl(quelleLesen) << Befehl([](Kartei& k, const QString& p) {
                   const bericht::Kopf kopf =
                       bericht::kopfFuer(k, QStringLiteral("Inventarliste"), {});
                   bericht::alsPdf(p, bericht::listenLayout(), kopf.titel,
                                   [&](QPainter& m) { bericht::listeMalen(k, m, kopf); });
                   return true;
               });
        QTest::newRow("restore") << true << Befehl([](Kartei& k, const QString& p) {
            k.waehlen(p);
            k.einlesen(QStringLiteral("Alles"), false);
            return true;
        }) << Befehl([](Kartei& k, const QString&) {
            const auto g = k.geloeschte();
            return k.wiederherstellen(g.front(), QStringLiteral("Alt")) ==
                   Kartei::Schreiben::Geschrieben;
        });
        QTest::newRow("undo a write over") << true << Befehl([](Kartei& k, const QString& p) {
            oeffneUndZeige(k, p);
            return k.schreibenUeber(2, neuerSatz, QDate(2024, 1, 2)) ==
                   Kartei::Schreiben::Geschrieben;
        }) << Befehl([](Kartei& k, const QString&) {
            return k.rueckgaengig() == Kartei::Schreiben::Geschrieben;
        });
        QTest::newRow("undo an append") << true << Befehl([](Kartei& k, const QString& p) {
            oeffneUndZeige(k, p);
            k.anhaengen(neuerSatz, QDate(2024, 1, 2));
            return true;
        }) << Befehl([](Kartei& k, const QString&) {
            return k.rueckgaengig() == Kartei::Schreiben::Geschrieben;
        });
        QTest::newRow("change many")
            << true << Befehl(oeffneUndZeige) << Befehl([](Kartei& k, const QString&) {
                   const auto r = k.mehrereAendern(k.gezeigteSaetze({0, 2}), Feld::LagerOrt,
                                                   QStringLiteral("Dachboden"), QDate(2024, 1, 2));
                   return r.ergebnis == Kartei::Schreiben::Geschrieben && r.lesefehler.isEmpty();
               });
        QTest::newRow("mark many deleted")
            << true << Befehl(oeffneUndZeige) << Befehl([](Kartei& k, const QString&) {
                   const auto r = k.mehrereLoeschen(k.gezeigteSaetze({0, 2}));
                   return r.ergebnis == Kartei::Schreiben::Geschrieben && r.lesefehler.isEmpty();
               });
        QTest::newRow("restore many") << true << Befehl([](Kartei& k, const QString& p) {
            oeffneUndZeige(k, p);
            return k.mehrereLoeschen(k.gezeigteSaetze({0, 2})).ergebnis ==
                   Kartei::Schreiben::Geschrieben;
        }) << Befehl([](Kartei& k, const QString&) {
            const auto r = k.mehrereWiederherstellen(k.geloeschte(), QStringLiteral("Alt"));
            return r.ergebnis == Kartei::Schreiben::Geschrieben && r.lesefehler.isEmpty();
        });
        QTest::newRow("undo a change of many") << true << Befehl([](Kartei& k, const QString& p) {
            oeffneUndZeige(k, p);
            return k.mehrereAendern(k.gezeigteSaetze({0, 2}), Feld::Zustand, QStringLiteral("neu"),
                                    QDate(2024, 1, 2))
                       .geschrieben == 2;
        }) << Befehl([](Kartei& k, const QString&) {
            return k.rueckgaengig() == Kartei::Schreiben::Geschrieben;
        });
        // A stocktaking's state, written over the one before; its protocol and CSV over files
        // that exist; the state removed at the end; the two changes after it.
        QTest::newRow("stocktaking state")
            << true << Befehl(quelleLesen) << Befehl([](Kartei&, const QString& p) {
                   inventur::speichern(p, inventurVon(p + QStringLiteral(".quelle")).stand());
                   return true;
               });
        QTest::newRow("stocktaking protocol")
            << true << Befehl(quelleLesen) << Befehl([](Kartei&, const QString& p) {
                   const inventur::Inventur i = inventurVon(p + QStringLiteral(".quelle"));
                   bericht::alsPdf(p, bericht::auswertungsLayout(), {}, [&](QPainter& m) {
                       bericht::inventurprotokollMalen(i, QDateTime(QDate(2025, 1, 2), QTime(9, 0)),
                                                       QStringLiteral("Prüfer"), m);
                   });
                   return true;
               });
        QTest::newRow("stocktaking CSV")
            << true << Befehl(quelleLesen) << Befehl([](Kartei&, const QString& p) {
                   inventur::csvSchreiben(inventurVon(p + QStringLiteral(".quelle")), p);
                   return true;
               });
        QTest::newRow("stocktaking state removed")
            << true << nichts
            << Befehl([](Kartei&, const QString& p) { return inventur::entfernen(p); });
        QTest::newRow("stocktaking: missing deleted")
            << true << Befehl(oeffneUndZeige) << Befehl([](Kartei& k, const QString& p) {
                   const inventur::Folge f = inventur::fehlendeLoeschen(k, inventurVon(p));
                   return f.geschrieben == 1 && f.lesefehler.isEmpty();
               });
        QTest::newRow("stocktaking: places set")
            << true << Befehl(oeffneUndZeige) << Befehl([](Kartei& k, const QString& p) {
                   const inventur::Folge f =
                       inventur::orteSetzen(k, inventurVon(p), QDate(2024, 1, 2));
                   return f.geschrieben == 1 && f.lesefehler.isEmpty();
               });
        QTest::newRow("delete file")
            << true << waehlen
            << Befehl([](Kartei& k, const QString&) { return k.dateiLoeschen(); });
    }
    void jederAufrufScheitert() {
        QFETCH(bool, mitDatei);
        QFETCH(Befehl, vorbereiten);
        QFETCH(Befehl, befehl);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("f.orb"));
        // One run: the file afterwards, whether success was reported, the command's calls.
        auto lauf = [&](long n, int fehler, bool dauerhaft) {
            QFile::remove(p);
            // Each run makes its copies anew: a copy of today would spare the next run's.
            QDir(sicherungen::ordner(p)).removeRecursively();
            if (mitDatei)
                schreibe(p, anfang());
            Kartei k;
            vorbereiten(k, p);
            if (n > 0)
                dateisystem::fehler::einspeisen(n, fehler, dauerhaft);
            else
                dateisystem::fehler::aus(); // only counts the command's own calls
            bool erfolg = false;
            try {
                erfolg = befehl(k, p);
            } catch (const EAFehler&) {
            }
            const long aufrufe = dateisystem::fehler::aufrufe();
            dateisystem::fehler::aus();
            // A copy a failed write began is flushed at the program's end.
            try {
                sicherungen::ausstehendeVollenden();
            } catch (const OrvFehler&) {
            }
            return std::make_tuple(zustand(p), erfolg, aufrufe);
        };
        QFile::remove(p);
        QDir(sicherungen::ordner(p)).removeRecursively();
        if (mitDatei)
            schreibe(p, anfang());
        {
            Kartei k;
            vorbereiten(k, p);
        }
        const auto alt = zustand(p);
        const auto [neu, ok, aufrufe] = lauf(0, 0, false);
        QVERIFY(ok);
        QVERIFY(neu != alt);
        QVERIFY(aufrufe >= 1);
        for (const int fehler : {EIO, ENOSPC}) {
            for (const bool dauerhaft : {false, true}) {
                for (long n = 1; n <= aufrufe; ++n) {
                    const auto [jetzt, erfolg, a] = lauf(n, fehler, dauerhaft);
                    const QString fall =
                        QStringLiteral("call %1 of %2, errno %3%4")
                            .arg(n)
                            .arg(aufrufe)
                            .arg(fehler)
                            .arg(dauerhaft ? QStringLiteral(" and on") : QString());
                    QVERIFY2(jetzt == alt || jetzt == neu, qPrintable(fall));
                    // A run can make a call fewer than the counting run: a copy named after the
                    // second it is made in needs a second try when the copy before it got the
                    // same name. A fault past its last call never fired, and the run must have
                    // done its work.
                    if (a < n) {
                        QVERIFY2(erfolg && jetzt == neu,
                                 qPrintable(fall + QStringLiteral(": %1 calls, no fault").arg(a)));
                        continue;
                    }
                    // Not one failed call goes unreported, also those after the new file was
                    // in place.
                    QVERIFY2(!erfolg, qPrintable(fall + QStringLiteral(": reported success")));
                    // A work file that even its removal failed for goes at the next start.
                    dateibefehle::verwaisteArbeitsDateienEntfernen();
                    const QStringList rest = QDir(dir.path())
                                                 .entryList({QStringLiteral("*orv-arbeit*")},
                                                            QDir::Files | QDir::Hidden);
                    QVERIFY2(rest.isEmpty(),
                             qPrintable(fall + QStringLiteral(": left ") + rest.join(u',')));
                    // Every copy listed is whole: a state the data file had.
                    for (const sicherungen::Kopie& kopie : sicherungen::liste(p)) {
                        const QByteArray b = lies(kopie.pfad);
                        QVERIFY2(
                            b == anfang() || b == gesichert() ||
                                std::optional<QByteArray>(b) == alt,
                            qPrintable(fall + QStringLiteral(": a copy not whole: ") + kopie.pfad));
                    }
                    const QStringList kopieRest = QDir(sicherungen::ordner(p))
                                                      .entryList({QStringLiteral("*orv-arbeit*")},
                                                                 QDir::Files | QDir::Hidden);
                    QVERIFY2(kopieRest.isEmpty(),
                             qPrintable(fall + QStringLiteral(": left ") + kopieRest.join(u',')));
                }
            }
        }
        qInfo("%ld calls, each failed 4 ways, every failure reported, nothing lost", aufrufe);
    }
};

QTEST_MAIN(TestFehlerfestigkeit)
#include "tst_fehlerfestigkeit.moc"
