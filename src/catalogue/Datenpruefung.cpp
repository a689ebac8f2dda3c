#include "Datenpruefung.h"

#include "Faltung.h"
#include "Preis.h"
#include "TextHash.h"
#include "datafile/Cp1252.h"
#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"
#include "datafile/Sicherungen.h"
#include "datafile/TSatz.h"

#include <QSettings>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>

namespace datenpruefung {

namespace {

// The texts kept per record, in this order.
enum Gemerkt { GKategorie, GObjekt, GLagerort, GPreis, GDatum, GAnzahl };
constexpr Feld gemerkteFelder[GAnzahl] = {Feld::Kategorie, Feld::Objekt, Feld::LagerOrt,
                                          Feld::Preis, Feld::Datum};

constexpr std::uint64_t KeinAnfang = UINT64_MAX;
// The parts of a large file read at once, each by a thread of its own.
constexpr std::size_t Teile = 4;
constexpr std::uint32_t KeineKategorie = UINT32_MAX;

bool istSteuerzeichen(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}
// A blank a reader does not see at the edge of a text: space and no-break space.
bool istLeerzeichen(unsigned char c) {
    return c == ' ' || c == 0xA0;
}

// The text without blanks and control characters at its edges.
std::string_view getrimmt(std::string_view t) {
    const auto rand = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return istLeerzeichen(b) || istSteuerzeichen(b);
    };
    while (!t.empty() && rand(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && rand(t.back()))
        t.remove_suffix(1);
    return t;
}

bool hatSteuerzeichen(std::string_view t) {
    return std::any_of(t.begin(), t.end(),
                       [](char c) { return istSteuerzeichen(static_cast<unsigned char>(c)); });
}

bool hatLeerzeichenAmRand(std::string_view t) {
    return !getrimmt(t).empty() && (istLeerzeichen(static_cast<unsigned char>(t.front())) ||
                                    istLeerzeichen(static_cast<unsigned char>(t.back())));
}

const Faltung faltung;

// The text as the check compares it: without blanks at the edges, folded the German way.
void vergleichsform(std::string_view t, std::string& ziel) {
    faltung.falten(getrimmt(t), ziel);
}

// What the check asks of a text it compares (category, object, place), found in one pass over
// it: its form for comparing, as vergleichsform() makes it, and whether it holds control
// characters or blanks at its edges, as hatSteuerzeichen() and hatLeerzeichenAmRand() find.
struct Textbild {
    bool steuerzeichen = false;
    bool leerzeichenAmRand = false;
};

// The folding table with ß already turned into the first of its two letters, so that the loop
// below writes every byte the same way.
const std::array<unsigned char, 256> gefaltet = [] {
    std::array<unsigned char, 256> g = faltung.gross;
    g[0xDF] = 'S';
    return g;
}();

// Writes the form of `t` at `ziel`, which has room for twice its length and one byte more;
// returns the form's length.
std::size_t vergleichen(std::string_view t, char* ziel, Textbild& b) {
    const std::string_view kern = getrimmt(t);
    if (kern.size() != t.size()) {
        // Control characters at the edges went with the blanks.
        const auto vorn = std::size_t(kern.data() - t.data());
        b.steuerzeichen =
            hatSteuerzeichen(t.substr(0, vorn)) || hatSteuerzeichen(t.substr(vorn + kern.size()));
        b.leerzeichenAmRand =
            !kern.empty() && (istLeerzeichen(static_cast<unsigned char>(t.front())) ||
                              istLeerzeichen(static_cast<unsigned char>(t.back())));
    }
    std::size_t n = 0;
    bool steuerzeichen = false;
    for (const char c : kern) {
        const auto z = static_cast<unsigned char>(c);
        steuerzeichen = steuerzeichen || istSteuerzeichen(z);
        ziel[n] = static_cast<char>(gefaltet[z]);
        ziel[n + 1] = 'S';
        n += z == 0xDF ? 2 : 1;
    }
    b.steuerzeichen = b.steuerzeichen || steuerzeichen;
    return n;
}

// A field of the record as the check reads it: at most 30 bytes, with 32 readable from its
// start (the record, or the slack after the reading buffer, goes on).
constexpr std::size_t KurzesFeld = 30;

// The bytes of each eight-byte word of a short field that belong to it, by the field's length.
constexpr auto wortMasken = [] {
    std::array<std::array<std::uint64_t, 4>, KurzesFeld + 1> m{};
    for (std::size_t l = 0; l <= KurzesFeld; ++l)
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t v = l > 8 * i ? std::min<std::size_t>(l - 8 * i, 8) : 0;
            m[l][i] = v == 8 ? ~0ull : (1ull << (8 * v)) - 1;
        }
    return m;
}();

// Most texts are printable ASCII with nothing at their edges: their form is the text with its
// small letters made capitals, eight bytes a step, and there is nothing to report. Writes the
// form of such a short field at `ziel` (room for 32 bytes) and returns true; false for any other
// text, which takes vergleichen().
bool schlichtFalten(const char* daten, std::size_t laenge, char* ziel) {
    constexpr std::uint64_t eins = 0x0101010101010101ull;
    constexpr std::uint64_t hoch = 0x8080808080808080ull;
    std::uint64_t w[4];
    std::memcpy(w, daten, sizeof w);
    std::uint64_t auffaellig = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Seven bits a byte, so that no sum carries into the next byte.
        const std::uint64_t x = w[i] & ~hoch;
        const std::uint64_t unter20 = ~(x + 0x60 * eins);
        const std::uint64_t entf = x + eins; // 0x7F
        auffaellig |= (w[i] | unter20 | entf) & hoch & wortMasken[laenge][i];
        const std::uint64_t abKleinA = x + 0x1F * eins;
        const std::uint64_t hinterKleinZ = x + 0x05 * eins;
        w[i] ^= (abKleinA & ~hinterKleinZ & hoch) >> 2;
    }
    if (auffaellig != 0 || (laenge > 0 && (daten[0] == ' ' || daten[laenge - 1] == ' ')))
        return false;
    std::memcpy(ziel, w, sizeof w);
    return true;
}

// Most prices are written the German way ("12", "1.234,50", "12,50 €"): those the total reads
// as a reader does are recognised here without the slower reading of preisMehrdeutig().
bool schlichtDeutsch(std::string_view t) {
    t = getrimmt(t);
    if (!t.empty() && static_cast<unsigned char>(t.back()) == 0x80) { // €
        t.remove_suffix(1);
        t = getrimmt(t);
    }
    const auto ziffer = [](char c) { return c >= '0' && c <= '9'; };
    // Digits, grouped by dots in threes or not at all, in one pass up to the comma.
    std::size_t i = 0;
    std::size_t seitPunkt = 0;
    bool gruppiert = false;
    for (; i < t.size() && t[i] != ','; ++i) {
        if (ziffer(t[i])) {
            ++seitPunkt;
        } else if (t[i] == '.' && seitPunkt != 0 && (gruppiert ? seitPunkt == 3 : seitPunkt <= 3)) {
            gruppiert = true;
            seitPunkt = 0;
        } else {
            return false;
        }
    }
    if (i == 0 || (gruppiert && seitPunkt != 3))
        return false;
    // One or two decimals after the comma.
    const std::size_t dezimalen = t.size() - i;
    return dezimalen == 0 || (dezimalen == 2 && ziffer(t[i + 1])) ||
           (dezimalen == 3 && ziffer(t[i + 1]) && ziffer(t[i + 2]));
}

// True when the total reads the price otherwise than a reader does, or not at all where a reader
// sees an amount.
bool mehrdeutig(std::string_view bytes, const PreisWert& summe) {
    if (schlichtDeutsch(bytes))
        return false;
    const std::optional<PreisDeutung> d =
        preisMehrdeutig(cp1252::decode(bytes.data(), bytes.size()));
    if (!d || d->gemeint.isEmpty())
        return false;
    if (d->gemeint.startsWith(QLatin1Char('-')))
        return true;
    const PreisWert leser = preisLesen(d->gemeint);
    return summe.art != PreisWert::Art::Betrag || leser.hundertstel != summe.hundertstel;
}

// The day as yyyymmdd; -1 when it is no day of the calendar.
std::int32_t kalendertag(int tag, int monat, int jahr) {
    static constexpr int tage[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool schalt = jahr % 4 == 0 && (jahr % 100 != 0 || jahr % 400 == 0);
    // There is no year 0 in the calendar the program uses.
    if (jahr == 0 || monat < 1 || monat > 12 || tag < 1 ||
        tag > tage[monat - 1] + (monat == 2 && schalt ? 1 : 0))
        return -1;
    return jahr * 10000 + monat * 100 + tag;
}

// "dd.mm.yyyy", day and month of one or two digits, as yyyymmdd; -1 when it is no date of the
// calendar. A number, not a QDate: it is asked of every record, and compared only.
std::int32_t datumLesen(std::string_view t) {
    // Nearly every date has all ten characters: read them where they stand.
    if (t.size() == 10 && t[2] == '.' && t[5] == '.') {
        const auto z = [&t](std::size_t i) {
            return unsigned(static_cast<unsigned char>(t[i])) - unsigned('0');
        };
        static constexpr std::size_t stellen[] = {0, 1, 3, 4, 6, 7, 8, 9};
        bool ziffern = true;
        for (const std::size_t i : stellen)
            ziffern = ziffern && z(i) < 10;
        if (ziffern)
            return kalendertag(int(z(0) * 10 + z(1)), int(z(3) * 10 + z(4)),
                               int(((z(6) * 10 + z(7)) * 10 + z(8)) * 10 + z(9)));
    }
    t = getrimmt(t);
    int teile[3] = {0, 0, 0};
    int ziffern[3] = {0, 0, 0};
    int teil = 0;
    for (const char c : t) {
        if (c == '.') {
            if (++teil > 2)
                return -1;
        } else if (c >= '0' && c <= '9') {
            teile[teil] = teile[teil] * 10 + (c - '0');
            if (++ziffern[teil] > 4)
                return -1;
        } else {
            return -1;
        }
    }
    if (teil != 2 || ziffern[0] < 1 || ziffern[0] > 2 || ziffern[1] < 1 || ziffern[1] > 2 ||
        ziffern[2] != 4)
        return -1;
    return kalendertag(teile[0], teile[1], teile[2]);
}

std::int32_t datumSchluessel(const QDate& d) {
    return d.year() * 10000 + d.month() * 100 + d.day();
}

QString text(std::string_view t) {
    return cp1252::decode(t.data(), t.size());
}

// The text in quotes, its control characters shown as their pictures (␉ for a tab).
QString zitiert(std::string_view t) {
    QString s = text(t);
    for (QChar& c : s) {
        if (c.unicode() < 0x20)
            c = QChar(char16_t(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7F)
            c = QChar(char16_t(0x2421));
    }
    return QStringLiteral("„") + s + QStringLiteral("“");
}

QString oderLeer(std::string_view t) {
    return t.empty() ? QStringLiteral("(leer)") : text(t);
}

} // namespace

QString titel(Art art, int jahre) {
    switch (art) {
    case Art::PreisFehlt:
        return QStringLiteral("Preis fehlt");
    case Art::PreisNichtLesbar:
        return QStringLiteral("Preis nicht lesbar");
    case Art::PreisMehrdeutig:
        return QStringLiteral("Preis mehrdeutig");
    case Art::LagerortFehlt:
        return QStringLiteral("Lagerort fehlt");
    case Art::BeschreibungFehlt:
        return QStringLiteral("Beschreibung fehlt");
    case Art::KategorieSchreibweisen:
        return QStringLiteral("Kategorien, die sich nur in Groß-/Kleinschreibung oder "
                              "Leerzeichen am Rand unterscheiden");
    case Art::Dubletten:
        return QStringLiteral("Mögliche Dubletten");
    case Art::DatumNichtLesbar:
        return QStringLiteral("Datum nicht lesbar");
    case Art::DatumInZukunft:
        return QStringLiteral("Datum in der Zukunft");
    case Art::Steuerzeichen:
        return QStringLiteral("Text mit Steuerzeichen");
    case Art::LeerzeichenAmRand:
        return QStringLiteral("Text mit Leerzeichen am Rand");
    case Art::NichtGeaendert:
        break;
    }
    return jahre == 1 ? QStringLiteral("Nicht geändert seit über einem Jahr")
                      : QStringLiteral("Nicht geändert seit über %1 Jahren").arg(jahre);
}

QString schluessel(Art art) {
    static const char* const namen[ArtAnzahl] = {
        "preisFehlt",        "preisNichtLesbar",       "preisMehrdeutig",   "lagerortFehlt",
        "beschreibungFehlt", "kategorieSchreibweisen", "dubletten",         "datumNichtLesbar",
        "datumInZukunft",    "steuerzeichen",          "leerzeichenAmRand", "nichtGeaendert"};
    return QLatin1String(namen[int(art)]);
}

int jahreEinstellung() {
    const QSettings s(sicherungen::einstellungsDatei(), QSettings::IniFormat);
    bool ok = false;
    const int n = s.value(QStringLiteral("datenpruefung/jahre"), StandardJahre).toInt(&ok);
    return ok && n >= 1 && n <= 1000 ? n : StandardJahre;
}

bool Ergebnis::befunde() const {
    return std::any_of(gruppen.begin(), gruppen.end(),
                       [](const Gruppe& g) { return !g.saetze.empty(); });
}

std::string_view Ergebnis::feld(std::uint32_t nummer, int welches) const {
    if (nummer >= anfang.size() || anfang[nummer] == KeinAnfang)
        return {};
    std::uint64_t pos = anfang[nummer];
    std::size_t block = 0;
    while (block < texte.size() && pos >= texte[block].size())
        pos -= texte[block++].size();
    if (block == texte.size())
        return {};
    const std::string& t = texte[block];
    for (int i = 0; i < welches; ++i)
        pos += 1u + static_cast<unsigned char>(t[pos]);
    return {t.data() + pos + 1, static_cast<unsigned char>(t[pos])};
}

QString Ergebnis::kategorie(std::uint32_t nummer) const {
    return text(feld(nummer, GKategorie));
}

QString Ergebnis::objekt(std::uint32_t nummer) const {
    return text(feld(nummer, GObjekt));
}

QString Ergebnis::lagerort(std::uint32_t nummer) const {
    return text(feld(nummer, GLagerort));
}

QString Ergebnis::wert(Art art, std::uint32_t nummer) const {
    const std::string_view preis = feld(nummer, GPreis);
    const auto erstesFeld = [&](bool (*pruefung)(std::string_view)) -> QString {
        static const QString namen[] = {QStringLiteral("Kategorie"), QStringLiteral("Objekt"),
                                        QStringLiteral("Lagerort")};
        for (int i = GKategorie; i <= GLagerort; ++i)
            if (const std::string_view t = feld(nummer, i); pruefung(t))
                return namen[i] + QStringLiteral(": ") + zitiert(t);
        return QString();
    };
    switch (art) {
    case Art::PreisFehlt:
        return oderLeer(preis);
    case Art::PreisNichtLesbar:
    case Art::PreisMehrdeutig:
        return text(preis) + QStringLiteral(" → ") +
               summenWert(preisLesen(preis.data(), preis.size()));
    case Art::LagerortFehlt:
    case Art::BeschreibungFehlt:
        return {};
    case Art::KategorieSchreibweisen:
        return zitiert(feld(nummer, GKategorie));
    case Art::Dubletten: {
        if (nummer >= dubletteVon.size() || dubletteVon[nummer] == UINT32_MAX)
            return {};
        const Menge& m = gruppe(Art::Dubletten).mengen[dubletteVon[nummer]];
        QStringList andere;
        for (const std::uint32_t n : m.saetze)
            if (n != nummer)
                andere << QString::number(n);
        return (andere.size() == 1 ? QStringLiteral("wie Satz ") : QStringLiteral("wie Sätze ")) +
               andere.join(QStringLiteral(", "));
    }
    case Art::DatumNichtLesbar:
    case Art::DatumInZukunft:
    case Art::NichtGeaendert:
        return oderLeer(feld(nummer, GDatum));
    case Art::Steuerzeichen:
        return erstesFeld(hatSteuerzeichen);
    case Art::LeerzeichenAmRand:
        return erstesFeld(hatLeerzeichenAmRand);
    }
    return {};
}

namespace {

// A short field's bytes as four words, zero behind its length: compared and hashed without a
// loop.
struct Worte {
    std::uint64_t w[4] = {};
    std::uint64_t laenge = 0;

    // From a field with 32 readable bytes.
    Worte(const char* daten, std::size_t l) : laenge(l) {
        std::memcpy(w, daten, sizeof w);
        for (std::size_t i = 0; i < 4; ++i)
            w[i] &= wortMasken[l][i];
    }
    bool operator==(const Worte&) const = default;
    std::uint64_t hash() const {
        std::uint64_t h = (w[0] ^ laenge) * 0x9E3779B97F4A7C15ull + w[1] * 0xBF58476D1CE4E5B9ull +
                          w[2] * 0x94D049BB133111EBull + w[3] * 0xD6E8FEB86659FD93ull;
        // The sum's high bits depend on every byte: folded down and spread again.
        h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 33);
    }
};

// What a record's category brings to the check, worked out once for each distinct spelling.
struct Kategoriebild {
    explicit Kategoriebild(const Worte& w) : worte(w) {}
    Worte worte;
    std::uint64_t hash = 0; // of its words
    Textbild bild;
    std::uint8_t formLaenge = 0;
    char form[64] = {}; // its compared form (60 bytes at most), copied whole
};

// What the reader of one part of the file found, in record order; record numbers are the file's.
struct Teil {
    std::uint32_t von = 0; // the part's first record
    // The kept texts: `texteLaenge` bytes; the rest is room that each record writes ahead into.
    std::string texte;
    std::size_t texteLaenge = 0;
    std::vector<std::uint64_t> anfang; // per record: into this part's texts
    // Categories are few: each distinct spelling once, with its records' count, in the order
    // first met; found by their bytes through open addressing.
    std::vector<std::uint32_t> kategoriePlatz = std::vector<std::uint32_t>(64, KeineKategorie);
    std::vector<std::string> kategorien;
    std::vector<Kategoriebild> kategorieBilder;
    std::vector<std::uint32_t> kategorieSaetze;
    std::vector<std::uint32_t> kategorieVon; // per record: this part's category index
    // Possible duplicates: the hash of each record's compared texts, sorted afterwards.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> schluessel;
    std::vector<std::uint32_t> gruppen[ArtAnzahl];
    std::uint32_t geprueft = 0;
    dateibefehle::Befund aufbau;
    bool abgebrochen = false;
    std::exception_ptr fehler;
};

// The index of category `k` (its bytes as `worte`) among the part's, which gets it when it is
// new.
std::uint32_t kategorieNummer(Teil& t, const Worte& worte, std::string_view k) {
    const std::uint64_t h = worte.hash();
    std::size_t maske = t.kategoriePlatz.size() - 1;
    std::size_t p = h & maske;
    for (; t.kategoriePlatz[p] != KeineKategorie; p = (p + 1) & maske) {
        const std::uint32_t i = t.kategoriePlatz[p];
        if (t.kategorieBilder[i].worte == worte)
            return i;
    }
    const auto neu = std::uint32_t(t.kategorien.size());
    t.kategorien.emplace_back(k);
    t.kategorieSaetze.push_back(0);
    Kategoriebild& b = t.kategorieBilder.emplace_back(worte);
    b.hash = h;
    b.formLaenge = static_cast<std::uint8_t>(vergleichen(k, b.form, b.bild));
    t.kategoriePlatz[p] = neu;
    if (2 * t.kategorien.size() > t.kategoriePlatz.size()) {
        t.kategoriePlatz.assign(2 * t.kategoriePlatz.size(), KeineKategorie);
        maske = t.kategoriePlatz.size() - 1;
        for (std::uint32_t i = 0; i <= neu; ++i) {
            std::size_t q = t.kategorieBilder[i].hash & maske;
            while (t.kategoriePlatz[q] != KeineKategorie)
                q = (q + 1) & maske;
            t.kategoriePlatz[q] = i;
        }
    }
    return neu;
}

// What every record is compared with.
struct Massstab {
    std::int32_t heute;
    std::int32_t alt;
};

// The bytes copied for each kept field: its length byte and its capacity, in whole 16-byte
// steps, read from the record (and the slack after the reading buffer) at once.
constexpr std::size_t kopierteBytes(Feld f) {
    return (FeldBereiche[std::size_t(f)].kapazitaet + 1 + 15) / 16 * 16;
}
constexpr std::size_t KopierteBytes = [] {
    std::size_t n = 0;
    for (const Feld f : gemerkteFelder)
        n += kopierteBytes(f);
    return n;
}();
// Room past the last record of the reading buffer for the widest of those reads.
constexpr std::size_t PufferRand = 32;

template <int I> void feldMerken(const char* s, char*& z, std::string_view* f) {
    constexpr FeldBereich b = FeldBereiche[std::size_t(gemerkteFelder[I])];
    const auto l = std::min<std::size_t>(static_cast<unsigned char>(s[b.offset]), b.kapazitaet);
    f[I] = {s + b.offset + 1, l};
    std::memcpy(z, s + b.offset, kopierteBytes(gemerkteFelder[I]));
    *z = static_cast<char>(l);
    z += 1 + l;
}

void satzPruefen(Teil& t, const Massstab& m, std::uint32_t nummer, const char* s) {
    dateibefehle::satzUntersuchen(t.aufbau, nummer, s);
    if (istGeloescht(s)) {
        t.anfang.push_back(KeinAnfang);
        t.kategorieVon.push_back(KeineKategorie);
        return;
    }
    const auto melden = [&t, nummer](Art art) { t.gruppen[std::size_t(art)].push_back(nummer); };
    ++t.geprueft;
    std::string_view f[GAnzahl];
    if (t.texte.size() - t.texteLaenge < KopierteBytes)
        t.texte.resize(t.texte.size() + 65536);
    t.anfang.push_back(t.texteLaenge);
    char* z = t.texte.data() + t.texteLaenge;
    feldMerken<GKategorie>(s, z, f);
    feldMerken<GObjekt>(s, z, f);
    feldMerken<GLagerort>(s, z, f);
    feldMerken<GPreis>(s, z, f);
    feldMerken<GDatum>(s, z, f);
    t.texteLaenge = std::size_t(z - t.texte.data());

    const PreisWert preis = preisLesen(f[GPreis].data(), f[GPreis].size());
    // "1,234.50" is both: the total leaves it out, and a reader sees 1.234,50 in it.
    if (preis.art == PreisWert::Art::Leer) {
        melden(Art::PreisFehlt);
    } else {
        if (preis.art != PreisWert::Art::Betrag)
            melden(Art::PreisNichtLesbar);
        if (mehrdeutig(f[GPreis], preis))
            melden(Art::PreisMehrdeutig);
    }
    if (getrimmt(f[GLagerort]).empty())
        melden(Art::LagerortFehlt);
    const FeldBytes beschreibung = feldBytes(s, Feld::Beschreibung);
    if (getrimmt({beschreibung.daten, beschreibung.laenge}).empty())
        melden(Art::BeschreibungFehlt);

    const std::uint32_t k =
        kategorieNummer(t, Worte(f[GKategorie].data(), f[GKategorie].size()), f[GKategorie]);
    ++t.kategorieSaetze[k];
    t.kategorieVon.push_back(k);

    // The compared texts one after the other, each closed by 0x1F, as vergleichsform() makes
    // them; hashed at once.
    const Kategoriebild& kategorie = t.kategorieBilder[k];
    char schluesselText[4 * 64];
    std::memcpy(schluesselText, kategorie.form, sizeof kategorie.form);
    std::size_t n = kategorie.formLaenge;
    schluesselText[n++] = '\x1F';
    Textbild bild = kategorie.bild;
    for (const int i : {GObjekt, GLagerort}) {
        if (schlichtFalten(f[i].data(), f[i].size(), schluesselText + n)) {
            n += f[i].size();
        } else {
            Textbild b;
            n += vergleichen(f[i], schluesselText + n, b);
            bild.steuerzeichen = bild.steuerzeichen || b.steuerzeichen;
            bild.leerzeichenAmRand = bild.leerzeichenAmRand || b.leerzeichenAmRand;
        }
        schluesselText[n++] = '\x1F';
    }
    t.schluessel.emplace_back(textHash({schluesselText, n}), nummer);

    const std::int32_t datum = datumLesen(f[GDatum]);
    if (datum < 0)
        melden(Art::DatumNichtLesbar);
    else if (datum > m.heute)
        melden(Art::DatumInZukunft);
    else if (datum < m.alt)
        melden(Art::NichtGeaendert);

    if (bild.steuerzeichen)
        melden(Art::Steuerzeichen);
    if (bild.leerzeichenAmRand)
        melden(Art::LeerzeichenAmRand);
}

// Sorts the duplicates' keys as std::sort would (by hash, then record number), in one counting
// pass over the top 16 bits of the hashes and a sort of each bucket: the hashes are spread
// evenly, so a bucket holds a handful of keys where a comparison sort of the whole part would
// compare each key some twenty times.
void schluesselSortieren(std::vector<std::pair<std::uint64_t, std::uint32_t>>& schluessel) {
    if (schluessel.size() < 4096) {
        std::sort(schluessel.begin(), schluessel.end());
        return;
    }
    constexpr int eimerBits = 16;
    std::vector<std::uint32_t> beginn((std::size_t(1) << eimerBits) + 1, 0);
    for (const auto& k : schluessel)
        ++beginn[(k.first >> (64 - eimerBits)) + 1];
    for (std::size_t e = 1; e < beginn.size(); ++e)
        beginn[e] += beginn[e - 1];
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sortiert(schluessel.size());
    std::vector<std::uint32_t> naechster(beginn.begin(), beginn.end() - 1);
    for (const auto& k : schluessel)
        sortiert[naechster[k.first >> (64 - eimerBits)]++] = k;
    for (std::size_t e = 0; e + 1 < beginn.size(); ++e)
        if (beginn[e + 1] - beginn[e] > 1)
            std::sort(sortiert.begin() + beginn[e], sortiert.begin() + beginn[e + 1]);
    schluessel.swap(sortiert);
}

// Checks records [t.von, bis) through `kanal`, which is open. The per-record lists get room for
// `vorrat` records, so that the parts read after this one can be appended in place.
void teilPruefen(SatzDatei& kanal, std::int64_t bis, std::size_t vorrat, Teil& t, const Massstab& m,
                 const std::atomic<bool>* abbrechen) {
    try {
        constexpr std::size_t blockSaetze = 2048;
        const auto anzahl = std::size_t(bis - std::int64_t(t.von));
        std::vector<char> puffer(
            std::min(blockSaetze, std::max<std::size_t>(anzahl, 1)) * SatzGroesse + PufferRand);
        t.anfang.reserve(std::max(vorrat, anzahl));
        t.kategorieVon.reserve(std::max(vorrat, anzahl));
        t.schluessel.reserve(anzahl);
        kanal.suchen(t.von);
        std::uint32_t nummer = t.von;
        while (std::int64_t(nummer) < bis) {
            if (abbrechen && abbrechen->load(std::memory_order_relaxed)) {
                t.abgebrochen = true;
                return;
            }
            const std::size_t n = kanal.lesenBlock(
                puffer.data(), std::min<std::size_t>(blockSaetze, std::size_t(bis - nummer)));
            // Shorter than when it was opened, though the lock keeps this program's writers
            // out: what follows would not be the records counted.
            if (n == 0)
                throw EAFehler(ea::LesenHinterEnde);
            for (std::size_t i = 0; i < n; ++i, ++nummer)
                satzPruefen(t, m, nummer, puffer.data() + i * SatzGroesse);
            // The texts of the first block tell how much the part's texts will take: grown by
            // doubling, they would be copied about once more and touch twice the pages.
            if (nummer - t.von == n && n < anzahl)
                t.texte.reserve(t.texteLaenge / n * anzahl + t.texteLaenge / n * anzahl / 8);
        }
        t.texte.resize(t.texteLaenge);
        // Sorted here, by each reader for its part, so that only a merge is left for one thread.
        schluesselSortieren(t.schluessel);
    } catch (...) {
        t.fehler = std::current_exception();
    }
}

// Appends what `b` found after `a` to `a`, and lets go of `b`'s lists as it goes; the texts stay
// in their own block, and the duplicates' keys in their own sorted list.
void anhaengen(Teil& a, Teil& b, std::uint64_t texteVorB) {
    std::vector<std::uint32_t> kategorie(b.kategorien.size());
    for (std::size_t k = 0; k < b.kategorien.size(); ++k) {
        kategorie[k] = kategorieNummer(a, b.kategorieBilder[k].worte, b.kategorien[k]);
        a.kategorieSaetze[kategorie[k]] += b.kategorieSaetze[k];
    }
    a.kategorieVon.reserve(a.kategorieVon.size() + b.kategorieVon.size());
    for (const std::uint32_t k : b.kategorieVon)
        a.kategorieVon.push_back(k == KeineKategorie ? k : kategorie[k]);
    std::vector<std::uint32_t>().swap(b.kategorieVon);
    a.anfang.reserve(a.anfang.size() + b.anfang.size());
    for (const std::uint64_t p : b.anfang)
        a.anfang.push_back(p == KeinAnfang ? p : p + texteVorB);
    std::vector<std::uint64_t>().swap(b.anfang);
    for (int g = 0; g < ArtAnzahl; ++g)
        a.gruppen[g].insert(a.gruppen[g].end(), b.gruppen[g].begin(), b.gruppen[g].end());
    a.geprueft += b.geprueft;
    a.aufbau.geloescht += b.aufbau.geloescht;
    a.aufbau.zuLang.insert(a.aufbau.zuLang.end(), b.aufbau.zuLang.begin(), b.aufbau.zuLang.end());
}

Ergebnis leeresErgebnis(int jahre) {
    Ergebnis e;
    e.jahre = jahre;
    e.gruppen.resize(ArtAnzahl);
    for (int a = 0; a < ArtAnzahl; ++a)
        e.gruppen[std::size_t(a)].art = Art(a);
    return e;
}

// The sets of possible duplicates among the sorted keys of `listen`, walked as one list: records
// of equal hash whose compared forms are equal.
std::vector<Menge> dublettenFinden(
    const Ergebnis& e,
    const std::vector<std::span<const std::pair<std::uint64_t, std::uint32_t>>>& listen) {
    std::vector<Menge> mengen;
    // Each compared form behind its length: a separator byte could stand in a text itself, and
    // "abc", "def␟Bohrer" would then be one with "abc␟def", "Bohrer".
    const auto form = [&e](std::uint32_t n, std::string& texte) {
        texte.clear();
        for (int i = GKategorie; i <= GLagerort; ++i) {
            const std::size_t stelle = texte.size();
            texte.append(2, '\0');
            vergleichsform(e.feld(n, i), texte);
            const std::size_t laenge = texte.size() - stelle - 2;
            texte[stelle] = char(laenge >> 8);
            texte[stelle + 1] = char(laenge & 0xff);
        }
    };
    const auto gleicheTexte = [&e](std::uint32_t a, std::uint32_t b) {
        for (int i = GKategorie; i <= GLagerort; ++i)
            if (e.feld(a, i) != e.feld(b, i))
                return false;
        return true;
    };
    std::string erste;
    std::string weitere;
    // The records of one hash, in file order.
    const auto lauf = [&](const std::vector<std::uint32_t>& saetze) {
        // Nearly always the texts of equal hashes are equal too, byte for byte even: one set
        // then.
        bool ersteGefaltet = false;
        std::size_t r = 1;
        for (; r < saetze.size(); ++r) {
            if (gleicheTexte(saetze[0], saetze[r]))
                continue;
            if (!ersteGefaltet)
                form(saetze[0], erste);
            ersteGefaltet = true;
            form(saetze[r], weitere);
            if (weitere != erste)
                break;
        }
        if (r == saetze.size()) {
            Menge m;
            m.saetze = saetze;
            mengen.push_back(std::move(m));
            return;
        }
        std::vector<std::pair<std::string, std::uint32_t>> nachForm;
        for (const std::uint32_t n : saetze) {
            form(n, weitere);
            nachForm.emplace_back(weitere, n);
        }
        std::stable_sort(nachForm.begin(), nachForm.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t a = 0; a < nachForm.size();) {
            std::size_t b = a + 1;
            while (b < nachForm.size() && nachForm[b].first == nachForm[a].first)
                ++b;
            if (b - a >= 2) {
                Menge m;
                for (std::size_t k = a; k < b; ++k)
                    m.saetze.push_back(nachForm[k].second);
                std::sort(m.saetze.begin(), m.saetze.end());
                mengen.push_back(std::move(m));
            }
            a = b;
        }
    };
    std::vector<std::size_t> pos(listen.size(), 0);
    std::vector<std::uint32_t> saetze;
    std::uint64_t hash = 0;
    for (;;) {
        // The smallest key at the lists' heads: by hash, then by record number, so that each
        // run of one hash is in file order.
        std::size_t beste = listen.size();
        for (std::size_t l = 0; l < listen.size(); ++l)
            if (pos[l] < listen[l].size() &&
                (beste == listen.size() || listen[l][pos[l]] < listen[beste][pos[beste]]))
                beste = l;
        if (beste == listen.size())
            break;
        const std::pair<std::uint64_t, std::uint32_t>& k = listen[beste][pos[beste]++];
        if (saetze.empty() || k.first != hash) {
            if (saetze.size() >= 2)
                lauf(saetze);
            saetze.clear();
            hash = k.first;
        }
        saetze.push_back(k.second);
    }
    if (saetze.size() >= 2)
        lauf(saetze);
    return mengen;
}

} // namespace

Ergebnis pruefen(const QString& pfad, const Vorgaben& vorgaben, const std::atomic<bool>* abbrechen,
                 std::int64_t geteiltAb) {
    const Massstab massstab{datumSchluessel(vorgaben.heute),
                            datumSchluessel(vorgaben.heute.addYears(-vorgaben.jahre))};

    SatzDatei kanal;
    kanal.zuweisen(pfad);
    kanal.setzeNurLesen(true);
    kanal.oeffnen(SatzDatei::Sperre::Lesen);
    const SatzDatei::Identitaet datei = kanal.identitaet();
    const std::int64_t anzahl = datei.laenge / std::int64_t(SatzGroesse);

    // Each further part is read through a channel of its own, with its own shared lock; where
    // another file was renamed over the name in between, the first reads the whole file alone.
    std::array<SatzDatei, Teile - 1> eigene;
    std::size_t teile = 1;
    if (anzahl >= std::max<std::int64_t>(geteiltAb, 2)) {
        teile = std::size_t(std::min<std::int64_t>(Teile, anzahl));
        try {
            for (std::size_t p = 1; p < teile; ++p) {
                SatzDatei& k = eigene[p - 1];
                k.zuweisen(pfad);
                k.setzeNurLesen(true);
                k.oeffnen(SatzDatei::Sperre::Lesen);
                const SatzDatei::Identitaet auch = k.identitaet();
                if (auch.geraet != datei.geraet || auch.inode != datei.inode)
                    teile = 1;
            }
        } catch (const EAFehler&) {
            teile = 1;
        }
        if (teile == 1)
            for (SatzDatei& k : eigene)
                if (k.istOffen()) {
                    try {
                        k.schliessen();
                    } catch (const EAFehler&) {
                        // Only read from: nothing was written that closing could lose.
                    }
                }
    }
    std::vector<Teil> t(teile);
    for (std::size_t p = 0; p < teile; ++p)
        t[p].von = std::uint32_t(anzahl * std::int64_t(p) / std::int64_t(teile));
    const auto bis = [&](std::size_t p) {
        return p + 1 < teile ? std::int64_t(t[p + 1].von) : anzahl;
    };
    {
        std::vector<std::thread> leser;
        for (std::size_t p = 1; p < teile; ++p)
            leser.emplace_back([&, p] {
                teilPruefen(eigene[p - 1], bis(p), 0, t[p], massstab, abbrechen);
                if (!t[p].fehler) {
                    try {
                        eigene[p - 1].schliessen();
                    } catch (...) {
                        t[p].fehler = std::current_exception();
                    }
                }
            });
        teilPruefen(kanal, bis(0), std::size_t(anzahl), t[0], massstab, abbrechen);
        for (std::thread& l : leser)
            l.join();
    }
    for (const Teil& teil : t)
        if (teil.fehler)
            std::rethrow_exception(teil.fehler);
    kanal.schliessen();
    for (const Teil& teil : t)
        if (teil.abgebrochen)
            return leeresErgebnis(vorgaben.jahre);

    Ergebnis e = leeresErgebnis(vorgaben.jahre);
    std::uint64_t texteVor = t[0].texte.size();
    for (std::size_t p = 1; p < teile; ++p) {
        const std::uint64_t hier = t[p].texte.size();
        anhaengen(t[0], t[p], texteVor);
        texteVor += hier;
    }
    for (Teil& teil : t)
        e.texte.push_back(std::move(teil.texte));
    e.saetze = std::uint32_t(anzahl);
    e.geprueft = t[0].geprueft;
    e.anfang = std::move(t[0].anfang);
    e.aufbau = std::move(t[0].aufbau);
    e.aufbau.saetze = anzahl;
    e.aufbau.restBytes = datei.laenge % std::int64_t(SatzGroesse);
    for (int a = 0; a < ArtAnzahl; ++a)
        e.gruppen[std::size_t(a)].saetze = std::move(t[0].gruppen[a]);
    const std::vector<std::string>& kategorien = t[0].kategorien;
    const std::vector<std::uint32_t>& kategorieSaetze = t[0].kategorieSaetze;
    const std::vector<std::uint32_t>& kategorieVon = t[0].kategorieVon;

    // Spellings of one category: the same text after folding, two spellings at least. A category
    // of blanks alone is left to the form's own check.
    {
        std::unordered_map<std::string, std::vector<std::uint32_t>> formen;
        std::vector<std::string> reihenfolge;
        for (std::uint32_t k = 0; k < kategorien.size(); ++k) {
            std::string form;
            vergleichsform(kategorien[k], form);
            if (form.empty())
                continue;
            auto [it, neu] = formen.try_emplace(form);
            if (neu)
                reihenfolge.push_back(form);
            it->second.push_back(k);
        }
        Gruppe& g = e.gruppen[std::size_t(Art::KategorieSchreibweisen)];
        std::vector<std::uint32_t> mengeVon(kategorien.size(), UINT32_MAX);
        for (const std::string& form : reihenfolge) {
            const std::vector<std::uint32_t>& ks = formen[form];
            if (ks.size() < 2)
                continue;
            Menge m;
            for (const std::uint32_t k : ks) {
                m.schreibweisen.push_back({text(kategorien[k]), kategorieSaetze[k]});
                mengeVon[k] = std::uint32_t(g.mengen.size());
            }
            g.mengen.push_back(std::move(m));
        }
        if (!g.mengen.empty())
            for (std::uint32_t n = 0; n < kategorieVon.size(); ++n)
                if (kategorieVon[n] != KeineKategorie && mengeVon[kategorieVon[n]] != UINT32_MAX) {
                    g.mengen[mengeVon[kategorieVon[n]]].saetze.push_back(n);
                    g.saetze.push_back(n);
                }
    }

    // Duplicates: records of equal hash, compared by their texts, since a hash may collide. The
    // hashes are sorted already, in each part's list: walked as one, merged on the way, by one
    // thread for each range of hashes.
    {
        Gruppe& g = e.gruppen[std::size_t(Art::Dubletten)];
        using Liste = std::span<const std::pair<std::uint64_t, std::uint32_t>>;
        std::vector<std::vector<Liste>> bereiche(teile);
        for (std::size_t r = 0; r < teile; ++r) {
            const auto grenze = [&](std::size_t i) {
                return i == 0 ? 0 : i == teile ? UINT64_MAX : UINT64_MAX / teile * i;
            };
            for (const Teil& teil : t) {
                const auto kleiner = [](const std::pair<std::uint64_t, std::uint32_t>& k,
                                        std::uint64_t h) { return k.first < h; };
                const auto erster =
                    r == 0 ? teil.schluessel.begin()
                           : std::lower_bound(teil.schluessel.begin(), teil.schluessel.end(),
                                              grenze(r), kleiner);
                const auto hinter = r + 1 == teile ? teil.schluessel.end()
                                                   : std::lower_bound(teil.schluessel.begin(),
                                                                      teil.schluessel.end(),
                                                                      grenze(r + 1), kleiner);
                bereiche[r].emplace_back(erster, hinter);
            }
        }
        std::vector<std::vector<Menge>> gefunden(teile);
        const auto finden = [&](std::size_t r) { gefunden[r] = dublettenFinden(e, bereiche[r]); };
        {
            std::vector<std::thread> sucher;
            for (std::size_t r = 1; r < teile; ++r)
                sucher.emplace_back(finden, r);
            finden(0);
            for (std::thread& s : sucher)
                s.join();
        }
        // In the order of each set's first record, sorted by that number beside a pointer, so
        // that the sort does not look into every set's list.
        std::vector<std::pair<std::uint32_t, Menge*>> reihe;
        for (std::vector<Menge>& m : gefunden)
            for (Menge& menge : m)
                reihe.emplace_back(menge.saetze.front(), &menge);
        std::sort(reihe.begin(), reihe.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        g.mengen.reserve(reihe.size());
        for (const std::pair<std::uint32_t, Menge*>& r : reihe)
            g.mengen.push_back(std::move(*r.second));
        if (!g.mengen.empty()) {
            e.dubletteVon.assign(e.anfang.size(), UINT32_MAX);
            for (std::uint32_t m = 0; m < g.mengen.size(); ++m)
                for (const std::uint32_t n : g.mengen[m].saetze)
                    e.dubletteVon[n] = m;
            // The sets do not overlap: their records in file order, without a sort.
            for (std::uint32_t n = 0; n < e.dubletteVon.size(); ++n)
                if (e.dubletteVon[n] != UINT32_MAX)
                    g.saetze.push_back(n);
        }
    }
    e.vollstaendig = true;
    return e;
}

} // namespace datenpruefung
