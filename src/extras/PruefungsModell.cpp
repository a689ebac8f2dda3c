/*
 * Shows a check result as a tree of two or three levels without building nodes for it. The
 * internal id of an index holds the place of its parent; index() packs it, and stelle() and
 * parent() unpack it. The other methods turn an index into group, set and record through stelle()
 * and look these up in the shared result. setzen() exchanges the result within a model reset,
 * since old indexes would point into the wrong data.
 */
#include "PruefungsModell.h"

#include "Ausgabe.h"

#include <QFont>

using datenpruefung::Art;

namespace {

// A row's internal id names its parent: 0 for a group, the group + 1 for the rows under a
// group, and the set + 1 shifted above that for the rows under a set.
constexpr quintptr Schritt = 256;

QString saetzeText(std::size_t n) {
    return n == 1 ? QStringLiteral("1 Satz")
                  : ausgabe::anzahl(qlonglong(n)) + QStringLiteral(" Sätze");
}

} // namespace

PruefungsModell::PruefungsModell(QObject* eltern) : QAbstractItemModel(eltern) {}

void PruefungsModell::setzen(std::shared_ptr<const datenpruefung::Ergebnis> ergebnis) {
    beginResetModel();
    m_ergebnis = std::move(ergebnis);
    endResetModel();
}

// Decides whether the rows directly under a group are sets or records. stelle() and rowCount()
// both ask here, so the two cannot disagree.
bool PruefungsModell::hatMengen(int gruppe) const {
    const Art art = Art(gruppe);
    return art == Art::KategorieSchreibweisen || art == Art::Dubletten;
}

// Row 5 under set 2 of group 3 has the id 4 + 3 * 256 = 772. 772 % 256 - 1 gives group 3, 772 /
// 256 - 1 gives set 2, and the row itself is the record: {3, 2, 5}. An invalid index, or a model
// without a result, gives -1 throughout.
PruefungsModell::Stelle PruefungsModell::stelle(const QModelIndex& index) const {
    if (!index.isValid() || !m_ergebnis)
        return {};
    const quintptr id = index.internalId();
    if (id == 0)
        return {index.row(), -1, -1};
    const int gruppe = int(id % Schritt) - 1;
    const int menge = int(id / Schritt) - 1;
    if (menge >= 0)
        return {gruppe, menge, index.row()};
    // Without a set in the id the row lies directly under a group, and only the kind of group
    // tells whether its number means a set or a record.
    if (hatMengen(gruppe))
        return {gruppe, index.row(), -1};
    return {gruppe, -1, index.row()};
}

std::optional<std::uint32_t> PruefungsModell::nummer(const QModelIndex& index) const {
    const Stelle s = stelle(index);
    if (s.satz < 0)
        return std::nullopt;
    const datenpruefung::Gruppe& g = m_ergebnis->gruppen[std::size_t(s.gruppe)];
    return s.menge >= 0 ? g.mengen[std::size_t(s.menge)].saetze[std::size_t(s.satz)]
                        : g.saetze[std::size_t(s.satz)];
}

// A record directly under a group gives the whole group, not just itself. An invalid index gives
// an empty list.
std::vector<std::uint32_t> PruefungsModell::saetzeVon(const QModelIndex& index) const {
    const Stelle s = stelle(index);
    if (s.gruppe < 0)
        return {};
    const datenpruefung::Gruppe& g = m_ergebnis->gruppen[std::size_t(s.gruppe)];
    return s.menge >= 0 ? g.mengen[std::size_t(s.menge)].saetze : g.saetze;
}

QString PruefungsModell::titelVon(const QModelIndex& index) const {
    const Stelle s = stelle(index);
    if (s.gruppe < 0)
        return {};
    const QString titel = datenpruefung::titel(Art(s.gruppe), m_ergebnis->jahre);
    return s.menge >= 0 ? titel + QStringLiteral(": ") + mengenText(s.gruppe, s.menge) : titel;
}

bool PruefungsModell::istUeberschrift(const QModelIndex& index) const {
    const Stelle s = stelle(index);
    return s.gruppe >= 0 && s.satz < 0;
}

// Spellings are listed with their counts, such as „Uhr“ 3 Sätze, „uhr“ 1 Satz. Duplicates are
// described by their first record, so a set must not be empty.
QString PruefungsModell::mengenText(int gruppe, int menge) const {
    const datenpruefung::Menge& m =
        m_ergebnis->gruppen[std::size_t(gruppe)].mengen[std::size_t(menge)];
    if (Art(gruppe) == Art::KategorieSchreibweisen) {
        QStringList t;
        for (const datenpruefung::Menge::Schreibweise& s : m.schreibweisen)
            t << QStringLiteral("„") + s.text + QStringLiteral("“ ") + saetzeText(s.saetze);
        return t.join(QStringLiteral(", "));
    }
    const std::uint32_t erster = m.saetze.front();
    return m_ergebnis->objekt(erster) + QStringLiteral(" / ") + m_ergebnis->kategorie(erster) +
           QStringLiteral(" / ") + m_ergebnis->lagerort(erster) + QStringLiteral(" (") +
           saetzeText(m.saetze.size()) + QLatin1Char(')');
}

QModelIndex PruefungsModell::index(int zeile, int spalte, const QModelIndex& eltern) const {
    // Checks the range through rowCount() and columnCount(). A record has no rows, so it never
    // gets past this line as a parent.
    if (!hasIndex(zeile, spalte, eltern))
        return {};
    if (!eltern.isValid())
        return createIndex(zeile, spalte, quintptr(0));
    const Stelle s = stelle(eltern);
    if (s.menge < 0) // under a group
        return createIndex(zeile, spalte, quintptr(s.gruppe + 1));
    // The group + 1 has to stay below Schritt, or it would run into the part that holds the set.
    return createIndex(zeile, spalte, quintptr(s.gruppe + 1) + quintptr(s.menge + 1) * Schritt);
}

// The id already holds the parent's row: 772 leads to row 2 with the id 4, and that one to row 3
// with the id 0. Parents lie in column 0, the only one with children.
QModelIndex PruefungsModell::parent(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == 0)
        return {};
    const quintptr id = index.internalId();
    const int gruppe = int(id % Schritt) - 1;
    const int menge = int(id / Schritt) - 1;
    if (menge < 0)
        return createIndex(gruppe, 0, quintptr(0));
    return createIndex(menge, 0, quintptr(gruppe + 1));
}

int PruefungsModell::rowCount(const QModelIndex& eltern) const {
    if (!m_ergebnis)
        return 0;
    if (!eltern.isValid())
        return int(m_ergebnis->gruppen.size());
    if (eltern.column() > 0)
        return 0;
    // The parent is valid and a result is there, so the group number can be used as an index
    // without a test.
    const Stelle s = stelle(eltern);
    if (s.satz >= 0)
        return 0;
    const datenpruefung::Gruppe& g = m_ergebnis->gruppen[std::size_t(s.gruppe)];
    if (s.menge >= 0)
        return int(g.mengen[std::size_t(s.menge)].saetze.size());
    return hatMengen(s.gruppe) ? int(g.mengen.size()) : int(g.saetze.size());
}

int PruefungsModell::columnCount(const QModelIndex&) const {
    return SpaltenAnzahl;
}

QVariant PruefungsModell::data(const QModelIndex& index, int rolle) const {
    const Stelle s = stelle(index);
    if (s.gruppe < 0)
        return {};
    // Only group titles are bold; set titles keep the normal font.
    if (rolle == Qt::FontRole && s.menge < 0 && s.satz < 0) {
        QFont f;
        f.setBold(true);
        return f;
    }
    if (rolle != Qt::DisplayRole)
        return {};
    const datenpruefung::Gruppe& g = m_ergebnis->gruppen[std::size_t(s.gruppe)];
    if (s.satz < 0) {
        if (index.column() != 0)
            return {};
        if (s.menge >= 0)
            return mengenText(s.gruppe, s.menge);
        // The count is that of the records, also in groups whose next level consists of sets.
        return QString(datenpruefung::titel(g.art, m_ergebnis->jahre) + QStringLiteral(" (") +
                       ausgabe::anzahl(qlonglong(g.saetze.size())) + QLatin1Char(')'));
    }
    // The row is a record here, so nummer() has a value.
    const std::uint32_t n = *nummer(index);
    switch (index.column()) {
    case Nr:
        return QString::number(n);
    case Objekt:
        return m_ergebnis->objekt(n);
    case Kategorie:
        return m_ergebnis->kategorie(n);
    case Lagerort:
        return m_ergebnis->lagerort(n);
    case Befund:
        return m_ergebnis->wert(g.art, n);
    default:
        return {};
    }
}

QVariant PruefungsModell::headerData(int abschnitt, Qt::Orientation richtung, int rolle) const {
    if (richtung != Qt::Horizontal || rolle != Qt::DisplayRole)
        return {};
    static const QStringList koepfe{QStringLiteral("Nr"), QStringLiteral("Objekt"),
                                    QStringLiteral("Kategorie"), QStringLiteral("Lagerort"),
                                    QStringLiteral("Befund")};
    // value() gives an empty text for a section outside the list.
    return koepfe.value(abschnitt);
}
