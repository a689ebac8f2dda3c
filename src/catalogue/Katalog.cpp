#include "Katalog.h"

#include "Eintrag.h"
#include "Preis.h"
#include "datafile/Cp1252.h"
#include "datafile/EAFehler.h"

#include <QCollator>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

// Distinct byte strings, each with the index of its first appearance.
class Verzeichnis {
public:
    // Returns the index and whether the text is new.
    std::pair<std::uint32_t, bool> eintragen(std::string_view text) {
        const auto it = m_index.find(text);
        if (it != m_index.end())
            return {it->second, false};
        const auto id = static_cast<std::uint32_t>(m_texte.size());
        m_texte.emplace_back(text);
        m_index.emplace(m_texte.back(), id);
        return {id, true};
    }
    const std::vector<std::string>& texte() const { return m_texte; }

private:
    std::vector<std::string> m_texte;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> m_index;
};

std::string_view ansicht(const char* satz, Feld feld) {
    const FeldBytes b = feldBytes(satz, feld);
    return {b.daten, b.laenge};
}

QString text(std::string_view bytes) {
    return cp1252::decode(bytes.data(), bytes.size());
}

constexpr char falte(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool enthaeltGefaltet(std::string_view feld, const std::string& nadel) {
    const std::size_t m = nadel.size();
    if (m > feld.size())
        return false;
    for (std::size_t i = 0; i + m <= feld.size(); ++i) {
        std::size_t j = 0;
        while (j < m && falte(feld[i + j]) == nadel[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

// Ranks of texts in alphabetical order: the platform's collation, ties broken by code units so
// that distinct texts never share a rank.
std::vector<std::uint32_t> raenge(const QStringList& texte) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<std::uint32_t> ordnung(static_cast<std::size_t>(texte.size()));
    std::iota(ordnung.begin(), ordnung.end(), 0u);
    std::sort(ordnung.begin(), ordnung.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = collator.compare(texte[a], texte[b]);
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

void katalogEinlesen(SatzDatei& kanal, const QString& dateiName, const QString& auswahl, bool suche,
                     TSatz& satz, Katalog& ergebnis, const PreisWarnungMelden& warnung) {
    ergebnis = Katalog{};
    Verzeichnis namen;
    Verzeichnis kategorien;
    std::vector<std::vector<std::uint32_t>> kinder;

    const bool alles = !suche && auswahl == QStringLiteral("Alles");
    // A selection the code page cannot hold matches no stored text.
    const cp1252::Kodiert auswahlBytes = cp1252::encode(suche ? sucheFalten(auswahl) : auswahl);
    const std::string nadel(auswahlBytes.bytes.constData(),
                            static_cast<std::size_t>(auswahlBytes.bytes.size()));
    const bool nieGelistet = !alles && (!auswahlBytes.ok() || (suche && nadel.empty()));
    constexpr std::string_view allesBytes("Alles");

    // Builds the views from what has been read, also when reading stops with an error.
    auto abschliessen = [&](bool vollstaendig) {
        for (const std::string& n : namen.texte())
            ergebnis.namen.append(text(n));
        for (const std::string& k : kategorien.texte())
            ergebnis.kategorien.append(text(k));
        const std::vector<std::uint32_t> namensRang = raenge(ergebnis.namen);
        for (Katalog::Eintrag& e : ergebnis.eintraege)
            e.sortierSchluessel =
                (std::uint64_t(namensRang[e.name]) << 35) | nummernSchluessel(e.satzNummer);
        std::sort(ergebnis.eintraege.begin(), ergebnis.eintraege.end(),
                  [](const Katalog::Eintrag& a, const Katalog::Eintrag& b) {
                      return a.sortierSchluessel < b.sortierSchluessel;
                  });

        QStringList kombi = ergebnis.kategorien;
        kombi.append(QStringLiteral("Alles"));
        const std::vector<std::uint32_t> kombiRang = raenge(kombi);
        ergebnis.kombiEintraege = kombi;
        for (qsizetype i = 0; i < kombi.size(); ++i)
            ergebnis.kombiEintraege[kombiRang[std::size_t(i)]] = kombi[i];

        if (vollstaendig) {
            // The tree is sorted by text only once the whole file has been read.
            for (auto& k : kinder)
                std::sort(k.begin(), k.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return namensRang[a] < namensRang[b];
                });
            std::vector<std::uint32_t> ordnung(kinder.size());
            std::iota(ordnung.begin(), ordnung.end(), 0u);
            const std::vector<std::uint32_t> katRang = raenge(ergebnis.kategorien);
            std::sort(ordnung.begin(), ordnung.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return katRang[a] < katRang[b]; });
            QStringList sortiert;
            for (std::uint32_t i : ordnung) {
                sortiert.append(ergebnis.kategorien[qsizetype(i)]);
                ergebnis.kinder.push_back(std::move(kinder[i]));
            }
            ergebnis.kategorien = sortiert;
        } else {
            ergebnis.kinder = std::move(kinder);
        }
        ergebnis.vollstaendig = vollstaendig;
    };

    try {
        kanal.zuweisen(dateiName);
        kanal.oeffnen();

        constexpr std::size_t blockSaetze = 2048;
        std::vector<char> puffer(blockSaetze * SatzGroesse);
        std::uint32_t nummer = 0;
        while (!kanal.ende()) {
            const std::size_t n = kanal.lesenBlock(puffer.data(), blockSaetze);
            if (n == 0) {
                kanal.lesen(satz); // the partial record at the end: fails with its bytes in satz
                continue;
            }
            for (std::size_t i = 0; i < n; ++i, ++nummer) {
                const char* s = puffer.data() + i * SatzGroesse;
                if (istGeloescht(s))
                    continue;
                const std::string_view kategorie = ansicht(s, Feld::Kategorie);

                bool gelistet = false;
                if (alles) {
                    gelistet = true;
                } else if (nieGelistet) {
                    gelistet = false;
                } else if (!suche) {
                    gelistet = kategorie == nadel;
                } else {
                    for (std::size_t f = 0; f < FeldAnzahl && !gelistet; ++f)
                        gelistet = enthaeltGefaltet(ansicht(s, Feld(f)), nadel);
                }

                const std::string_view objekt = ansicht(s, Feld::Objekt);
                const std::uint32_t nameId = namen.eintragen(objekt).first;
                if (gelistet) {
                    ergebnis.eintraege.push_back({0, nameId, nummer});
                    ++ergebnis.anzahlSaetze;
                    const FeldBytes preis = feldBytes(s, Feld::Preis);
                    const PreisWert p = preisLesen(preis.daten, preis.laenge);
                    if (p.art == PreisWert::Art::Betrag)
                        ergebnis.summeHundertstel += double(p.hundertstel);
                    else if (p.art != PreisWert::Art::Leer && warnung)
                        warnung(preisWarnung(p.art, text(objekt)));
                }

                // Every live record is filed once, under its category's root node; records
                // of the category "Alles" have no root node and no combo entry.
                if (kategorie == allesBytes)
                    continue;
                const auto [katId, neu] = kategorien.eintragen(kategorie);
                if (neu) {
                    kinder.emplace_back();
                    ++ergebnis.anzahlKategorien;
                    ++ergebnis.anzahlKnoten;
                }
                kinder[katId].push_back(nameId);
                ++ergebnis.anzahlKnoten;
            }
            std::memcpy(&satz, puffer.data() + (n - 1) * SatzGroesse, SatzGroesse);
        }
        kanal.schliessen();
    } catch (const EAFehler&) {
        abschliessen(false);
        throw;
    }
    abschliessen(true);
}
