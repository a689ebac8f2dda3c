#pragma once

#include "catalogue/Datenpruefung.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The findings of the content check as a tree: each group with its count, under it its records
// (Nr, Objekt, Kategorie, Lagerort, the doubtful value); the spellings of a category and the
// possible duplicates have a row per set between. Rows are made from the result when shown.
class PruefungsModell final : public QAbstractItemModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PruefungsModell)

public:
    enum Spalte { Nr, Objekt, Kategorie, Lagerort, Befund };
    static constexpr int SpaltenAnzahl = 5;

    explicit PruefungsModell(QObject* eltern = nullptr);

    void setzen(std::shared_ptr<const datenpruefung::Ergebnis> ergebnis);
    const datenpruefung::Ergebnis* ergebnis() const { return m_ergebnis.get(); }

    // Where a row lies: its group, its set (or -1) and its record (or -1).
    struct Stelle {
        int gruppe = -1;
        int menge = -1;
        int satz = -1;
    };
    Stelle stelle(const QModelIndex& index) const;
    // The record a row shows, if it shows one.
    std::optional<std::uint32_t> nummer(const QModelIndex& index) const;
    // The records of the finding a row belongs to: its set's, else its group's.
    std::vector<std::uint32_t> saetzeVon(const QModelIndex& index) const;
    // The title of that finding.
    QString titelVon(const QModelIndex& index) const;
    // True for the rows of a group or a set, which span the whole width.
    bool istUeberschrift(const QModelIndex& index) const;

    QModelIndex index(int zeile, int spalte, const QModelIndex& eltern = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;
    QVariant headerData(int abschnitt, Qt::Orientation richtung,
                        int rolle = Qt::DisplayRole) const override;

private:
    bool hatMengen(int gruppe) const;
    QString mengenText(int gruppe, int menge) const;

    std::shared_ptr<const datenpruefung::Ergebnis> m_ergebnis;
};
