#include "Katalog.h"

#include "Eintrag.h"
#include "Preis.h"
#include "TextHash.h"
#include "datafile/Cp1252.h"
#include "datafile/EAFehler.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Distinct byte strings, each with the index of its first appearance: an open-addressing table
// with a cheap hash, since every record of the file passes through it twice.
class Verzeichnis {
public:
    Verzeichnis() : m_slots(1024, 0) {}

    // Returns the index and whether the text is new.
    std::pair<std::uint32_t, bool> eintragen(std::string_view text) {
        const std::uint64_t h = hash(text);
        std::size_t maske = m_slots.size() - 1;
        for (std::size_t i = std::size_t(h) & maske;; i = (i + 1) & maske) {
            const std::uint32_t slot = m_slots[i];
            if (slot == 0)
                break;
            const std::uint32_t id = slot - 1;
            if (m_hashes[id] == h && m_texte[id] == text)
                return {id, false};
        }
        const auto id = static_cast<std::uint32_t>(m_texte.size());
        m_texte.emplace_back(text);
        m_hashes.push_back(h);
        if (m_texte.size() * 2 > m_slots.size())
            wachsen();
        maske = m_slots.size() - 1;
        std::size_t i = std::size_t(h) & maske;
        while (m_slots[i] != 0)
            i = (i + 1) & maske;
        m_slots[i] = id + 1;
        return {id, true};
    }
    const std::vector<std::string>& texte() const { return m_texte; }

private:
    static std::uint64_t hash(std::string_view s) { return textHash(s); }
    void wachsen() {
        std::vector<std::uint32_t> neu(m_slots.size() * 2, 0);
        const std::size_t maske = neu.size() - 1;
        for (std::uint32_t id = 0; id < m_texte.size(); ++id) {
            std::size_t i = std::size_t(m_hashes[id]) & maske;
            while (neu[i] != 0)
                i = (i + 1) & maske;
            neu[i] = id + 1;
        }
        m_slots = std::move(neu);
    }

    std::vector<std::string> m_texte;
    std::vector<std::uint64_t> m_hashes;
    std::vector<std::uint32_t> m_slots;
};

std::string_view ansicht(const char* satz, Feld feld) {
    const FeldBytes b = feldBytes(satz, feld);
    return {b.daten, b.laenge};
}

QString text(std::string_view bytes) {
    return cp1252::decode(bytes.data(), bytes.size());
}

constexpr unsigned char falte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Case-folded substring search (a to z only) with Horspool's skips, for the full-text search.
class Suche {
public:
    explicit Suche(const std::string& gefaltet) : m_nadel(gefaltet) {
        const std::size_t m = m_nadel.size();
        for (std::size_t b = 0; b < 256; ++b)
            m_sprung[b] = m;
        for (std::size_t i = 0; i + 1 < m; ++i) {
            const auto c = static_cast<unsigned char>(m_nadel[i]);
            m_sprung[c] = m - 1 - i;
            if (c >= 'A' && c <= 'Z')
                m_sprung[std::size_t(c - 'A' + 'a')] = m - 1 - i;
        }
    }
    bool in(std::string_view feld) const {
        const std::size_t m = m_nadel.size();
        if (m == 0 || m > feld.size())
            return false;
        const auto* f = reinterpret_cast<const unsigned char*>(feld.data());
        const auto* n = reinterpret_cast<const unsigned char*>(m_nadel.data());
        for (std::size_t i = 0; i + m <= feld.size();) {
            const unsigned char letztes = f[i + m - 1];
            if (falte(letztes) == n[m - 1]) {
                std::size_t j = 0;
                while (j + 1 < m && falte(f[i + j]) == n[j])
                    ++j;
                if (j + 1 >= m)
                    return true;
            }
            i += m_sprung[letztes];
        }
        return false;
    }

private:
    std::string m_nadel;
    std::array<std::size_t, 256> m_sprung{};
};

// Ranks of texts in alphabetical order: German collation whatever the locale the program was
// started in (a shell with LANG=C would put "Ölofen" after "Zement"), ties broken by code units
// so that distinct texts never share a rank.
std::vector<std::uint32_t> raenge(const QStringList& texte) {
    // Setting up a collator costs more than collating a few thousand names: keep one.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    std::vector<std::uint32_t> ordnung(static_cast<std::size_t>(texte.size()));
    std::iota(ordnung.begin(), ordnung.end(), 0u);
    std::vector<QCollatorSortKey> schluessel;
    schluessel.reserve(ordnung.size());
    for (const QString& t : texte)
        schluessel.push_back(collator.sortKey(t));
    std::sort(ordnung.begin(), ordnung.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = schluessel[a].compare(schluessel[b]);
        return c != 0 ? c < 0 : texte[a] < texte[b];
    });
    std::vector<std::uint32_t> rang(ordnung.size());
    for (std::size_t i = 0; i < ordnung.size(); ++i)
        rang[ordnung[i]] = static_cast<std::uint32_t>(i);
    return rang;
}

// The record number as a key that sorts like its decimal text: "12" before "3".
std::uint64_t nummernSchluessel(std::uint32_t n) {
    char ziffern[10];
    int laenge = 0;
    do {
        ziffern[laenge++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    std::uint64_t k = 0;
    for (int i = 0; i < 10; ++i) {
        const int stelle = i < laenge ? (ziffern[laenge - 1 - i] - '0' + 1) : 0;
        k = k * 11 + static_cast<std::uint64_t>(stelle);
    }
    return k; // below 11^10 < 2^35
}

// Stable LSD radix sort by a 64-bit key, a byte a pass; passes in which every key has the same
// byte are skipped. Linear, where a comparison sort of a million entries is not.
template <typename Vektor, typename Schluessel>
void radixSortieren(Vektor& werte, Schluessel schluessel) {
    using T = typename Vektor::value_type;
    Vektor hilf(werte.size());
    for (int stelle = 0; stelle < 64; stelle += 8) {
        std::array<std::size_t, 257> zaehler{};
        for (const T& w : werte)
            ++zaehler[((schluessel(w) >> stelle) & 0xFF) + 1];
        if (std::any_of(zaehler.begin() + 1, zaehler.end(),
                        [&](std::size_t z) { return z == werte.size(); }))
            continue;
        for (std::size_t i = 1; i < zaehler.size(); ++i)
            zaehler[i] += zaehler[i - 1];
        for (const T& w : werte)
            hilf[zaehler[(schluessel(w) >> stelle) & 0xFF]++] = w;
        werte.swap(hilf);
    }
}

// What one reader of a part of the file found, in record order.
struct Teil {
    Verzeichnis namen;
    Verzeichnis kategorien;
    std::vector<std::vector<std::uint32_t>> kinder;
    decltype(Katalog::eintraege) eintraege;
    double summe = 0;
    std::vector<std::pair<std::uint32_t, QString>> warnungen;
    std::exception_ptr fehler;
    bool hatLetzten = false;
    TSatz letzter{};
};

struct Auswahl {
    bool alles = false;
    bool nieGelistet = false;
    bool suche = false;
    bool baum = true;            // the tree's object names are kept
    Feld feld = Feld::Kategorie; // the field an exact choice compares
    std::string nadel;
};

bool istGelistet(const Auswahl& a, const Suche& suche, const char* s) {
    if (a.alles)
        return true;
    if (a.nieGelistet)
        return false;
    if (!a.suche)
        return ansicht(s, a.feld) == a.nadel;
    for (std::size_t f = 0; f < FeldAnzahl; ++f)
        if (suche.in(ansicht(s, Feld(f))))
            return true;
    return false;
}

Auswahl auswahlFuer(const QString& auswahl, Auswahlart art) {
    const bool suche = art == Auswahlart::Suche;
    Auswahl a;
    a.suche = suche;
    a.feld = art == Auswahlart::Lagerort ? Feld::LagerOrt : Feld::Kategorie;
    // "Alles" is every record only as a category; a place may well be called so.
    a.alles = art == Auswahlart::Kategorie && auswahl == QStringLiteral("Alles");
    // A selection the code page cannot hold matches no stored text.
    const cp1252::Kodiert bytes = cp1252::encode(suche ? sucheFalten(auswahl) : auswahl);
    a.nadel.assign(bytes.bytes.constData(), static_cast<std::size_t>(bytes.bytes.size()));
    a.nieGelistet = !a.alles && (!bytes.ok() || (suche && a.nadel.empty()));
    return a;
}

// Reads records [von, bis) (bis < 0: to the end of the file) through `kanal`, which is open.
void leseTeil(SatzDatei& kanal, std::int64_t von, std::int64_t bis, const Auswahl& a, Teil& t,
              const std::function<void(std::uint32_t, const QString&)>& sofortWarnen) {
    try {
        constexpr std::string_view allesBytes("Alles");
        const Suche suche(a.nadel);
        // Big enough for large files, no bigger than a small file needs (a partial record
        // included).
        const std::int64_t ende = bis >= 0 ? bis : kanal.anzahl() + 1;
        const std::size_t blockSaetze = std::size_t(std::clamp<std::int64_t>(ende - von, 1, 2048));
        std::vector<char> puffer(blockSaetze * SatzGroesse);
        // Every record is listed: room for all at once, not twice that after the last doubling.
        if (a.alles)
            t.eintraege.reserve(std::size_t(std::max<std::int64_t>(ende - von, 0)));
        kanal.suchen(von);
        auto nummer = static_cast<std::uint32_t>(von);
        while ((bis < 0 || std::int64_t(nummer) < bis) && !kanal.ende()) {
            std::size_t wunsch = blockSaetze;
            if (bis >= 0)
                wunsch = std::min<std::size_t>(wunsch, std::size_t(bis - std::int64_t(nummer)));
            const std::size_t n = kanal.lesenBlock(puffer.data(), wunsch);
            if (n == 0) {
                kanal.lesen(t.letzter); // the partial record at the end: fails with its bytes
                continue;
            }
            for (std::size_t i = 0; i < n; ++i, ++nummer) {
                const char* s = puffer.data() + i * SatzGroesse;
                if (istGeloescht(s))
                    continue;
                const std::string_view kategorie = ansicht(s, Feld::Kategorie);
                const bool gelistet = istGelistet(a, suche, s);

                const std::string_view objekt = ansicht(s, Feld::Objekt);
                const std::uint32_t nameId = t.namen.eintragen(objekt).first;
                if (gelistet) {
                    t.eintraege.push_back({0, nameId, nummer});
                    const FeldBytes preis = feldBytes(s, Feld::Preis);
                    const PreisWert p = preisLesen(preis.daten, preis.laenge);
                    if (p.art == PreisWert::Art::Betrag) {
                        t.summe += double(p.hundertstel);
                    } else if (p.art != PreisWert::Art::Leer) {
                        QString w = preisWarnung(p.art, text(objekt));
                        if (sofortWarnen)
                            sofortWarnen(nummer, w);
                        else
                            t.warnungen.emplace_back(nummer, std::move(w));
                    }
                }

                // Every live record is filed once, under its category's root node; records
                // of the category "Alles" have no root node and no combo entry.
                if (kategorie == allesBytes)
                    continue;
                const auto [katId, neu] = t.kategorien.eintragen(kategorie);
                if (neu)
                    t.kinder.emplace_back();
                if (a.baum)
                    t.kinder[katId].push_back(nameId);
            }
            std::memcpy(&t.letzter, puffer.data() + (n - 1) * SatzGroesse, SatzGroesse);
            t.hatLetzten = true;
        }
    } catch (...) {
        t.fehler = std::current_exception();
    }
}

// Appends what `b` read after `a` to `a`.
void anhaengen(Teil& a, Teil& b) {
    std::vector<std::uint32_t> namen(b.namen.texte().size());
    for (std::size_t i = 0; i < namen.size(); ++i)
        namen[i] = a.namen.eintragen(b.namen.texte()[i]).first;
    for (std::size_t k = 0; k < b.kinder.size(); ++k) {
        const auto [katId, neu] = a.kategorien.eintragen(b.kategorien.texte()[k]);
        if (neu)
            a.kinder.emplace_back();
        auto& ziel = a.kinder[katId];
        for (std::uint32_t n : b.kinder[k])
            ziel.push_back(namen[n]);
    }
    // Grown once to the exact size, and b's half let go at once: at the format's largest
    // file these are the biggest blocks the program holds.
    a.eintraege.reserve(a.eintraege.size() + b.eintraege.size());
    for (Katalog::Eintrag e : b.eintraege) {
        e.name = namen[e.name];
        a.eintraege.push_back(e);
    }
    decltype(Katalog::eintraege)().swap(b.eintraege);
    a.summe += b.summe;
    for (auto& w : b.warnungen)
        a.warnungen.push_back(std::move(w));
    if (b.hatLetzten) {
        a.letzter = b.letzter;
        a.hatLetzten = true;
    }
    a.fehler = b.fehler;
}

} // namespace

QString Katalog::entryText(std::size_t zeile) const {
    const Eintrag& e = eintraege[zeile];
    return eintragText(namen[static_cast<qsizetype>(e.name)], e.satzNummer);
}

QString sucheFalten(const QString& text) {
    QString s = text;
    for (QChar& c : s) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return s;
}

void katalogEinlesen(SatzDatei& kanal, const QString& dateiName, const QString& auswahl,
                     Auswahlart art, TSatz& satz, Katalog& ergebnis,
                     const PreisWarnungMelden& warnung, std::int64_t geteiltAb, bool mitBaum) {
    ergebnis = Katalog{};
    Auswahl a = auswahlFuer(auswahl, art);
    a.baum = mitBaum;

    Teil t;
    t.letzter = satz; // a failed read overlays the bytes it got on what the buffer held
    try {
        kanal.zuweisen(dateiName);
        kanal.oeffnen(SatzDatei::Sperre::Lesen);
        ergebnis.datei = kanal.identitaet();
    } catch (...) {
        t.fehler = std::current_exception();
    }
    if (!t.fehler) {
        const std::int64_t anzahl = kanal.anzahl();
        if (anzahl >= geteiltAb) {
            // Both halves at once; the price warnings follow in record order once both are read.
            const std::int64_t mitte = anzahl / 2;
            Teil zweiter;
            zweiter.letzter = satz;
            std::thread leser([&] {
                SatzDatei eigener;
                try {
                    eigener.zuweisen(dateiName);
                    eigener.setzeNurLesen(kanal.nurLesen());
                    eigener.oeffnen();
                } catch (...) {
                    zweiter.fehler = std::current_exception();
                    return;
                }
                leseTeil(eigener, mitte, -1, a, zweiter, {});
                if (!zweiter.fehler)
                    eigener.schliessen();
            });
            leseTeil(kanal, 0, mitte, a, t, {});
            leser.join();
            // What comes after a failure was never read in file order.
            if (!t.fehler)
                anhaengen(t, zweiter);
            for (const auto& [nummer, text] : t.warnungen)
                if (warnung)
                    warnung(text);
        } else {
            leseTeil(kanal, 0, -1, a, t, [&](std::uint32_t, const QString& w) {
                if (warnung)
                    warnung(w);
            });
        }
        if (!t.fehler) {
            try {
                kanal.schliessen();
            } catch (...) {
                t.fehler = std::current_exception();
            }
        }
    }

    // The views, from what has been read, also when reading stopped with an error.
    const bool vollstaendig = !t.fehler;
    for (const std::string& n : t.namen.texte())
        ergebnis.namen.append(text(n));
    for (const std::string& k : t.kategorien.texte())
        ergebnis.kategorien.append(text(k));
    const std::vector<std::uint32_t> namensRang = raenge(ergebnis.namen);

    QStringList kombi = ergebnis.kategorien;
    kombi.append(QStringLiteral("Alles"));
    const std::vector<std::uint32_t> kombiRang = raenge(kombi);
    ergebnis.kombiEintraege = kombi;
    for (qsizetype i = 0; i < kombi.size(); ++i)
        ergebnis.kombiEintraege[kombiRang[std::size_t(i)]] = kombi[i];

    std::size_t kinderGesamt = 0;
    for (const auto& k : t.kinder)
        kinderGesamt += k.size();
    // The tree is sorted by text once the whole file has been read: roots by category,
    // children by object, in one linear pass over (category rank, name rank). It needs nothing
    // of the list, so it is sorted beside it.
    std::thread baum;
    if (vollstaendig) {
        const std::vector<std::uint32_t> katRang =
            raenge(ergebnis.kategorien); // this thread's collator
        baum = std::thread([&, katRang] {
            std::vector<std::uint32_t> rangZuName(namensRang.size());
            for (std::size_t i = 0; i < namensRang.size(); ++i)
                rangZuName[namensRang[i]] = std::uint32_t(i);
            std::vector<std::uint64_t, GrosseSeiten<std::uint64_t>> knoten;
            knoten.reserve(kinderGesamt);
            for (std::size_t k = 0; k < t.kinder.size(); ++k)
                for (std::uint32_t n : t.kinder[k])
                    knoten.push_back((std::uint64_t(katRang[k]) << 32) | namensRang[n]);
            radixSortieren(knoten, [](std::uint64_t k) { return k; });
            QStringList sortiert(ergebnis.kategorien.size());
            for (std::size_t k = 0; k < t.kinder.size(); ++k)
                sortiert[qsizetype(katRang[k])] = ergebnis.kategorien[qsizetype(k)];
            ergebnis.kategorien = sortiert;
            ergebnis.kinder.assign(t.kinder.size(), {});
            for (std::size_t k = 0; k < t.kinder.size(); ++k)
                ergebnis.kinder[katRang[k]].reserve(t.kinder[k].size());
            for (std::uint64_t k : knoten)
                ergebnis.kinder[std::size_t(k >> 32)].push_back(rangZuName[std::uint32_t(k)]);
        });
    } else {
        ergebnis.kinder = std::move(t.kinder);
    }

    ergebnis.eintraege = std::move(t.eintraege);
    for (Katalog::Eintrag& e : ergebnis.eintraege)
        e.sortierSchluessel =
            (std::uint64_t(namensRang[e.name]) << 35) | nummernSchluessel(e.satzNummer);
    radixSortieren(ergebnis.eintraege,
                   [](const Katalog::Eintrag& e) { return e.sortierSchluessel; });
    if (baum.joinable())
        baum.join();

    ergebnis.anzahlSaetze = std::uint32_t(ergebnis.eintraege.size());
    ergebnis.anzahlKategorien = std::uint32_t(ergebnis.kategorien.size()) + 1;
    ergebnis.anzahlKnoten = std::uint32_t(std::size_t(ergebnis.kategorien.size()) + kinderGesamt);
    ergebnis.summeHundertstel = t.summe;
    ergebnis.vollstaendig = vollstaendig;
    satz = t.letzter;
    if (t.fehler)
        std::rethrow_exception(t.fehler);
}

void gelisteteDurchgehen(const QString& dateiName, const QString& auswahl, Auswahlart art,
                         const std::function<void(std::uint32_t, const char*)>& besuch) {
    const Auswahl a = auswahlFuer(auswahl, art);
    const Suche suche(a.nadel);
    SatzDatei kanal;
    kanal.zuweisen(dateiName);
    kanal.setzeNurLesen(true);
    kanal.oeffnen(SatzDatei::Sperre::Lesen);
    constexpr std::size_t blockSaetze = 2048;
    std::vector<char> puffer(blockSaetze * SatzGroesse);
    std::uint32_t nummer = 0;
    while (!kanal.ende()) {
        const std::size_t n = kanal.lesenBlock(puffer.data(), blockSaetze);
        if (n == 0) {
            TSatz rest;
            kanal.lesen(rest); // the partial record at the end: fails as the listing does
            continue;
        }
        for (std::size_t i = 0; i < n; ++i, ++nummer) {
            const char* s = puffer.data() + i * SatzGroesse;
            if (!istGeloescht(s) && istGelistet(a, suche, s))
                besuch(nummer, s);
        }
    }
    kanal.schliessen();
}

void inListenOrdnung(std::vector<std::pair<QString, std::uint32_t>>& eintraege) {
    // Ranks of the distinct names: equal names must share a rank for the numbers to decide.
    QStringList namen;
    std::vector<std::uint32_t> nameVon(eintraege.size());
    {
        QHash<QString, std::uint32_t> index;
        for (std::size_t i = 0; i < eintraege.size(); ++i) {
            const auto it = index.constFind(eintraege[i].first);
            if (it != index.constEnd()) {
                nameVon[i] = *it;
                continue;
            }
            nameVon[i] = std::uint32_t(namen.size());
            index.insert(eintraege[i].first, nameVon[i]);
            namen.append(eintraege[i].first);
        }
    }
    const std::vector<std::uint32_t> rang = raenge(namen);
    std::vector<std::pair<std::uint64_t, std::size_t>> schluessel(eintraege.size());
    for (std::size_t i = 0; i < eintraege.size(); ++i)
        schluessel[i] = {
            (std::uint64_t(rang[nameVon[i]]) << 35) | nummernSchluessel(eintraege[i].second), i};
    std::sort(schluessel.begin(), schluessel.end());
    std::vector<std::pair<QString, std::uint32_t>> sortiert;
    sortiert.reserve(eintraege.size());
    for (const auto& [k, i] : schluessel)
        sortiert.push_back(std::move(eintraege[i]));
    eintraege = std::move(sortiert);
}
