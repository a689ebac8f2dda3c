/*
 * Offers the copies of the open data file through a dialog that does not touch the file itself:
 * zeigen() packs one closure per command into a SicherungsAktionen and hands it over. Commands
 * that write or remove something run through geschuetzt(), which lets the main window's
 * ausfuehren() deal with errors and returns the sentence for the dialog's message line, empty when
 * there is nothing to say. What each copy holds is remembered in m_inhalte, so that refilling the
 * list after a command does not examine every copy again.
 */
#include "Sicherungen.h"

#include "Ausgabe.h"
#include "datafile/EAFehler.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {
// "16.12.2026 10:31:07 (Komprimieren)": a copy as the user knows it.
QString kopieText(const sicherungen::Kopie& k) {
    return QLocale(QLocale::German).toString(k.zeit, QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
           QStringLiteral(" (") + sicherungen::anlassText(k.anlass) + QLatin1Char(')');
}
} // namespace

Sicherungen::Sicherungen(FensterZugang& fenster, QMenu& menue) : Erweiterung(fenster, menue) {
    // The handler below passes the entry's present state to freigeben(): an enabled entry stays
    // asked for, a disabled one is offered only when a file is loaded and its scan has failed.
    m_aktion = befehl("Sicherungen", QStringLiteral("Sicherungen..."), [this] { zeigen(); });
    // A scan that fails reports no file as open, yet a copy is what such a file needs most.
    connect(&fenster.kartei(), &Kartei::lesungErsetzt, this,
            [this] { freigeben(m_aktion->isEnabled()); });
}

void Sicherungen::freigeben(bool an) {
    const Kartei& kartei = m_fenster.kartei();
    Erweiterung::freigeben(an || (kartei.geladen() && kartei.lesungGescheitert()));
}

void Sicherungen::zeigen() {
    Dialoge::SicherungsAktionen a;
    // These two return data rather than a message and so bypass geschuetzt(); liste() catches a
    // copy's OrvFehler itself.
    a.liste = [this] { return liste(); };
    a.ordner = [this] { return ordnerText(); };
    a.zurueckholen = [this](const sicherungen::Kopie& k) {
        return geschuetzt([&] { return zurueckholen(k); });
    };
    a.speichernUnter = [this](const sicherungen::Kopie& k) {
        return geschuetzt([&] { return speichernUnter(k); });
    };
    a.jetztSichern = [this] { return geschuetzt([&] { return jetztSichern(); }); };
    a.entfernen = [this](const sicherungen::Kopie& k) {
        return geschuetzt([&] { return entfernen(k); });
    };
    a.einstellungen = [] { return sicherungen::einstellungen(); };
    a.einstellungenSpeichern = [this](const sicherungen::Einstellungen& e) {
        return geschuetzt([&] { return einstellungenSpeichern(e); });
    };
    m_fenster.dialoge().sicherungenZeigen(a);
}

QString Sicherungen::geschuetzt(const std::function<QString()>& befehl) {
    // Stays empty when the command throws, so the dialog's message line is cleared. The result is
    // written to a local by reference, which needs ausfuehren() to run the command before it
    // returns.
    QString meldung;
    m_fenster.ausfuehren([&] { meldung = befehl(); });
    return meldung;
}

// Builds the rows in the order of kopien() and examines a copy only when its path is new or its
// size or angelegt differs from what was remembered. With five known copies and one just added,
// kopieUntersuchen() runs once.
std::vector<Dialoge::Sicherung> Sicherungen::liste() {
    std::vector<Dialoge::Sicherung> zeilen;
    for (const sicherungen::Kopie& k : m_fenster.kartei().kopien()) {
        auto it = m_inhalte.find(k.pfad);
        if (it == m_inhalte.end() || it->second.groesse != k.groesse ||
            it->second.angelegt != k.angelegt) {
            Kartei::Befund befund;
            // Caught for each copy on its own, so that one unreadable file does not cost the
            // others their rows.
            try {
                befund = m_fenster.kartei().kopieUntersuchen(k);
            } catch (const OrvFehler&) {
                befund.saetze = -1; // unreadable: listed, but no content shown
            }
            // Replaces an outdated entry under the same path, where a plain insert would keep the
            // old one. A failed examination is remembered too and not repeated until size or
            // angelegt changes.
            it = m_inhalte.insert_or_assign(k.pfad, Inhalt{k.groesse, k.angelegt, befund}).first;
        }
        const Kartei::Befund& b = it->second.befund;
        zeilen.push_back({k, b.saetze, b.geloescht, b.restBytes, sicherungen::mangel(b)});
    }
    return zeilen;
}

// Names each folder once, in the order first met: copies in A, B and A give the lines A and B.
// Without copies it falls back to what sicherungen::ordner() gives for the data file.
QString Sicherungen::ordnerText() {
    const Kartei& kartei = m_fenster.kartei();
    QStringList ordner;
    for (const sicherungen::Kopie& k : kartei.kopien()) {
        const QString o = QFileInfo(k.pfad).absolutePath();
        if (!ordner.contains(o))
            ordner << o;
    }
    if (ordner.isEmpty())
        ordner << sicherungen::ordner(kartei.dateiName());
    return ordner.join(QLatin1Char('\n'));
}

QString Sicherungen::zurueckholen(const sicherungen::Kopie& kopie) {
    Kartei& kartei = m_fenster.kartei();
    const QString ersetzt = QStringLiteral("Die Datei ") + kartei.dateiName() +
                            QStringLiteral("\n wird durch die Sicherung vom ") + kopieText(kopie) +
                            QStringLiteral(" ersetzt.\nIhr jetziger Stand wird vorher gesichert; "
                                           "Rückgängig stellt ihn wieder her.\n\n");
    // A truncated or foreign file under a copy's name would become the data file: brought back
    // only knowingly, and Enter alone does not do it.
    const QString mangel = sicherungen::mangel(kartei.kopieUntersuchen(kopie));
    // The copy has just been examined anew, not looked up in m_inhalte; if it cannot be read, the
    // exception ends the command before any question is asked.
    const bool ja =
        mangel.isEmpty()
            ? m_fenster.dialoge().frage(ersetzt +
                                        QStringLiteral("Soll die Sicherung zurückgeholt werden?"))
            : m_fenster.dialoge().warnfrage(
                  QStringLiteral("Die Sicherung vom ") + kopieText(kopie) +
                  QStringLiteral(" ist unvollständig: ") + mangel +
                  QStringLiteral(".\nZurückgeholt hat die Datei danach denselben Fehler.\n\n") +
                  ersetzt + QStringLiteral("Soll die Sicherung trotzdem zurückgeholt werden?"));
    if (!ja) {
        m_fenster.setzeStatus(QStringLiteral(" Dialog abgebrochen"));
        return {};
    }
    kartei.zurueckholen(kopie.pfad);
    // Said before the file is read: the copy is back even when it cannot be read whole.
    m_fenster.setzeStatus(QStringLiteral(" Sicherung zurückgeholt"));
    m_fenster.dateiErsetzt();
    return QStringLiteral("Sicherung vom ") + kopieText(kopie) +
           QStringLiteral(" zurückgeholt. Extras → Rückgängig stellt den Stand davor wieder her.");
}

// The checks run in a fixed order: a forbidden target is refused before the question about
// overwriting, so the user is not asked to confirm what will be turned down anyway. Each early
// exit returns an empty text.
QString Sicherungen::speichernUnter(const sicherungen::Kopie& kopie) {
    Kartei& kartei = m_fenster.kartei();
    // Beside the data file, named after it and the copy's time.
    const QFileInfo datei(kartei.dateiName());
    // completeBaseName() drops only the last suffix: lager.alt.orb with a copy of 16.12.2026
    // 10:31:07 gives "lager.alt 2026-12-16 10-31-07.orb". The time has hyphens because Windows
    // allows no colon in a file name.
    const QString vorschlag = datei.absoluteDir().filePath(
        datei.completeBaseName() + QLatin1Char(' ') +
        kopie.zeit.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + QStringLiteral(".orb"));
    const std::optional<QString> ziel =
        m_fenster.gewaehlt(m_fenster.dialoge().dateiSpeichern(vorschlag));
    if (!ziel) {
        m_fenster.setzeStatus(QStringLiteral(" Dialog abgebrochen"));
        return {};
    }
    if (const QString warum = kartei.kopieZielVerboten(*ziel); !warum.isEmpty()) {
        m_fenster.dialoge().fehler(warum);
        m_fenster.setzeStatus(QStringLiteral(" nicht gespeichert"));
        return {};
    }
    if (!ausgabe::ueberschreibenErlaubt(m_fenster, *ziel))
        return {};
    if (!kartei.kopieSpeichern(kopie, *ziel)) {
        m_fenster.dialoge().information(
            QStringLiteral("Datei ") + *ziel +
            QStringLiteral("\n konnte nicht gespeichert werden!\n Prüfe Verzeichnis / Datei!"));
        m_fenster.setzeStatus(QStringLiteral(" nicht gespeichert"));
        return {};
    }
    m_fenster.setzeStatus(QStringLiteral(" gespeichert unter"));
    return QStringLiteral("Sicherung vom ") + kopieText(kopie) +
           QStringLiteral(" gespeichert unter ") + *ziel;
}

// The new copy's row appears when the dialog refills its list after this returns.
QString Sicherungen::jetztSichern() {
    const sicherungen::Kopie k = m_fenster.kartei().sichern();
    m_fenster.setzeStatus(QStringLiteral(" Sicherung angelegt"));
    return QStringLiteral("Sicherung angelegt: ") + QFileInfo(k.pfad).fileName();
}

QString Sicherungen::entfernen(const sicherungen::Kopie& kopie) {
    if (!m_fenster.dialoge().frage(QStringLiteral("Die Sicherung vom ") + kopieText(kopie) +
                                   QStringLiteral("\n wird endgültig gelöscht.\n\n"
                                                  "Soll sie entfernt werden?"))) {
        m_fenster.setzeStatus(QStringLiteral(" Dialog abgebrochen"));
        return {};
    }
    if (!m_fenster.kartei().kopieEntfernen(kopie)) {
        m_fenster.setzeStatus(QStringLiteral(" nicht entfernt"));
        return QStringLiteral("Die Sicherung ") + kopie.pfad +
               QStringLiteral(" konnte nicht entfernt werden.");
    }
    // Forgotten only once the file is gone; after a failed removal the copy is still listed and
    // its entry still holds.
    m_inhalte.erase(kopie.pfad);
    m_fenster.setzeStatus(QStringLiteral(" Sicherung entfernt"));
    return QStringLiteral("Sicherung vom ") + kopieText(kopie) + QStringLiteral(" entfernt.");
}

QString Sicherungen::einstellungenSpeichern(const sicherungen::Einstellungen& e) {
    // Said in the dialog's own line, where the numbers stay as typed to be corrected.
    if (const QString warum = sicherungen::einstellungenFehler(e); !warum.isEmpty())
        return warum;
    sicherungen::einstellungenSpeichern(e);
    // Success is judged by reading the settings back: if they differ from what was to be stored,
    // the message names the settings file.
    if (sicherungen::einstellungen() != e)
        return QStringLiteral("Die Einstellungen konnten nicht gespeichert werden (") +
               sicherungen::einstellungsDatei() + QStringLiteral(").");
    // Fewer copies kept take effect with the next copy, not while the user is still typing.
    return e.an ? QStringLiteral("Einstellungen gespeichert.")
                : QStringLiteral("Einstellungen gespeichert. Es werden keine Sicherungen mehr "
                                 "angelegt.");
}
