#pragma once

#include "catalogue/Katalog.h"
#include "datafile/DateiBefehle.h"
#include "datafile/SatzDatei.h"
#include "datafile/SatzText.h"
#include "datafile/TSatz.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The open data file and everything about it: its path, the one record channel and record
// buffer, the last reading of the file with the file's identity, and the counts. Every front
// end asks it for one operation per user command and shows the outcome; questions and texts
// for the user stay with the front end. Failures of the file throw EAFehler.
class Kartei final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Kartei)

public:
    explicit Kartei(QObject* eltern = nullptr);

    using Verdichtung = dateibefehle::Verdichtung;
    using Fortschritt = dateibefehle::Fortschritt;

    // ---- state -------------------------------------------------------------------------
    const QString& dateiName() const { return m_dateiName; }
    // A file was chosen and read, and has not been deleted since.
    bool geladen() const { return m_geladen; }
    // The record buffer: the record read or written last.
    const TSatz& satz() const { return m_satz; }
    // The last reading; the item models show it.
    const Katalog& katalog() const { return m_katalog; }
    std::uint32_t anzahlSaetze() const { return m_katalog.anzahlSaetze; }
    std::uint32_t anzahlKategorien() const { return m_katalog.anzahlKategorien; }
    std::uint32_t anzahlKnoten() const { return m_katalog.anzahlKnoten; }
    double summeHundertstel() const { return m_katalog.summeHundertstel; }
    // "Alles" and the categories, in the combo box's order.
    const QStringList& kombiEintraege() const { return m_katalog.kombiEintraege; }

    // ---- rows of the object list ---------------------------------------------------------
    // The record number that row `zeile` lists, if there is such a row.
    std::optional<std::uint32_t> satzNummerIn(int zeile) const;
    // The rows whose object name is exactly `objekt`, in list order.
    std::vector<int> zeilenMitObjekt(const QString& objekt) const;
    // Reads every listed record in list order, the file opened once, and hands each with its
    // number to `satz`. The record buffer is left alone.
    void gelisteteSaetze(const std::function<void(std::uint32_t nummer, const TSatz&)>& satz);

    // ---- file commands -------------------------------------------------------------------
    // True only for an existing regular file, not for a folder.
    static bool existiert(const QString& pfad);
    // At a program's start: removes the work files a killed program left, wherever they lie.
    static void aufraeumenBeimStart();
    // Makes `pfad` the data file, removing what a killed command left beside it unless
    // `aufraeumen` is false (a command that only reads). Read it next.
    void waehlen(const QString& pfad, bool aufraeumen = true);
    // Creates an empty data file at `pfad`, which must not exist, and makes it the data file.
    void anlegen(const QString& pfad);
    // Rereads the whole file for a category ("Alles" lists every live record) or, with
    // `suche`, a full-text search. The former reading is emptied first; on a failure the
    // reading holds what was read up to it, and the error is thrown.
    void einlesen(const QString& auswahl, bool suche, const PreisWarnungMelden& warnung = {});
    // Removes the records marked deleted (see dateibefehle::verdichten).
    Verdichtung verdichten(const Fortschritt& fortschritt = {});
    // Copies the data file as it lies on disk to `ziel`; false when that failed.
    bool kopieren(const QString& ziel, const Fortschritt& fortschritt = {}) const;
    using Befund = dateibefehle::Befund;
    using Reparatur = dateibefehle::Reparatur;
    // Checks the data file's structure (see dateibefehle::untersuchen).
    Befund untersuchen() const;
    // Repairs what untersuchen() finds, the safe way (see dateibefehle::reparieren).
    Reparatur reparieren(const Fortschritt& fortschritt = {});
    // Appends whole records (from an import) to the data file all at once or not at all.
    void anhaengenAlle(const QByteArray& saetze, const Fortschritt& fortschritt = {});
    // Deletes the data file; on success the reading is emptied and no file is loaded.
    bool dateiLoeschen();

    // ---- records -------------------------------------------------------------------------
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

    enum class Schreiben {
        Geschrieben,
        // Nothing written: the record on disk is no longer the one that was shown (another
        // program replaced, shortened or rewrote the file), so the number may point elsewhere.
        DateiGeaendert,
    };
    // Fills the buffer from the form (each text cut to its field) with the date `heute` and
    // appends it as a new record.
    void anhaengen(const SatzTexte& form, const QDate& heute);
    // Fills the buffer the same way and writes it over record `nummer`, unless the file was
    // replaced or shortened since the last reading, or the record's bytes on disk are no longer
    // those satzLesen() read. A file that only grew is fine.
    Schreiben schreibenUeber(std::int64_t nummer, const SatzTexte& form, const QDate& heute);
    // Marks the buffer deleted and writes it over record `nummer`, with the same check.
    Schreiben loeschenMarkieren(std::int64_t nummer);

Q_SIGNALS:
    // Around every replacement of the reading, for the views over it.
    void lesungWirdErsetzt();
    void lesungErsetzt();

private:
    void ersetzeLesung(Katalog&& neu);
    void satzFuellen(const SatzTexte& form, const QDate& heute);
    Schreiben schreibeAn(std::int64_t nummer, bool anhaengen);
    // False (with the channel closed) unless record `nummer` of the open file is still the one
    // that was shown.
    bool unveraendert(std::int64_t nummer);

    QString m_dateiName;
    SatzDatei m_kanal;
    TSatz m_satz;
    Katalog m_katalog;
    bool m_geladen = false;

    struct Gezeigt {
        std::int64_t nummer;
        TSatz bytes;
    };
    std::optional<Gezeigt> m_gezeigt; // the record the last satzLesen() read
};
