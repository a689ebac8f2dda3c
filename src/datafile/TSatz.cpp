#include "TSatz.h"

#include <algorithm>
#include <cstring>

FeldBytes feldBytes(const char* satz, Feld feld) {
    const FeldBereich b = FeldBereiche[static_cast<std::size_t>(feld)];
    const auto laenge = static_cast<std::uint8_t>(satz[b.offset]);
    return {satz + b.offset + 1, std::min<std::size_t>(laenge, b.kapazitaet)};
}

FeldBytes feldBytes(const TSatz& satz, Feld feld) {
    return feldBytes(reinterpret_cast<const char*>(&satz), feld);
}

bool istGeloescht(const char* satz) {
    return std::memcmp(satz, LoeschMarke.data(), LoeschMarke.size()) == 0;
}

bool istGeloescht(const TSatz& satz) {
    return istGeloescht(reinterpret_cast<const char*>(&satz));
}

void markiereGeloescht(TSatz& satz) {
    std::memcpy(&satz, LoeschMarke.data(), LoeschMarke.size());
}
