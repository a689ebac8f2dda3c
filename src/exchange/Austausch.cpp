/*
 * Moves records between a Kartei and a table text. Outwards, exportieren() streams the listed
 * records through csv::satzZeile() into a buffer and on to the writer that schreibeSicher() hands
 * it. Inwards, planeTabelle() reads a file and planen() turns its bytes into a Plan without
 * changing any data file; the caller can then show zusammenfassung(), call preiseUmstellen() and
 * zielPruefen(), and importieren() packs saetze into records and appends them in one call. A Plan
 * whose fehler is set holds no rows, so look at that first.
 */
#include "Austausch.h"

#include "Csv.h"
#include "catalogue/Preis.h"
#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace austausch {

// The order is a rule, not just a look: planen() finds the name of Feld f at position f + 1, and
// exportieren() writes this row above lines whose columns follow Feld order after the number.
const QStringList& kopf() {
    static const QStringList k{
        QStringLiteral("Nr"),           QStringLiteral("Kategorie"),  QStringLiteral("Objekt"),
        QStringLiteral("Beschreibung"), QStringLiteral("Verwendung"), QStringLiteral("Zustand"),
        QStringLiteral("Lagerort"),     QStringLiteral("Preis"),      QStringLiteral("Datum")};
    return k;
}

std::int64_t exportieren(Kartei& kartei, const QString& ziel,
                         const Kartei::Fortschritt& fortschritt) {
    std::int64_t anzahl = 0;
    const std::int64_t gesamt = kartei.anzahlSaetze();
    dateibefehle::schreibeSicher(ziel, [&](const dateibefehle::Schreiber& schreiben) {
        // The byte-order mark and header go into the buffer first, so an empty list still yields a
        // table with its header row.
        QByteArray puffer = QByteArrayLiteral("\xEF\xBB\xBF") + csv::zeile(kopf()).toUtf8();
        kartei.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& satz) {
            csv::satzZeile(nummer, reinterpret_cast<const char*>(&satz), puffer);
            // Passing on about 1 MiB at a time keeps the buffer small however many records there
            // are, and saves a write per record.
            if (puffer.size() > (1 << 20)) {
                schreiben(puffer);
                puffer.clear();
            }
            // anzahl advances only when there is a callback; it serves the progress report alone,
            // once in 4096 records, and not the return value.
            if (fortschritt && ++anzahl % 4096 == 0)
                fortschritt(anzahl, gesamt);
        });
        schreiben(puffer);
    });
    return kartei.anzahlSaetze();
}

// Tries the German pattern, then ISO, on the trimmed text; a time is matched but dropped. The
// patterns check only digits and shape, so QDate decides whether the day exists: "31.2.24" matches
// but yields an empty text, while "1.2.24 8:30" yields "01.02.2024".
QString datumLesen(const QString& text) {
    static const QRegularExpression deutsch(QStringLiteral(
        "^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})(\\s+\\d{1,2}:\\d{2}(:\\d{2})?)?$"));
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})([T ]\\d{2}:\\d{2}.*)?$"));
    const QString t = text.trimmed();
    int jahr = 0;
    int monat = 0;
    int tag = 0;
    if (const QRegularExpressionMatch m = deutsch.match(t); m.hasMatch()) {
        tag = m.captured(1).toInt();
        monat = m.captured(2).toInt();
        jahr = m.captured(3).toInt();
        // The length of the text decides, not the value: "29" gives 2029 and "30" gives 1930, but
        // "0029" stays the year 29.
        if (m.capturedLength(3) == 2)
            jahr += jahr < 30 ? 2000 : 1900;
    } else if (const QRegularExpressionMatch i = iso.match(t); i.hasMatch()) {
        jahr = i.captured(1).toInt();
        monat = i.captured(2).toInt();
        tag = i.captured(3).toInt();
    } else {
        return {};
    }
    const QDate d(jahr, monat, tag);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

namespace {

// Every line break as the record form writes it: CR LF.
QString zeilenumbruecheCrLf(const QString& text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString t;
    t.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // Steps over the LF of a pair so that it counts as one break: "a\r\nb\rc" becomes
            // "a\r\nb\r\nc", with two breaks, not three.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            t += QStringLiteral("\r\n");
        } else {
            t += c;
        }
    }
    return t;
}

} // namespace

QString Plan::kodierung() const {
    return utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1252");
}

QString Plan::zusammenfassung() const {
    // Counts grouped as everywhere else the program shows a number ("1.000").
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    const auto zahl = [&deutsch](qsizetype n) { return deutsch.toString(qlonglong(n)); };
    QString z = saetze.size() == 1 ? QStringLiteral("1 Zeile wird als neuer Satz angehängt")
                                   : QStringLiteral("%1 Zeilen werden als neue Sätze angehängt")
                                         .arg(zahl(qsizetype(saetze.size())));
    z += QStringLiteral(", %1 abgelehnt.").arg(zahl(qsizetype(abgelehnt.size())));
    if (datenUnlesbar > 0)
        z += datenUnlesbar == 1
                 ? QStringLiteral("\n1 Datum nicht lesbar, heutiges Datum eingesetzt.")
                 : QStringLiteral("\n%1 Daten nicht lesbar, heutiges Datum eingesetzt.")
                       .arg(zahl(datenUnlesbar));
    if (datenLeer > 0)
        z += datenLeer == 1 ? QStringLiteral("\n1 Zeile ohne Datum, heutiges Datum eingesetzt.")
                            : QStringLiteral("\n%1 Zeilen ohne Datum, heutiges Datum eingesetzt.")
                                  .arg(zahl(datenLeer));
    // Found by the opening words planen() gives such a warning, so the text there and here must
    // change together.
    const qsizetype mehrdeutig =
        std::count_if(warnungen.begin(), warnungen.end(), [](const Warnung& w) {
            return w.text.startsWith(QStringLiteral("Preis mehrdeutig"));
        });
    if (mehrdeutig > 0)
        z += mehrdeutig == 1 ? QStringLiteral("\n1 Preis mehrdeutig.")
                             : QStringLiteral("\n%1 Preise mehrdeutig.").arg(zahl(mehrdeutig));
    z += QStringLiteral("\nGelesen als ") + kodierung() + QLatin1Char('.');
    if (!ignoriert.isEmpty())
        z += QStringLiteral("\nNicht importierte Spalten: ") + ignoriert.join(QStringLiteral(", "));
    // A row without a date gets today's, so a missing Datum column does not stay empty.
    QStringList leer = fehlend;
    const bool ohneDatum = leer.removeAll(QStringLiteral("Datum")) > 0;
    if (!leer.isEmpty())
        z += QStringLiteral("\nFelder ohne Spalte (bleiben leer): ") +
             leer.join(QStringLiteral(", "));
    if (ohneDatum)
        z += QStringLiteral("\nDatum: heutiges Datum");
    return z;
}

void Plan::preiseUmstellen() {
    // Each entry holds an index into saetze, so rows must not be removed or reordered between
    // planen() and this call. Running it twice changes nothing more. planen() lists only forms
    // that fit the field's capacity.
    for (const Preis& preis : preise)
        saetze[preis.satz][std::size_t(Feld::Preis)] = preis.deutsch;
}

Plan planen(const QByteArray& tabelle, const QDate& heute) {
    Plan p;
    // Counted before a row is built: no data file holds more records, and a table of millions
    // of tiny rows would otherwise fill the memory first.
    constexpr qsizetype hoechstens = qsizetype(dateibefehle::GroessteDatei / SatzGroesse);
    // The + 1 is the header row. Counting stops one row past the limit, so a huge table is refused
    // without being walked to its end.
    if (csv::zeilenZaehlen(tabelle, hoechstens + 1) > hoechstens + 1) {
        const QLocale deutsch(QLocale::German, QLocale::Germany);
        p.fehler = QStringLiteral("Die Tabelle hat mehr als %1 Zeilen; so viele Sätze fasst "
                                  "keine Datendatei (höchstens 2.147.483.647 Bytes). Die Tabelle "
                                  "wird nicht importiert.")
                       .arg(deutsch.toString(qlonglong(hoechstens)));
        return p;
    }
    const csv::Tabelle t = csv::lesen(tabelle);
    p.trenner = t.trenner;
    p.utf8 = t.utf8;
    if (t.ungueltigesUtf8 > 0) {
        p.fehler = QStringLiteral("Zeile %1 ist kein gültiges UTF-8, der Rest der Tabelle ist "
                                  "UTF-8. Die Tabelle wird nicht importiert; speichern Sie sie "
                                  "als UTF-8 neu.")
                       .arg(t.ungueltigesUtf8);
        return p;
    }
    // lesen() hands back the rows before the open quote; refusing here keeps a table from being
    // imported in part.
    if (t.offenesAnfuehrungszeichen > 0) {
        p.fehler = QStringLiteral("Das Anführungszeichen in Zeile %1 wird nie geschlossen. Die "
                                  "Tabelle wird nicht importiert.")
                       .arg(t.offenesAnfuehrungszeichen);
        return p;
    }
    if (t.zeilen.empty()) {
        p.fehler = QStringLiteral("Die Tabelle ist leer.");
        return p;
    }
    // Columns by their header names; a field named twice takes its first column.
    std::array<qsizetype, FeldAnzahl> spalte;
    // -1 marks a field with no column, which later yields an empty text and an entry in fehlend.
    spalte.fill(-1);
    const QStringList& namen = t.zeilen.front().felder;
    for (qsizetype s = 0; s < namen.size(); ++s) {
        const QString name = namen.at(s).trimmed();
        bool bekannt = false;
        for (std::size_t f = 0; f < FeldAnzahl; ++f) {
            // The + 1 skips Nr, so a Nr column matches nothing and is listed as ignored. A second
            // column with the same name fails the test on spalte[f] and lands there too.
            if (name.compare(kopf().at(qsizetype(f) + 1), Qt::CaseInsensitive) == 0 &&
                spalte[f] < 0) {
                spalte[f] = s;
                bekannt = true;
            }
        }
        if (!bekannt)
            p.ignoriert << (name.isEmpty() ? QStringLiteral("(Spalte %1)").arg(s + 1) : name);
    }
    if (std::all_of(spalte.begin(), spalte.end(), [](qsizetype s) { return s < 0; })) {
        p.fehler = QStringLiteral("Keine Spalte trägt den Namen eines Feldes (") +
                   kopf().mid(1).join(QStringLiteral(", ")) + QStringLiteral(").");
        return p;
    }
    for (std::size_t f = 0; f < FeldAnzahl; ++f)
        if (spalte[f] < 0)
            p.fehlend << kopf().at(qsizetype(f) + 1);

    const QString heuteText = heute.toString(QStringLiteral("dd.MM.yyyy"));
    for (std::size_t z = 1; z < t.zeilen.size(); ++z) {
        const csv::Tabelle::Zeile& zeile = t.zeilen[z];
        SatzTexte form;
        // A row shorter than the header gives an empty text through value(). The apostrophe guard
        // comes off before anything looks at the text, so dates and prices are judged without it.
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            form[f] =
                spalte[f] >= 0
                    ? zeilenumbruecheCrLf(csv::ohneFormelSchutz(zeile.felder.value(spalte[f])))
                    : QString();
        QString& datum = form[std::size_t(Feld::Datum)];
        const QString gelesen = datumLesen(datum);
        // A missing Datum column counts as neither empty nor unreadable; zusammenfassung() reports
        // it once through fehlend.
        const bool datumLeer = spalte[std::size_t(Feld::Datum)] >= 0 && datum.trimmed().isEmpty();
        const bool datumUnlesbar = gelesen.isEmpty() && !datum.trimmed().isEmpty();
        // datum refers into form and is overwritten on the next line, so the warning needs this
        // copy.
        const QString alterText = datum;
        datum = gelesen.isEmpty() ? heuteText : gelesen;
        // The check sees the date already replaced, so an unreadable date alone does not reject a
        // row. Counters and warnings come after it and so cover accepted rows only.
        if (const QString status = Kartei::pruefen(form); !status.isEmpty()) {
            p.abgelehnt.push_back({zeile.nummer, status.trimmed()});
            continue;
        }
        p.datenLeer += datumLeer;
        if (datumUnlesbar) {
            ++p.datenUnlesbar;
            p.warnungen.push_back({zeile.nummer, QStringLiteral("Datum \u201E") + alterText +
                                                     QStringLiteral("\u201C nicht lesbar, ") +
                                                     heuteText + QStringLiteral(" eingesetzt")});
        }
        const QString& preis = form[std::size_t(Feld::Preis)];
        if (const std::optional<PreisDeutung> d = preisMehrdeutig(preis)) {
            p.warnungen.push_back(
                {zeile.nummer,
                 QStringLiteral("Preis mehrdeutig: \u201E") + preis +
                     QStringLiteral("\u201C zählt in der Summe als ") + summenWert(d->summe) +
                     (d->gemeint.isEmpty() ? QString()
                                           : QStringLiteral(", gemeint ist wohl ") + d->gemeint)});
            // A German form longer than the field holds is not offered for conversion, though the
            // warning stays. saetze.size() is the index this row gets when it is appended below.
            if (!d->deutsch.isEmpty() &&
                std::size_t(d->deutsch.size()) <= FeldBereiche[std::size_t(Feld::Preis)].kapazitaet)
                p.preise.push_back({p.saetze.size(), d->deutsch});
        }
        p.saetze.push_back(form);
        p.zeilen.push_back(zeile.nummer);
    }
    return p;
}

Plan planeTabelle(const QString& pfad, const QDate& heute) {
    const auto nichtGelesen = [](const QString& warum) {
        Plan p;
        p.gelesen = false;
        p.fehler = warum;
        return p;
    };
    // Without blocking, so that a FIFO in place of a table cannot hold us up; its type is
    // checked on the open file, not on a name that may change meanwhile.
    const int fd = ::open(QFile::encodeName(pfad).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // The channel's German words for why, not the system's.
        const int e = errno;
        if (e == EISDIR)
            return nichtGelesen(pfad + QStringLiteral(" ist ein Ordner."));
        return nichtGelesen(QStringLiteral("Die Tabelle kann nicht gelesen werden: ") +
                            EAFehler(eaCodeFuerErrno(e, pfad)).meldung());
    }
    QFile datei;
    // On success QFile owns fd and closes it on every later return; on failure ownership did not
    // pass, so it is closed by hand.
    if (!datei.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nichtGelesen(QStringLiteral("Die Tabelle kann nicht gelesen werden."));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return nichtGelesen(QStringLiteral("Die Tabelle kann nicht gelesen werden: ") +
                            EAFehler(eaCodeFuerErrno(errno, pfad)).meldung());
    if (S_ISDIR(st.st_mode))
        return nichtGelesen(pfad + QStringLiteral(" ist ein Ordner."));
    if (!S_ISREG(st.st_mode))
        return nichtGelesen(pfad + QStringLiteral(" ist keine reguläre Datei."));
    // A table of exactly 1073741824 bytes still passes.
    if (st.st_size > GroessteTabelle)
        return nichtGelesen(pfad + QStringLiteral(" ist größer als 1 GB; so große Tabellen "
                                                  "werden nicht gelesen."));
    const QByteArray inhalt = datei.readAll();
    // readAll() reports no failure itself; without this test a read that broke off would be
    // planned as a shorter table.
    if (datei.error() != QFileDevice::NoError)
        return nichtGelesen(QStringLiteral("Die Tabelle kann nicht gelesen werden: ") +
                            datei.errorString());
    return planen(inhalt, heute);
}

void zielPruefen(const QString& datei, const Plan& plan) {
    SatzDatei daten;
    daten.zuweisen(datei);
    daten.oeffnen(SatzDatei::Sperre::Lesen);
    const std::int64_t laenge = daten.identitaet().laenge;
    daten.schliessen();
    // A file of whole records leaves rest 0. Any remainder is a partial record at the end, and
    // records appended after it would not start on a record boundary. The size check then gets the
    // present length and the bytes to be added.
    if (const std::int64_t rest = laenge % std::int64_t(SatzGroesse); rest != 0)
        throw OrvFehler(dateibefehle::teilsatzMeldung(rest));
    dateibefehle::pruefeGroesse(laenge, std::int64_t(plan.saetze.size() * SatzGroesse));
}

// Builds all records in memory first, so anhaengenAlle() gets one block and a failure while
// packing comes before the Kartei is touched.
void importieren(Kartei& kartei, const Plan& plan, const Kartei::Fortschritt& fortschritt) {
    QByteArray saetze;
    saetze.reserve(qsizetype(plan.saetze.size() * SatzGroesse));
    for (const SatzTexte& form : plan.saetze) {
        TSatz s;
        // Clears the whole record, padding included, so that no indeterminate memory reaches the
        // file where setzeFeld() writes nothing.
        std::memset(&s, 0, sizeof s);
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            setzeFeld(s, Feld(f), form[f]);
        saetze.append(reinterpret_cast<const char*>(&s), sizeof s);
    }
    kartei.anhaengenAlle(saetze, fortschritt);
}

} // namespace austausch
