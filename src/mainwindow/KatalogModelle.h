#pragma once

#include "catalogue/Katalog.h"

#include <QAbstractItemModel>
#include <QAbstractListModel>

// The object list over the last reading of the file: one row per listed record, shown as its
// entry text. No item objects, so a million rows cost nothing until they are painted.
class ObjektListenModell final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ObjektListenModell(const Katalog* katalog, QObject* eltern = nullptr);
    int rowCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle) const override;
    void zuruecksetzen(const std::function<void()>& aenderung);

private:
    const Katalog* m_katalog;
};

// The category tree: a root per category, under it one node per live record's object.
class KategorieBaumModell final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit KategorieBaumModell(const Katalog* katalog, QObject* eltern = nullptr);
    QModelIndex index(int zeile, int spalte, const QModelIndex& eltern = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle) const override;
    void zuruecksetzen(const std::function<void()>& aenderung);

    // The category of a node (its own for a root), and its object name id for a child.
    static bool istKategorie(const QModelIndex& index) { return index.internalId() == 0; }
    std::size_t kategorieVon(const QModelIndex& index) const;

private:
    const Katalog* m_katalog;
};
