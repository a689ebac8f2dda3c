/*
 * Paints each listed record on a card, with the category and number on top, the object in large
 * type, six labelled fields and the file name at the foot. The layout and the painting go
 * together: kartenLayout sets the paper, and kartenMalen divides it into one or four places and
 * starts a page when they are used up. For each card the type size is found first by measuring,
 * then the same measures are used to paint.
 */
#include "Seitenrahmen.h"

#include "datafile/DateiBefehle.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

// Index cards: each listed record on a card of its own, one a page or four on a sheet.
namespace bericht {

// The page has no margins because each card keeps its own distance from the edge. A quarter of A4
// landscape is 148.5 by 105 mm, nearly the 148 by 105 mm of A6 landscape, so cards come out alike
// in both layouts.
QPageLayout kartenLayout(Karten karten) {
    if (karten == Karten::EineJeSeite)
        return {QPageSize(QPageSize::A6), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                QPageLayout::Millimeter};
    return {QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
            QPageLayout::Millimeter};
}

void kartenMalen(Kartei& kartei, QPainter& p, Karten karten, const Kopf& kopf,
                 const Fortschritt& fortschritt) {
    const auto n = std::int64_t(kartei.katalog().eintraege.size());
    Melder melder(fortschritt, n);
    // Lets a cancel be heard before the first card is painted.
    melder.jetzt();
    const QRectF s = seite(p);
    const int jeSeite = karten == Karten::EineJeSeite ? 1 : 4;
    // Places run left to right, then down: place 1 is at the top right, place 2 at the bottom
    // left.
    const auto feld = [&](int i) {
        if (jeSeite == 1)
            return s;
        return QRectF(s.left() + (i % 2) * s.width() / 2, s.top() + (i / 2) * s.height() / 2,
                      s.width() / 2, s.height() / 2);
    };
    // The painter's state is saved and restored, so the dashed grey pen does not reach the cards.
    const auto schnittLinien = [&] {
        p.save();
        p.setPen(QPen(QColor(150, 150, 150), mm(p, 0.2), Qt::DashLine));
        p.drawLine(QPointF(s.center().x(), s.top()), QPointF(s.center().x(), s.bottom()));
        p.drawLine(QPointF(s.left(), s.center().y()), QPointF(s.right(), s.center().y()));
        p.restore();
    };
    std::int64_t i = 0;
    kartei.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& satz) {
        const int platz = int(i % jeSeite);
        // A page is begun when a further card needs it, not after a full one, so no blank page is
        // left at the end. With four on a sheet, cards 4 and 8 begin new ones. The painter must be
        // working on a paged device for this cast to hold.
        if (i > 0 && platz == 0)
            static_cast<QPagedPaintDevice*>(p.device())->newPage();
        if (jeSeite > 1 && platz == 0)
            schnittLinien();
        const QRectF karte = feld(platz).adjusted(mm(p, 7), mm(p, 6), -mm(p, 7), -mm(p, 5));
        const SatzTexte t = texteVon(satz);

        // The largest type at which the whole card fits, the description in full.
        const qreal beschriftung = mm(p, 24);
        const qreal wertBreite = karte.width() - beschriftung;
        const std::array<Feld, 6> felder{Feld::Beschreibung, Feld::Verwendung, Feld::Zustand,
                                         Feld::LagerOrt,     Feld::Preis,      Feld::Datum};
        qreal punkte = 9;
        // Adds up the height with the same steps the painting below takes: two plain lines, the
        // large object line, and 0.3 z after each field. A change to one has to be made in the
        // other.
        const auto hoeheBei = [&](qreal pt) {
            const QFont f = schrift(pt);
            const qreal z = QFontMetricsF(f, p.device()).lineSpacing();
            qreal h = QFontMetricsF(schrift(pt * 1.5, true), p.device()).lineSpacing() + 2 * z;
            for (const Feld fd : felder)
                h += zeilen(t[std::size_t(fd)], f, p.device(), wertBreite) * z + z * 0.3;
            return h;
        };
        // Goes down from 9 in half points and stops at 4, whether or not the text fits by then.
        while (punkte > 4 && hoeheBei(punkte) > karte.height() - mm(p, 4))
            punkte -= 0.5;
        const QFont text = schrift(punkte);
        const qreal z = QFontMetricsF(text, p.device()).lineSpacing();

        p.setPen(Qt::black);
        p.setFont(text);
        p.drawText(QRectF(karte.left(), karte.top(), karte.width(), z),
                   Qt::AlignLeft | Qt::AlignVCenter, t[std::size_t(Feld::Kategorie)]);
        p.drawText(QRectF(karte.left(), karte.top(), karte.width(), z),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Nr ") + QString::number(nummer));
        const QFont gross = schrift(punkte * 1.5, true);
        const qreal zGross = QFontMetricsF(gross, p.device()).lineSpacing();
        p.setFont(gross);
        qreal y = karte.top() + z;
        p.drawText(QRectF(karte.left(), y, karte.width(), zGross), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(gross, p.device())
                       .elidedText(t[std::size_t(Feld::Objekt)], Qt::ElideRight, karte.width()));
        y += zGross;
        p.setPen(QPen(Qt::black, mm(p, 0.3)));
        p.drawLine(QPointF(karte.left(), y + z * 0.4), QPointF(karte.right(), y + z * 0.4));
        y += z;
        for (const Feld fd : felder) {
            const QString& wert = t[std::size_t(fd)];
            const qreal h = zeilen(wert, text, p.device(), wertBreite) * z;
            p.setFont(schrift(punkte, true));
            p.drawText(QRectF(karte.left(), y, beschriftung, z), Qt::AlignLeft | Qt::AlignTop,
                       feldNamen()[std::size_t(fd)] + QLatin1Char(':'));
            // umbrochenMalen measures and paints with the painter's font, so the plain one must be
            // back before the call; h was counted with it.
            p.setFont(text);
            umbrochenMalen(p, QRectF(karte.left() + beschriftung, y, wertBreite, h), wert);
            y += h + z * 0.3;
        }
        p.setFont(schrift(std::min<qreal>(punkte, 6)));
        p.setPen(QColor(120, 120, 120));
        p.drawText(QRectF(karte.left(), karte.bottom() - z, karte.width(), z + mm(p, 3)),
                   Qt::AlignRight | Qt::AlignBottom,
                   QFontMetricsF(p.font(), p.device())
                       .elidedText(kopf.datei, Qt::ElideMiddle, karte.width()));
        ++i;
        // Throws when the user has cancelled, which ends the walk through the records.
        melder.schritt();
    });
    // With nothing listed the page would be blank, so it says why.
    if (i == 0) {
        p.setFont(schrift(10));
        p.drawText(s, Qt::AlignCenter, QStringLiteral("Keine Datensätze gelistet."));
    }
}

} // namespace bericht
