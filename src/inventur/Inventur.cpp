/*
 * Runs a stocktaking over the records of a data file and keeps its ticks in a line-based text
 * file. beginnen() and fortsetzen() both go through lesen(), which walks the file and the saved
 * ticks side by side and builds m_posten, ascending by record number, with m_hash running parallel
 * to it. setzen() and abschliessen() change both lists together; stand(), alsText() and
 * speichern() carry the ticks out, laden() and ausText() bring them back. Both ways of finding a
 * record by name return indices into m_posten. The closing functions take the finished list to a
 * CSV or pass it to a Kartei for deletions and new places.
 */
#include "Inventur.h"

#include "Sperre.h"
#include "catalogue/Preis.h"
#include "datafile/Cp1252.h"
#include "datafile/DateiBefehle.h"
#include "datafile/Dateisystem.h"
#include "datafile/SatzText.h"
#include "editing/Kartei.h"
#include "exchange/Csv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inventur {

namespace {

// Stands before the first space of the header line, so it must not contain a space itself:
// ausText() splits that line at spaces and expects two parts.
const QByteArray kennung = QByteArrayLiteral("ORV-Inventur");
// ausText() accepts this number alone. Raising it makes laden() put aside every state file written
// with the old one.
constexpr int version = 1;
// Far beyond the state of the largest data file the format allows; anything bigger is no state.
constexpr qint64 groessterStand = qint64(512) << 20;

// The view owns no bytes; it must not outlive the memory feldBytes() points to.
std::string_view ansicht(const char* satz, Feld feld) {
    const FeldBytes b = feldBytes(satz, feld);
    return {b.daten, b.laenge};
}

// Compares in the bytes of the code page: the text is encoded, the stored field is not decoded.
// Case and inner spaces count, so "keller" does not match "Keller".
bool gleich(const char* satz, Feld feld, const QString& text) {
    const cp1252::Kodiert k = cp1252::encode(text);
    // A text the code page cannot hold matches no stored text.
    return k.ok() && ansicht(satz, feld) ==
                         std::string_view(k.bytes.constData(), std::size_t(k.bytes.size()));
}

// Leaves no space, comma or line break in the text, which lets ausText() cut the state file at
// lines and spaces. "Keller 2" becomes "Keller%202"; an empty text stays empty and is read back as
// an empty third part.
QByteArray kodiert(const QString& text) {
    return text.toUtf8().toPercentEncoding();
}

QString zitat(const QString& text) {
    return QStringLiteral("„") + text + QStringLiteral("“");
}

} // namespace

// These words are stored in state files, so changing one makes ticks saved with it unreadable.
QString statusWort(Status status) {
    switch (status) {
    case Status::Vorhanden:
        return QStringLiteral("vorhanden");
    case Status::Fehlt:
        return QStringLiteral("fehlt");
    case Status::Anderswo:
        return QStringLiteral("anderswo");
    case Status::Offen:
        break;
    }
    return QStringLiteral("offen");
}

std::optional<Status> statusAusWort(const QString& wort) {
    // Searches through statusWort() so that the words stand in one place. A new Status has to be
    // added to this list too, or its word is written but not read back.
    for (const Status s : {Status::Offen, Status::Vorhanden, Status::Fehlt, Status::Anderswo}) {
        if (statusWort(s) == wort)
            return s;
    }
    return std::nullopt;
}

// Does not look at whether the record is deleted; lesen() and abweichungen() check that before
// they ask.
bool Umfang::umfasst(std::uint32_t nummer, const char* satz) const {
    switch (art) {
    case Art::Lagerort:
        return gleich(satz, Feld::LagerOrt, text);
    case Art::Kategorie:
        return gleich(satz, Feld::Kategorie, text);
    case Art::Liste:
        // Needs the numbers in ascending order: beginnen() sorts them, and ausText() refuses a
        // list that is not ascending.
        return std::binary_search(nummern.begin(), nummern.end(), nummer);
    case Art::Alle:
        break;
    }
    return true;
}

QString Umfang::beschreibung() const {
    switch (art) {
    case Art::Lagerort:
        return text.isEmpty() ? QStringLiteral("Lagerort (leer)")
                              : QStringLiteral("Lagerort ") + zitat(text);
    case Art::Kategorie:
        return QStringLiteral("Kategorie ") + zitat(text);
    case Art::Liste:
        return QString::number(nummern.size()) + QStringLiteral(" gelistete Datensätze");
    case Art::Alle:
        break;
    }
    return QStringLiteral("alle Datensätze");
}

QString Umfang::kurz() const {
    switch (art) {
    case Art::Lagerort:
    case Art::Kategorie: {
        // A name part of a file: no folder separators, no leading dot.
        QString t = text;
        t.replace(QLatin1Char('/'), QLatin1Char('-'));
        while (t.startsWith(QLatin1Char('.')))
            t.remove(0, 1);
        // A text of nothing but dots or spaces would leave an empty name part, hence the fixed
        // word.
        return t.trimmed().isEmpty() ? QStringLiteral("leer") : t.trimmed();
    }
    case Art::Liste:
        return QStringLiteral("Liste");
    case Art::Alle:
        break;
    }
    return QStringLiteral("alle");
}

QByteArray satzHash(const char* satz) {
    // Covers all SatzGroesse bytes, so a change in any field opens the tick again. Half of the
    // 32-byte digest is kept, and toHex() turns those 16 bytes into 32 lower-case digits, the form
    // istHash() demands.
    return QCryptographicHash::hash(QByteArrayView(satz, qsizetype(SatzGroesse)),
                                    QCryptographicHash::Sha256)
        .left(16)
        .toHex();
}

namespace {

// A path with its folder resolved, the name itself as it stands.
QString ordnerAufgeloest(const QString& pfad) {
    // Resolving only the folder also works for a file that does not exist yet: with /a/link
    // leading to /b, "/a/link/x.csv" gives "/b/x.csv". canonicalPath() is empty when the folder
    // itself does not exist; then the absolute path is merely tidied.
    const QFileInfo info(pfad);
    const QString ordner = info.absoluteDir().canonicalPath();
    return ordner.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : ordner + QLatin1Char('/') + info.fileName();
}

} // namespace

QString echterPfad(const QString& datendatei) {
    // canonicalFilePath() follows every link but returns an empty string when the file does not
    // exist.
    if (const QString echt = QFileInfo(datendatei).canonicalFilePath(); !echt.isEmpty())
        return echt;
    // Not there (a link to nothing, say): as far as it can be resolved.
    return ordnerAufgeloest(dateibefehle::ersetzungsZiel(datendatei));
}

QString zustandsPfad(const QString& datendatei) {
    // Starts from the real path, so a link to the data file leads to the same ticks as the file
    // itself.
    return echterPfad(datendatei) + QStringLiteral(".inventur");
}

// Meant to be called before the output is written: it throws on a match and changes nothing
// itself.
void keinZustand(const QString& ziel, const QString& datendatei) {
    const QString zustand = zustandsPfad(datendatei);
    const QString sperre = Sperre::pfad(datendatei);
    // By name, for a file not yet there, also where a link leads to it; by the file itself, for
    // every other way to it. The lock's name counts only for a file of its own: through a link
    // at its name no lock is ever taken.
    const QString name = ordnerAufgeloest(ziel);
    const QString wohin = ordnerAufgeloest(dateibefehle::ersetzungsZiel(ziel));
    // stat() follows links, so z describes the file the output path leads to. When nothing is
    // there yet, da is false and the names alone decide.
    struct stat z {};
    const bool da = ::stat(QFile::encodeName(ziel).constData(), &z) == 0;
    // folgen chooses whether a link at the name of datei is followed. Without it lstat() sees the
    // link itself, which fails S_ISREG and so does not match by file.
    const auto ist = [&](const QString& datei, bool folgen) {
        if (name == datei || wohin == datei)
            return true;
        struct stat s {};
        const QByteArray d = QFile::encodeName(datei);
        // The same device and inode mean the same file, which catches a hard link under an
        // unrelated name.
        return da && (folgen ? ::stat(d.constData(), &s) : ::lstat(d.constData(), &s)) == 0 &&
               S_ISREG(s.st_mode) && z.st_dev == s.st_dev && z.st_ino == s.st_ino;
    };
    if (ist(zustand, true))
        throw OrvFehler(ziel + QStringLiteral(" ist der Stand der Inventur von ") + datendatei +
                        QStringLiteral("; die Ausgabe würde ihn ersetzen. Nichts wurde "
                                       "geschrieben."));
    if (ist(sperre, false))
        throw OrvFehler(ziel + QStringLiteral(" ist die Sperre der Inventur von ") + datendatei +
                        QStringLiteral("; die Ausgabe würde mit ihr entfernt. Nichts wurde "
                                       "geschrieben."));
}

// ---- the state file ------------------------------------------------------------------------

QByteArray alsText(const Stand& stand) {
    // One tick in one storage place gives five lines: "ORV-Inventur 1", "umfang lagerort Keller",
    // "beginn …", "haken 7 HASH anderswo Regal%202", "ende 1". Words are separated by exactly one
    // space; ausText() counts them, so a change here needs the same change there.
    QByteArray t = kennung + ' ' + QByteArray::number(version) + '\n';
    t += "umfang ";
    switch (stand.umfang.art) {
    case Umfang::Art::Lagerort:
        t += "lagerort " + kodiert(stand.umfang.text);
        break;
    case Umfang::Art::Kategorie:
        t += "kategorie " + kodiert(stand.umfang.text);
        break;
    case Umfang::Art::Alle:
        t += "alle";
        break;
    case Umfang::Art::Liste: {
        t += "liste ";
        for (std::size_t i = 0; i < stand.umfang.nummern.size(); ++i) {
            if (i > 0)
                t += ',';
            t += QByteArray::number(stand.umfang.nummern[i]);
        }
        break;
    }
    }
    t += '\n';
    // UTC keeps the moment independent of the time zone of the machine that reads it. Qt::ISODate
    // drops fractions of a second and contains no space, so the line stays at two words.
    t += "beginn " + stand.beginn.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    for (const Haken& h : stand.haken) {
        t += "haken " + QByteArray::number(h.nummer) + ' ' + h.hash + ' ' +
             statusWort(h.status).toLatin1();
        if (h.status == Status::Anderswo)
            t += ' ' + kodiert(h.ort);
        t += '\n';
    }
    // The count lets ausText() tell a complete file from one that lost whole lines, which the
    // final line break alone would not show.
    t += "ende " + QByteArray::number(qulonglong(stand.haken.size())) + '\n';
    return t;
}

namespace {

std::optional<std::uint32_t> zahl(const QByteArray& text) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit conversion below.
    // Refusing leading zeros leaves one spelling per number: "0" passes, "07" does not.
    if (text.isEmpty() || text.size() > 10 || (text.size() > 1 && text.startsWith('0')))
        return std::nullopt;
    // toULongLong() alone would also let signs and surrounding spaces through.
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const qulonglong n = text.toULongLong();
    // 4294967296 also has ten digits; the cast would turn it into record 0.
    if (n > 0xFFFFFFFFu)
        return std::nullopt;
    return std::uint32_t(n);
}

std::optional<QString> text(const QByteArray& kodiertesFeld) {
    // Decoding tolerates input that kodiert() does not produce, so the result is encoded again and
    // compared. "%2c" decodes to a comma, which is written "%2C", and is therefore refused.
    const QByteArray b = QByteArray::fromPercentEncoding(kodiertesFeld);
    if (b.toPercentEncoding() != kodiertesFeld)
        return std::nullopt; // not as we write it
    QString s = QString::fromUtf8(b);
    // fromUtf8() replaces invalid bytes with a substitute character; turning the text back into
    // bytes reveals that.
    if (s.toUtf8() != b)
        return std::nullopt;
    return s;
}

bool istHash(const QByteArray& h) {
    // Upper-case digits are refused because lesen() compares the hash with satzHash() byte by
    // byte.
    if (h.size() != 32)
        return false;
    return std::all_of(h.begin(), h.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

// Accepts exactly what alsText() writes and throws StandDefekt at the first deviation, so a
// half-understood state is not returned.
Stand ausText(const QByteArray& inhalt) {
    if (!inhalt.endsWith('\n'))
        throw StandDefekt(inhalt.isEmpty() ? QStringLiteral("die Datei ist leer")
                                           : QStringLiteral("die Datei endet mitten in einer "
                                                            "Zeile"));
    // The last line break is cut off first, otherwise split() would add an empty line at the end.
    // split() gives at least one part, so zeilen.at(0) exists even for a lone line break.
    const QList<QByteArray> zeilen = inhalt.left(inhalt.size() - 1).split('\n');
    // Takes the index counted from 0 and names the line counted from 1.
    const auto fehler = [](qsizetype zeile, const QString& grund) {
        return StandDefekt(QStringLiteral("Zeile ") + QString::number(zeile + 1) +
                           QStringLiteral(": ") + grund);
    };
    const QList<QByteArray> kopf = zeilen.at(0).split(' ');
    if (kopf.size() != 2 || kopf.at(0) != kennung)
        throw StandDefekt(QStringLiteral("kein Stand einer Inventur von ORV"));
    // Checked before the other lines, since their layout depends on the version.
    if (kopf.at(1) != QByteArray::number(version))
        throw StandDefekt(QStringLiteral("Version ") + QString::fromLatin1(kopf.at(1)) +
                          QStringLiteral(" wird nicht verstanden"));
    if (zeilen.size() < 4)
        throw StandDefekt(QStringLiteral("die Datei ist unvollständig"));

    Stand stand;
    const QList<QByteArray> u = zeilen.at(1).split(' ');
    // value() yields an empty array where at() would require the part to exist, so a line of one
    // word ends in an error message.
    const QByteArray& art = u.value(1);
    if (u.value(0) != "umfang")
        throw fehler(1, QStringLiteral("der Umfang fehlt"));
    if ((art == "lagerort" || art == "kategorie") && u.size() == 3) {
        stand.umfang.art = art == "lagerort" ? Umfang::Art::Lagerort : Umfang::Art::Kategorie;
        const std::optional<QString> t = text(u.at(2));
        if (!t)
            throw fehler(1, QStringLiteral("der Umfang ist nicht lesbar"));
        stand.umfang.text = *t;
    } else if (art == "alle" && u.size() == 2) {
        stand.umfang.art = Umfang::Art::Alle;
    } else if (art == "liste" && u.size() == 3) {
        stand.umfang.art = Umfang::Art::Liste;
        // An empty list is written as "liste " and is valid: it covers no record. Without this
        // test split(',') would give one empty part, which zahl() refuses.
        if (!u.at(2).isEmpty()) {
            for (const QByteArray& n : u.at(2).split(',')) {
                const std::optional<std::uint32_t> nr = zahl(n);
                // Strictly ascending order also rules out duplicates; umfasst() searches this list
                // by halving it.
                if (!nr || (!stand.umfang.nummern.empty() && *nr <= stand.umfang.nummern.back()))
                    throw fehler(1, QStringLiteral("die Liste der Satznummern ist nicht lesbar"));
                stand.umfang.nummern.push_back(*nr);
            }
        }
    } else {
        throw fehler(1, QStringLiteral("der Umfang ist nicht lesbar"));
    }

    const QList<QByteArray> b = zeilen.at(2).split(' ');
    if (b.size() != 2 || b.at(0) != "beginn")
        throw fehler(2, QStringLiteral("der Beginn fehlt"));
    stand.beginn = QDateTime::fromString(QString::fromLatin1(b.at(1)), Qt::ISODate);
    if (!stand.beginn.isValid())
        throw fehler(2, QStringLiteral("der Beginn ist kein Zeitpunkt"));

    const qsizetype letzte = zeilen.size() - 1;
    // Everything between the third line and the last is a tick; with four lines the loop does not
    // run.
    for (qsizetype i = 3; i < letzte; ++i) {
        const QList<QByteArray> h = zeilen.at(i).split(' ');
        // The size test comes before the at() calls below, which need at least four words.
        if (h.value(0) != "haken" || h.size() < 4 || h.size() > 5)
            throw fehler(i, QStringLiteral("keine Zeile eines Hakens"));
        Haken haken;
        const std::optional<std::uint32_t> nr = zahl(h.at(1));
        if (!nr)
            throw fehler(i, QStringLiteral("keine Satznummer"));
        // lesen() walks the ticks and the records in step and would miss ticks that are out of
        // order. back() may be used because the first tick skips the comparison.
        if (!stand.haken.empty() && *nr <= stand.haken.back().nummer)
            throw fehler(i, QStringLiteral("die Satznummern sind nicht aufsteigend"));
        haken.nummer = *nr;
        if (!istHash(h.at(2)))
            throw fehler(i, QStringLiteral("keine Prüfsumme eines Satzes"));
        haken.hash = h.at(2);
        const std::optional<Status> s = statusAusWort(QString::fromLatin1(h.at(3)));
        // stand() leaves open records out, so a tick with "offen" cannot come from a saved list.
        if (!s || *s == Status::Offen)
            throw fehler(i, QStringLiteral("unbekannter Status"));
        haken.status = *s;
        // One comparison covers both errors: "anderswo" without a place, and a place behind
        // another status.
        if ((haken.status == Status::Anderswo) != (h.size() == 5))
            throw fehler(i, QStringLiteral("der Ort passt nicht zum Status"));
        if (h.size() == 5) {
            const std::optional<QString> ort = text(h.at(4));
            if (!ort || ort->isEmpty())
                throw fehler(i, QStringLiteral("der Ort ist nicht lesbar"));
            // No window of ours lets such a place through: the file was edited by hand.
            if (QString nicht = ortNichtSpeicherbar(*ort).trimmed(); !nicht.isEmpty()) {
                // The form's words are built into a longer message here, so its exclamation mark
                // is dropped: "Zeichen nicht speicherbar in Lagerort!" loses its last character.
                if (nicht.endsWith(QLatin1Char('!')))
                    nicht.chop(1);
                throw fehler(i, QStringLiteral("der Ort „") + eingabeKurz(*ort) +
                                    QStringLiteral("“: ") + nicht);
            }
            haken.ort = *ort;
        }
        stand.haken.push_back(std::move(haken));
    }
    const QList<QByteArray> e = zeilen.at(letzte).split(' ');
    // An unreadable count makes zahl() return nothing, which is unequal to every size and so is
    // refused as well.
    if (e.size() != 2 || e.at(0) != "ende" || zahl(e.at(1)) != stand.haken.size())
        throw fehler(letzte, QStringLiteral("die Datei ist unvollständig"));
    return stand;
}

void speichern(const QString& pfad, const Stand& stand) {
    // The text is complete before the writing starts.
    const QByteArray text = alsText(stand);
    dateibefehle::schreibeSicher(
        pfad, [&text](const dateibefehle::Schreiber& schreiben) { schreiben(text); });
}

namespace {

// The damaged state goes to the first free name of NAME.defekt, NAME.defekt-2, …: a link under
// the new name first, so that nothing is ever written over.
QString beiseiteLegen(const QString& pfad) {
    // The first name is NAME.defekt, the second NAME.defekt-2, up to NAME.defekt-999. A name
    // already taken shows up as EEXIST from the link itself, so there is no gap between testing a
    // name and claiming it.
    for (int i = 1; i < 1000; ++i) {
        const QString ziel = pfad + QStringLiteral(".defekt") +
                             (i == 1 ? QString() : QStringLiteral("-") + QString::number(i));
        if (dateisystem::verknuepfen(pfad, ziel) != 0) {
            if (errno == EEXIST)
                continue;
            throw EAFehler(errno, EAFehler::meldungFuer(errno), pfad);
        }
        // The old name goes only once the new one exists. If removing it fails, both names lead to
        // the same contents and nothing is lost.
        if (dateisystem::entfernen(pfad) != 0)
            throw EAFehler(errno, EAFehler::meldungFuer(errno), pfad);
        dateisystem::ordnerSynchronisieren(QFileInfo(pfad).absolutePath());
        return ziel;
    }
    throw OrvFehler(QStringLiteral("Kein freier Name für ") + pfad + QStringLiteral(".defekt"));
}

} // namespace

std::optional<Stand> laden(const QString& pfad) {
    const QFileInfo info(pfad);
    // exists() follows links and is false for a link to nothing. Such a link must not pass for "no
    // state yet", so it is asked for separately and reported below as not a regular file.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QString grund;
    if (!info.isFile()) {
        grund = QStringLiteral("keine reguläre Datei");
    } else if (info.size() > groessterStand) {
        grund = QStringLiteral("viel zu groß für den Stand einer Inventur");
    } else {
        QFile f(pfad);
        // Failing to open or read says nothing about the contents, so the file stays where it is
        // and a plain OrvFehler is thrown, not StandDefekt.
        if (!f.open(QIODevice::ReadOnly))
            throw OrvFehler(QStringLiteral("Der Stand der Inventur ") + pfad +
                            QStringLiteral(" kann nicht gelesen werden: ") + f.errorString());
        const QByteArray inhalt = f.readAll();
        // readAll() returns what it got before an error. Without this check a shortened read would
        // look like damage, and an intact state would be put aside.
        if (f.error() != QFileDevice::NoError)
            throw OrvFehler(QStringLiteral("Der Stand der Inventur ") + pfad +
                            QStringLiteral(" kann nicht gelesen werden: ") + f.errorString());
        // Only StandDefekt means unreadable contents; its reason goes into the message below.
        try {
            return ausText(inhalt);
        } catch (const StandDefekt& e) {
            grund = e.meldung();
        }
    }
    // A folder or a link to nothing is not renamed; the user is asked to remove it.
    if (!info.isFile())
        throw StandDefekt(QStringLiteral("Der Stand der Inventur ") + pfad +
                          QStringLiteral(" ist ") + grund +
                          QStringLiteral(". Bitte entfernen Sie ihn, um neu zu beginnen."));
    // Renaming comes before the throw because the message names the new place. If it fails, its
    // own exception leaves here instead.
    const QString beiseite = beiseiteLegen(pfad);
    throw StandDefekt(QStringLiteral("Der Stand der Inventur war beschädigt oder stammt nicht von "
                                     "ORV (") +
                      grund + QStringLiteral("). Er wurde unverändert in ") + beiseite +
                      QStringLiteral(" umbenannt; die Datendatei ist davon nicht berührt, nur "
                                     "die Haken sind verloren."));
}

bool entfernen(const QString& pfad) {
    // A state file that is already gone counts as removed. errno is looked at only after a
    // failure, before another call can overwrite it.
    if (dateisystem::entfernen(pfad) != 0 && errno != ENOENT)
        return false;
    return dateisystem::ordnerSynchronisieren(QFileInfo(pfad).absolutePath()) == 0;
}

// ---- the stocktaking ------------------------------------------------------------------------

std::optional<std::int64_t> Posten::preisHundertstel() const {
    // Any kind of price other than Betrag gives no value, the empty one as well as the unreadable
    // one; zaehlen() tells those two apart.
    const FeldBytes p = feldBytes(satz, Feld::Preis);
    const PreisWert w = preisLesen(p.daten, p.laenge);
    if (w.art != PreisWert::Art::Betrag)
        return std::nullopt;
    return w.hundertstel;
}

Inventur Inventur::beginnen(const QString& datendatei, Umfang umfang, const QDateTime& beginn) {
    Inventur i;
    i.m_datei = datendatei;
    i.m_umfang = std::move(umfang);
    // std::unique() removes only neighbouring duplicates, so sorting has to come first: 7, 3, 7
    // becomes 3, 7, 7 and then 3, 7. Order and uniqueness are also what ausText() demands when the
    // list is read back.
    std::sort(i.m_umfang.nummern.begin(), i.m_umfang.nummern.end());
    i.m_umfang.nummern.erase(std::unique(i.m_umfang.nummern.begin(), i.m_umfang.nummern.end()),
                             i.m_umfang.nummern.end());
    i.m_beginn = beginn;
    i.lesen({});
    return i;
}

// Takes the scope and ticks as they stand, without sorting: both must already be ascending, as
// ausText() ensures.
Inventur Inventur::fortsetzen(const QString& datendatei, const Stand& stand) {
    Inventur i;
    i.m_datei = datendatei;
    i.m_umfang = stand.umfang;
    i.m_beginn = stand.beginn;
    i.lesen(stand.haken);
    return i;
}

void Inventur::lesen(const std::vector<Haken>& haken) {
    m_posten.clear();
    m_hash.clear();
    // A merge of two ascending sequences, with h at the next tick not yet used. With ticks 2, 5
    // and 9 and records 1 to 7, ticks 2 and 5 meet their records in the walk and 9 is left for the
    // loop at the end.
    auto h = haken.begin();
    // Keeps a place in the list for a ticked record that no longer exists. inDatei stays false, so
    // setzen() refuses it, and the empty hash keeps m_hash in step with m_posten.
    const auto gegangen = [this](const Haken& g) {
        Posten p;
        p.nummer = g.nummer;
        p.geaendert = true;
        m_posten.push_back(p);
        m_hash.emplace_back();
    };
    dateibefehle::jederSatz(m_datei, [&](std::uint32_t nummer, const char* s) {
        while (h != haken.end() && h->nummer < nummer)
            gegangen(*h++);
        const bool lebt = !istGeloescht(s);
        const bool imUmfang = lebt && m_umfang.umfasst(nummer, s);
        const bool gehakt = h != haken.end() && h->nummer == nummer;
        // A ticked record stays in the list even if it is now deleted or outside the scope, so
        // that the change is seen and not silently lost.
        if (!imUmfang && !gehakt)
            return;
        Posten p;
        p.nummer = nummer;
        // The copy is what later steps work with: setzen() hashes it, abweichungen() compares it
        // with the file, and the follow-up changes hand it to the Kartei.
        std::memcpy(&p.satz, s, SatzGroesse);
        p.inDatei = lebt;
        p.imUmfang = imUmfang;
        QByteArray hash;
        if (gehakt) {
            // A place the file cannot hold never came from us: that tick is asked for again.
            if (lebt && satzHash(s) == h->hash &&
                (h->status != Status::Anderswo || ortNichtSpeicherbar(h->ort).isEmpty())) {
                p.status = h->status;
                p.ort = h->ort;
                hash = h->hash;
            } else {
                // The status remains Offen and the hash empty; only the mark shows that there was
                // a tick.
                p.geaendert = true;
            }
            // The tick is used up whether it still held or not.
            ++h;
        }
        m_posten.push_back(std::move(p));
        m_hash.push_back(std::move(hash));
    });
    while (h != haken.end())
        gegangen(*h++);
}

std::optional<std::size_t> Inventur::index(std::uint32_t nummer) const {
    // Relies on the ascending order that lesen() creates and abschliessen() preserves.
    const auto it = std::lower_bound(m_posten.begin(), m_posten.end(), nummer,
                                     [](const Posten& p, std::uint32_t n) { return p.nummer < n; });
    if (it == m_posten.end() || it->nummer != nummer)
        return std::nullopt;
    return std::size_t(it - m_posten.begin());
}

// Returns false before anything is changed. An index outside the list makes at() throw.
bool Inventur::setzen(std::size_t i, Status status, const QString& ort) {
    Posten& p = m_posten.at(i);
    if (!p.inDatei || (status == Status::Anderswo &&
                       (ort.trimmed().isEmpty() || !ortNichtSpeicherbar(ort).isEmpty())))
        return false;
    p.status = status;
    // A place given with another status is ignored; one left from an earlier tick is cleared.
    p.ort = status == Status::Anderswo ? ort.trimmed() : QString();
    p.geaendert = false;
    // Hashes the bytes read into the list, not those in the file now. If another program has
    // changed the record meanwhile, the next fortsetzen() finds a different hash and opens it
    // again. Setting Offen removes the hash with the tick.
    m_hash[i] =
        status == Status::Offen ? QByteArray() : satzHash(reinterpret_cast<const char*>(&p.satz));
    return true;
}

namespace {

// The records named by name, with the one named by number among them, each once, ascending.
std::vector<std::size_t> mitNummer(std::optional<std::size_t> nummer,
                                   std::vector<std::size_t> namen) {
    // namen must be ascending, as both callers build it. Index 5 added to 2, 8 gives 2, 5, 8;
    // index 8 is already there and is not added twice.
    if (nummer) {
        const auto it = std::lower_bound(namen.begin(), namen.end(), *nummer);
        if (it == namen.end() || *it != *nummer)
            namen.insert(it, *nummer);
    }
    return namen;
}

} // namespace

std::optional<std::size_t> Inventur::nummerIndex(const QString& eingabe) const {
    bool istZahl = false;
    // Leading zeros do not matter here, unlike in the state file: "0012" means record 12. Text, a
    // negative number or one beyond 32 bits fails the conversion.
    const uint nummer = eingabe.trimmed().toUInt(&istZahl);
    if (!istZahl)
        return std::nullopt;
    const std::optional<std::size_t> i = index(nummer);
    if (!i || !m_posten[*i].inDatei)
        return std::nullopt;
    return i;
}

std::vector<std::size_t> Inventur::finden(const QString& eingabe) const {
    const QString t = eingabe.trimmed();
    std::vector<std::size_t> treffer;
    if (t.isEmpty())
        return treffer;
    for (std::size_t i = 0; i < m_posten.size(); ++i) {
        if (m_posten[i].inDatei && feldText(m_posten[i].satz, Feld::Objekt).trimmed() == t)
            treffer.push_back(i);
    }
    // Ignoring case is only the second try: if one record is called "Hammer" and another "HAMMER",
    // the input "Hammer" finds just the first.
    if (treffer.empty()) {
        const QString schluessel = gefaltet(t);
        for (std::size_t i = 0; i < m_posten.size(); ++i) {
            if (m_posten[i].inDatei &&
                gefaltet(feldText(m_posten[i].satz, Feld::Objekt).trimmed()) == schluessel)
                treffer.push_back(i);
        }
    }
    // A number that is also another record's name is not taken as the number unasked.
    return mitNummer(nummerIndex(t), std::move(treffer));
}

std::vector<std::uint32_t> Inventur::abweichungen() const {
    // A record's bytes as read stand for the hash its tick keeps, and say more for an open one.
    std::vector<std::uint32_t> anders;
    auto p = m_posten.begin();
    dateibefehle::jederSatz(m_datei, [&](std::uint32_t nummer, const char* s) {
        const bool lebt = !istGeloescht(s);
        if (p != m_posten.end() && p->nummer == nummer) {
            // For a record that was live when read, any differing byte counts, a deletion mark
            // included. One that was gone or deleted then counts only if a live record lies there
            // now.
            if (p->inDatei ? std::memcmp(&p->satz, s, SatzGroesse) != 0 : lebt)
                anders.push_back(nummer);
            ++p;
        } else if (lebt && m_umfang.umfasst(nummer, s)) {
            anders.push_back(nummer);
        }
    });
    // What is left lies beyond the end of the file, which has become shorter; entries that were
    // already gone are no news.
    for (; p != m_posten.end(); ++p) {
        if (p->inDatei)
            anders.push_back(p->nummer);
    }
    return anders;
}

QString ohneWertText(const Zaehler& z) {
    if (z.fehltOhneWert == 0 && z.vorhandenOhneWert == 0)
        return {};
    return QStringLiteral("Preis nicht lesbar, in keinem Wert enthalten: %1 fehlend, %2 vorhanden")
        .arg(z.fehltOhneWert)
        .arg(z.vorhandenOhneWert);
}

Zaehler Inventur::zaehlen() const {
    Zaehler z;
    z.gesamt = std::int64_t(m_posten.size());
    for (const Posten& p : m_posten) {
        const std::optional<std::int64_t> betrag = p.preisHundertstel();
        const double preis = double(betrag.value_or(0));
        const FeldBytes text = feldBytes(p.satz, Feld::Preis);
        // An empty price is no error and adds nothing; only a price that is there but gives no
        // amount is counted as left out.
        const bool unlesbar =
            !betrag && preisLesen(text.daten, text.laenge).art != PreisWert::Art::Leer;
        switch (p.status) {
        case Status::Vorhanden:
            ++z.vorhanden;
            z.wertVorhanden += preis;
            // The bool adds 1 or 0.
            z.vorhandenOhneWert += unlesbar;
            break;
        case Status::Anderswo:
            ++z.anderswo;
            z.wertVorhanden += preis;
            z.vorhandenOhneWert += unlesbar;
            break;
        case Status::Fehlt:
            ++z.fehlt;
            z.wertFehlt += preis;
            z.fehltOhneWert += unlesbar;
            break;
        case Status::Offen:
            break;
        }
        // These records have status Offen, so they are counted here in addition to the open ones
        // and never in geprueft.
        if (p.geaendert)
            ++z.geaendert;
    }
    z.geprueft = z.vorhanden + z.fehlt + z.anderswo;
    return z;
}

Stand Inventur::stand() const {
    Stand s;
    s.umfang = m_umfang;
    s.beginn = m_beginn;
    for (std::size_t i = 0; i < m_posten.size(); ++i) {
        const Posten& p = m_posten[i];
        // Open records are left out, those marked geaendert too: once this state is saved, the
        // next fortsetzen() no longer knows that they had been ticked.
        if (p.status != Status::Offen)
            s.haken.push_back({p.nummer, m_hash[i], p.status, p.ort});
    }
    return s;
}

void Inventur::abschliessen() {
    std::vector<Posten> bleiben;
    std::vector<QByteArray> hashes;
    for (std::size_t i = 0; i < m_posten.size(); ++i) {
        Posten& p = m_posten[i];
        // Drops what is gone, and open records that have left the scope. A record outside the
        // scope that was ticked anew stays.
        if (!p.inDatei || (p.status == Status::Offen && !p.imUmfang))
            continue;
        if (p.status == Status::Offen) {
            p.status = Status::Fehlt;
            p.geaendert = false;
            // The new Fehlt needs a hash like any other tick: ausText() would refuse a saved line
            // with an empty one.
            m_hash[i] = satzHash(reinterpret_cast<const char*>(&p.satz));
        }
        bleiben.push_back(std::move(p));
        hashes.push_back(std::move(m_hash[i]));
    }
    // Both lists are replaced together, which keeps them parallel. Indices taken earlier, and a
    // Namensindex built before this, no longer fit.
    m_posten = std::move(bleiben);
    m_hash = std::move(hashes);
}

QString ortNichtSpeicherbar(const QString& ort) {
    SatzTexte form;
    // Puts the place alone into an otherwise empty form, so the rules of the record form decide
    // and need not be repeated here. It is trimmed just as setzen() stores it.
    form[std::size_t(Feld::LagerOrt)] = wieImFormular(Feld::LagerOrt, ort.trimmed());
    const std::optional<Kartei::NichtSpeicherbar> n = Kartei::nichtSpeicherbar(form);
    return n ? n->status : QString();
}

QString eingabeKurz(const QString& eingabe) {
    // Enough to recognise a line by; a scanner's runaway line may be megabytes.
    constexpr qsizetype hoechstens = 80;
    if (eingabe.size() <= hoechstens)
        return eingabe;
    // 79 units and the "…" make 80. If the cut would fall inside a surrogate pair, the first half
    // goes too, leaving 78 and the "…".
    qsizetype n = hoechstens - 1;
    if (eingabe.at(n - 1).isHighSurrogate())
        --n;
    return eingabe.left(n) + QStringLiteral("…");
}

QString gefaltet(const QString& text) {
    QString k;
    k.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A character outside the 16-bit range is joined from its two halves first, because
        // folding works on whole characters; ++i skips the second half. A lone half passes through
        // as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        // Folds one character to one character: "SÄGE" and "Säge" get the same key, but "ß" does
        // not become "ss".
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            k += QChar(QChar::highSurrogate(c));
            k += QChar(QChar::lowSurrogate(c));
        } else {
            k += QChar(char16_t(c));
        }
    }
    return k;
}

Namensindex::Namensindex(const Inventur& inventur) : m_inventur(inventur) {
    const std::vector<Posten>& posten = inventur.posten();
    m_genau.reserve(qsizetype(posten.size()));
    m_gefaltet.reserve(qsizetype(posten.size()));
    for (std::size_t i = 0; i < posten.size(); ++i) {
        // Skipped as in Inventur::finden(), so that both give the same answers.
        if (!posten[i].inDatei)
            continue;
        const QString name = feldText(posten[i].satz, Feld::Objekt).trimmed();
        // Indices are added in ascending order, which mitNummer() needs. Several records may share
        // a name, hence a list per key.
        m_genau[name].push_back(i);
        m_gefaltet[gefaltet(name)].push_back(i);
    }
}

std::vector<std::size_t> Namensindex::finden(const QString& eingabe) const {
    const QString t = eingabe.trimmed();
    if (t.isEmpty())
        return {};
    // value() returns a copy, an empty one for an unknown name, and adds no entry to the table.
    std::vector<std::size_t> treffer = m_genau.value(t);
    if (treffer.empty())
        treffer = m_gefaltet.value(gefaltet(t));
    return mitNummer(m_inventur.nummerIndex(t), std::move(treffer));
}

QString benutzerName() {
    if (const passwd* pw = ::getpwuid(::getuid())) {
        // The GECOS entry is a list separated by commas with the full name first: "Lager Nord,Raum
        // 3" gives "Lager Nord". If that part is blank the login follows, then USER, then a fixed
        // word.
        const QString voll = QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0);
        if (!voll.trimmed().isEmpty())
            return voll.trimmed();
        if (pw->pw_name && *pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
    }
    return qEnvironmentVariable("USER", QStringLiteral("unbekannt"));
}

void csvSchreiben(const Inventur& inventur, const QString& ziel) {
    dateibefehle::schreibeSicher(ziel, [&](const dateibefehle::Schreiber& schreiben) {
        QStringList kopf{QStringLiteral("Nr"), QStringLiteral("Status"),
                         QStringLiteral("Gefunden in")};
        // The three columns of the stocktaking come first, then one per field in the order of
        // Feld. satzTexte() has to deliver its texts in that order, or cells land under the wrong
        // heading.
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            kopf << feldName(Feld(f));
        QByteArray puffer = QByteArrayLiteral("\xEF\xBB\xBF") + csv::zeile(kopf).toUtf8();
        for (const Posten& p : inventur.posten()) {
            QStringList z{QString::number(p.nummer), statusWort(p.status), p.ort};
            for (const QString& t : satzTexte(p.satz))
                z << t;
            puffer += csv::zeile(z).toUtf8();
            // Passes the text on in blocks of at least 262144 bytes, so a long list need not be
            // held in memory as a whole.
            if (puffer.size() >= (1 << 18)) {
                schreiben(puffer);
                puffer.clear();
            }
        }
        // Writes the rest, and for an empty list the heading line alone.
        schreiben(puffer);
    });
}

namespace {

// Fills only the members that belong to the outcome; the others keep their empty defaults, by
// which a caller can tell the cases apart.
Folge folge(const Kartei::Mengenergebnis& r) {
    Folge f;
    switch (r.ergebnis) {
    case Kartei::Schreiben::Geschrieben:
        f.geschrieben = r.geschrieben;
        f.lesefehler = r.lesefehler;
        break;
    case Kartei::Schreiben::DateiGeaendert:
        f.geaendert = r.geaendert;
        break;
    case Kartei::Schreiben::Abgelehnt:
        f.ablehnung = r.ablehnung;
        break;
    }
    return f;
}

} // namespace

Folge fehlendeLoeschen(Kartei& kartei, const Inventur& inventur) {
    std::vector<Kartei::GezeigterSatz> saetze;
    for (const Posten& p : inventur.posten()) {
        // After abschliessen() this includes the records nobody ticked. Each goes along with its
        // bytes as read, the basis for reporting records that differ by now.
        if (p.status == Status::Fehlt && p.inDatei)
            saetze.push_back({p.nummer, p.satz});
    }
    // With nothing to delete the Kartei is not called at all, and the empty Folge reports 0
    // written.
    if (saetze.empty())
        return {};
    return folge(kartei.mehrereLoeschen(saetze));
}

Folge orteSetzen(Kartei& kartei, const Inventur& inventur, const QDate& heute) {
    std::vector<Kartei::GezeigterSatz> saetze;
    std::vector<QString> orte;
    for (const Posten& p : inventur.posten()) {
        if (p.status == Status::Anderswo && p.inDatei) {
            // saetze and orte must grow together: the place at one position belongs to the record
            // at the same position.
            saetze.push_back({p.nummer, p.satz});
            orte.push_back(p.ort);
        }
    }
    if (saetze.empty())
        return {};
    return folge(kartei.mehrereAendernJe(saetze, Feld::LagerOrt, orte, heute));
}

} // namespace inventur
