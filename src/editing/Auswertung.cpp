/*
 * Sums the prices of listed records, in all and per exact text of a field, by two routes. One
 * walks the session's list through a Kartei and can build several groupings in one pass; the other
 * walks a data file without a list and sorts the numbers of unreadable prices afterwards. Both
 * sort the groups by collation only after the pass, because until then the index maps hold
 * positions in the group vector.
 */
#include "Auswertung.h"

#include "catalogue/Katalog.h"
#include "catalogue/Preis.h"
#include "datafile/Cp1252.h"

#include <QCollator>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// An empty price counts as a record but adds nothing; any other kind that is not an amount puts
// the record number aside. Amounts of 250 and 100 and one unreadable price give 3 records, 350
// hundredths and one number.
void zaehle(Summe& s, std::uint32_t nummer, const PreisWert& p) {
    ++s.saetze;
    if (p.art == PreisWert::Art::Betrag)
        s.hundertstel += p.hundertstel;
    else if (p.art != PreisWert::Art::Leer)
        s.unlesbar.push_back(nummer);
}

// One pass over the listed records, a grouping for each field of `nach` (none: the total only).
std::vector<Auswertung> auswertenNach(Kartei& kartei, const std::vector<Feld>& nach) {
    // At least one element even without fields, so that the total has a place and front() in
    // auswerten is valid.
    std::vector<Auswertung> aus(std::max<std::size_t>(nach.size(), 1));
    std::vector<std::unordered_map<QString, std::size_t>> index(nach.size());
    kartei.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& satz) {
        const FeldBytes preis = feldBytes(satz, Feld::Preis);
        const PreisWert p = preisLesen(preis.daten, preis.laenge);
        for (Auswertung& a : aus)
            zaehle(a.gesamt, nummer, p);
        for (std::size_t f = 0; f < nach.size(); ++f) {
            Auswertung& a = aus[f];
            const QString name = feldText(satz, nach[f]);
            // The size before the insertion is the new group's position: with two groups present a
            // new name gets 2, and push_back puts it exactly there.
            auto [it, neu] = index[f].try_emplace(name, a.gruppen.size());
            if (neu)
                a.gruppen.push_back({name, {}});
            zaehle(a.gruppen[it->second].summe, nummer, p);
        }
    });
    QCollator collator;
    for (Auswertung& a : aus)
        std::stable_sort(a.gruppen.begin(), a.gruppen.end(), [&](const Gruppe& x, const Gruppe& y) {
            return collator.compare(x.name, y.name) < 0;
        });
    return aus;
}

} // namespace

Auswertung auswerten(Kartei& kartei, std::optional<Feld> nach) {
    return std::move(
        auswertenNach(kartei, nach ? std::vector<Feld>{*nach} : std::vector<Feld>{}).front());
}

Auswertung auswertenDatei(const QString& datei, const QString& auswahl, Auswahlart art,
                          std::optional<Feld> nach) {
    Auswertung a;
    std::unordered_map<std::string, std::size_t> index;
    // The records of unreadable prices with their object names, for the list's order.
    std::vector<std::pair<QString, std::uint32_t>> unlesbar;
    // Runs parallel to a.gruppen during the pass, so one index serves both. The groups may be
    // sorted only after these numbers have been handed over.
    std::vector<std::vector<std::pair<QString, std::uint32_t>>> unlesbarJeGruppe;
    gelisteteDurchgehen(datei, auswahl, art, [&](std::uint32_t nummer, const char* s) {
        const FeldBytes preis = feldBytes(s, Feld::Preis);
        const PreisWert p = preisLesen(preis.daten, preis.laenge);
        const bool lesbar = p.art == PreisWert::Art::Betrag || p.art == PreisWert::Art::Leer;
        ++a.gesamt.saetze;
        if (p.art == PreisWert::Art::Betrag)
            a.gesamt.hundertstel += p.hundertstel;
        QString objekt;
        if (!lesbar) {
            const FeldBytes o = feldBytes(s, Feld::Objekt);
            objekt = cp1252::decode(o.daten, o.laenge);
            unlesbar.emplace_back(objekt, nummer);
        }
        if (!nach)
            return;
        const FeldBytes f = feldBytes(s, *nach);
        // Grouped by the raw bytes, so a text is decoded once per group and not once per record.
        auto [it, neu] = index.try_emplace(std::string(f.daten, f.laenge), a.gruppen.size());
        if (neu) {
            a.gruppen.push_back({cp1252::decode(f.daten, f.laenge), {}});
            unlesbarJeGruppe.emplace_back();
        }
        Summe& g = a.gruppen[it->second].summe;
        ++g.saetze;
        if (p.art == PreisWert::Art::Betrag)
            g.hundertstel += p.hundertstel;
        if (!lesbar)
            unlesbarJeGruppe[it->second].emplace_back(objekt, nummer);
    });
    const auto ordnen = [](std::vector<std::pair<QString, std::uint32_t>>& paare, Summe& s) {
        inListenOrdnung(paare);
        for (const auto& [name, nummer] : paare)
            s.unlesbar.push_back(nummer);
    };
    ordnen(unlesbar, a.gesamt);
    for (std::size_t g = 0; g < a.gruppen.size(); ++g)
        ordnen(unlesbarJeGruppe[g], a.gruppen[g].summe);
    QCollator collator;
    std::stable_sort(a.gruppen.begin(), a.gruppen.end(), [&](const Gruppe& x, const Gruppe& y) {
        return collator.compare(x.name, y.name) < 0;
    });
    return a;
}

Uebersicht uebersicht(Kartei& kartei) {
    std::vector<Auswertung> beide = auswertenNach(kartei, {Feld::Kategorie, Feld::LagerOrt});
    return {std::move(beide[0]), std::move(beide[1])};
}
