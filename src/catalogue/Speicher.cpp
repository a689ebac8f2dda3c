#include "Speicher.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

constexpr std::size_t grosseSeite = std::size_t(2) << 20;
// Below this a block comes from the heap: a huge page would be mostly empty. Under the address
// sanitizer every block does, so that it still sees a write past an array's end.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t abHier = std::size_t(-1);
#else
constexpr std::size_t abHier = std::size_t(4) << 20;
#endif

std::size_t gerundet(std::size_t bytes) {
    return (bytes + grosseSeite - 1) & ~(grosseSeite - 1);
}

} // namespace

void grosseBloeckeBehalten() {
    // A scan of a million records builds blocks of several megabytes (the list's entries, their
    // sort buffer, the halves of the two readers) and frees them when the next scan replaces
    // them. By default the allocator hands blocks of that size straight back to the kernel, so
    // every scan touches fresh pages and pays a page fault for each 4 KB: at a million records
    // that cost as much as reading the file. Kept in the heap, the next scan reuses them.
    // 32 MB is the largest threshold the allocator accepts on 64-bit systems.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

namespace speicher {

void* holen(std::size_t bytes) {
    if (bytes < abHier)
        return ::operator new(bytes);
    // Mapped with a huge page's room to spare, then cut to a block that starts on a huge page's
    // boundary, so that all of it can be backed by huge pages.
    const std::size_t groesse = gerundet(bytes);
    void* roh = ::mmap(nullptr, groesse + grosseSeite, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (roh == MAP_FAILED)
        throw std::bad_alloc();
    const auto anfang = reinterpret_cast<std::uintptr_t>(roh);
    const std::uintptr_t block = (anfang + grosseSeite - 1) & ~std::uintptr_t(grosseSeite - 1);
    if (block > anfang)
        ::munmap(roh, block - anfang);
    const std::uintptr_t ende = anfang + groesse + grosseSeite;
    if (ende > block + groesse)
        ::munmap(reinterpret_cast<void*>(block + groesse), ende - (block + groesse));
    // Only advice: where huge pages are off, the block is backed by small pages as before.
    ::madvise(reinterpret_cast<void*>(block), groesse, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(block);
}

void freigeben(void* block, std::size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (bytes < abHier) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, gerundet(bytes));
}

} // namespace speicher
