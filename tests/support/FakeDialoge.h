#pragma once

#include "exchange/Austausch.h"
#include "mainwindow/Dialoge.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Answers the window's dialogs from a script and records what they showed, as "kind: text".
class FakeDialoge final : public Dialoge {
public:
    QStringList gezeigt;
    std::deque<bool> antworten;  // questions; an empty script answers No
    std::deque<QString> dateien; // file dialogs; an empty script or a null text cancels
    QStringList vorschlaege;     // what the save dialog proposed
    std::function<void(const QString&)> beiInformation; // runs while an information is shown
    std::deque<QString> tabellen;     // table dialogs; an empty script or a null text cancels
    std::deque<bool> importe;         // import previews; an empty script cancels
    std::deque<bool> preiseUmstellen; // the previews' offer; an empty script declines
    std::vector<austausch::Plan> vorschauen; // what the import previews showed

    std::function<void(const QString&)> beiFrage; // runs while a question is shown
    bool frage(const QString& text) override {
        gezeigt << QStringLiteral("Frage: ") + text;
        if (beiFrage)
            beiFrage(text);
        if (antworten.empty())
            return false;
        const bool a = antworten.front();
        antworten.pop_front();
        return a;
    }
    // A warning question takes its answer from the same script.
    bool warnfrage(const QString& text) override {
        gezeigt << QStringLiteral("Warnung: ") + text;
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

    std::optional<QString> tabelleSpeichern(const QString& vorschlag) override {
        vorschlaege << vorschlag;
        return naechste(tabellen);
    }
    QStringList tabellenOrdner; // where the table dialogs to read started
    std::optional<QString> tabelleOeffnen(const QString& ordner = {}) override {
        tabellenOrdner << ordner;
        return naechste(tabellen);
    }
    // Texts for many records: an empty script or a null text cancels; what was offered is kept.
    std::deque<QString> texte;
    std::vector<QStringList> angeboten;
    std::optional<QString> textWaehlen(const QString& titel, const QString& frage,
                                       const QStringList& werte) override {
        gezeigt << titel + QStringLiteral(": ") + frage;
        angeboten.push_back(werte);
        return naechste(texte);
    }
    bool importBestaetigen(const austausch::Plan& plan, bool& umstellen) override {
        vorschauen.push_back(plan);
        umstellen = !preiseUmstellen.empty() && preiseUmstellen.front();
        if (!preiseUmstellen.empty())
            preiseUmstellen.pop_front();
        if (importe.empty())
            return false;
        const bool a = importe.front();
        importe.pop_front();
        return a;
    }

    // The records marked deleted: records what was shown when it opened, does the script's
    // steps one after the other while it stays open (indices into the list as it is then),
    // keeps what its message line said, and closes when the script ends.
    std::vector<std::pair<Kartei::Geloeschter, QStringList>> geloeschteGezeigt;
    std::deque<GeloeschtWahl> geloeschtWahlen;
    QStringList geloeschtMeldungen;
    // When set, runs instead of the script: a test drives the real dialog with the actions.
    std::function<void(const GeloeschteAktionen&)> inGeloeschte;
    void geloeschteZeigen(const GeloeschteAktionen& aktionen) override {
        if (inGeloeschte) {
            inGeloeschte(aktionen);
            return;
        }
        geloeschteGezeigt.clear();
        for (const Kartei::Geloeschter& g : aktionen.liste())
            geloeschteGezeigt.emplace_back(g, aktionen.vorschlaege(g));
        while (!geloeschtWahlen.empty()) {
            const GeloeschtWahl w = geloeschtWahlen.front();
            geloeschtWahlen.pop_front();
            if (w.endgueltigEntfernen) {
                if (aktionen.endgueltigEntfernen())
                    return;
                continue;
            }
            const std::vector<Kartei::Geloeschter> jetzt = aktionen.liste();
            std::vector<Kartei::Geloeschter> gewaehlt{jetzt.at(w.index)};
            for (const std::size_t i : w.weitere)
                gewaehlt.push_back(jetzt.at(i));
            const QString meldung = aktionen.wiederherstellen(gewaehlt, w.kategorie);
            if (!meldung.isEmpty())
                geloeschtMeldungen << meldung;
        }
    }

    // Reports: the PDF dialog answers from `pdfs`; the print preview paints into a PDF in
    // memory (kept in `vorschauPdfs`) and answers from `drucken`; the card choice and the
    // Auswertung from their scripts.
    std::deque<QString> pdfs;
    std::optional<QString> pdfSpeichern(const QString& vorschlag) override {
        vorschlaege << vorschlag;
        return naechste(pdfs);
    }
    std::vector<QByteArray> vorschauPdfs;
    std::deque<bool> drucken; // an empty script closes the preview without printing
    bool druckvorschau(const QPageLayout& layout,
                       const std::function<void(QPainter&)>& malen) override {
        QBuffer puffer;
        puffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&puffer);
            pdf.setPageLayout(layout);
            QPainter maler(&pdf);
            malen(maler);
        }
        vorschauPdfs.push_back(puffer.data());
        if (drucken.empty())
            return false;
        const bool a = drucken.front();
        drucken.pop_front();
        return a;
    }
    std::deque<KartenWahl> karten; // an empty script cancels
    std::optional<KartenWahl> kartenWaehlen() override {
        if (karten.empty())
            return std::nullopt;
        const KartenWahl w = karten.front();
        karten.pop_front();
        return w;
    }
    // The Auswertung: what it showed, and what the user does in it, run while it is open.
    std::vector<std::pair<Uebersicht, QString>> auswertungen;
    std::function<void(const AuswertungsAktionen&)> inAuswertung;
    void auswertungZeigen(const Uebersicht& uebersicht, const QString& auswahl,
                          const AuswertungsAktionen& aktionen) override {
        auswertungen.emplace_back(uebersicht, auswahl);
        if (inAuswertung)
            inAuswertung(aktionen);
    }

    // The copies: what the dialog listed when it opened and after each step, where it said
    // they lie, the settings it showed, what its message line said; the script is what the
    // user does while it stays open (an index into the list as it is then).
    struct SicherungsSchritt {
        enum class Art { Zurueckholen, SpeichernUnter, JetztSichern, Entfernen, Einstellungen };
        Art art;
        std::size_t index = 0;
        sicherungen::Einstellungen einstellungen = {};
    };
    std::deque<SicherungsSchritt> sicherungsSchritte;
    std::vector<std::vector<Sicherung>> sicherungsListen;
    QString sicherungsOrdner;
    std::optional<sicherungen::Einstellungen> sicherungsEinstellungen;
    QStringList sicherungsMeldungen;
    void sicherungenZeigen(const SicherungsAktionen& aktionen) override {
        sicherungsListen = {aktionen.liste()};
        sicherungsOrdner = aktionen.ordner();
        sicherungsEinstellungen = aktionen.einstellungen();
        while (!sicherungsSchritte.empty()) {
            const SicherungsSchritt w = sicherungsSchritte.front();
            sicherungsSchritte.pop_front();
            const auto kopie = [&] { return sicherungsListen.back().at(w.index).kopie; };
            QString meldung;
            switch (w.art) {
            case SicherungsSchritt::Art::Zurueckholen:
                meldung = aktionen.zurueckholen(kopie());
                break;
            case SicherungsSchritt::Art::SpeichernUnter:
                meldung = aktionen.speichernUnter(kopie());
                break;
            case SicherungsSchritt::Art::JetztSichern:
                meldung = aktionen.jetztSichern();
                break;
            case SicherungsSchritt::Art::Entfernen:
                meldung = aktionen.entfernen(kopie());
                break;
            case SicherungsSchritt::Art::Einstellungen:
                meldung = aktionen.einstellungenSpeichern(w.einstellungen);
                break;
            }
            sicherungsMeldungen << meldung;
            sicherungsListen.push_back(aktionen.liste());
        }
    }

private:
    std::optional<QString> naechsteDatei() { return naechste(dateien); }
    static std::optional<QString> naechste(std::deque<QString>& skript) {
        if (skript.empty())
            return std::nullopt;
        const QString d = skript.front();
        skript.pop_front();
        if (d.isNull())
            return std::nullopt;
        return d;
    }
};
