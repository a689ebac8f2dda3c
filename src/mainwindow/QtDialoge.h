/*
 * Declares the Qt side of the Dialoge interface, so that callers ask for a decision, a path or a
 * text without handling widgets themselves. The calls block until the user has answered, and a
 * file path comes back empty when the choice was cancelled.
 */
#pragma once

#include "Dialoge.h"

class QFileDialog;
class QWidget;

// The program's own dialogs: Qt message boxes with the German captions and buttons, and the
// window's two file dialogs.
class QtDialoge final : public Dialoge {
public:
    QtDialoge(QWidget* eltern, QFileDialog* oeffnen, QFileDialog* speichern);

    bool frage(const QString& text) override;
    // Appears over the active window, or over the parent when none is active.
    bool warnfrage(const QString& text) override;
    void information(const QString& text) override;
    void fehler(const QString& text) override;
    void anwendungsFehler(const QString& text) override;
    std::optional<QString> dateiOeffnen() override;
    std::optional<QString> dateiSpeichern(const QString& vorschlag) override;
    std::optional<QString> tabelleSpeichern(const QString& vorschlag) override;
    std::optional<QString> tabelleOeffnen(const QString& ordner = {}) override;
    bool importBestaetigen(const austausch::Plan& plan, bool& preiseUmstellen) override;
    void geloeschteZeigen(const GeloeschteAktionen& aktionen) override;
    std::optional<QString> pdfSpeichern(const QString& vorschlag) override;
    // Rethrows what malen threw, once the preview is closed.
    bool druckvorschau(const QPageLayout& layout,
                       const std::function<void(QPainter&)>& malen) override;
    std::optional<KartenWahl> kartenWaehlen() override;
    std::optional<QString> textWaehlen(const QString& titel, const QString& frage,
                                       const QStringList& werte) override;
    void auswertungZeigen(const Uebersicht& uebersicht, const QString& auswahl,
                          const AuswertungsAktionen& aktionen) override;
    void sicherungenZeigen(const SicherungsAktionen& aktionen) override;

private:
    // Not owned; parent of the boxes and dialogs.
    QWidget* m_eltern;
    // Both are kept between calls and reopen at the name chosen last.
    QFileDialog* m_oeffnen;
    QFileDialog* m_speichern;
};
