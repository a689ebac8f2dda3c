#pragma once

#include "catalogue/Datenpruefung.h"

#include <QByteArray>
#include <QDate>

#include <cstdint>
#include <vector>

// One small data file with a record for each finding of the content check and near misses that
// are none, and what the check finds in it on `heute()` with the default of ten years.
namespace pruefdaten {

// Its dates lie around today, so that the program's own clock finds the same.
QByteArray datei();
QDate heute();
// Ten years before today: a record of that date is not yet old, one a day older is.
inline QDate alt() {
    return heute().addYears(-10);
}
QString datum(const QDate& d);

struct Erwartet {
    datenpruefung::Art art;
    std::vector<std::uint32_t> saetze;
};
// Every group, in the check's order.
std::vector<Erwartet> erwartet();

// The records in the file, and those of them not marked deleted.
inline constexpr std::uint32_t Saetze = 22;
inline constexpr std::uint32_t Geprueft = 21;

} // namespace pruefdaten
