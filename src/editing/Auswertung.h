#pragma once

#include "Kartei.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Totals of the listed records: in all and by the exact text of one field (category or
// storage place), each with the records whose price cannot be summed, never silently dropped.
struct Summe {
    std::int64_t saetze = 0;
    std::int64_t hundertstel = 0;
    std::vector<std::uint32_t> unlesbar; // record numbers, in list order
};

struct Gruppe {
    QString name;
    Summe summe;
};

struct Auswertung {
    Summe gesamt;
    std::vector<Gruppe> gruppen; // by the locale's order of their names; empty without a field
};

// Reads the records the session lists now; `nach` groups them by that field.
Auswertung auswerten(Kartei& kartei, std::optional<Feld> nach = std::nullopt);

// The same for the records a reading of `datei` for `auswahl` of kind `art` would list, read in
// one pass in file order without a list (a total needs no order): what the shell's total uses.
// The records of unreadable prices come in list order all the same.
Auswertung auswertenDatei(const QString& datei, const QString& auswahl, Auswahlart art,
                          std::optional<Feld> nach = std::nullopt);

// The same by category and by storage place at once, in one pass over the records.
struct Uebersicht {
    Auswertung nachKategorie;
    Auswertung nachLagerort;
};
Uebersicht uebersicht(Kartei& kartei);
