#pragma once

#include "datafile/DateiBefehle.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The content check of a data file: records that are incomplete, doubtful or doubled. It only
// reads; mending is left to the commands that write.
namespace datenpruefung {

// The finding groups, in the order they are shown.
enum class Art {
    PreisFehlt,
    PreisNichtLesbar,
    PreisMehrdeutig,
    LagerortFehlt,
    BeschreibungFehlt,
    KategorieSchreibweisen,
    Dubletten,
    DatumNichtLesbar,
    DatumInZukunft,
    Steuerzeichen,
    LeerzeichenAmRand,
    NichtGeaendert,
};
inline constexpr int ArtAnzahl = 12;

// The group's German title ("Preis fehlt"); NichtGeaendert names the years.
QString titel(Art art, int jahre);
// A stable key for scripts ("preisFehlt").
QString schluessel(Art art);

inline constexpr int StandardJahre = 10;
// The years after which a record counts as not changed for long: the setting
// "datenpruefung/jahre" in the user's settings; a value that is no whole number from 1 to 1000
// counts as not set.
int jahreEinstellung();

struct Vorgaben {
    QDate heute = QDate::currentDate();
    int jahre = StandardJahre;
};

// One set of records that belong together: the spellings of one category, or possible
// duplicates of one another.
struct Menge {
    struct Schreibweise {
        QString text;
        std::uint32_t saetze = 0;
    };
    std::vector<Schreibweise> schreibweisen; // categories only, in the order first met
    std::vector<std::uint32_t> saetze;       // in file order
};

struct Gruppe {
    Art art;
    std::vector<std::uint32_t> saetze; // every record of the group, in file order
    std::vector<Menge> mengen;         // KategorieSchreibweisen and Dubletten only
};

class Ergebnis {
public:
    std::uint32_t saetze = 0;   // records in the file
    std::uint32_t geprueft = 0; // of them not marked deleted
    int jahre = StandardJahre;
    std::vector<Gruppe> gruppen; // one per Art, in its order
    // What the file's structure shows, found on the same pass: a partial record at the end,
    // length bytes beyond their field's capacity, the records marked deleted.
    dateibefehle::Befund aufbau;
    // False when the check was cancelled: the groups are empty then.
    bool vollstaendig = false;

    const Gruppe& gruppe(Art art) const { return gruppen[std::size_t(art)]; }
    // True when any group holds a record.
    bool befunde() const;

    // The texts of a record that was checked, as stored.
    QString kategorie(std::uint32_t nummer) const;
    QString objekt(std::uint32_t nummer) const;
    QString lagerort(std::uint32_t nummer) const;
    // What makes the record doubtful in group `art`: the price and the figure the total makes
    // of it, the date, the text with its blanks or control characters, the duplicates' numbers.
    QString wert(Art art, std::uint32_t nummer) const;

    // Kept per checked record: its category, object, place, price and date, one length byte
    // before each; one block for each part of the file that was read on its own.
    std::vector<std::string> texte;
    // Per record: where its texts start, counted over the blocks in turn; UINT64_MAX if none.
    std::vector<std::uint64_t> anfang;
    std::vector<std::uint32_t> dubletteVon; // per record in a duplicate set: the set's index
    // The `welches`th kept text of record `nummer` (category, object, place, price, date).
    std::string_view feld(std::uint32_t nummer, int welches) const;
};

// Checks every record of the file at `pfad` in one pass. Throws EAFehler when the file cannot be
// read. `abbrechen`, when set from another thread, ends the pass early (vollstaendig false).
// Files of `geteiltAb` records or more are read by four threads, a part each; the result is the
// same either way.
Ergebnis pruefen(const QString& pfad, const Vorgaben& vorgaben,
                 const std::atomic<bool>* abbrechen = nullptr, std::int64_t geteiltAb = 65536);

} // namespace datenpruefung
