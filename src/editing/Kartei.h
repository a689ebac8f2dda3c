#pragma once

#include "catalogue/Katalog.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"
#include "datafile/SatzText.h"
#include "datafile/TSatz.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// A write in place was refused: the record on disk is no longer the one that was shown (another
// program replaced, shortened or rewrote the file), so the record numbers may point elsewhere.
class DateiGeaendert final : public OrvFehler {
public:
    explicit DateiGeaendert(const QString& dateiName);
};

// The current data file with its one record channel and record buffer, and the record
// operations of the record form. Each operation opens the file, does its few reads or writes
// and closes it again; failures throw EAFehler.
class Kartei {
public:
    Kartei();

    QString dateiName;
    SatzDatei kanal;
    TSatz satz;
    Katalog katalog; // the last reading of the file

    // Wraps the moment a new reading replaces `katalog`, so that views can reset around it.
    using Austausch = std::function<void(const std::function<void()>& tauschen)>;
    // Rereads the whole file into `katalog`, also when it fails part way (then rethrows). While
    // the file is read, `katalog` still holds the former reading.
    void einlesen(const QString& auswahl, bool suche, const PreisWarnungMelden& warnung,
                  const Austausch& austausch = {});
    // Creates an empty data file at dateiName.
    void anlegen();
    // Reads record `nummer` into the buffer and returns its texts. Its bytes are kept: a later
    // write over that record first checks that the file still holds exactly them.
    SatzTexte satzLesen(std::int64_t nummer);

    // The status text of the first check the form fails, or an empty text when it may be
    // written. A text the data file cannot hold is refused like the other checks.
    static QString pruefen(const SatzTexte& form);
    // The first field whose text the data file cannot hold as it stands (a character outside
    // the code page, or a text beyond the field's capacity), with its status text. Unlike the
    // other checks this one is ours: its refusal keeps the form as typed.
    struct NichtSpeicherbar {
        Feld feld;
        QString status;
    };
    static std::optional<NichtSpeicherbar> nichtSpeicherbar(const SatzTexte& form);
    // Fills the buffer from the form (each text cut to its field) with today's date.
    void satzFuellen(const SatzTexte& form, const QDate& heute);
    // Appends the buffer as a new record.
    void satzAnhaengen();
    // Writes the buffer over record `nummer`; throws DateiGeaendert, writing nothing, when the
    // file was replaced or shortened since the last reading, or when the record's bytes on disk
    // are no longer those satzLesen() read. A file that only grew is fine.
    void satzSchreibenAn(std::int64_t nummer);
    // Marks the buffer deleted and writes it over record `nummer`, with the same check.
    void satzLoeschenAn(std::int64_t nummer);

private:
    void schreibeAn(std::int64_t nummer, bool anhaengen);
    // Throws DateiGeaendert (with the channel closed) unless record `nummer` of the open file is
    // still the one that was shown.
    void pruefeUnveraendert(std::int64_t nummer);

    struct Gezeigt {
        std::int64_t nummer;
        TSatz bytes;
    };
    std::optional<Gezeigt> m_gezeigt; // the record the last satzLesen() read
};
