#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The object-list entry: the object name, 82 blanks, the marker "~~~" and the record number,
// so that only the name shows in the narrow list.
inline constexpr int EintragLuecke = 82;
inline const QString EintragMarke = QStringLiteral("~~~");

QString eintragText(const QString& objekt, std::uint32_t satzNummer);

// The record number read back from an entry: the text after its last marker, so that an object
// name holding the marker still addresses its own record.
struct Schluessel {
    enum class Art { Nummer, KeinMarker, KeineZahl };
    Art art = Art::KeinMarker;
    std::int32_t nummer = 0;
    QString rest; // the text after the marker, for the conversion error
};
Schluessel schluesselAus(const QString& eintrag);
