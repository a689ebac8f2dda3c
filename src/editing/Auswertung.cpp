#include "Auswertung.h"

#include "catalogue/Preis.h"

#include <QCollator>

#include <algorithm>
#include <unordered_map>

namespace {

void zaehle(Summe& s, std::uint32_t nummer, const PreisWert& p) {
    ++s.saetze;
    if (p.art == PreisWert::Art::Betrag)
        s.hundertstel += p.hundertstel;
    else if (p.art != PreisWert::Art::Leer)
        s.unlesbar.push_back(nummer);
}

// One pass over the listed records, a grouping for each field of `nach` (none: the total only).
std::vector<Auswertung> auswertenNach(Kartei& kartei, const std::vector<Feld>& nach) {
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

Uebersicht uebersicht(Kartei& kartei) {
    std::vector<Auswertung> beide = auswertenNach(kartei, {Feld::Kategorie, Feld::LagerOrt});
    return {std::move(beide[0]), std::move(beide[1])};
}
