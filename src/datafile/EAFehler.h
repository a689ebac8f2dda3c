#pragma once

#include <QString>

#include <exception>

// An error that ends the command it happens in and reaches the application's error box.
class OrvFehler : public std::exception {
public:
    explicit OrvFehler(QString meldung) : m_meldung(std::move(meldung)) {}
    const QString& meldung() const noexcept { return m_meldung; }
    const char* what() const noexcept override { return "ORV error"; }

private:
    QString m_meldung;
};

// The record channel's input/output error: a code and its German message.
class EAFehler final : public OrvFehler {
public:
    explicit EAFehler(int code);
    EAFehler(int code, QString meldung);
    // With the file the error happened on, for a front end that names it.
    EAFehler(int code, QString meldung, QString pfad);
    int code() const noexcept { return m_code; }
    const QString& pfad() const noexcept { return m_pfad; }

    static QString meldungFuer(int code);

private:
    int m_code;
    QString m_pfad;
};

// Codes of the record channel beyond the operating system's own numbers.
namespace ea {
inline constexpr int DateiNichtGefunden = 2;
inline constexpr int UngueltigerDateiname = 3;
inline constexpr int ZuVieleDateien = 4;
inline constexpr int ZugriffVerweigert = 5;
inline constexpr int LesenHinterEnde = 100;
inline constexpr int ZuWenigSpeicher = 101;
inline constexpr int NichtOffen = 103;
inline constexpr int Gesperrt = 105; // another program holds the file's lock
} // namespace ea
