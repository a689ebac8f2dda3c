/*
 * Feeds a progress dialog from callbacks that report work done out of a total, and holds the busy
 * cursor from construction until schliessen() or destruction.
 */
#include "Warten.h"

#include "Anwendung.h"

FortschrittsAnzeige::FortschrittsAnzeige(QWidget* eltern, const QString& text, Abbruch abbruch)
    : m_anzeige(eltern) {
    m_anzeige.setWindowTitle(Anwendung::titel());
    m_anzeige.setLabelText(text);
    if (abbruch == Abbruch::Nein)
        m_anzeige.setCancelButton(nullptr);
    else
        m_anzeige.setCancelButtonText(QStringLiteral("Abbrechen"));
    // Progress is scaled to thousandths, since 64-bit totals may not fit the dialog's int range:
    // 512 of 2048 becomes 250.
    m_anzeige.setRange(0, 1000);
    m_anzeige.setWindowModality(Qt::WindowModal);
    m_anzeige.setMinimumDuration(500); // only large files are slow enough to need it
    m_anzeige.setAutoClose(false);
    m_anzeige.setAutoReset(false);
}

Kartei::Fortschritt FortschrittsAnzeige::melden() {
    return [this](std::int64_t fertig, std::int64_t gesamt) {
        if (gesamt > 0)
            m_anzeige.setValue(int(fertig * 1000 / gesamt));
    };
}

bericht::Fortschritt FortschrittsAnzeige::bericht() {
    return [this](std::int64_t fertig, std::int64_t gesamt) {
        if (gesamt > 0)
            m_anzeige.setValue(int(fertig * 1000 / gesamt));
        // False tells the painting code to stop; Melder in the reports turns it into an
        // Abgebrochen exception.
        return !m_anzeige.wasCanceled();
    };
}

void FortschrittsAnzeige::schliessen() {
    m_anzeige.close();
    m_warten.reset();
}
