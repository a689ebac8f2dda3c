/*
 * Paints the summary report in two passes over one list of rows. First the report is written down
 * as rows with fixed heights, and Umbruch works out from these heights where pages begin. Then
 * Seiten hands out the top of each row in the same order, changing pages as planned, and the row
 * is painted according to its kind. Both passes must see the same rows with the same heights, or
 * the page breaks no longer match what is painted.
 */
#include "Seitenrahmen.h"

#include "catalogue/Preis.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

// The Auswertung: totals by category with a bar for each, and by storage place.
namespace bericht {

QPageLayout auswertungsLayout() {
    // QMarginsF takes left, top, right, bottom: 15 mm at the sides, 12 mm above and below.
    return {QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
            QPageLayout::Millimeter};
}

void auswertungMalen(const Uebersicht& u, QPainter& p, const Kopf& kopf) {
    const QRectF s = seite(p);
    const QFont text = schrift(9);
    const QFont fett = schrift(9, true);
    const QFont titel = schrift(11, true);
    // Fonts are measured against the paint device, so that heights come out in its own resolution
    // and not in that of the screen.
    const qreal z = QFontMetricsF(text, p.device()).lineSpacing() + mm(p, 1.2);
    const qreal zTitel = QFontMetricsF(titel, p.device()).lineSpacing() + mm(p, 3);
    const QLocale ort = QLocale::system();

    // The report as rows: a heading, the bars, then each table with its column heads.
    struct Zeile {
        enum class Art { Titel, Text, Balken, SpaltenKopf, Gruppe } art;
        QString text;
        // Points into the Uebersicht passed in, which stays alive during painting; set only for
        // Balken and Gruppe rows, which are the kinds that read it.
        const Gruppe* gruppe = nullptr;
        qreal hoehe = 0;
    };
    std::vector<Zeile> zeilenListe;
    const Summe& g = u.nachKategorie.gesamt;
    zeilenListe.push_back({Zeile::Art::Text,
                           QStringLiteral("Datensätze: ") + anzahl(g.saetze) +
                               QStringLiteral("    ") + summenText(double(g.hundertstel), ort) +
                               (g.unlesbar.empty() ? QString()
                                                   : QStringLiteral("    Preise nicht lesbar: ") +
                                                         anzahl(std::int64_t(g.unlesbar.size()))),
                           nullptr, z});
    // Starting at 1 keeps the division for the bar length valid when there is no group or no total
    // is above zero.
    std::int64_t groesste = 1;
    for (const Gruppe& k : u.nachKategorie.gruppen)
        groesste = std::max(groesste, k.summe.hundertstel);
    zeilenListe.push_back(
        {Zeile::Art::Titel, QStringLiteral("Summe nach Kategorie"), nullptr, zTitel});
    for (const Gruppe& k : u.nachKategorie.gruppen)
        zeilenListe.push_back({Zeile::Art::Balken, {}, &k, z});
    // Both tables have the same shape, so one loop writes them; `a` points at the evaluation whose
    // groups fill the rows.
    for (const auto& [ueberschrift, spalte, a] :
         {std::tuple{QStringLiteral("Nach Kategorie"), QStringLiteral("Kategorie"),
                     &u.nachKategorie},
          std::tuple{QStringLiteral("Nach Lagerort"), QStringLiteral("Lagerort"),
                     &u.nachLagerort}}) {
        zeilenListe.push_back({Zeile::Art::Titel, ueberschrift, nullptr, zTitel});
        zeilenListe.push_back({Zeile::Art::SpaltenKopf, spalte, nullptr, z});
        for (const Gruppe& gr : a->gruppen)
            zeilenListe.push_back({Zeile::Art::Gruppe, {}, &gr, z});
    }

    // Rows may use only what the heading and the foot leave of the page height.
    Umbruch umbruch(s.height() - Seiten::kopfHoehe(p) - Seiten::fussHoehe(p));
    for (const Zeile& zl : zeilenListe)
        umbruch.zeile(zl.hoehe);
    Seiten seiten(p, kopf, umbruch.anfaenge());

    // Columns of the tables: name, records, total, prices not readable.
    const std::array<qreal, 4> spalten{0.46, 0.14, 0.2, 0.2};
    // The left edge is the sum of the shares before the column: column 2 starts at 0.46 + 0.14 =
    // 0.60 of the width. The 2 mm taken off the right keep neighbouring columns apart.
    const auto zelle = [&](int i, qreal y) {
        qreal x = s.left();
        for (int j = 0; j < i; ++j)
            x += spalten[std::size_t(j)] * s.width();
        return QRectF(x, y, spalten[std::size_t(i)] * s.width() - mm(p, 2), z);
    };
    const auto name = [](const Gruppe& gr) {
        return gr.name.isEmpty() ? QStringLiteral("(leer)") : gr.name;
    };
    for (const Zeile& zl : zeilenListe) {
        // Called once per row and before its font and pen are set, because beginning a page paints
        // a heading with settings of its own.
        const qreal y = seiten.vor(zl.hoehe);
        p.setPen(Qt::black);
        switch (zl.art) {
        case Zeile::Art::Titel:
            p.setFont(titel);
            // Aligned to the bottom, so the extra 3 mm of a title row separate it from the rows
            // above.
            p.drawText(QRectF(s.left(), y, s.width(), zl.hoehe), Qt::AlignLeft | Qt::AlignBottom,
                       zl.text);
            break;
        case Zeile::Art::Text:
            p.setFont(fett);
            p.drawText(QRectF(s.left(), y, s.width(), zl.hoehe), Qt::AlignLeft | Qt::AlignVCenter,
                       zl.text);
            break;
        case Zeile::Art::Balken: {
            p.setFont(text);
            const qreal namenBreite = s.width() * 0.3;
            const qreal betragBreite = s.width() * 0.18;
            const QFontMetricsF fm(text, p.device());
            p.drawText(QRectF(s.left(), y, namenBreite - mm(p, 2), z),
                       Qt::AlignRight | Qt::AlignVCenter,
                       fm.elidedText(name(*zl.gruppe), Qt::ElideRight, namenBreite - mm(p, 2)));
            // The bar gets what the name and the amount leave: 1 - 0.3 - 0.18 = 0.52 of the width.
            // The largest group fills it, one with half that total gets 0.26, and a negative total
            // gets a bar of length zero while its amount is still printed.
            const qreal platz = s.width() - namenBreite - betragBreite;
            const qreal laenge = platz *
                                 double(std::max<std::int64_t>(zl.gruppe->summe.hundertstel, 0)) /
                                 double(groesste);
            p.fillRect(QRectF(s.left() + namenBreite, y + z * 0.15, laenge, z * 0.7),
                       QColor(58, 110, 165));
            p.drawText(QRectF(s.left() + namenBreite + laenge + mm(p, 1.5), y, betragBreite, z),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       betragText(double(zl.gruppe->summe.hundertstel), ort));
            break;
        }
        case Zeile::Art::SpaltenKopf:
            p.setFont(fett);
            p.drawText(zelle(0, y), Qt::AlignLeft | Qt::AlignVCenter, zl.text);
            p.drawText(zelle(1, y), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("Datensätze"));
            p.drawText(zelle(2, y), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Summe"));
            p.drawText(zelle(3, y), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("Preise nicht lesbar"));
            p.drawLine(QPointF(s.left(), y + z), QPointF(s.right(), y + z));
            break;
        case Zeile::Art::Gruppe: {
            p.setFont(text);
            const Summe& sm = zl.gruppe->summe;
            const QFontMetricsF fm(text, p.device());
            p.drawText(zelle(0, y), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(name(*zl.gruppe), Qt::ElideRight, zelle(0, y).width()));
            p.drawText(zelle(1, y), Qt::AlignRight | Qt::AlignVCenter, anzahl(sm.saetze));
            p.drawText(zelle(2, y), Qt::AlignRight | Qt::AlignVCenter,
                       betragText(double(sm.hundertstel), ort));
            // The cell stays blank when every price of the group could be read, so that the counts
            // stand out.
            p.drawText(zelle(3, y), Qt::AlignRight | Qt::AlignVCenter,
                       sm.unlesbar.empty() ? QString() : anzahl(std::int64_t(sm.unlesbar.size())));
            break;
        }
        }
    }
    // The foot is painted when a page is left, so the last page needs this call to get its own.
    seiten.ende();
}

} // namespace bericht
