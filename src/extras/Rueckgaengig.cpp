#include "Rueckgaengig.h"

#include "datafile/SatzText.h"

#include <QAction>

Rueckgaengig::Rueckgaengig(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    m_aktion = befehl("Rueckgaengig", QStringLiteral("Rückgängig"), [this] { zuruecknehmen(); });
    connect(&fenster.kartei(), &Kartei::verlaufGeaendert, this, &Rueckgaengig::beschriften);
}

void Rueckgaengig::freigeben(bool an) {
    m_frei = an;
    beschriften();
}

void Rueckgaengig::zuruecknehmen() {
    Kartei& kartei = m_fenster.kartei();
    const Kartei::Schritt* s = kartei.letzterSchritt();
    if (!s)
        return;
    const auto nummer = std::uint32_t(s->nummer);
    const bool angehaengt = s->art == Kartei::Schritt::Art::Neu;
    if (kartei.rueckgaengig() == Kartei::Schreiben::DateiGeaendert) {
        m_fenster.dateiGeaendert(QStringLiteral(" nicht rückgängig gemacht"));
        return;
    }
    if (angehaengt) {
        m_fenster.auflisten(QStringLiteral("Alles"), Auswahlart::Kategorie);
        m_fenster.setzeStatus(QStringLiteral(" rückgängig gemacht"));
    } else {
        m_fenster.satzZeigen(nummer, QStringLiteral(" rückgängig gemacht"));
    }
}

void Rueckgaengig::beschriften() {
    const Kartei::Schritt* s = m_fenster.kartei().letzterSchritt();
    if (!s) {
        m_aktion->setText(QStringLiteral("&Rückgängig"));
        m_aktion->setEnabled(false);
        return;
    }
    static const QString namen[] = {QStringLiteral("Speichern"), QStringLiteral("Löschen"),
                                    QStringLiteral("Neu"), QStringLiteral("Wiederherstellen")};
    // The object the step was about: a mark keeps it, so the record written tells it always.
    const QString objekt = feldText(s->nachher, Feld::Objekt);
    m_aktion->setText(QStringLiteral("&Rückgängig: ") + namen[int(s->art)] +
                      QStringLiteral(" von ") + objekt);
    m_aktion->setEnabled(m_frei);
}
