/*
 * Moves field texts between a record's bytes and QString, and converts their line breaks between
 * stored and form shape. Reading decodes a field's bytes from Windows-1252; writing encodes first
 * and touches the record only once that has succeeded. Neither changes line breaks, so callers run
 * wieImFormular or the line helpers themselves.
 */
#include "SatzText.h"

#include "Cp1252.h"

#include <QRegularExpression>

#include <cstring>

QString feldText(const TSatz& satz, Feld feld) {
    const FeldBytes b = feldBytes(satz, feld);
    return cp1252::decode(b.daten, b.laenge);
}

SatzTexte satzTexte(const TSatz& satz) {
    SatzTexte t;
    for (std::size_t i = 0; i < FeldAnzahl; ++i)
        t[i] = feldText(satz, static_cast<Feld>(i));
    return t;
}

bool setzeFeld(TSatz& satz, Feld feld, const QString& text) {
    const FeldBereich b = FeldBereiche[static_cast<std::size_t>(feld)];
    // Cut before encoding, so an unencodable character past the capacity cannot fail the call.
    // Windows-1252 takes one byte per character, so the result fits.
    const cp1252::Kodiert k = cp1252::encode(text.left(static_cast<qsizetype>(b.kapazitaet)));
    if (!k.ok())
        return false;
    char* start = reinterpret_cast<char*>(&satz) + b.offset;
    const auto n = static_cast<std::size_t>(k.bytes.size());
    start[0] = static_cast<char>(n);
    std::memcpy(start + 1, k.bytes.constData(), n);
    // With capacity 10 and 3 bytes of text, the length byte is 3 and 7 zeros overwrite what a
    // longer earlier text left.
    std::memset(start + 1 + n, 0, b.kapazitaet - n);
    return true;
}

QString zeilenZurAnzeige(const QString& gespeichert) {
    QString t = gespeichert;
    // Pairs go first; otherwise the next step would turn CR LF into two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QString zeilenZumSpeichern(const QString& angezeigt) {
    // Reducing to LF first keeps an existing CR LF from becoming CR CR LF, so repeated calls
    // change nothing.
    QString t = zeilenZurAnzeige(angezeigt);
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

QString einzeilig(const QString& text) {
    static const QRegularExpression trenner(QStringLiteral("\\r\\n|[\\r\\n\\t]"));
    QString t = text;
    return t.replace(trenner, QStringLiteral(" "));
}

QString wieImFormular(Feld feld, const QString& text) {
    return feld == Feld::Beschreibung ? zeilenZumSpeichern(text) : einzeilig(text);
}

qsizetype gespeicherteLaenge(const QString& angezeigt) {
    // Expects LF breaks only: "a\nb" gives 3 + 1 = 4.
    return angezeigt.size() + angezeigt.count(QLatin1Char('\n'));
}

QString feldName(Feld feld) {
    switch (feld) {
    case Feld::Kategorie:
        return QStringLiteral("Kategorie");
    case Feld::Objekt:
        return QStringLiteral("Objekt");
    case Feld::Beschreibung:
        return QStringLiteral("Beschreibung");
    case Feld::Verwendung:
        return QStringLiteral("Verwendung");
    case Feld::Zustand:
        return QStringLiteral("Zustand");
    case Feld::LagerOrt:
        return QStringLiteral("Lagerort");
    case Feld::Preis:
        return QStringLiteral("Preis");
    case Feld::Datum:
        return QStringLiteral("Datum");
    }
    return {};
}
