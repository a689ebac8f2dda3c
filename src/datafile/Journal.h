#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// The rollback journal of a record write. A write into the data file that a power cut tears
// (a record half new, a record of zeros at the end) must not be what the next reader finds, so
// before the write the bytes it covers and the file's length are kept beside the data file in
// ".NAME.journal", flushed together with their folder; then the data is written and flushed, and
// the journal goes. The next open of the data file under its exclusive lock finds a whole
// journal only when the write may not have landed, and puts the former bytes back.
namespace journal {

// Where the journal of the data file at `datenPfad` lies: beside the file itself (a symlink's
// target), so that every name of the file finds the same journal.
QString pfadFuer(const QString& datenPfad);

// What a write will change: where, the file's former length and the bytes it covers.
struct Vorher {
    off_t pos = 0;
    std::int64_t laenge = 0;
    QByteArray bytes;
};

// Keeps what writing `n` bytes of `neu` at `pos` of the open data file `fd` will change, durably.
// The caller holds the exclusive lock. Throws EAFehler; the data file is then untouched.
Vorher anlegen(int fd, const QString& datenPfad, off_t pos, const char* neu, std::size_t n);

// Puts the former bytes and length back after a data write that failed, flushed. False when
// that failed too: the journal then stays for the next open.
bool zurueckschreiben(int fd, const Vorher& vorher);

// Drops the journal once the data write is durable. Its removal need not be: a journal that a
// power cut brings back finds the write it guarded landed whole and is dropped again.
void entfernen(const QString& datenPfad);

// True when a journal lies beside the data file.
bool vorhanden(const QString& datenPfad);

// At the open of the data file, under its exclusive lock: a whole journal of this very file whose
// write did not land whole is undone (former bytes and length back, flushed); then the journal,
// whole, torn or another file's, is removed. Throws EAFehler when the data file cannot be put
// back; a journal that cannot be read or removed (a read-only folder) is left alone.
void zurueckrollen(int fd, const QString& datenPfad);

} // namespace journal
