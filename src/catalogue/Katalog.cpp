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
#include <malloc.h>
#include <map>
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
    // The index of a text entered before, or -1.
    std::int64_t finden(std::string_view text) const {
        const std::uint64_t h = hash(text);
        const std::size_t maske = m_slots.size() - 1;
        for (std::size_t i = std::size_t(h) & maske;; i = (i + 1) & maske) {
            const std::uint32_t slot = m_slots[i];
            if (slot == 0)
                return -1;
            if (m_hashes[slot - 1] == h && m_texte[slot - 1] == text)
                return slot - 1;
        }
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

// A checksum of one record at its place: four independent lanes of multiply and xor over the
// record's words, so that any change within one record always changes it. The file's sum is the
// sum of its records', which lets a write of one record update it.
std::uint64_t satzPruefwert(const char* s, std::uint32_t nummer) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t a = 0x243F6A8885A308D3ull, b = 0x13198A2E03707344ull ^ nummer,
                  c = 0xA4093822299F31D0ull, d = 0x082EFA98EC4E6C89ull;
    std::size_t i = 0;
    for (; i + 32 <= SatzGroesse; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, s + i, sizeof w);
        a = (a ^ w[0]) * k;
        b = (b ^ w[1]) * k;
        c = (c ^ w[2]) * k;
        d = (d ^ w[3]) * k;
    }
    std::uint64_t rest = 0;
    for (std::size_t j = 0; i < SatzGroesse; ++i, ++j)
        rest |= std::uint64_t(static_cast<unsigned char>(s[i])) << (8 * j);
    a = (a ^ rest) * k;
    std::uint64_t h =
        a ^ ((b << 17) | (b >> 47)) ^ ((c << 31) | (c >> 33)) ^ ((d << 47) | (d >> 17));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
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

// Radix sort in place by a 64-bit key, the most significant byte first (American flag sort):
// linear like a sort through a second array, without that array, which at millions of entries
// is among the largest blocks a reading holds. Not stable: only for keys that are unique, or
// values that are their own key.
template <typename T, typename Schluessel>
void radixAmOrt(T* werte, std::size_t n, Schluessel schluessel, int stelle) {
    if (n < 48) {
        for (std::size_t i = 1; i < n; ++i) {
            const T w = werte[i];
            const std::uint64_t k = schluessel(w);
            std::size_t j = i;
            for (; j > 0 && schluessel(werte[j - 1]) > k; --j)
                werte[j] = werte[j - 1];
            werte[j] = w;
        }
        return;
    }
    const auto byteVon = [&](const T& w) { return std::size_t((schluessel(w) >> stelle) & 0xFF); };
    std::array<std::size_t, 256> zaehler{};
    for (std::size_t i = 0; i < n; ++i)
        ++zaehler[byteVon(werte[i])];
    if (std::find(zaehler.begin(), zaehler.end(), n) == zaehler.end()) {
        std::array<std::size_t, 256> kopf{};
        std::array<std::size_t, 256> ende{};
        std::size_t summe = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            kopf[b] = summe;
            summe += zaehler[b];
            ende[b] = summe;
        }
        for (std::size_t b = 0; b < 256; ++b) {
            while (kopf[b] < ende[b]) {
                T w = werte[kopf[b]];
                for (std::size_t ziel = byteVon(w); ziel != b; ziel = byteVon(w))
                    std::swap(w, werte[kopf[ziel]++]);
                werte[kopf[b]++] = w;
            }
        }
    }
    if (stelle == 0)
        return;
    std::size_t von = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        if (zaehler[b] > 1)
            radixAmOrt(werte + von, zaehler[b], schluessel, stelle - 8);
        von += zaehler[b];
    }
}

template <typename Vektor, typename Schluessel>
void radixSortieren(Vektor& werte, Schluessel schluessel) {
    if (werte.size() < 2)
        return;
    // From the highest byte in which any two keys differ.
    const std::uint64_t erster = schluessel(werte.front());
    std::uint64_t verschieden = 0;
    for (const auto& w : werte)
        verschieden |= schluessel(w) ^ erster;
    if (verschieden == 0)
        return;
    const int stelle = (63 - __builtin_clzll(verschieden)) / 8 * 8;
    radixAmOrt(werte.data(), werte.size(), schluessel, stelle);
}

// What one reader of a part of the file found, in record order.
struct Teil {
    Verzeichnis namen;
    Verzeichnis kategorien;
    std::vector<std::vector<std::uint32_t>> kinder;
    std::vector<std::uint32_t> namensAnzahl; // live records per name
    decltype(Katalog::eintraege) eintraege;
    // Where a part of a reading of every record puts its entries instead: its own stretch of
    // the first part's block, so that no part holds a block of its own beside it.
    Katalog::Eintrag* platz = nullptr;
    std::size_t belegt = 0;
    double summe = 0;
    std::uint64_t pruefsumme = 0;
    bool abweichend = false; // a filtering reading met a name the kept tree does not know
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
    bool pruefen = false;                 // the records' checksum is summed
    const Verzeichnis* bekannt = nullptr; // only filtering: the names of the kept tree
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
        if (a.alles && !t.platz)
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
                if (a.pruefen)
                    t.pruefsumme += satzPruefwert(s, nummer);
                if (istGeloescht(s))
                    continue;
                const std::string_view kategorie = ansicht(s, Feld::Kategorie);
                const bool gelistet = istGelistet(a, suche, s);

                const std::string_view objekt = ansicht(s, Feld::Objekt);
                std::uint32_t nameId = 0;
                if (a.bekannt) {
                    if (!gelistet)
                        continue;
                    const std::int64_t id = a.bekannt->finden(objekt);
                    if (id < 0) {
                        t.abweichend = true;
                        continue;
                    }
                    nameId = std::uint32_t(id);
                } else {
                    const auto [id, neu] = t.namen.eintragen(objekt);
                    if (neu)
                        t.namensAnzahl.push_back(0);
                    ++t.namensAnzahl[id];
                    nameId = id;
                }
                if (gelistet) {
                    if (t.platz)
                        t.platz[t.belegt++] = {0, nameId, nummer};
                    else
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
                if (a.bekannt || kategorie == allesBytes)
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

// Appends what `b` read after `a` to `a`. A filtering reading's names are the kept tree's
// already (`gefiltert`).
void anhaengen(Teil& a, Teil& b, bool gefiltert) {
    std::vector<std::uint32_t> namen(b.namen.texte().size());
    for (std::size_t i = 0; i < namen.size(); ++i) {
        const auto [id, neu] = a.namen.eintragen(b.namen.texte()[i]);
        if (neu)
            a.namensAnzahl.push_back(0);
        a.namensAnzahl[id] += b.namensAnzahl[i];
        namen[i] = id;
    }
    for (std::size_t k = 0; k < b.kinder.size(); ++k) {
        const auto [katId, neu] = a.kategorien.eintragen(b.kategorien.texte()[k]);
        if (neu)
            a.kinder.emplace_back();
        auto& ziel = a.kinder[katId];
        for (std::uint32_t n : b.kinder[k])
            ziel.push_back(namen[n]);
    }
    if (b.platz) {
        // b's stretch lies behind a's in the same block: moved down to join a's.
        for (std::size_t i = 0; i < b.belegt; ++i) {
            Katalog::Eintrag e = b.platz[i];
            if (!gefiltert)
                e.name = namen[e.name];
            a.platz[a.belegt++] = e;
        }
    } else {
        // Grown once to the exact size, and b's half let go at once: at the format's largest
        // file these are the biggest blocks the program holds.
        a.eintraege.reserve(a.eintraege.size() + b.eintraege.size());
        for (Katalog::Eintrag e : b.eintraege) {
            if (!gefiltert)
                e.name = namen[e.name];
            a.eintraege.push_back(e);
        }
        decltype(Katalog::eintraege)().swap(b.eintraege);
    }
    a.summe += b.summe;
    a.pruefsumme += b.pruefsumme;
    a.abweichend = a.abweichend || b.abweichend;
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

struct KatalogVorrat::Daten {
    SatzDatei::Identitaet datei;
    std::uint64_t saetze = 0;
    std::uint64_t pruefsumme = 0;
    Verzeichnis namen; // the ids of Katalog::namen
    std::vector<std::uint32_t> namensAnzahl;
    QStringList namenTexte;
    std::vector<std::uint32_t> namensRang;
    QStringList kategorien; // sorted, as the tree's roots
    std::vector<std::vector<std::uint32_t>> kinder;
    QStringList kombi;
    std::map<std::string, std::uint32_t, std::less<>> katIndex; // bytes to place in kategorien
    std::uint32_t anzahlKnoten = 0;
};

KatalogVorrat::KatalogVorrat() = default;
KatalogVorrat::~KatalogVorrat() = default;

void KatalogVorrat::verwerfen() {
    daten.reset();
}

namespace {

bool gleicheDatei(const SatzDatei::Identitaet& a, const SatzDatei::Identitaet& b);

// Where `name` (by rank) stands among a category's children, sorted by rank.
auto kindStelle(std::vector<std::uint32_t>& kinder, const std::vector<std::uint32_t>& rang,
                std::uint32_t name) {
    return std::lower_bound(kinder.begin(), kinder.end(), rang[name],
                            [&rang](std::uint32_t n, std::uint32_t r) { return rang[n] < r; });
}

} // namespace

bool KatalogVorrat::satzGeschrieben(const SatzDatei::Identitaet& gesehen, std::uint32_t nummer,
                                    const TSatz* vorher, const TSatz& nachher,
                                    const SatzDatei::Identitaet& jetzt) {
    if (!daten)
        return false;
    Daten& d = *daten;
    const bool anhaengen = vorher == nullptr;
    const std::uint64_t saetze = d.saetze + (anhaengen ? 1 : 0);
    bool folgt = gleicheDatei(d.datei, gesehen) &&
                 (anhaengen ? nummer == d.saetze : nummer < d.saetze) &&
                 jetzt.geraet == gesehen.geraet && jetzt.inode == gesehen.inode &&
                 std::uint64_t(jetzt.laenge) == saetze * SatzGroesse;
    // The record's object and category before and after, as places in the kept tree; a name
    // or a category that would appear or vanish changes more than one record's place there.
    struct Platz {
        bool lebend = false;
        std::int64_t name = -1;
        std::int64_t kategorie = -1; // -1: "Alles", which has no root
    };
    const auto platz = [&](const TSatz* satz) {
        Platz p;
        if (!satz || istGeloescht(*satz))
            return p;
        const char* s = reinterpret_cast<const char*>(satz);
        p.lebend = true;
        p.name = d.namen.finden(ansicht(s, Feld::Objekt));
        const std::string_view k = ansicht(s, Feld::Kategorie);
        if (k != std::string_view("Alles")) {
            const auto it = d.katIndex.find(k);
            p.kategorie = it == d.katIndex.end() ? -2 : std::int64_t(it->second);
        }
        return p;
    };
    const Platz alt = platz(vorher);
    const Platz neu = platz(&nachher);
    folgt = folgt && (!alt.lebend || (alt.name >= 0 && alt.kategorie >= -1)) &&
            (!neu.lebend || (neu.name >= 0 && neu.kategorie >= -1));
    if (folgt && alt.lebend && alt.kategorie >= 0) {
        // A file changed behind the identity's back may not hold the record where it was kept.
        auto& k = d.kinder[std::size_t(alt.kategorie)];
        const auto stelle = kindStelle(k, d.namensRang, std::uint32_t(alt.name));
        folgt = stelle != k.end() && *stelle == std::uint32_t(alt.name);
    }
    if (folgt && alt.lebend) {
        const bool nameBleibt =
            d.namensAnzahl[std::size_t(alt.name)] > 1 || (neu.lebend && neu.name == alt.name);
        const bool katBleibt = alt.kategorie < 0 ||
                               d.kinder[std::size_t(alt.kategorie)].size() > 1 ||
                               (neu.lebend && neu.kategorie == alt.kategorie);
        folgt = nameBleibt && katBleibt;
    }
    if (!folgt) {
        verwerfen();
        return false;
    }
    if (alt.lebend) {
        --d.namensAnzahl[std::size_t(alt.name)];
        if (alt.kategorie >= 0) {
            auto& k = d.kinder[std::size_t(alt.kategorie)];
            k.erase(kindStelle(k, d.namensRang, std::uint32_t(alt.name)));
            --d.anzahlKnoten;
        }
    }
    if (vorher)
        d.pruefsumme -= satzPruefwert(reinterpret_cast<const char*>(vorher), nummer);
    if (neu.lebend) {
        ++d.namensAnzahl[std::size_t(neu.name)];
        if (neu.kategorie >= 0) {
            auto& k = d.kinder[std::size_t(neu.kategorie)];
            k.insert(kindStelle(k, d.namensRang, std::uint32_t(neu.name)), std::uint32_t(neu.name));
            ++d.anzahlKnoten;
        }
    }
    d.pruefsumme += satzPruefwert(reinterpret_cast<const char*>(&nachher), nummer);
    d.saetze = saetze;
    d.datei = jetzt;
    return true;
}

namespace {

bool gleicheDatei(const SatzDatei::Identitaet& a, const SatzDatei::Identitaet& b) {
    return a.geraet == b.geraet && a.inode == b.inode && a.laenge == b.laenge && a.mzeit == b.mzeit;
}

// How many parts a file of `anzahl` records is read in at once: one below `geteiltAb`, else
// two, each with names of its own; a reading that only filters (the kept tree's names, no
// names of its own) as many as there are cores, up to four, each part at least half of
// `geteiltAb` long. A part that files names of its own holds nearly all of a file's distinct
// names again, so more of those would cost more memory than they save time.
std::int64_t teileFuer(std::int64_t anzahl, std::int64_t geteiltAb, bool nurFiltern) {
    if (anzahl < geteiltAb || anzahl < 2)
        return 1;
    if (!nurFiltern)
        return 2;
    const std::int64_t kerne = std::max<std::int64_t>(std::thread::hardware_concurrency(), 2);
    const std::int64_t lang =
        std::max<std::int64_t>(anzahl / std::max<std::int64_t>(geteiltAb / 2, 1), 2);
    return std::min({kerne, lang, std::int64_t(4), anzahl});
}

// Opens the file and reads it whole into `t`. Only filters (a.bekannt) where `vorrat` holds
// the file as it is now by its identity; the caller still checks the sum.
void dateiLesen(SatzDatei& kanal, const QString& dateiName, Auswahl& a, Teil& t,
                SatzDatei::Identitaet& datei, const PreisWarnungMelden& warnung,
                std::int64_t geteiltAb, KatalogVorrat* v) {
    const KatalogVorrat::Daten* vorrat = v ? v->daten.get() : nullptr;
    try {
        kanal.zuweisen(dateiName);
        kanal.oeffnen(SatzDatei::Sperre::Lesen);
        datei = kanal.identitaet();
    } catch (...) {
        t.fehler = std::current_exception();
        return;
    }
    a.bekannt = vorrat && gleicheDatei(vorrat->datei, datei) ? &vorrat->namen : nullptr;
    if (v && !a.bekannt)
        v->verwerfen(); // before the full reading, not beside it
    const std::int64_t anzahl = kanal.anzahl();
    const std::int64_t teile = teileFuer(anzahl, geteiltAb, a.bekannt != nullptr);
    if (teile > 1) {
        // All parts at once; the price warnings follow in record order once all are read.
        std::vector<Teil> weitere(std::size_t(teile - 1));
        std::vector<std::thread> leser;
        leser.reserve(weitere.size());
        const auto grenze = [&](std::int64_t i) { return anzahl * i / teile; };
        // Every record listed: each part fills its own stretch of one block.
        if (a.alles) {
            t.eintraege.resize(std::size_t(anzahl));
            t.platz = t.eintraege.data();
        }
        for (std::int64_t i = 1; i < teile; ++i) {
            Teil& teil = weitere[std::size_t(i - 1)];
            teil.letzter = t.letzter;
            if (t.platz)
                teil.platz = t.platz + grenze(i);
            leser.emplace_back([&, i] {
                SatzDatei eigener;
                try {
                    eigener.zuweisen(dateiName);
                    eigener.setzeNurLesen(kanal.nurLesen());
                    eigener.oeffnen();
                } catch (...) {
                    teil.fehler = std::current_exception();
                    return;
                }
                leseTeil(eigener, grenze(i), grenze(i + 1), a, teil, {});
                if (!teil.fehler)
                    eigener.schliessen();
            });
        }
        leseTeil(kanal, 0, grenze(1), a, t, {});
        for (std::thread& l : leser)
            l.join();
        // What comes after a failure was never read in file order.
        for (Teil& teil : weitere) {
            if (t.fehler)
                break;
            anhaengen(t, teil, a.bekannt != nullptr);
            teil = Teil{}; // its names let go before the next part's join the first's
        }
        // The parts' threads allocated in arenas of their own, which the window's thread does
        // not reuse: what they let go is given back to the system before the tree is built.
        ::malloc_trim(0);
        if (t.platz) {
            t.eintraege.resize(t.belegt);
            t.platz = nullptr;
        }
        // What another program appended meanwhile, and a partial record at the end, are read
        // here, where no part's stretch can overflow.
        if (!t.fehler) {
            Teil rest;
            rest.letzter = t.letzter;
            leseTeil(kanal, anzahl, -1, a, rest, {});
            anhaengen(t, rest, a.bekannt != nullptr);
            if (rest.fehler)
                t.letzter = rest.letzter; // with the bytes the failed read got
        }
    } else if (a.bekannt || !warnung) {
        // A filtering reading may still turn out to be void: its warnings wait for its end.
        leseTeil(kanal, 0, -1, a, t, {});
    } else {
        leseTeil(kanal, 0, -1, a, t, [&](std::uint32_t, const QString& w) { warnung(w); });
    }
    if (!t.fehler) {
        try {
            kanal.schliessen();
        } catch (...) {
            t.fehler = std::current_exception();
        }
    }
}

void warnungenMelden(Teil& t, const PreisWarnungMelden& warnung) {
    if (warnung)
        for (const auto& [nummer, text] : t.warnungen)
            warnung(text);
    t.warnungen.clear();
}

void eintraegeSortieren(Katalog& ergebnis, const std::vector<std::uint32_t>& namensRang) {
    for (Katalog::Eintrag& e : ergebnis.eintraege)
        e.sortierSchluessel =
            (std::uint64_t(namensRang[e.name]) << 35) | nummernSchluessel(e.satzNummer);
    radixSortieren(ergebnis.eintraege,
                   [](const Katalog::Eintrag& e) { return e.sortierSchluessel; });
}

} // namespace

void katalogEinlesen(SatzDatei& kanal, const QString& dateiName, const QString& auswahl,
                     Auswahlart art, TSatz& satz, Katalog& ergebnis,
                     const PreisWarnungMelden& warnung, std::int64_t geteiltAb, bool mitBaum,
                     KatalogVorrat* vorrat) {
    ergebnis = Katalog{};
    Auswahl a = auswahlFuer(auswahl, art);
    a.baum = mitBaum;
    KatalogVorrat* v = mitBaum ? vorrat : nullptr;
    a.pruefen = v != nullptr;

    Teil t;
    t.letzter = satz; // a failed read overlays the bytes it got on what the buffer held
    dateiLesen(kanal, dateiName, a, t, ergebnis.datei, warnung, geteiltAb, v);
    if (a.bekannt) {
        const KatalogVorrat::Daten& d = *v->daten;
        const bool gleich = !t.fehler && !t.abweichend && t.pruefsumme == d.pruefsumme;
        if (gleich || t.fehler) {
            // The kept tree stands for the file; on a failure only the list read up to it.
            warnungenMelden(t, warnung);
            ergebnis.namen = d.namenTexte;
            ergebnis.eintraege = std::move(t.eintraege);
            eintraegeSortieren(ergebnis, d.namensRang);
            if (gleich) {
                ergebnis.kategorien = d.kategorien;
                ergebnis.kinder = d.kinder;
                ergebnis.kombiEintraege = d.kombi;
                ergebnis.anzahlKnoten = d.anzahlKnoten;
            }
            ergebnis.anzahlSaetze = std::uint32_t(ergebnis.eintraege.size());
            ergebnis.anzahlKategorien = std::uint32_t(ergebnis.kategorien.size()) + 1;
            ergebnis.summeHundertstel = t.summe;
            ergebnis.vollstaendig = gleich;
            satz = t.letzter;
            if (gleich)
                return;
            v->verwerfen();
            std::rethrow_exception(t.fehler);
        }
        // Same name, size and time, other bytes: read in full after all.
        v->verwerfen();
        ergebnis = Katalog{};
        const TSatz vorher = satz;
        t = Teil{};
        t.letzter = vorher;
        dateiLesen(kanal, dateiName, a, t, ergebnis.datei, warnung, geteiltAb, nullptr);
    }
    warnungenMelden(t, warnung);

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
    std::vector<std::uint32_t> katRang;
    if (vollstaendig) {
        katRang = raenge(ergebnis.kategorien); // this thread's collator
        baum = std::thread([&, katRang] {
            std::vector<std::uint32_t> rangZuName(namensRang.size());
            for (std::size_t i = 0; i < namensRang.size(); ++i)
                rangZuName[namensRang[i]] = std::uint32_t(i);
            std::vector<std::uint64_t, GrosseSeiten<std::uint64_t>> knoten;
            knoten.reserve(kinderGesamt);
            std::vector<std::size_t> groessen(t.kinder.size());
            for (std::size_t k = 0; k < t.kinder.size(); ++k) {
                groessen[k] = t.kinder[k].size();
                for (std::uint32_t n : t.kinder[k])
                    knoten.push_back((std::uint64_t(katRang[k]) << 32) | namensRang[n]);
            }
            // The children in the order found are needed no more: their memory goes before
            // the sorted ones take the same again.
            decltype(t.kinder)().swap(t.kinder);
            radixSortieren(knoten, [](std::uint64_t k) { return k; });
            QStringList sortiert(ergebnis.kategorien.size());
            for (std::size_t k = 0; k < groessen.size(); ++k)
                sortiert[qsizetype(katRang[k])] = ergebnis.kategorien[qsizetype(k)];
            ergebnis.kategorien = sortiert;
            ergebnis.kinder.assign(groessen.size(), {});
            for (std::size_t k = 0; k < groessen.size(); ++k)
                ergebnis.kinder[katRang[k]].reserve(groessen[k]);
            for (std::uint64_t k : knoten)
                ergebnis.kinder[std::size_t(k >> 32)].push_back(rangZuName[std::uint32_t(k)]);
        });
    } else {
        ergebnis.kinder = std::move(t.kinder);
    }

    ergebnis.eintraege = std::move(t.eintraege);
    eintraegeSortieren(ergebnis, namensRang);
    if (baum.joinable())
        baum.join();

    ergebnis.anzahlSaetze = std::uint32_t(ergebnis.eintraege.size());
    ergebnis.anzahlKategorien = std::uint32_t(ergebnis.kategorien.size()) + 1;
    ergebnis.anzahlKnoten = std::uint32_t(std::size_t(ergebnis.kategorien.size()) + kinderGesamt);
    ergebnis.summeHundertstel = t.summe;
    ergebnis.vollstaendig = vollstaendig;
    if (v && vollstaendig) {
        auto d = std::make_unique<KatalogVorrat::Daten>();
        d->datei = ergebnis.datei;
        d->saetze = std::uint64_t(ergebnis.datei.laenge) / SatzGroesse;
        d->pruefsumme = t.pruefsumme;
        d->namen = std::move(t.namen);
        d->namensAnzahl = std::move(t.namensAnzahl);
        d->namenTexte = ergebnis.namen;
        d->namensRang = namensRang;
        d->kategorien = ergebnis.kategorien;
        d->kinder = ergebnis.kinder;
        d->kombi = ergebnis.kombiEintraege;
        for (std::size_t k = 0; k < t.kategorien.texte().size(); ++k)
            d->katIndex.emplace(t.kategorien.texte()[k], katRang[k]);
        d->anzahlKnoten = ergebnis.anzahlKnoten;
        v->daten = std::move(d);
    }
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
