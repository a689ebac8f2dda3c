#pragma once

#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// Reading a free-text price as hundredths, and the caption of the total.

struct PreisWert {
    enum class Art { Betrag, Leer, ZuGross, ZuVieleNachkommastellen };
    Art art = Art::Leer;
    std::int64_t hundertstel = 0;
};

// The digits of the text in order, a comma marks where the decimals start; every other
// character is skipped. More than nine digits, or three decimals or more, cannot be summed.
PreisWert preisLesen(const char* text, std::size_t laenge);
PreisWert preisLesen(const QString& text);

// A price the total reads differently from how a reader reads it ("12.50" in an English
// sheet is 12,50 € to a reader, 1.250,00 € to the total), or one written around a currency
// ("€ 12"): what the reader means, in the German form the total reads alike ("12,50").
// A sign ("-5,00") is doubtful too, since the total counts the digits only, and so are digits
// the total cannot read at all ("12,345").
struct PreisDeutung {
    PreisWert summe; // what the total makes of the text
    QString deutsch; // the German form the total reads as the reader means; empty if none does
    QString gemeint; // the amount the reader means ("-5,00"); empty if a reader cannot tell
};
// Nothing for a price in the German form (with or without a trailing "€"), and for a text that
// is no amount to a reader either.
std::optional<PreisDeutung> preisMehrdeutig(const QString& text);
// "1.250,00 €", or why the total cannot read the price at all.
QString summenWert(const PreisWert& wert);

// The warning shown for a price that cannot be summed (ZuGross or ZuVieleNachkommastellen).
QString preisWarnung(PreisWert::Art art, const QString& objekt);

// "1.234,50 €" from hundredths, with the locale's marks.
QString betragText(double hundertstel, const QLocale& locale);
// "gesamt: 1.234,50 €" from a running total in hundredths, with the locale's marks.
QString summenText(double hundertstel, const QLocale& locale);
