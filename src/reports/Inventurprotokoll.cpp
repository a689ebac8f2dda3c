/*
 * Paints the outcome of a stocktaking as pages of text lines, two tables and a block to sign. It
 * works in two passes over one list: the lines are first gathered with their heights, so that
 * Umbruch can find where the pages begin, and only then painted at the positions Seiten hands out.
 * Both passes must see the same lines, order and heights. A new kind of line therefore needs a
 * height where it is gathered and a branch in the painting switch. Record lines hold only a
 * pointer to their Posten, which has to stay valid until painting ends.
 */
#include "Seitenrahmen.h"

#include "catalogue/Preis.h"
#include "datafile/SatzText.h"
#include "inventur/Inventur.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <array>

// The Inventurprotokoll: what a stocktaking found, to be signed.
namespace bericht {

void inventurprotokollMalen(const inventur::Inventur& inventur, const QDateTime& ende,
                            const QString& wer, QPainter& p) {
    using inventur::Status;
    const QRectF s = seite(p);
    const QFont text = schrift(9);
    const QFont fett = schrift(9, true);
    const QFont titel = schrift(11, true);
    // Measured on the painter's device, since the same font has another height in pixels at a
    // printer's or PDF's resolution than on screen.
    const qreal z = QFontMetricsF(text, p.device()).lineSpacing() + mm(p, 1.2);
    const qreal zTitel = QFontMetricsF(titel, p.device()).lineSpacing() + mm(p, 3);
    // A German protocol says its amounts the German way, whatever the system's language.
    const QLocale ort(QLocale::German, QLocale::Germany);
    const inventur::Zaehler n = inventur.zaehlen();
    const QString zeitFormat = QStringLiteral("dd.MM.yyyy HH:mm");

    // `posten` is set for Art::Posten alone, and that branch dereferences it without a check; the
    // other kinds leave it null.
    struct Zeile {
        enum class Art { Titel, Text, Fett, SpaltenKopf, Posten, Unterschrift } art;
        QString text;
        const inventur::Posten* posten = nullptr;
        qreal hoehe = 0;
    };
    std::vector<Zeile> zeilenListe;
    const auto textZeile = [&](const QString& t, bool istFett = false) {
        zeilenListe.push_back({istFett ? Zeile::Art::Fett : Zeile::Art::Text, t, nullptr, z});
    };
    // The file and the scope stand in the heading of every page.
    textZeile(QStringLiteral("Begonnen: ") + inventur.beginn().toLocalTime().toString(zeitFormat) +
              QStringLiteral("    Abgeschlossen: ") + ende.toLocalTime().toString(zeitFormat));
    textZeile(QStringLiteral("Durchgeführt von: ") + wer);
    textZeile(QStringLiteral("Datensätze: ") + anzahl(n.gesamt) +
                  QStringLiteral("    vorhanden: ") + anzahl(n.vorhanden) +
                  QStringLiteral("    anderswo: ") + anzahl(n.anderswo) +
                  QStringLiteral("    fehlt: ") + anzahl(n.fehlt),
              true);
    textZeile(QStringLiteral("Wert vorhanden: ") + betragText(n.wertVorhanden, ort) +
                  QStringLiteral("    Wert fehlend: ") + betragText(n.wertFehlt, ort),
              true);
    if (const QString ohne = inventur::ohneWertText(n); !ohne.isEmpty())
        textZeile(ohne);
    // Both sections run through the same code; the order of the pairs is their order on paper.
    for (const auto& [ueberschrift, status] :
         {std::pair{QStringLiteral("Fehlende Datensätze"), Status::Fehlt},
          std::pair{QStringLiteral("Anderswo gefunden"), Status::Anderswo}}) {
        zeilenListe.push_back({Zeile::Art::Titel, ueberschrift, nullptr, zTitel});
        // The caption of the fifth column travels in `text`, because that column shows a price in
        // one section and a place in the other.
        zeilenListe.push_back(
            {Zeile::Art::SpaltenKopf,
             status == Status::Fehlt ? QStringLiteral("Preis") : QStringLiteral("Gefunden in"),
             nullptr, z});
        bool keiner = true;
        for (const inventur::Posten& po : inventur.posten()) {
            if (po.status != status)
                continue;
            zeilenListe.push_back({Zeile::Art::Posten, {}, &po, z});
            keiner = false;
        }
        // An empty section keeps its title and column heads and says so, so the signed paper shows
        // that nothing was left out.
        if (keiner)
            textZeile(QStringLiteral("(keine)"));
    }
    // One entry of five line heights, not five entries: the rules and their captions are placed
    // from a single y.
    zeilenListe.push_back({Zeile::Art::Unterschrift, {}, nullptr, z * 5});

    Umbruch umbruch(s.height() - Seiten::kopfHoehe(p) - Seiten::fussHoehe(p));
    for (const Zeile& zl : zeilenListe)
        umbruch.zeile(zl.hoehe);
    // The heading's date is the local day of the end, so it agrees with the "Abgeschlossen" line
    // even close to midnight.
    Kopf kopf{QStringLiteral("Inventurprotokoll"), inventur.datendatei(),
              inventur.umfang().beschreibung(), ende.toLocalTime().date(),
              QStringLiteral("Umfang")};
    Seiten seiten(p, kopf, umbruch.anfaenge());

    // Nr, Objekt, Kategorie, Lagerort, Preis or the place found at.
    const std::array<qreal, 5> spalten{0.08, 0.3, 0.2, 0.2, 0.22};
    // The shares add up to 1. Column 2, for example, starts at 0.08 + 0.3 = 0.38 of the width and
    // is 0.2 wide, less 2 mm that keep neighbouring texts apart.
    const auto zelle = [&](int i, qreal y) {
        qreal x = s.left();
        for (int j = 0; j < i; ++j)
            x += spalten[std::size_t(j)] * s.width();
        return QRectF(x, y, spalten[std::size_t(i)] * s.width() - mm(p, 2), z);
    };
    const auto ausrichtung = [](int i) {
        return int((i == 0 || i == 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    };
    const QFontMetricsF fm(text, p.device());
    const auto gekuerzt = [&](const QString& t, const QRectF& r) {
        return fm.elidedText(t, Qt::ElideRight, r.width());
    };
    for (const Zeile& zl : zeilenListe) {
        // Asked once per line, in the order counted above. Pen and font are set afterwards, so
        // nothing rests on the state this call leaves the painter in.
        const qreal y = seiten.vor(zl.hoehe);
        p.setPen(Qt::black);
        const QRectF breit(s.left(), y, s.width(), zl.hoehe);
        switch (zl.art) {
        case Zeile::Art::Titel:
            p.setFont(titel);
            // Aligned to the bottom, so the title's extra 3 mm become space above it.
            p.drawText(breit, Qt::AlignLeft | Qt::AlignBottom, zl.text);
            break;
        case Zeile::Art::Text:
        case Zeile::Art::Fett:
            p.setFont(zl.art == Zeile::Art::Fett ? fett : text);
            p.drawText(breit, Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(zl.text, Qt::ElideMiddle, s.width()));
            break;
        case Zeile::Art::SpaltenKopf: {
            p.setFont(fett);
            const std::array<QString, 5> koepfe{QStringLiteral("Nr"), QStringLiteral("Objekt"),
                                                QStringLiteral("Kategorie"),
                                                QStringLiteral("Lagerort"), zl.text};
            for (int i = 0; i < 5; ++i)
                p.drawText(zelle(i, y), ausrichtung(i), koepfe[std::size_t(i)]);
            p.drawLine(QPointF(s.left(), y + z), QPointF(s.right(), y + z));
            break;
        }
        case Zeile::Art::Posten: {
            p.setFont(text);
            const inventur::Posten& po = *zl.posten;
            // The last value is the place found at for Anderswo, else the price as a German
            // amount, else the price text as the record has it. A price of zero still counts as an
            // amount.
            const std::array<QString, 5> werte{
                QString::number(po.nummer), feldText(po.satz, Feld::Objekt),
                feldText(po.satz, Feld::Kategorie), feldText(po.satz, Feld::LagerOrt),
                po.status == Status::Anderswo ? po.ort
                : po.preisHundertstel()       ? betragText(double(*po.preisHundertstel()), ort)
                                              : feldText(po.satz, Feld::Preis)};
            for (int i = 0; i < 5; ++i)
                p.drawText(zelle(i, y), ausrichtung(i),
                           gekuerzt(werte[std::size_t(i)], zelle(i, y)));
            break;
        }
        case Zeile::Art::Unterschrift: {
            p.setFont(text);
            // With a height of 5 z the rule lies at y + 3.5 z: room to sign above, the captions in
            // the z below it.
            const qreal linie = y + zl.hoehe - z * 1.5;
            // Two rules of 42 % leave 16 % of the width free between them.
            const qreal breite = s.width() * 0.42;
            p.drawLine(QPointF(s.left(), linie), QPointF(s.left() + breite, linie));
            p.drawLine(QPointF(s.right() - breite, linie), QPointF(s.right(), linie));
            p.drawText(QRectF(s.left(), linie, breite, z), Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("Ort, Datum"));
            p.drawText(QRectF(s.right() - breite, linie, breite, z), Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("Unterschrift"));
            break;
        }
        }
    }
    seiten.ende();
}

} // namespace bericht
