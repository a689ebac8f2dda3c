#pragma once

#include <cstddef>
#include <cstdint>

// A read-only view of an open file through the page cache (mmap), for reading many records out
// of file order without a system call each. Another program may shorten the file under the
// view; a read of bytes that are gone then fails instead of ending the process.
class Abbild {
public:
    // Maps the first `laenge` bytes of the open file `fd`; empty where the system cannot.
    Abbild(int fd, std::size_t laenge);
    // Maps only the `laenge` bytes from `von` on (rounded down to a page): a window of a large
    // file, let go of as a whole once read. Positions stay those of the file.
    Abbild(int fd, std::size_t von, std::size_t laenge);
    ~Abbild();
    Abbild(const Abbild&) = delete;
    Abbild& operator=(const Abbild&) = delete;

    bool leer() const { return m_daten == nullptr; }
    std::size_t laenge() const { return m_laenge; }
    // Asks the processor to fetch the `n` bytes at `pos` ahead of their reading; never faults.
    void vorholen(std::size_t pos, std::size_t n) const {
        if (m_daten && pos >= m_von && pos - m_von < m_laenge)
            for (std::size_t i = pos - m_von; i < pos - m_von + n && i < m_laenge; i += 64)
                __builtin_prefetch(m_daten + i);
    }
    // Copies `n` bytes from `pos` to `ziel`; false when the file no longer holds them.
    bool lesen(void* ziel, std::size_t pos, std::size_t n) const;
    // The same without letting go of pages on the way: for a window that goes as a whole.
    bool kopieren(void* ziel, std::size_t pos, std::size_t n) const;

private:
    const char* m_daten = nullptr;
    std::size_t m_von = 0; // the file position of m_daten[0]
    std::size_t m_laenge = 0;
    // Reads since the view last let go of its pages.
    mutable std::size_t m_seitDemFreigeben = 0;
    mutable std::size_t m_beruehrtVon = SIZE_MAX; // the stretch those reads touched
    mutable std::size_t m_beruehrtBis = 0;
};
