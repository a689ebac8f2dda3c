#include "Preis.h"

#include "datafile/Cp1252.h"

#include <cmath>

PreisWert preisLesen(const char* text, std::size_t laenge) {
    // At most 15 characters reach here from a record; count digits without building a string.
    std::int64_t wert = 0;
    int ziffern = 0;
    int nachkomma = 0;
    bool komma = false;
    for (std::size_t i = 0; i < laenge; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++ziffern;
            if (ziffern <= 18)
                wert = wert * 10 + (c - '0');
            if (komma)
                ++nachkomma;
        } else if (c == ',') {
            komma = true;
        }
    }
    PreisWert p;
    if (ziffern > 9) {
        p.art = PreisWert::Art::ZuGross;
    } else if (ziffern == 0) {
        p.art = PreisWert::Art::Leer;
    } else if (nachkomma >= 3) {
        p.art = PreisWert::Art::ZuVieleNachkommastellen;
    } else {
        p.art = PreisWert::Art::Betrag;
        p.hundertstel = nachkomma == 2 ? wert : nachkomma == 1 ? wert * 10 : wert * 100;
    }
    return p;
}

PreisWert preisLesen(const QString& text) {
    // Only ASCII digits and the comma count, so a lossy conversion cannot change the result.
    const QByteArray b = text.toLatin1();
    return preisLesen(b.constData(), static_cast<std::size_t>(b.size()));
}

QString preisWarnung(PreisWert::Art art, const QString& objekt) {
    const QString grund = art == PreisWert::Art::ZuGross
                              ? QStringLiteral("(zu großer Zahlenwert)")
                              : QStringLiteral("(zu viele Nachkommastellen)");
    return QStringLiteral("Fehler: Der Preis beim Objekt: ") + objekt +
           QStringLiteral(" ist Fehlerhaft!") + QLatin1Char('\n') + grund + QLatin1Char('\n') +
           QStringLiteral("Die \"Summe gesamt\" wird nicht vollständig sein!");
}

QString betragText(double hundertstel, const QLocale& locale) {
    QLocale l = locale;
    // The amount is always grouped in threes, whatever the locale's default.
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l.toString(hundertstel / 100.0, 'f', 2) + QStringLiteral(" €");
}

QString summenText(double hundertstel, const QLocale& locale) {
    return QStringLiteral("gesamt: ") + betragText(hundertstel, locale);
}
