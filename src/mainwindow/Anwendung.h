#pragma once

#include <QApplication>
#include <QString>

// The application object: its title, its German translations, its font and icon, and the last
// guard that keeps an exception from crossing the event loop.
class Anwendung final : public QApplication {
public:
    Anwendung(int& argc, char** argv);
    bool notify(QObject* empfaenger, QEvent* ereignis) override;

    static QString titel() { return QStringLiteral("OrvalundSystem (ORV)"); }
    // Title, translations, font and icon; also used by tests on their own QApplication.
    static void einrichten(QApplication& app);
};

// The text of the application's error box: a full stop is added when the message ends in a
// character with a higher code than the full stop.
QString fehlerboxText(const QString& meldung);
