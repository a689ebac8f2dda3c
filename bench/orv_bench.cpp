// Measures ORV's commands on generated data files beside the anchors on the same files: reading
// the file (cat), the fastest text search here (grep) and SQLite holding the same records.
// One size per run, so that the peak memory belongs to that size; prints tab-separated lines.

#include "catalogue/Datenpruefung.h"
#include "datafile/DateiBefehle.h"
#include "datafile/SatzDatei.h"
#include "datafile/SatzText.h"
#include "datafile/Sicherungen.h"
#include "datafile/TSatz.h"
#include "editing/Kartei.h"
#include "extras/FensterZugang.h"
#include "extras/InventurFenster.h"
#include "extras/TabellenFenster.h"
#include "extras/TabellenModell.h"
#include "inventur/Sperre.h"
#include "mainwindow/Anwendung.h"
#include "mainwindow/Dialoge.h"
#include "mainwindow/TORV_Formular.h"
#include "reports/Bericht.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Answers every question with Yes and offers one file; counts what would have been shown.
class BankDialoge final : public Dialoge {
public:
    QString datei;
    int meldungen = 0;
    bool frage(const QString&) override { return true; }
    bool warnfrage(const QString&) override { return true; }
    void information(const QString&) override { ++meldungen; }
    void fehler(const QString&) override { ++meldungen; }
    void anwendungsFehler(const QString& t) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(t));
        ++meldungen;
    }
    std::optional<QString> dateiOeffnen() override { return datei; }
    std::optional<QString> dateiSpeichern(const QString&) override { return std::nullopt; }
    std::optional<QString> tabelleSpeichern(const QString&) override { return std::nullopt; }
    std::optional<QString> tabelleOeffnen(const QString&) override { return std::nullopt; }
    bool importBestaetigen(const austausch::Plan&, bool&) override { return false; }
    void geloeschteZeigen(const GeloeschteAktionen&) override {}
    std::optional<QString> pdfSpeichern(const QString&) override { return std::nullopt; }
    bool druckvorschau(const QPageLayout&, const std::function<void(QPainter&)>&) override {
        return false;
    }
    std::optional<KartenWahl> kartenWaehlen() override { return std::nullopt; }
    std::optional<QString> textWaehlen(const QString&, const QString&,
                                       const QStringList&) override {
        return std::nullopt;
    }
    void auswertungZeigen(const Uebersicht&, const QString&, const AuswertungsAktionen&) override {}
    void sicherungenZeigen(const SicherungsAktionen&) override {}
};

// A small deterministic generator (64-bit LCG), so every run sees the same files.
struct Zufall {
    std::uint64_t z;
    std::uint32_t naechste() {
        z = z * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(z >> 33);
    }
    std::uint32_t bis(std::uint32_t n) { return naechste() % n; }
};

const QStringList woerter{
    QStringLiteral("Bohrer"),    QStringLiteral("Säge"),     QStringLiteral("Schlüssel"),
    QStringLiteral("Zange"),     QStringLiteral("Hammer"),   QStringLiteral("Mixer"),
    QStringLiteral("Lötkolben"), QStringLiteral("Kabel"),    QStringLiteral("Leiter"),
    QStringLiteral("Pumpe"),     QStringLiteral("Schraube"), QStringLiteral("Feile"),
    QStringLiteral("Spaten"),    QStringLiteral("Rechen"),   QStringLiteral("Gießkanne"),
    QStringLiteral("Messer"),    QStringLiteral("Lampe"),    QStringLiteral("Akku"),
    QStringLiteral("Zwinge"),    QStringLiteral("Hobel"),    QStringLiteral("Winkel"),
    QStringLiteral("Meißel"),    QStringLiteral("Kelle"),    QStringLiteral("Besen"),
    QStringLiteral("Eimer"),     QStringLiteral("Schere"),   QStringLiteral("Pinsel"),
    QStringLiteral("Rolle"),     QStringLiteral("Bürste"),   QStringLiteral("Waage"),
    QStringLiteral("Stecker"),   QStringLiteral("Dübel"),
};

TSatz erzeugeSatz(Zufall& z, std::uint32_t nummer) {
    TSatz s;
    std::memset(&s, 0, sizeof s);
    const std::uint32_t kat = z.bis(120);
    const QString kategorie = woerter[qsizetype(kat % 32)] +
                              QStringLiteral(" Gruppe %1").arg(kat / 32 + 1) +
                              (kat >= 64 ? QStringLiteral(" Ä") : QString());
    const std::uint32_t obj = z.bis(3000);
    const QString objekt = woerter[qsizetype(obj % 32)] + QLatin1Char(' ') +
                           woerter[qsizetype((obj / 32) % 32)] +
                           QStringLiteral(" %1").arg(obj / 1024);
    QString beschreibung;
    const std::uint32_t laenge = z.bis(12);
    for (std::uint32_t i = 0; i < laenge; ++i)
        beschreibung += woerter[qsizetype(z.bis(32))] + QStringLiteral(" für Größe ");
    if (z.bis(10) == 0)
        beschreibung += QStringLiteral(" Wartung fällig");
    QString preis;
    switch (z.bis(6)) {
    case 0:
        preis = QStringLiteral("%1.%2,%3")
                    .arg(z.bis(9) + 1)
                    .arg(z.bis(1000), 3, 10, QLatin1Char('0'))
                    .arg(z.bis(100), 2, 10, QLatin1Char('0'));
        break;
    case 1:
        preis = QStringLiteral("%1,%2").arg(z.bis(100)).arg(z.bis(10));
        break;
    case 2:
        preis = QString::number(z.bis(500));
        break;
    case 3:
        preis = QString();
        break;
    case 4:
        preis = QStringLiteral("%1,%2").arg(z.bis(1000)).arg(z.bis(100), 2, 10, QLatin1Char('0'));
        break;
    default:
        preis = z.bis(50) == 0 ? QStringLiteral("unbekannt") : QString::number(z.bis(99) + 1);
        break;
    }
    const QString datum = QStringLiteral("%1.%2.%3")
                              .arg(z.bis(28) + 1, 2, 10, QLatin1Char('0'))
                              .arg(z.bis(12) + 1, 2, 10, QLatin1Char('0'))
                              .arg(1995 + z.bis(30));
    const QString texte[] = {kategorie, objekt, beschreibung, QStringLiteral("Werkstatt"),
                             QStringLiteral("gut"),
                             // Two places by name, for the table's filter and its move of many.
                             nummer % 40 == 0   ? QStringLiteral("Keller")
                             : nummer % 40 == 1 ? QStringLiteral("Dachboden")
                                                : QStringLiteral("Regal %1").arg(nummer % 40),
                             preis, datum};
    for (std::size_t i = 0; i < FeldAnzahl; ++i)
        setzeFeld(s, Feld(i), texte[i]);
    if (z.bis(100) == 0)
        markiereGeloescht(s);
    return s;
}

// Writes the data file and, for SQLite, the live records as tab-separated UTF-8.
void erzeugeDateien(const QString& orb, const QString& tsv, std::uint32_t anzahl) {
    QFile f(orb);
    QFile t(tsv);
    if (!f.open(QIODevice::WriteOnly) || !t.open(QIODevice::WriteOnly))
        qFatal("cannot write bench files");
    Zufall z{42};
    QByteArray block;
    QByteArray zeilen;
    for (std::uint32_t i = 0; i < anzahl; ++i) {
        const TSatz s = erzeugeSatz(z, i);
        block.append(reinterpret_cast<const char*>(&s), sizeof s);
        if (!istGeloescht(s)) {
            QStringList felder;
            for (std::size_t k = 0; k < FeldAnzahl; ++k)
                felder << feldText(s, Feld(k));
            zeilen += felder.join(QLatin1Char('\t')).toUtf8() + '\n';
        }
        if (block.size() > (1 << 22)) {
            f.write(block);
            t.write(zeilen);
            block.clear();
            zeilen.clear();
        }
    }
    f.write(block);
    t.write(zeilen);
}

struct Messung {
    double median = 0, min = 0, max = 0;
};

Messung miss(int laeufe, const std::function<void()>& vorher,
             const std::function<void()>& schritt) {
    std::vector<double> t;
    for (int i = 0; i < laeufe; ++i) {
        if (vorher)
            vorher();
        QElapsedTimer uhr;
        uhr.start();
        schritt();
        t.push_back(double(uhr.nsecsElapsed()) / 1e9);
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.front(), t.back()};
}

void shell(const QString& befehl) {
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), befehl});
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit)
        qFatal("command failed: %s", qPrintable(befehl));
}

// The process's resident and peak resident memory in MB, from /proc.
double speicherMb(const char* feld) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& z : f.readAll().split('\n'))
        if (z.startsWith(feld))
            return z.mid(int(std::strlen(feld))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The table window over the main window's whole listing: single runs, since its first sort of
// a column also ranks that column's values once. The peak is taken anew for it, so table_mb is
// what the table adds to the main window at its highest.
void tabelleMessen(TORV_Formular& w, std::uint32_t anzahl, QTextStream& out) {
    auto zeile = [&](const char* name, double wert) {
        out << anzahl << '\t' << name << '\t' << wert << "\t0\t0\n";
        out.flush();
    };
    w.DateiEinlesen(QStringLiteral("Alles"), false);
    QCoreApplication::processEvents();
    QFile rueckstellen(QStringLiteral("/proc/self/clear_refs"));
    if (rueckstellen.open(QIODevice::WriteOnly))
        rueckstellen.write("5"); // the peak becomes the resident size now
    rueckstellen.close();
    const double vorher = speicherMb("VmRSS:");
    QElapsedTimer uhr;
    uhr.start();
    w.findChild<QAction*>(QStringLiteral("Tabelle"))->trigger();
    auto* t = w.findChild<TabellenFenster*>(QStringLiteral("TabellenFenster"));
    QCoreApplication::processEvents();
    t->repaint();
    zeile("table_open", double(uhr.nsecsElapsed()) / 1e9);
    TabellenModell& m = t->modell();
    uhr.restart();
    m.indexAbwarten();
    zeile("table_index_wait", double(uhr.nsecsElapsed()) / 1e9);
    auto sortieren = [&](const char* name, int spalte, Qt::SortOrder ordnung) {
        uhr.restart();
        m.sort(spalte, ordnung);
        t->repaint();
        zeile(name, double(uhr.nsecsElapsed()) / 1e9);
    };
    sortieren("table_sort_preis", TabellenModell::Preis, Qt::AscendingOrder);
    sortieren("table_sort_preis_again", TabellenModell::Preis, Qt::DescendingOrder);
    sortieren("table_sort_objekt", TabellenModell::Objekt, Qt::AscendingOrder);
    sortieren("table_sort_datum", TabellenModell::Datum, Qt::AscendingOrder);
    // "Keller" typed a key at a time; the slowest keystroke counts (the first matches all).
    auto* filter = t->findChild<QLineEdit*>(QStringLiteral("TabellenFilter"));
    double langsamste = 0;
    const QString wort = QStringLiteral("Keller");
    for (int i = 1; i <= wort.size(); ++i) {
        uhr.restart();
        filter->setText(wort.left(i));
        t->repaint();
        langsamste = std::max(langsamste, double(uhr.nsecsElapsed()) / 1e9);
    }
    zeile("table_filter_key_max", langsamste);
    zeile("table_filter_rows", m.rowCount());
    uhr.restart();
    filter->clear();
    t->repaint();
    zeile("table_filter_clear", double(uhr.nsecsElapsed()) / 1e9);
    zeile("table_mb", speicherMb("VmHWM:") - vorher);
    // Nearly every description differs: the most values a column can have to rank.
    sortieren("table_sort_beschreibung", TabellenModell::Beschreibung, Qt::AscendingOrder);
    zeile("table_mb_sorted_beschreibung", speicherMb("VmHWM:") - vorher);
    t->close();
    QCoreApplication::processEvents();
}

// The content check of the whole file in one pass, in this process, warm in the page cache, and
// what it adds to the process's memory at its highest (the window's reading excluded: the peak
// is taken anew for it). Its anchor is ripgrep's best reading of the same file.
void pruefungMessen(const QString& orb, std::uint32_t anzahl, int laeufe, QTextStream& out) {
    auto zeile = [&](const char* name, double median, double min, double max) {
        out << anzahl << '\t' << name << '\t' << median << '\t' << min << '\t' << max << '\n';
        out.flush();
    };
    const datenpruefung::Vorgaben vorgaben{QDate(2026, 12, 16), datenpruefung::StandardJahre};
    datenpruefung::pruefen(orb, vorgaben); // warm
    QFile rueckstellen(QStringLiteral("/proc/self/clear_refs"));
    if (rueckstellen.open(QIODevice::WriteOnly))
        rueckstellen.write("5");
    rueckstellen.close();
    const double vorher = speicherMb("VmRSS:");
    std::size_t befunde = 0;
    const Messung m = miss(laeufe, {}, [&] {
        const datenpruefung::Ergebnis e = datenpruefung::pruefen(orb, vorgaben);
        befunde = 0;
        for (const datenpruefung::Gruppe& g : e.gruppen)
            befunde += g.saetze.size();
    });
    zeile("orv_pruefung", m.median, m.min, m.max);
    zeile("pruefung_mb", speicherMb("VmHWM:") - vorher, 0, 0);
    zeile("pruefung_befunde", double(befunde), 0, 0);
    // The same pass on one thread, to show what the second one brings.
    const Messung einer = miss(laeufe, {}, [&] {
        const datenpruefung::Ergebnis e = datenpruefung::pruefen(orb, vorgaben, nullptr, INT64_MAX);
        if (e.gruppen.empty())
            qFatal("no check");
    });
    zeile("orv_pruefung_ein_faden", einer.median, einer.min, einer.max);
}

// What a feature of the Extras menu sees of the window, without the window.
class BankZugang final : public FensterZugang {
public:
    Kartei k;
    BankDialoge d;
    Kartei& kartei() override { return k; }
    Dialoge& dialoge() override { return d; }
    QWidget* fenster() override { return nullptr; }
    void ausfuehren(const std::function<void()>& befehl) override { befehl(); }
    void setzeStatus(const QString&) override {}
    void auflisten(const QString& auswahl, Auswahlart art) override { k.einlesen(auswahl, art); }
    void satzZeigen(std::uint32_t, const QString&) override {}
    void dateiGeaendert(const QString&) override {}
    void verdichten() override {}
    std::optional<QString> gewaehlt(const std::optional<QString>& pfad) override { return pfad; }
};

// The stocktaking of the first 10,000 records, whatever the file's size: a tick in its
// checklist (Space on the current row, the row and the counters redrawn; the state is written
// off the interface thread, its write timed on its own), the protocol of all 10,000 as missing
// written as PDF; and, up to 100,000 records, orv-kartei inventur of the whole file with a
// scanner list of 20,000 lines, half of them object names.
void inventurMessen(const QString& orb, const QDir& arbeit, std::uint32_t anzahl, int laeufe,
                    QTextStream& out) {
    auto zeile = [&](const char* name, const Messung& m) {
        out << anzahl << '\t' << name << '\t' << m.median << '\t' << m.min << '\t' << m.max << '\n';
        out.flush();
    };
    inventur::Umfang umfang;
    umfang.art = inventur::Umfang::Art::Liste;
    for (std::uint32_t n = 0; n < std::min<std::uint32_t>(anzahl, 10000); ++n)
        umfang.nummern.push_back(n);
    const QDateTime beginn = QDateTime::currentDateTime();
    const QString zustand = inventur::zustandsPfad(orb);
    QFile::remove(zustand);
    {
        BankZugang z;
        z.k.waehlen(orb);
        std::optional<inventur::Sperre> sperre = inventur::Sperre::nehmen(orb);
        if (!sperre)
            qFatal("the stocktaking is held by another program");
        auto* f = new InventurFenster(z, inventur::Inventur::beginnen(orb, umfang, beginn),
                                      std::move(*sperre), nullptr);
        f->show();
        QCoreApplication::processEvents();
        auto* tabelle = f->findChild<QTableView*>(QStringLiteral("InventurTabelle"));
        const int zeilen = tabelle->model()->rowCount();
        int naechste = 0;
        zeile("orv_inventur_haken",
              miss(
                  laeufe * 10,
                  [&] {
                      tabelle->setCurrentIndex(tabelle->model()->index(naechste, 0));
                      naechste = (naechste + 997) % zeilen;
                  },
                  [&] {
                      QKeyEvent druck(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier,
                                      QStringLiteral(" "));
                      QCoreApplication::sendEvent(tabelle, &druck);
                      f->repaint();
                  }));
        f->sichern();
        delete f;
    }
    const inventur::Inventur offen = inventur::Inventur::beginnen(orb, umfang, beginn);
    zeile("orv_inventur_stand",
          miss(laeufe, {}, [&] { inventur::speichern(zustand, offen.stand()); }));
    QFile::remove(zustand);
    inventur::Inventur fertig = offen;
    fertig.abschliessen();
    const QString pdf = arbeit.filePath(QStringLiteral("inventur-%1.pdf").arg(anzahl));
    zeile("orv_inventur_pdf", miss(laeufe, {}, [&] {
              bericht::alsPdf(pdf, bericht::auswertungsLayout(),
                              QStringLiteral("Inventurprotokoll"), [&](QPainter& m) {
                                  bericht::inventurprotokollMalen(fertig, beginn,
                                                                  QStringLiteral("Messung"), m);
                              });
          }));
    QFile::remove(pdf);

    if (anzahl > 100000)
        return;
    std::vector<QString> namen;
    dateibefehle::jederSatz(orb, [&](std::uint32_t, const char* s) {
        if (!istGeloescht(s) && namen.size() < 10000)
            namen.push_back(feldText(*reinterpret_cast<const TSatz*>(s), Feld::Objekt));
    });
    QFile liste(arbeit.filePath(QStringLiteral("inventur-%1.txt").arg(anzahl)));
    if (!liste.open(QIODevice::WriteOnly))
        qFatal("cannot write the scanner list");
    Zufall z{7};
    for (int i = 0; i < 20000; ++i)
        liste.write((i % 2 == 0 || namen.empty() ? QString::number(z.bis(anzahl))
                                                 : namen[z.bis(std::uint32_t(namen.size()))])
                        .toUtf8() +
                    '\n');
    liste.close();
    const QString kartei = QCoreApplication::applicationDirPath() + QStringLiteral("/orv-kartei");
    zeile("kartei_inventur_liste", miss(laeufe, {}, [&] {
              shell(QStringLiteral("'%1' inventur '%2' --alle --vorhanden '%3' > /dev/null 2>&1")
                        .arg(kartei, orb, liste.fileName()));
          }));
    liste.remove();
}

// The peak memory of each orv-kartei command on the data file (its largest resident set, as
// /usr/bin/time reports it), one run each; the writing commands on a fresh copy, made outside
// the measure. A command's memory must not grow with the file beyond what a list needs.
void karteiSpeicher(const QString& kartei, const QString& orb, const QString& kopie,
                    const QDir& arbeit, std::uint32_t anzahl, QTextStream& out) {
    const QString spitze = arbeit.filePath(QStringLiteral("spitze.txt"));
    const QString tabelle = arbeit.filePath(QStringLiteral("speicher-export.csv"));
    const QString neu = arbeit.filePath(QStringLiteral("speicher-import.csv"));
    {
        QFile t(neu);
        if (!t.open(QIODevice::WriteOnly))
            qFatal("cannot write the import table");
        QByteArray zeilen("Kategorie;Objekt;Preis\n");
        for (int i = 0; i < 1000; ++i)
            zeilen += "Neu;Importiert " + QByteArray::number(i) + ";12,50\n";
        t.write(zeilen);
    }
    const auto messen = [&](const char* name, const QString& befehl, bool aufKopie) {
        if (aufKopie)
            shell(QStringLiteral("cp '%1' '%2' && sync").arg(orb, kopie));
        QFile::remove(spitze);
        shell(QStringLiteral("/usr/bin/time -f %M -o '%1' %2").arg(spitze, befehl));
        QFile f(spitze);
        const double mb = f.open(QIODevice::ReadOnly)
                              ? f.readAll().trimmed().split('\n').constLast().toDouble() / 1024.0
                              : 0.0;
        out << anzahl << "\tkartei_mb_" << name << '\t' << mb << "\t0\t0\n";
        out.flush();
    };
    const auto aus = [&](const QString& argumente, const QString& datei) {
        return QStringLiteral("'%1' %2 | cat > /dev/null").arg(kartei, argumente.arg(datei));
    };
    messen("liste", aus(QStringLiteral("liste '%1'"), orb), false);
    messen("liste_csv", aus(QStringLiteral("liste '%1' --format csv"), orb), false);
    messen("liste_json", aus(QStringLiteral("liste '%1' --format json"), orb), false);
    messen("summe", aus(QStringLiteral("summe '%1' --nach kategorie"), orb), false);
    messen("pruefen", aus(QStringLiteral("pruefen '%1'"), orb), false);
    messen("geloeschte", aus(QStringLiteral("geloeschte '%1'"), orb), false);
    messen("export", QStringLiteral("'%1' export '%2' '%3' 2>/dev/null").arg(kartei, orb, tabelle),
           false);
    QFile::remove(tabelle);
    messen("komprimieren", aus(QStringLiteral("komprimieren '%1' 2>/dev/null"), kopie), true);
    messen("reparieren", aus(QStringLiteral("reparieren '%1'"), kopie), true);
    messen("import", aus(QStringLiteral("import '%1' '") + neu + QStringLiteral("'"), kopie), true);
    messen("setzen",
           aus(QStringLiteral("setzen '%1' --lagerort Keller --neuer-zustand geprüft"), kopie),
           true);
    QFile::remove(neu);
    QFile::remove(spitze);
    QDir(sicherungen::ordner(kopie)).removeRecursively();
}

} // namespace

// A change of many records as the table and orv-kartei setzen make it: every tenth record of a
// fresh copy moved to another place, the whole file written anew the safe way (the copy is made
// before each run, outside the time).
Messung aendereZehntel(int laeufe, const QString& orb, const QString& kopie) {
    std::vector<dateibefehle::GezeigterSatz> saetze;
    SatzDatei::Identitaet datei;
    return miss(
        laeufe,
        [&] {
            shell(QStringLiteral("cp '%1' '%2' && sync").arg(orb, kopie));
            SatzDatei d;
            d.zuweisen(kopie);
            d.oeffnen(SatzDatei::Sperre::Lesen);
            datei = d.identitaet();
            saetze.clear();
            for (std::int64_t n = 0; n < d.anzahl(); n += 10) {
                saetze.push_back({std::uint32_t(n), {}});
                d.suchen(n);
                d.lesen(saetze.back().bytes);
            }
            d.schliessen();
        },
        [&] {
            const dateibefehle::Mengenaenderung m =
                dateibefehle::saetzeAendern(kopie, datei, saetze, [](std::size_t, TSatz& s) {
                    setzeFeld(s, Feld::LagerOrt, QStringLiteral("Dachboden"));
                    setzeFeld(s, Feld::Datum, QStringLiteral("16.12.2026"));
                });
            if (!m.abweichend.empty())
                qFatal("the change of many records wrote nothing");
        });
}

// The compaction of a fresh copy (made before each run, outside the time). With `eigeneKopie`
// each run starts without copies, so that exactly its own copy is made (the replaced file under a
// second name) and no thinning of older ones is timed.
Messung verdichteKopie(int laeufe, const QString& orb, const QString& kopie, bool eigeneKopie) {
    const QString kopien = sicherungen::ordner(kopie);
    return miss(
        laeufe,
        [&] {
            if (eigeneKopie)
                QDir(kopien).removeRecursively();
            shell(QStringLiteral("cp '%1' '%2' && sync").arg(orb, kopie));
        },
        [&] {
            TSatz s;
            if (dateibefehle::verdichten(kopie, s) != dateibefehle::Verdichtung::Verdichtet)
                qFatal("compaction did nothing");
            if (eigeneKopie && sicherungen::liste(kopie).size() != 1)
                qFatal("compaction made no copy");
        });
}

using Zeile = std::function<void(const char*, const Messung&)>;

// The same records as an SQLite table, for the anchors that query them.
void sqliteAnlegen(const QString& db, const QString& tsv) {
    shell(QStringLiteral("sqlite3 '%1' \"CREATE TABLE t(kategorie TEXT, objekt TEXT, beschreibung "
                         "TEXT, verwendung TEXT, zustand TEXT, lagerort TEXT, preis TEXT, datum "
                         "TEXT);\" \".mode tabs\" \".import '%2' t\"")
              .arg(db, tsv));
}

// The anchors of a scan (cat, grep, ripgrep) and orv-kartei's commands as processes, on the same
// file; returns the path of the orv-kartei measured.
QString karteiMessen(const QString& orb, const QDir& arbeit, std::uint32_t anzahl, int laeufe,
                     QTextStream& out, const Zeile& zeile) {
    // The anchors, on the same file, warm in the page cache, each its fastest way: output to a
    // pipe, no locale to fold, bytes rather than text. Their command lines go into the report.
    shell(QStringLiteral("cat '%1' > /dev/null").arg(orb));
    auto anker = [&](const char* name, const QString& befehl) {
        const QString zeile_ = befehl.arg(orb);
        out << anzahl << '\t' << name << "_befehl\t" << zeile_.section(QLatin1Char('\''), 0, 0)
            << "FILE" << zeile_.section(QLatin1Char('\''), 2) << '\n';
        zeile(name, miss(laeufe, {}, [&] { shell(zeile_); }));
    };
    anker("cat", QStringLiteral("cat '%1' > /dev/null"));
    anker("grep_a", QStringLiteral("LC_ALL=C grep -a -c -F -i zyxwvut '%1' | cat > /dev/null"));
    anker("rg_nommap", QStringLiteral("rg -a -c -F -i --no-mmap zyxwvut '%1' | cat > /dev/null"));
    anker("rg_default", QStringLiteral("rg -a -c -F -i zyxwvut '%1' | cat > /dev/null"));
    // The command-line tool's whole list as CSV, through a pipe as a script reads it.
    const QString kartei = QCoreApplication::applicationDirPath() + QStringLiteral("/orv-kartei");
    zeile(
        "kartei_csv", miss(laeufe, {}, [&] {
            shell(
                QStringLiteral("'%1' liste '%2' --format csv | cat > /dev/null").arg(kartei, orb));
        }));
    // The same list as JSON, whose writer must keep up with the CSV one.
    zeile(
        "kartei_json", miss(laeufe, {}, [&] {
            shell(
                QStringLiteral("'%1' liste '%2' --format json | cat > /dev/null").arg(kartei, orb));
        }));
    // The total of every record's price, as a script asks for it.
    zeile("kartei_summe", miss(laeufe, {}, [&] {
              shell(QStringLiteral("'%1' summe '%2' | cat > /dev/null").arg(kartei, orb));
          }));
    const QString tabelle = arbeit.filePath(QStringLiteral("bench-%1.csv").arg(anzahl));
    zeile("kartei_export", miss(laeufe, {}, [&] {
              shell(QStringLiteral("'%1' export '%2' '%3' 2>/dev/null").arg(kartei, orb, tabelle));
          }));
    QFile::remove(tabelle);
    return kartei;
}

// The same rows as orv-kartei's CSV list, in the same order, written by SQLite into a pipe.
void sqliteCsvMessen(const QString& db, std::uint32_t anzahl, int laeufe, QTextStream& out,
                     const Zeile& zeile) {
    const QString alsCsv =
        QStringLiteral("sqlite3 -csv '%1' 'SELECT * FROM t ORDER BY objekt;' | cat > /dev/null");
    out << anzahl << "\tsqlite_csv_befehl\t" << alsCsv.arg(QStringLiteral("FILE.sqlite")) << '\n';
    zeile("sqlite_csv", miss(laeufe, {}, [&] { shell(alsCsv.arg(db)); }));
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Anwendung app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // --tabelle: only the table's measures, on the data file alone.
    const bool nurTabelle = args.contains(QStringLiteral("--tabelle"));
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: orv_bench RECORDS WORKDIR [aendern | komprimieren | kartei | "
                             "pruefung | inventur | oeffnen | lesen | --tabelle]\n");
        return 2;
    }
    const auto anzahl = std::uint32_t(args.at(1).toUInt());
    const QDir arbeit(args.at(2));
    const QString orb = arbeit.filePath(QStringLiteral("bench-%1.orb").arg(anzahl));
    const QString tsv = arbeit.filePath(QStringLiteral("bench-%1.tsv").arg(anzahl));
    const QString db = arbeit.filePath(QStringLiteral("bench-%1.sqlite").arg(anzahl));
    const QString kopie = arbeit.filePath(QStringLiteral("kopie-%1.orb").arg(anzahl));
    const int laeufe = anzahl >= 1000000 ? 5 : 7;
    // The copies kept as a new user's are (on, 20 newest, 14 days), whatever this user set.
    if (QDir().mkpath(arbeit.filePath(QStringLiteral("einstellungen"))))
        qputenv("XDG_CONFIG_HOME",
                QFile::encodeName(arbeit.filePath(QStringLiteral("einstellungen"))));

    QTextStream out(stdout);
    auto zeile = [&](const char* name, const Messung& m) {
        out << anzahl << '\t' << name << '\t' << m.median << '\t' << m.min << '\t' << m.max << '\n';
        out.flush();
    };
    const auto cpSync = [&] {
        return miss(
            laeufe, [&] { QFile::remove(kopie); },
            [&] { shell(QStringLiteral("cp '%1' '%2' && sync '%2'").arg(orb, kopie)); });
    };
    // "pruefung": only the content check beside ripgrep, on the data file alone.
    if (args.value(3) == QStringLiteral("pruefung")) {
        if (!QFile::exists(orb)) {
            erzeugeDateien(orb, tsv, anzahl);
            QFile::remove(tsv);
        }
        pruefungMessen(orb, anzahl, laeufe, out);
        shell(QStringLiteral("cat '%1' > /dev/null").arg(orb));
        zeile("rg_nommap", miss(laeufe, {}, [&] {
                  shell(QStringLiteral("rg -a -c -F -i --no-mmap zyxwvut '%1' | cat > /dev/null")
                            .arg(orb));
              }));
        zeile("rg_default", miss(laeufe, {}, [&] {
                  shell(QStringLiteral("rg -a -c -F -i zyxwvut '%1' | cat > /dev/null").arg(orb));
              }));
        out << anzahl << "\tfile_mb\t" << double(QFileInfo(orb).size()) / 1048576.0 << "\t0\t0\n";
        return 0;
    }
    // "inventur": only the stocktaking's measures, on the data file alone.
    if (args.value(3) == QStringLiteral("inventur")) {
        if (!QFile::exists(orb)) {
            erzeugeDateien(orb, tsv, anzahl);
            QFile::remove(tsv);
        }
        inventurMessen(orb, arbeit, anzahl, laeufe, out);
        return 0;
    }
    // "kartei": only orv-kartei's commands and their memory beside the anchors, SQLite's
    // CSV included.
    if (args.value(3) == QStringLiteral("kartei")) {
        if (!QFile::exists(orb) || !QFile::exists(db)) {
            erzeugeDateien(orb, tsv, anzahl);
            QFile::remove(db);
            sqliteAnlegen(db, tsv);
            QFile::remove(tsv);
        }
        const QString kartei = karteiMessen(orb, arbeit, anzahl, laeufe, out, zeile);
        karteiSpeicher(kartei, orb, kopie, arbeit, anzahl, out);
        sqliteCsvMessen(db, anzahl, laeufe, out, zeile);
        QFile::remove(kopie);
        return 0;
    }
    // "aendern": only the change of many records beside its anchor, on the data file alone.
    if (args.value(3) == QStringLiteral("aendern")) {
        if (!QFile::exists(orb)) {
            erzeugeDateien(orb, tsv, anzahl);
            QFile::remove(tsv);
        }
        zeile("orv_change_tenth", aendereZehntel(laeufe, orb, kopie));
        zeile("cp_sync", cpSync());
        QFile::remove(kopie);
        return 0;
    }
    // "komprimieren": only the compaction, without and with its own copy, beside its anchor, on
    // the data file alone.
    if (args.value(3) == QStringLiteral("komprimieren")) {
        if (!QFile::exists(orb)) {
            erzeugeDateien(orb, tsv, anzahl);
            QFile::remove(tsv);
        }
        zeile("orv_compact", verdichteKopie(laeufe, orb, kopie, false));
        zeile("orv_compact_kopie", verdichteKopie(laeufe, orb, kopie, true));
        zeile("cp_sync", cpSync());
        QDir(sicherungen::ordner(kopie)).removeRecursively();
        QFile::remove(kopie);
        return 0;
    }

    if (nurTabelle && !QFile::exists(orb))
        erzeugeDateien(orb, tsv, anzahl);
    if (!nurTabelle && (!QFile::exists(orb) || !QFile::exists(db))) {
        erzeugeDateien(orb, tsv, anzahl);
        QFile::remove(db);
        sqliteAnlegen(db, tsv);
        QFile::remove(tsv);
    }

    auto* dialoge = new BankDialoge;
    dialoge->datei = orb;
    TORV_Formular w{std::unique_ptr<Dialoge>(dialoge)};
    w.show();
    QCoreApplication::processEvents();
    w.OeffnenClick();
    auto gezeigt = [&] {
        QCoreApplication::processEvents();
        w.repaint();
    };

    if (nurTabelle) {
        QFile::remove(tsv);
        tabelleMessen(w, anzahl, out);
        return 0;
    }

    // Datei → Öffnen... each time: a reading of the file again would keep the tree of the one
    // before and only filter, which is no opening.
    zeile("orv_open", miss(laeufe, {}, [&] {
              w.OeffnenClick();
              gezeigt();
          }));
    // "oeffnen": only the opening, to profile it or to compare two commits' binaries.
    if (args.value(3) == QStringLiteral("oeffnen"))
        return 0;
    auto* such = w.findChild<QLineEdit*>(QStringLiteral("EditSuchText"));
    zeile("orv_search_tenth", miss(
                                  laeufe, [&] { such->setText(QStringLiteral("wartung")); },
                                  [&] {
                                      w.ButtonSucheClick();
                                      gezeigt();
                                  }));
    const std::uint32_t treffer = w.AnzahlSaetze();
    zeile("orv_search_none", miss(
                                 laeufe, [&] { such->setText(QStringLiteral("zyxwvut")); },
                                 [&] {
                                     w.ButtonSucheClick();
                                     gezeigt();
                                 }));
    auto* kombi = w.findChild<QComboBox*>(QStringLiteral("ComboBoxKategorie"));
    zeile("orv_category", miss(
                              laeufe, [&] { kombi->setCurrentIndex(kombi->count() / 2); },
                              [&] {
                                  w.ComboBoxKategorieClick();
                                  gezeigt();
                              }));
    auto* liste = w.findChild<QListView*>(QStringLiteral("ListBoxObjekt"));
    zeile("orv_save",
          miss(
              laeufe,
              [&] {
                  w.DateiEinlesen(QStringLiteral("Alles"), false);
                  const QModelIndex i = liste->model()->index(liste->model()->rowCount() / 2, 0);
                  liste->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
                  w.ListBoxObjektClick();
              },
              [&] {
                  w.Satz_SpeichernClick();
                  gezeigt();
              }));
    // "lesen": only the readings of the window (open, search, category, save), to profile them.
    if (args.value(3) == QStringLiteral("lesen")) {
        struct rusage r {};
        getrusage(RUSAGE_SELF, &r);
        out << anzahl << "\tpeak_mb\t" << double(r.ru_maxrss) / 1024.0 << "\t0\t0\n";
        return 0;
    }
    // One record written into the data file the way every record command writes it: under the
    // exclusive lock, through its journal (journal and folder flushed, then the record), and,
    // as the cost the journal adds to, the same record with one plain write and flush.
    zeile("orv_record_write", miss(laeufe * 3, {}, [&] {
              SatzDatei d;
              d.zuweisen(orb);
              d.oeffnen(SatzDatei::Sperre::Schreiben);
              d.suchen(d.anzahl() / 2);
              TSatz s;
              d.lesen(s);
              d.suchen(d.anzahl() / 2);
              d.schreiben(s);
              d.schliessen();
          }));
    zeile("orv_record_write_plain", miss(laeufe * 3, {}, [&] {
              const int fd = ::open(QFile::encodeName(orb).constData(), O_RDWR | O_CLOEXEC);
              const off_t pos = off_t(QFileInfo(orb).size() / 423 / 2 * 423);
              char satz[423];
              if (fd < 0 || ::pread(fd, satz, sizeof satz, pos) != ssize_t(sizeof satz) ||
                  ::pwrite(fd, satz, sizeof satz, pos) != ssize_t(sizeof satz) || ::fsync(fd) != 0)
                  qFatal("plain record write failed");
              ::close(fd);
          }));
    zeile("orv_compact", verdichteKopie(laeufe, orb, kopie, false));
    zeile("orv_change_tenth", aendereZehntel(laeufe, orb, kopie));
    // The compaction again, making exactly its own copy.
    const QString kopien = sicherungen::ordner(kopie);
    zeile("orv_compact_kopie", verdichteKopie(laeufe, orb, kopie, true));
    // The compaction once more, with settings that keep only the newest copy: each run but the
    // first removes the copy the run before it made, a file as large as the data file, so that
    // the cost of thinning the copies is timed on its own.
    {
        sicherungen::Einstellungen knapp;
        knapp.neueste = 1;
        knapp.tage = 0;
        sicherungen::einstellungenSpeichern(knapp);
        QDir(kopien).removeRecursively();
        zeile("orv_compact_duennen",
              miss(
                  laeufe, [&] { shell(QStringLiteral("cp '%1' '%2' && sync").arg(orb, kopie)); },
                  [&] {
                      TSatz s;
                      if (dateibefehle::verdichten(kopie, s) !=
                          dateibefehle::Verdichtung::Verdichtet)
                          qFatal("compaction did nothing");
                      if (sicherungen::liste(kopie).size() != 1)
                          qFatal("compaction left more than the newest copy");
                  }));
        sicherungen::einstellungenSpeichern(sicherungen::Einstellungen{});
        SatzDatei::hintergrundAbwarten();
    }
    // The day's first record write: the day's copy of the whole file, then the record with its
    // journal; beside it a plain cp of the file on the same file system.
    zeile("orv_first_write_kopie",
          miss(
              laeufe,
              [&] {
                  QDir(kopien).removeRecursively();
                  shell(QStringLiteral("cp '%1' '%2' && sync").arg(orb, kopie));
              },
              [&] {
                  Kartei k;
                  k.waehlen(kopie);
                  k.anhaengen({QStringLiteral("Neu"),
                               QStringLiteral("Erste Änderung"),
                               {},
                               {},
                               {},
                               {},
                               {},
                               {}},
                              QDate::currentDate());
                  if (sicherungen::liste(kopie).size() != 1)
                      qFatal("the day's first write made no copy");
              }));
    // The same write as the user waits for it, its copy written but flushed and listed after it
    // returned (as the window and orv-kartei do), and the same until the copy is listed.
    const SatzTexte erste{
        QStringLiteral("Neu"), QStringLiteral("Erste Änderung"), {}, {}, {}, {}, {}, {}};
    zeile("orv_first_write_wartet",
          miss(
              laeufe,
              [&] {
                  sicherungen::ausstehendeVollenden();
                  QDir(kopien).removeRecursively();
                  shell(QStringLiteral("cp '%1' '%2' && sync").arg(orb, kopie));
              },
              [&] {
                  Kartei k;
                  k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
                  k.waehlen(kopie);
                  k.anhaengen(erste, QDate::currentDate());
                  if (!k.kopieAusstehend())
                      qFatal("the day's first write began no copy");
              }));
    sicherungen::ausstehendeVollenden();
    zeile("orv_first_write_gelistet",
          miss(
              laeufe,
              [&] {
                  QDir(kopien).removeRecursively();
                  shell(QStringLiteral("cp '%1' '%2' && sync").arg(orb, kopie));
              },
              [&] {
                  Kartei k;
                  k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
                  k.waehlen(kopie);
                  k.anhaengen(erste, QDate::currentDate());
                  k.kopieVollenden();
                  if (sicherungen::liste(kopie).size() != 1)
                      qFatal("the day's first write made no copy");
              }));
    QDir(kopien).removeRecursively();
    const QString cpZiel = arbeit.filePath(QStringLiteral("cp-%1.orb").arg(anzahl));
    zeile("cp", miss(
                    laeufe, [&] { QFile::remove(cpZiel); },
                    [&] { shell(QStringLiteral("cp '%1' '%2'").arg(orb, cpZiel)); }));
    QFile::remove(cpZiel);

    const QString kartei = karteiMessen(orb, arbeit, anzahl, laeufe, out, zeile);
    karteiSpeicher(kartei, orb, kopie, arbeit, anzahl, out);
    zeile("cp_sync", cpSync());
    const QString like =
        QStringLiteral("SELECT count(*) FROM t WHERE kategorie LIKE '%1' OR objekt LIKE '%1' OR "
                       "beschreibung LIKE '%1' OR verwendung LIKE '%1' OR zustand LIKE '%1' OR "
                       "lagerort LIKE '%1' OR preis LIKE '%1' OR datum LIKE '%1';");
    auto sql = [&](const QString& q) {
        shell(QStringLiteral("sqlite3 '%1' \"%2\" > /dev/null").arg(db, q));
    };
    zeile("sqlite_like", miss(laeufe, {}, [&] { sql(like.arg(QStringLiteral("%wartung%"))); }));
    zeile("sqlite_distinct",
          miss(laeufe, {}, [&] { sql(QStringLiteral("SELECT DISTINCT kategorie FROM t;")); }));
    zeile("sqlite_order",
          miss(laeufe, {}, [&] { sql(QStringLiteral("SELECT objekt FROM t ORDER BY objekt;")); }));
    sqliteCsvMessen(db, anzahl, laeufe, out, zeile);
    QFile::remove(kopie);

    struct rusage r {};
    getrusage(RUSAGE_SELF, &r);
    out << anzahl << "\tpeak_mb\t" << double(r.ru_maxrss) / 1024.0 << "\t0\t0\n";
    // After the main window's peak was taken, so that the table's memory stays out of it.
    tabelleMessen(w, anzahl, out);
    pruefungMessen(orb, anzahl, laeufe, out);
    inventurMessen(orb, arbeit, anzahl, laeufe, out);
    out << anzahl << "\tfile_mb\t" << double(QFileInfo(orb).size()) / 1048576.0 << "\t0\t0\n";
    out << anzahl << "\ttenth_hits\t" << treffer << "\t0\t0\n";
    out << anzahl << "\tdialogs\t" << dialoge->meldungen << "\t0\t0\n";
    return 0;
}
