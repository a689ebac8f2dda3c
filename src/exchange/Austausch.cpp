#include "Austausch.h"

#include "Csv.h"
#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace austausch {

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
        QByteArray puffer = QByteArrayLiteral("\xEF\xBB\xBF") + csv::zeile(kopf()).toUtf8();
        kartei.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& satz) {
            csv::satzZeile(nummer, reinterpret_cast<const char*>(&satz), puffer);
            if (puffer.size() > (1 << 20)) {
                schreiben(puffer);
                puffer.clear();
            }
            if (fortschritt && ++anzahl % 4096 == 0)
                fortschritt(anzahl, gesamt);
        });
        schreiben(puffer);
    });
    return kartei.anzahlSaetze();
}

Plan planen(const QByteArray& tabelle, const QDate& heute) {
    Plan p;
    const csv::Tabelle t = csv::lesen(tabelle);
    p.trenner = t.trenner;
    p.utf8 = t.utf8;
    if (t.zeilen.empty()) {
        p.fehler = QStringLiteral("Die Tabelle ist leer.");
        return p;
    }
    // Columns by their header names; a field named twice takes its first column.
    std::array<qsizetype, FeldAnzahl> spalte;
    spalte.fill(-1);
    const QStringList& namen = t.zeilen.front().felder;
    for (qsizetype s = 0; s < namen.size(); ++s) {
        const QString name = namen.at(s).trimmed();
        bool bekannt = false;
        for (std::size_t f = 0; f < FeldAnzahl; ++f) {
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
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            form[f] =
                spalte[f] >= 0 ? csv::ohneFormelSchutz(zeile.felder.value(spalte[f])) : QString();
        const QString& datum = form[std::size_t(Feld::Datum)];
        if (datum.size() != 10 || !QDate::fromString(datum, QStringLiteral("dd.MM.yyyy")).isValid())
            form[std::size_t(Feld::Datum)] = heuteText;
        if (const QString status = Kartei::pruefen(form); !status.isEmpty()) {
            p.abgelehnt.push_back({zeile.nummer, status.trimmed()});
            continue;
        }
        p.saetze.push_back(form);
        p.zeilen.push_back(zeile.nummer);
    }
    if (t.offenesAnfuehrungszeichen > 0)
        p.abgelehnt.push_back({t.offenesAnfuehrungszeichen,
                               QStringLiteral("Anführungszeichen nicht geschlossen; die Tabelle "
                                              "ist ab hier nicht lesbar.")});
    return p;
}

Plan planeTabelle(const QString& pfad, const QDate& heute) {
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly)) {
        // The channel's German words for why, not the system's.
        const int e = errno;
        Plan p;
        p.gelesen = false;
        p.fehler = QStringLiteral("Die Tabelle kann nicht gelesen werden: ") +
                   EAFehler(eaCodeFuerErrno(e, pfad)).meldung();
        return p;
    }
    return planen(datei.readAll(), heute);
}

void importieren(Kartei& kartei, const Plan& plan, const Kartei::Fortschritt& fortschritt) {
    QByteArray saetze;
    saetze.reserve(qsizetype(plan.saetze.size() * SatzGroesse));
    for (const SatzTexte& form : plan.saetze) {
        TSatz s;
        std::memset(&s, 0, sizeof s);
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            setzeFeld(s, Feld(f), form[f]);
        saetze.append(reinterpret_cast<const char*>(&s), sizeof s);
    }
    kartei.anhaengenAlle(saetze, fortschritt);
}

} // namespace austausch
