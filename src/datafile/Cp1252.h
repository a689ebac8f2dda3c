#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

// Windows-1252, the code page of the data file. Every byte value maps to one character and
// back: the five bytes the code page leaves undefined read as the C1 control characters of the
// same number, so any file reads and writes back byte for byte.
namespace cp1252 {

QString decode(const char* bytes, std::size_t laenge);
inline QString decode(const QByteArray& bytes) {
    return decode(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The byte for one character, or nothing when the code page cannot hold it.
std::optional<char> encodeChar(char16_t c);

struct Kodiert {
    QByteArray bytes;
    // Position of the first character that the code page cannot hold, or -1.
    qsizetype ungueltigAb = -1;
    bool ok() const { return ungueltigAb < 0; }
};

// Encodes the whole text; a character that cannot be held is reported, never replaced.
Kodiert encode(const QString& text);

} // namespace cp1252
