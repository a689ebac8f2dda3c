/*
 * Computes the totals of the current selection once and opens the dialog on them, handing it two
 * callbacks: one lists a group in the window, the other writes the PDF. Both run through
 * ausfuehren() of the window. The PDF is painted from the same totals and heading that the dialog
 * received, not from a second computation.
 */
#include "AuswertungAnzeigen.h"

#include "Ausgabe.h"
#include "mainwindow/Dialoge.h"
#include "mainwindow/Warten.h"

AuswertungAnzeigen::AuswertungAnzeigen(FensterZugang& fenster, QMenu& menue)
    : Erweiterung(fenster, menue) {
    befehl("Auswertung", QStringLiteral("Auswertung..."), [this] { zeigen(); });
}

void AuswertungAnzeigen::zeigen() {
    Kartei& kartei = m_fenster.kartei();
    // The lambda confines `warten` to the computation, so it is gone before the dialog opens.
    const Uebersicht u = [&] {
        const Warten warten;
        return uebersicht(kartei);
    }();
    const QString titel = QStringLiteral("Auswertung");
    const bericht::Kopf kopf = bericht::kopfFuer(kartei, titel, QDate::currentDate());
    Dialoge::AuswertungsAktionen aktionen;
    aktionen.auflisten = [this](Feld feld, const QString& name) {
        m_fenster.ausfuehren([&] { gruppeAuflisten(feld, name); });
    };
    // Holds references to `u`, `titel` and `kopf` in this stack frame, so it may be called only
    // while zeigen() is still running.
    aktionen.alsPdf = [&] {
        m_fenster.ausfuehren([&] {
            if (const std::optional<QString> ziel =
                    ausgabe::pdfZiel(m_fenster, QStringLiteral("-Auswertung")))
                ausgabe::pdfSchreiben(m_fenster, *ziel, bericht::auswertungsLayout(), titel,
                                      [&](QPainter& maler, const bericht::Fortschritt&) {
                                          bericht::auswertungMalen(u, maler, kopf);
                                      });
        });
    };
    m_fenster.dialoge().auswertungZeigen(u, kopf.auswahl, aktionen);
}

void AuswertungAnzeigen::gruppeAuflisten(Feld feld, const QString& name) {
    // Any field other than LagerOrt is listed as a category.
    if (feld == Feld::LagerOrt) {
        m_fenster.auflisten(name, Auswahlart::Lagerort);
        m_fenster.setzeStatus(QStringLiteral(" Lagerort gewählt"));
        return;
    }
    m_fenster.auflisten(name, Auswahlart::Kategorie);
    m_fenster.setzeStatus(QStringLiteral(" Kategorie gewählt"));
}
