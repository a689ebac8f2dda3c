/*
 * Converts one byte to one UTF-16 unit and back, so a position in the text is also the position in
 * the bytes; both directions share the table for 80..9F, and other values up to FF stand for
 * themselves.
 */
#include "Cp1252.h"

#include <array>

namespace cp1252 {
namespace {

// Bytes 80..9F; the five undefined ones map to the control character of the same number.
constexpr std::array<char16_t, 32> hoch{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t zeichen(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? hoch[b - 0x80u] : char16_t(b);
}

} // namespace

QString decode(const char* bytes, std::size_t laenge) {
    // Left unfilled, so the loop must set every position.
    QString s(static_cast<qsizetype>(laenge), Qt::Uninitialized);
    QChar* out = s.data();
    for (std::size_t i = 0; i < laenge; ++i)
        out[i] = QChar(zeichen(static_cast<unsigned char>(bytes[i])));
    return s;
}

std::optional<char> encodeChar(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // U+20AC matches at index 0 and gives byte 80; U+0080 is not in the table and gets no byte.
    for (std::size_t i = 0; i < hoch.size(); ++i) {
        if (hoch[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

Kodiert encode(const QString& text) {
    Kodiert k;
    k.bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto b = encodeChar(text.at(i).unicode());
        if (!b) {
            // No partial result: the bytes go, and a surrogate pair is reported at its first half.
            k.bytes.clear();
            k.ungueltigAb = i;
            return k;
        }
        k.bytes[i] = *b;
    }
    return k;
}

} // namespace cp1252
