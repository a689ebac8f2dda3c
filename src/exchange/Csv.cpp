/*
 * Converts between CSV text and rows of fields. For writing, satzZeile() turns a record's
 * Windows-1252 bytes straight into UTF-8, while zeile() and feld() do the same job for QStrings;
 * for reading, lesen() decodes the bytes, picks the separator from the first line and splits the
 * text. The two writers must guard and quote alike, and ohneFormelSchutz() takes back the guard
 * they add. zeilenZaehlen() walks the bytes by the rules of lesen() without building rows, so a
 * change to one belongs in the other.
 */
#include "Csv.h"

#include "datafile/Cp1252.h"
#include "datafile/TSatz.h"

#include <array>
#include <cstdio>

#include <QByteArrayView>
#include <QStringDecoder>

namespace csv {

namespace {

bool istFormelZeichen(QChar c) {
    return QStringLiteral("=+-@\t\r").contains(c);
}

// The apostrophe itself is guarded too, so that a text that begins with one comes back whole.
bool brauchtSchutz(QChar c) {
    return istFormelZeichen(c) || c == QLatin1Char('\'');
}

// The offset of the first byte that breaks UTF-8, or -1; `mehrbyte` tells whether the bytes
// hold a valid character of several bytes anywhere.
qsizetype ersterUtf8Fehler(const QByteArray& b, bool& mehrbyte) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    mehrbyte = false;
    qsizetype erster = -1;
    // Goes on after the first error, because mehrbyte must cover the whole text: dekodieren() uses
    // it to tell a damaged UTF-8 table from a Windows-1252 one.
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // folge stays -1 for a stray continuation byte, for C0 and C1, which could only start
        // overlong forms, and for F5 and above, past U+10FFFF. min and max narrow the second byte
        // only.
        int folge = -1;
        unsigned char min = 0x80;
        unsigned char max = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            folge = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            folge = 2;
            min = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
            max = c == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            folge = 3;
            min = c == 0xF0 ? 0x90 : 0x80;
            max = c == 0xF4 ? 0x8F : 0xBF;
        }
        // i + folge is the last byte of the sequence, so one cut off by the end of the data counts
        // as an error.
        bool gueltig = folge > 0 && i + folge < n;
        for (int k = 1; gueltig && k <= folge; ++k) {
            const unsigned char f = p[i + k];
            gueltig = f >= (k == 1 ? min : 0x80) && f <= (k == 1 ? max : 0xBF);
        }
        if (gueltig) {
            mehrbyte = true;
            i += folge + 1;
        } else {
            if (erster < 0)
                erster = i;
            ++i;
        }
    }
    return erster;
}

QString dekodieren(const QByteArray& bytes, Tabelle& t) {
    QByteArray b = bytes;
    const bool bom = b.startsWith("\xEF\xBB\xBF");
    if (bom)
        b.remove(0, 3);
    bool mehrbyte = false;
    const qsizetype fehler = ersterUtf8Fehler(b, mehrbyte);
    if (fehler < 0)
        return QString::fromUtf8(b);
    if (bom || mehrbyte) {
        t.ungueltigesUtf8 = 1 + b.first(fehler).count('\n');
        return {};
    }
    t.utf8 = false;
    return cp1252::decode(b);
}

char16_t zeichen(QChar c) {
    return c.unicode();
}
char16_t zeichen(char c) {
    return char16_t(static_cast<unsigned char>(c));
}

// Text or bytes: only ASCII characters count.
template <typename Text> QChar trennerErkennen(const Text& text) {
    int semikolon = 0;
    int komma = 0;
    int tab = 0;
    bool inQuotes = false;
    for (const auto z : text) {
        const char16_t c = zeichen(z);
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == u'\n' || c == u'\r'))
            break;
        else if (!inQuotes && c == u';')
            ++semikolon;
        else if (!inQuotes && c == u',')
            ++komma;
        else if (!inQuotes && c == u'\t')
            ++tab;
    }
    // Tab must beat both others and comma must beat the semicolon, so "a;b,c", with one of each,
    // splits at the semicolon, as does a header of a single column.
    if (tab > semikolon && tab > komma)
        return QLatin1Char('\t');
    if (komma > semikolon)
        return QLatin1Char(',');
    return QLatin1Char(';');
}

} // namespace

QString feld(const QString& text) {
    QString t = text;
    // The guard goes in before the quoting, so it ends up inside the quotes: =1;2 becomes "'=1;2".
    if (!t.isEmpty() && brauchtSchutz(t.front()))
        t.prepend(QLatin1Char('\''));
    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) ||
        t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'))) {
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}

namespace {

// Each Windows-1252 byte as its UTF-8 bytes (at most three).
struct Utf8Tafel {
    // Entry 0 holds the length and entries 1 to 3 the bytes: 0xE4 is stored as 2, 0xC3, 0xA4, 0.
    std::array<std::array<char, 4>, 256> bytes{};
    Utf8Tafel() {
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QByteArray u = cp1252::decode(&c, 1).toUtf8();
            bytes[std::size_t(b)][0] = char(u.size());
            for (qsizetype i = 0; i < u.size(); ++i)
                bytes[std::size_t(b)][std::size_t(i) + 1] = u.at(i);
        }
    }
};

// Writes one field at `z`, which has room for the worst case; returns the end.
char* feldAusBytes(const char* p, std::size_t n, char* z) {
    static const Utf8Tafel tafel;
    bool quoten = false;
    for (std::size_t i = 0; i < n && !quoten; ++i)
        quoten = p[i] == ';' || p[i] == '"' || p[i] == '\n' || p[i] == '\r';
    if (quoten)
        *z++ = '"';
    if (n > 0 && brauchtSchutz(QLatin1Char(p[0])))
        *z++ = '\'';
    for (std::size_t i = 0; i < n; ++i) {
        const auto& u = tafel.bytes[static_cast<unsigned char>(p[i])];
        // Copies three bytes every time, with no branch on the length, and moves on by the real
        // length, so whatever is written next overwrites the surplus. This is why the target needs
        // spare room past the end of the text.
        z[0] = u[1];
        z[1] = u[2];
        z[2] = u[3];
        z += u[0];
        if (p[i] == '"')
            *z++ = '"';
    }
    if (quoten)
        *z++ = '"';
    return z;
}

} // namespace

void satzZeile(std::uint32_t nummer, const char* satz, QByteArray& aus) {
    // Every byte may take three (UTF-8) or two (a doubled quote), plus quotes and separators.
    constexpr qsizetype groesstes = qsizetype(SatzGroesse) * 3 + 64;
    const qsizetype alt = aus.size();
    // The 64 covers 10 digits, 8 separators, 16 quotes, 8 apostrophes and 2 bytes for CR LF, 44 in
    // all, and leaves room for the surplus bytes of feldAusBytes().
    aus.resize(alt + groesstes);
    char* anfang = aus.data() + alt;
    char* z = anfang + std::snprintf(anfang, 16, "%u", nummer);
    for (std::size_t f = 0; f < FeldAnzahl; ++f) {
        *z++ = ';';
        const FeldBytes b = feldBytes(satz, Feld(f));
        z = feldAusBytes(b.daten, b.laenge, z);
    }
    *z++ = '\r';
    *z++ = '\n';
    // Drops the unused part; what stood before alt is kept, so lines can be collected in one
    // buffer.
    aus.resize(alt + (z - anfang));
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

QString ohneFormelSchutz(const QString& text) {
    // The apostrophe goes only where feld() would have put one: '=1 becomes =1 and ''a becomes 'a,
    // but a plain 'a stays as it is.
    if (text.size() >= 2 && text.front() == QLatin1Char('\'') && brauchtSchutz(text.at(1)))
        return text.mid(1);
    return text;
}

Tabelle lesen(const QByteArray& bytes) {
    Tabelle t;
    const QString text = dekodieren(bytes, t);
    if (t.ungueltigesUtf8 > 0)
        return t;
    t.trenner = trennerErkennen(text);
    qsizetype zeilenNummer = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // The row keeps the number of the line it starts on, even if a quoted field runs over
        // several.
        Tabelle::Zeile z{zeilenNummer, {}};
        QString f;
        bool zeilenEnde = false;
        bool leer = true;
        while (i < n && !zeilenEnde) {
            const QChar c = text.at(i);
            // A quote opens a quoted field only while the field is empty; in 5" it is plain text.
            if (c == QLatin1Char('"') && f.isEmpty()) {
                // A quoted field, up to the quote that is not doubled.
                const qsizetype beginn = zeilenNummer;
                ++i;
                bool zu = false;
                while (i < n) {
                    const QChar q = text.at(i);
                    if (q == QLatin1Char('"')) {
                        if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                            f += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        zu = true;
                        break;
                    }
                    if (q == QLatin1Char('\n'))
                        ++zeilenNummer;
                    f += q;
                    ++i;
                }
                leer = false;
                if (!zu) {
                    t.offenesAnfuehrungszeichen = beginn;
                    return t;
                }
                // Anything between the closing quote and the separator is kept as text.
                continue;
            }
            if (c == t.trenner) {
                z.felder << f;
                f.clear();
                leer = false;
                ++i;
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                ++i;
                if (c == QLatin1Char('\r') && i < n && text.at(i) == QLatin1Char('\n'))
                    ++i;
                ++zeilenNummer;
                zeilenEnde = true;
            } else {
                f += c;
                leer = false;
                ++i;
            }
        }
        // A separator, a quote or any other character clears leer, so with semicolons a line of
        // just ; is a row of two empty fields and a line of just "" a row of one, while a blank
        // line adds nothing.
        if (leer && f.isEmpty())
            continue; // an empty line
        z.felder << f;
        t.zeilen.push_back(std::move(z));
    }
    return t;
}

qsizetype zeilenZaehlen(const QByteArray& bytes, qsizetype grenze) {
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    // Counting works on raw bytes because a quote, a separator or a line end never occurs inside a
    // multi-byte UTF-8 character, and Windows-1252 keeps ASCII in place.
    const char trenner = char(trennerErkennen(QByteArrayView(bytes).sliced(bom ? 3 : 0)).unicode());
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = bom ? 3 : 0;
    // The loop stops once this passes grenze, so the result is at most grenze + 1, enough to tell
    // that there are too many.
    qsizetype zeilen = 0;
    // The same steps as lesen(), keeping only whether the field and the line hold anything.
    while (i < n && zeilen <= grenze) {
        bool feldLeer = true;
        bool leer = true;
        bool zeilenEndeErreicht = false;
        while (i < n && !zeilenEndeErreicht) {
            const char c = p[i];
            if (c == '"' && feldLeer) {
                ++i;
                bool zu = false;
                while (i < n) {
                    if (p[i] == '"') {
                        if (i + 1 < n && p[i + 1] == '"') {
                            feldLeer = false;
                            i += 2;
                            continue;
                        }
                        ++i;
                        zu = true;
                        break;
                    }
                    feldLeer = false;
                    ++i;
                }
                leer = false;
                if (!zu)
                    return zeilen; // lesen() stops here too, keeping the rows before
                continue;
            }
            if (c == trenner) {
                feldLeer = true;
                leer = false;
                ++i;
            } else if (c == '\r' || c == '\n') {
                ++i;
                if (c == '\r' && i < n && p[i] == '\n')
                    ++i;
                zeilenEndeErreicht = true;
            } else {
                feldLeer = false;
                leer = false;
                ++i;
            }
        }
        if (!(leer && feldLeer))
            ++zeilen;
    }
    return zeilen;
}

} // namespace csv
