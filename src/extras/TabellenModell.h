#pragma once

#include "datafile/SatzDatei.h"
#include "datafile/TSatz.h"

#include <QAbstractTableModel>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class Abbild;
class Kartei;

// The records the session lists now as a table: Nr and the eight fields. The records are never
// copied: a row holds its record number, and a cell is read from a view of the file in memory
// when it is shown. For sorting and filtering, a thread builds per column the distinct values
// once, and each row's index into them; a sort ranks the distinct values, a filter matches them,
// and the rows follow from their indexes.
class TabellenModell final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabellenModell)

public:
    enum Spalte {
        Nr,
        Kategorie,
        Objekt,
        Beschreibung,
        Verwendung,
        Zustand,
        Lagerort,
        Preis,
        Datum
    };
    static constexpr int SpaltenAnzahl = 9;
    static Feld feldIn(int spalte) { return Feld(spalte - 1); }

    explicit TabellenModell(Kartei& kartei, QObject* eltern = nullptr);
    ~TabellenModell() override;

    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;
    QVariant headerData(int abschnitt, Qt::Orientation richtung,
                        int rolle = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& wert, int rolle = Qt::EditRole) override;
    void sort(int spalte, Qt::SortOrder ordnung = Qt::AscendingOrder) override;

    // Shows exactly the records `nummern` (in that order) instead of the listed ones, as long as
    // the file keeps at least as many records as now: a compaction renumbers them, and the
    // table then follows the list again.
    void saetzeFestlegen(std::vector<std::uint32_t> nummern);

    // Keeps the rows in which any column contains `text`, folded the German way (ä = Ä,
    // ß = ss); an empty text keeps every row.
    void filtern(const QString& text);
    const QString& filter() const { return m_filter; }

    // The record number row `zeile` shows, and the bytes the table shows for it now (nothing
    // when the file no longer holds them).
    std::uint32_t nummerIn(int zeile) const { return m_nummern[m_sichtbar[std::size_t(zeile)]]; }
    std::optional<TSatz> satzIn(int zeile) const;
    // False when the record of row `zeile` no longer holds the bytes the table read for it:
    // another program changed it since (`satz` is what the file holds now).
    bool wieGelesen(int zeile, const TSatz& satz);
    // The listed rows, before the filter.
    std::size_t gelistet() const { return m_nummern.size(); }
    // The sum of the prices of `zeilen`, in hundredths, read as the window's total reads them.
    double summeHundertstel(const std::vector<int>& zeilen) const;
    // The distinct texts of a field among the listed records, in the list's order, for a choice.
    QStringList werte(Feld feld);

    // Writes a cell's new text; set by the window, which owns the session's messages. True when
    // the record was written.
    std::function<bool(int zeile, Feld feld, const QString& text)> schreiben;
    // After the window wrote record `zeile` shows: the table reads it anew.
    void zeileGeschrieben(int zeile);

    // Waits until the index of the current reading is built; the window shows the busy cursor.
    void indexAbwarten();
    bool indexFertig() const { return m_indexFertig; }

Q_SIGNALS:
    // The rows were replaced (a new listing, a sort, a filter).
    void zeilenErsetzt();

private:
    struct Werte; // one column's distinct values and each row's index into them
    void laden();
    void anhalten();
    void indexUebernehmen();
    void nachholen();
    void indexGebaut(std::uint64_t generation);
    void ordnen();
    void sichtbarMachen(bool nurBisherige);
    const std::vector<std::uint32_t>& raenge(int spalte);

    Kartei& m_kartei;
    std::optional<std::vector<std::uint32_t>> m_festgelegt; // see saetzeFestlegen()
    std::int64_t m_festgelegtLaenge = 0;                    // the file's length then
    std::vector<std::uint32_t> m_nummern;                   // per listed row, in list order
    std::vector<std::uint32_t> m_ordnung;                   // listed rows, sorted
    std::vector<std::uint32_t> m_nachNummer;                // listed rows by their numbers
    std::vector<std::uint32_t> m_sichtbar;                  // the rows shown: m_ordnung filtered
    int m_fd = -1;
    std::unique_ptr<Abbild> m_abbild;
    std::vector<std::unique_ptr<Werte>> m_werte;  // per field, once the index is built
    std::vector<std::unique_ptr<Werte>> m_gebaut; // the thread's work, taken over once joined
    std::vector<std::uint64_t> m_gebautePruefsummen;
    std::vector<std::uint64_t> m_pruefsummen; // per listed row: of the record as read
    std::thread m_bauen;
    std::uint64_t m_generation = 0;
    std::atomic<bool> m_abbrechen{false};
    bool m_indexFertig = false;
    int m_sortSpalte = -1;
    Qt::SortOrder m_sortOrdnung = Qt::AscendingOrder;
    QString m_filter;
    QByteArray m_gefaltet;                            // the filter text as it was matched last
    std::vector<std::vector<std::uint8_t>> m_treffer; // per field: per distinct value
};
