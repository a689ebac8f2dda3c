/*
 * Turns input/output codes into exceptions carrying a German message. A bare code gets its text
 * from meldungFuer, while callers with a better text, or with the file's path, hand theirs in.
 */
#include "EAFehler.h"

EAFehler::EAFehler(int code) : OrvFehler(meldungFuer(code)), m_code(code) {}

EAFehler::EAFehler(int code, QString meldung) : OrvFehler(std::move(meldung)), m_code(code) {}

EAFehler::EAFehler(int code, QString meldung, QString pfad)
    : OrvFehler(std::move(meldung)), m_code(code), m_pfad(std::move(pfad)) {}

QString EAFehler::meldungFuer(int code) {
    switch (code) {
    case ea::DateiNichtGefunden:
        return QStringLiteral("Datei nicht gefunden");
    case ea::UngueltigerDateiname:
        return QStringLiteral("Ungültiger Dateiname");
    case ea::ZuVieleDateien:
        return QStringLiteral("Zu viele geöffnete Dateien");
    case ea::ZugriffVerweigert:
        return QStringLiteral("Dateizugriff verweigert");
    case ea::LesenHinterEnde:
        return QStringLiteral("Versuch hinter dem Dateiende zu lesen");
    case ea::ZuWenigSpeicher:
        return QStringLiteral("Zu wenig Speicherplatz");
    case ea::Gesperrt:
        return QStringLiteral("Datei wird gerade von einem anderen Programm bearbeitet");
    // Codes without a case here, such as ea::NichtOffen or an errno passed through unchanged, show
    // their number: 103 gives "E/A-Fehler 103".
    default:
        return QStringLiteral("E/A-Fehler %1").arg(code);
    }
}
