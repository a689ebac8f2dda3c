#include "Eintrag.h"

QString eintragText(const QString& objekt, std::uint32_t satzNummer) {
    return objekt + QString(EintragLuecke, QLatin1Char(' ')) + EintragMarke +
           QString::number(satzNummer);
}

Schluessel schluesselAus(const QString& eintrag) {
    Schluessel s;
    const qsizetype marke = eintrag.lastIndexOf(EintragMarke);
    if (marke < 0)
        return s;
    s.rest = eintrag.mid(marke + EintragMarke.size());
    // Only plain decimal digits, as the scan writes them; anything else is a conversion error.
    bool ok = !s.rest.isEmpty();
    for (const QChar c : s.rest)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int n = ok ? s.rest.toInt(&ok) : 0;
    s.art = ok ? Schluessel::Art::Nummer : Schluessel::Art::KeineZahl;
    s.nummer = n;
    return s;
}
