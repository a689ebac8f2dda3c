#include "Abbild.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sys/mman.h>

namespace {

// The thread's way out of a copy that touched a page the file no longer has (SIGBUS).
// Volatile: the copy between setting and clearing it must not let the compiler drop either.
thread_local sigjmp_buf* volatile t_ausweg = nullptr;

void beiBusfehler(int signal, siginfo_t*, void*) {
    if (sigjmp_buf* ausweg = t_ausweg) {
        t_ausweg = nullptr;
        siglongjmp(*ausweg, 1);
    }
    // Not one of ours: the default, which ends the process as it would have.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void handlerEinrichten() {
    static std::once_flag einmal;
    std::call_once(einmal, [] {
        struct sigaction a {};
        a.sa_sigaction = beiBusfehler;
        // Not blocked while handled: the jump leaves the handler without restoring a mask.
        a.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&a.sa_mask);
        sigaction(SIGBUS, &a, nullptr);
    });
}

} // namespace

Abbild::Abbild(int fd, std::size_t laenge) {
    if (fd < 0 || laenge == 0)
        return;
    void* p = ::mmap(nullptr, laenge, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return;
    handlerEinrichten();
    m_daten = static_cast<const char*>(p);
    m_laenge = laenge;
}

Abbild::Abbild(int fd, std::size_t von, std::size_t laenge) {
    const std::size_t seite = 4096;
    const std::size_t anfang = von / seite * seite;
    if (fd < 0 || laenge == 0)
        return;
    void* p = ::mmap(nullptr, laenge + (von - anfang), PROT_READ, MAP_SHARED, fd, off_t(anfang));
    if (p == MAP_FAILED)
        return;
    handlerEinrichten();
    m_daten = static_cast<const char*>(p);
    m_von = anfang;
    m_laenge = laenge + (von - anfang);
}

Abbild::~Abbild() {
    if (m_daten)
        ::munmap(const_cast<char*>(m_daten), m_laenge);
}

bool Abbild::lesen(void* ziel, std::size_t pos, std::size_t n) const {
    if (!m_daten || pos < m_von || pos - m_von > m_laenge || n > m_laenge - (pos - m_von))
        return false;
    // Each read may touch a page of its own, and every page touched counts towards the
    // process's memory: after this many reads the view drops the pages of the stretch they
    // touched (they stay in the page cache; a later read maps them again without the disk), so
    // that a listing of a 2 GB file holds tens of megabytes, not the file.
    constexpr std::size_t lesenBisZumFreigeben = 32768; // at most 128 MB of 4 KB pages
    const std::size_t bei = pos - m_von;
    m_beruehrtVon = std::min(m_beruehrtVon, bei);
    m_beruehrtBis = std::max(m_beruehrtBis, bei + n);
    if (++m_seitDemFreigeben >= lesenBisZumFreigeben) {
        const std::size_t seite = 4096;
        const std::size_t von = m_beruehrtVon / seite * seite;
        ::madvise(const_cast<char*>(m_daten) + von, m_beruehrtBis - von, MADV_DONTNEED);
        m_seitDemFreigeben = 0;
        m_beruehrtVon = SIZE_MAX;
        m_beruehrtBis = 0;
    }
    return kopieren(ziel, pos, n);
}

bool Abbild::kopieren(void* ziel, std::size_t pos, std::size_t n) const {
    if (!m_daten || pos < m_von || pos - m_von > m_laenge || n > m_laenge - (pos - m_von))
        return false;
    sigjmp_buf ausweg;
    if (sigsetjmp(ausweg, 0) != 0)
        return false; // the handler cleared t_ausweg
    t_ausweg = &ausweg;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(ziel, m_daten + (pos - m_von), n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_ausweg = nullptr;
    return true;
}
