#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Case folding on Windows-1252 bytes the German way: small letters to capitals, umlauts and
// accented letters included, and ß to SS.
struct Faltung {
    std::array<unsigned char, 256> gross{};
    Faltung() {
        for (int b = 0; b < 256; ++b)
            gross[std::size_t(b)] = static_cast<unsigned char>(b);
        for (int b = 'a'; b <= 'z'; ++b)
            gross[std::size_t(b)] = static_cast<unsigned char>(b - 'a' + 'A');
        for (int b = 0xE0; b <= 0xFE; ++b)
            if (b != 0xF7)
                gross[std::size_t(b)] = static_cast<unsigned char>(b - 0x20);
        gross[0x9A] = 0x8A; // š
        gross[0x9C] = 0x8C; // œ
        gross[0x9E] = 0x8E; // ž
        gross[0xFF] = 0x9F; // ÿ
    }
    // Appends the folded `text` to `ziel`.
    void falten(std::string_view text, std::string& ziel) const {
        char puffer[2 * 256];
        for (std::size_t i = 0; i < text.size(); i += 256)
            ziel.append(puffer, falten(text.substr(i, 256), puffer));
    }
    // Folds at most 256 bytes into `ziel`, which holds twice that; returns the length.
    std::size_t falten(std::string_view text, char* ziel) const {
        std::size_t n = 0;
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b == 0xDF) {
                ziel[n++] = 'S';
                ziel[n++] = 'S';
            } else {
                ziel[n++] = static_cast<char>(gross[b]);
            }
        }
        return n;
    }
};
