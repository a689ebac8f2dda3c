#include "SatzDatei.h"

#include "Dateisystem.h"
#include "EAFehler.h"
#include "Journal.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::atomic<int> imHintergrund{0}; // closes left to a thread of their own, not yet done

bool ordnerFehlt(const QString& pfad) {
    if (pfad.isEmpty())
        return true;
    QString ordner = QFileInfo(pfad).path();
    struct stat st {};
    if (dateisystem::pfadStatus(ordner, &st) != 0)
        return true;
    return !S_ISDIR(st.st_mode);
}

} // namespace

int eaCodeFuerErrno(int fehlerNummer, const QString& pfad) {
    switch (fehlerNummer) {
    case ENOENT:
        return ordnerFehlt(pfad) ? ea::UngueltigerDateiname : ea::DateiNichtGefunden;
    case ENOTDIR:
        return ea::UngueltigerDateiname;
    case EMFILE:
    case ENFILE:
        return ea::ZuVieleDateien;
    case EACCES:
    case EPERM:
    case EROFS:
        return ea::ZugriffVerweigert;
    case ENOSPC:
    case EDQUOT:
        return ea::ZuWenigSpeicher;
    case EAGAIN:
        return ea::Gesperrt;
    default:
        return fehlerNummer;
    }
}

void wirfErrno(int fehlerNummer, const QString& pfad) {
    // EIO shares its number with the access-denied code; it must not read as a rights problem.
    if (fehlerNummer == EIO)
        throw EAFehler(EIO, QStringLiteral("E/A-Fehler %1").arg(EIO));
    if (fehlerNummer == EISDIR && !pfad.isEmpty())
        throw EAFehler(EISDIR, pfad + QStringLiteral(" ist ein Ordner"));
    if (fehlerNummer == ESPIPE && !pfad.isEmpty())
        throw EAFehler(ESPIPE, pfad + QStringLiteral(" ist keine reguläre Datei"));
    const int code = eaCodeFuerErrno(fehlerNummer, pfad);
    throw EAFehler(code, EAFehler::meldungFuer(code), pfad);
}

SatzDatei::~SatzDatei() {
    verwerfe();
}

void SatzDatei::verwerfe() {
    m_abbild.reset();
    m_ohneAbbild = false;
    m_ansichtSaetze = -1;
    if (m_fd >= 0 && std::exchange(m_gesperrt, false))
        dateisystem::fortschrittBeenden(m_fd);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_geschrieben = false;
    m_journal = false;
}

void SatzDatei::zuweisen(const QString& pfad) {
    m_pfad = pfad;
}

void SatzDatei::oeffneMit(int flags, mode_t modus) {
    // A command that ended with an error may have left the file open: start afresh.
    verwerfe();
    const int fd = dateisystem::oeffnenDatei(m_pfad, flags, modus);
    if (fd < 0)
        wirfErrno(errno, m_pfad);
    m_fd = fd;
    m_pos = 0;
    m_vorausGestartet = 0;
}

void SatzDatei::oeffnen() {
    oeffneMit(m_nurLesen ? O_RDONLY : O_RDWR, 0666);
}

void SatzDatei::oeffnen(Sperre sperre) {
    if (sperre == Sperre::Schreiben) {
        oeffneGesperrt(true);
        journal::zurueckrollen(m_fd, m_pfad);
        m_journal = true;
        return;
    }
    oeffneGesperrt(false);
    if (!journal::vorhanden(m_pfad))
        return;
    // A journal left by a power cut or a killed writer: undone under the exclusive lock, then
    // read under the shared one. Where this user may not write the file or its folder, the file
    // is read as it lies; the journal waits for one who may.
    try {
        oeffneGesperrt(true);
        journal::zurueckrollen(m_fd, m_pfad);
        if (dateisystem::sperren(m_fd, false) != 0)
            wirfErrno(errno, m_pfad);
        return;
    } catch (const EAFehler& e) {
        if (e.code() != ea::ZugriffVerweigert)
            throw;
    }
    oeffneGesperrt(false);
}

void SatzDatei::oeffneGesperrt(bool exklusiv) {
    // Another program may rename a new file over the path while this one waits for the lock:
    // then the lock is on the old file, and the command starts again on the new one.
    for (int versuch = 0;; ++versuch) {
        oeffneMit(m_nurLesen && !exklusiv ? O_RDONLY : O_RDWR, 0666);
        if (dateisystem::sperren(m_fd, exklusiv) != 0)
            wirfErrno(errno, m_pfad);
        struct stat offen {};
        struct stat amPfad {};
        if (dateisystem::status(m_fd, &offen) != 0)
            wirfErrno(errno, m_pfad);
        if (dateisystem::pfadStatus(m_pfad, &amPfad) != 0) {
            if (errno != ENOENT)
                wirfErrno(errno, m_pfad);
        } else if (amPfad.st_dev == offen.st_dev && amPfad.st_ino == offen.st_ino) {
            m_gesperrt = true;
            return;
        }
        if (versuch >= 20)
            wirfErrno(EAGAIN, m_pfad);
    }
}

void SatzDatei::erzeugen() {
    oeffneMit(O_RDWR | O_CREAT | O_TRUNC, 0666);
    m_geschrieben = true;
}

void SatzDatei::neuErzeugen(mode_t modus) {
    oeffneMit(O_RDWR | O_CREAT | O_EXCL, modus);
    m_geschrieben = true;
}

void SatzDatei::pruefeOffen() const {
    if (m_fd < 0)
        throw EAFehler(ea::NichtOffen);
}

void SatzDatei::kuerzen(std::int64_t anzahl) {
    pruefeOffen();
    if (dateisystem::kuerzen(m_fd, off_t(anzahl * std::int64_t(SatzGroesse))) != 0)
        wirfErrno(errno, m_pfad);
    m_geschrieben = true;
}

void SatzDatei::suchen(std::int64_t n) {
    pruefeOffen();
    m_pos = n * static_cast<std::int64_t>(SatzGroesse);
}

void SatzDatei::lesen(TSatz& satz) {
    pruefeOffen();
    char puffer[SatzGroesse];
    const ssize_t r = dateisystem::lesenAn(m_fd, puffer, SatzGroesse, m_pos);
    if (r < 0)
        wirfErrno(errno, m_pfad);
    std::memcpy(&satz, puffer, static_cast<std::size_t>(r));
    if (static_cast<std::size_t>(r) < SatzGroesse)
        throw EAFehler(ea::LesenHinterEnde);
    m_pos += static_cast<std::int64_t>(SatzGroesse);
}

namespace {
// The view shows zeros for bytes another program cut off within the last page it holds; a
// record of nothing but zeros is asked of the system, which knows.
bool leer(const TSatz& satz) {
    const auto* b = reinterpret_cast<const unsigned char*>(&satz);
    return std::all_of(b, b + SatzGroesse, [](unsigned char c) { return c == 0; });
}
} // namespace

void SatzDatei::lesenAn(std::int64_t n, TSatz& satz) {
    pruefeOffen();
    fortschritt();
    if (!m_abbild && !m_geschrieben && !m_ohneAbbild) {
        // Every page of the view that a read touches, and the pages the system maps around it,
        // count towards the process's memory until the view lets go of them, and records read
        // out of file order touch all of them soon. A large file is therefore read record by
        // record from the system, so that a listing of millions of records holds tens of
        // megabytes, not the file.
        constexpr std::int64_t groessteAnsicht = std::int64_t(128) << 20;
        const std::int64_t laenge = anzahl() * std::int64_t(SatzGroesse);
        if (laenge <= groessteAnsicht)
            m_abbild = std::make_unique<Abbild>(m_fd, static_cast<std::size_t>(laenge));
        else
            m_ohneAbbild = true;
    }
    const auto pos = static_cast<std::size_t>(n) * SatzGroesse;
    if (m_abbild && n >= 0 && m_abbild->lesen(&satz, pos, SatzGroesse) && !leer(satz))
        return;
    lesenUeberSystem(n, satz);
}

void SatzDatei::lesenViele(const std::uint32_t* nummern, std::size_t anzahl, TSatz* ziele,
                           std::size_t fensterSaetze, std::size_t abstand) {
    pruefeOffen();
    if (anzahl == 0)
        return;
    const auto ziel = [ziele, abstand](std::size_t i) -> TSatz& {
        return *reinterpret_cast<TSatz*>(reinterpret_cast<char*>(ziele) + i * abstand);
    };
    const std::size_t fenster = std::max<std::size_t>(fensterSaetze, 1);
    // The views span the file as the first call found it; a record cut off since is noticed
    // record by record below.
    if (m_ansichtSaetze < 0)
        m_ansichtSaetze = this->anzahl();
    const auto saetze = static_cast<std::size_t>(m_ansichtSaetze);
    // The records sorted by the window that holds them (a counting sort: linear in the
    // records), the last group for numbers beyond the file's end.
    const std::size_t fensterAnzahl = (saetze + fenster - 1) / fenster;
    std::vector<std::uint32_t> anfang(fensterAnzahl + 2, 0);
    const auto gruppe = [&](std::uint32_t nummer) {
        return nummer < saetze ? nummer / fenster : fensterAnzahl;
    };
    for (std::size_t i = 0; i < anzahl; ++i)
        ++anfang[gruppe(nummern[i]) + 1];
    for (std::size_t g = 1; g < anfang.size(); ++g)
        anfang[g] += anfang[g - 1];
    std::vector<std::uint32_t> folge(anzahl);
    {
        std::vector<std::uint32_t> naechster(anfang.begin(), anfang.end() - 1);
        for (std::size_t i = 0; i < anzahl; ++i)
            folge[naechster[gruppe(nummern[i])]++] = std::uint32_t(i);
    }
    for (std::size_t g = 0; g <= fensterAnzahl; ++g) {
        if (anfang[g] == anfang[g + 1])
            continue;
        if (m_gesperrt)
            dateisystem::fortschrittMelden(m_fd); // a window is work enough to count
        std::unique_ptr<Abbild> ansicht;
        const std::size_t von = g * fenster;
        const std::size_t bis = std::min(saetze, von + fenster);
        if (g < fensterAnzahl && !m_geschrieben)
            ansicht = std::make_unique<Abbild>(m_fd, von * SatzGroesse, (bis - von) * SatzGroesse);
        bool ueberAnsicht = false;
        for (std::uint32_t j = anfang[g]; j < anfang[g + 1]; ++j) {
            const std::uint32_t i = folge[j];
            const std::size_t pos = std::size_t(nummern[i]) * SatzGroesse;
            if (ansicht && ansicht->kopieren(&ziel(i), pos, SatzGroesse) && !leer(ziel(i))) {
                ueberAnsicht = true;
                continue;
            }
            lesenUeberSystem(nummern[i], ziel(i));
        }
        if (!ueberAnsicht)
            continue;
        // The view shows zeros for the part of its last page that another program cut off
        // meanwhile: a record the file no longer holds whole is asked of the system, which
        // fails as lesen() fails.
        const auto jetzt = static_cast<std::size_t>(laenge());
        if (jetzt >= bis * SatzGroesse)
            continue;
        for (std::uint32_t j = anfang[g]; j < anfang[g + 1]; ++j) {
            const std::uint32_t i = folge[j];
            if ((std::size_t(nummern[i]) + 1) * SatzGroesse > jetzt)
                lesenUeberSystem(nummern[i], ziel(i));
        }
    }
}

void SatzDatei::lesenUeberSystem(std::int64_t n, TSatz& satz) {
    // Not in a view: the system says what is there, and why not.
    const std::int64_t vorher = m_pos;
    m_pos = n * static_cast<std::int64_t>(SatzGroesse);
    try {
        lesen(satz);
    } catch (...) {
        m_pos = vorher;
        throw;
    }
    m_pos = vorher;
}

std::size_t SatzDatei::lesenBlock(char* puffer, std::size_t maxSaetze) {
    pruefeOffen();
    if (m_gesperrt)
        dateisystem::fortschrittMelden(m_fd); // a block is work enough to count
    const ssize_t r = dateisystem::lesenAn(m_fd, puffer, maxSaetze * SatzGroesse, m_pos);
    if (r < 0)
        wirfErrno(errno, m_pfad);
    const std::size_t ganze = static_cast<std::size_t>(r) / SatzGroesse;
    m_pos += static_cast<std::int64_t>(ganze * SatzGroesse);
    return ganze;
}

void SatzDatei::schreiben(const TSatz& satz) {
    schreibenBlock(reinterpret_cast<const char*>(&satz), 1);
}

void SatzDatei::schreibenBlock(const char* puffer, std::size_t anzahl) {
    pruefeOffen();
    fortschritt();
    const std::size_t n = anzahl * SatzGroesse;
    if (!m_journal) {
        m_geschrieben = true;
        if (dateisystem::schreibenAn(m_fd, puffer, n, m_pos) < 0)
            wirfErrno(errno, m_pfad);
        m_pos += static_cast<std::int64_t>(n);
        vorausSchreiben();
        return;
    }
    // Into the data file itself: journal first, so that a write a power cut tears is undone at
    // the next open; a write that fails now is undone at once (an append leaves no partial
    // record on a full disk).
    const journal::Vorher vorher = journal::anlegen(m_fd, m_pfad, off_t(m_pos), puffer, n);
    if (dateisystem::schreibenAn(m_fd, puffer, n, m_pos) < 0 ||
        dateisystem::synchronisieren(m_fd) != 0) {
        const int e = errno;
        if (journal::zurueckschreiben(m_fd, vorher))
            journal::entfernen(m_pfad);
        wirfErrno(e, m_pfad);
    }
    try {
        journal::entfernen(m_pfad);
    } catch (const EAFehler&) {
        // The write is on disk, but its journal stays and the next writer would undo it: undone
        // now, so that the file is the one the failure reports.
        journal::zurueckschreiben(m_fd, vorher);
        throw;
    }
    m_pos += static_cast<std::int64_t>(n);
}

void SatzDatei::kopierenAus(const SatzDatei& quelle, std::int64_t von, std::size_t anzahl,
                            const char* vorhanden) {
    pruefeOffen();
    quelle.pruefeOffen();
    if (m_journal)
        throw std::logic_error("kopierenAus: a journalled channel takes its records by schreiben");
    fortschritt();
    const std::size_t n = anzahl * SatzGroesse;
    m_geschrieben = true;
    const ssize_t r = dateisystem::kopiereBereich(quelle.m_fd, off_t(von) * off_t(SatzGroesse),
                                                  m_fd, off_t(m_pos), n, vorhanden);
    if (r < 0)
        wirfErrno(errno, m_pfad);
    // Short only where the source ended, which under its lock it does not.
    if (std::size_t(r) != n)
        wirfErrno(EIO, quelle.m_pfad);
    m_pos += static_cast<std::int64_t>(n);
    vorausSchreiben();
}

void SatzDatei::vorausSchreiben() {
    // A work file of millions of records left in the page cache until its final flush makes
    // that flush seconds long, and in those seconds nothing that a program waiting for the lock
    // can see changes. Every 32 MB the stretch just written is sent to the disk and the one
    // before it waited for: the file grows at the disk's pace, and the final flush has little
    // left to do. A hint only: a failure shows at that flush.
    constexpr std::int64_t stueck = std::int64_t(32) << 20;
    if (m_pos - m_vorausGestartet < stueck)
        return;
    ::sync_file_range(m_fd, off_t(m_vorausGestartet), off_t(m_pos - m_vorausGestartet),
                      SYNC_FILE_RANGE_WRITE);
    if (m_vorausGestartet > 0)
        ::sync_file_range(m_fd, 0, off_t(m_vorausGestartet),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER);
    m_vorausGestartet = m_pos;
}

std::int64_t SatzDatei::laenge() {
    pruefeOffen();
    struct stat st {};
    if (dateisystem::status(m_fd, &st) != 0)
        wirfErrno(errno, m_pfad);
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t SatzDatei::anzahl() {
    return laenge() / static_cast<std::int64_t>(SatzGroesse);
}

bool SatzDatei::ende() {
    return m_pos >= laenge();
}

SatzDatei::Identitaet SatzDatei::identitaet() {
    pruefeOffen();
    struct stat st {};
    if (dateisystem::status(m_fd, &st) != 0)
        wirfErrno(errno, m_pfad);
    return {st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size), st.st_mode,
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void SatzDatei::rechteSetzen(mode_t modus) {
    pruefeOffen();
    if (dateisystem::rechteSetzen(m_fd, modus) != 0)
        wirfErrno(errno, m_pfad);
}

void SatzDatei::schliessenOhneWarten() {
    pruefeOffen();
    if (m_geschrieben) {
        schliessen(); // what was written is flushed first, and its failure reported
        return;
    }
    m_abbild.reset();
    m_journal = false;
    if (std::exchange(m_gesperrt, false))
        dateisystem::fortschrittBeenden(m_fd);
    imHintergrundSchliessen(std::exchange(m_fd, -1));
}

void SatzDatei::imHintergrundSchliessen(int fd) {
    ++imHintergrund;
    std::thread([fd] {
        ::close(fd);
        --imHintergrund;
    }).detach();
}

void SatzDatei::hintergrundAbwarten() {
    while (imHintergrund.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SatzDatei::schliessen() {
    pruefeOffen();
    m_abbild.reset();
    if (std::exchange(m_gesperrt, false))
        dateisystem::fortschrittBeenden(m_fd);
    const int fd = m_fd;
    const bool sync = m_geschrieben;
    m_fd = -1;
    m_geschrieben = false;
    m_journal = false;
    if (sync && dateisystem::synchronisieren(fd) != 0) {
        const int e = errno;
        ::close(fd);
        wirfErrno(e, m_pfad);
    }
    if (dateisystem::schliessen(fd) != 0)
        wirfErrno(errno, m_pfad);
}
