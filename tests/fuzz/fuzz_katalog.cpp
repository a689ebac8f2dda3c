// Any bytes as a data file: the scan (one reader and two), the record number of its entries and
// the price reading must neither crash, leak nor hang, whatever the file holds.

#include "catalogue/Eintrag.h"
#include "catalogue/Katalog.h"
#include "catalogue/Preis.h"
#include "datafile/EAFehler.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const auto* text = reinterpret_cast<const char*>(daten);
    preisLesen(text, groesse < 15 ? groesse : 15);
    preisLesen(text, groesse);

    // The file lives in memory; the scan opens it by path like any data file.
    const int fd = ::memfd_create("orv-fuzz", 0);
    if (fd < 0)
        return 0;
    std::size_t geschrieben = 0;
    while (geschrieben < groesse) {
        const ssize_t r = ::write(fd, daten + geschrieben, groesse - geschrieben);
        if (r <= 0)
            break;
        geschrieben += std::size_t(r);
    }
    const QString pfad = QStringLiteral("/proc/self/fd/%1").arg(fd);
    const QString suchText = QString::fromLatin1(text, groesse < 3 ? qsizetype(groesse) : 3);
    const struct {
        QString auswahl;
        bool suche;
        std::int64_t geteiltAb;
    } laeufe[] = {{QStringLiteral("Alles"), false, 1 << 30},
                  {QStringLiteral("Alles"), false, 2},
                  {suchText, true, 1 << 30},
                  {suchText, true, 3},
                  {suchText, false, 1 << 30}};
    for (const auto& l : laeufe) {
        SatzDatei kanal;
        TSatz satz{};
        Katalog k;
        try {
            katalogEinlesen(
                kanal, pfad, l.auswahl, l.suche ? Auswahlart::Suche : Auswahlart::Kategorie, satz,
                k, [](const QString&) {}, l.geteiltAb);
        } catch (const EAFehler&) {
        }
        for (std::size_t i = 0; i < k.eintraege.size(); ++i) {
            const Schluessel s = schluesselAus(k.entryText(i));
            if (s.art != Schluessel::Art::Nummer ||
                std::uint32_t(s.nummer) != k.eintraege[i].satzNummer)
                __builtin_trap(); // every entry must lead back to its own record
        }
        for (std::size_t kat = 0; kat < k.kinder.size(); ++kat)
            for (std::uint32_t n : k.kinder[kat])
                if (n >= std::uint32_t(k.namen.size()))
                    __builtin_trap();
    }
    ::close(fd);
    return 0;
}
