#include "Rueckgaengig.h"

#include "Ausgabe.h"
#include "datafile/SatzText.h"
#include "mainwindow/Dialoge.h"

#include <QAction>

#include <algorithm>
#include <vector>

namespace {
// "Speichern von Hammer": the command and the object the step was about.
QString schrittName(const Kartei::Schritt& s) {
    if (s.art == Kartei::Schritt::Art::Mehrere) {
        // "Lagerort von 40 Datensätzen", "Kategorie und Zustand von 2 Datensätzen",
        // "Löschen von 40 Datensätzen"
        QStringList felder;
        for (const Feld f : s.felder)
            felder << feldName(f);
        const QString was = s.wiederhergestellt ? QStringLiteral("Wiederherstellen")
                            : felder.isEmpty()  ? QStringLiteral("Löschen")
                            : felder.size() == 1
                                ? felder.front()
                                : felder.mid(0, felder.size() - 1).join(QStringLiteral(", ")) +
                                      QStringLiteral(" und ") + felder.back();
        const auto n = qlonglong(s.mehrere.size());
        return was + QStringLiteral(" von ") + ausgabe::anzahl(n) +
               (n == 1 ? QStringLiteral(" Datensatz") : QStringLiteral(" Datensätzen"));
    }
    if (s.art == Kartei::Schritt::Art::Zurueckholen)
        return QStringLiteral("Zurückholen einer Sicherung");
    static const QString namen[] = {QStringLiteral("Speichern"), QStringLiteral("Löschen"),
                                    QStringLiteral("Neu"), QStringLiteral("Wiederherstellen")};
    // A mark keeps the object's name, so the record written tells it always.
    return namen[int(s.art)] + QStringLiteral(" von ") + feldText(s.nachher, Feld::Objekt);
}
} // namespace

Rueckgaengig::Rueckgaengig(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    m_aktion = befehl("Rueckgaengig", QStringLiteral("Rückgängig"), [this] { zuruecknehmen(); });
    // A text field with the focus keeps Ctrl+Z for its own typing: it claims the key first.
    m_aktion->setShortcut(QKeySequence::Undo);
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
    const QString schritt = schrittName(*s);
    // A file brought back is another file: listed anew, as after an append taken back.
    const bool angehaengt =
        s->art == Kartei::Schritt::Art::Neu || s->art == Kartei::Schritt::Art::Zurueckholen;
    const bool mehrere = s->art == Kartei::Schritt::Art::Mehrere;
    const bool zurueckgeholt = s->art == Kartei::Schritt::Art::Zurueckholen;
    std::vector<std::uint32_t> zurueck;
    if (mehrere) {
        for (const Kartei::Schritt::Satzpaar& p : s->mehrere)
            zurueck.push_back(p.nummer);
        std::sort(zurueck.begin(), zurueck.end());
    }
    if (kartei.rueckgaengig() == Kartei::Schreiben::DateiGeaendert) {
        // The step can never be taken any more; offered to be dropped, it no longer hides the
        // steps before it.
        m_fenster.auflisten(QStringLiteral("Alles"), Auswahlart::Kategorie);
        m_fenster.setzeStatus(QStringLiteral(" nicht rückgängig gemacht"));
        if (m_fenster.dialoge().frage(
                QStringLiteral("Die Datei wurde seit diesem Schritt von einem anderen Programm "
                               "geändert.\n„") +
                schritt +
                QStringLiteral("“ kann nicht mehr rückgängig gemacht werden.\n\n"
                               "Soll der Schritt verworfen werden, damit die Schritte davor "
                               "erreichbar sind?"))) {
            kartei.schrittVerwerfen();
            m_fenster.setzeStatus(QStringLiteral(" Schritt verworfen"));
        }
        return;
    }
    if (mehrere) {
        // The records changed back may belong to the listing again, or no longer; the record
        // form keeps its record and what the user typed unless that record was among them.
        m_fenster.mehrereGeschrieben(zurueck);
        m_fenster.setzeStatus(QStringLiteral(" rückgängig gemacht"));
    } else if (zurueckgeholt) {
        // The file before may be one that cannot be read whole: said first, then read.
        m_fenster.setzeStatus(QStringLiteral(" rückgängig gemacht"));
        m_fenster.dateiErsetzt();
    } else if (angehaengt) {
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
    m_aktion->setText(QStringLiteral("&Rückgängig: ") + schrittName(*s));
    // A copy brought back that cannot be read whole leaves no file open, yet taking it back is
    // the way out.
    m_aktion->setEnabled(m_frei || s->art == Kartei::Schritt::Art::Zurueckholen);
}
