#pragma once

#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>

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

// The warning shown for a price that cannot be summed (ZuGross or ZuVieleNachkommastellen).
QString preisWarnung(PreisWert::Art art, const QString& objekt);

// "1.234,50 €" from hundredths, with the locale's marks.
QString betragText(double hundertstel, const QLocale& locale);
// "gesamt: 1.234,50 €" from a running total in hundredths, with the locale's marks.
QString summenText(double hundertstel, const QLocale& locale);
