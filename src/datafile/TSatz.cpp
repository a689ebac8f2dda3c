/*
 * Lets code that holds a whole record use the raw-byte rules, and marks deletion by overwriting
 * its first four bytes.
 */
#include "TSatz.h"

#include <cstring>

FeldBytes feldBytes(const TSatz& satz, Feld feld) {
    return feldBytes(reinterpret_cast<const char*>(&satz), feld);
}

bool istGeloescht(const TSatz& satz) {
    return istGeloescht(reinterpret_cast<const char*>(&satz));
}

void markiereGeloescht(TSatz& satz) {
    std::memcpy(&satz, LoeschMarke.data(), LoeschMarke.size());
}
