/*
 * Lays out a table of records in three readings of the same source. The first finds how wide the
 * columns of numbers must be, the second turns every record into a row height and so into page
 * breaks, and the third paints. The order is forced: widths decide where text wraps, wrapping
 * decides the heights, and the breaks must be complete before Seiten starts the first page. The
 * source therefore has to hand over the same records in the same order each time, or rows no
 * longer fit the breaks.
 */
#include "Seitenrahmen.h"

#include "catalogue/Preis.h"
#include "datafile/DateiBefehle.h"
#include "datafile/SatzText.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

// The inventory: the listed records in list order as a table, and the total at the end.
namespace bericht {

namespace {

// Geometry of the table, measured once for the painter's device and then used for heights and
// painting alike. Column 0 is the record number, and column i above it shows field i - 1.
struct Tabelle {
    // Shares of the width, in file order of the fields, after the record number.
    static constexpr std::array<qreal, FeldAnzahl + 1> anteile{5, 11, 13, 27, 11, 7, 11, 8, 7};
    // Left edges and full widths in device units, the padding `rand` on both sides included;
    // `zelle` takes it off again.
    std::array<qreal, FeldAnzahl + 1> links{};
    std::array<qreal, FeldAnzahl + 1> breite{};
    qreal rand = 0;
    QFont text = schrift(8);
    QFont fett = schrift(8, true);
    qreal zeilenAbstand = 0;

    // The columns of numbers: never wrapped, so that an amount or a date is read whole.
    static bool fest(std::size_t spalte) {
        return spalte == 0 || spalte == 1 + std::size_t(Feld::Preis) ||
               spalte == 1 + std::size_t(Feld::Datum);
    }

    // `noetig`: the widest text of each column of numbers in this report, its heading included;
    // those columns get just that, the others share the rest as `anteile` says.
    Tabelle(const QPainter& p, const std::array<qreal, FeldAnzahl + 1>& noetig) {
        // The fonts are set by their member initialisers before this body runs, so the line
        // spacing can be measured here.
        const QRectF s = seite(p);
        rand = mm(p, 0.8);
        zeilenAbstand = QFontMetricsF(text, p.device()).lineSpacing();
        qreal frei = s.width();
        qreal summe = 0;
        // Two passes, since the width left over and the sum of its shares must both be known
        // before any column is placed.
        for (std::size_t i = 0; i < anteile.size(); ++i) {
            if (fest(i))
                frei -= noetig[i] + 2 * rand + mm(p, 0.5);
            else
                summe += anteile[i];
        }
        qreal x = s.left();
        for (std::size_t i = 0; i < anteile.size(); ++i) {
            links[i] = x;
            // If 160 mm stay free and the shares of the wrapping columns add up to 80, a share of
            // 27 gets 54 mm. Should the number columns alone exceed the page, the others get width
            // 0 instead of a negative one.
            breite[i] = fest(i) ? noetig[i] + 2 * rand + mm(p, 0.5)
                                : std::max(frei, 0.0) * anteile[i] / summe;
            x += breite[i];
        }
    }
    // Not the same set as `fest`: the date has a fixed width too but is aligned left.
    static bool rechts(std::size_t spalte) {
        return spalte == 0 || spalte == 1 + std::size_t(Feld::Preis);
    }
    QRectF zelle(std::size_t spalte, qreal y, qreal hoehe) const {
        return {links[spalte] + rand, y + rand, breite[spalte] - 2 * rand, hoehe - 2 * rand};
    }
    // The cell with the most lines sets the height: a description of three lines beside single
    // ones gives 3 * zeilenAbstand + 2 * rand. Font and inner width must match those of
    // `zeileMalen`, or text would not fit its row.
    qreal hoehe(QPaintDevice* geraet, std::uint32_t nummer, const SatzTexte& t) const {
        int n = zeilen(QString::number(nummer), text, geraet, breite[0] - 2 * rand);
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            n = std::max(n, zeilen(t[f], text, geraet, breite[f + 1] - 2 * rand));
        return n * zeilenAbstand + 2 * rand;
    }
    // Paints at y = 0 and returns the height used. `listeMalen` subtracts the same height when it
    // works out the room for rows, so the two formulas must change together.
    qreal kopfMalen(QPainter& p) const {
        const qreal h = zeilenAbstand + 2 * rand;
        p.setFont(fett);
        for (std::size_t i = 0; i < anteile.size(); ++i)
            p.drawText(
                zelle(i, 0, h),
                static_cast<int>(Qt::AlignVCenter | (rechts(i) ? Qt::AlignRight : Qt::AlignLeft)),
                i == 0 ? QStringLiteral("Nr") : feldNamen()[i - 1]);
        p.drawLine(QPointF(links[0], h), QPointF(links.back() + breite.back(), h));
        return h;
    }
    void zeileMalen(QPainter& p, qreal y, qreal h, std::uint32_t nummer, const SatzTexte& t) const {
        p.setFont(text);
        p.setPen(Qt::black);
        for (std::size_t i = 0; i < anteile.size(); ++i) {
            umbrochenMalen(p, zelle(i, y, h), i == 0 ? QString::number(nummer) : t[i - 1],
                           rechts(i) ? Qt::AlignRight : Qt::AlignLeft);
        }
        p.setPen(QColor(190, 190, 190));
        p.drawLine(QPointF(links[0], y + h), QPointF(links.back() + breite.back(), y + h));
    }
};

// The lines under the table: the count, the total, the prices that are not in it.
QStringList schlussZeilen(double summeHundertstel, std::int64_t saetze,
                          const std::vector<std::uint32_t>& unlesbar) {
    QStringList z;
    z << QStringLiteral("Datensätze: ") + anzahl(saetze);
    z << summenText(summeHundertstel, QLocale::system());
    // With every price readable there are two closing lines, otherwise four; the list of record
    // numbers may wrap.
    if (!unlesbar.empty()) {
        z << QStringLiteral("Preise nicht lesbar, nicht in der Summe: ") +
                 anzahl(std::int64_t(unlesbar.size()));
        z << QStringLiteral("in Satz ") + nummernText(unlesbar);
    }
    return z;
}

} // namespace

QPageLayout listenLayout() {
    // The margins leave 277 by 190 mm for heading, table and footer.
    return {QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
            QPageLayout::Millimeter};
}

void listeMalen(Kartei& kartei, QPainter& p, const Kopf& kopf, const Fortschritt& fortschritt) {
    listeMalen([&kartei](const SatzEmpfang& satz) { kartei.gelisteteSaetze(satz); },
               std::int64_t(kartei.katalog().eintraege.size()), kartei.summeHundertstel(), p, kopf,
               fortschritt);
}

void listeMalen(const Saetze& saetzeLesen, std::int64_t n, double summeHundertstel, QPainter& p,
                const Kopf& kopf, const Fortschritt& fortschritt) {
    // Measuring and painting each count one step per record: 500 records make a total of 1000,
    // with 500 reached when the breaks are known. The reading for the widths calls `vorbereiten`
    // and adds no steps.
    Melder melder(fortschritt, 2 * n);
    melder.jetzt();

    // First the widths of the columns of numbers, from their longest text in this report.
    std::array<qreal, FeldAnzahl + 1> noetig{};
    {
        const QFontMetricsF fm(schrift(8), p.device());
        const QFontMetricsF fett(schrift(8, true), p.device());
        // Headings are bold and the values are not, so each is measured in its own font and the
        // wider one wins.
        noetig[0] = fett.horizontalAdvance(QStringLiteral("Nr"));
        for (const Feld f : {Feld::Preis, Feld::Datum})
            noetig[1 + std::size_t(f)] = fett.horizontalAdvance(feldNamen()[std::size_t(f)]);
        saetzeLesen([&](std::uint32_t nummer, const TSatz& satz) {
            noetig[0] = std::max(noetig[0], fm.horizontalAdvance(QString::number(nummer)));
            for (const Feld f : {Feld::Preis, Feld::Datum})
                noetig[1 + std::size_t(f)] =
                    std::max(noetig[1 + std::size_t(f)], fm.horizontalAdvance(feldText(satz, f)));
            melder.vorbereiten();
        });
    }
    const Tabelle tabelle(p, noetig);
    const qreal platz = seite(p).height() - Seiten::kopfHoehe(p) - Seiten::fussHoehe(p) -
                        (tabelle.zeilenAbstand + 2 * tabelle.rand);

    // First the page breaks: every row measured, the rows themselves not kept.
    Umbruch umbruch(platz);
    std::vector<std::uint32_t> unlesbar;
    std::int64_t saetze = 0;
    saetzeLesen([&](std::uint32_t nummer, const TSatz& satz) {
        umbruch.zeile(tabelle.hoehe(p.device(), nummer, texteVon(satz)));
        const FeldBytes preis = feldBytes(satz, Feld::Preis);
        const PreisWert w = preisLesen(preis.daten, preis.laenge);
        // An empty price is not reported as unreadable; anything else that is no amount is.
        if (w.art != PreisWert::Art::Betrag && w.art != PreisWert::Art::Leer)
            unlesbar.push_back(nummer);
        ++saetze;
        melder.schritt();
    });
    const QStringList schluss = schlussZeilen(summeHundertstel, saetze, unlesbar);
    const qreal breite = seite(p).width();
    const QFont schlussSchrift = schrift(9, true);
    const qreal schlussAbstand = QFontMetricsF(schlussSchrift, p.device()).lineSpacing();
    // Used for the block, the breaks and the painting, so that all three agree. The extra 1.5 mm
    // is the gap above each line.
    const auto schlussHoehe = [&](const QString& z) {
        return zeilen(z, schlussSchrift, p.device(), breite) * schlussAbstand + mm(p, 1.5);
    };
    qreal block = 0;
    for (const QString& z : schluss)
        block += schlussHoehe(z);
    umbruch.zusammen(block); // the count and the total on one page
    for (const QString& z : schluss)
        umbruch.zeile(schlussHoehe(z));

    // Then the pages, the records read again in the same order.
    Seiten seiten(p, kopf, umbruch.anfaenge(),
                  [&tabelle](QPainter& m) { return tabelle.kopfMalen(m); });
    // Each `vor` here and below matches one earlier `umbruch.zeile`, with the same height and in
    // the same order: first the records, then the closing lines.
    saetzeLesen([&](std::uint32_t nummer, const TSatz& satz) {
        const SatzTexte t = texteVon(satz);
        const qreal h = tabelle.hoehe(p.device(), nummer, t);
        tabelle.zeileMalen(p, seiten.vor(h), h, nummer, t);
        melder.schritt();
    });
    // The last row left the pen grey from the rule beneath it.
    p.setPen(Qt::black);
    p.setFont(schlussSchrift);
    for (const QString& z : schluss) {
        const qreal h = schlussHoehe(z);
        umbrochenMalen(p, QRectF(0, seiten.vor(h) + mm(p, 1.5), breite, h), z);
    }
    seiten.ende();
}

} // namespace bericht
