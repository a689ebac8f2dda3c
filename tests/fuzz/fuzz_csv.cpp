// Any bytes as a table to import: the reader and the import's checks must neither crash, leak
// nor hang, whatever the bytes are.

#include "exchange/Austausch.h"
#include "exchange/Csv.h"

#include <QByteArray>
#include <QDate>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const QByteArray b(reinterpret_cast<const char*>(daten), qsizetype(groesse));
    const csv::Tabelle t = csv::lesen(b);
    // The count that guards the import's memory sees the rows the reader builds.
    if (t.ungueltigesUtf8 == 0 && csv::zeilenZaehlen(b, std::numeric_limits<qsizetype>::max() -
                                                            1) != qsizetype(t.zeilen.size()))
        std::abort();
    for (const csv::Tabelle::Zeile& z : t.zeilen)
        for (const QString& f : z.felder)
            (void)csv::ohneFormelSchutz(csv::feld(f));
    (void)austausch::planen(b, QDate(2026, 1, 1));
    return 0;
}
