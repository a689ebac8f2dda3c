#include "Geloeschte.h"

#include "mainwindow/Dialoge.h"

Geloeschte::Geloeschte(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("GeloeschteDatensaetze", QStringLiteral("Gelöschte Datensätze..."),
           [this] { zeigen(); });
}

void Geloeschte::zeigen() {
    Kartei& kartei = m_fenster.kartei();
    const std::vector<Kartei::Geloeschter> liste = kartei.geloeschte();
    if (liste.empty()) {
        m_fenster.dialoge().information(QStringLiteral("In Datei ") + kartei.dateiName() +
                                        QStringLiteral("\n ist kein Satz als gelöscht markiert."));
        return;
    }
    const auto wahl = m_fenster.dialoge().geloeschteZeigen(
        liste, [&kartei](const Kartei::Geloeschter& g) { return kartei.vorschlaegeFuer(g); });
    if (!wahl) {
        m_fenster.setzeStatus(QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    if (wahl->endgueltigEntfernen) {
        m_fenster.verdichten();
        return;
    }
    wiederherstellen(liste[wahl->index], wahl->kategorie);
}

void Geloeschte::wiederherstellen(const Kartei::Geloeschter& g, const QString& kategorie) {
    QString warum;
    const Kartei::Schreiben s = m_fenster.kartei().wiederherstellen(g, kategorie, &warum);
    if (s == Kartei::Schreiben::Abgelehnt)
        m_fenster.setzeStatus(warum);
    else if (s == Kartei::Schreiben::DateiGeaendert)
        m_fenster.dateiGeaendert(QStringLiteral(" nicht wiederhergestellt"));
    else
        m_fenster.satzZeigen(g.nummer, QStringLiteral(" Satz wiederhergestellt"));
}
