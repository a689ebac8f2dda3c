#pragma once

#include "Speicher.h"

#include "datafile/SatzDatei.h"
#include "datafile/TSatz.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What one reading of the data file shows: the listed entries, the categories and the tree,
// the counts and the running price total.
struct Katalog {
    struct Eintrag {
        std::uint64_t sortierSchluessel; // name rank, then the number as decimal text
        std::uint32_t name;              // index into namen
        std::uint32_t satzNummer;
    };

    QStringList namen;                                     // distinct object names, each once
    std::vector<Eintrag, GrosseSeiten<Eintrag>> eintraege; // listed records, in list order
    QStringList kategorien; // distinct categories of live records, "Alles" excluded
    std::vector<std::vector<std::uint32_t>> kinder; // per category: one object name per record
    QStringList kombiEintraege; // "Alles" and the categories, in combo-box order

    std::uint32_t anzahlSaetze = 0;
    std::uint32_t anzahlKategorien = 1; // "Alles" included
    std::uint32_t anzahlKnoten = 0;
    double summeHundertstel = 0;
    // The file this reading saw, when it opened it: record numbers hold for this file only.
    SatzDatei::Identitaet datei;
    // False when reading stopped with an error: the lists hold what was read up to then, the
    // tree and the categories in the order they were found.
    bool vollstaendig = false;

    QString entryText(std::size_t zeile) const;
};

// What a reading lists: the records of one category ("Alles": every live record), those that
// hold a text in any field (the full-text search), or those of exactly one storage place.
enum class Auswahlart { Kategorie, Suche, Lagerort };

// What a full reading keeps so that the next reading of the same, unchanged file only filters:
// the tree, the categories and the object names, with the file's identity and a checksum of
// every record. A reading that finds the file's identity unchanged filters with it and checks
// the sum as it reads; where the sum differs (another program rewrote the file within the same
// time stamp) it reads the file in full after all, so its result is always that of a full
// reading.
class KatalogVorrat {
public:
    KatalogVorrat();
    ~KatalogVorrat();
    KatalogVorrat(const KatalogVorrat&) = delete;
    KatalogVorrat& operator=(const KatalogVorrat&) = delete;

    bool vorhanden() const { return daten != nullptr; }
    void verwerfen();
    // Record `nummer` of the file as it was kept (`gesehen` when the write began) was written
    // over from `vorher` to `nachher`, or appended (`vorher` null); `jetzt` is the file after
    // the write. Follows where the tree stays the same set of names and categories; else (or
    // when the file was not the one kept) drops what it kept and returns false.
    bool satzGeschrieben(const SatzDatei::Identitaet& gesehen, std::uint32_t nummer,
                         const TSatz* vorher, const TSatz& nachher,
                         const SatzDatei::Identitaet& jetzt);

    struct Daten;
    std::unique_ptr<Daten> daten;
};

// Called with the warning text of a price that cannot be summed, while the scan runs.
using PreisWarnungMelden = std::function<void(const QString&)>;

// Reads the whole data file through `kanal` and builds the catalogue for `auswahl` of kind
// `art`. `satz` ends holding
// the last record read (or the bytes of a partial one). Throws EAFehler when the file cannot
// be opened or read; `ergebnis` then holds what was read up to that point.
// Files of `geteiltAb` records or more are read in parts by up to four threads; the price
// warnings then follow in record order once all parts are read. Without `mitBaum` the tree's object
// names are not kept (its categories are): a reading that only lists spares their memory.
// With `vorrat` (and `mitBaum`) an unchanged file is only filtered, and a full reading fills it.
inline constexpr std::int64_t KatalogGeteiltAb = 65536;
void katalogEinlesen(SatzDatei& kanal, const QString& dateiName, const QString& auswahl,
                     Auswahlart art, TSatz& satz, Katalog& ergebnis,
                     const PreisWarnungMelden& warnung, std::int64_t geteiltAb = KatalogGeteiltAb,
                     bool mitBaum = true, KatalogVorrat* vorrat = nullptr);

// Calls `besuch` with each record a reading for `auswahl` of kind `art` would list, in file
// order, in one pass and without building a catalogue: for totals, which need no list order.
// Throws EAFehler as katalogEinlesen does.
void gelisteteDurchgehen(const QString& dateiName, const QString& auswahl, Auswahlart art,
                         const std::function<void(std::uint32_t, const char*)>& besuch);

// Sorts (object name, record number) pairs into the order the list shows them in.
void inListenOrdnung(std::vector<std::pair<QString, std::uint32_t>>& eintraege);

// Folds a to z to capitals and leaves every other character alone.
QString sucheFalten(const QString& text);
