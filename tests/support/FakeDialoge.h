#pragma once

#include "mainwindow/Dialoge.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

// Answers the window's dialogs from a script and records what they showed, as "kind: text".
class FakeDialoge final : public Dialoge {
public:
    QStringList gezeigt;
    std::deque<bool> antworten;  // questions; an empty script answers No
    std::deque<QString> dateien; // file dialogs; an empty script or a null text cancels
    QStringList vorschlaege;     // what the save dialog proposed
    std::function<void(const QString&)> beiInformation; // runs while an information is shown

    bool frage(const QString& text) override {
        gezeigt << QStringLiteral("Frage: ") + text;
        if (antworten.empty())
            return false;
        const bool a = antworten.front();
        antworten.pop_front();
        return a;
    }
    void information(const QString& text) override {
        gezeigt << QStringLiteral("Information: ") + text;
        if (beiInformation)
            beiInformation(text);
    }
    void fehler(const QString& text) override { gezeigt << QStringLiteral("Fehler: ") + text; }
    void anwendungsFehler(const QString& text) override {
        gezeigt << QStringLiteral("Fehlerbox: ") + text;
    }
    std::optional<QString> dateiOeffnen() override { return naechsteDatei(); }
    std::optional<QString> dateiSpeichern(const QString& vorschlag) override {
        vorschlaege << vorschlag;
        return naechsteDatei();
    }

private:
    std::optional<QString> naechsteDatei() {
        if (dateien.empty())
            return std::nullopt;
        const QString d = dateien.front();
        dateien.pop_front();
        if (d.isNull())
            return std::nullopt;
        return d;
    }
};
