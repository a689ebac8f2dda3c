#include "Csv.h"

namespace csv {

QString feld(const QString& text) {
    QString t = text;
    if (!t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.front()))
        t.prepend(QLatin1Char('\''));
    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) ||
        t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'))) {
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}

QString zeile(const QStringList& felder) {
    QString z;
    for (qsizetype i = 0; i < felder.size(); ++i) {
        if (i > 0)
            z += QLatin1Char(';');
        z += feld(felder.at(i));
    }
    return z + QStringLiteral("\r\n");
}

} // namespace csv
