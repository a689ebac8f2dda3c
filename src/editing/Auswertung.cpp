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

} // namespace

Auswertung auswerten(Kartei& kartei, std::optional<Feld> nach) {
    Auswertung a;
    std::unordered_map<QString, std::size_t> index;
    kartei.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& satz) {
        const FeldBytes preis = feldBytes(satz, Feld::Preis);
        const PreisWert p = preisLesen(preis.daten, preis.laenge);
        zaehle(a.gesamt, nummer, p);
        if (!nach)
            return;
        const QString name = feldText(satz, *nach);
        auto [it, neu] = index.try_emplace(name, a.gruppen.size());
        if (neu)
            a.gruppen.push_back({name, {}});
        zaehle(a.gruppen[it->second].summe, nummer, p);
    });
    QCollator collator;
    std::stable_sort(a.gruppen.begin(), a.gruppen.end(), [&](const Gruppe& x, const Gruppe& y) {
        return collator.compare(x.name, y.name) < 0;
    });
    return a;
}
