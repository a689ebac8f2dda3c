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
#include <exception>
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

// Looks texts up by their bytes, without a string made for each record.
struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view t) const { return textHash(t); }
};

// The text as the check compares it: without blanks at the edges, folded the German way.
void vergleichsform(std::string_view t, std::string& ziel) {
    faltung.falten(getrimmt(t), ziel);
}

// What the check asks of a text it compares (category, object, place), found in one pass over
// it: its form for comparing, appended to `ziel` as vergleichsform() does, and whether it holds
// control characters or blanks at its edges, as hatSteuerzeichen() and hatLeerzeichenAmRand()
// find.
struct Textbild {
    bool steuerzeichen = false;
    bool leerzeichenAmRand = false;
};

Textbild vergleichen(std::string_view t, std::string& ziel) {
    Textbild b;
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
    char puffer[2 * 256]; // a field holds at most 255 bytes
    std::size_t n = 0;
    bool steuerzeichen = false;
    for (const char c : kern) {
        const auto z = static_cast<unsigned char>(c);
        steuerzeichen = steuerzeichen || istSteuerzeichen(z);
        if (z == 0xDF) {
            puffer[n++] = 'S';
            puffer[n++] = 'S';
        } else {
            puffer[n++] = static_cast<char>(faltung.gross[z]);
        }
    }
    ziel.append(puffer, n);
    b.steuerzeichen = b.steuerzeichen || steuerzeichen;
    return b;
}

// Most prices are written the German way ("12", "1.234,50", "12,50 €"): those the total reads
// as a reader does are recognised here without the slower reading of preisMehrdeutig().
bool schlichtDeutsch(std::string_view t) {
    t = getrimmt(t);
    if (!t.empty() && static_cast<unsigned char>(t.back()) == 0x80) { // €
        t.remove_suffix(1);
        t = getrimmt(t);
    }
    const std::size_t komma = t.find(',');
    std::string_view ganz = t.substr(0, komma);
    if (komma != std::string_view::npos) {
        const std::string_view dezimal = t.substr(komma + 1);
        if (dezimal.empty() || dezimal.size() > 2 ||
            !std::all_of(dezimal.begin(), dezimal.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    }
    if (ganz.empty())
        return false;
    // Digits, grouped by dots in threes or not at all.
    const bool gruppiert = ganz.find('.') != std::string_view::npos;
    std::size_t seitPunkt = 0;
    bool ersterBlock = true;
    for (const char c : ganz) {
        if (c == '.') {
            if (seitPunkt == 0 || (ersterBlock ? seitPunkt > 3 : seitPunkt != 3))
                return false;
            ersterBlock = false;
            seitPunkt = 0;
        } else if (c >= '0' && c <= '9') {
            ++seitPunkt;
        } else {
            return false;
        }
    }
    return !gruppiert || seitPunkt == 3;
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

// "dd.mm.yyyy", day and month of one or two digits, as yyyymmdd; -1 when it is no date of the
// calendar. A number, not a QDate: it is asked of every record, and compared only.
std::int32_t datumLesen(std::string_view t) {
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
    const int tag = teile[0];
    const int monat = teile[1];
    const int jahr = teile[2];
    static constexpr int tage[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool schalt = jahr % 4 == 0 && (jahr % 100 != 0 || jahr % 400 == 0);
    // There is no year 0 in the calendar the program uses.
    if (jahr == 0 || monat < 1 || monat > 12 || tag < 1 ||
        tag > tage[monat - 1] + (monat == 2 && schalt ? 1 : 0))
        return -1;
    return jahr * 10000 + monat * 100 + tag;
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

// What the reader of one part of the file found, in record order; record numbers are the file's.
struct Teil {
    std::uint32_t von = 0; // the part's first record
    std::string texte;
    std::vector<std::uint64_t> anfang; // per record: into this part's texts
    // Categories are few: each distinct spelling once, with its records' count, in the order
    // first met.
    std::unordered_map<std::string, std::uint32_t, BytesHash, std::equal_to<>> kategorieNummer;
    std::vector<std::string> kategorien;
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

// What every record is compared with.
struct Massstab {
    std::int32_t heute;
    std::int32_t alt;
};

void satzPruefen(Teil& t, const Massstab& m, std::uint32_t nummer, const char* s,
                 std::string& schluesselText) {
    dateibefehle::satzUntersuchen(t.aufbau, nummer, s);
    if (istGeloescht(s)) {
        t.anfang.push_back(KeinAnfang);
        t.kategorieVon.push_back(KeineKategorie);
        return;
    }
    const auto melden = [&t, nummer](Art art) { t.gruppen[std::size_t(art)].push_back(nummer); };
    ++t.geprueft;
    std::string_view f[GAnzahl];
    t.anfang.push_back(t.texte.size());
    for (int i = 0; i < GAnzahl; ++i) {
        const FeldBytes b = feldBytes(s, gemerkteFelder[i]);
        f[i] = {b.daten, b.laenge};
        t.texte.push_back(static_cast<char>(b.laenge));
        t.texte.append(b.daten, b.laenge);
    }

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

    auto it = t.kategorieNummer.find(f[GKategorie]);
    if (it == t.kategorieNummer.end()) {
        it = t.kategorieNummer
                 .emplace(std::string(f[GKategorie]), std::uint32_t(t.kategorien.size()))
                 .first;
        t.kategorien.emplace_back(f[GKategorie]);
        t.kategorieSaetze.push_back(0);
    }
    ++t.kategorieSaetze[it->second];
    t.kategorieVon.push_back(it->second);

    schluesselText.clear();
    bool steuerzeichen = false;
    bool leerzeichenAmRand = false;
    for (int i = GKategorie; i <= GLagerort; ++i) {
        const Textbild b = vergleichen(f[i], schluesselText);
        steuerzeichen = steuerzeichen || b.steuerzeichen;
        leerzeichenAmRand = leerzeichenAmRand || b.leerzeichenAmRand;
        schluesselText += '\x1F';
    }
    t.schluessel.emplace_back(textHash(schluesselText), nummer);

    const std::int32_t datum = datumLesen(f[GDatum]);
    if (datum < 0)
        melden(Art::DatumNichtLesbar);
    else if (datum > m.heute)
        melden(Art::DatumInZukunft);
    else if (datum < m.alt)
        melden(Art::NichtGeaendert);

    if (steuerzeichen)
        melden(Art::Steuerzeichen);
    if (leerzeichenAmRand)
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

// Checks records [t.von, bis) through `kanal`, which is open.
void teilPruefen(SatzDatei& kanal, std::int64_t bis, Teil& t, const Massstab& m,
                 const std::atomic<bool>* abbrechen) {
    try {
        constexpr std::size_t blockSaetze = 2048;
        const auto anzahl = std::size_t(bis - std::int64_t(t.von));
        std::vector<char> puffer(std::min(blockSaetze, std::max<std::size_t>(anzahl, 1)) *
                                 SatzGroesse);
        t.anfang.reserve(anzahl);
        t.kategorieVon.reserve(anzahl);
        t.schluessel.reserve(anzahl);
        std::string schluesselText;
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
                satzPruefen(t, m, nummer, puffer.data() + i * SatzGroesse, schluesselText);
            // The texts of the first block tell how much the part's texts will take: grown by
            // doubling, they would be copied about once more and touch twice the pages.
            if (nummer - t.von == n && n < anzahl)
                t.texte.reserve(t.texte.size() / n * anzahl + t.texte.size() / n * anzahl / 8);
        }
        // Sorted here, by each reader for its part, so that only a merge is left for one thread.
        schluesselSortieren(t.schluessel);
    } catch (...) {
        t.fehler = std::current_exception();
    }
}

// Appends what `b` found after `a` to `a`, and lets go of `b`'s lists as it goes; the texts stay
// in their own block.
void anhaengen(Teil& a, Teil& b, std::uint64_t texteVorB) {
    std::vector<std::uint32_t> kategorie(b.kategorien.size());
    for (std::size_t k = 0; k < b.kategorien.size(); ++k) {
        auto [it, neu] =
            a.kategorieNummer.try_emplace(b.kategorien[k], std::uint32_t(a.kategorien.size()));
        if (neu) {
            a.kategorien.push_back(std::move(b.kategorien[k]));
            a.kategorieSaetze.push_back(0);
        }
        kategorie[k] = it->second;
        a.kategorieSaetze[it->second] += b.kategorieSaetze[k];
    }
    a.kategorieVon.reserve(a.kategorieVon.size() + b.kategorieVon.size());
    for (const std::uint32_t k : b.kategorieVon)
        a.kategorieVon.push_back(k == KeineKategorie ? k : kategorie[k]);
    std::vector<std::uint32_t>().swap(b.kategorieVon);
    a.anfang.reserve(a.anfang.size() + b.anfang.size());
    for (const std::uint64_t p : b.anfang)
        a.anfang.push_back(p == KeinAnfang ? p : p + texteVorB);
    std::vector<std::uint64_t>().swap(b.anfang);
    const auto mitte = std::ptrdiff_t(a.schluessel.size());
    a.schluessel.insert(a.schluessel.end(), b.schluessel.begin(), b.schluessel.end());
    std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(b.schluessel);
    std::inplace_merge(a.schluessel.begin(), a.schluessel.begin() + mitte, a.schluessel.end());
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

    Teil t;
    Teil zweiter;
    // The second half is read through a channel of its own, with its own shared lock; where
    // another file was renamed over the name in between, the first reads the whole file alone.
    SatzDatei eigener;
    bool geteilt = false;
    if (anzahl >= std::max<std::int64_t>(geteiltAb, 2)) {
        try {
            eigener.zuweisen(pfad);
            eigener.setzeNurLesen(true);
            eigener.oeffnen(SatzDatei::Sperre::Lesen);
            const SatzDatei::Identitaet auch = eigener.identitaet();
            geteilt = auch.geraet == datei.geraet && auch.inode == datei.inode;
            if (!geteilt)
                eigener.schliessen();
        } catch (const EAFehler&) {
            geteilt = false;
        }
    }
    if (geteilt) {
        zweiter.von = std::uint32_t(anzahl / 2);
        std::thread leser([&] { teilPruefen(eigener, anzahl, zweiter, massstab, abbrechen); });
        teilPruefen(kanal, zweiter.von, t, massstab, abbrechen);
        leser.join();
        if (!zweiter.fehler) {
            try {
                eigener.schliessen();
            } catch (...) {
                zweiter.fehler = std::current_exception();
            }
        }
    } else {
        teilPruefen(kanal, anzahl, t, massstab, abbrechen);
    }
    if (t.fehler)
        std::rethrow_exception(t.fehler);
    if (zweiter.fehler)
        std::rethrow_exception(zweiter.fehler);
    kanal.schliessen();
    if (t.abgebrochen || zweiter.abgebrochen)
        return leeresErgebnis(vorgaben.jahre);

    Ergebnis e = leeresErgebnis(vorgaben.jahre);
    if (geteilt) {
        anhaengen(t, zweiter, t.texte.size());
        e.texte.push_back(std::move(t.texte));
        e.texte.push_back(std::move(zweiter.texte));
    } else {
        e.texte.push_back(std::move(t.texte));
    }
    e.saetze = std::uint32_t(anzahl);
    e.geprueft = t.geprueft;
    e.anfang = std::move(t.anfang);
    e.aufbau = std::move(t.aufbau);
    e.aufbau.saetze = anzahl;
    e.aufbau.restBytes = datei.laenge % std::int64_t(SatzGroesse);
    for (int a = 0; a < ArtAnzahl; ++a)
        e.gruppen[std::size_t(a)].saetze = std::move(t.gruppen[a]);
    const std::vector<std::string>& kategorien = t.kategorien;
    const std::vector<std::uint32_t>& kategorieSaetze = t.kategorieSaetze;
    const std::vector<std::uint32_t>& kategorieVon = t.kategorieVon;
    const std::vector<std::pair<std::uint64_t, std::uint32_t>>& schluessel = t.schluessel;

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
    // hashes are sorted already.
    {
        Gruppe& g = e.gruppen[std::size_t(Art::Dubletten)];
        const auto form = [&e](std::uint32_t n) {
            std::string texte;
            for (int i = GKategorie; i <= GLagerort; ++i) {
                vergleichsform(e.feld(n, i), texte);
                texte += '\x1F';
            }
            return texte;
        };
        for (std::size_t i = 0; i < schluessel.size();) {
            std::size_t j = i + 1;
            while (j < schluessel.size() && schluessel[j].first == schluessel[i].first)
                ++j;
            if (j - i >= 2) {
                std::vector<std::pair<std::string, std::uint32_t>> lauf;
                for (std::size_t k = i; k < j; ++k)
                    lauf.emplace_back(form(schluessel[k].second), schluessel[k].second);
                std::stable_sort(lauf.begin(), lauf.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t a = 0; a < lauf.size();) {
                    std::size_t b = a + 1;
                    while (b < lauf.size() && lauf[b].first == lauf[a].first)
                        ++b;
                    if (b - a >= 2) {
                        Menge m;
                        for (std::size_t k = a; k < b; ++k)
                            m.saetze.push_back(lauf[k].second);
                        std::sort(m.saetze.begin(), m.saetze.end());
                        g.mengen.push_back(std::move(m));
                    }
                    a = b;
                }
            }
            i = j;
        }
        std::sort(g.mengen.begin(), g.mengen.end(), [](const Menge& a, const Menge& b) {
            return a.saetze.front() < b.saetze.front();
        });
        if (!g.mengen.empty()) {
            e.dubletteVon.assign(e.anfang.size(), UINT32_MAX);
            for (std::uint32_t m = 0; m < g.mengen.size(); ++m)
                for (const std::uint32_t n : g.mengen[m].saetze) {
                    e.dubletteVon[n] = m;
                    g.saetze.push_back(n);
                }
            std::sort(g.saetze.begin(), g.saetze.end());
        }
    }
    e.vollstaendig = true;
    return e;
}

} // namespace datenpruefung
