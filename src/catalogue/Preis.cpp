#include "Preis.h"

#include "datafile/Cp1252.h"

#include <QRegularExpression>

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

namespace {

// The German form, digits grouped by dots or not; decimals after a comma.
bool deutscheForm(const QString& zahl) {
    // One per thread: a pattern compiles on its first match, which two threads must not share.
    thread_local const QRegularExpression deutsch(
        QStringLiteral("^(\\d+|\\d{1,3}(\\.\\d{3})+)(,\\d{1,2})?$"));
    return deutsch.match(zahl).hasMatch();
}

// The amount in hundredths that a reader sees in `zahl`, German or English, if any.
std::optional<std::int64_t> leserWert(const QString& zahl) {
    thread_local const QRegularExpression englisch(
        QStringLiteral("^(\\d+|\\d{1,3}(,\\d{3})+)\\.(\\d{1,2})$"));
    QString ganz;
    QString dezimal;
    if (deutscheForm(zahl)) {
        const qsizetype komma = zahl.indexOf(QLatin1Char(','));
        ganz = zahl.left(komma < 0 ? zahl.size() : komma);
        dezimal = komma < 0 ? QString() : zahl.mid(komma + 1);
        ganz.remove(QLatin1Char('.'));
    } else if (const QRegularExpressionMatch m = englisch.match(zahl); m.hasMatch()) {
        ganz = m.captured(1);
        ganz.remove(QLatin1Char(','));
        dezimal = m.captured(3);
    } else {
        return std::nullopt;
    }
    if (ganz.size() > 12)
        return std::nullopt;
    while (dezimal.size() < 2)
        dezimal += QLatin1Char('0');
    return ganz.toLongLong() * 100 + dezimal.toLongLong();
}

} // namespace

std::optional<PreisDeutung> preisMehrdeutig(const QString& text) {
    thread_local const QRegularExpression waehrung(
        QStringLiteral("^(€|EUR|Euro)?\\s*(.*?)\\s*(€|EUR|Euro)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString getrimmt = text.trimmed();
    const QRegularExpressionMatch m = waehrung.match(getrimmt);
    if (!m.hasMatch() || (m.hasCaptured(1) && m.hasCaptured(3)))
        return std::nullopt;
    const QString zahl = m.captured(2);
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    PreisDeutung d;
    d.summe = preisLesen(text);
    if (zahl.startsWith(QLatin1Char('-')) || zahl.startsWith(QChar(0x2212))) {
        // The total skips the sign and adds the amount; no form of it would subtract.
        const std::optional<std::int64_t> betrag = leserWert(zahl.mid(1).trimmed());
        if (!betrag || *betrag == 0)
            return std::nullopt;
        d.gemeint = QLatin1Char('-') + deutsch.toString(double(*betrag) / 100.0, 'f', 2);
        return d;
    }
    const std::optional<std::int64_t> wert = leserWert(zahl);
    if (!wert) {
        // Digits and marks alone that the total cannot sum ("12,345"): a reader may mean
        // 12.345 or 12,35, and the total counts nothing.
        thread_local const QRegularExpression ziffern(QStringLiteral("^\\d[\\d.,]*$"));
        if (ziffern.match(zahl).hasMatch() &&
            d.summe.art == PreisWert::Art::ZuVieleNachkommastellen)
            return d;
        return std::nullopt;
    }
    // "12,50" and "12,50 €" are what the total expects; anything else is worth a word.
    if (deutscheForm(zahl) && !m.hasCaptured(1))
        return std::nullopt;
    d.deutsch = deutsch.toString(double(*wert) / 100.0, 'f', 2);
    d.gemeint = d.deutsch;
    return d;
}

QString summenWert(const PreisWert& wert) {
    switch (wert.art) {
    case PreisWert::Art::Betrag:
        return betragText(double(wert.hundertstel), QLocale(QLocale::German, QLocale::Germany));
    case PreisWert::Art::Leer:
        return QStringLiteral("0,00 €");
    case PreisWert::Art::ZuGross:
        return QStringLiteral("nichts (zu großer Zahlenwert)");
    case PreisWert::Art::ZuVieleNachkommastellen:
        break;
    }
    return QStringLiteral("nichts (zu viele Nachkommastellen)");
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
