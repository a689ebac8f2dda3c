#pragma once

#include <QString>

#include <optional>

namespace inventur {

// One program at a time works on a stocktaking: two windows on one state would each write it
// from their own memory and lose each other's ticks. The lock is an advisory lock on a hidden
// file beside the data file, which the system lets go when the program ends, however it ends.
class Sperre {
public:
    Sperre() = default;
    ~Sperre();
    Sperre(Sperre&& andere) noexcept;
    Sperre& operator=(Sperre&& andere) noexcept;
    Sperre(const Sperre&) = delete;
    Sperre& operator=(const Sperre&) = delete;

    // The lock of the stocktaking of `datendatei`; nothing while another program holds it.
    // Where no lock file can be made (a folder the user may not write into), no state can be
    // written either: the lock is then had without a file. Anything else that keeps the lock
    // from being taken (a folder, a link or a FIFO at its name) throws OrvFehler with the
    // message: without the lock two windows would write over each other's ticks.
    static std::optional<Sperre> nehmen(const QString& datendatei);
    // The hidden lock file of the stocktaking of `datendatei`, beside its real path.
    static QString pfad(const QString& datendatei);

private:
    void freigeben() noexcept;

    int m_fd = -1;
    QString m_pfad;
};

} // namespace inventur
