/*
 * Offers the inventory list for printing with a preview or as a PDF file. Both ways hand the same
 * painting function and layout to the output code.
 */
#include "Inventarliste.h"

#include "Ausgabe.h"

#include <QAction>

namespace {
const QString Titel = QStringLiteral("Inventarliste");

// The heading, with its date, is fixed when the function is made, but the records are read when it
// paints, so kartei must outlive it.
ausgabe::Malen inventar(Kartei& kartei) {
    return [&kartei, kopf = bericht::kopfFuer(kartei, Titel, QDate::currentDate())](
               QPainter& maler, const bericht::Fortschritt& f) {
        bericht::listeMalen(kartei, maler, kopf, f);
    };
}
} // namespace

Inventarliste::Inventarliste(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("Drucken", QStringLiteral("Drucken..."), [this] {
        drucken();
    })->setShortcut(QKeySequence::Print);
    befehl("AlsPdf", QStringLiteral("Als PDF speichern..."), [this] { alsPdf(); });
}

void Inventarliste::drucken() {
    ausgabe::druckenMitVorschau(m_fenster, bericht::listenLayout(), inventar(m_fenster.kartei()));
}

void Inventarliste::alsPdf() {
    if (const std::optional<QString> ziel = ausgabe::pdfZiel(m_fenster, {}))
        ausgabe::pdfSchreiben(m_fenster, *ziel, bericht::listenLayout(), Titel,
                              inventar(m_fenster.kartei()));
}
