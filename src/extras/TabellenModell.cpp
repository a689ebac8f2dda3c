#include "TabellenModell.h"

#include "DeutscheOrdnung.h"

#include "catalogue/Faltung.h"
#include "catalogue/Preis.h"
#include "catalogue/TextHash.h"
#include "datafile/Abbild.h"
#include "datafile/Cp1252.h"
#include "datafile/SatzText.h"
#include "editing/Kartei.h"
#include "mainwindow/Warten.h"

#include <QCollator>
#include <QDate>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Above this many rows a sort or a filter shows the busy cursor.
constexpr std::size_t VieleZeilen = 50000;

// The text a column shows of a record: the description's first line, the other fields whole.
std::string_view spaltenBytes(const TSatz& satz, Feld feld) {
    const FeldBytes b = feldBytes(satz, feld);
    std::string_view t(b.daten, b.laenge);
    // Cuts at whichever line break comes first: "Vase\r\nblau" has them at 4 and 5 and gives
    // "Vase". Without a break both searches give npos, and substr keeps the whole text.
    if (feld == Feld::Beschreibung)
        t = t.substr(0, std::min(t.find('\r'), t.find('\n')));
    return t;
}

// One folding serves the filter text and the cells, so both sides are compared by the same rules.
const Faltung faltung;

// The filter text folded as the cells are; nothing when it holds a character no cell can hold.
std::optional<std::string> gefaltet(const QString& text) {
    std::string roh;
    for (const QChar c : text) {
        // Windows-1252 has no capital ß, so without this case such a filter text would count as
        // impossible and match no row.
        if (c.unicode() == 0x1E9E) { // capital ß
            roh += "SS";
            continue;
        }
        const std::optional<char> b = cp1252::encodeChar(c.unicode());
        if (!b)
            return std::nullopt;
        roh += *b;
    }
    std::string f;
    faltung.falten(roh, f);
    return f;
}

// Runs over every byte of the record, not only over what the columns show, so a change in a later
// line of the description alters the sum too.
std::uint64_t pruefsumme(const TSatz& satz) {
    const auto* b = reinterpret_cast<const unsigned char*>(&satz);
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < sizeof satz; ++i)
        h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

// One collator per thread, built at that thread's first call, so no two threads share one.
const QCollator& deutscherVergleich() {
    // German collation, as the object list sorts, whatever the locale the program runs in.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

} // namespace

// One column's distinct texts (raw bytes, each once) and, per listed row, the index of its text.
struct TabellenModell::Werte {
    // Indexed by the position in m_nummern, not by the visible row, so sorting and filtering leave
    // it untouched.
    std::vector<std::uint32_t> zeile;
    // The texts in blocks that never move and are filled to the end but for less than a text:
    // a growing vector would hold up to twice the texts while it grows.
    static constexpr std::uint32_t BlockBits = 20;
    std::vector<std::unique_ptr<char[]>> bloecke;
    std::uint32_t frei = 0;            // in the last block
    // The low 20 bits are the offset and the upper 12 the block: block 2, offset 5 is 2 * 1048576
    // + 5 = 2097157.
    std::vector<std::uint32_t> anfang; // block << BlockBits | offset
    // One byte per length, so a text may have at most 255 bytes.
    std::vector<std::uint8_t> laenge;
    // An open hash table over the texts. A place holds the id plus one, because 0 marks a free
    // place; the size stays a power of two so that a mask can replace the modulo.
    std::vector<std::uint32_t> plaetze = std::vector<std::uint32_t>(1024, 0);
    // Caches that a change of the values drops.
    std::vector<std::uint32_t> rang;
    std::uint32_t lesbar = 0;   // ranks below this are readable values (amounts, dates)
    std::vector<double> betrag; // Preis: hundertstel, or -1 where the total skips it

    std::size_t anzahl() const { return anfang.size(); }
    // The view stays valid while further texts are added, since the blocks do not move.
    std::string_view wert(std::uint32_t id) const {
        const std::uint32_t a = anfang[id];
        return {bloecke[a >> BlockBits].get() + (a & ((1u << BlockBits) - 1)), laenge[id]};
    }
    static std::uint64_t hash(std::string_view s) { return textHash(s); }
    // Returns the id of an equal text if there is one, otherwise stores the text under the next
    // id. Texts are only ever added, so an id once given keeps its meaning for the life of this
    // object.
    std::uint32_t eintragen(std::string_view s) {
        std::size_t maske = plaetze.size() - 1;
        std::size_t i = std::size_t(hash(s)) & maske;
        // Probes place by place and wraps round at the end. The table is never more than half
        // full, so a free place is always reached and the loop ends.
        for (; plaetze[i] != 0; i = (i + 1) & maske)
            if (wert(plaetze[i] - 1) == s)
                return plaetze[i] - 1;
        const auto id = static_cast<std::uint32_t>(anzahl());
        constexpr std::uint32_t block = 1u << BlockBits;
        // A text is not split over two blocks; when the rest of the last one is too short, that
        // rest stays unused.
        if (bloecke.empty() || frei + s.size() > block) {
            bloecke.push_back(std::make_unique<char[]>(block));
            frei = 0;
        }
        std::memcpy(bloecke.back().get() + frei, s.data(), s.size());
        anfang.push_back(std::uint32_t((bloecke.size() - 1) << BlockBits) | frei);
        laenge.push_back(static_cast<std::uint8_t>(s.size()));
        frei += std::uint32_t(s.size());
        plaetze[i] = id + 1;
        // Doubles the table beyond half full: with 1024 places, the 513th text moves it to 2048.
        // The texts are known to be distinct, so placing them anew needs no comparison.
        if (anzahl() * 2 > plaetze.size()) {
            std::vector<std::uint32_t> neu(plaetze.size() * 2, 0);
            maske = neu.size() - 1;
            for (std::uint32_t k = 0; k < anzahl(); ++k) {
                std::size_t j = std::size_t(hash(wert(k))) & maske;
                while (neu[j] != 0)
                    j = (j + 1) & maske;
                neu[j] = k + 1;
            }
            plaetze = std::move(neu);
        }
        // The new text has no rank or amount yet. A text found above returns earlier and keeps the
        // caches, as they belong to ids and not to rows.
        rang.clear();
        betrag.clear();
        return id;
    }
};

TabellenModell::TabellenModell(Kartei& kartei, QObject* eltern)
    : QAbstractTableModel(eltern), m_kartei(kartei) {
    // The reset opened here is closed by the handler of lesungErsetzt, so the two signals must
    // come as a pair. In between the model is empty and the thread has stopped, because the
    // catalogue it was listed from is being replaced.
    connect(&m_kartei, &Kartei::lesungWirdErsetzt, this, [this] {
        beginResetModel();
        anhalten();
        m_nummern.clear();
        m_ordnung.clear();
        m_sichtbar.clear();
        m_werte.clear();
        m_abbild.reset();
    });
    connect(&m_kartei, &Kartei::lesungErsetzt, this, [this] {
        laden();
        endResetModel();
        Q_EMIT zeilenErsetzt();
    });
    beginResetModel();
    laden();
    endResetModel();
}

TabellenModell::~TabellenModell() {
    anhalten();
}

// Stops a running build and drops its results and the open file. The join comes first, since the
// thread reads from m_fd and writes the results cleared below; afterwards the flag is lowered
// again for the next build. Without a thread it only clears, so it may be called at any time.
void TabellenModell::anhalten() {
    m_abbrechen = true;
    if (m_bauen.joinable())
        m_bauen.join();
    m_abbrechen = false;
    m_gebaut.clear();
    m_gebautePruefsummen.clear();
    m_pruefsummen.clear();
    m_abbild.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TabellenModell::laden() {
    anhalten();
    const Katalog& katalog = m_kartei.katalog();
    if (m_festgelegt && katalog.datei.laenge < m_festgelegtLaenge)
        m_festgelegt.reset();
    if (m_festgelegt) {
        m_nummern = *m_festgelegt;
    } else {
        m_nummern.resize(katalog.eintraege.size());
        for (std::size_t i = 0; i < m_nummern.size(); ++i)
            m_nummern[i] = katalog.eintraege[i].satzNummer;
    }
    m_werte.clear();
    m_nachNummer.clear();
    ordnen(); // by the number at once; by a field once the index is built
    m_sichtbar = m_ordnung;
    m_treffer.clear();
    m_gefaltet.clear();
    m_indexFertig = false;
    if (m_nummern.empty()) {
        m_indexFertig = true;
        return;
    }

    // Record numbers hold for the file the reading saw: a file put in its place since is not
    // read as if it were that one (its rows stay empty until the list is read anew).
    m_fd = ::open(QFile::encodeName(m_kartei.dateiName()).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_dev != katalog.datei.geraet ||
        st.st_ino != katalog.datei.inode) {
        m_indexFertig = true;
        m_werte.resize(FeldAnzahl);
        for (auto& w : m_werte) {
            w = std::make_unique<Werte>();
            w->eintragen({});
            w->zeile.assign(m_nummern.size(), 0);
        }
        return;
    }
    const auto laenge = std::size_t(st.st_size) / SatzGroesse * SatzGroesse;
    m_abbild = std::make_unique<Abbild>(m_fd, laenge);

    const std::uint64_t generation = ++m_generation;
    m_bauen = std::thread([this, laenge, generation] {
        std::vector<std::unique_ptr<Werte>> werte(FeldAnzahl);
        for (auto& w : werte) {
            w = std::make_unique<Werte>();
            w->zeile.resize(m_nummern.size());
        }
        // The file read in its own order, a block at a time: the list's order would touch the
        // whole file at random, page by page.
        constexpr std::uint32_t Keine = UINT32_MAX;
        const std::size_t saetze = laenge / SatzGroesse;
        std::vector<std::uint32_t> zeileVon(saetze, Keine);
        for (std::size_t i = 0; i < m_nummern.size(); ++i)
            if (m_nummern[i] < saetze)
                zeileVon[m_nummern[i]] = std::uint32_t(i);
        constexpr std::size_t BlockSaetze = 2048;
        std::vector<char> puffer(BlockSaetze * SatzGroesse);
        TSatz leer;
        std::memset(&leer, 0, sizeof leer);
        std::vector<std::uint64_t> summen(m_nummern.size());
        const auto eintragen = [&](std::uint32_t zeile, const TSatz& satz) {
            summen[zeile] = pruefsumme(satz);
            for (std::size_t f = 0; f < FeldAnzahl; ++f)
                werte[f]->zeile[zeile] = werte[f]->eintragen(spaltenBytes(satz, Feld(f)));
        };
        for (std::size_t von = 0; von < saetze; von += BlockSaetze) {
            if (m_abbrechen)
                return;
            const std::size_t n = std::min(BlockSaetze, saetze - von);
            const ssize_t gelesen =
                ::pread(m_fd, puffer.data(), n * SatzGroesse, off_t(von * SatzGroesse));
            const std::size_t ganze = gelesen > 0 ? std::size_t(gelesen) / SatzGroesse : 0;
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint32_t z = zeileVon[von + k];
                if (z == Keine)
                    continue;
                TSatz satz;
                if (k < ganze)
                    std::memcpy(&satz, puffer.data() + k * SatzGroesse, SatzGroesse);
                eintragen(z, k < ganze ? satz : leer);
            }
        }
        // Rows beyond the file (it was shortened since the reading) show empty fields.
        for (std::size_t i = 0; i < m_nummern.size(); ++i)
            if (m_nummern[i] >= saetze)
                eintragen(std::uint32_t(i), leer);
        m_gebaut = std::move(werte);
        m_gebautePruefsummen = std::move(summen);
        QMetaObject::invokeMethod(
            this, [this, generation] { indexGebaut(generation); }, Qt::QueuedConnection);
    });
}

void TabellenModell::saetzeFestlegen(std::vector<std::uint32_t> nummern) {
    beginResetModel();
    m_festgelegt = std::move(nummern);
    // The length the numbers were chosen for; laden compares later readings with it.
    m_festgelegtLaenge = m_kartei.katalog().datei.laenge;
    laden();
    endResetModel();
    Q_EMIT zeilenErsetzt();
}

// Waits for a running build, takes it over and applies a kept sort or filter, which can reset the
// model. Without a running thread there is nothing to wait for.
void TabellenModell::indexAbwarten() {
    if (!m_bauen.joinable())
        return;
    m_bauen.join();
    indexUebernehmen();
    nachholen();
}

void TabellenModell::indexUebernehmen() {
    // Call it only once the thread is joined. An index already taken over or an aborted build
    // changes nothing.
    if (m_indexFertig || m_gebaut.size() != FeldAnzahl)
        return;
    m_werte = std::move(m_gebaut);
    m_gebaut.clear();
    m_pruefsummen = std::move(m_gebautePruefsummen);
    m_gebautePruefsummen.clear();
    m_indexFertig = true;
}

// While the index was missing, ordnen and sichtbarMachen fell back to the plain list, so both run
// again now that they have the values.
void TabellenModell::nachholen() {
    // A sort or filter kept from the listing before (the number sorts without the index).
    if (m_sortSpalte > Nr || !m_filter.isEmpty()) {
        beginResetModel();
        ordnen();
        m_gefaltet.clear();
        sichtbarMachen(false);
        endResetModel();
        Q_EMIT zeilenErsetzt();
    }
}

void TabellenModell::indexGebaut(std::uint64_t generation) {
    // Does nothing when a sort, a filter or another caller was quicker and has already joined the
    // thread. Otherwise the wait is short, as the build is done but for the thread's end.
    if (generation == m_generation && !m_indexFertig)
        indexAbwarten();
}

int TabellenModell::rowCount(const QModelIndex& eltern) const {
    return eltern.isValid() ? 0 : int(m_sichtbar.size());
}

int TabellenModell::columnCount(const QModelIndex& eltern) const {
    return eltern.isValid() ? 0 : SpaltenAnzahl;
}

// Reads the record from m_abbild, not from the index, so cells have their texts while the index is
// still being built. It gives nothing for a row out of range, without an open file, or when
// reading fails.
std::optional<TSatz> TabellenModell::satzIn(int zeile) const {
    if (!m_abbild || zeile < 0 || std::size_t(zeile) >= m_sichtbar.size())
        return std::nullopt;
    TSatz s;
    if (!m_abbild->lesen(&s, std::size_t(nummerIn(zeile)) * SatzGroesse, SatzGroesse))
        return std::nullopt;
    return s;
}

QVariant TabellenModell::data(const QModelIndex& index, int rolle) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int spalte = index.column();
    if (rolle == Qt::TextAlignmentRole)
        return (spalte == Nr || spalte == Preis) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (rolle != Qt::DisplayRole && rolle != Qt::EditRole && rolle != Qt::ToolTipRole)
        return {};
    if (spalte == Nr)
        return rolle == Qt::ToolTipRole ? QVariant()
                                        : QVariant(QString::number(nummerIn(index.row())));
    const std::optional<TSatz> s = satzIn(index.row());
    if (!s)
        return {};
    const Feld feld = feldIn(spalte);
    // The cell shows the first line only, while the editor and the tool tip get the whole text.
    // Other fields are shown whole and need no tool tip.
    if (feld == Feld::Beschreibung) {
        if (rolle == Qt::DisplayRole) {
            const std::string_view z = spaltenBytes(*s, feld);
            return cp1252::decode(z.data(), z.size());
        }
        return zeilenZurAnzeige(feldText(*s, feld));
    }
    if (rolle == Qt::ToolTipRole)
        return {};
    return feldText(*s, feld);
}

QVariant TabellenModell::headerData(int abschnitt, Qt::Orientation richtung, int rolle) const {
    if (richtung != Qt::Horizontal || rolle != Qt::DisplayRole)
        return QAbstractTableModel::headerData(abschnitt, richtung, rolle);
    if (abschnitt == Nr)
        return QStringLiteral("Nr");
    if (abschnitt > Nr && abschnitt < SpaltenAnzahl)
        return feldName(feldIn(abschnitt));
    return {};
}

Qt::ItemFlags TabellenModell::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The number is the record's place, and every write stamps the date itself.
    if (index.isValid() && index.column() != Nr && index.column() != Datum && m_abbild)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TabellenModell::setData(const QModelIndex& index, const QVariant& wert, int rolle) {
    if (rolle != Qt::EditRole || !index.isValid() || !schreiben ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Compared with the text the editor was given, so a description is compared with all its lines
    // and not just the visible one.
    if (wert.toString() == data(index, Qt::EditRole).toString())
        return false; // left as it was: nothing to write
    // The writing is left to the callback, and no change is signalled here; zeileGeschrieben reads
    // the row anew and emits dataChanged.
    return schreiben(index.row(), feldIn(index.column()), wert.toString());
}

// Brings the index in line with a row just written: its texts and its checksum, so that wieGelesen
// compares with the new record. The row keeps its place, even if its new value would sort
// elsewhere or no longer match the filter, until the next sort or filter.
void TabellenModell::zeileGeschrieben(int zeile) {
    const std::optional<TSatz> s = satzIn(zeile);
    if (s && m_werte.size() == FeldAnzahl) {
        const std::uint32_t r = m_sichtbar[std::size_t(zeile)];
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            m_werte[f]->zeile[r] = m_werte[f]->eintragen(spaltenBytes(*s, Feld(f)));
        if (r < m_pruefsummen.size())
            m_pruefsummen[r] = pruefsumme(*s);
        // New values are matched in full at the next keystroke.
        m_gefaltet.clear();
    }
    Q_EMIT dataChanged(index(zeile, 0), index(zeile, SpaltenAnzahl - 1));
}

// Gives the rank of each distinct text of a column, indexed by id, and sets lesbar with it. The
// ranks are kept until a new text arrives. The index must have been taken over before.
const std::vector<std::uint32_t>& TabellenModell::raenge(int spalte) {
    Werte& w = *m_werte[std::size_t(feldIn(spalte))];
    if (!w.rang.empty() || w.anzahl() == 0)
        return w.rang;
    const std::size_t n = w.anzahl();

    const Feld feld = feldIn(spalte);
    if (feld == Feld::Preis || feld == Feld::Datum) {
        // Amounts and dates by value; equal values share a rank, so their rows go by Nr.
        constexpr std::int64_t Unlesbar = INT64_MAX;
        std::vector<std::int64_t> schluessel(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::string_view t = w.wert(i);
            if (feld == Feld::Preis) {
                const PreisWert p = preisLesen(t.data(), t.size());
                // A price without digits is no amount either: it goes last with those the
                // total cannot read, not first as a zero.
                schluessel[i] = p.art == PreisWert::Art::Betrag ? p.hundertstel : Unlesbar;
            } else {
                // A text that is no calendar date, such as 31.02.2020, is invalid and goes last
                // like an unreadable amount.
                const QDate d = QDate::fromString(cp1252::decode(t.data(), t.size()),
                                                  QStringLiteral("dd.MM.yyyy"));
                schluessel[i] = d.isValid() ? d.toJulianDay() : Unlesbar;
            }
        }
        std::vector<std::uint32_t> ordnung(n);
        std::iota(ordnung.begin(), ordnung.end(), 0u);
        std::sort(ordnung.begin(), ordnung.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return schluessel[a] < schluessel[b]; });
        std::vector<std::uint32_t> rang(n);
        std::uint32_t r = 0;
        w.lesbar = 0;
        // Goes through the ids in key order and raises the rank only when the key changes. Keys
        // 500, 500, 1250 and Unlesbar get the ranks 0, 0, 1 and 2, and lesbar ends at 2.
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0 && schluessel[ordnung[i]] != schluessel[ordnung[i - 1]])
                ++r;
            rang[ordnung[i]] = r;
            if (schluessel[ordnung[i]] != Unlesbar)
                w.lesbar = r + 1;
        }
        w.rang = std::move(rang);
    } else {
        // Texts in the list's German order; distinct texts that collate alike by their bytes,
        // so that no two share a rank.
        w.rang = deutscheOrdnung::raenge(n, [&w](std::uint32_t i) { return w.wert(i); });
        // No text counts as unreadable, so a descending sort turns all of them round.
        w.lesbar = std::uint32_t(n);
    }
    return w.rang;
}

void TabellenModell::ordnen() {
    const std::size_t n = m_nummern.size();
    m_ordnung.resize(n);
    std::iota(m_ordnung.begin(), m_ordnung.end(), 0u);
    if (m_sortSpalte < 0 || n == 0 || (m_sortSpalte > Nr && m_werte.size() != FeldAnzahl))
        return;
    const bool ab = m_sortOrdnung == Qt::DescendingOrder;
    if (m_sortSpalte == Nr) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> schluessel(n);
        for (std::uint32_t i = 0; i < n; ++i)
            schluessel[i] = {ab ? ~std::uint64_t(m_nummern[i]) : m_nummern[i], i};
        std::sort(schluessel.begin(), schluessel.end());
        for (std::size_t i = 0; i < n; ++i)
            m_ordnung[i] = schluessel[i].second;
        return;
    }
    // The rank of each row's value (readable values turned round for a descending sort,
    // unreadable ones last either way), ties by number: the rows taken in the order of their
    // numbers and counted into their ranks' places, which keeps that order within a rank. Ranks
    // are fewer than the values, so that is two passes, not a sort of every row.
    if (m_nachNummer.size() != n) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> paare(n);
        for (std::uint32_t i = 0; i < n; ++i)
            paare[i] = {m_nummern[i], i};
        std::sort(paare.begin(), paare.end());
        m_nachNummer.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m_nachNummer[i] = paare[i].second;
    }
    const std::vector<std::uint32_t>& rang = raenge(m_sortSpalte);
    const Werte& w = *m_werte[std::size_t(feldIn(m_sortSpalte))];
    std::vector<std::uint32_t> zeilenRang(n);
    std::vector<std::uint32_t> platz(rang.size() + 1, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t r = rang[w.zeile[i]];
        if (ab && r < w.lesbar)
            r = w.lesbar - 1 - r;
        zeilenRang[i] = r;
        ++platz[r + 1];
    }
    std::partial_sum(platz.begin(), platz.end(), platz.begin());
    for (const std::uint32_t i : m_nachNummer)
        m_ordnung[platz[zeilenRang[i]]++] = i;
}

void TabellenModell::sort(int spalte, Qt::SortOrder ordnung) {
    if (spalte < -1 || spalte >= SpaltenAnzahl)
        return;
    std::optional<Warten> warten;
    if (m_nummern.size() >= VieleZeilen)
        warten.emplace();
    if (spalte < 0 && m_sortSpalte < 0)
        return; // the view's first call: the list's order stays
    m_sortSpalte = spalte;
    m_sortOrdnung = ordnung;
    // The number needs no index; the list shows at once.
    if (spalte > Nr && m_bauen.joinable()) {
        m_bauen.join();
        indexUebernehmen();
    }
    beginResetModel();
    ordnen();
    sichtbarMachen(false);
    endResetModel();
    Q_EMIT zeilenErsetzt();
}

void TabellenModell::filtern(const QString& text) {
    std::optional<Warten> warten;
    if (m_nummern.size() >= VieleZeilen)
        warten.emplace();
    // Filtering searches the index, so it waits for a build still running.
    if (m_bauen.joinable()) {
        m_bauen.join();
        indexUebernehmen();
    }
    m_filter = text;
    beginResetModel();
    sichtbarMachen(true);
    endResetModel();
    Q_EMIT zeilenErsetzt();
}

// Fills m_sichtbar with the rows of m_ordnung that match the filter, in that order. Without a
// filter or an index all rows are visible. With nurBisherige the last result may be narrowed; a
// caller that has changed the order passes false, so that the rows are taken from m_ordnung again.
void TabellenModell::sichtbarMachen(bool nurBisherige) {
    if (m_filter.isEmpty() || m_werte.size() != FeldAnzahl) {
        m_sichtbar = m_ordnung;
        m_gefaltet.clear();
        return;
    }
    const std::optional<std::string> nadel = gefaltet(m_filter);
    // No cell can hold such a character, so no row matches.
    if (!nadel) {
        m_sichtbar.clear();
        m_gefaltet.clear();
        return;
    }
    // Typing on narrows: only what matched the shorter text can match the longer one.
    const bool weiter =
        nurBisherige && !m_gefaltet.isEmpty() &&
        std::string_view(*nadel).find(m_gefaltet.toStdString()) != std::string_view::npos &&
        m_treffer.size() == FeldAnzahl;
    m_treffer.resize(FeldAnzahl);
    // Room for two folded bytes for each byte of a text.
    char puffer[2 * 256];
    const std::string_view gesucht(*nadel);
    // Each distinct text is searched once, however many rows share it; the rows below only look up
    // the result by id. When narrowing, texts that failed before are skipped: after "ti", only its
    // matches are searched for "tis".
    for (std::size_t f = 0; f < FeldAnzahl; ++f) {
        const Werte& w = *m_werte[f];
        std::vector<std::uint8_t>& t = m_treffer[f];
        if (!weiter || t.size() != w.anzahl())
            t.assign(w.anzahl(), 1);
        for (std::uint32_t id = 0; id < w.anzahl(); ++id) {
            if (!t[id])
                continue;
            t[id] = std::string_view(puffer, faltung.falten(w.wert(id), puffer)).find(gesucht) !=
                    std::string_view::npos;
        }
    }
    // A filter of digits alone is also looked for in the record number, which is not among the
    // indexed fields: "12" finds record 312.
    const bool ziffern =
        std::all_of(nadel->begin(), nadel->end(), [](char c) { return c >= '0' && c <= '9'; });
    // A copy, since m_sichtbar is emptied and refilled while this is read.
    const std::vector<std::uint32_t> quelle = weiter ? m_sichtbar : m_ordnung;
    m_sichtbar.clear();
    for (const std::uint32_t r : quelle) {
        bool treffer = false;
        for (std::size_t f = 0; f < FeldAnzahl && !treffer; ++f)
            treffer = m_treffer[f][m_werte[f]->zeile[r]] != 0;
        if (!treffer && ziffern) {
            char z[12];
            const auto e = std::to_chars(z, z + sizeof z, m_nummern[r]);
            treffer =
                std::string_view(z, std::size_t(e.ptr - z)).find(*nadel) != std::string_view::npos;
        }
        if (treffer)
            m_sichtbar.push_back(r);
    }
    // Remembered only after a full pass, as the text that the hits in m_treffer and the rows in
    // m_sichtbar now belong to.
    m_gefaltet = QByteArray::fromStdString(*nadel);
}

// Adds up the prices of visible rows, whose numbers must be valid. It does not wait for the index
// and gives 0 until that is taken over.
double TabellenModell::summeHundertstel(const std::vector<int>& zeilen) const {
    if (m_werte.size() != FeldAnzahl)
        return 0;
    Werte& w = *m_werte[std::size_t(Feld::Preis)];
    // Each distinct price text is read once and kept by id, so a changed selection costs only a
    // lookup per row. eintragen empties the list when a new text comes in.
    if (w.betrag.size() != w.anzahl()) {
        w.betrag.resize(w.anzahl());
        for (std::uint32_t i = 0; i < w.anzahl(); ++i) {
            const std::string_view t = w.wert(i);
            const PreisWert p = preisLesen(t.data(), t.size());
            w.betrag[i] = p.art == PreisWert::Art::Betrag ? double(p.hundertstel) : -1;
        }
    }
    double summe = 0;
    for (const int z : zeilen) {
        const double b = w.betrag[w.zeile[m_sichtbar[std::size_t(z)]]];
        // Leaves out the -1 of texts that are no amount.
        if (b >= 0)
            summe += b;
    }
    return summe;
}

// Lists the distinct texts of a field without the empty one; a description counts with its first
// line only.
QStringList TabellenModell::werte(Feld feld) {
    indexAbwarten();
    QStringList l;
    if (m_werte.size() != FeldAnzahl)
        return l;
    const Werte& w = *m_werte[std::size_t(feld)];
    for (std::uint32_t i = 0; i < w.anzahl(); ++i) {
        const std::string_view t = w.wert(i);
        if (!t.empty())
            l << cp1252::decode(t.data(), t.size());
    }
    std::sort(l.begin(), l.end(), [](const QString& a, const QString& b) {
        const int c = deutscherVergleich().compare(a, b);
        // Texts that collate alike are ordered by their characters, so the order is the same each
        // time.
        return c != 0 ? c < 0 : a < b;
    });
    return l;
}

bool TabellenModell::wieGelesen(int zeile, const TSatz& satz) {
    indexAbwarten();
    const std::uint32_t r = m_sichtbar[std::size_t(zeile)];
    // A row without a checksum counts as changed.
    return r < m_pruefsummen.size() && m_pruefsummen[r] == pruefsumme(satz);
}
