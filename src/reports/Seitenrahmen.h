#pragma once

#include "Bericht.h"
#include "datafile/TSatz.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextOption>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPaintDevice;
class QPainter;
class QTextLayout;

// The page frame every report is painted in, and the measures and texts they share: the
// heading on top of each page, "Seite n von m" at the foot, where pages break, the progress
// and cancel. For the reports' own files only.
namespace bericht {

// ---- measures ------------------------------------------------------------------------------

qreal mm(const QPainter& p, qreal millimeter);
// The printable area of the page, in device pixels.
QRectF seite(const QPainter& p);
QFont schrift(qreal punkte, bool fett = false);
// Wrapping at word boundaries, a long word anywhere.
const QTextOption& umbruch();
// Lays out one paragraph at `breite`, its lines `abstand` apart; returns how many lines it took
// (an empty paragraph takes one).
int absatzSetzen(QTextLayout& layout, qreal breite, qreal abstand);
// Lines `text` needs at `breite`, wrapped at word boundaries (a long word anywhere).
int zeilen(const QString& text, const QFont& f, QPaintDevice* geraet, qreal breite);
// Paints `text` wrapped into `rechteck`, line by line with the spacing zeilen() counts with.
void umbrochenMalen(QPainter& p, const QRectF& rechteck, const QString& text,
                    Qt::Alignment ausrichtung = Qt::AlignLeft);
// A description as it reads: its stored line breaks (CR LF, or a lone CR or LF) as lines.
QString alsZeilen(QString text);
SatzTexte texteVon(const TSatz& satz);
const std::array<QString, FeldAnzahl>& feldNamen();
// A count with German grouping.
QString anzahl(std::int64_t n);
QString nummernText(const std::vector<std::uint32_t>& nummern);

// ---- pages ---------------------------------------------------------------------------------

// Where pages break in a sequence of rows of known heights: the first row of each page.
class Umbruch {
public:
    explicit Umbruch(qreal platz) : m_platz(platz) {}
    void zeile(qreal hoehe) {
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
    std::vector<std::int64_t> m_anfaenge{0};
};

// Paints rows onto the pages Umbruch planned: the heading on top of each, "Seite n von m" at the
// foot, the next page where the plan says.
class Seiten {
public:
    Seiten(QPainter& p, const Kopf& kopf, std::vector<std::int64_t> anfaenge,
           std::function<qreal(QPainter&)> spaltenKopf = {})
        : m_p(p), m_kopf(kopf), m_anfaenge(std::move(anfaenge)),
          m_spaltenKopf(std::move(spaltenKopf)) {}

    // The top of row `zeile`, a new page begun when it starts one.
    qreal vor(qreal hoehe);
    void ende();
    static qreal kopfHoehe(const QPainter& p) { return mm(p, 14); }
    static qreal fussHoehe(const QPainter& p) { return mm(p, 8); }

private:
    qreal kopf();
    void fuss();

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
    Melder(const Fortschritt& f, std::int64_t gesamt) : m_f(f), m_gesamt(gesamt) {}
    void schritt() {
        if (++m_fertig % 256 == 0)
            jetzt();
    }
    // A short preparing pass: cancel is heard, the progress stays where it is.
    void vorbereiten() {
        if (++m_vorbereitet % 256 == 0)
            jetzt();
    }
    void jetzt() const {
        if (m_f && !m_f(m_fertig, m_gesamt))
            throw Abgebrochen();
    }

private:
    const Fortschritt& m_f;
    std::int64_t m_gesamt;
    std::int64_t m_fertig = 0;
    std::int64_t m_vorbereitet = 0;
};

} // namespace bericht
