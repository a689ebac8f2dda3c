#pragma once

#include "Kartei.h"

#include <QAbstractItemModel>
#include <QAbstractListModel>

// The object list over the session's last reading: one row per listed record, shown as its
// entry text. No item objects, so a million rows cost nothing until they are painted. It
// resets whenever the session replaces its reading.
class ObjektListenModell final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ObjektListenModell)
public:
    explicit ObjektListenModell(const Kartei& kartei, QObject* eltern = nullptr);
    int rowCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle) const override;

private:
    const Kartei& m_kartei;
};

// The category tree: a root per category, under it one node per live record's object.
class KategorieBaumModell final : public QAbstractItemModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KategorieBaumModell)
public:
    explicit KategorieBaumModell(const Kartei& kartei, QObject* eltern = nullptr);
    QModelIndex index(int zeile, int spalte, const QModelIndex& eltern = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle) const override;

    // The category of a node (its own for a root), and its object name id for a child.
    static bool istKategorie(const QModelIndex& index) { return index.internalId() == 0; }
    std::size_t kategorieVon(const QModelIndex& index) const;

private:
    const Katalog& katalog() const { return m_kartei.katalog(); }
    const Kartei& m_kartei;
};
