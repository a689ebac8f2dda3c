#pragma once

#include "catalogue/Datenpruefung.h"
#include "catalogue/Katalog.h"
#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"
#include "datafile/SatzText.h"
#include "datafile/Sicherungen.h"
#include "datafile/TSatz.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <vector>

// The open data file and everything about it: its path, the one record channel and record
// buffer, the last reading of the file with the file's identity, and the counts. Every front
// end asks it for one operation per user command and shows the outcome; questions and texts
// for the user stay with the front end. Failures of the file throw EAFehler.
// The list's records are asked for, but the file is no longer the one the list was read from:
// another program replaced it meanwhile (a compaction renumbers every record).
class ListeVeraltet final : public OrvFehler {
public:
    explicit ListeVeraltet(const QString& datei);
};

class Kartei final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Kartei)

public:
    explicit Kartei(QObject* eltern = nullptr);
    ~Kartei() override;

    using Verdichtung = dateibefehle::Verdichtung;
    using Fortschritt = dateibefehle::Fortschritt;

    // ---- state -------------------------------------------------------------------------
    const QString& dateiName() const { return m_dateiName; }
    // A file was chosen and read, and has not been deleted since.
    bool geladen() const { return m_geladen; }
    // The last scan ended with an error: the reading is incomplete, and every record command
    // refuses to write (with an OrvFehler) until a scan succeeds or another file is chosen.
    bool lesungGescheitert() const { return m_lesungGescheitert; }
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
    // number to `satz` (each field's text as the file holds it; what lies beyond a field's
    // length may read as zeros). The record buffer is left alone. `gelesen` runs once the file is
    // read and its lock let go of: mostly before the first record is handed on (all of them are
    // read ahead), after the last where the list must be read while it is handed on. Throws
    // ListeVeraltet, with nothing handed on, where the file was replaced since it was read.
    void gelisteteSaetze(const std::function<void(std::uint32_t nummer, const TSatz&)>& satz,
                         const std::function<void()>& gelesen = {});
    // How many listed records gelisteteSaetze() holds in memory together (a piece of the
    // list), and how many records each of its views of the file spans. Tests set small ones, to
    // cross their boundaries with a few records.
    void setzeListenPuffer(std::size_t saetze, std::size_t fensterSaetze) {
        m_listenPuffer = std::max<std::size_t>(saetze, 1);
        m_listenFenster = std::max<std::size_t>(fensterSaetze, 1);
    }

    // ---- file commands -------------------------------------------------------------------
    // True only for an existing regular file, not for a folder.
    static bool existiert(const QString& pfad);
    // Why `pfad` cannot be a data file although something of that name exists ("… ist ein
    // Ordner", "… ist keine reguläre Datei"); empty for a regular file or nothing at all.
    static QString keineDatei(const QString& pfad);
    // At a program's start: removes the work files a killed program left, wherever they lie,
    // and tells (sicherungen::setzeVerlustMeldung()) of a day's copy lost with them.
    static void aufraeumenBeimStart();
    // A session for commands that only read opens the file read-only for its scans and record
    // reads, so that a write-protected file can be listed; writes open it for writing as ever.
    void setzeNurLesen(bool nurLesen) { m_nurLesen = nurLesen; }
    // A session that only lists (the command line) reads without the tree's object names: at
    // millions of records they cost memory that nothing shows.
    void setzeNurListe(bool nurListe) { m_nurListe = nurListe; }
    // Makes `pfad` the data file, removing what a killed command left beside it unless
    // `aufraeumen` is false (a command that only reads). Read it next.
    void waehlen(const QString& pfad, bool aufraeumen = true);
    // Creates an empty data file at `pfad`, which must not exist, and makes it the data file.
    void anlegen(const QString& pfad);
    // Rereads the whole file for `auswahl` of kind `art` (see Auswahlart). The former reading
    // is emptied first; on a failure the reading holds what was read up to it, and the error
    // is thrown.
    void einlesen(const QString& auswahl, Auswahlart art, const PreisWarnungMelden& warnung = {});
    // The same for a category ("Alles" lists every live record) or, with `suche`, a search.
    void einlesen(const QString& auswahl, bool suche, const PreisWarnungMelden& warnung = {}) {
        einlesen(auswahl, suche ? Auswahlart::Suche : Auswahlart::Kategorie, warnung);
    }
    // What the last reading listed, for the heading of a report.
    struct Auswahl {
        Auswahlart art = Auswahlart::Kategorie;
        QString text;
    };
    const Auswahl& auswahl() const { return m_auswahl; }
    // Removes the records marked deleted (see dateibefehle::verdichten).
    Verdichtung verdichten(const Fortschritt& fortschritt = {});
    // Copies the data file as it lies on disk to `ziel`; false when that failed.
    bool kopieren(const QString& ziel, const Fortschritt& fortschritt = {});
    using Befund = dateibefehle::Befund;
    using Reparatur = dateibefehle::Reparatur;
    // Checks the data file's structure (see dateibefehle::untersuchen).
    Befund untersuchen() const;
    // The live records whose price cannot be summed, in file order, in one pass.
    std::vector<std::uint32_t> unlesbarePreise() const;
    // Checks the content of every record in one pass (see datenpruefung::pruefen).
    datenpruefung::Ergebnis inhaltPruefen(const datenpruefung::Vorgaben& vorgaben) const;
    // Repairs what untersuchen() finds, the safe way (see dateibefehle::reparieren).
    Reparatur reparieren(const Fortschritt& fortschritt = {});
    // Appends whole records (from an import) to the data file all at once or not at all.
    void anhaengenAlle(const QByteArray& saetze, const Fortschritt& fortschritt = {});
    // Deletes the data file; on success the reading is emptied and no file is loaded.
    bool dateiLoeschen();

    // ---- copies ----------------------------------------------------------------------------
    // The data file's copies, newest first.
    std::vector<sicherungen::Kopie> kopien() const;
    // Makes a copy of the data file now, under its lock.
    sicherungen::Kopie sichern();
    // Replaces the data file with the copy at `kopie`, byte for byte; the file as it was becomes
    // a copy first, and the step can be taken back. Read the file next.
    void zurueckholen(const QString& kopie);
    // What a copy of the data file holds (see dateibefehle::untersuchen).
    Befund kopieUntersuchen(const sicherungen::Kopie& kopie) const;
    // Why a copy may not be written to `ziel` (see sicherungen::zielVerboten); empty if it may.
    QString kopieZielVerboten(const QString& ziel) const;
    // Writes the copy `kopie` to `ziel`, the safe way; false when that failed, `ziel` then as it
    // was. A `ziel` that kopieZielVerboten() names, or a data file in use, throws OrvFehler.
    bool kopieSpeichern(const sicherungen::Kopie& kopie, const QString& ziel);
    // Removes one of the data file's copies; false when that failed or it is none of them.
    bool kopieEntfernen(const sicherungen::Kopie& kopie);

    // ---- the day's copy ----------------------------------------------------------------------
    // When the copy that the day's first record write makes of the whole file is flushed and
    // listed. It is written before the record; its flush, for a large file the larger part of
    // the cost, need not hold up the write.
    enum class Nachsicherung {
        Sofort,       // before the write returns
        Hintergrund,  // by a worker thread once the write returned; a failure is signalled
        Aufgeschoben, // by kopieVollenden() or sicherungen::ausstehendeVollenden()
    };
    void setzeNachsicherung(Nachsicherung n) { m_nachsicherung = n; }
    // What every session made from now on starts with (the command line defers to its end).
    static void setzeStandardNachsicherung(Nachsicherung n);
    // A copy is still being flushed, or waits for it.
    bool kopieAusstehend() const;
    // Waits for the worker and flushes what still waits; throws EAFehler when a copy could not
    // be made (the data file is not affected).
    void kopieVollenden();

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
        // Nothing written: the record form's checks refuse it (the status text says why).
        Abgelehnt,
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

    // ---- many records at once ---------------------------------------------------------------
    // A record as a view showed it: its number and its bytes then.
    using GezeigterSatz = dateibefehle::GezeigterSatz;
    // Records `nummern` as the file holds them now, in the order given, the file opened once.
    // A number beyond the file's end fails with EAFehler (code 100).
    std::vector<GezeigterSatz> gezeigteSaetze(const std::vector<std::uint32_t>& nummern);
    // The listed records of the last reading, in list order, read the same way.
    std::vector<GezeigterSatz> gelisteteGezeigt();

    struct Mengenergebnis {
        // Geschrieben; DateiGeaendert (nothing written: another program changed a record or the
        // file); Abgelehnt (nothing written: the record form's checks refuse the text).
        Schreiben ergebnis = Schreiben::Geschrieben;
        QString ablehnung;                    // the form's status text, when Abgelehnt
        std::vector<std::uint32_t> geaendert; // when DateiGeaendert: the numbers that differ
        std::uint32_t geschrieben = 0;        // records changed
        // The change was written, but reading the file anew afterwards failed with this text:
        // the reading is incomplete (see lesungGescheitert()).
        QString lesefehler;
    };
    // One field and its new text.
    struct Feldaenderung {
        Feld feld;
        QString text;
    };
    // Sets `feld` (any field but the date) to `text` on every record of `saetze` and stamps each
    // changed record with `heute`, as every write does. The record form's checks are applied to
    // each record as the form would show it with the new text: one refusal refuses all. A record
    // that already holds the text is left untouched and not counted. All or nothing, only while
    // every record still holds the bytes given (see dateibefehle::saetzeAendern); one step of
    // undo. The order and repetitions of `saetze` do not matter. Afterwards the reading is
    // renewed with the same choice of records.
    Mengenergebnis mehrereAendern(const std::vector<GezeigterSatz>& saetze, Feld feld,
                                  const QString& text, const QDate& heute,
                                  const Fortschritt& fortschritt = {});
    // The same for several fields at once: one write, one step.
    Mengenergebnis mehrereAendern(const std::vector<GezeigterSatz>& saetze,
                                  const std::vector<Feldaenderung>& aenderungen, const QDate& heute,
                                  const Fortschritt& fortschritt = {});
    // The same for one field with a text of its own for each record (`texte[i]` for
    // `saetze[i]`): one write, one step.
    Mengenergebnis mehrereAendernJe(const std::vector<GezeigterSatz>& saetze, Feld feld,
                                    const std::vector<QString>& texte, const QDate& heute,
                                    const Fortschritt& fortschritt = {});
    // What mehrereAendern() would do, writing nothing: Abgelehnt with the status text, or
    // Geschrieben with the number of records that would change in `geschrieben`.
    static Mengenergebnis mehrereAendernProbe(const std::vector<GezeigterSatz>& saetze,
                                              const std::vector<Feldaenderung>& aenderungen);
    // Marks every record of `saetze` deleted, the same way; records marked already are left
    // untouched and not counted.
    Mengenergebnis mehrereLoeschen(const std::vector<GezeigterSatz>& saetze,
                                   const Fortschritt& fortschritt = {});

    // ---- records marked deleted ------------------------------------------------------------
    struct Geloeschter {
        std::uint32_t nummer;
        TSatz bytes;     // as the file holds it
        QString rest;    // what survives of the category
        SatzTexte texte; // the fields as stored, the category's survivor in its place
    };
    // The records marked deleted, in file order.
    std::vector<Geloeschter> geloeschte();
    // The mark overwrote the category's length and its first three characters: what survives
    // is its text from the fourth character up to the first zero byte, at most to the field's
    // end (a foreign file may hold other bytes behind a text).
    static QString kategorieRest(const TSatz& satz);
    // The categories of the last reading that could have been a marked record's: those that
    // end with `rest` and are three characters longer at least; for an empty rest, those of
    // three characters at most.
    QStringList kategorieVorschlaege(const QString& rest) const;
    // The proposals for one marked record: first its exact category where this session marked
    // it (the history holds the record as it was), then kategorieVorschlaege().
    QStringList vorschlaegeFuer(const Geloeschter& geloeschter) const;
    // Writes a marked record back at its number with `kategorie`, the rest of it (its date
    // included) unchanged, through the record form's checks (`ablehnung` gets the status text)
    // and only while the file still holds `geloeschter.bytes` there.
    Schreiben wiederherstellen(const Geloeschter& geloeschter, const QString& kategorie,
                               QString* ablehnung = nullptr);
    // The same for several marked records at once: all or nothing, the safe way of a change of
    // many records, and one step of undo. Abgelehnt (with the form's status text) when the form
    // refuses `kategorie` for any of them.
    Mengenergebnis mehrereWiederherstellen(const std::vector<Geloeschter>& geloeschte,
                                           const QString& kategorie,
                                           const Fortschritt& fortschritt = {});
    // The same with a category of its own for each record (`kategorien[i]` for
    // `geloeschte[i]`).
    Mengenergebnis mehrereWiederherstellenJe(const std::vector<Geloeschter>& geloeschte,
                                             const std::vector<QString>& kategorien,
                                             const Fortschritt& fortschritt = {});

    // ---- taking back ---------------------------------------------------------------------
    // One record command since the data file was chosen. Compaction, Save as, deleting the
    // file and choosing another end the history.
    struct Schritt {
        enum class Art { Speichern, Loeschen, Neu, Wiederherstellen, Mehrere, Zurueckholen };
        Art art;
        std::int64_t nummer; // Mehrere: the first record changed
        TSatz vorher;        // the record before (for Neu: none)
        TSatz nachher;       // the record the command wrote
        SatzDatei::Identitaet datei;
        // Mehrere: every record changed, in file order, with its bytes before and as written;
        // the fields set (none when the records were marked deleted).
        struct Satzpaar {
            std::uint32_t nummer;
            TSatz vorher;
            TSatz nachher;
        };
        std::vector<Satzpaar> mehrere;
        std::vector<Feld> felder;
        QString kopie = {};             // Zurueckholen: the copy of the file as it was before
        bool wiederhergestellt = false; // Mehrere: marked records brought back
    };
    // The step rueckgaengig() takes back next, if any.
    const Schritt* letzterSchritt() const;
    // Takes the last step back: a record written over or marked gets its former bytes, an
    // appended one is cut off while it is still the last. Only while the file is the one the
    // step wrote and holds what it wrote there; else DateiGeaendert and nothing is written.
    // A change of many records gets all its former bytes back at once, the safe way, only while
    // every record holds what the change wrote. The reading is left to the caller to renew.
    Schreiben rueckgaengig();
    // Drops the last step without taking it back, so that the steps before it can be reached.
    void schrittVerwerfen();

    // ---- a second view that writes records -----------------------------------------------
    // What the next write over a record is compared with: the record satzLesen() read last. A
    // view that reads and writes records of its own between the form's reading and its write
    // takes it before and gives it back after, so that the form's Speichern still finds the
    // record the form shows (and is refused when that view changed it).
    struct Vorlage {
        std::int64_t nummer;
        TSatz bytes;
    };
    std::optional<Vorlage> vorlage() const;
    void vorlageZurueck(const std::optional<Vorlage>& vorlage);

Q_SIGNALS:
    // Around every replacement of the reading, for the views over it.
    void lesungWirdErsetzt();
    void lesungErsetzt();
    // The history of steps to take back changed.
    void verlaufGeaendert();
    // The day's copy, flushed in the background, could not be made (the text says why).
    void kopieFehlgeschlagen(const QString& meldung);

private:
    void ersetzeLesung(Katalog&& neu);
    void schreibenErlaubt() const;
    void satzFuellen(const SatzTexte& form, const QDate& heute);
    Schreiben schreibeAn(std::int64_t nummer, Schritt::Art art);
    void verlaufBeenden();
    Schreiben zurueckholenRueckgaengig();
    // False (with the channel closed) unless record `nummer` of the open file is still the one
    // that was shown.
    bool unveraendert(std::int64_t nummer);
    Mengenergebnis mengeSchreiben(const std::vector<GezeigterSatz>& saetze,
                                  const std::function<bool(TSatz&)>& aendern,
                                  std::vector<Feld> felder, const Fortschritt& fortschritt,
                                  bool wiederhergestellt = false);
    Mengenergebnis mengeSchreiben(const std::vector<GezeigterSatz>& saetze,
                                  const std::function<bool(std::uint32_t, TSatz&)>& aendern,
                                  std::vector<Feld> felder, const Fortschritt& fortschritt,
                                  bool wiederhergestellt = false);
    Schreiben mehrereZuruecknehmen(const Schritt& schritt);
    // Under the file's lock, before a record write: the day's copy, begun; true when it was.
    bool tagesKopieBeginnen();
    // After that write, done or failed: the copy flushed as m_nachsicherung says.
    void tagesKopieWeitergeben();
    void nachsichernFertig();
    QString lesungErneuern();

    QString m_dateiName;
    SatzDatei m_kanal;
    TSatz m_satz;
    Katalog m_katalog;
    // The tree of the last full reading, so that a reading of the unchanged file only filters.
    KatalogVorrat m_vorrat;
    Auswahl m_auswahl;
    bool m_geladen = false;
    bool m_lesungGescheitert = false;
    bool m_nurLesen = false;
    bool m_nurListe = false;
    // Pieces of 16 MB: a list of one piece is read in one pass over the views of the file; a
    // longer one goes through a temporary file, so its memory stays that of a piece.
    std::size_t m_listenPuffer = (std::size_t(16) << 20) / SatzGroesse;
    std::size_t m_listenFenster = SatzDatei::StandardFenster;

    struct Gezeigt {
        std::int64_t nummer;
        TSatz bytes;
    };
    std::optional<Gezeigt> m_gezeigt; // the record the last satzLesen() read
    std::vector<Schritt> m_verlauf;
    Nachsicherung m_nachsicherung;
    // The workers flushing the day's copy; kopien() waits for them.
    mutable std::vector<std::future<std::exception_ptr>> m_nachsichern;
};
