#include "Kartei.h"

#include "datafile/Cp1252.h"

#include <cstring>

DateiGeaendert::DateiGeaendert(const QString& dateiName)
    : OrvFehler(QStringLiteral("Die Datei ") + dateiName +
                QStringLiteral(" wurde inzwischen von einem anderen Programm verändert.\n") +
                QStringLiteral("Der Satz wurde nicht geschrieben, die Liste ist neu eingelesen.")) {
}

Kartei::Kartei() {
    std::memset(&satz, 0, sizeof satz);
}

void Kartei::einlesen(const QString& auswahl, bool suche, const PreisWarnungMelden& warnung,
                      const Austausch& austausch) {
    Katalog neu;
    const auto uebernehmen = [&] {
        const auto tauschen = [&] { katalog = std::move(neu); };
        if (austausch)
            austausch(tauschen);
        else
            tauschen();
    };
    try {
        katalogEinlesen(kanal, dateiName, auswahl, suche, satz, neu, warnung);
    } catch (...) {
        uebernehmen();
        throw;
    }
    uebernehmen();
}

void Kartei::anlegen() {
    kanal.zuweisen(dateiName);
    kanal.erzeugen();
    kanal.schliessen();
}

SatzTexte Kartei::satzLesen(std::int64_t nummer) {
    kanal.zuweisen(dateiName);
    kanal.oeffnen();
    kanal.suchen(nummer);
    kanal.lesen(satz);
    kanal.schliessen();
    m_gezeigt = Gezeigt{nummer, satz};
    return satzTexte(satz);
}

QString Kartei::pruefen(const SatzTexte& form) {
    const QString& objekt = form[std::size_t(Feld::Objekt)];
    if (objekt.isEmpty())
        return QStringLiteral(" Objekt fehlt!");
    if (form[std::size_t(Feld::Kategorie)] == QStringLiteral("~L~"))
        return QStringLiteral(" Kategorie mit ~L~!");
    if (objekt.contains(QStringLiteral("~~~")))
        return QStringLiteral(" Objekt ~~~!");
    if (const auto n = nichtSpeicherbar(form))
        return n->status;
    return {};
}

std::optional<Kartei::NichtSpeicherbar> Kartei::nichtSpeicherbar(const SatzTexte& form) {
    // The date is stamped, never read from the form.
    for (std::size_t i = 0; i + 1 < FeldAnzahl; ++i) {
        const auto kap = static_cast<qsizetype>(FeldBereiche[i].kapazitaet);
        if (!cp1252::encode(form[i].left(kap)).ok())
            return NichtSpeicherbar{Feld(i), QStringLiteral(" Zeichen nicht speicherbar in ") +
                                                 feldName(Feld(i)) + QLatin1Char('!')};
    }
    // The form's fields stop typing at their capacity, so only a description whose line
    // breaks grew to CR LF can be longer; cutting it would lose its end unseen.
    if (form[std::size_t(Feld::Beschreibung)].size() >
        qsizetype(FeldBereiche[std::size_t(Feld::Beschreibung)].kapazitaet))
        return NichtSpeicherbar{Feld::Beschreibung, QStringLiteral(" Text zu lang in ") +
                                                        feldName(Feld::Beschreibung) +
                                                        QLatin1Char('!')};
    return std::nullopt;
}

void Kartei::satzFuellen(const SatzTexte& form, const QDate& heute) {
    for (std::size_t i = 0; i + 1 < FeldAnzahl; ++i)
        setzeFeld(satz, Feld(i), form[i]);
    setzeFeld(satz, Feld::Datum, heute.toString(QStringLiteral("dd.MM.yyyy")));
}

void Kartei::pruefeUnveraendert(std::int64_t nummer) {
    const SatzDatei::Identitaet jetzt = kanal.identitaet();
    const SatzDatei::Identitaet& gesehen = katalog.datei;
    bool gleich = jetzt.geraet == gesehen.geraet && jetzt.inode == gesehen.inode &&
                  jetzt.laenge >= gesehen.laenge && m_gezeigt && m_gezeigt->nummer == nummer &&
                  (nummer + 1) * std::int64_t(SatzGroesse) <= jetzt.laenge;
    // Same file and length do not mean same records: a program that rewrote the file in place
    // may have moved them. Only the record's own bytes tell.
    if (gleich) {
        TSatz aufPlatte;
        kanal.suchen(nummer);
        kanal.lesen(aufPlatte);
        gleich = std::memcmp(&aufPlatte, &m_gezeigt->bytes, sizeof aufPlatte) == 0;
    }
    if (!gleich) {
        kanal.schliessen();
        throw DateiGeaendert(dateiName);
    }
}

void Kartei::schreibeAn(std::int64_t nummer, bool anhaengen) {
    kanal.zuweisen(dateiName);
    kanal.oeffnen();
    if (!anhaengen)
        pruefeUnveraendert(nummer);
    const std::int64_t ziel = anhaengen ? kanal.anzahl() : nummer;
    kanal.suchen(ziel);
    kanal.schreiben(satz);
    kanal.schliessen();
    // What is on disk now is what the next write over this record expects to find there.
    m_gezeigt = Gezeigt{ziel, satz};
}

void Kartei::satzAnhaengen() {
    schreibeAn(0, true);
}

void Kartei::satzSchreibenAn(std::int64_t nummer) {
    schreibeAn(nummer, false);
}

void Kartei::satzLoeschenAn(std::int64_t nummer) {
    markiereGeloescht(satz);
    schreibeAn(nummer, false);
}
