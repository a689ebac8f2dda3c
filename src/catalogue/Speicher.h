#pragma once

#include <cstddef>
#include <new>

// Keeps the large blocks a scan frees in the process for the next scan. Call once at start,
// before the first scan.
void grosseBloeckeBehalten();

namespace speicher {
// Memory for a block of `bytes`: from the heap below a few megabytes, above that mapped in huge
// pages where the kernel offers them.
void* holen(std::size_t bytes);
void freigeben(void* block, std::size_t bytes) noexcept;
} // namespace speicher

// An allocator for the scan's largest arrays (an entry per listed record and their sort
// buffers): a fresh block of 80 MB in 4 KB pages costs 20,000 page faults at every scan, in
// huge pages 40.
template <typename T> struct GrosseSeiten {
    using value_type = T;
    GrosseSeiten() noexcept = default;
    template <typename U> GrosseSeiten(const GrosseSeiten<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(speicher::holen(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { speicher::freigeben(p, n * sizeof(T)); }
    template <typename U> bool operator==(const GrosseSeiten<U>&) const noexcept { return true; }
};
