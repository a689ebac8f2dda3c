/*
 * Holds the measuring, wrapping, text and page painting that the reports share. Text is counted by
 * zeilen() and painted by umbrochenMalen(), and both go through the same splitting and layout, so
 * a height planned from the count fits what is painted. Seiten follows the list of page starts
 * made beforehand: vor() is called once per row in order, and ende() once after the last. The rest
 * puts record fields, counts and the current selection into words for headings and rows.
 */
#include "Seitenrahmen.h"

#include "datafile/SatzText.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace bericht {

// An inch is 25.4 mm, so at 600 dots per inch 25.4 mm give 600 pixels. The vertical resolution
// serves both directions.
qreal mm(const QPainter& p, qreal millimeter) {
    return millimeter * p.device()->logicalDpiY() / 25.4;
}

QRectF seite(const QPainter& p) {
    return {0, 0, qreal(p.device()->width()), qreal(p.device()->height())};
}

QFont schrift(qreal punkte, bool fett) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(punkte);
    f.setBold(fett);
    return f;
}

// One shared object, built at the first call. Whoever needs another alignment changes a copy, as
// umbrochenMalen does.
const QTextOption& umbruch() {
    static const QTextOption o = [] {
        QTextOption t;
        t.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return t;
    }();
    return o;
}

int absatzSetzen(QTextLayout& layout, qreal breite, qreal abstand) {
    layout.beginLayout();
    int hier = 0;
    while (true) {
        QTextLine zeile = layout.createLine();
        if (!zeile.isValid())
            break;
        zeile.setLineWidth(breite);
        // Lines are set at the given distance and not at their own height, so that count times
        // distance is the height of the paragraph.
        zeile.setPosition(QPointF(0, hier * abstand));
        ++hier;
    }
    layout.endLayout();
    return std::max(hier, 1);
}

namespace {
// A word wider than the column may break between any two of its letters, and shows a hyphen
// where it does: soft hyphens are put into it, which the layout breaks at and draws as "-".
QString trennbar(const QString& absatz, const QFontMetricsF& fm, qreal breite) {
    QString aus;
    aus.reserve(absatz.size());
    qsizetype anfang = 0;
    while (anfang < absatz.size()) {
        qsizetype ende = anfang;
        while (ende < absatz.size() && !absatz.at(ende).isSpace())
            ++ende;
        const QString wort = absatz.mid(anfang, ende - anfang);
        // Words that fit stay untouched, so soft hyphens cannot make them break early. A single
        // character has nowhere to break.
        if (wort.size() > 1 && fm.horizontalAdvance(wort) > breite) {
            for (qsizetype i = 0; i < wort.size(); ++i) {
                aus += wort.at(i);
                // A soft hyphen goes only between two letters: an overlong "Ab12cd" gets one after
                // "A" and one after "c". Next to digits or signs the layout may still break, but
                // without a hyphen.
                const bool buchstaben =
                    wort.at(i).isLetter() && i + 1 < wort.size() && wort.at(i + 1).isLetter();
                if (buchstaben)
                    aus += QChar(0x00AD);
            }
        } else {
            aus += wort;
        }
        // White space is copied unchanged. At the start of a paragraph the word before it is
        // empty, and this loop is what moves the position on.
        while (ende < absatz.size() && absatz.at(ende).isSpace())
            aus += absatz.at(ende++);
        anfang = ende;
    }
    return aus;
}
} // namespace

int zeilen(const QString& text, const QFont& f, QPaintDevice* geraet, qreal breite) {
    if (text.isEmpty())
        return 1;
    const QFontMetricsF fm(f, geraet);
    // Most short fields end here without the cost of a layout.
    if (!text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= breite)
        return 1;
    int n = 0;
    // Each paragraph counts at least one line, so "a", an empty line and "b" make three.
    for (const QString& absatz : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(trennbar(absatz, fm, breite), f, geraet);
        layout.setTextOption(umbruch());
        n += absatzSetzen(layout, breite, fm.lineSpacing());
    }
    return n;
}

// Set the font on the painter first. Of the rectangle only left, top and width are used; its
// height does not clip, so the caller must have reserved the lines zeilen() counts.
void umbrochenMalen(QPainter& p, const QRectF& rechteck, const QString& text,
                    Qt::Alignment ausrichtung) {
    const QFontMetricsF fm(p.font(), p.device());
    qreal y = rechteck.top();
    for (const QString& absatz : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(trennbar(absatz, fm, rechteck.width()), p.font(), p.device());
        QTextOption o = umbruch();
        o.setAlignment(ausrichtung);
        layout.setTextOption(o);
        const int hier = absatzSetzen(layout, rechteck.width(), fm.lineSpacing());
        layout.draw(&p, QPointF(rechteck.left(), y));
        y += hier * fm.lineSpacing();
    }
}

QString alsZeilen(QString text) {
    // The pair must go first. If the lone CR were replaced before it, "a\r\nb" would become two
    // line breaks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

SatzTexte texteVon(const TSatz& satz) {
    SatzTexte t;
    for (std::size_t f = 0; f < FeldAnzahl; ++f)
        t[f] = feldText(satz, Feld(f));
    // The other fields keep their text as feldText gives it.
    t[std::size_t(Feld::Beschreibung)] = alsZeilen(t[std::size_t(Feld::Beschreibung)]);
    return t;
}

// Indexed by Feld, so the order here must be that of the enum.
const std::array<QString, FeldAnzahl>& feldNamen() {
    static const std::array<QString, FeldAnzahl> namen{
        QStringLiteral("Kategorie"),  QStringLiteral("Objekt"),  QStringLiteral("Beschreibung"),
        QStringLiteral("Verwendung"), QStringLiteral("Zustand"), QStringLiteral("Lagerort"),
        QStringLiteral("Preis"),      QStringLiteral("Datum")};
    return namen;
}

QString anzahl(std::int64_t n) {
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

qreal Seiten::vor(qreal hoehe) {
    // True for the first row and for each row the plan names as a page start. With starts {0, 40},
    // the call for row 40 closes the first page and opens the second.
    if (m_seite < 0 || (std::size_t(m_seite + 1) < m_anfaenge.size() &&
                        m_zeile == m_anfaenge[std::size_t(m_seite + 1)])) {
        if (m_seite >= 0) {
            // The foot must be painted before newPage() and before m_seite goes up, since it
            // belongs to the page being left and prints its number.
            fuss();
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

void Seiten::ende() {
    // A report without rows still gets one page with heading and foot; the height 0 adds nothing.
    if (m_seite < 0)
        vor(0);
    fuss();
}

qreal Seiten::kopf() {
    const QRectF s = seite(m_p);
    m_p.setPen(Qt::black);
    m_p.setFont(schrift(12, true));
    const QRectF zeile1(s.left(), s.top(), s.width(), mm(m_p, 6));
    m_p.drawText(zeile1, Qt::AlignLeft | Qt::AlignVCenter, m_kopf.titel);
    m_p.setFont(schrift(8));
    m_p.drawText(zeile1, Qt::AlignRight | Qt::AlignVCenter,
                 QStringLiteral("Stand: ") + m_kopf.datum.toString(QStringLiteral("dd.MM.yyyy")));
    const QRectF zeile2(s.left(), zeile1.bottom(), s.width(), mm(m_p, 5));
    const QFontMetricsF fm(m_p.font(), m_p.device());
    const QString auswahl = m_kopf.auswahlName + QStringLiteral(": ") + m_kopf.auswahl;
    // The selection on the right gets at most half the width, and the file name what is left less
    // a gap of 5 mm, so the two cannot run into each other.
    const qreal rechts = std::min(fm.horizontalAdvance(auswahl), s.width() / 2);
    m_p.drawText(zeile2, Qt::AlignRight | Qt::AlignVCenter,
                 fm.elidedText(auswahl, Qt::ElideRight, rechts));
    m_p.drawText(zeile2, Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(QStringLiteral("Datei: ") + m_kopf.datei, Qt::ElideMiddle,
                               s.width() - rechts - mm(m_p, 5)));
    // The two lines take 6 and 5 mm of the 14, which leaves 3 mm of air above the rows.
    qreal y = s.top() + kopfHoehe(m_p);
    // The column heading paints as if its top were 0 and returns its height. That height has to be
    // left out of the space given to Umbruch.
    if (m_spaltenKopf) {
        m_p.save();
        m_p.translate(0, y);
        y += m_spaltenKopf(m_p);
        m_p.restore();
    }
    return y;
}

void Seiten::fuss() {
    const QRectF s = seite(m_p);
    m_p.setPen(Qt::black);
    m_p.setFont(schrift(8));
    // The total is the number of planned page starts, known before the first page is painted.
    m_p.drawText(QRectF(s.left(), s.bottom() - fussHoehe(m_p), s.width(), fussHoehe(m_p)),
                 Qt::AlignHCenter | Qt::AlignBottom,
                 QStringLiteral("Seite %1 von %2").arg(m_seite + 1).arg(m_anfaenge.size()));
}

// ---- the heading ----------------------------------------------------------------------------

QString auswahlText(const Kartei::Auswahl& auswahl) {
    const QString zitat = QStringLiteral("„") + auswahl.text + QStringLiteral("“");
    switch (auswahl.art) {
    case Auswahlart::Suche:
        return QStringLiteral("Suche nach ") + zitat;
    case Auswahlart::Lagerort:
        // Records without a place: named as the Auswertung names that group.
        return auswahl.text.isEmpty() ? QStringLiteral("Lagerort (leer)")
                                      : QStringLiteral("Lagerort ") + zitat;
    case Auswahlart::Kategorie:
        break;
    }
    // The category "Alles" stands for the whole file, so it is put into words instead of quoted.
    if (auswahl.text == QStringLiteral("Alles"))
        return QStringLiteral("alle Datensätze");
    return QStringLiteral("Kategorie ") + zitat;
}

Kopf kopfFuer(const Kartei& kartei, const QString& titel, const QDate& heute) {
    return {titel, kartei.dateiName(), auswahlText(kartei.auswahl()), heute};
}

} // namespace bericht
