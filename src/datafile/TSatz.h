#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One inventory record as it lies in the data file: eight length-prefixed text fields,
// packed without gaps, 423 bytes in all. The text is Windows-1252, one byte per character.

template <std::size_t Kapazitaet> struct TFeld {
    static constexpr std::size_t kapazitaet = Kapazitaet;
    std::uint8_t laenge;
    std::array<char, Kapazitaet> text;
};

struct TSatz {
    TFeld<30> Kategorie;
    TFeld<30> Objekt;
    TFeld<255> Beschreibung;
    TFeld<30> Verwendung;
    TFeld<15> Zustand;
    TFeld<30> LagerOrt;
    TFeld<15> Preis;
    TFeld<10> Datum;
};

inline constexpr std::size_t SatzGroesse = 423;

static_assert(sizeof(TSatz) == SatzGroesse);
static_assert(alignof(TSatz) == 1);
static_assert(offsetof(TSatz, Kategorie) == 0);
static_assert(offsetof(TSatz, Objekt) == 31);
static_assert(offsetof(TSatz, Beschreibung) == 62);
static_assert(offsetof(TSatz, Verwendung) == 318);
static_assert(offsetof(TSatz, Zustand) == 349);
static_assert(offsetof(TSatz, LagerOrt) == 365);
static_assert(offsetof(TSatz, Preis) == 396);
static_assert(offsetof(TSatz, Datum) == 412);

// The eight fields in file order, for code that walks all of them.
enum class Feld { Kategorie, Objekt, Beschreibung, Verwendung, Zustand, LagerOrt, Preis, Datum };
inline constexpr std::size_t FeldAnzahl = 8;

struct FeldBereich {
    std::size_t offset;
    std::size_t kapazitaet;
};

// Offset of each field's length byte and its capacity, indexed by Feld.
inline constexpr std::array<FeldBereich, FeldAnzahl> FeldBereiche{{
    {offsetof(TSatz, Kategorie), 30},
    {offsetof(TSatz, Objekt), 30},
    {offsetof(TSatz, Beschreibung), 255},
    {offsetof(TSatz, Verwendung), 30},
    {offsetof(TSatz, Zustand), 15},
    {offsetof(TSatz, LagerOrt), 30},
    {offsetof(TSatz, Preis), 15},
    {offsetof(TSatz, Datum), 10},
}};

// The deletion mark: the record begins with the length 3 and "~L~".
inline constexpr std::array<std::uint8_t, 4> LoeschMarke{0x03, 0x7E, 0x4C, 0x7E};

// A field's stored bytes, never more than its capacity even when the length byte says so.
struct FeldBytes {
    const char* daten;
    std::size_t laenge;
};

inline FeldBytes feldBytes(const char* satz, Feld feld) {
    const FeldBereich b = FeldBereiche[static_cast<std::size_t>(feld)];
    const auto laenge = static_cast<std::size_t>(static_cast<unsigned char>(satz[b.offset]));
    return {satz + b.offset + 1, laenge < b.kapazitaet ? laenge : b.kapazitaet};
}
FeldBytes feldBytes(const TSatz& satz, Feld feld);

bool istGeloescht(const TSatz& satz);
inline bool istGeloescht(const char* satz) {
    return static_cast<unsigned char>(satz[0]) == LoeschMarke[0] && satz[1] == '~' &&
           satz[2] == 'L' && satz[3] == '~';
}
void markiereGeloescht(TSatz& satz);
