#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// A fast hash of a field's bytes for the tables that intern distinct texts (the list's names,
// the table window's column values): eight bytes a step, mixed well enough for open addressing.
inline std::uint64_t textHash(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, s.data() + i, s.size() - i);
    h = (h ^ rest) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}
