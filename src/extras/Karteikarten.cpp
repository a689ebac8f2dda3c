/*
 * Adds one menu command that asks how the index cards should come out and then gives one and the
 * same painting routine either to the print preview or to the PDF writer.
 */
#include "Karteikarten.h"

#include "Ausgabe.h"
#include "mainwindow/Dialoge.h"

Karteikarten::Karteikarten(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("Karteikarten", QStringLiteral("Karteikarten drucken..."), [this] { drucken(); });
}

void Karteikarten::drucken() {
    const std::optional<Dialoge::KartenWahl> wahl = m_fenster.dialoge().kartenWaehlen();
    if (!wahl) {
        m_fenster.setzeStatus(QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    const QString titel = QStringLiteral("Karteikarten");
    Kartei& kartei = m_fenster.kartei();
    const bericht::Kopf kopf = bericht::kopfFuer(kartei, titel, QDate::currentDate());
    // It holds references to the locals of this call, so it must not be kept or run after
    // drucken() has returned.
    const auto malen = [&](QPainter& maler, const bericht::Fortschritt& f) {
        bericht::kartenMalen(kartei, maler, wahl->karten, kopf, f);
    };
    if (!wahl->alsPdf) {
        ausgabe::druckenMitVorschau(m_fenster, bericht::kartenLayout(wahl->karten), malen);
        return;
    }
    // Without a target nothing is painted.
    if (const std::optional<QString> ziel = ausgabe::pdfZiel(m_fenster, QStringLiteral("-Karten")))
        ausgabe::pdfSchreiben(m_fenster, *ziel, bericht::kartenLayout(wahl->karten), titel, malen);
}
