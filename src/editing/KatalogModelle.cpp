/*
 * Serves the last reading of a Kartei to Qt views, once as a flat list of entry texts and once as
 * a two-level tree of categories and object names. Both models keep only a reference and look a
 * row up when asked, so the Kartei must outlive them. Its two signals drive beginResetModel() and
 * endResetModel(), so views drop their indexes when the reading is replaced.
 */
#include "KatalogModelle.h"

namespace {

// Children carry their category in the internal id, spread over the whole range: small
// consecutive ids make Qt's index hashing collide and its tree bookkeeping quadratic.
constexpr quintptr spreizung = 0x9E3779B97F4A7C15ull;
constexpr quintptr inverse = [] {
    quintptr x = spreizung; // Newton's iteration for the inverse modulo 2^64
    // An odd number is its own inverse modulo 8, so x starts right in 3 bits and each step doubles
    // that: 6, 12, 24, 48, 96. Five steps cover 64 bits; the sixth is spare.
    for (int i = 0; i < 6; ++i)
        x *= 2 - spreizung * x;
    return x;
}();
static_assert(spreizung * inverse == 1);

} // namespace

ObjektListenModell::ObjektListenModell(const Kartei& kartei, QObject* eltern)
    : QAbstractListModel(eltern), m_kartei(kartei) {
    connect(&kartei, &Kartei::lesungWirdErsetzt, this, &ObjektListenModell::beginResetModel);
    connect(&kartei, &Kartei::lesungErsetzt, this, &ObjektListenModell::endResetModel);
}

int ObjektListenModell::rowCount(const QModelIndex& eltern) const {
    return eltern.isValid() ? 0 : int(m_kartei.katalog().eintraege.size());
}

QVariant ObjektListenModell::data(const QModelIndex& index, int rolle) const {
    if (rolle != Qt::DisplayRole || !index.isValid() ||
        std::size_t(index.row()) >= m_kartei.katalog().eintraege.size())
        return {};
    return m_kartei.katalog().entryText(std::size_t(index.row()));
}

KategorieBaumModell::KategorieBaumModell(const Kartei& kartei, QObject* eltern)
    : QAbstractItemModel(eltern), m_kartei(kartei) {
    connect(&kartei, &Kartei::lesungWirdErsetzt, this, &KategorieBaumModell::beginResetModel);
    connect(&kartei, &Kartei::lesungErsetzt, this, &KategorieBaumModell::endResetModel);
}

std::size_t KategorieBaumModell::kategorieVon(const QModelIndex& index) const {
    // An invalid index also has internal id 0 and would pass for a root with row -1, so test
    // isValid() before calling.
    if (istKategorie(index))
        return std::size_t(index.row());
    // Undoes index(): for category 4 the id is 5 * spreizung, times inverse gives 5, less one
    // gives 4.
    return std::size_t(index.internalId() * inverse) - 1;
}

QModelIndex KategorieBaumModell::index(int zeile, int spalte, const QModelIndex& eltern) const {
    if (spalte != 0 || zeile < 0)
        return {};
    if (!eltern.isValid()) {
        if (std::size_t(zeile) >= std::size_t(katalog().kategorien.size()))
            return {};
        return createIndex(zeile, 0, quintptr(0));
    }
    if (!istKategorie(eltern))
        return {};
    const auto kat = std::size_t(eltern.row());
    if (kat >= katalog().kinder.size() || std::size_t(zeile) >= katalog().kinder[kat].size())
        return {};
    // The + 1 keeps category 0 off id 0, which marks a root; multiplying by an odd number modulo
    // 2^64 maps no other value to 0.
    return createIndex(zeile, 0, quintptr(kat + 1) * spreizung);
}

QModelIndex KategorieBaumModell::parent(const QModelIndex& index) const {
    if (!index.isValid() || istKategorie(index))
        return {};
    return createIndex(int(kategorieVon(index)), 0, quintptr(0));
}

int KategorieBaumModell::rowCount(const QModelIndex& eltern) const {
    if (!eltern.isValid())
        return int(katalog().kategorien.size());
    if (!istKategorie(eltern) || eltern.column() != 0)
        return 0;
    const auto kat = std::size_t(eltern.row());
    return kat < katalog().kinder.size() ? int(katalog().kinder[kat].size()) : 0;
}

int KategorieBaumModell::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant KategorieBaumModell::data(const QModelIndex& index, int rolle) const {
    if (rolle != Qt::DisplayRole || !index.isValid())
        return {};
    const std::size_t kat = kategorieVon(index);
    if (istKategorie(index))
        return katalog().kategorien.value(qsizetype(kat));
    // index() has already checked both subscripts; the stored value is an id into namen, not a
    // row.
    return katalog().namen.value(qsizetype(katalog().kinder[kat][std::size_t(index.row())]));
}
