// Any bytes as a table to import: the reader and the import's checks must neither crash, leak
// nor hang, whatever the bytes are.

#include "exchange/Austausch.h"
#include "exchange/Csv.h"

#include <QByteArray>
#include <QDate>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const QByteArray b(reinterpret_cast<const char*>(daten), qsizetype(groesse));
    const csv::Tabelle t = csv::lesen(b);
    for (const csv::Tabelle::Zeile& z : t.zeilen)
        for (const QString& f : z.felder)
            (void)csv::ohneFormelSchutz(csv::feld(f));
    (void)austausch::planen(b, QDate(2026, 1, 1));
    return 0;
}
