/*
 * Checks the structure of the data file, shows the findings and repairs it once the user agrees.
 * untersuchen() delivers the findings, befundText() words them for both the good and the bad
 * outcome, and reparieren() runs only after a Ja. The menu command has its own rule for being
 * enabled, which is applied again whenever the Kartei replaces its reading.
 */
#include "DateiReparatur.h"

#include "mainwindow/Dialoge.h"
#include "mainwindow/Warten.h"

#include <QAction>
#include <QFileInfo>

DateiReparatur::DateiReparatur(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    m_aktion = befehl("DateiPruefenReparieren", QStringLiteral("Datei prüfen und reparieren..."),
                      [this] { pruefenUndReparieren(); });
    // A scan that fails reports no file as open, yet the file is chosen and needs this.
    connect(&fenster.kartei(), &Kartei::lesungErsetzt, this,
            [this] { freigeben(m_aktion->isEnabled()); });
}

void DateiReparatur::freigeben(bool an) {
    const Kartei& kartei = m_fenster.kartei();
    // The failed scan is added to the caller's wish, so freigeben(false) leaves the command
    // enabled as long as a chosen file could not be read.
    Erweiterung::freigeben(an || (kartei.geladen() && kartei.lesungGescheitert()));
}

namespace {

// Where the repair will keep a partial record's bytes: the first free of NAME.rest,
// NAME.rest2, ... beside the file.
QString restDateiName(const QString& datei) {
    QString name = datei + QStringLiteral(".rest");
    // Counting starts at 2 because the first name carries no number: if ".rest" and ".rest2"
    // exist, the result is ".rest3". Nothing is created here, so the name is a forecast for the
    // question; the message after the repair uses the one that reparieren() returns.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = datei + QStringLiteral(".rest") + QString::number(n);
    return name;
}

QString befundText(const QString& datei, const Kartei::Befund& b) {
    QString t =
        QStringLiteral("Datei ") + datei + QStringLiteral(":\n") +
        (b.saetze == 1 ? QStringLiteral("1 Satz") : QStringLiteral("%1 Sätze").arg(b.saetze)) +
        QStringLiteral(", davon %1 als gelöscht markiert.").arg(b.geloescht);
    // A partial record and length bytes that are too large are reported independently, so both
    // paragraphs can appear in one text.
    if (b.restBytes > 0)
        t += QStringLiteral("\n\nAm Ende steht ein unvollständiger Satz (%1 Bytes). Er wird "
                            "abgeschnitten; seine Bytes werden in\n")
                 .arg(b.restBytes) +
             restDateiName(datei) + QStringLiteral("\naufbewahrt.");
    if (!b.zuLang.empty())
        t += QStringLiteral("\n\n%1 Längenbytes liegen über der Kapazität ihres Feldes; sie "
                            "werden auf die Kapazität gesetzt.")
                 .arg(b.zuLang.size());
    return t;
}

} // namespace

void DateiReparatur::pruefenUndReparieren() {
    Kartei& kartei = m_fenster.kartei();
    Dialoge& dialoge = m_fenster.dialoge();
    const QString datei = kartei.dateiName();
    const Kartei::Befund befund = kartei.untersuchen();
    // The record counts are shown for a sound file too, and the function ends here without a
    // question or a repair.
    if (befund.heil()) {
        dialoge.information(befundText(datei, befund) +
                            QStringLiteral("\n\nDie Datei ist in Ordnung."));
        m_fenster.setzeStatus(QStringLiteral(" Datei geprüft"));
        return;
    }
    if (!dialoge.frage(befundText(datei, befund) +
                       QStringLiteral("\n\nSoll die Datei repariert werden?"))) {
        m_fenster.setzeStatus(QStringLiteral(" nicht repariert"));
        return;
    }
    FortschrittsAnzeige anzeige(m_fenster.fenster(), QStringLiteral("Datei wird repariert ..."));
    const Kartei::Reparatur r = kartei.reparieren(anzeige.melden());
    // Closed before the message, since the object itself lives until the end of the function.
    anzeige.schliessen();
    QString text = QStringLiteral("Datei ") + datei + QStringLiteral("\n wurde repariert.");
    // Empty when no bytes were set aside; the sentence about them is then left out.
    if (!r.restDatei.isEmpty())
        text += QStringLiteral("\nDie abgeschnittenen Bytes stehen in ") + r.restDatei +
                QLatin1Char('.');
    dialoge.information(text);
    // Listed anew because the list in the window dates from before the repair. The status text is
    // set last so that it is the one that remains.
    m_fenster.auflisten(QStringLiteral("Alles"), Auswahlart::Kategorie);
    m_fenster.setzeStatus(QStringLiteral(" Datei repariert"));
}
