/*
 * Runs one orv-kartei command per process. ausfuehren hands the arguments to befehlMitAusgabe,
 * befehlAusfuehren picks the handler by the first word, and the handler returns an exit code. Most
 * handlers fill an Aufruf through vorbereiten, point a Kartei at the data file and print through
 * Ausgabe, while messages go through meldung to the error output. Errors travel as exceptions to
 * befehlMitAusgabe, which words them and chooses the code. File-wide variables such as
 * ausgabeFehler and geaendert carry what that last step needs, so a handler that changes the file
 * calls dateiGeaendert after the write and before it prints.
 */
#include "Befehle.h"

#include "catalogue/Preis.h"
#include "datafile/Cp1252.h"
#include "datafile/DateiBefehle.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"
#include "datafile/Sicherungen.h"
#include "editing/Auswertung.h"
#include "editing/Kartei.h"
#include "exchange/Austausch.h"
#include "exchange/Csv.h"
#include "inventur/Inventur.h"
#include "reports/Bericht.h"

#include <QCollator>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kartei_cli {
namespace {

// Stands for the whole file. einlesen and summe fall back to it when no selection option is given,
// and geloeschte, wiederherstellen and a selection by --nr read with it because they start from
// all records.
const QString Alles = QStringLiteral("Alles");

// A record as a compact JSON object, written straight from its bytes: a list of millions of
// records must not cost a document object each, nor an append call per byte. The keys in
// alphabetical order, as scripts written against earlier versions saw them.
namespace json {

// What each Windows-1252 byte becomes inside a JSON string: its UTF-8 bytes, a backslash
// escape, or \u00XX for the other control characters. At most six bytes.
struct Tafel {
    std::array<std::array<char, 7>, 256> bytes{}; // [0] the length, then the bytes
    Tafel() {
        // The branches are tried from the top, so their order matters: bytes from 0x80 go through
        // the code page first, then the two characters JSON must escape, then plain ASCII, and
        // what remains lies below 0x20. DEL (0x7f) passes unchanged, since JSON demands escapes
        // for control characters below 0x20.
        for (int b = 0; b < 256; ++b) {
            auto& z = bytes[std::size_t(b)];
            QByteArray u;
            if (b >= 0x80) {
                const char c = static_cast<char>(b);
                u = cp1252::decode(&c, 1).toUtf8();
            } else if (b == '"' || b == '\\') {
                u = QByteArray("\\") + char(b);
            } else if (b >= 0x20) {
                u = QByteArray(1, char(b));
            } else if (b >= 8 && b <= 13 && b != 11) {
                static constexpr char kurz[] = "btn\0fr";
                u = QByteArray("\\") + kurz[b - 8];
            } else {
                char e[8];
                std::snprintf(e, sizeof e, "\\u%04x", b);
                u = e;
            }
            z[0] = char(u.size());
            for (qsizetype i = 0; i < u.size(); ++i)
                z[std::size_t(i) + 1] = u.at(i);
        }
    }
};

// Writes `n` bytes of a key or punctuation at `z`; returns the end.
template <std::size_t N> char* wort(char* z, const char (&text)[N]) {
    // N counts the literal's terminating null as well, so N - 1 bytes are copied and z moves by
    // the same amount. The length is known at compile time, which spares a strlen for each key of
    // each record.
    std::memcpy(z, text, N - 1);
    return z + N - 1;
}

// Writes the field's text as a JSON string at `z`, which has room for the worst case.
char* feld(char* z, const char* satz, Feld f) {
    // Built on the first call and read afterwards. The language guarantees that the initialisation
    // of a local static runs once, and at namespace scope the table would be built for commands
    // that print no JSON too.
    static const Tafel tafel;
    const FeldBytes b = feldBytes(satz, f);
    *z++ = '"';
    for (std::size_t i = 0; i < b.laenge; ++i) {
        const auto& u = tafel.bytes[static_cast<unsigned char>(b.daten[i])];
        // Six bytes copied whatever the length: a fixed copy, then the end moved.
        std::memcpy(z, u.data() + 1, 6);
        // u[0] holds a length from 1 to 6. After a one-byte letter the copy has left five surplus
        // bytes behind z; the next write covers them, and the resize at the end of jsonSatz cuts
        // off the last ones.
        z += u[0];
    }
    *z++ = '"';
    return z;
}

} // namespace json

// Appends to `aus` and leaves what it already holds. The buffer is grown once to the worst case,
// filled through a raw pointer and cut back to what was written, so nothing in between checks for
// room: a key or field added here must still fit into `groesstes`.
void jsonSatz(std::uint32_t nummer, const TSatz& satz, QByteArray& aus) {
    // Every byte may take six (\u001b), plus the keys, the number and the punctuation.
    constexpr qsizetype groesstes = qsizetype(SatzGroesse) * 6 + 256;
    const qsizetype alt = aus.size();
    // The 256 spare bytes cover the fixed parts: the nine keys with their punctuation take 100
    // bytes, the quotes of eight fields 16, the number at most 10 and the closing brace 1,
    // together 127. The rest also takes in the up to five surplus bytes of the last field's fixed
    // copy.
    aus.resize(alt + groesstes);
    // Taken after the resize, because growing may move the array and would leave an earlier
    // pointer dangling. Nothing may append to `aus` until the final resize, for the same reason.
    char* const anfang = aus.data() + alt;
    const char* s = reinterpret_cast<const char*>(&satz);
    char* z = anfang;
    z = json::wort(z, "{\"beschreibung\":");
    z = json::feld(z, s, Feld::Beschreibung);
    z = json::wort(z, ",\"datum\":");
    z = json::feld(z, s, Feld::Datum);
    z = json::wort(z, ",\"kategorie\":");
    z = json::feld(z, s, Feld::Kategorie);
    z = json::wort(z, ",\"lagerort\":");
    z = json::feld(z, s, Feld::LagerOrt);
    z = json::wort(z, ",\"nr\":");
    // The largest 32-bit number has ten digits, so 16 bytes suffice and snprintf returns the count
    // it really wrote. The null it adds is overwritten by the next key.
    z += std::snprintf(z, 16, "%u", nummer);
    z = json::wort(z, ",\"objekt\":");
    z = json::feld(z, s, Feld::Objekt);
    z = json::wort(z, ",\"preis\":");
    z = json::feld(z, s, Feld::Preis);
    z = json::wort(z, ",\"verwendung\":");
    z = json::feld(z, s, Feld::Verwendung);
    z = json::wort(z, ",\"zustand\":");
    z = json::feld(z, s, Feld::Zustand);
    *z++ = '}';
    // z - anfang is the length of this record's text. Cutting back to alt plus that length drops
    // the unused room; without it the output would carry the leftover bytes of the worst-case
    // size.
    aus.resize(alt + (z - anfang));
}

// A record as a line of the text list, written straight from its bytes: the number, then each
// field after a tab, its line breaks (CR LF, CR or LF) as " / " and every other control
// character as a blank, so that a field can neither add a column nor steer the terminal.
namespace text {

// What each Windows-1252 byte shows as, in UTF-8: at most three bytes.
struct Tafel {
    // The same layout as the JSON table, one length byte and then the text, but with three bytes
    // of room, because a character of this code page needs at most three in UTF-8: the euro sign
    // is E2 82 AC.
    std::array<std::array<char, 4>, 256> bytes{}; // [0] the length, then the bytes
    Tafel() {
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const QString z = cp1252::decode(&c, 1);
            const char16_t u = z.at(0).unicode();
            // The test runs on the decoded character and not on the byte, since bytes from 0x80 to
            // 0x9f are printable in Windows-1252: 0x80 is the euro sign and stays. A byte that
            // decodes into the control range 0x7f to 0x9f becomes a blank like those below 0x20.
            const QByteArray utf8 =
                u < 0x20 || (u >= 0x7f && u < 0xa0) ? QByteArray(" ") : z.toUtf8();
            auto& e = bytes[std::size_t(b)];
            e[0] = char(utf8.size());
            for (qsizetype i = 0; i < utf8.size(); ++i)
                e[std::size_t(i) + 1] = utf8.at(i);
        }
    }
};

// Line breaks are handled before the table is asked, because the table turns CR and LF into blanks
// like other control characters. A text of "a", CR, LF, "b" comes out as "a / b".
char* feld(char* z, const char* satz, Feld f) {
    static const Tafel tafel;
    const FeldBytes b = feldBytes(satz, f);
    for (std::size_t i = 0; i < b.laenge; ++i) {
        const char c = b.daten[i];
        if (c == '\r' || c == '\n') {
            // A CR followed by an LF counts as one break: the index steps over the LF, so that " /
            // " appears once. The bounds check comes first, as a CR may be the field's last byte.
            if (c == '\r' && i + 1 < b.laenge && b.daten[i + 1] == '\n')
                ++i;
            std::memcpy(z, " / ", 3);
            z += 3;
            continue;
        }
        const auto& u = tafel.bytes[static_cast<unsigned char>(c)];
        // Copies three bytes whatever the length and then moves z by the true one, as the JSON
        // writer does with six. The surplus is covered by the next write or cut off in textZeile.
        std::memcpy(z, u.data() + 1, 3);
        z += u[0];
    }
    return z;
}

} // namespace text

// Works like jsonSatz: grow `aus` to the worst case, write through a pointer, cut back. The fields
// follow in the order of the Feld values, each after a tab, so the columns of the text list follow
// the enum and move with it.
void textZeile(std::uint32_t nummer, const TSatz& satz, QByteArray& aus) {
    // Every byte may take three, plus the number, the tabs and the line end.
    constexpr qsizetype groesstes = qsizetype(SatzGroesse) * 3 + 32;
    const qsizetype alt = aus.size();
    // The 32 spare bytes hold up to ten digits, a tab for each of the eight fields and the line
    // feed, 19 in all. A single CR or LF grows to the three bytes of " / ", so the factor of three
    // covers line breaks as well.
    aus.resize(alt + groesstes);
    char* const anfang = aus.data() + alt;
    const char* s = reinterpret_cast<const char*>(&satz);
    char* z = anfang + std::snprintf(anfang, 16, "%u", nummer);
    for (std::size_t f = 0; f < FeldAnzahl; ++f) {
        *z++ = '\t';
        z = text::feld(z, s, Feld(f));
    }
    *z++ = '\n';
    aus.resize(alt + (z - anfang));
}

// German words for the error numbers a user meets at the shell; empty for the others.
QString fehlerWorte(int nummer) {
    // An empty result is the caller's cue to fall back on something else, mostly the bare number,
    // so a case must not be added with an empty text. Errors a user cannot tell apart, such as
    // EACCES and EPERM, share one wording.
    switch (nummer) {
    case ENOSPC:
        return QStringLiteral("kein Platz mehr auf dem Datenträger");
    case EDQUOT:
        return QStringLiteral("Speicherkontingent erschöpft");
    case EBADF:
        return QStringLiteral("die Ausgabe ist geschlossen");
    case EPIPE:
        return QStringLiteral("der Empfänger hat die Ausgabe geschlossen");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler des Datenträgers");
    case EISDIR:
        return QStringLiteral("ist ein Ordner");
    case ELOOP:
        return QStringLiteral("zu viele symbolische Verknüpfungen (eine Schleife?)");
    case ESPIPE:
        return QStringLiteral("keine reguläre Datei");
    case ENAMETOOLONG:
        return QStringLiteral("Dateiname zu lang");
    case EFBIG:
        return QStringLiteral("Datei zu groß");
    case EOVERFLOW:
        return QStringLiteral("Datei zu groß für dieses System");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("kein solches Gerät");
    case ETXTBSY:
    case EBUSY:
        return QStringLiteral("die Datei ist belegt");
    case EEXIST:
        return QStringLiteral("die Datei existiert bereits");
    case EXDEV:
        return QStringLiteral("die Datei liegt auf einem anderen Dateisystem");
    case ESTALE:
        return QStringLiteral("die Datei ist auf dem Netzlaufwerk nicht mehr gültig");
    case EINVAL:
        return QStringLiteral("ungültiger Aufruf des Systems");
    case EROFS:
        return QStringLiteral("das Dateisystem ist schreibgeschützt");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert");
    default:
        return {};
    }
}

// The message of an error for the shell: the channel's numbered fallback ("E/A-Fehler 21")
// said in words where there are some.
QString meldungFuerShell(const OrvFehler& e) {
    // Null when the exception is no EAFehler. Each test below asks for `ea` first, so other errors
    // reach the last line and come out with their own message.
    const auto* ea = dynamic_cast<const EAFehler*>(&e);
    // A message equal to the numbered fallback tells that the channel had no words for this code.
    // The code is then looked up as a system error number; "E/A-Fehler 21" (EISDIR on Linux)
    // becomes "Ist ein Ordner", its first letter raised because the table's words start small.
    if (ea && e.meldung() == QStringLiteral("E/A-Fehler %1").arg(ea->code())) {
        if (const QString w = fehlerWorte(ea->code()); !w.isEmpty())
            return w.at(0).toUpper() + w.mid(1);
    }
    // The channel's word for a path whose folder is missing does not say which part is wrong.
    if (ea && !ea->pfad().isEmpty() && ea->code() == ea::UngueltigerDateiname &&
        e.meldung() == EAFehler::meldungFuer(ea->code())) {
        // Comparing the message with meldungFuer first keeps a text that was worded for its
        // occasion from being replaced. The folder is tested here and now: if it exists, the name
        // itself is at fault, and the branch below adds the path without speaking of a folder.
        const QString ordner = QFileInfo(ea->pfad()).path();
        if (!QFileInfo(ordner).isDir())
            return e.meldung() + QStringLiteral(": ") + ea->pfad() +
                   QStringLiteral(" (der Ordner ") + ordner + QStringLiteral(" existiert nicht)");
    }
    // A script names several files; the one refused or missing is said.
    if (ea && !ea->pfad().isEmpty() && e.meldung() == EAFehler::meldungFuer(ea->code()) &&
        (ea->code() == ea::ZugriffVerweigert || ea->code() == ea::DateiNichtGefunden ||
         ea->code() == ea::UngueltigerDateiname))
        return e.meldung() + QStringLiteral(": ") + ea->pfad();
    return e.meldung();
}

// Control characters of a text shown on a terminal: an escape sequence in a field must not
// recolour or rewrite the user's screen, and a tab must not add a column.
QString anzeige(QString text) {
    // Covers the control characters below 0x20 and the range 0x7f to 0x9f, which holds DEL and the
    // one-character forms of terminal sequences. Replacing them by blanks keeps the text's length.
    // A line break becomes a blank too, so text meant to keep its lines has to go through
    // anzeigeZeilen.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            c = QLatin1Char(' ');
    }
    return text;
}

// The same for a message, keeping its line breaks.
QString anzeigeZeilen(const QString& text) {
    // Splitting at the line feeds first is what saves them; anzeige on the whole text would blank
    // them out. A CR left at the end of a piece becomes a blank.
    QStringList zeilen = text.split(QLatin1Char('\n'));
    for (QString& z : zeilen)
        z = anzeige(z);
    return zeilen.join(QLatin1Char('\n'));
}

// The first error that writing to the standard output met, 0 while none did.
int ausgabeFehler = 0;

// Output in large pieces: a list of a million records streams without a write per line.
// A failed write to the standard output ends the command (exit code 2): a listing cut short
// by a full disk must never look like a whole one.
class Ausgabe {
public:
    // Room beyond the threshold lets a record of ordinary size push the buffer past Stueck without
    // a new allocation. Output is handed on after an append has crossed the threshold, so the
    // buffer may exceed it by what was appended last.
    explicit Ausgabe(std::FILE* ziel) : m_ziel(ziel) { m_puffer.reserve(Stueck + 4096); }
    // Into a temporary file that holds the output until it can be sent; its failures end the
    // command with `meldung`.
    Ausgabe(std::FILE* ziel, QString meldung) : Ausgabe(ziel) {
        m_zwischenMeldung = std::move(meldung);
    }
    // An exception must not leave a destructor, which the language treats as noexcept and would
    // answer by ending the process. For the standard output the error stays in ausgabeFehler,
    // where befehlMitAusgabe finds it. Code that must react to a failed write at once therefore
    // calls leeren itself before the object goes away.
    ~Ausgabe() {
        try {
            leeren();
        } catch (const OrvFehler&) {
            // Noted in ausgabeFehler; reported when the command ends.
        }
    }
    // Two copies would hold the same unsent bytes and write them twice, once from each destructor.
    Ausgabe(const Ausgabe&) = delete;
    Ausgabe& operator=(const Ausgabe&) = delete;
    Ausgabe& operator<<(const QString& text) {
        m_puffer += text.toUtf8();
        if (m_puffer.size() > Stueck)
            leeren();
        return *this;
    }
    void roh(const char* daten, std::size_t n) {
        m_puffer.append(daten, qsizetype(n));
        if (m_puffer.size() > Stueck)
            leeren();
    }
    // A record's CSV row, bytes straight to the output.
    void zeile(std::uint32_t nummer, const TSatz& satz) {
        csv::satzZeile(nummer, reinterpret_cast<const char*>(&satz), m_puffer);
        if (m_puffer.size() > Stueck)
            leeren();
    }
    // A record as a line of the text list.
    void text(std::uint32_t nummer, const TSatz& satz) {
        textZeile(nummer, satz, m_puffer);
        if (m_puffer.size() > Stueck)
            leeren();
    }
    // A record as JSON, after `trenner`.
    void json(const char* trenner, std::uint32_t nummer, const TSatz& satz) {
        // The separator goes into the buffer together with the record, so a flush, which comes
        // after both, does not fall between them.
        m_puffer += trenner;
        jsonSatz(nummer, satz, m_puffer);
        if (m_puffer.size() > Stueck)
            leeren();
    }
    // Empties the buffer into the stream and the stream into the system, and throws if either
    // fails, provided the stream is the standard output or a temporary file with its own message.
    // For the error output neither applies, so a failed write there ends quietly: there would be
    // no place left to report it.
    void leeren() {
        const bool standard = m_ziel == stdout;
        // Once the standard output has failed, more data would leave a gap in it. The buffer is
        // dropped before the throw, so that the destructor finds it empty and does not try to send
        // it.
        if (standard && ausgabeFehler != 0) {
            m_puffer.resize(0);
            throw OrvFehler(ausgabeMeldung());
        }
        // Cleared first, so that a value left by an earlier call is not taken for the cause. Where
        // a write fails without setting errno, the places below use EIO, which also keeps
        // ausgabeFehler from being 0 after a failure.
        errno = 0;
        bool ok = true;
        if (!m_puffer.isEmpty())
            ok = std::fwrite(m_puffer.constData(), 1, std::size_t(m_puffer.size()), m_ziel) ==
                 std::size_t(m_puffer.size());
        // fflush stands on the left of && so that it runs even after a short write. Its failure
        // counts just like that of fwrite, because a full disk often shows itself only when the
        // stream's own buffer is handed over.
        ok = std::fflush(m_ziel) == 0 && ok;
        m_puffer.resize(0); // keeps the buffer: no new one for every piece
        // The message is set only for the temporary file. Its failure does not touch
        // ausgabeFehler: the standard output itself is still intact, and the caller reports the
        // thrown text alone.
        if (!ok && !m_zwischenMeldung.isEmpty()) {
            const QString w = fehlerWorte(errno != 0 ? errno : EIO);
            throw OrvFehler(m_zwischenMeldung +
                            (w.isEmpty() ? QString() : QStringLiteral(": ") + w));
        }
        if (!ok && standard) {
            ausgabeFehler = errno != 0 ? errno : EIO;
            throw OrvFehler(ausgabeMeldung());
        }
    }

    // Reads the file-wide ausgabeFehler and not a member, so befehlMitAusgabe can ask for the text
    // when no Ausgabe exists any more. Meaningful after a failure; an error number without German
    // words is shown as "Fehler" and the number.
    static QString ausgabeMeldung() {
        const QString w = fehlerWorte(ausgabeFehler);
        return QStringLiteral("Die Ausgabe konnte nicht geschrieben werden: ") +
               (w.isEmpty() ? QStringLiteral("Fehler %1").arg(ausgabeFehler) : w);
    }

private:
    static constexpr qsizetype Stueck = 1 << 16; // what a pipe holds
    std::FILE* m_ziel;
    QByteArray m_puffer;
    QString m_zwischenMeldung;
};

// The shorter wording for a command that has already changed the file: befehlMitAusgabe puts it
// after the sentence about the change, where a complete message of its own would read as a second
// error.
QString ausgabeNichtMoeglich() {
    const QString w = fehlerWorte(ausgabeFehler);
    return QStringLiteral("Ausgabe nicht möglich: ") +
           (w.isEmpty() ? QStringLiteral("Fehler %1").arg(ausgabeFehler) : w);
}

// An unnamed temporary file, gone with the process however it ends; null when none can be made.
std::FILE* zwischenDatei() {
    const QByteArray ordner = QFile::encodeName(QDir::tempPath());
    // O_TMPFILE creates a file without a name, so no other process can open it by path and nothing
    // has to be removed later. Not every file system supports it, and the branch below then makes
    // a named file.
    int fd = ::open(ordner.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        QByteArray name = ordner + "/orv-kartei.XXXXXX";
        // mkstemp replaces the six X in the array by the name it chose, which is why it gets the
        // writable data(). Unlinking at once removes the name while the open descriptor keeps the
        // contents alive until it is closed.
        fd = ::mkstemp(name.data());
        if (fd >= 0)
            ::unlink(name.constData());
    }
    if (fd < 0)
        return nullptr;
    // "w+" allows reading back what was written; fdopen does not truncate, and the file is empty
    // anyway. On success the stream owns the descriptor and fclose closes it. On failure it still
    // belongs to this function and is closed here.
    std::FILE* f = ::fdopen(fd, "w+");
    if (!f)
        ::close(fd);
    return f;
}

// True when writing to the standard output can wait for somebody else (a pipe, a terminal): a
// regular file never makes a writer wait for a reader.
bool ausgabeKannWarten() {
    struct stat st {};
    // A failed fstat counts as "can wait". The list then takes the way through the temporary file,
    // which costs time but does not hold the data file's lock while a reader is slow.
    return ::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode);
}

// What a command changed, once it did ("Datei inv.orb geändert"): a failure after that point,
// of the output above all, must never read as if nothing had been written.
QString geaendert;

// Called after the write has succeeded and before any output. befehlMitAusgabe tests `geaendert`
// for being empty, and a text in it turns a later failure from Fehler into GeaendertMitFehler.
// With `was` the text reads "Datei inv.orb: komprimiert", without it "Datei inv.orb geändert".
void dateiGeaendert(const QString& datei, const QString& was = {}) {
    geaendert = QStringLiteral("Datei ") + datei +
                (was.isEmpty() ? QStringLiteral(" geändert") : QStringLiteral(": ") + was);
}

// Set once the error output turned out to be the data file: no message may go there.
bool fehlerausgabeGesperrt = false;

// The files of the command being run, for a message that must name them.
QString aufrufDatei;
// The second argument, which is an output file for export but a record number or a copy's name
// elsewhere. vorbereiten fills both names; they live outside the Aufruf because that object is
// already destroyed when an exception reaches befehlMitAusgabe.
QString aufrufZiel;

// A full disk, said the way the copies say it: where, and what was left as it was. The
// channel's bare "Zu wenig Speicherplatz" names neither. Empty for other errors and for
// commands that write nothing.
QString vollMeldung(const QString& befehl, const OrvFehler& e) {
    // Applies to the channel's standard text for a full disk. A message worded elsewhere, such as
    // one that names its own file, fails the comparison and stays as it is, since the empty result
    // makes the caller use meldungFuerShell.
    const auto* ea = dynamic_cast<const EAFehler*>(&e);
    if (!ea || ea->code() != ea::ZuWenigSpeicher ||
        e.meldung() != EAFehler::meldungFuer(ea::ZuWenigSpeicher))
        return {};
    // The commands for which "nicht verändert" is a true statement about the data file. That holds
    // because befehlMitAusgabe asks `geaendert` first and comes here only when no change has been
    // noted. A new writing command belongs in this list once it gives up on a full disk without
    // having altered the file.
    static const QStringList schreibend{
        QStringLiteral("hinzufuegen"),  QStringLiteral("reparieren"),
        QStringLiteral("komprimieren"), QStringLiteral("wiederherstellen"),
        QStringLiteral("import"),       QStringLiteral("setzen"),
        QStringLiteral("loeschen"),     QStringLiteral("zurueckholen")};
    const bool ausgabe = befehl == QStringLiteral("export");
    if (!ausgabe && !schreibend.contains(befehl))
        return {};
    const QString datei = ausgabe ? aufrufZiel : aufrufDatei;
    // The path inside the error is preferred, because the full disk may be another one than the
    // data file's: a work file or a copy can lie elsewhere. Its folder is named, made absolute so
    // that a relative argument still tells which disk is meant.
    const QString ort = QFileInfo(ea->pfad().isEmpty() ? datei : ea->pfad()).absolutePath();
    return QStringLiteral("kein Platz mehr auf dem Datenträger (") + ort + QStringLiteral("). ") +
           (ausgabe
                ? QString(datei + QStringLiteral(" nicht geschrieben."))
                : QString(QStringLiteral("Datei ") + datei + QStringLiteral(" nicht verändert.")));
}

// The way for messages to the error output: control characters are blanked, line breaks kept and a
// line feed added. The Ausgabe lives for this one message and flushes in its destructor, so the
// text is out before the caller goes on.
void meldung(const QString& text) {
    if (fehlerausgabeGesperrt)
        return;
    Ausgabe fehler(stderr);
    fehler << anzeigeZeilen(text) << QStringLiteral("\n");
}

// The command names here are a hand-kept counterpart of the table in befehlAusfuehren, and the
// exit codes one of the constants the handlers return. A change there has to be repeated here, as
// nothing ties the two together.
QString allgemeineHilfe() {
    return QStringLiteral(
        "Aufruf: orv-kartei BEFEHL [Optionen] DATEI\n"
        "Die Kartei von ORV auf der Kommandozeile: dieselbe Datei, dieselben Prüfungen und\n"
        "dieselbe Sicherheit wie im Fenster.\n"
        "\n"
        "Befehle:\n"
        "  liste DATEI         die gelisteten Sätze mit ihren Satznummern, in der Reihenfolge\n"
        "                      der Liste im Fenster\n"
        "  summe DATEI         die Summe der Preise, wie sie das Fenster zeigt; mit --nach je\n"
        "                      Kategorie oder Lagerort\n"
        "  hinzufuegen DATEI   einen Satz anhängen, mit den Prüfungen des Satzformulars und dem\n"
        "                      heutigen Datum\n"
        "  pruefen DATEI       die Datei prüfen: ganze Sätze, Längenbytes, gelöschte Sätze,\n"
        "                      nicht lesbare Preise; mit --inhalt die Sätze selbst: fehlende\n"
        "                      und zweifelhafte Angaben, Schreibweisen, mögliche Dubletten\n"
        "  reparieren DATEI    beheben, was pruefen findet und ohne Raten zu beheben ist\n"
        "  komprimieren DATEI  die als gelöscht markierten Sätze entfernen\n"
        "  geloeschte DATEI    die als gelöscht markierten Sätze, mit Vorschlägen für ihre "
        "Kategorie\n"
        "  wiederherstellen DATEI NR --kategorie K   einen gelöschten Satz zurückholen\n"
        "  export DATEI AUSGABE.csv   die gelisteten Sätze als Tabelle für Calc und Excel\n"
        "  import DATEI TABELLE.csv   die Zeilen einer Tabelle als neue Sätze anhängen\n"
        "  setzen DATEI AUSWAHL AENDERUNG... [--probe]   Kategorie, Lagerort oder Zustand\n"
        "                      vieler Sätze auf einmal setzen\n"
        "  loeschen DATEI AUSWAHL [--probe]   viele Sätze auf einmal als gelöscht markieren\n"
        "  sicherungen DATEI   die Sicherungen der Datei, die neueste zuerst\n"
        "  sichern DATEI       jetzt eine Sicherung anlegen\n"
        "  zurueckholen DATEI KOPIE   die Datei durch eine ihrer Sicherungen ersetzen\n"
        "  inventur DATEI UMFANG --vorhanden LISTE.txt   Inventur aus einer Liste der\n"
        "                      vorgefundenen Sätze, mit Protokoll als PDF und Tabelle\n"
        "\n"
        "Hilfe zu einem Befehl: orv-kartei BEFEHL --help\n"
        "\n"
        "Rückgabewerte:\n"
        "  0  erledigt (pruefen: die Datei ist in Ordnung)\n"
        "  1  abgelehnt, oder pruefen hat Fehler (mit --inhalt: auch Befunde) gefunden\n"
        "  2  falscher Aufruf, die Datei konnte nicht gelesen oder geschrieben werden, oder\n"
        "     die Ausgabe konnte nicht (ganz) geschrieben werden\n"
        "  3  die Datei wurde geändert, doch danach scheiterte etwas, meist die Ausgabe; die\n"
        "     Fehlerausgabe sagt, was geändert ist\n"
        "\n"
        "Daten gehen als UTF-8 auf die Standardausgabe, Meldungen auf die Fehlerausgabe.\n");
}

// The parser's own complaints, which it words in English, in ours.
QString parserFehler(const QCommandLineParser& p) {
    // Unknown options are asked for first, since the parser holds them as a list and no text needs
    // to be taken apart. A one-letter name gets one dash, a longer one two, so "x" is shown as -x
    // and "foo" as --foo.
    if (!p.unknownOptionNames().isEmpty()) {
        QStringList namen;
        for (const QString& n : p.unknownOptionNames())
            namen << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        return (namen.size() == 1 ? QStringLiteral("unbekannte Option ")
                                  : QStringLiteral("unbekannte Optionen ")) +
               namen.join(QStringLiteral(", "));
    }
    // These patterns match Qt's English sentences: "Missing value after '--nr'." becomes "nach
    // --nr fehlt ein Wert". Should Qt word them differently or a translation be loaded, neither
    // pattern matches and the general sentence at the end is used.
    static const QRegularExpression fehlt(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression zuviel(QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    const QString text = p.errorText();
    if (const QRegularExpressionMatch m = fehlt.match(text); m.hasMatch())
        return QStringLiteral("nach ") + m.captured(1) + QStringLiteral(" fehlt ein Wert");
    if (const QRegularExpressionMatch m = zuviel.match(text); m.hasMatch())
        return m.captured(1) + QStringLiteral(" nimmt keinen Wert");
    return QStringLiteral("ungültiger Aufruf");
}

// The parser of one command: its options, --help, and one or two files; the help is ours, in
// German, with the command's name in the usage line.
struct Aufruf {
    QCommandLineParser parser;
    QString datei;
    QString zweite;
    // Kept beside the parser because hilfeText and the check for repeated options walk the options
    // one by one. The help option is not among them: hilfeText lists it itself, and giving it
    // twice is not refused.
    QList<QCommandLineOption> optionen;

    // Options have to be added through here. One added directly to the parser would work, but
    // would be absent from the help and could be given twice unnoticed.
    void optionenHinzu(const QList<QCommandLineOption>& neu) {
        parser.addOptions(neu);
        optionen += neu;
    }
};

// `zweite` carries name and description in one string, parted at the first blank: "NR die
// Satznummer" gives the argument NR with the description "die Satznummer". An empty string means
// the command takes just the data file.
QString hilfeText(const Aufruf& a, const QString& befehl, const QString& beschreibung,
                  const QString& zweite) {
    QList<QPair<QString, QString>> optionen{
        {QStringLiteral("-h, --help"), QStringLiteral("Diese Hilfe anzeigen.")}};
    for (const QCommandLineOption& o : a.optionen) {
        QStringList namen;
        for (const QString& n : o.names())
            namen << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString links = namen.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            links += QStringLiteral(" <") + o.valueName() + QLatin1Char('>');
        QString rechts = o.description();
        if (!o.defaultValues().isEmpty())
            rechts += QStringLiteral(" (Standard: ") +
                      o.defaultValues().join(QStringLiteral(", ")) + QLatin1Char(')');
        optionen.append({links, rechts});
    }
    QList<QPair<QString, QString>> argumente{
        {QStringLiteral("DATEI"), QStringLiteral("die Datendatei (.orb)")}};
    if (!zweite.isEmpty())
        argumente.append(
            {zweite.section(QLatin1Char(' '), 0, 0), zweite.section(QLatin1Char(' '), 1)});
    qsizetype breite = 0;
    // The width is taken over options and arguments together, so that the descriptions of both
    // blocks start in the same column, two blanks after the longest entry.
    for (const auto& [links, rechts] : optionen + argumente)
        breite = std::max(breite, links.size());
    const auto spalten = [breite](const QList<QPair<QString, QString>>& zeilen) {
        QString t;
        for (const auto& [links, rechts] : zeilen)
            t +=
                QStringLiteral("  ") + links.leftJustified(breite + 2) + rechts + QLatin1Char('\n');
        return t;
    };
    QString aufruf =
        QStringLiteral("Aufruf: orv-kartei ") + befehl + QStringLiteral(" [Optionen] DATEI");
    if (!zweite.isEmpty())
        aufruf += QLatin1Char(' ') + zweite.section(QLatin1Char(' '), 0, 0);
    return aufruf + QStringLiteral("\n") + beschreibung + QStringLiteral("\n\nOptionen:\n") +
           spalten(optionen) + QStringLiteral("\nArgumente:\n") + spalten(argumente);
}

// Refuses a call whose standard output or error output is the data file itself
// (`>> inv.orb`, `2>> inv.orb`): a listing or a message would be written into the records.
// A refusal for the error output is said on the standard output, where that is another file,
// and else not at all.
bool ausgabeNichtDatendatei(const QString& befehl, const QString& datei) {
    // If the data file cannot be looked up, neither output can be shown to be the same file, and
    // the call passes; the command itself then says what is wrong with the name.
    struct stat daten {};
    if (::stat(QFile::encodeName(datei).constData(), &daten) != 0)
        return true;
    // Device and inode number together identify a file, whatever path led to it. A comparison of
    // names would miss a hard link, a symbolic link or another spelling of the folder.
    const auto istDatendatei = [&daten](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_dev == daten.st_dev && st.st_ino == daten.st_ino;
    };
    const bool aus = istDatendatei(STDOUT_FILENO);
    const bool fehler = istDatendatei(STDERR_FILENO);
    if (!aus && !fehler)
        return true;
    // Set before anything is said, because meldung writes to the error output and checks this
    // flag. It stays set for the rest of the process, so messages from the end of the run are held
    // back as well.
    fehlerausgabeGesperrt = fehler;
    const QString text = QStringLiteral("orv-kartei ") + befehl +
                         (aus ? QStringLiteral(": die Standardausgabe ist die Datendatei ")
                              : QStringLiteral(": die Fehlerausgabe ist die Datendatei ")) +
                         datei + QStringLiteral(" selbst; nichts wurde geschrieben.");
    if (!fehler) {
        meldung(text);
    } else if (!aus) {
        // Said where it can be, since the error output must stay untouched.
        Ausgabe standard(stdout);
        standard << anzeigeZeilen(text) << QStringLiteral("\n");
    }
    return false;
}

// Gets a command to the point where it can work: declares the arguments, parses, refuses repeated
// options, answers --help, checks the number of arguments and keeps the outputs away from the data
// file. False means the command is over and `ausgang` holds its exit code, which the caller
// returns; a request for help ends this way with Erledigt. On true, a.datei and a.zweite are
// filled.
bool vorbereiten(Aufruf& a, const QString& befehl, const QString& beschreibung,
                 const QStringList& argumente, int& ausgang, const QString& zweite = {}) {
    QCommandLineParser& p = a.parser;
    p.addPositionalArgument(QStringLiteral("DATEI"), QStringLiteral("die Datendatei (.orb)"));
    if (!zweite.isEmpty())
        p.addPositionalArgument(zweite.section(QLatin1Char(' '), 0, 0),
                                zweite.section(QLatin1Char(' '), 1));
    const QCommandLineOption hilfe({QStringLiteral("h"), QStringLiteral("help")},
                                   QStringLiteral("Diese Hilfe anzeigen."));
    p.addOption(hilfe);
    if (!p.parse(QStringList{QStringLiteral("orv-kartei ") + befehl} + argumente)) {
        meldung(QStringLiteral("orv-kartei ") + befehl + QStringLiteral(": ") + parserFehler(p) +
                QStringLiteral(" (siehe orv-kartei ") + befehl + QStringLiteral(" --help)"));
        ausgang = Fehler;
        return false;
    }
    // An option given twice would silently keep its last value: a script that names two
    // selections or two new texts gets neither, and is told which option.
    QStringList doppelt;
    for (const QCommandLineOption& o : a.optionen) {
        // optionNames lists a name for each time it was given, so the count covers repetition.
        // Comparing with o.names() counts different spellings of one option together.
        qsizetype mal = 0;
        for (const QString& n : p.optionNames())
            mal += o.names().contains(n) ? 1 : 0;
        if (mal > 1)
            doppelt << QStringLiteral("--") + o.names().constLast();
    }
    if (!doppelt.isEmpty()) {
        meldung(QStringLiteral("orv-kartei ") + befehl + QStringLiteral(": ") +
                doppelt.join(QStringLiteral(", ")) +
                (doppelt.size() == 1 ? QStringLiteral(" ist mehrfach angegeben")
                                     : QStringLiteral(" sind mehrfach angegeben")) +
                QStringLiteral("; jede Option gilt nur einmal (siehe orv-kartei ") + befehl +
                QStringLiteral(" --help)"));
        ausgang = Fehler;
        return false;
    }
    // Stands after the parse, so that a misspelt option next to --help is still reported, and
    // before the count of arguments, so that "orv-kartei liste --help" works without a file.
    if (p.isSet(hilfe)) {
        Ausgabe aus(stdout);
        aus << hilfeText(a, befehl, beschreibung, zweite);
        ausgang = Erledigt;
        return false;
    }
    if (p.positionalArguments().size() != (zweite.isEmpty() ? 1 : 2)) {
        meldung(QStringLiteral("orv-kartei ") + befehl +
                (zweite.isEmpty() ? QStringLiteral(": genau eine Datei angeben (siehe --help)")
                                  : QStringLiteral(": zwei Dateien angeben (siehe --help)")));
        ausgang = Fehler;
        return false;
    }
    a.datei = p.positionalArguments().constFirst();
    // value(1) yields an empty string when there is one argument, where at(1) would be out of
    // range. The two assignments that follow copy the names to where an error message can still
    // reach them.
    a.zweite = p.positionalArguments().value(1);
    aufrufDatei = a.datei;
    aufrufZiel = a.zweite;
    // Runs before the handler touches the file or prints a result. Everything said up to here was
    // a message or the help, and the name of the data file was not known earlier.
    if (!ausgabeNichtDatendatei(befehl, a.datei)) {
        ausgang = Fehler;
        return false;
    }
    return true;
}

// True when `art`, the value of --format, is one of the formats `befehl` writes; else says so.
bool formatBekannt(const QString& befehl, const QString& art, const QStringList& formate) {
    if (formate.contains(art))
        return true;
    meldung(QStringLiteral("orv-kartei ") + befehl + QStringLiteral(": unbekanntes Format ") + art);
    return false;
}

// These options are shared by several commands. The object added to the parser is also the one
// asked for its value, so name and meaning stay the same in each of them; the handlers differ only
// in whether a selection may be left out.
const QCommandLineOption kategorieOption(QStringLiteral("kategorie"),
                                         QStringLiteral("nur die Sätze dieser Kategorie"),
                                         QStringLiteral("K"));
const QCommandLineOption sucheOption(QStringLiteral("suche"),
                                     QStringLiteral("nur die Sätze, die TEXT in einem ihrer "
                                                    "Felder enthalten (Volltextsuche)"),
                                     QStringLiteral("TEXT"));

const QCommandLineOption lagerortOption(QStringLiteral("lagerort"),
                                        QStringLiteral("nur die Sätze genau dieses Lagerorts"),
                                        QStringLiteral("ORT"));

// Runs a reading of `datei`; one that stopped at a partial record at the end says so, with the
// way out, instead of the channel's bare code.
void lesend(const QString& datei, const std::function<void()>& lesen) {
    try {
        lesen();
    } catch (const EAFehler& e) {
        // The hint about a partial record is given if three things agree: the error is a read past
        // the end, the file can be looked up, and its size is no multiple of the record size. In
        // other cases `throw` without an operand passes the original exception on with its type
        // and code intact.
        struct stat st {};
        if (e.code() != ea::LesenHinterEnde ||
            ::stat(QFile::encodeName(datei).constData(), &st) != 0 ||
            st.st_size % off_t(SatzGroesse) == 0)
            throw;
        // The remainder is the number of bytes in the partial record. With records of 100 bytes, a
        // file of 250 would be reported with 50 left over.
        throw OrvFehler(dateibefehle::teilsatzMeldung(st.st_size % off_t(SatzGroesse)));
    }
}

// Reads the file for the category, the search or the place the options ask for, as the window
// would.
bool einlesen(Kartei& k, const Aufruf& a) {
    const QCommandLineParser& p = a.parser;
    // Each isSet counts as 0 or 1, so a sum above 1 means two selections at once. A sum of 0 is
    // allowed and reads the whole file, unlike in mengeWaehlen, where a change needs a selection
    // spelled out.
    if (int(p.isSet(kategorieOption)) + int(p.isSet(sucheOption)) + int(p.isSet(lagerortOption)) >
        1) {
        meldung(QStringLiteral(
            "orv-kartei: --kategorie, --suche und --lagerort schließen einander aus"));
        return false;
    }
    // These settings and the choice of file come before the reading that uses them. They are made
    // anew on each call, so nochmalWennVeraltet can call this function again on the same Kartei.
    k.setzeNurLesen(true);
    k.setzeNurListe(true);
    k.waehlen(a.datei, false);
    lesend(a.datei, [&] {
        if (p.isSet(sucheOption))
            k.einlesen(p.value(sucheOption), true);
        else if (p.isSet(lagerortOption))
            k.einlesen(p.value(lagerortOption), Auswahlart::Lagerort);
        else
            k.einlesen(p.isSet(kategorieOption) ? p.value(kategorieOption) : Alles, false);
    });
    return true;
}

// Runs `ausgeben` over the list read; where another program replaced the file between the
// reading and the records' own (nothing was handed on then), the file is read again and the
// list goes out anew, a few times at most. False where a reading again failed (said already).
bool nochmalWennVeraltet(Kartei& k, const Aufruf& a, const std::function<void()>& ausgeben) {
    // Counts the attempts: the first uses the list the caller has read, and up to four more each
    // follow a fresh reading. When the fifth still meets a replaced file, the exception goes on to
    // the caller and does not loop for as long as another program keeps writing.
    for (int versuch = 1;; ++versuch) {
        try {
            ausgeben();
            return true;
        } catch (const ListeVeraltet&) {
            if (versuch == 5)
                throw;
        }
        // The new reading replaces the list in `k`, so `ausgeben` has to take its records from `k`
        // each time and must not keep any from the previous attempt.
        if (!einlesen(k, a))
            return false;
    }
}

// Prints the selected records in one of three formats. The output object is made at the first
// record and not at the start, because until then it is unknown whether the lock is already free
// and with it whether a temporary file is needed. The header of the table or the opening bracket
// goes out at that same moment.
int liste(const QStringList& argumente) {
    Aufruf a;
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("text (Standard), csv oder json"),
                                    QStringLiteral("FORMAT"), QStringLiteral("text"));
    a.optionenHinzu({kategorieOption, sucheOption, lagerortOption, format});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("liste"),
                     QStringLiteral("Listet die Sätze mit ihren Satznummern in der Reihenfolge "
                                    "der Liste im Fenster."),
                     argumente, ausgang))
        return ausgang;
    const QString art = a.parser.value(format);
    if (!formatBekannt(QStringLiteral("liste"), art,
                       {QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json")}))
        return Fehler;
    Kartei k;
    if (!einlesen(k, a))
        return Fehler;
    // The file's shared lock is held while the records are read. Output that waits for its
    // reader (`| less`) must not keep it meanwhile, or a writer gives up. Mostly every record is
    // read, and the lock let go of, before the first is handed on, and the list goes straight
    // out; where they are handed on while the file is read, the list goes into a temporary file
    // first and is sent once the lock is free.
    const bool kannWarten = ausgabeKannWarten();
    bool frei = false;
    std::FILE* zwischen = nullptr;
    // Declared before `ziel`, and locals are destroyed in reverse order: the Ausgabe flushes its
    // rest into the stream first, and the stream is closed afterwards. Swapped, the flush would
    // write to a closed stream.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> zwischenSchliessen(nullptr, &std::fclose);
    std::optional<Ausgabe> ziel;
    const auto ausgabe = [&]() -> Ausgabe& {
        if (ziel)
            return *ziel;
        // `frei` is read once, at the first record. If it is set by then, or if the output is a
        // regular file that makes nobody wait, the list goes straight out; otherwise it is
        // collected in the temporary file.
        if (kannWarten && !frei) {
            zwischen = zwischenDatei();
            if (!zwischen)
                throw OrvFehler(
                    QStringLiteral("Im Ordner für temporäre Dateien (") + QDir::tempPath() +
                    QStringLiteral(") lässt sich keine Datei anlegen: ") + fehlerWorte(errno));
            zwischenSchliessen.reset(zwischen);
            ziel.emplace(zwischen, QStringLiteral("Die Liste konnte nicht im Ordner "
                                                  "für temporäre Dateien (") +
                                       QDir::tempPath() + QStringLiteral(") abgelegt werden"));
        } else {
            ziel.emplace(stdout);
        }
        // Reached when `ziel` has just been made, since later calls return at the top. Header and
        // bracket therefore appear once, ahead of the first record or, for an empty list, at the
        // call after the reading.
        if (art == QStringLiteral("csv"))
            *ziel << csv::zeile({QStringLiteral("Nr"), QStringLiteral("Kategorie"),
                                 QStringLiteral("Objekt"), QStringLiteral("Beschreibung"),
                                 QStringLiteral("Verwendung"), QStringLiteral("Zustand"),
                                 QStringLiteral("Lagerort"), QStringLiteral("Preis"),
                                 QStringLiteral("Datum")});
        if (art == QStringLiteral("json"))
            *ziel << QStringLiteral("[");
        return *ziel;
    };
    bool erster = true;
    const bool alsCsv = art == QStringLiteral("csv");
    const bool alsJson = art == QStringLiteral("json");
    const bool gelesen = nochmalWennVeraltet(k, a, [&] {
        k.gelisteteSaetze(
            [&](std::uint32_t nummer, const TSatz& satz) {
                Ausgabe& aus = ausgabe();
                if (alsCsv) {
                    aus.zeile(nummer, satz);
                    return;
                }
                if (alsJson) {
                    // The comma goes before a record and not after it, because it is not known
                    // here whether another one follows. The first record gets a line feed alone.
                    aus.json(erster ? "\n" : ",\n", nummer, satz);
                    erster = false;
                    return;
                }
                aus.text(nummer, satz);
                erster = false;
            },
            [&] { frei = true; });
    });
    if (!gelesen)
        return Fehler;
    // The reading is over, so the lock is no longer a concern. For a list without records the next
    // call creates the output for the first time, and with the flag set it takes the standard
    // output directly without a temporary file.
    frei = true;
    Ausgabe& aus = ausgabe();
    // Without records `erster` is still true and the result is "[]"; with one it is "[", the
    // record and "]" on lines of their own. Both are valid JSON.
    if (art == QStringLiteral("json"))
        aus << (erster ? QStringLiteral("]\n") : QStringLiteral("\n]\n"));
    // The collected list is sent now. leeren comes before rewind, because the last piece may still
    // sit in the buffer and would be lacking from what is read back.
    if (zwischen) {
        aus.leeren();
        std::rewind(zwischen);
        Ausgabe senden(stdout);
        std::vector<char> stueck(std::size_t(1) << 16);
        for (std::size_t n; (n = std::fread(stueck.data(), 1, stueck.size(), zwischen)) > 0;)
            senden.roh(stueck.data(), n);
        // fread returns 0 both at the end and on an error, so the loop alone cannot tell a whole
        // list from one cut short. ferror decides.
        if (std::ferror(zwischen))
            throw OrvFehler(QStringLiteral("Die Liste konnte nicht aus dem Ordner für temporäre "
                                           "Dateien (") +
                            QDir::tempPath() + QStringLiteral(") gelesen werden"));
        // Called explicitly so that a failed write throws here; the destructor would note the
        // error but swallow the exception.
        senden.leeren();
    }
    return Erledigt;
}

// Amounts and counts in German, whatever the locale the shell was started in.
const QLocale deutsch(QLocale::German, QLocale::Germany);

// Writes the number without grouping marks, "12345 Sätze", whereas anzahlSaetze further down
// writes "12.345 Sätze". Which of the two a command uses is part of its output, which scripts may
// read.
QString saetze(std::int64_t n) {
    return n == 1 ? QStringLiteral("1 Satz") : QString::number(n) + QStringLiteral(" Sätze");
}

QString nummern(const std::vector<std::uint32_t>& n) {
    QStringList l;
    for (const std::uint32_t x : n)
        l << QString::number(x);
    return l.join(QStringLiteral(", "));
}

// Amounts leave as whole hundredths, so a reader of the JSON needs no decimal parsing: 12,50
// appears as 1250. The records whose price could not be read are listed by number, as the sum does
// not contain them.
QJsonObject summeJson(const Summe& s) {
    QJsonArray unlesbar;
    for (const std::uint32_t n : s.unlesbar)
        unlesbar.append(qint64(n));
    return {{QStringLiteral("saetze"), qint64(s.saetze)},
            {QStringLiteral("hundertstel"), qint64(s.hundertstel)},
            {QStringLiteral("preiseNichtLesbar"), unlesbar}};
}

// Adds up prices with auswertenDatei and uses neither Kartei nor einlesen, which is why the check
// for competing selections is made here as well. All arguments are checked before the file is
// opened, so a wrong call does not cost a pass over a large file.
int summe(const QStringList& argumente) {
    Aufruf a;
    const QCommandLineOption nach(QStringLiteral("nach"),
                                  QStringLiteral("eine Summe je kategorie oder je lagerort"),
                                  QStringLiteral("FELD"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("text (Standard) oder json"),
                                    QStringLiteral("FORMAT"), QStringLiteral("text"));
    a.optionenHinzu({kategorieOption, sucheOption, lagerortOption, nach, format});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("summe"),
                     QStringLiteral("Die Summe der Preise der gelisteten Sätze, wie sie das "
                                    "Fenster zeigt. Preise, die sich nicht lesen lassen, werden "
                                    "mit ihren Satznummern genannt."),
                     argumente, ausgang))
        return ausgang;
    // Empty means one total without groups. The value is passed to auswertenDatei and later
    // decides whether the JSON gets the key "gruppen", so a script can tell "not grouped" from
    // "grouped, but no groups".
    std::optional<Feld> feld;
    if (a.parser.isSet(nach)) {
        const QString n = a.parser.value(nach);
        if (n == QStringLiteral("kategorie"))
            feld = Feld::Kategorie;
        else if (n == QStringLiteral("lagerort"))
            feld = Feld::LagerOrt;
        else {
            meldung(QStringLiteral("orv-kartei summe: --nach kennt kategorie und lagerort"));
            return Fehler;
        }
    }
    const QString art = a.parser.value(format);
    if (!formatBekannt(QStringLiteral("summe"), art,
                       {QStringLiteral("text"), QStringLiteral("json")}))
        return Fehler;
    const QCommandLineParser& p = a.parser;
    if (int(p.isSet(kategorieOption)) + int(p.isSet(sucheOption)) + int(p.isSet(lagerortOption)) >
        1) {
        meldung(QStringLiteral(
            "orv-kartei: --kategorie, --suche und --lagerort schließen einander aus"));
        return Fehler;
    }
    // One pass in file order: a total needs no list, which at millions of records costs more
    // than reading the file.
    Auswertung w;
    lesend(a.datei, [&] {
        if (p.isSet(sucheOption))
            w = auswertenDatei(a.datei, p.value(sucheOption), Auswahlart::Suche, feld);
        else if (p.isSet(lagerortOption))
            w = auswertenDatei(a.datei, p.value(lagerortOption), Auswahlart::Lagerort, feld);
        else
            w = auswertenDatei(a.datei, p.isSet(kategorieOption) ? p.value(kategorieOption) : Alles,
                               Auswahlart::Kategorie, feld);
    });
    // The groups in German order too, as the list, whatever the shell's locale.
    const QCollator collator(deutsch);
    // Sorting by the German collation puts umlauts next to their base letters. The stable sort
    // matters for names the collation regards as equal: they keep the order the evaluation
    // delivered them in.
    std::stable_sort(w.gruppen.begin(), w.gruppen.end(), [&](const Gruppe& x, const Gruppe& y) {
        return collator.compare(x.name, y.name) < 0;
    });
    const QLocale& ort = deutsch;
    Ausgabe aus(stdout);
    if (art == QStringLiteral("json")) {
        QJsonObject o = summeJson(w.gesamt);
        o.insert(QStringLiteral("text"), summenText(double(w.gesamt.hundertstel), ort));
        if (feld) {
            QJsonArray gruppen;
            for (const Gruppe& g : w.gruppen) {
                QJsonObject j = summeJson(g.summe);
                j.insert(QStringLiteral("name"), g.name);
                gruppen.append(j);
            }
            o.insert(QStringLiteral("gruppen"), gruppen);
        }
        aus << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
        return Erledigt;
    }
    // Gives an empty text when all prices could be read, so the lines of clean groups carry no
    // suffix. Otherwise it names the records, because their prices are absent from the amount
    // printed beside them.
    const auto unlesbar = [](const Summe& s) {
        return s.unlesbar.empty()
                   ? QString()
                   : QStringLiteral("; Preis nicht lesbar in Satz ") + nummern(s.unlesbar);
    };
    // One line per group with tabs between name, amount and count. A group of records with an
    // empty field is shown as "(leer)", since a line starting with a tab would look like a missing
    // column. `gruppen` adds no lines when --nach was not given.
    for (const Gruppe& g : w.gruppen)
        aus << (g.name.isEmpty() ? QStringLiteral("(leer)") : anzeige(g.name))
            << QStringLiteral("\t") << betragText(double(g.summe.hundertstel), ort)
            << QStringLiteral("\t") << saetze(g.summe.saetze) << unlesbar(g.summe)
            << QStringLiteral("\n");
    aus << summenText(double(w.gesamt.hundertstel), ort) << QStringLiteral(" (")
        << saetze(w.gesamt.saetze) << unlesbar(w.gesamt) << QStringLiteral(")\n");
    return Erledigt;
}

// Commands that add to a file never create one: a mistyped name is said, not made. Only a
// regular file is a data file.
bool dateiVorhanden(const QString& befehl, const QString& datei) {
    if (Kartei::existiert(datei))
        return true;
    // This second look serves the wording alone; the decision was made by existiert. st is filled
    // only if stat succeeded, so `da` is tested before st_mode is read.
    struct stat st {};
    const bool da = ::stat(QFile::encodeName(datei).constData(), &st) == 0;
    const QString warum =
        !da ? QStringLiteral("Datei ") + datei + QStringLiteral(" existiert nicht!")
        : S_ISDIR(st.st_mode) ? QString(datei + QStringLiteral(" ist ein Ordner"))
                              : QString(datei + QStringLiteral(" ist keine reguläre Datei"));
    meldung(QStringLiteral("orv-kartei ") + befehl + QStringLiteral(": ") + warum);
    return false;
}

// An output's folder must be there: the channel's "Ungültiger Dateiname" would not say which
// part of the name is wrong. Checked before anything is read.
bool ausgabeOrdnerVorhanden(const QString& befehl, const QString& ausgabe) {
    // The absolute folder also covers a bare name: for "aus.csv" it is the current directory,
    // where the folder part of the text as given would be empty.
    const QString ordner = QFileInfo(ausgabe).absolutePath();
    struct stat st {};
    QString warum;
    if (::stat(QFile::encodeName(ordner).constData(), &st) != 0) {
        // Saved at once, as later calls may overwrite errno. ENOENT means a part of the path is
        // not there, ENOTDIR that a part of it is a file; for the user both come down to a folder
        // that does not exist.
        const int e = errno;
        const QString w = fehlerWorte(e);
        warum = e == ENOENT || e == ENOTDIR ? QStringLiteral(" existiert nicht")
                : w.isEmpty()               ? QStringLiteral(": Fehler %1").arg(e)
                                            : QStringLiteral(": ") + w;
    } else if (!S_ISDIR(st.st_mode)) {
        warum = QStringLiteral(" ist kein Ordner");
    } else {
        return true;
    }
    meldung(QStringLiteral("orv-kartei ") + befehl + QStringLiteral(": der Ordner ") + ordner +
            warum + QStringLiteral("; ") + ausgabe +
            QStringLiteral(" kann nicht geschrieben werden"));
    return false;
}

// Reads a file the command takes in besides the data file (`was`: "die Liste"), saying in
// German why it cannot: missing, a folder, refused. A pipe is read as it comes.
std::optional<QByteArray> eingabeLesen(const QString& befehl, const QString& was,
                                       const QString& pfad) {
    // Reports the reason and returns nullopt, which converts to the function's return type, so
    // each failure below is one return statement. `warum` brings its own leading blank or colon,
    // since it is joined directly to the path.
    const auto nicht = [&](const QString& warum) {
        meldung(QStringLiteral("orv-kartei ") + befehl + QStringLiteral(": ") + was +
                QLatin1Char(' ') + pfad + warum);
        return std::nullopt;
    };
    const int fd = ::open(QFile::encodeName(pfad).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            return nicht(QStringLiteral(" existiert nicht"));
        const QString w = fehlerWorte(e);
        // Three sources for the reason, the most specific first: the German words for the error
        // number, else the message of the channel's code for that number.
        return nicht(QStringLiteral(" kann nicht gelesen werden: ") +
                     (w.isEmpty() ? EAFehler::meldungFuer(eaCodeFuerErrno(e, pfad)) : w));
    }
    QFile datei;
    // AutoCloseHandle passes the descriptor to QFile, so from here on each return closes it along
    // with `datei`. If taking it over fails, it is closed by hand.
    if (!datei.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nicht(QStringLiteral(" kann nicht gelesen werden"));
    }
    struct stat st {};
    // Opening a folder for reading succeeds on Linux and only the read would fail, so the type is
    // checked here. Asking the open descriptor and not the path makes sure that the answer is
    // about the file that is read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return nicht(QStringLiteral(" ") + fehlerWorte(EISDIR));
    // A device that never ends (/dev/zero) or a wrong file must not fill the memory: a list of
    // every record a data file can hold, a line each, stays far below this.
    constexpr qint64 hoechstens = qint64(64) << 20;
    errno = 0;
    // One byte more than allowed is asked for. 64 MB are 67,108,864 bytes: a file of exactly that
    // size is accepted, while a larger one yields the extra byte and is refused below, without its
    // real size having to be known.
    QByteArray inhalt = datei.read(hoechstens + 1);
    if (datei.error() != QFileDevice::NoError) {
        const QString w = fehlerWorte(errno != 0 ? errno : EIO);
        return nicht(QStringLiteral(" kann nicht gelesen werden") +
                     (w.isEmpty() ? QString() : QStringLiteral(": ") + w));
    }
    if (inhalt.size() > hoechstens)
        return nicht(QStringLiteral(" ist zu groß (mehr als 64 MB)"));
    return inhalt;
}

// Appends one record. The texts are checked before the file is looked at, so a refused text gives
// Abgelehnt even if the file name is wrong too. The file must exist already.
int hinzufuegen(const QStringList& argumente) {
    Aufruf a;
    // The position in this table is used as the field: entry i is cast to Feld(i) further down, so
    // the order has to follow the enum. The size FeldAnzahl - 1 leaves out the date, which gets
    // today's value.
    const std::array<QCommandLineOption, FeldAnzahl - 1> felder{
        QCommandLineOption(QStringLiteral("kategorie"), QStringLiteral("Kategorie"),
                           QStringLiteral("TEXT")),
        QCommandLineOption(QStringLiteral("objekt"), QStringLiteral("Objekt (nötig)"),
                           QStringLiteral("TEXT")),
        QCommandLineOption(QStringLiteral("beschreibung"),
                           QStringLiteral("Beschreibung, auch mehrzeilig"), QStringLiteral("TEXT")),
        QCommandLineOption(QStringLiteral("verwendung"), QStringLiteral("Verwendung"),
                           QStringLiteral("TEXT")),
        QCommandLineOption(QStringLiteral("zustand"), QStringLiteral("Zustand"),
                           QStringLiteral("TEXT")),
        QCommandLineOption(QStringLiteral("lagerort"), QStringLiteral("Lagerort"),
                           QStringLiteral("TEXT")),
        QCommandLineOption(QStringLiteral("preis"), QStringLiteral("Preis"),
                           QStringLiteral("TEXT"))};
    for (const QCommandLineOption& o : felder)
        a.optionenHinzu({o});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("hinzufuegen"),
                     QStringLiteral("Hängt einen Satz an, mit den Prüfungen des Satzformulars "
                                    "und dem heutigen Datum."),
                     argumente, ausgang))
        return ausgang;
    SatzTexte form;
    // An option that was not given yields an empty text, so all seven fields are filled in any
    // case. wieImFormular is applied before pruefen, so the check sees the text in the form in
    // which it is then stored.
    for (std::size_t i = 0; i < felder.size(); ++i) {
        const QString text = a.parser.value(felder[i]);
        form[i] = wieImFormular(Feld(i), text);
    }
    if (const QString status = Kartei::pruefen(form); !status.isEmpty()) {
        meldung(QStringLiteral("orv-kartei hinzufuegen:") + status);
        return Abgelehnt;
    }
    if (!dateiVorhanden(QStringLiteral("hinzufuegen"), a.datei))
        return Fehler;
    Kartei k;
    k.waehlen(a.datei);
    k.anhaengen(form, QDate::currentDate());
    dateiGeaendert(a.datei, QStringLiteral("Satz neu eingefügt"));
    meldung(QStringLiteral("Satz neu eingefügt"));
    return Erledigt;
}

// The faults of a file's structure, a line each.
QStringList aufbauFehler(const Kartei::Befund& b) {
    // Shared by the plain check and the content check, so that one fault reads the same in both.
    // An empty list means there is neither a partial record nor a length byte beyond its field's
    // capacity.
    QStringList z;
    if (b.restBytes > 0)
        z << QStringLiteral("Fehler: unvollständiger Satz am Ende (") +
                 QString::number(b.restBytes) + QStringLiteral(" Bytes)");
    for (const Kartei::Befund::Laenge& l : b.zuLang)
        z << QStringLiteral("Fehler: Satz ") + QString::number(l.nummer) +
                 QStringLiteral(", Feld ") + feldName(l.feld) + QStringLiteral(": Länge ") +
                 QString::number(l.laenge) + QStringLiteral(" über der Kapazität ") +
                 QString::number(FeldBereiche[std::size_t(l.feld)].kapazitaet);
    return z;
}

QString aufbauSchluss(bool heil) {
    return heil ? QStringLiteral("Die Datei ist in Ordnung.")
                : QStringLiteral("Die Datei hat Fehler; orv-kartei reparieren behebt sie.");
}

// The report of a check; true when the file is sound.
bool befundMelden(const QString& datei, const Kartei::Befund& b, Ausgabe& aus) {
    aus << QStringLiteral("Datei ") << anzeige(datei) << QStringLiteral(": ") << saetze(b.saetze)
        << QStringLiteral(", davon ") << QString::number(b.geloescht)
        << QStringLiteral(" als gelöscht markiert\n");
    for (const QString& z : aufbauFehler(b))
        aus << z << QStringLiteral("\n");
    // The unreadable prices are no part of this result: pruefen names them as a hint and still
    // reports the file as sound.
    return b.heil();
}

// A text as a JSON string, quotes included.
QString jsonText(const QString& text) {
    QString t = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            t += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            t += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            t += c;
    }
    return t + QLatin1Char('"');
}

// The content check's findings, group by group, and the faults of the file's structure found on
// the way, worded as the structure check words them; true when there are none.
bool inhaltMelden(const QString& datei, const datenpruefung::Ergebnis& e, bool alsJson,
                  Ausgabe& aus) {
    using datenpruefung::Art;
    const QStringList fehler = aufbauFehler(e.aufbau);
    // `wert` depends on the kind of finding as well as on the record, which is why both lambdas
    // get `art`: the same record can stand in several groups and show a different text in each.
    const auto satzJson = [&](datenpruefung::Art art, std::uint32_t n) -> QString {
        return QStringLiteral("{\"nr\":") + QString::number(n) + QStringLiteral(",\"kategorie\":") +
               jsonText(e.kategorie(n)) + QStringLiteral(",\"objekt\":") + jsonText(e.objekt(n)) +
               QStringLiteral(",\"lagerort\":") + jsonText(e.lagerort(n)) +
               QStringLiteral(",\"wert\":") + jsonText(e.wert(art, n)) + QLatin1Char('}');
    };
    const auto satzZeile = [&](datenpruefung::Art art, std::uint32_t n, const QString& einzug) {
        aus << einzug << QString::number(n) << QStringLiteral("\t") << anzeige(e.kategorie(n))
            << QStringLiteral("\t") << anzeige(e.objekt(n)) << QStringLiteral("\t")
            << anzeige(e.lagerort(n)) << QStringLiteral("\t") << e.wert(art, n)
            << QStringLiteral("\n");
    };
    // Formats the spellings of one set for either output. In the text form each is followed by its
    // number of records, so a reader sees which spelling is the common one and which the slip.
    const auto schreibweisen = [&](const datenpruefung::Menge& m, bool json) {
        QStringList t;
        for (const datenpruefung::Menge::Schreibweise& s : m.schreibweisen)
            t << (json ? QString(QStringLiteral("{\"text\":") + jsonText(s.text) +
                                 QStringLiteral(",\"saetze\":") + QString::number(s.saetze) +
                                 QLatin1Char('}'))
                       : QString(QStringLiteral("„") + anzeige(s.text) + QStringLiteral("“ ") +
                                 saetze(s.saetze)));
        return t.join(json ? QStringLiteral(",") : QStringLiteral(", "));
    };
    // The JSON is assembled from pieces and not from a document object, so the commas and brackets
    // have to balance by hand across the loops below. Text that comes from the file goes through
    // jsonText; numbers and the fixed keys are written directly.
    if (alsJson) {
        aus << QStringLiteral("{\"datei\":") << jsonText(datei) << QStringLiteral(",\"saetze\":")
            << QString::number(e.saetze) << QStringLiteral(",\"geprueft\":")
            << QString::number(e.geprueft) << QStringLiteral(",\"jahre\":")
            << QString::number(e.jahre) << QStringLiteral(",\"aufbau\":{\"heil\":")
            << (e.aufbau.heil() ? QStringLiteral("true") : QStringLiteral("false"))
            << QStringLiteral(",\"geloescht\":") << QString::number(e.aufbau.geloescht)
            << QStringLiteral(",\"restBytes\":") << QString::number(e.aufbau.restBytes)
            << QStringLiteral(",\"zuLang\":[");
        for (std::size_t i = 0; i < e.aufbau.zuLang.size(); ++i) {
            const Kartei::Befund::Laenge& l = e.aufbau.zuLang[i];
            aus << (i ? QStringLiteral(",") : QString()) << QStringLiteral("{\"nr\":")
                << QString::number(l.nummer) << QStringLiteral(",\"feld\":")
                << jsonText(feldName(l.feld)) << QStringLiteral(",\"laenge\":")
                << QString::number(l.laenge) << QStringLiteral(",\"kapazitaet\":")
                << QString::number(FeldBereiche[std::size_t(l.feld)].kapazitaet)
                << QStringLiteral("}");
        }
        // The fault lines of the text output are repeated here as strings, so a script can show
        // them without wording them itself. The hint about reparieren is added when the structure
        // is not sound.
        QStringList meldungen;
        for (const QString& z : fehler)
            meldungen << jsonText(z);
        if (!e.aufbau.heil())
            meldungen << jsonText(aufbauSchluss(false));
        aus << QStringLiteral("],\"meldungen\":[") << meldungen.join(QLatin1Char(','))
            << QStringLiteral("]},\"gruppen\":[");
        for (const datenpruefung::Gruppe& g : e.gruppen) {
            // The kind PreisFehlt marks the first group and so the place without a leading comma.
            // This relies on the check listing that group first, even if it is empty; with another
            // order the array would start with a comma. Groups without records are written too,
            // with "anzahl":0.
            aus << (g.art == Art::PreisFehlt ? QStringLiteral("\n") : QStringLiteral(",\n"))
                << QStringLiteral("{\"art\":\"") << datenpruefung::schluessel(g.art)
                << QStringLiteral("\",\"titel\":") << jsonText(datenpruefung::titel(g.art, e.jahre))
                << QStringLiteral(",\"anzahl\":") << QString::number(g.saetze.size())
                << QStringLiteral(",\"saetze\":[");
            for (std::size_t i = 0; i < g.saetze.size(); ++i)
                aus << (i ? QStringLiteral(",\n") : QStringLiteral("\n"))
                    << satzJson(g.art, g.saetze[i]);
            aus << QStringLiteral("]");
            // These two kinds gather records into sets that belong together, so they alone carry
            // the key "mengen", which is there even when no set was found. The spellings are added
            // for categories, since duplicates have none.
            if (g.art == Art::KategorieSchreibweisen || g.art == Art::Dubletten) {
                aus << QStringLiteral(",\"mengen\":[");
                for (std::size_t m = 0; m < g.mengen.size(); ++m) {
                    // nummern writes "3, 7, 12" for people. Taking out the blanks gives "3,7,12",
                    // which fits into the JSON array in the compact form used around it.
                    aus << (m ? QStringLiteral(",") : QString()) << QStringLiteral("{\"saetze\":[")
                        << nummern(g.mengen[m].saetze).remove(QLatin1Char(' '))
                        << QStringLiteral("]");
                    if (g.art == Art::KategorieSchreibweisen)
                        aus << QStringLiteral(",\"schreibweisen\":[")
                            << schreibweisen(g.mengen[m], true) << QStringLiteral("]");
                    aus << QStringLiteral("}");
                }
                aus << QStringLiteral("]");
            }
            aus << QStringLiteral("}");
        }
        aus << QStringLiteral("]}\n");
        return !e.befunde() && e.aufbau.heil();
    }
    aus << QStringLiteral("Datei ") << anzeige(datei) << QStringLiteral(": ") << saetze(e.saetze)
        << QStringLiteral(", davon ") << QString::number(e.geprueft)
        << QStringLiteral(" nicht als gelöscht markiert und geprüft\n");
    for (const QString& z : fehler)
        aus << z << QStringLiteral("\n");
    // Counts the groups that have at least one record. Empty ones are skipped in the text form, so
    // this counter, and not the length of the list, decides on the closing line and the result.
    std::size_t gruppen = 0;
    for (const datenpruefung::Gruppe& g : e.gruppen) {
        if (g.saetze.empty())
            continue;
        ++gruppen;
        aus << datenpruefung::titel(g.art, e.jahre) << QStringLiteral(": ")
            << saetze(std::int64_t(g.saetze.size())) << QStringLiteral("\n");
        // A group without sets is a plain list of records. One with sets prints a heading for each
        // set and its records below, indented further. The loop over g.saetze is skipped then, as
        // otherwise the records would appear twice.
        if (g.mengen.empty()) {
            for (const std::uint32_t n : g.saetze)
                satzZeile(g.art, n, QStringLiteral("  "));
            continue;
        }
        for (const datenpruefung::Menge& m : g.mengen) {
            aus << QStringLiteral("  ")
                << (g.art == Art::KategorieSchreibweisen
                        ? schreibweisen(m, false)
                        : QString(QStringLiteral("Sätze ") + nummern(m.saetze)))
                << QStringLiteral("\n");
            for (const std::uint32_t n : m.saetze)
                satzZeile(g.art, n, QStringLiteral("    "));
        }
    }
    aus << (gruppen == 0 ? QStringLiteral("Keine Befunde.\n")
                         : QStringLiteral("Befunde in %1 von %2 Gruppen.\n")
                               .arg(gruppen)
                               .arg(datenpruefung::ArtAnzahl));
    if (!e.aufbau.heil())
        aus << aufbauSchluss(false) << QStringLiteral("\n");
    return gruppen == 0 && e.aufbau.heil();
}

// Two checks under one name: by default the structure of the file, with --inhalt the contents of
// its records. Both return Abgelehnt when they found something, which tells a script "faulty"
// apart from "could not be read".
int pruefen(const QStringList& argumente) {
    Aufruf a;
    const QCommandLineOption inhalt(
        QStringLiteral("inhalt"),
        QStringLiteral("statt des Aufbaus den Inhalt prüfen: fehlende, nicht lesbare und "
                       "mehrdeutige Preise, fehlende Lagerorte und Beschreibungen, Schreibweisen "
                       "einer Kategorie, mögliche Dubletten, Datum, Steuerzeichen und "
                       "Leerzeichen am Rand, lange nicht geänderte Sätze"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("mit --inhalt: text (Standard) oder json"),
                                    QStringLiteral("FORMAT"), QStringLiteral("text"));
    a.optionenHinzu({inhalt, format});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("pruefen"),
                     QStringLiteral("Prüft eine Datendatei: nur ganze Sätze, jedes Längenbyte "
                                    "innerhalb der Kapazität seines Feldes; zählt die gelöschten "
                                    "Sätze und nennt die Preise, die sich nicht summieren lassen. "
                                    "Rückgabewert 0: in Ordnung, 1: Fehler gefunden, 2: nicht "
                                    "lesbar. Mit --inhalt: 0 ohne Befund, 1 mit Befunden oder "
                                    "Fehlern der Datei (wie ohne --inhalt benannt)."),
                     argumente, ausgang))
        return ausgang;
    if (a.parser.isSet(inhalt)) {
        const QString art = a.parser.value(format);
        if (!formatBekannt(QStringLiteral("pruefen"), art,
                           {QStringLiteral("text"), QStringLiteral("json")}))
            return Fehler;
        if (!dateiVorhanden(QStringLiteral("pruefen"), a.datei))
            return Fehler;
        Kartei k;
        k.setzeNurLesen(true);
        k.waehlen(a.datei, false);
        datenpruefung::Ergebnis e;
        // Run through lesend, so a read that stops at a partial record ends with the message that
        // explains it. Today's date and the number of years are handed in, by which records long
        // unchanged are picked out.
        lesend(a.datei, [&] {
            e = k.inhaltPruefen({QDate::currentDate(), datenpruefung::jahreEinstellung()});
        });
        Ausgabe aus(stdout);
        return inhaltMelden(a.datei, e, art == QStringLiteral("json"), aus) ? Erledigt : Abgelehnt;
    }
    // Refused and not ignored, since a script asking for JSON would otherwise receive text and
    // fail while parsing it. isSet tells a format that was given from the default value.
    if (a.parser.isSet(format)) {
        meldung(QStringLiteral("orv-kartei pruefen: --format gilt nur mit --inhalt"));
        return Fehler;
    }
    Kartei k;
    k.waehlen(a.datei, false);
    // Needs no lesend: a partial record at the end is one of the results this check reports, in
    // restBytes, and not a reason to stop.
    const Kartei::Befund b = k.untersuchen();
    Ausgabe aus(stdout);
    const bool heil = befundMelden(a.datei, b, aus);
    if (const std::vector<std::uint32_t> preise = k.unlesbarePreise(); !preise.empty())
        aus << QStringLiteral("Hinweis: Preis nicht lesbar in Satz ") << nummern(preise)
            << QStringLiteral("\n");
    aus << aufbauSchluss(heil) << QStringLiteral("\n");
    return heil ? Erledigt : Abgelehnt;
}

int reparieren(const QStringList& argumente) {
    Aufruf a;
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("reparieren"),
                     QStringLiteral("Behebt, was pruefen findet und ohne Raten zu beheben ist: "
                                    "ein unvollständiger Satz am Ende wird abgeschnitten und "
                                    "seine Bytes in DATEI.rest aufbewahrt; ein Längenbyte über "
                                    "der Kapazität wird auf die Kapazität gesetzt. Die Datei "
                                    "wird sicher ersetzt (Arbeitsdatei, Umbenennen)."),
                     argumente, ausgang))
        return ausgang;
    Kartei k;
    k.waehlen(a.datei);
    // Finds and mends in one call. The returned Befund describes the faults that were found, so
    // the report below can name them although the file no longer has them.
    const Kartei::Reparatur r = k.reparieren();
    if (r.geaendert)
        dateiGeaendert(a.datei, QStringLiteral("repariert"));
    Ausgabe aus(stdout);
    befundMelden(a.datei, r.befund, aus);
    if (!r.geaendert) {
        aus << QStringLiteral("Nichts zu reparieren.\n");
        return Erledigt;
    }
    // Each kind of repair is reported on its own. restDatei is filled when bytes were cut off the
    // end, and the message says where they are now.
    if (!r.restDatei.isEmpty())
        aus << QStringLiteral("Repariert: ") << QString::number(r.befund.restBytes)
            << QStringLiteral(" Bytes des unvollständigen Satzes nach ") << r.restDatei
            << QStringLiteral(" verschoben\n");
    if (!r.befund.zuLang.empty())
        aus << QStringLiteral("Repariert: ") << QString::number(r.befund.zuLang.size())
            << QStringLiteral(" Längenbytes auf die Kapazität ihres Feldes gesetzt\n");
    return Erledigt;
}

int komprimieren(const QStringList& argumente) {
    Aufruf a;
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("komprimieren"),
                     QStringLiteral("Entfernt die als gelöscht markierten Sätze, wie Datei → "
                                    "Speichern im Fenster."),
                     argumente, ausgang))
        return ausgang;
    Kartei k;
    k.waehlen(a.datei);
    // Starts as Leer, the value for a file in which there was nothing to do. The lambda sets it by
    // reference, because lesend runs a function without a result.
    auto verdichtung = Kartei::Verdichtung::Leer;
    lesend(a.datei, [&] { verdichtung = k.verdichten(); });
    // Noted for each outcome except Leer. An empty file is left as it was and is no failure
    // either: the command says so and returns Erledigt, so a script may run it over many files.
    if (verdichtung != Kartei::Verdichtung::Leer)
        dateiGeaendert(a.datei, QStringLiteral("komprimiert"));
    if (verdichtung == Kartei::Verdichtung::Leer) {
        meldung(QStringLiteral("Datei ") + a.datei + QStringLiteral(" ist leer!"));
        return Erledigt;
    }
    meldung(QStringLiteral("Aus Datei ") + a.datei +
            QStringLiteral(" wurden die als gelöscht markierten Datensätze entfernt."));
    return Erledigt;
}

int geloeschte(const QStringList& argumente) {
    Aufruf a;
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("geloeschte"),
                     QStringLiteral("Listet die als gelöscht markierten Sätze mit ihren "
                                    "Satznummern. Von der Kategorie ist nur der Text ab dem "
                                    "vierten Zeichen erhalten (…kzeug); dahinter die Kategorien, "
                                    "die es gewesen sein können."),
                     argumente, ausgang))
        return ausgang;
    Kartei k;
    k.setzeNurLesen(true);
    k.setzeNurListe(true);
    k.waehlen(a.datei, false);
    // The deleted records are gathered during a reading of the whole file, and k.geloeschte()
    // below returns what this one found. It must therefore come first, and with no category
    // chosen.
    lesend(a.datei, [&] { k.einlesen(Alles, false); });
    Ausgabe aus(stdout);
    for (const Kartei::Geloeschter& g : k.geloeschte()) {
        QString zeile = QString::number(g.nummer);
        // The category is printed with a leading ellipsis, because its first three characters were
        // lost when the record was marked: "Werkzeug" appears as "…kzeug". The line breaks are
        // replaced by " / " before anzeige runs, which would otherwise make blanks of them.
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            zeile +=
                QLatin1Char('\t') + (Feld(f) == Feld::Kategorie ? QStringLiteral("…") : QString()) +
                anzeige(
                    zeilenZurAnzeige(g.texte[f]).replace(QLatin1Char('\n'), QStringLiteral(" / ")));
        const QStringList v = k.vorschlaegeFuer(g);
        if (!v.isEmpty())
            zeile += QStringLiteral("\tVorschläge: ") + anzeige(v.join(QStringLiteral(", ")));
        aus << zeile << QStringLiteral("\n");
    }
    return Erledigt;
}

// Brings one deleted record back under its old number. The number is the second argument and the
// category an option that must be given, because the record itself no longer holds the whole
// category.
int wiederherstellen(const QStringList& argumente) {
    Aufruf a;
    const QCommandLineOption kategorie(QStringLiteral("kategorie"),
                                       QStringLiteral("die Kategorie des Satzes (nötig)"),
                                       QStringLiteral("K"));
    a.optionenHinzu({kategorie});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("wiederherstellen"),
                     QStringLiteral("Schreibt einen als gelöscht markierten Satz mit der "
                                    "Kategorie K an seine Nummer zurück; sonst ändert sich "
                                    "nichts an ihm, auch das Datum nicht."),
                     argumente, ausgang, QStringLiteral("NR die Satznummer")))
        return ausgang;
    bool zahl = false;
    // toUInt refuses signs, letters and numbers beyond 32 bits by setting `zahl` to false and
    // returning 0. The flag has to be tested, since 0 by itself is a number like any other.
    const uint nummer = a.zweite.toUInt(&zahl);
    if (!zahl || !a.parser.isSet(kategorie)) {
        meldung(QStringLiteral("orv-kartei wiederherstellen: eine Satznummer und --kategorie "
                               "angeben (siehe --help)"));
        return Fehler;
    }
    Kartei k;
    k.setzeNurListe(true);
    k.waehlen(a.datei);
    lesend(a.datei, [&] { k.einlesen(Alles, false); });
    // The record is searched among the deleted ones of the reading just done. A live record and a
    // number beyond the end both drop out of the loop and share the message after it.
    for (const Kartei::Geloeschter& g : k.geloeschte()) {
        if (g.nummer != nummer)
            continue;
        QString warum;
        // Each case returns, so the loop ends with the one matching record. DateiGeaendert means
        // the file no longer agreed with what had been read; like a refusal it leaves the file
        // alone and gives Abgelehnt.
        switch (k.wiederherstellen(g, einzeilig(a.parser.value(kategorie)), &warum)) {
        case Kartei::Schreiben::Geschrieben:
            dateiGeaendert(a.datei, QStringLiteral("Satz wiederhergestellt"));
            meldung(QStringLiteral(" Satz wiederhergestellt"));
            return Erledigt;
        case Kartei::Schreiben::Abgelehnt:
            meldung(QStringLiteral("orv-kartei wiederherstellen:") + warum);
            return Abgelehnt;
        case Kartei::Schreiben::DateiGeaendert:
            meldung(QStringLiteral("orv-kartei wiederherstellen: die Datei wurde inzwischen von "
                                   "einem anderen Programm verändert; nichts geschrieben."));
            return Abgelehnt;
        }
    }
    meldung(QStringLiteral("orv-kartei wiederherstellen: Satz ") + a.zweite +
            QStringLiteral(" ist nicht als gelöscht markiert."));
    return Abgelehnt;
}

int exportBefehl(const QStringList& argumente) {
    Aufruf a;
    a.optionenHinzu({kategorieOption, sucheOption, lagerortOption});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("export"),
                     QStringLiteral("Schreibt die gelisteten Sätze als Tabelle, wie sie eine "
                                    "deutsche Tabellenkalkulation öffnet (UTF-8, Semikolon)."),
                     argumente, ausgang, QStringLiteral("AUSGABE die Tabelle (.csv)")))
        return ausgang;
    // Refused before the file is read: a large one would be read for nothing.
    if (!ausgabeOrdnerVorhanden(QStringLiteral("export"), a.zweite))
        return Fehler;
    // Called before the reading, together with the check of the folder above. A name that cannot
    // be used as output, the data file itself among them, is thus refused before a large file is
    // read.
    dateibefehle::ausgabePruefen(a.zweite, a.datei);
    Kartei k;
    if (!einlesen(k, a))
        return Fehler;
    // Set inside the lambda, which runs again after a stale list; the value left is that of the
    // attempt that went through. The message follows the export, so it speaks of a table that is
    // complete.
    std::int64_t n = 0;
    if (!nochmalWennVeraltet(k, a, [&] { n = austausch::exportieren(k, a.zweite); }))
        return Fehler;
    meldung(saetze(n) + QStringLiteral(" nach ") + a.zweite + QStringLiteral(" exportiert"));
    return Erledigt;
}

// The preview of an import, as the window's preview shows it.
void planMelden(const austausch::Plan& p, Ausgabe& aus) {
    aus << anzeigeZeilen(p.zusammenfassung()) << QStringLiteral("\n");
    for (const austausch::Plan::Ablehnung& a : p.abgelehnt)
        aus << QStringLiteral("Zeile ") << QString::number(a.zeile) << QStringLiteral(": ")
            << anzeige(a.grund) << QStringLiteral("\n");
    for (const austausch::Plan::Warnung& w : p.warnungen)
        aus << QStringLiteral("Zeile ") << QString::number(w.zeile) << QStringLiteral(": Warnung: ")
            << anzeige(w.text) << QStringLiteral("\n");
}

// First makes a plan of the whole table and then, unless --probe is given, appends it. Both ways
// share the plan and the check of the data file, so a probe and the real import judge the rows
// alike.
int importBefehl(const QStringList& argumente) {
    Aufruf a;
    const QCommandLineOption probe(
        QStringLiteral("probe"), QStringLiteral("nur zeigen, was importiert würde; nichts ändern"));
    a.optionenHinzu({probe});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("import"),
                     QStringLiteral("Hängt die Zeilen einer Tabelle als neue Sätze an, alle auf "
                                    "einmal oder keinen. Spalten nach ihren Überschriften, jede "
                                    "Zeile mit den Prüfungen des Satzformulars. Abgelehnte "
                                    "Zeilen: Rückgabewert 1."),
                     argumente, ausgang, QStringLiteral("TABELLE die Tabelle (.csv)")))
        return ausgang;
    const austausch::Plan p = austausch::planeTabelle(a.zweite, QDate::currentDate());
    if (!p.fehler.isEmpty()) {
        meldung(QStringLiteral("orv-kartei import: ") + a.zweite + QStringLiteral(": ") + p.fehler);
        // `gelesen` separates the two reasons for an error of the whole table: a table that was
        // read but cannot be used is Abgelehnt, one that could not be read is Fehler.
        return p.gelesen ? Abgelehnt : Fehler;
    }
    // The data file is checked before anything is said about the rows, with or without
    // --probe, so that a probe promises nothing the import would refuse.
    if (!dateiVorhanden(QStringLiteral("import"), a.datei))
        return Fehler;
    austausch::zielPruefen(a.datei, p);
    Ausgabe aus(stdout);
    planMelden(p, aus);
    if (!a.parser.isSet(probe)) {
        aus.leeren(); // a report that cannot be written stops the import before it writes
        Kartei k;
        k.waehlen(a.datei);
        // Writes the rows the plan accepted. dateiGeaendert follows before the closing line is
        // printed, so if that line cannot be written the exit code still tells that records were
        // added.
        austausch::importieren(k, p);
        dateiGeaendert(a.datei,
                       saetze(std::int64_t(p.saetze.size())) + QStringLiteral(" angehängt"));
        aus << saetze(std::int64_t(p.saetze.size())) << QStringLiteral(" angehängt\n");
    }
    // Refused rows do not stop the accepted ones from being appended; they show in the exit code.
    // A run that adds nine rows and refuses one therefore changes the file and returns Abgelehnt.
    return p.abgelehnt.empty() ? Erledigt : Abgelehnt;
}

// "3,7,12-20" as its ranges, each from its first to its last number; nothing when the list
// cannot be read. The numbers themselves are made only once the file's size bounds them.
using Nummernbereich = std::pair<std::uint32_t, std::uint32_t>;
// "3,7,12-20" gives the pairs (3,3), (7,7) and (12,20). The list is all or nothing: one part that
// cannot be read makes the whole result empty, so a slip does not quietly change fewer records
// than meant. Order and overlaps are left to the caller.
std::optional<std::vector<Nummernbereich>> nummernListe(const QString& text) {
    std::vector<Nummernbereich> bereiche;
    for (const QString& teil : text.split(QLatin1Char(','))) {
        const QStringList grenzen = teil.trimmed().split(QLatin1Char('-'));
        bool ok1 = false;
        // For a single number there is no second limit to convert, so its flag starts as true. For
        // two limits toUInt sets it; for three or more it stays false, and the size is tested as
        // well.
        bool ok2 = grenzen.size() == 1;
        const uint von = grenzen.value(0).trimmed().toUInt(&ok1);
        const uint bis = grenzen.size() == 2 ? grenzen[1].trimmed().toUInt(&ok2) : von;
        // Refuses what is no number, a part with two dashes and a range running backwards such as
        // 20-12. An empty part, as in "3,,7", fails at the conversion and is refused too.
        if (!ok1 || !ok2 || grenzen.size() > 2 || bis < von)
            return std::nullopt;
        bereiche.emplace_back(von, bis);
    }
    return bereiche;
}

QString anzahlSaetze(std::int64_t n) {
    return n == 1 ? QStringLiteral("1 Satz")
                  : deutsch.toString(qlonglong(n)) + QStringLiteral(" Sätze");
}

// The first numbers of `n` and, when there are more than those, how many in all (`alle`, or
// the size of `n`).
QString nummernGruppiert(const std::vector<std::uint32_t>& n, std::uint64_t alle = 0) {
    // `alle` may exceed the size of `n` when the caller holds just a sample. With 25 numbers the
    // first 20 are shown, followed by "… (25 in allen)"; with 20 or fewer the list stands alone.
    alle = std::max<std::uint64_t>(alle, n.size());
    QStringList l;
    for (std::size_t i = 0; i < n.size() && i < 20; ++i)
        l << QString::number(n[i]);
    if (alle > 20)
        l << QStringLiteral("… (") + deutsch.toString(qulonglong(alle)) +
                 QStringLiteral(" in allen)");
    return l.join(QStringLiteral(", "));
}

const QCommandLineOption nrOption(QStringLiteral("nr"),
                                  QStringLiteral("nur die Sätze dieser Nummern, etwa 3,7,12-20"),
                                  QStringLiteral("LISTE"));
const QCommandLineOption probeOption(QStringLiteral("probe"),
                                     QStringLiteral("nur zeigen, wie viele Sätze sich ändern "
                                                    "würden; nichts schreiben"));

// The records AUSWAHL names, read for the change: those a listing shows, or the live records of
// --nr. False when the call is wrong or a number names no live record, after saying so; the
// exit code is then in `ausgang`.
bool mengeWaehlen(Kartei& k, const Aufruf& a, const QString& befehl,
                  std::vector<Kartei::GezeigterSatz>& saetze, int& ausgang) {
    // Fills `saetze` with the records to be changed, as they were read, so that the write can
    // compare them with the file. A selection through the list takes over what a listing shows;
    // one by numbers goes through the checks further down and fails as a whole if a single number
    // is no live record.
    const QCommandLineParser& p = a.parser;
    const int auswahlen = int(p.isSet(kategorieOption)) + int(p.isSet(sucheOption)) +
                          int(p.isSet(lagerortOption)) + int(p.isSet(nrOption));
    // Exactly one, where einlesen accepts none: without this a forgotten option in setzen or
    // loeschen would apply to the whole file.
    if (auswahlen != 1) {
        meldung(QStringLiteral("orv-kartei ") + befehl +
                QStringLiteral(": genau eine Auswahl angeben: --kategorie, --suche, --lagerort "
                               "oder --nr (siehe --help)"));
        ausgang = Fehler;
        return false;
    }
    std::optional<std::vector<Nummernbereich>> nr;
    if (p.isSet(nrOption)) {
        // Parsed before the file is read, so a mistyped list costs nothing. The optional also
        // serves below as the sign that the selection is by number.
        nr = nummernListe(p.value(nrOption));
        if (!nr) {
            meldung(QStringLiteral("orv-kartei ") + befehl +
                    QStringLiteral(": --nr erwartet Satznummern wie 3,7,12-20, nicht ") +
                    p.value(nrOption));
            ausgang = Fehler;
            return false;
        }
    }
    k.setzeNurListe(true);
    k.waehlen(a.datei);
    lesend(a.datei, [&] {
        if (p.isSet(sucheOption))
            k.einlesen(p.value(sucheOption), true);
        else if (p.isSet(lagerortOption))
            k.einlesen(p.value(lagerortOption), Auswahlart::Lagerort);
        else
            k.einlesen(p.isSet(kategorieOption) ? p.value(kategorieOption) : Alles, false);
    });
    if (!nr) {
        saetze = k.gelisteteGezeigt();
        return true;
    }
    // Only numbers the file holds are ever made: "--nr 0-4000000000" costs no more than the
    // file has records, and the ones beyond its end are counted, not listed.
    const auto anzahl = std::uint32_t(std::min<std::int64_t>(
        k.katalog().datei.laenge / std::int64_t(SatzGroesse), std::int64_t(UINT32_MAX)));
    // One flag per record of the file. Numbers named twice or by overlapping ranges fall together
    // here, and walking the flags later gives the numbers in ascending order, whatever order the
    // user wrote.
    std::vector<bool> gewaehlt(anzahl);
    std::vector<std::uint32_t> jenseits; // the first numbers beyond the end
    std::uint64_t jenseitsAlle = 0;
    std::uint64_t ungezaehlt = anzahl; // ranges sorted by their start: count each number once
    std::sort(nr->begin(), nr->end());
    for (const auto& [von, bis] : *nr) {
        // Testing n < anzahl first also ends the loop for a range up to 4294967295, where n <= bis
        // alone would hold for each 32-bit value and the counter would wrap around.
        for (std::uint32_t n = von; n < anzahl && n <= bis; ++n)
            gewaehlt[n] = true;
        // Counts the part of the range beyond the end that no earlier range has covered. With 10
        // records and 8-12,11-15: the first range starts at 10 and adds 3, ungezaehlt becomes 13;
        // the second starts at 13 and adds 3 more, so 10 to 15 count as six. Without the sort by
        // start, numbers could be left out.
        const std::uint64_t ab = std::max<std::uint64_t>(von, ungezaehlt);
        if (ab > bis)
            continue;
        jenseitsAlle += bis - ab + 1;
        // Twenty numbers are enough, since nummernGruppiert shows no more than that; the total is
        // kept separately. The counter has 64 bits, so it can step past the largest 32-bit number
        // and end the loop.
        for (std::uint64_t n = ab; n <= bis && jenseits.size() < 20; ++n)
            jenseits.push_back(std::uint32_t(n));
        ungezaehlt = std::uint64_t(bis) + 1;
    }
    // The reading was for the whole file, so its entries are the live records. A number inside the
    // file without an entry belongs to a record marked as deleted. The comparison with `anzahl`
    // guards the index.
    std::vector<bool> lebend(anzahl);
    for (const Katalog::Eintrag& e : k.katalog().eintraege)
        if (e.satzNummer < anzahl)
            lebend[e.satzNummer] = true;
    std::vector<std::uint32_t> nummern;
    std::vector<std::uint32_t> fehlend;
    for (std::uint32_t n = 0; n < anzahl; ++n) {
        if (!gewaehlt[n])
            continue;
        if (lebend[n])
            nummern.push_back(n);
        else
            fehlend.push_back(n);
    }
    // Deleted records and numbers beyond the end are counted together, and one is enough to refuse
    // the call. The sample goes behind the deleted ones, so the message lists the numbers in
    // ascending order.
    const std::uint64_t fehlendAlle = fehlend.size() + jenseitsAlle;
    if (fehlendAlle > 0) {
        fehlend.insert(fehlend.end(), jenseits.begin(), jenseits.end());
        meldung(QStringLiteral("orv-kartei ") + befehl +
                (fehlendAlle == 1 ? QStringLiteral(": kein gültiger Satz: ")
                                  : QStringLiteral(": keine gültigen Sätze: ")) +
                nummernGruppiert(fehlend, fehlendAlle) +
                QStringLiteral(" (nicht in der Datei oder als gelöscht markiert); nichts "
                               "geschrieben."));
        ausgang = Abgelehnt;
        return false;
    }
    saetze = k.gezeigteSaetze(nummern);
    return true;
}

// The outcome of a change of many records, as the shell hears it.
int mengeMelden(const QString& befehl, const QString& befehlsDatei, const Kartei::Mengenergebnis& r,
                std::size_t ausgewaehlt) {
    // Words the result for setzen and loeschen alike, and for a probe of setzen that was refused.
    // The first two cases return with nothing written; the third leaves the switch and goes on to
    // the report.
    switch (r.ergebnis) {
    case Kartei::Schreiben::Abgelehnt:
        meldung(QStringLiteral("orv-kartei ") + befehl + QLatin1Char(':') + r.ablehnung);
        return Abgelehnt;
    case Kartei::Schreiben::DateiGeaendert:
        meldung(QStringLiteral("orv-kartei ") + befehl +
                QStringLiteral(": die Datei wurde inzwischen von einem anderen Programm "
                               "verändert (Satz ") +
                nummernGruppiert(r.geaendert) + QStringLiteral("); nichts geschrieben."));
        return Abgelehnt;
    case Kartei::Schreiben::Geschrieben:
        break;
    }
    // Noted before the output is opened. If the line below cannot be written, the user still reads
    // how many records were changed.
    dateiGeaendert(befehlsDatei, anzahlSaetze(r.geschrieben) + QStringLiteral(" von ") +
                                     deutsch.toString(qlonglong(ausgewaehlt)) +
                                     QStringLiteral(" ausgewählten geändert"));
    Ausgabe aus(stdout);
    aus << anzahlSaetze(r.geschrieben) << QStringLiteral(" von ")
        << deutsch.toString(qlonglong(ausgewaehlt)) << QStringLiteral(" ausgewählten geändert\n");
    // The write succeeded and the reading after it did not. That is told as a message, but the
    // exit code stays Erledigt, because the file has the change the user asked for.
    if (!r.lesefehler.isEmpty())
        meldung(QStringLiteral("orv-kartei ") + befehl +
                QStringLiteral(": geschrieben, doch das erneute Lesen scheiterte: ") +
                r.lesefehler);
    return Erledigt;
}

int setzen(const QStringList& argumente) {
    Aufruf a;
    const QCommandLineOption neueKategorie(QStringLiteral("neue-kategorie"),
                                           QStringLiteral("die neue Kategorie"),
                                           QStringLiteral("K"));
    const QCommandLineOption neuerLagerort(QStringLiteral("neuer-lagerort"),
                                           QStringLiteral("der neue Lagerort"),
                                           QStringLiteral("ORT"));
    const QCommandLineOption neuerZustand(QStringLiteral("neuer-zustand"),
                                          QStringLiteral("der neue Zustand"), QStringLiteral("Z"));
    a.optionenHinzu({kategorieOption, sucheOption, lagerortOption, nrOption, neueKategorie,
                     neuerLagerort, neuerZustand, probeOption});
    int ausgang = Erledigt;
    if (!vorbereiten(
            a, QStringLiteral("setzen"),
            QStringLiteral("Setzt Kategorie, Lagerort oder Zustand (eins oder mehrere) aller "
                           "ausgewählten Sätze, mit den Prüfungen des Satzformulars und dem "
                           "heutigen Datum in jedem geänderten Satz. Alle auf einmal oder keiner: "
                           "die Datei wird sicher ersetzt, nur solange jeder Satz noch so ist, wie "
                           "er gelesen wurde. Ein Satz, der die Texte schon hat, bleibt, wie er "
                           "ist. Genau eine Auswahl: --kategorie, --suche, --lagerort oder --nr. "
                           "Rückgabewert 1: abgelehnt, eine Nummer ist kein gültiger Satz, oder "
                           "ein anderes Programm hat einen Satz inzwischen geändert."),
            argumente, ausgang))
        return ausgang;
    std::vector<Kartei::Feldaenderung> aenderungen;
    // Pairs each option with the field it sets, so that one loop can serve the three. Pointers are
    // stored to avoid copies; the options live in this function for as long as the table does.
    const std::array<std::pair<const QCommandLineOption*, Feld>, 3> felder{
        {{&neueKategorie, Feld::Kategorie},
         {&neuerLagerort, Feld::LagerOrt},
         {&neuerZustand, Feld::Zustand}}};
    // Decided by isSet and not by the text, so an option given with an empty value is passed on as
    // a change to an empty text, while one left out does not touch its field.
    for (const auto& [option, feld] : felder)
        if (a.parser.isSet(*option))
            aenderungen.push_back({feld, a.parser.value(*option)});
    if (aenderungen.empty()) {
        meldung(QStringLiteral("orv-kartei setzen: mindestens eine Änderung angeben: "
                               "--neue-kategorie, --neuer-lagerort oder --neuer-zustand (siehe "
                               "--help)"));
        return Fehler;
    }
    Kartei k;
    std::vector<Kartei::GezeigterSatz> saetze;
    if (!mengeWaehlen(k, a, QStringLiteral("setzen"), saetze, ausgang))
        return ausgang;
    if (a.parser.isSet(probeOption)) {
        // A probe works on the records already read and has no need of `k`. The selection before
        // it was carried out in full, so a probe also refuses wrong numbers, and the texts are
        // checked here.
        const Kartei::Mengenergebnis r = Kartei::mehrereAendernProbe(saetze, aenderungen);
        if (r.ergebnis == Kartei::Schreiben::Abgelehnt)
            return mengeMelden(QStringLiteral("setzen"), a.datei, r, saetze.size());
        Ausgabe aus(stdout);
        aus << anzahlSaetze(r.geschrieben) << QStringLiteral(" von ")
            << deutsch.toString(qlonglong(saetze.size()))
            << (r.geschrieben == 1 ? QStringLiteral(" ausgewählten würde geändert")
                                   : QStringLiteral(" ausgewählten würden geändert"))
            << QStringLiteral(" (Probe, nichts geschrieben)\n");
        return Erledigt;
    }
    // The records go in as they were read, which lets the write find out whether another program
    // has altered one of them since. The texts are then dated with today's date in the records
    // that really change.
    return mengeMelden(QStringLiteral("setzen"), a.datei,
                       k.mehrereAendern(saetze, aenderungen, QDate::currentDate()), saetze.size());
}

int loeschenBefehl(const QStringList& argumente) {
    Aufruf a;
    a.optionenHinzu({kategorieOption, sucheOption, lagerortOption, nrOption, probeOption});
    int ausgang = Erledigt;
    if (!vorbereiten(
            a, QStringLiteral("loeschen"),
            QStringLiteral("Markiert alle ausgewählten Sätze als gelöscht, wie Löschen im Fenster. "
                           "Alle auf einmal oder keiner, wie bei setzen. Genau eine Auswahl: "
                           "--kategorie, --suche, --lagerort oder --nr. Rückgabewert 1: eine "
                           "Nummer ist kein gültiger Satz, oder ein anderes Programm hat einen "
                           "Satz inzwischen geändert."),
            argumente, ausgang))
        return ausgang;
    Kartei k;
    std::vector<Kartei::GezeigterSatz> saetze;
    if (!mengeWaehlen(k, a, QStringLiteral("loeschen"), saetze, ausgang))
        return ausgang;
    // There is nothing to check beyond the selection, so the number of chosen records is the
    // answer. In setzen the count may be smaller, as records that already hold the new texts are
    // not written.
    if (a.parser.isSet(probeOption)) {
        Ausgabe aus(stdout);
        aus << anzahlSaetze(std::int64_t(saetze.size()))
            << (saetze.size() == 1 ? QStringLiteral(" würde") : QStringLiteral(" würden"))
            << QStringLiteral(" als gelöscht markiert (Probe, nichts geschrieben)\n");
        return Erledigt;
    }
    return mengeMelden(QStringLiteral("loeschen"), a.datei, k.mehrereLoeschen(saetze),
                       saetze.size());
}

} // namespace

namespace {

// The copies of a data file, newest first, as the copies folder holds them.
int sicherungenBefehl(const QStringList& argumente) {
    Aufruf a;
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("text (Standard) oder json"),
                                    QStringLiteral("FORMAT"), QStringLiteral("text"));
    a.optionenHinzu({format});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("sicherungen"),
                     QStringLiteral("Listet die Sicherungen der Datendatei, die neueste zuerst: "
                                    "Zeit, Anlass, Sätze, davon als gelöscht markiert, Größe in "
                                    "Bytes und Name der Kopie; bei einer unvollständigen Kopie "
                                    "danach, was ihr fehlt."),
                     argumente, ausgang))
        return ausgang;
    const QString art = a.parser.value(format);
    if (!formatBekannt(QStringLiteral("sicherungen"), art,
                       {QStringLiteral("text"), QStringLiteral("json")}))
        return Fehler;
    if (!dateiVorhanden(QStringLiteral("sicherungen"), a.datei))
        return Fehler;
    Kartei k;
    k.setzeNurLesen(true);
    k.waehlen(a.datei, false);
    Ausgabe aus(stdout);
    // For JSON the copies are collected here and printed after the loop, since the array has to be
    // complete; the text form prints each copy at once. With no copies JSON gives an empty array
    // and text gives no lines.
    QJsonArray liste;
    for (const sicherungen::Kopie& kopie : k.kopien()) {
        // The copy is examined like a data file, so the counts of records and deleted records come
        // from its contents and not from its name. This reads each copy, which takes time with
        // many large ones.
        const dateibefehle::Befund b = dateibefehle::untersuchen(kopie.pfad);
        const QString mangel = sicherungen::mangel(b);
        const QString zeit = kopie.zeit.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        // JSON carries the raw values, with the time in ISO form, the key of the occasion and
        // plain numbers, and names the defect in two fields that are there for sound copies too.
        // The text form uses German dates and grouped numbers.
        if (art == QStringLiteral("json")) {
            liste.append(QJsonObject{{QStringLiteral("name"), QFileInfo(kopie.pfad).fileName()},
                                     {QStringLiteral("pfad"), kopie.pfad},
                                     {QStringLiteral("zeit"), kopie.zeit.toString(Qt::ISODate)},
                                     {QStringLiteral("anlass"), kopie.anlass},
                                     {QStringLiteral("saetze"), qint64(b.saetze)},
                                     {QStringLiteral("geloescht"), qint64(b.geloescht)},
                                     {QStringLiteral("bytes"), qint64(kopie.groesse)},
                                     {QStringLiteral("unvollstaendig"), !mangel.isEmpty()},
                                     {QStringLiteral("mangel"), mangel}});
            continue;
        }
        aus << zeit << QStringLiteral("\t") << sicherungen::anlassText(kopie.anlass)
            << QStringLiteral("\t") << deutsch.toString(qint64(b.saetze)) << QStringLiteral("\t")
            << deutsch.toString(qint64(b.geloescht)) << QStringLiteral("\t")
            << deutsch.toString(qint64(kopie.groesse)) << QStringLiteral("\t")
            << anzeige(QFileInfo(kopie.pfad).fileName());
        // A column more only where something is wrong, so that the lines of sound copies stay
        // as they were.
        if (!mangel.isEmpty())
            aus << QStringLiteral("\tunvollständig: ") << mangel;
        aus << QStringLiteral("\n");
    }
    if (art == QStringLiteral("json"))
        aus << QString::fromUtf8(QJsonDocument(liste).toJson(QJsonDocument::Indented));
    return Erledigt;
}

int sichernBefehl(const QStringList& argumente) {
    Aufruf a;
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("sichern"),
                     QStringLiteral("Legt jetzt eine Sicherung der Datendatei an, so wie sie "
                                    "auf der Platte liegt."),
                     argumente, ausgang))
        return ausgang;
    if (!dateiVorhanden(QStringLiteral("sichern"), a.datei))
        return Fehler;
    Kartei k;
    k.waehlen(a.datei, false);
    const sicherungen::Kopie kopie = k.sichern();
    meldung(QStringLiteral("Sicherung angelegt: ") + kopie.pfad);
    return Erledigt;
}

int zurueckholenBefehl(const QStringList& argumente) {
    Aufruf a;
    const QCommandLineOption trotzdem(
        QStringLiteral("trotzdem"),
        QStringLiteral("auch eine unvollständige Sicherung zurückholen (die Datei hat danach "
                       "denselben Fehler)"));
    a.optionenHinzu({trotzdem});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("zurueckholen"),
                     QStringLiteral("Ersetzt die Datendatei durch eine ihrer Sicherungen (der "
                                    "Name, wie sicherungen ihn listet). Die Datei, wie sie "
                                    "war, wird zuvor selbst zu einer Sicherung. Eine "
                                    "unvollständige Sicherung nur mit --trotzdem."),
                     argumente, ausgang, QStringLiteral("KOPIE der Name der Sicherung")))
        return ausgang;
    if (!dateiVorhanden(QStringLiteral("zurueckholen"), a.datei))
        return Fehler;
    // Only one of the file's own copies: any other file named here could be anything.
    const std::optional<sicherungen::Kopie> kopie = sicherungen::finden(a.datei, a.zweite);
    // Answered with Abgelehnt and before the data file is opened for writing. The message names
    // the command that lists the valid names.
    if (!kopie) {
        meldung(QStringLiteral("orv-kartei zurueckholen: ") + a.zweite +
                QStringLiteral(" ist keine Sicherung von ") + a.datei +
                QStringLiteral(" (siehe orv-kartei sicherungen ") + a.datei +
                QStringLiteral("); nichts geändert."));
        return Abgelehnt;
    }
    // A truncated or foreign file under a copy's name would become the data file: only when
    // asked for in so many words.
    if (const QString mangel = sicherungen::mangel(dateibefehle::untersuchen(kopie->pfad));
        !mangel.isEmpty() && !a.parser.isSet(trotzdem)) {
        meldung(QStringLiteral("orv-kartei zurueckholen: die Sicherung ") + a.zweite +
                QStringLiteral(" ist unvollständig (") + mangel +
                QStringLiteral("); nichts geändert. Mit --trotzdem wird sie dennoch "
                               "zurückgeholt, die Datei hat danach denselben Fehler."));
        return Abgelehnt;
    }
    Kartei k;
    k.waehlen(a.datei);
    // Replaces the data file; the state before it becomes a copy of its own, so this step can be
    // undone with the same command. After it the change is noted, and the message names the copy's
    // time, which was looked up before.
    k.zurueckholen(kopie->pfad);
    dateiGeaendert(a.datei, QStringLiteral("Sicherung zurückgeholt"));
    meldung(QStringLiteral("Sicherung vom ") +
            kopie->zeit.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
            QStringLiteral(" zurückgeholt; die Datei, wie sie war, ist selbst gesichert."));
    return Erledigt;
}

// A stocktaking from a scanner's list: the records of the scope named in the list are present,
// the others missing. Lines that name no record or several are listed, and the exit code says
// so, the protocol written all the same.
int inventurBefehl(const QStringList& argumente) {
    // Runs in a fixed order: check the call and the outputs, read and decode the list, read the
    // data file, match the lines, write the outputs, print the totals. Whatever can be refused
    // cheaply is refused early, and a line that cannot be matched does not stop the run but shows
    // in the exit code.
    Aufruf a;
    const QCommandLineOption alle(QStringLiteral("alle"), QStringLiteral("alle Sätze der Datei"));
    const QCommandLineOption vorhanden(
        QStringLiteral("vorhanden"),
        QStringLiteral("die vorgefundenen Sätze: je Zeile eine Satznummer oder ein Objektname"),
        QStringLiteral("LISTE.txt"));
    const QCommandLineOption protokoll(QStringLiteral("protokoll"),
                                       QStringLiteral("das Inventurprotokoll als PDF schreiben"),
                                       QStringLiteral("OUT.pdf"));
    const QCommandLineOption csvAus(QStringLiteral("csv"),
                                    QStringLiteral("jeden Satz mit seinem Status als Tabelle "
                                                   "schreiben"),
                                    QStringLiteral("OUT.csv"));
    a.optionenHinzu({lagerortOption, kategorieOption, alle, vorhanden, protokoll, csvAus});
    int ausgang = Erledigt;
    if (!vorbereiten(a, QStringLiteral("inventur"),
                     QStringLiteral("Inventur aus einer Liste, wie sie ein Scanner exportiert: "
                                    "die Sätze des Umfangs,\ndie die Liste nicht nennt, fehlen. "
                                    "Rückgabewert 1, wenn Zeilen zu keinem oder zu\nmehreren "
                                    "Sätzen passen (das Protokoll wird trotzdem geschrieben)."),
                     argumente, ausgang))
        return ausgang;
    const QCommandLineParser& p = a.parser;
    // The scope has to be named, with --alle for the whole file. A forgotten option would
    // otherwise count the whole stock and report whatever lies elsewhere as missing.
    if (int(p.isSet(lagerortOption)) + int(p.isSet(kategorieOption)) + int(p.isSet(alle)) != 1) {
        meldung(QStringLiteral("orv-kartei inventur: genau eines von --lagerort, --kategorie und "
                               "--alle angeben (siehe --help)"));
        return Fehler;
    }
    if (!p.isSet(vorhanden)) {
        meldung(QStringLiteral("orv-kartei inventur: --vorhanden LISTE.txt fehlt (siehe --help)"));
        return Fehler;
    }
    inventur::Umfang umfang;
    if (p.isSet(lagerortOption)) {
        umfang.art = inventur::Umfang::Art::Lagerort;
        umfang.text = p.value(lagerortOption);
    } else if (p.isSet(kategorieOption)) {
        umfang.art = inventur::Umfang::Art::Kategorie;
        umfang.text = p.value(kategorieOption);
    }
    // Refused before anything is read: the outputs must not be the data file or a folder.
    for (const QCommandLineOption* o : {&protokoll, &csvAus}) {
        if (!p.isSet(*o))
            continue;
        if (!ausgabeOrdnerVorhanden(QStringLiteral("inventur"), p.value(*o)))
            return Fehler;
        dateibefehle::ausgabePruefen(p.value(*o), a.datei);
        // A window may hold a stocktaking of the file: its state is no place for an output.
        inventur::keinZustand(p.value(*o), a.datei);
    }
    // The absolute paths are compared, so "x.pdf" and "./x.pdf" in one folder are recognised where
    // the plain texts differ. Without the check the table would overwrite the protocol written
    // just before it.
    if (p.isSet(protokoll) && p.isSet(csvAus) &&
        QFileInfo(p.value(protokoll)).absoluteFilePath() ==
            QFileInfo(p.value(csvAus)).absoluteFilePath()) {
        meldung(QStringLiteral("orv-kartei inventur: --protokoll und --csv nennen dieselbe Datei"));
        return Fehler;
    }
    std::optional<QByteArray> gelesen =
        eingabeLesen(QStringLiteral("inventur"), QStringLiteral("die Liste"), p.value(vorhanden));
    if (!gelesen)
        return Fehler;
    QByteArray listenBytes = std::move(*gelesen);
    QString liste;
    if (listenBytes.startsWith("\xFF\xFE") || listenBytes.startsWith("\xFE\xFF")) {
        // Windows' editor saves "Unicode" as UTF-16, its byte order told by the mark.
        QStringDecoder utf16(listenBytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        // The two bytes of the mark are cut off before decoding, because the byte order is already
        // given to the decoder and the mark would otherwise stand at the start of the first line.
        // A list that only begins like UTF-16 is refused; there is no second guess for it.
        liste = utf16(QByteArrayView(listenBytes).sliced(2));
        if (utf16.hasError()) {
            meldung(QStringLiteral("orv-kartei inventur: die Liste ") + p.value(vorhanden) +
                    QStringLiteral(" beginnt wie UTF-16, ist aber keines; nichts geschrieben"));
            return Fehler;
        }
    } else {
        if (listenBytes.startsWith("\xEF\xBB\xBF"))
            listenBytes.remove(0, 3);
        // A scanner app writes UTF-8; an older one the Windows code page.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Bytes that are not valid UTF-8 are the sign of the older code page: "Säge" in
        // Windows-1252 has the byte E4 followed by g, which UTF-8 does not allow. The whole list
        // is then decoded again from the same bytes, with no mixture of the two. Pure ASCII reads
        // the same either way.
        liste = utf8(listenBytes);
        if (utf8.hasError())
            liste = cp1252::decode(listenBytes);
    }

    if (!dateiVorhanden(QStringLiteral("inventur"), a.datei))
        return Fehler;
    const QDateTime beginn = QDateTime::currentDateTime();
    // The optional is there because the stocktaking comes into being inside the function lesend
    // runs. If the reading fails, the exception leaves the lambda before the dereference, so the
    // optional has a value whenever it is read.
    inventur::Inventur inv = [&] {
        std::optional<inventur::Inventur> i;
        lesend(a.datei, [&] { i = inventur::Inventur::beginnen(a.datei, umfang, beginn); });
        return std::move(*i);
    }();
    QStringList probleme;
    // CR LF stands first in the pattern, so a Windows line end counts as one break. Otherwise it
    // would add an empty line each time and the line numbers in the messages would be twice as
    // high.
    const QStringList zeilen = liste.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
    // Once for the whole list: a line per record would otherwise walk every record.
    const inventur::Namensindex namen(inv);
    for (qsizetype z = 0; z < zeilen.size(); ++z) {
        const QString zeile = zeilen.at(z).trimmed();
        if (zeile.isEmpty())
            continue;
        // The number of hits decides: none and several become problems, and just one marks the
        // record as present. A line with several hits marks none of them, because the choice would
        // be a guess.
        const std::vector<std::size_t> treffer = namen.finden(zeile);
        const QString wo = QStringLiteral("Zeile ") + QString::number(z + 1) +
                           QStringLiteral(" „") + anzeige(inventur::eingabeKurz(zeile)) +
                           QStringLiteral("“: ");
        if (treffer.empty()) {
            probleme << wo + QStringLiteral("kein Satz des Umfangs");
        } else if (treffer.size() > 1) {
            std::vector<std::uint32_t> n;
            for (const std::size_t t : treffer)
                n.push_back(inv.posten()[t].nummer);
            // Two ways to be ambiguous get different advice. If the line is also the number of a
            // record, it names one record by number and another by its object, and giving the
            // number again would not help. Otherwise several records share the object name, and
            // the number settles it.
            probleme << wo + QStringLiteral("mehrere Sätze (") + nummern(n) +
                            (inv.nummerIndex(zeile)
                                 ? QStringLiteral("), Satznummer des einen und Objekt eines "
                                                  "anderen; nicht zugeordnet")
                                 : QStringLiteral("); bitte die Satznummer angeben"));
        } else {
            inv.setzen(treffer.front(), inventur::Status::Vorhanden);
        }
    }
    // Closed after the last line has been applied and before anything is counted or written, so
    // protocol, table and printed totals all show the same finished state.
    inv.abschliessen();
    const QDateTime ende = QDateTime::currentDateTime();
    const inventur::Zaehler z = inv.zaehlen();

    // A failed output is named, with what was and was not written: the data file never is.
    QString geschrieben;
    // Wraps the writing of one file so that an error says which output failed and what was written
    // before it. `geschrieben` is set after success: if the table fails after the protocol, the
    // message names the protocol as written. The data file takes no part, so dateiGeaendert is not
    // called and a failure gives Fehler.
    const auto ausgeben = [&](const QString& was, const QString& ziel,
                              const std::function<void()>& schreiben) {
        try {
            schreiben();
        } catch (const EAFehler& e) {
            // A full disk gets the system's wording, since the channel's text would stand alone
            // without a place. Other errors go through meldungFuerShell like those at the end of a
            // command.
            const QString grund =
                e.code() == ea::ZuWenigSpeicher ? fehlerWorte(ENOSPC) : meldungFuerShell(e);
            throw OrvFehler(was + QStringLiteral(" nicht geschrieben: ") + grund +
                            QStringLiteral(" (") + ziel + QStringLiteral("). ") +
                            (geschrieben.isEmpty()
                                 ? QStringLiteral("Es wurde nichts geschrieben")
                                 : QStringLiteral("Geschrieben ist nur ") + geschrieben) +
                            QStringLiteral("; die Datendatei ist nicht verändert."));
        }
        geschrieben = ziel;
    };
    if (p.isSet(protokoll)) {
        const QString wer = inventur::benutzerName();
        ausgeben(QStringLiteral("Inventurprotokoll"), p.value(protokoll), [&] {
            bericht::alsPdf(p.value(protokoll), bericht::auswertungsLayout(),
                            QStringLiteral("Inventurprotokoll"), [&](QPainter& m) {
                                bericht::inventurprotokollMalen(inv, ende, wer, m);
                            });
        });
    }
    if (p.isSet(csvAus))
        ausgeben(QStringLiteral("Tabelle"), p.value(csvAus),
                 [&] { inventur::csvSchreiben(inv, p.value(csvAus)); });

    Ausgabe aus(stdout);
    aus << QStringLiteral("Inventur ") << umfang.beschreibung() << QStringLiteral(": ")
        << saetze(z.gesamt) << QStringLiteral("\n");
    aus << QStringLiteral("vorhanden: ") << QString::number(z.vorhanden) << QStringLiteral("\n");
    aus << QStringLiteral("fehlt: ") << QString::number(z.fehlt) << QStringLiteral("\n");
    aus << QStringLiteral("Wert vorhanden: ") << betragText(z.wertVorhanden, deutsch)
        << QStringLiteral("\n");
    aus << QStringLiteral("Wert fehlend: ") << betragText(z.wertFehlt, deutsch)
        << QStringLiteral("\n");
    if (const QString ohne = inventur::ohneWertText(z); !ohne.isEmpty())
        aus << ohne << QStringLiteral("\n");
    for (const inventur::Posten& po : inv.posten()) {
        if (po.status == inventur::Status::Fehlt)
            aus << QStringLiteral("fehlt\t") << QString::number(po.nummer) << QStringLiteral("\t")
                << anzeige(feldText(po.satz, Feld::Objekt)) << QStringLiteral("\n");
    }
    // Flushed here so that the result is out before the problems follow on the error output; on a
    // terminal the two would otherwise mix. It also throws now if the output has failed, before
    // files are announced as written.
    aus.leeren();
    for (const QString& pr : probleme)
        meldung(QStringLiteral("orv-kartei inventur: ") + pr);
    if (p.isSet(protokoll))
        meldung(QStringLiteral("Inventurprotokoll nach ") + p.value(protokoll) +
                QStringLiteral(" geschrieben"));
    if (p.isSet(csvAus))
        meldung(QStringLiteral("Tabelle nach ") + p.value(csvAus) + QStringLiteral(" geschrieben"));
    return probleme.isEmpty() ? Erledigt : Abgelehnt;
}

// Finds the handler for the command. Help and version are answered first. A call without a command
// prints the same help, but on the error output and with Fehler, so that a script with an empty
// variable does not take it for success.
int befehlAusfuehren(const QString& befehl, const QStringList& argumente) {
    if (befehl.isEmpty() || befehl == QStringLiteral("--help") || befehl == QStringLiteral("-h") ||
        befehl == QStringLiteral("hilfe")) {
        Ausgabe aus(befehl.isEmpty() ? stderr : stdout);
        aus << allgemeineHilfe();
        return befehl.isEmpty() ? Fehler : Erledigt;
    }
    if (befehl == QStringLiteral("--version") || befehl == QStringLiteral("-v")) {
        Ausgabe aus(stdout);
        aus << QStringLiteral("orv-kartei ") + QCoreApplication::applicationVersion() +
                   QStringLiteral("\n");
        return Erledigt;
    }
    const std::map<QString, std::function<int(const QStringList&)>> befehle{
        {QStringLiteral("liste"), liste},
        {QStringLiteral("summe"), summe},
        {QStringLiteral("hinzufuegen"), hinzufuegen},
        {QStringLiteral("pruefen"), pruefen},
        {QStringLiteral("reparieren"), reparieren},
        {QStringLiteral("komprimieren"), komprimieren},
        {QStringLiteral("geloeschte"), geloeschte},
        {QStringLiteral("wiederherstellen"), wiederherstellen},
        {QStringLiteral("export"), exportBefehl},
        {QStringLiteral("import"), importBefehl},
        {QStringLiteral("setzen"), setzen},
        {QStringLiteral("loeschen"), loeschenBefehl},
        {QStringLiteral("sicherungen"), sicherungenBefehl},
        {QStringLiteral("sichern"), sichernBefehl},
        {QStringLiteral("zurueckholen"), zurueckholenBefehl},
        {QStringLiteral("inventur"), inventurBefehl}};
    const auto it = befehle.find(befehl);
    if (it == befehle.end()) {
        meldung(QStringLiteral("orv-kartei: unbekannter Befehl ") + befehl +
                QStringLiteral(" (siehe orv-kartei --help)"));
        return Fehler;
    }
    // The command's own name is dropped; vorbereiten puts a program name in front again.
    // Exceptions of the handler pass through here to befehlMitAusgabe.
    return it->second(argumente.mid(1));
}

} // namespace

namespace {

// Declared ahead because ausfuehren calls it and stands before its definition. Both are in an
// unnamed namespace of the same enclosing namespace, so they are one function.
int befehlMitAusgabe(const QStringList& argumente, const QString& name);

} // namespace

// The frame around a command: it sets what holds for the whole process, runs the command,
// completes the postponed copies and puts the settings back. The settings come first because a
// handler may write, and with it make a copy, as soon as it runs.
int ausfuehren(const QStringList& argumente) {
    const QString befehl = argumente.value(0);
    // The prefix of the messages. An argument with a dash, such as --help, is no command name and
    // is left out, so the prefix is then just "orv-kartei".
    const QString name =
        QStringLiteral("orv-kartei") + (befehl.startsWith(QLatin1Char('-')) || befehl.isEmpty()
                                            ? QString()
                                            : QLatin1Char(' ') + befehl);
    // The day's copy is written before the first change of a day, but flushed and listed only
    // once the result is out: the change need not wait for the flush of the whole file.
    Kartei::setzeStandardNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
    // A day's copy lost with a crash is said at once (also one the start found), not only as
    // the exit code: the data file itself is fine, and the command goes on.
    sicherungen::setzeVerlustMeldung(
        [name](const QString& text) { meldung(name + QStringLiteral(": ") + text); });
    int ausgang = befehlMitAusgabe(argumente, name);
    try {
        sicherungen::ausstehendeVollenden();
    } catch (const OrvFehler& e) {
        meldung(name + QStringLiteral(": ") + meldungFuerShell(e));
        // A failed copy changes the exit code if the command itself had gone well. A code that
        // already reports something, a refusal or an error, is kept, as it says more about what
        // the caller asked for.
        if (ausgang == Erledigt)
            ausgang = GeaendertMitFehler;
    }
    // Replaces the lambda by an empty function and sets the default back, so that a second call in
    // the same process starts from the same state.
    sicherungen::setzeVerlustMeldung({});
    Kartei::setzeStandardNachsicherung(Kartei::Nachsicherung::Sofort);
    return ausgang;
}

namespace {

// Turns the outcome of a command into its exit code. An exception is worded here, and after a
// command that returned normally the standard output is closed, because a listing counts as done
// only when its last byte has been accepted.
int befehlMitAusgabe(const QStringList& argumente, const QString& name) {
    const QString befehl = argumente.value(0);
    dateisystem::setzeWarteMeldung([name](const QString& pfad) {
        meldung(name + QStringLiteral(": wartet auf ") + pfad +
                QStringLiteral(" (ein anderes Programm bearbeitet die Datei) …"));
    });
    int ausgang = Fehler;
    try {
        ausgang = befehlAusfuehren(befehl, argumente);
    } catch (const OrvFehler& e) {
        // Asked before the full-disk message, since that one claims the file is unchanged. With a
        // change on record the answer states the change first, then the cause, and returns
        // GeaendertMitFehler. If the output had failed, its error is named and not the exception's
        // text.
        if (!geaendert.isEmpty()) {
            meldung(name + QStringLiteral(": ") + geaendert + QStringLiteral("; ") +
                    (ausgabeFehler != 0 ? ausgabeNichtMoeglich() : meldungFuerShell(e)));
            return GeaendertMitFehler;
        }
        const QString voll = vollMeldung(befehl, e);
        meldung(name + QStringLiteral(": ") + (voll.isEmpty() ? meldungFuerShell(e) : voll));
        return Fehler;
    }
    // The last of the output reaches the system only here, and a file system may report a
    // failed write only when the file is closed.
    if (ausgabeFehler == 0) {
        errno = 0;
        // ferror also catches a write that failed earlier and left nothing for fflush to complain
        // about. errno is saved in the next line, before fclose can overwrite it with a value of
        // its own.
        const bool geleert = std::fflush(stdout) == 0 && !std::ferror(stdout);
        const int beimLeeren = errno;
        errno = 0;
        // Runs whether or not the flush went well, so the standard output is closed from here on
        // and later messages use the error output. The first failure wins: an error of closing is
        // recorded when the flush had none.
        const bool geschlossen = std::fclose(stdout) == 0;
        if (!geleert)
            ausgabeFehler = beimLeeren != 0 ? beimLeeren : EIO;
        else if (!geschlossen)
            ausgabeFehler = errno != 0 ? errno : EIO;
    }
    // The same rule as in the catch above, for a failure that appears only at the end: with a
    // change on record the message says what was changed. Without one, the failed output turns any
    // result, also Abgelehnt, into Fehler.
    if (ausgabeFehler != 0 && !geaendert.isEmpty()) {
        meldung(name + QStringLiteral(": ") + geaendert + QStringLiteral("; ") +
                ausgabeNichtMoeglich());
        return GeaendertMitFehler;
    }
    if (ausgabeFehler != 0) {
        meldung(name + QStringLiteral(": ") + Ausgabe::ausgabeMeldung());
        return Fehler;
    }
    return ausgang;
}

} // namespace

} // namespace kartei_cli
