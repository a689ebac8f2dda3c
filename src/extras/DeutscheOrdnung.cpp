#include "DeutscheOrdnung.h"

#include "datafile/Cp1252.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <thread>
#include <tuple>

namespace deutscheOrdnung {
namespace {

// Each byte's character, exactly as the table decodes it for display.
const std::array<UChar, 256>& zeichen() {
    static const std::array<UChar, 256> z = [] {
        std::array<UChar, 256> a{};
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const QString s = cp1252::decode(&c, 1);
            a[std::size_t(b)] = s.size() == 1 ? UChar(s.at(0).unicode()) : UChar(0xFFFD);
        }
        return a;
    }();
    return z;
}

// A German collator with the settings QCollator gives a case-sensitive one, so that its keys
// order exactly as the list's. One per thread: a C collator is not to be shared while it works.
class Schluessel {
public:
    Schluessel() {
        UErrorCode e = U_ZERO_ERROR;
        m_collator = ucol_open("de_DE", &e);
        if (U_FAILURE(e)) {
            if (m_collator)
                ucol_close(m_collator);
            m_collator = nullptr;
            return;
        }
        ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &e);
        ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &e);
        ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &e);
        ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &e);
    }
    ~Schluessel() {
        if (m_collator)
            ucol_close(m_collator);
    }
    Schluessel(const Schluessel&) = delete;
    Schluessel& operator=(const Schluessel&) = delete;

    // The first `anzahl` bytes of the collation key of `t` in `ziel`, zeros past its end, and
    // the key's length, or more than `anzahl` when it is longer. Only as much of the text is
    // collated as those bytes need: the key's start is the primary weights of the text's start.
    std::size_t anfang(std::string_view t, std::size_t anzahl, unsigned char* ziel) {
        if (m_collator) {
            umsetzen(t);
            UCharIterator iter;
            uiter_setString(&iter, m_text.data(), static_cast<std::int32_t>(t.size()));
            std::uint32_t zustand[2] = {0, 0};
            UErrorCode e = U_ZERO_ERROR;
            const std::int32_t n = ucol_nextSortKeyPart(m_collator, &iter, zustand, ziel,
                                                        static_cast<std::int32_t>(anzahl), &e);
            // The parts are the whole key's bytes but for its terminating zero.
            if (U_SUCCESS(e))
                return std::size_t(n) < anzahl ? std::size_t(n) + 1 : anzahl + 1;
        }
        const std::string_view k = von(t);
        std::memset(ziel, 0, anzahl);
        std::memcpy(ziel, k.data(), std::min(anzahl, k.size()));
        return std::min(k.size(), anzahl + 1);
    }

    // The collation key of `t`, valid until the next call.
    std::string_view von(std::string_view t) {
        if (!m_collator)
            return t; // without collation data the bytes are all there is to go by
        umsetzen(t);
        const auto laenge = static_cast<std::int32_t>(t.size());
        std::int32_t n = ucol_getSortKey(m_collator, m_text.data(), laenge, m_puffer.data(),
                                         static_cast<std::int32_t>(m_puffer.size()));
        if (n > static_cast<std::int32_t>(m_puffer.size())) {
            m_puffer.resize(std::size_t(n));
            n = ucol_getSortKey(m_collator, m_text.data(), laenge, m_puffer.data(), n);
        }
        return {reinterpret_cast<const char*>(m_puffer.data()), std::size_t(std::max(n, 0))};
    }

    // Two texts in the collator's characters (see umsetzen()), in the order of their keys.
    int vergleich(const UChar* a, std::size_t la, const UChar* b, std::size_t lb) const {
        return ucol_strcoll(m_collator, a, static_cast<std::int32_t>(la), b,
                            static_cast<std::int32_t>(lb));
    }
    bool hatOrdnung() const { return m_collator != nullptr; }
    const std::vector<UChar>& text() const { return m_text; }

    void umsetzen(std::string_view t) {
        const std::array<UChar, 256>& z = zeichen();
        m_text.resize(t.size() + 1);
        for (std::size_t i = 0; i < t.size(); ++i)
            m_text[i] = z[static_cast<unsigned char>(t[i])];
    }

    UCollator* m_collator = nullptr;
    std::vector<UChar> m_text;
    std::vector<std::uint8_t> m_puffer = std::vector<std::uint8_t>(1024);
};

constexpr std::size_t Fenster = 16;

// A text and a window of its key: the key's bytes [ab, ab + 16) big-endian, zeros past its end,
// and how many key bytes there are from `ab` on (17 standing for more than the window).
struct Eintrag {
    std::uint64_t hoch = 0;
    std::uint64_t tief = 0;
    std::uint32_t id = 0;
    std::uint32_t rest = 0;
};

// A key that ends inside the window goes before every longer key with the same window bytes:
// it is their prefix, the zeros it was filled with being theirs.
bool vor(const Eintrag& a, const Eintrag& b) {
    return std::tie(a.hoch, a.tief, a.rest) < std::tie(b.hoch, b.tief, b.rest);
}
bool gleich(const Eintrag& a, const Eintrag& b) {
    return a.hoch == b.hoch && a.tief == b.tief && a.rest == b.rest;
}

// `b`: the key's bytes [ab, ab + 16), zeros past its end; `laenge`: the key's length, or more
// than ab + 16.
void fensterSetzen(Eintrag& e, const unsigned char* b, std::size_t laenge, std::size_t ab) {
    const std::size_t da = laenge > ab ? laenge - ab : 0;
    e.hoch = 0;
    e.tief = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        e.hoch = (e.hoch << 8) | b[i];
        e.tief = (e.tief << 8) | b[i + 8];
    }
    e.rest = static_cast<std::uint32_t>(std::min(da, Fenster + 1));
}

// The work of one thread: its collator and the whole keys of one group.
class Ordner {
public:
    Ordner(const std::function<std::string_view(std::uint32_t)>& text, std::size_t gruppe)
        : m_text(text), m_gruppe(gruppe) {}

    void fuellen(Eintrag* von, Eintrag* bis, std::size_t ab) {
        m_teil.resize(ab + Fenster);
        for (Eintrag* e = von; e != bis; ++e) {
            const std::size_t laenge =
                m_schluessel.anfang(m_text(e->id), ab + Fenster, m_teil.data());
            fensterSetzen(*e, m_teil.data() + ab, laenge, ab);
        }
    }

    // Orders [von, bis), sorted by their windows at `ab`, whose keys agree before `ab`.
    void laeufe(Eintrag* von, Eintrag* bis, std::size_t ab) {
        for (Eintrag* lauf = von; lauf != bis;) {
            Eintrag* ende = lauf + 1;
            while (ende != bis && gleich(*ende, *lauf))
                ++ende;
            const auto n = std::size_t(ende - lauf);
            if (n > 1) {
                if (lauf->rest <= Fenster) {
                    nachBytes(lauf, ende); // the whole keys are alike
                } else if (n <= m_gruppe) {
                    ganz(lauf, ende);
                } else {
                    fuellen(lauf, ende, ab + Fenster);
                    std::sort(lauf, ende, vor);
                    laeufe(lauf, ende, ab + Fenster);
                }
            }
            lauf = ende;
        }
    }

private:
    void nachBytes(Eintrag* von, Eintrag* bis) {
        std::sort(von, bis, [this](const Eintrag& a, const Eintrag& b) {
            return m_text(a.id) < m_text(b.id);
        });
    }

    // Sorts by the whole texts with the collator (which skips what they share at their start,
    // where the keys are alike), then by their bytes: a comparison reads only as far as two
    // texts differ, where a whole key would collate every text to its end on three levels.
    void ganz(Eintrag* von, Eintrag* bis) {
        if (!m_schluessel.hatOrdnung()) {
            nachBytes(von, bis);
            return;
        }
        const auto n = std::size_t(bis - von);
        m_ablage.clear();
        m_lage.clear();
        for (Eintrag* e = von; e != bis; ++e) {
            const std::string_view t = m_text(e->id);
            m_schluessel.umsetzen(t);
            m_lage.emplace_back(m_ablage.size(), t.size());
            m_ablage.insert(m_ablage.end(), m_schluessel.text().begin(),
                            m_schluessel.text().begin() + std::ptrdiff_t(t.size()));
        }
        std::vector<std::uint32_t> folge(n);
        std::iota(folge.begin(), folge.end(), 0u);
        std::sort(folge.begin(), folge.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c =
                m_schluessel.vergleich(m_ablage.data() + m_lage[a].first, m_lage[a].second,
                                       m_ablage.data() + m_lage[b].first, m_lage[b].second);
            return c != 0 ? c < 0 : m_text(von[a].id) < m_text(von[b].id);
        });
        const std::vector<Eintrag> vorher(von, bis);
        for (std::size_t i = 0; i < n; ++i)
            von[i] = vorher[folge[i]];
    }

    const std::function<std::string_view(std::uint32_t)>& m_text;
    const std::size_t m_gruppe;
    Schluessel m_schluessel;
    std::vector<unsigned char> m_teil;
    std::vector<UChar> m_ablage; // the texts of a group as the collator reads them
    std::vector<std::pair<std::size_t, std::size_t>> m_lage;
};

} // namespace

std::vector<std::uint32_t> raenge(std::size_t anzahl,
                                  const std::function<std::string_view(std::uint32_t)>& text,
                                  std::size_t gruppe) {
    std::vector<std::uint32_t> rang(anzahl);
    if (anzahl == 0)
        return rang;
    zeichen(); // made once, before two threads read it
    std::vector<Eintrag> e(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i)
        e[i].id = static_cast<std::uint32_t>(i);
    Ordner erster(text, gruppe);
    Ordner zweiter(text, gruppe);
    Eintrag* const anfang = e.data();
    Eintrag* const ende = e.data() + anzahl;
    const std::size_t haelfte = anzahl / 2;
    {
        std::thread helfer([&] { zweiter.fuellen(anfang + haelfte, ende, 0); });
        erster.fuellen(anfang, anfang + haelfte, 0);
        helfer.join();
    }
    std::sort(anfang, ende, vor);
    // Runs of equal windows are ordered each on its own: the second thread takes those from
    // the middle on.
    std::size_t mitte = haelfte;
    while (mitte > 0 && mitte < anzahl && gleich(e[mitte - 1], e[mitte]))
        ++mitte;
    {
        std::thread helfer([&] { zweiter.laeufe(anfang + mitte, ende, 0); });
        erster.laeufe(anfang, anfang + mitte, 0);
        helfer.join();
    }
    for (std::size_t i = 0; i < anzahl; ++i)
        rang[e[i].id] = static_cast<std::uint32_t>(i);
    return rang;
}

} // namespace deutscheOrdnung
