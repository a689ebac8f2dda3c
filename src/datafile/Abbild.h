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
    ~Abbild();
    Abbild(const Abbild&) = delete;
    Abbild& operator=(const Abbild&) = delete;

    bool leer() const { return m_daten == nullptr; }
    std::size_t laenge() const { return m_laenge; }
    // Asks the processor to fetch the `n` bytes at `pos` ahead of their reading; never faults.
    void vorholen(std::size_t pos, std::size_t n) const {
        if (m_daten && pos < m_laenge)
            for (std::size_t i = 0; i < n && pos + i < m_laenge; i += 64)
                __builtin_prefetch(m_daten + pos + i);
    }
    // Copies `n` bytes from `pos` to `ziel`; false when the file no longer holds them.
    bool lesen(void* ziel, std::size_t pos, std::size_t n) const;

private:
    const char* m_daten = nullptr;
    std::size_t m_laenge = 0;
    // Reads since the view last let go of its pages.
    mutable std::size_t m_seitDemFreigeben = 0;
    mutable std::size_t m_von = SIZE_MAX; // the stretch those reads touched
    mutable std::size_t m_bis = 0;
};
