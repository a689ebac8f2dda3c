/*
 * Paints the reports of the card index (the inventory list, the cards and the summary) with any
 * QPainter on a paged device, and writes such a painting to a PDF. The list and the summary work
 * in two passes: Umbruch adds up row heights and notes the first row of each page, then Seiten
 * replays the same rows and changes pages there. Measuring and painting text share one wrapping
 * routine, so that a measured height is the painted one. Cards need no plan, as their number per
 * page is fixed. Cancelling is an exception thrown from Melder, which leaves the painting and the
 * PDF writing alike.
 */
#include "Bericht.h"

#include "catalogue/Preis.h"
#include "datafile/DateiBefehle.h"
#include "datafile/SatzText.h"

#include <QFontMetricsF>
#include <QIODevice>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace bericht {

namespace {

// ---- measures ------------------------------------------------------------------------------

qreal mm(const QPainter& p, qreal millimeter) {
    // Converts through the device's resolution: at 600 dots per inch, 25.4 mm are 600 units and
    // the 14 mm page heading about 331.
    return millimeter * p.device()->logicalDpiY() / 25.4;
}

QRectF seite(const QPainter& p) {
    // The origin is the corner of the printable area, since width() and height() of a paged device
    // leave out the margins of its layout.
    return {0, 0, qreal(p.device()->width()), qreal(p.device()->height())};
}

QFont schrift(qreal punkte, bool fett = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    // Where the named font is not installed, the hint makes Qt choose another one without serifs.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(punkte);
    f.setBold(fett);
    return f;
}

const QTextOption& umbruch() {
    static const QTextOption o = [] {
        QTextOption t;
        // Breaking anywhere as a last resort keeps a word longer than its column from running into
        // the next one.
        t.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return t;
    }();
    return o;
}

// Lays out one paragraph at `breite`, its lines `abstand` apart; returns how many lines it took
// (an empty paragraph takes one).
int absatzSetzen(QTextLayout& layout, qreal breite, qreal abstand) {
    layout.beginLayout();
    int hier = 0;
    // QTextLayout hands out lines until the text is used up, then an invalid one; each line must
    // get its width before the next is created, as the width decides where the next begins.
    while (true) {
        QTextLine zeile = layout.createLine();
        if (!zeile.isValid())
            break;
        zeile.setLineWidth(breite);
        zeile.setPosition(QPointF(0, hier * abstand));
        ++hier;
    }
    layout.endLayout();
    return std::max(hier, 1);
}

// Lines `text` needs at `breite`, wrapped at word boundaries (a long word anywhere).
int zeilen(const QString& text, const QFont& f, QPaintDevice* geraet, qreal breite) {
    if (text.isEmpty())
        return 1;
    const QFontMetricsF fm(f, geraet);
    // Short cut for the common cell: text without line breaks that fits needs no layout, which
    // matters when every cell of a long list is measured.
    if (!text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= breite)
        return 1;
    int n = 0;
    // Paragraphs are laid out one by one and their lines added; empty ones count as well, so
    // "a\n\nb" takes three lines.
    for (const QString& absatz : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(absatz, f, geraet);
        layout.setTextOption(umbruch());
        n += absatzSetzen(layout, breite, fm.lineSpacing());
    }
    return n;
}

// Paints `text` wrapped into `rechteck`, line by line with the spacing zeilen() counts with.
void umbrochenMalen(QPainter& p, const QRectF& rechteck, const QString& text,
                    Qt::Alignment ausrichtung = Qt::AlignLeft) {
    // Font, width and wrapping must be those given to zeilen(), otherwise the text takes more or
    // fewer lines than the height reserved for it.
    const QFontMetricsF fm(p.font(), p.device());
    qreal y = rechteck.top();
    for (const QString& absatz : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(absatz, p.font(), p.device());
        // A copy, because the alignment differs from cell to cell while the shared option stays as
        // it is.
        QTextOption o = umbruch();
        o.setAlignment(ausrichtung);
        layout.setTextOption(o);
        const int hier = absatzSetzen(layout, rechteck.width(), fm.lineSpacing());
        layout.draw(&p, QPointF(rechteck.left(), y));
        y += hier * fm.lineSpacing();
    }
}

// A description as it reads: its stored line breaks (CR LF, or a lone CR or LF) as lines.
QString alsZeilen(QString text) {
    // The pairs go first: replacing the lone CR before them would turn each CR LF into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

SatzTexte texteVon(const TSatz& satz) {
    SatzTexte t;
    for (std::size_t f = 0; f < FeldAnzahl; ++f)
        t[f] = feldText(satz, Feld(f));
    // Only the description has its line breaks normalised; the other fields are used as feldText()
    // returns them.
    t[std::size_t(Feld::Beschreibung)] = alsZeilen(t[std::size_t(Feld::Beschreibung)]);
    return t;
}

const std::array<QString, FeldAnzahl>& feldNamen() {
    // The order must be that of Feld, since the names are looked up by the field's number.
    static const std::array<QString, FeldAnzahl> namen{
        QStringLiteral("Kategorie"),  QStringLiteral("Objekt"),  QStringLiteral("Beschreibung"),
        QStringLiteral("Verwendung"), QStringLiteral("Zustand"), QStringLiteral("Lagerort"),
        QStringLiteral("Preis"),      QStringLiteral("Datum")};
    return namen;
}

QString anzahl(std::int64_t n) {
    // Counts are grouped the German way whatever the system's locale is: 12345 reads "12.345".
    return QLocale(QLocale::German, QLocale::Germany).toString(qlonglong(n));
}

QString nummernText(const std::vector<std::uint32_t>& nummern) {
    QStringList s;
    s.reserve(qsizetype(nummern.size()));
    for (const std::uint32_t n : nummern)
        s << QString::number(n);
    return s.join(QStringLiteral(", "));
}

// ---- pages ---------------------------------------------------------------------------------

// Where pages break in a sequence of rows of known heights: the first row of each page.
class Umbruch {
public:
    explicit Umbruch(qreal platz) : m_platz(platz) {}
    void zeile(qreal hoehe) {
        // A row moves to the next page when it would pass the end, but never from an empty page: a
        // row taller than the page would otherwise leave a blank one before it. With room for 100,
        // three rows of 40 give the page starts 0 and 2.
        if (m_y > 0 && m_y + hoehe > m_platz) {
            m_anfaenge.push_back(m_zeilen);
            m_y = 0;
        }
        m_y += hoehe;
        ++m_zeilen;
    }
    // Rows of `hoehe` in all that belong together start on a new page unless they fit on this
    // one, or would not fit on any.
    void zusammen(qreal hoehe) {
        // This only begins the page and counts nothing; the rows of the block must still be passed
        // to zeile() afterwards.
        if (m_y > 0 && m_y + hoehe > m_platz && hoehe <= m_platz) {
            m_anfaenge.push_back(m_zeilen);
            m_y = 0;
        }
    }
    const std::vector<std::int64_t>& anfaenge() const { return m_anfaenge; }

private:
    qreal m_platz;
    qreal m_y = 0;
    std::int64_t m_zeilen = 0;
    // Row 0 always starts a page, so even a plan without rows has one page.
    std::vector<std::int64_t> m_anfaenge{0};
};

// Paints rows onto the pages Umbruch planned: the heading on top of each, "Seite n von m" at the
// foot, the next page where the plan says.
class Seiten {
public:
    // The painter and the heading are kept by reference and must outlive this object; the page
    // starts must come from an Umbruch fed with the same rows.
    Seiten(QPainter& p, const Kopf& kopf, std::vector<std::int64_t> anfaenge,
           std::function<qreal(QPainter&)> spaltenKopf = {})
        : m_p(p), m_kopf(kopf), m_anfaenge(std::move(anfaenge)),
          m_spaltenKopf(std::move(spaltenKopf)) {}

    // The top of row `zeile`, a new page begun when it starts one.
    qreal vor(qreal hoehe) {
        // True for the first row of all and for the row the plan names as the first of the next
        // page. The size check comes first, as the last page has no successor to look up.
        if (m_seite < 0 || (std::size_t(m_seite + 1) < m_anfaenge.size() &&
                            m_zeile == m_anfaenge[std::size_t(m_seite + 1)])) {
            if (m_seite >= 0) {
                // The foot has to be painted before newPage(), because a finished page can no
                // longer be drawn on.
                fuss();
                // The cast requires a paged paint device such as QPdfWriter; the painter itself
                // knows only the general base class.
                static_cast<QPagedPaintDevice*>(m_p.device())->newPage();
            }
            ++m_seite;
            m_y = kopf();
        }
        const qreal oben = m_y;
        m_y += hoehe;
        ++m_zeile;
        return oben;
    }
    void ende() {
        // Without any row no page was begun yet; a row of height zero brings up the heading, so an
        // empty report still shows a proper page.
        if (m_seite < 0)
            vor(0);
        fuss();
    }
    // Whoever plans the breaks must subtract both heights from the page, or the rows run into the
    // foot.
    static qreal kopfHoehe(const QPainter& p) { return mm(p, 14); }
    static qreal fussHoehe(const QPainter& p) { return mm(p, 8); }

private:
    qreal kopf() {
        const QRectF s = seite(m_p);
        m_p.setPen(Qt::black);
        m_p.setFont(schrift(12, true));
        const QRectF zeile1(s.left(), s.top(), s.width(), mm(m_p, 6));
        m_p.drawText(zeile1, Qt::AlignLeft | Qt::AlignVCenter, m_kopf.titel);
        m_p.setFont(schrift(8));
        m_p.drawText(zeile1, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Stand: ") +
                         m_kopf.datum.toString(QStringLiteral("dd.MM.yyyy")));
        const QRectF zeile2(s.left(), zeile1.bottom(), s.width(), mm(m_p, 5));
        const QFontMetricsF fm(m_p.font(), m_p.device());
        const QString auswahl = QStringLiteral("Auswahl: ") + m_kopf.auswahl;
        // The selection gets the width it needs, but at most half the page; the file name takes
        // the rest less a gap of 5 mm. The name is shortened in the middle, so that both the start
        // of the path and the file itself stay readable.
        const qreal rechts = std::min(fm.horizontalAdvance(auswahl), s.width() / 2);
        m_p.drawText(zeile2, Qt::AlignRight | Qt::AlignVCenter,
                     fm.elidedText(auswahl, Qt::ElideRight, rechts));
        m_p.drawText(zeile2, Qt::AlignLeft | Qt::AlignVCenter,
                     fm.elidedText(QStringLiteral("Datei: ") + m_kopf.datei, Qt::ElideMiddle,
                                   s.width() - rechts - mm(m_p, 5)));
        // The two heading lines take 6 + 5 = 11 of the 14 mm, which leaves 3 mm of space above the
        // rows.
        qreal y = s.top() + kopfHoehe(m_p);
        if (m_spaltenKopf) {
            // The column heads are painted as if the page began at zero, so the painter is moved
            // down for them; restore() also takes back the font they set.
            m_p.save();
            m_p.translate(0, y);
            y += m_spaltenKopf(m_p);
            m_p.restore();
        }
        return y;
    }
    void fuss() {
        const QRectF s = seite(m_p);
        m_p.setPen(Qt::black);
        m_p.setFont(schrift(8));
        // m_seite counts from 0, hence the + 1; the total is known from the plan before the first
        // page is painted.
        m_p.drawText(QRectF(s.left(), s.bottom() - fussHoehe(m_p), s.width(), fussHoehe(m_p)),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Seite %1 von %2").arg(m_seite + 1).arg(m_anfaenge.size()));
    }

    QPainter& m_p;
    const Kopf& m_kopf;
    std::vector<std::int64_t> m_anfaenge;
    std::function<qreal(QPainter&)> m_spaltenKopf;
    int m_seite = -1;
    std::int64_t m_zeile = 0;
    qreal m_y = 0;
};

// Asks `fortschritt` now and then; cancels by throwing.
class Melder {
public:
    // The callback is kept by reference and must live as long as the report is painted.
    Melder(const Fortschritt& f, std::int64_t gesamt) : m_f(f), m_gesamt(gesamt) {}
    void schritt() {
        // Asking every 256 records keeps the dialog from slowing the work: 1000 steps ask at 256,
        // 512 and 768.
        if (++m_fertig % 256 == 0)
            jetzt();
    }
    void jetzt() const {
        // An empty callback means that nobody watches, and then the work cannot be cancelled
        // either.
        if (m_f && !m_f(m_fertig, m_gesamt))
            throw Abgebrochen();
    }

private:
    const Fortschritt& m_f;
    std::int64_t m_gesamt;
    std::int64_t m_fertig = 0;
};

// ---- the inventory -------------------------------------------------------------------------

struct Tabelle {
    // Shares of the width, in file order of the fields, after the record number.
    static constexpr std::array<qreal, FeldAnzahl + 1> anteile{5, 11, 13, 27, 11, 7, 11, 8, 7};
    std::array<qreal, FeldAnzahl + 1> links{};
    std::array<qreal, FeldAnzahl + 1> breite{};
    qreal rand = 0;
    QFont text = schrift(8);
    QFont fett = schrift(8, true);
    qreal zeilenAbstand = 0;

    explicit Tabelle(const QPainter& p) {
        const QRectF s = seite(p);
        qreal summe = 0;
        for (const qreal a : anteile)
            summe += a;
        // The shares add up to 100 now, but dividing by their sum lets one be changed without
        // adjusting the others.
        qreal x = s.left();
        for (std::size_t i = 0; i < anteile.size(); ++i) {
            links[i] = x;
            breite[i] = s.width() * anteile[i] / summe;
            x += breite[i];
        }
        rand = mm(p, 0.8);
        zeilenAbstand = QFontMetricsF(text, p.device()).lineSpacing();
    }
    static bool rechts(std::size_t spalte) {
        // Column 0 is the record number, so a field sits one column after its own number; only the
        // record number and the price are aligned to the right.
        return spalte == 0 || spalte == 1 + std::size_t(Feld::Preis);
    }
    QRectF zelle(std::size_t spalte, qreal y, qreal hoehe) const {
        // The margin is taken off on all four sides; hoehe() adds it above and below and measures
        // with the same reduced width.
        return {links[spalte] + rand, y + rand, breite[spalte] - 2 * rand, hoehe - 2 * rand};
    }
    qreal hoehe(QPaintDevice* geraet, std::uint32_t nummer, const SatzTexte& t) const {
        // The cell with the most lines sets the height of the row: three lines in the description
        // give three line spacings plus 1.6 mm of margin.
        int n = zeilen(QString::number(nummer), text, geraet, breite[0] - 2 * rand);
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            n = std::max(n, zeilen(t[f], text, geraet, breite[f + 1] - 2 * rand));
        return n * zeilenAbstand + 2 * rand;
    }
    qreal kopfMalen(QPainter& p) const {
        // This height is returned to Seiten, which starts the rows below it; listeMalen()
        // subtracts the same amount when it plans the breaks, so both must change together.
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
        // The separating line is grey, and the pen stays grey afterwards; the next row sets its
        // own black again.
        p.setPen(QColor(190, 190, 190));
        p.drawLine(QPointF(links[0], y + h), QPointF(links.back() + breite.back(), y + h));
    }
};

// The lines under the table: the count, the total, the prices that are not in it.
QStringList schlussZeilen(const Kartei& kartei, std::int64_t saetze,
                          const std::vector<std::uint32_t>& unlesbar) {
    QStringList z;
    z << QStringLiteral("Datensätze: ") + anzahl(saetze);
    // The total is the one the Kartei gives for its listing; the prices left out of it were
    // collected by the caller while measuring.
    z << summenText(kartei.summeHundertstel(), QLocale::system());
    if (!unlesbar.empty()) {
        z << QStringLiteral("Preise nicht lesbar, nicht in der Summe: ") +
                 anzahl(std::int64_t(unlesbar.size()));
        z << QStringLiteral("in Satz ") + nummernText(unlesbar);
    }
    return z;
}

} // namespace

// ---- public --------------------------------------------------------------------------------

QString auswahlText(const Kartei::Auswahl& auswahl) {
    const QString zitat = QStringLiteral("„") + auswahl.text + QStringLiteral("“");
    switch (auswahl.art) {
    case Auswahlart::Suche:
        return QStringLiteral("Suche nach ") + zitat;
    case Auswahlart::Lagerort:
        return QStringLiteral("Lagerort ") + zitat;
    // Kategorie leaves the switch because it needs one more distinction: the text "Alles" stands
    // for the whole file and is not quoted as a category.
    case Auswahlart::Kategorie:
        break;
    }
    if (auswahl.text == QStringLiteral("Alles"))
        return QStringLiteral("alle Datensätze");
    return QStringLiteral("Kategorie ") + zitat;
}

Kopf kopfFuer(const Kartei& kartei, const QString& titel, const QDate& heute) {
    return {titel, kartei.dateiName(), auswahlText(kartei.auswahl()), heute};
}

QPageLayout listenLayout() {
    return {QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
            QPageLayout::Millimeter};
}

QPageLayout auswertungsLayout() {
    return {QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
            QPageLayout::Millimeter};
}

QPageLayout kartenLayout(Karten karten) {
    // A single card fills an A6 sheet. An A4 sheet in landscape, halved both ways, gives four
    // fields of 148.5 by 105 mm, which is the same size. The page has no margins, as each card
    // keeps its own distance from the edge.
    if (karten == Karten::EineJeSeite)
        return {QPageSize(QPageSize::A6), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                QPageLayout::Millimeter};
    return {QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
            QPageLayout::Millimeter};
}

void listeMalen(Kartei& kartei, QPainter& p, const Kopf& kopf, const Fortschritt& fortschritt) {
    const Tabelle tabelle(p);
    const auto n = std::int64_t(kartei.katalog().eintraege.size());
    // Every record is read twice, once to measure and once to paint, so the progress runs to twice
    // the number of entries.
    Melder melder(fortschritt, 2 * n);
    // Reports the start at once, since the regular question comes only after 256 steps.
    melder.jetzt();
    // The column heads are repeated on each page, so their height is not available to rows.
    const qreal platz = seite(p).height() - Seiten::kopfHoehe(p) - Seiten::fussHoehe(p) -
                        (tabelle.zeilenAbstand + 2 * tabelle.rand);

    // First the page breaks: every row measured, the rows themselves not kept.
    Umbruch umbruch(platz);
    std::vector<std::uint32_t> unlesbar;
    std::int64_t saetze = 0;
    kartei.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& satz) {
        umbruch.zeile(tabelle.hoehe(p.device(), nummer, texteVon(satz)));
        const FeldBytes preis = feldBytes(satz, Feld::Preis);
        const PreisWert w = preisLesen(preis.daten, preis.laenge);
        // An empty price is a normal case and is not reported; any other kind that is not an
        // amount puts the record number on the list of unreadable prices.
        if (w.art != PreisWert::Art::Betrag && w.art != PreisWert::Art::Leer)
            unlesbar.push_back(nummer);
        ++saetze;
        melder.schritt();
    });
    const QStringList schluss = schlussZeilen(kartei, saetze, unlesbar);
    const qreal breite = seite(p).width();
    const QFont schlussSchrift = schrift(9, true);
    const qreal schlussAbstand = QFontMetricsF(schlussSchrift, p.device()).lineSpacing();
    const auto schlussHoehe = [&](const QString& z) {
        // Closing lines are wrapped to the page width, as the list of record numbers can be long;
        // 1.5 mm of space above each is part of its height.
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
    // The heights are computed again instead of being kept for the whole list. They must come out
    // as in the first pass, so the same function, font and texts are used here.
    kartei.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& satz) {
        const SatzTexte t = texteVon(satz);
        const qreal h = tabelle.hoehe(p.device(), nummer, t);
        // vor() comes before the painting of the row: it may finish the page and begin the next
        // one, and only then is the top of this row known.
        tabelle.zeileMalen(p, seiten.vor(h), h, nummer, t);
        melder.schritt();
    });
    p.setPen(Qt::black);
    p.setFont(schlussSchrift);
    for (const QString& z : schluss) {
        const qreal h = schlussHoehe(z);
        umbrochenMalen(p, QRectF(0, seiten.vor(h) + mm(p, 1.5), breite, h), z);
    }
    seiten.ende();
}

void kartenMalen(Kartei& kartei, QPainter& p, Karten karten, const Kopf& kopf,
                 const Fortschritt& fortschritt) {
    const auto n = std::int64_t(kartei.katalog().eintraege.size());
    Melder melder(fortschritt, n);
    melder.jetzt();
    const QRectF s = seite(p);
    const int jeSeite = karten == Karten::EineJeSeite ? 1 : 4;
    const auto feld = [&](int i) {
        if (jeSeite == 1)
            return s;
        // The fields run left to right, then down: field 2 has 2 % 2 = 0 and 2 / 2 = 1, which is
        // the lower left quarter.
        return QRectF(s.left() + (i % 2) * s.width() / 2, s.top() + (i / 2) * s.height() / 2,
                      s.width() / 2, s.height() / 2);
    };
    const auto schnittLinien = [&] {
        // The dashed grey pen is given back afterwards, so the cutting lines leave the painter as
        // they found it.
        p.save();
        p.setPen(QPen(QColor(150, 150, 150), mm(p, 0.2), Qt::DashLine));
        p.drawLine(QPointF(s.center().x(), s.top()), QPointF(s.center().x(), s.bottom()));
        p.drawLine(QPointF(s.left(), s.center().y()), QPointF(s.right(), s.center().y()));
        p.restore();
    };
    std::int64_t i = 0;
    kartei.gelisteteSaetze([&](std::uint32_t nummer, const TSatz& satz) {
        const int platz = int(i % jeSeite);
        // The device already has its first page, so a new one is due only from the second sheet
        // on: with four to a page, the card with i = 4 begins it.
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
        // Adds up what the painting below will use: the category line, the title at one and a half
        // times the size, a line's height for the rule, then each field with 0.3 of a line after
        // it. A change to one must be made to the other.
        const auto hoeheBei = [&](qreal pt) {
            const QFont f = schrift(pt);
            const qreal z = QFontMetricsF(f, p.device()).lineSpacing();
            qreal h = QFontMetricsF(schrift(pt * 1.5, true), p.device()).lineSpacing() + 2 * z;
            for (const Feld fd : felder)
                h += zeilen(t[std::size_t(fd)], f, p.device(), wertBreite) * z + z * 0.3;
            return h;
        };
        // Goes down from 9 points in steps of 0.5 and ends at 4, whether the card fits by then or
        // not. The 4 mm held back leave room for the file name at the bottom.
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
        // The title is cut to one line, as hoeheBei() counts just one for it.
        p.drawText(QRectF(karte.left(), y, karte.width(), zGross), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(gross, p.device())
                       .elidedText(t[std::size_t(Feld::Objekt)], Qt::ElideRight, karte.width()));
        y += zGross;
        p.setPen(QPen(Qt::black, mm(p, 0.3)));
        p.drawLine(QPointF(karte.left(), y + z * 0.4), QPointF(karte.right(), y + z * 0.4));
        y += z;
        for (const Feld fd : felder) {
            const QString& wert = t[std::size_t(fd)];
            // Short values still take one line, because zeilen() returns 1 for an empty text; the
            // label beside them therefore always has its space.
            const qreal h = zeilen(wert, text, p.device(), wertBreite) * z;
            p.setFont(schrift(punkte, true));
            p.drawText(QRectF(karte.left(), y, beschriftung, z), Qt::AlignLeft | Qt::AlignTop,
                       feldNamen()[std::size_t(fd)] + QLatin1Char(':'));
            p.setFont(text);
            umbrochenMalen(p, QRectF(karte.left() + beschriftung, y, wertBreite, h), wert);
            y += h + z * 0.3;
        }
        // The file name follows the card's type size downwards but is never larger than 6 points.
        p.setFont(schrift(std::min<qreal>(punkte, 6)));
        p.setPen(QColor(120, 120, 120));
        p.drawText(QRectF(karte.left(), karte.bottom() - z, karte.width(), z + mm(p, 3)),
                   Qt::AlignRight | Qt::AlignBottom,
                   QFontMetricsF(p.font(), p.device())
                       .elidedText(kopf.datei, Qt::ElideMiddle, karte.width()));
        ++i;
        melder.schritt();
    });
    // With no record listed the page would stay blank; a note says why.
    if (i == 0) {
        p.setFont(schrift(10));
        p.drawText(s, Qt::AlignCenter, QStringLiteral("Keine Datensätze gelistet."));
    }
}

// Builds the whole summary as a list of rows first, plans the pages from their heights, and then
// paints the list in the same order. A new kind of row needs a height in the list and a case in
// the switch. Nothing here asks for progress, as the totals arrive ready in `u`.
void auswertungMalen(const Uebersicht& u, QPainter& p, const Kopf& kopf) {
    const QRectF s = seite(p);
    const QFont text = schrift(9);
    const QFont fett = schrift(9, true);
    const QFont titel = schrift(11, true);
    const qreal z = QFontMetricsF(text, p.device()).lineSpacing() + mm(p, 1.2);
    const qreal zTitel = QFontMetricsF(titel, p.device()).lineSpacing() + mm(p, 3);
    const QLocale ort = QLocale::system();

    // The report as rows: a heading, the bars, then each table with its column heads.
    struct Zeile {
        enum class Art { Titel, Text, Balken, SpaltenKopf, Gruppe } art;
        QString text;
        // Borrowed from `u` and null for the rows that carry their own text; the switch follows it
        // only for bars and table rows.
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
    // The longest bar belongs to this total. The lower bound of 1 avoids dividing by zero if all
    // totals are zero or negative.
    std::int64_t groesste = 1;
    for (const Gruppe& k : u.nachKategorie.gruppen)
        groesste = std::max(groesste, k.summe.hundertstel);
    zeilenListe.push_back(
        {Zeile::Art::Titel, QStringLiteral("Summe nach Kategorie"), nullptr, zTitel});
    for (const Gruppe& k : u.nachKategorie.gruppen)
        zeilenListe.push_back({Zeile::Art::Balken, {}, &k, z});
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

    Umbruch umbruch(s.height() - Seiten::kopfHoehe(p) - Seiten::fussHoehe(p));
    for (const Zeile& zl : zeilenListe)
        umbruch.zeile(zl.hoehe);
    Seiten seiten(p, kopf, umbruch.anfaenge());

    // Columns of the tables: name, records, total, prices not readable.
    const std::array<qreal, 4> spalten{0.46, 0.14, 0.2, 0.2};
    const auto zelle = [&](int i, qreal y) {
        qreal x = s.left();
        for (int j = 0; j < i; ++j)
            x += spalten[std::size_t(j)] * s.width();
        // All cells have the ordinary row height; the 2 mm less in width are the gap to the next
        // column.
        return QRectF(x, y, spalten[std::size_t(i)] * s.width() - mm(p, 2), z);
    };
    const auto name = [](const Gruppe& gr) {
        // Records without a category or storage place form a group with an empty name, which would
        // otherwise print as a row without a label.
        return gr.name.isEmpty() ? QStringLiteral("(leer)") : gr.name;
    };
    for (const Zeile& zl : zeilenListe) {
        const qreal y = seiten.vor(zl.hoehe);
        // Set again for each row, after vor(), which may just have painted a foot and a heading.
        p.setPen(Qt::black);
        switch (zl.art) {
        case Zeile::Art::Titel:
            p.setFont(titel);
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
            const qreal platz = s.width() - namenBreite - betragBreite;
            // Lengths are relative to the largest total: with totals of 200 and 50, the second bar
            // is a quarter of the first. A negative total is drawn as zero, since a bar cannot run
            // to the left into the name.
            const qreal laenge = platz *
                                 double(std::max<std::int64_t>(zl.gruppe->summe.hundertstel, 0)) /
                                 double(groesste);
            p.fillRect(QRectF(s.left() + namenBreite, y + z * 0.15, laenge, z * 0.7),
                       QColor(58, 110, 165));
            // The amount follows the end of its bar, for which 0.18 of the width was held back
            // beyond the longest one.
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
            p.drawText(zelle(3, y), Qt::AlignRight | Qt::AlignVCenter,
                       sm.unlesbar.empty() ? QString() : anzahl(std::int64_t(sm.unlesbar.size())));
            break;
        }
        }
    }
    seiten.ende();
}

// ---- the PDF, the safe way -------------------------------------------------------------------

namespace {

// Hands the PDF writer's many small writes on in large pieces. A failure is kept and thrown
// once the writer is done: an exception must not pass through Qt's code.
class PufferGeraet final : public QIODevice {
public:
    explicit PufferGeraet(const dateibefehle::Schreiber& schreiber) : m_schreiber(schreiber) {}
    // The target only takes bytes in order, so the device says that it cannot seek.
    bool isSequential() const override { return true; }
    // To be called after the PDF writer is gone: it passes on the last piece, which is usually
    // below the threshold, and throws the failure kept from any earlier one.
    void abschliessen() {
        weitergeben();
        if (m_fehler)
            std::rethrow_exception(m_fehler);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* daten, qint64 laenge) override {
        // After a failure further data is refused, so nothing is written behind a gap.
        if (m_fehler)
            return -1;
        m_puffer.append(daten, laenge);
        // Pieces are handed on from 262144 bytes upwards; smaller writes just collect in the
        // buffer.
        if (m_puffer.size() >= (1 << 18))
            weitergeben();
        return m_fehler ? -1 : laenge;
    }

private:
    void weitergeben() {
        if (m_fehler || m_puffer.isEmpty())
            return;
        try {
            m_schreiber(m_puffer);
        } catch (...) {
            m_fehler = std::current_exception();
        }
        // The buffer is emptied after a failure too, as its content will not be tried again.
        m_puffer.clear();
    }

    const dateibefehle::Schreiber& m_schreiber;
    QByteArray m_puffer;
    std::exception_ptr m_fehler;
};

} // namespace

void alsPdf(const QString& ziel, const QPageLayout& layout, const QString& titel,
            const std::function<void(QPainter&)>& malen) {
    // The painting runs inside schreibeSicher(), so an exception from it, a cancelled report
    // included, reaches that function instead of ending in a normal return.
    dateibefehle::schreibeSicher(ziel, [&](const dateibefehle::Schreiber& schreiber) {
        // Declared outside the inner block so that it outlives the writer, which may still send
        // data while it is being destroyed.
        PufferGeraet geraet(schreiber);
        geraet.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&geraet);
            // Layout and resolution must be set before the painter begins, because the drawing
            // code takes the page size and all its measures from the device.
            pdf.setPageLayout(layout);
            pdf.setResolution(600);
            pdf.setTitle(titel);
            pdf.setCreator(QStringLiteral("ORV"));
            QPainter maler;
            if (!maler.begin(&pdf))
                throw OrvFehler(QStringLiteral("PDF kann nicht angelegt werden"));
            malen(maler); // on a throw the painter ends on the way out, into the work file
            maler.end();
        }
        // Reached only when the painting went through; a write failure held back until now is
        // thrown here, where no Qt code lies in between.
        geraet.abschliessen();
    });
}

} // namespace bericht
