/*
 * Supplies a data file with planted flaws and the list of findings a check of it must give. The
 * two are tied by record position: the numbers in the expected list are indices into the file, so
 * inserting or moving a record means renumbering them. Dates are computed from the current day,
 * which keeps the age and future cases valid whenever the tests run.
 */
#include "Pruefdaten.h"

#include "Fixtures.h"

namespace pruefdaten {

using datenpruefung::Art;

QDate heute() {
    return QDate::currentDate();
}

// Two-digit day and month with a four-digit year, such as 01.02.2003.
QString datum(const QDate& d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QByteArray datei() {
    // Usage and condition are the same filled texts in each record, so the cases differ only in
    // the six values passed in.
    const auto s = [](const char* kategorie, const char* objekt, const char* beschreibung,
                      const char* lagerort, const char* preis, const QString& datum) {
        return fixture::satz({QString::fromUtf8(kategorie), QString::fromUtf8(objekt),
                              QString::fromUtf8(beschreibung), QStringLiteral("Bau"),
                              QStringLiteral("gut"), QString::fromUtf8(lagerort),
                              QString::fromUtf8(preis), datum});
    };
    // Six years: not old by the default of ten, old by five.
    const QString frisch = datum(heute().addYears(-6));
    // Near misses sit beside the flaws and must stay unreported: a price of 0,00 is not a missing
    // one (1), "Werkzeuge" is a category of its own (3), the third Spaten lies in another place
    // (11), and a date of today is not in the future (19). Records 16 and 17 test the age limit
    // from both sides: one day before alt() counts as old, alt() itself does not.
    return fixture::bytes({
        s("Werkzeug", "Bohrer", "Schlagbohrer", "Keller", "12,50", frisch),          // 0
        s("werkzeug", "Säge", "Handsäge", "Keller", "0,00", frisch),                 // 1
        s("Werkzeug ", "Hammer", "Klauenhammer", "Keller", "5", frisch),             // 2
        s("Werkzeuge", "Zange", "Kombizange", "Keller", "1.234,50 €", frisch),       // 3
        s("Garten", "Spaten", "Spaten", "Schuppen", "", frisch),                     // 4
        s("Garten", "Rechen", "Rechen", "Schuppen", "12,345", frisch),               // 5
        s("Garten", "Schere", "Rosenschere", "Schuppen", "12.50", frisch),           // 6
        s("Garten", "Schlauch", "20 m", "Schuppen", "1,234.50", frisch),             // 7
        s("Garten", "Harke", "Harke", "", "9,99", frisch),                           // 8
        s("Garten", "Gießkanne", " ", "Schuppen", "3,50", frisch),                   // 9
        s("Garten", "spaten", "zweiter", "Schuppen", "20", frisch),                  // 10
        s("Garten", "Spaten", "dritter", "Keller", "20", frisch),                    // 11
        s("Elektro", "Lampe", "LED", "Regal 1", "15", QStringLiteral("31.02.2020")), // 12
        s("Elektro", "Kabel", "5 m", "Regal 1", "4", datum(heute().addDays(16))),    // 13
        s("Elektro", "Stecker\tdreifach", "weiß", "Regal 1", "6", frisch),           // 14
        s("Elektro", " Akku", "Ersatz", "Regal 1", "30", frisch),                    // 15
        s("Elektro", "Lötkolben", "alt", "Regal 1", "25", datum(alt().addDays(-1))), // 16
        s("Elektro", "Mixer", "grenze", "Regal 1", "25", datum(alt())),              // 17
        fixture::geloescht(QStringLiteral("Bohrer")),                                // 18
        s("Elektro", "Leiter", "Alu", "Regal 2", "€ 12", datum(heute())),            // 19
        s("Elektro", "Pumpe", "Tauchpumpe", "Regal 2", "-5,00", frisch),             // 20
        s("Elektro", "Zwinge", "klein", "Regal 2", "8", QString()),                  // 21
    });
}

// A record may appear under several kinds: 7 has a price both unreadable and ambiguous, and 2
// differs in category spelling through the same trailing space that is reported at the edge. The
// deleted record 18 keeps its index but appears nowhere, although its name repeats that of record
// 0. A description of one space counts as missing (9), and an empty date as unreadable (21).
std::vector<Erwartet> erwartet() {
    return {
        {Art::PreisFehlt, {4}},
        {Art::PreisNichtLesbar, {5, 7}},
        {Art::PreisMehrdeutig, {6, 7, 20}},
        {Art::LagerortFehlt, {8}},
        {Art::BeschreibungFehlt, {9}},
        {Art::KategorieSchreibweisen, {0, 1, 2}},
        {Art::Dubletten, {4, 10}},
        {Art::DatumNichtLesbar, {12, 21}},
        {Art::DatumInZukunft, {13}},
        {Art::Steuerzeichen, {14}},
        {Art::LeerzeichenAmRand, {2, 15}},
        {Art::NichtGeaendert, {16}},
    };
}

} // namespace pruefdaten
