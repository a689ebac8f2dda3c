/*
 * Lets the user restore records marked as deleted or remove them all for good. zeigen hands the
 * dialog a set of functions, and the dialog calls back through them into wiederherstellen and
 * endgueltigEntfernen, which work on the window's Kartei. Their results steer the dialog: an empty
 * text means restored, any other text is the reason for a refusal, and true lets the dialog close.
 */
#include "Geloeschte.h"

#include "mainwindow/Dialoge.h"

Geloeschte::Geloeschte(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    befehl("GeloeschteDatensaetze", QStringLiteral("Gelöschte Datensätze..."),
           [this] { zeigen(); });
}

void Geloeschte::zeigen() {
    Kartei& kartei = m_fenster.kartei();
    if (kartei.geloeschte().empty()) {
        m_fenster.dialoge().information(QStringLiteral("In Datei ") + kartei.dateiName() +
                                        QStringLiteral("\n ist kein Satz als gelöscht markiert."));
        return;
    }
    Dialoge::GeloeschteAktionen aktionen;
    // liste and vorschlaege ask the Kartei at each call, so the dialog can fetch the remaining
    // records after a restore.
    aktionen.liste = [&kartei] { return kartei.geloeschte(); };
    aktionen.vorschlaege = [&kartei](const Kartei::Geloeschter& g) {
        return kartei.vorschlaegeFuer(g);
    };
    aktionen.wiederherstellen = [this](const std::vector<Kartei::Geloeschter>& gewaehlt,
                                       const QString& kategorie) {
        return wiederherstellen(gewaehlt, kategorie);
    };
    aktionen.frage = [this](const QString& text) { return m_fenster.dialoge().frage(text); };
    aktionen.endgueltigEntfernen = [this] { return endgueltigEntfernen(); };
    m_fenster.dialoge().geloeschteZeigen(aktionen);
}

// Works in three passes: settle the categories, check the records, then write. A refusal in the
// first two returns before anything is written. gewaehlt must hold at least one record, because
// back() is called on it at the end.
QString Geloeschte::wiederherstellen(const std::vector<Kartei::Geloeschter>& gewaehlt,
                                     const QString& kategorie) {
    Kartei& kartei = m_fenster.kartei();
    // Without a category chosen for all, each record gets what restoring it alone would
    // offer: its own first proposal. One record's category is never another's by accident.
    std::vector<QString> kategorien;
    kategorien.reserve(gewaehlt.size());
    for (const Kartei::Geloeschter& g : gewaehlt) {
        // With kategorie empty, two records whose proposals are A, B and C, D get A and C; a
        // chosen kategorie goes to both.
        QString k = kategorie;
        if (k.isEmpty()) {
            const QStringList vorschlaege = kartei.vorschlaegeFuer(g);
            if (vorschlaege.isEmpty())
                return QStringLiteral("Satz %1: keine Kategorie vorgeschlagen; ihn allein "
                                      "wiederherstellen oder eine Kategorie für alle wählen.")
                    .arg(g.nummer);
            k = vorschlaege.constFirst();
        }
        kategorien.push_back(k);
    }
    // Every record passes the form's checks before the first one is written.
    for (std::size_t i = 0; i < gewaehlt.size(); ++i) {
        // The check sees the record's texts with the new category put in, since the marked record
        // no longer holds a complete one.
        SatzTexte form = satzTexte(gewaehlt[i].bytes);
        form[std::size_t(Feld::Kategorie)] = kategorien[i];
        // pruefen answers with an empty text when it has no objection. The first objection ends
        // the whole restore, and with several records the answer names the number of the one at
        // fault.
        if (const QString warum = Kartei::pruefen(form); !warum.isEmpty()) {
            m_fenster.setzeStatus(warum);
            return gewaehlt.size() == 1
                       ? warum.trimmed()
                       : QStringLiteral("Satz %1: ").arg(gewaehlt[i].nummer) + warum.trimmed();
        }
    }
    // One record is written in place; several at once, all or none, as one step to take back.
    const bool geschrieben =
        gewaehlt.size() == 1 ? kartei.wiederherstellen(gewaehlt.front(), kategorien.front()) ==
                                   Kartei::Schreiben::Geschrieben
                             : kartei.mehrereWiederherstellenJe(gewaehlt, kategorien).ergebnis ==
                                   Kartei::Schreiben::Geschrieben;
    // Any result but Geschrieben is treated as a change by another program, so the window reads
    // its list anew before the dialog gets the reason.
    if (!geschrieben) {
        m_fenster.dateiGeaendert(QStringLiteral(" nicht wiederhergestellt"));
        return QStringLiteral("Die Datei wurde inzwischen von einem anderen Programm "
                              "verändert; die Liste ist neu gelesen.");
    }
    m_fenster.satzZeigen(gewaehlt.back().nummer,
                         gewaehlt.size() == 1
                             ? QStringLiteral(" Satz wiederhergestellt")
                             : QStringLiteral(" %1 Sätze wiederhergestellt").arg(gewaehlt.size()));
    return {};
}

// Returns false when the user declines, which keeps the dialog open, and true once verdichten has
// returned.
bool Geloeschte::endgueltigEntfernen() {
    Kartei& kartei = m_fenster.kartei();
    const std::size_t anzahl = kartei.geloeschte().size();
    if (!m_fenster.dialoge().frage(
            (anzahl == 1 ? QStringLiteral("1 als gelöscht markierter Satz wird")
                         : QStringLiteral("%1 als gelöscht markierte Sätze werden").arg(anzahl)) +
            QStringLiteral(" endgültig aus der Datei ") + kartei.dateiName() +
            QStringLiteral(" entfernt.\nDanach lässt sich nichts mehr rückgängig machen.\n\n"
                           "Sollen sie entfernt werden?"))) {
        m_fenster.setzeStatus(QStringLiteral(" Dialog abgebrochen"));
        return false;
    }
    m_fenster.verdichten(); // the compaction, with its notice and its safety
    return true;
}
