#pragma once

#include "Dialoge.h"
#include "editing/Kartei.h"
#include "extras/FensterZugang.h"

#include <QDir>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QProgressDialog;
class QPushButton;
class BeschreibungsFeld;
class QToolButton;
class QTreeView;
class ExtrasMenue;
class ObjektListenModell;
class KategorieBaumModell;
class StatusLeiste;
class TInfoForm;
namespace Ui {
class TORV_Formular;
}

// The main window: every control of the card index, and one handler per command. Each handler
// asks the core to do the work and puts the result into the widgets; errors end the handler
// and reach the application's error box. The Extras menu belongs to its own features, which reach
// the window through FensterZugang only.
class TORV_Formular final : public QMainWindow, private FensterZugang {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TORV_Formular)

public:
    // Without `dialoge` the window uses the program's own message boxes and file dialogs.
    explicit TORV_Formular(std::unique_ptr<Dialoge> dialoge = nullptr, QWidget* eltern = nullptr);
    ~TORV_Formular() override;

    // Opens `pfad` as Öffnen does with the file chosen in its dialog (the program's argument).
    void oeffnen(const QString& pfad);
    // File commands.
    void NeuClick();
    void OeffnenClick();
    void SpeichernClick();
    void SpeichernUnterClick();
    void LoeschenClick();
    void DateiAnlegen();
    // Catalogue.
    void DateiEinlesen(const QString& Auswahl, bool Suche);
    void DateiEinlesen(const QString& Auswahl, Auswahlart art);
    std::optional<int> SatzNummer();
    void KategorienZuruecksetzen();
    void SpeedButtonSummeGesamtClick();
    // Record form.
    void ListBoxObjektClick();
    // False when the display step must not follow: a refusal that keeps the form as typed.
    bool SatzSchreiben(QChar Modus);
    void Satz_NeuClick();
    void Satz_SpeichernClick();
    void Satz_LoeschenClick();
    // Navigation.
    void ComboBoxKategorieClick();
    void EditSuchTextChange();
    void ButtonSucheClick();
    void BaumClick();
    // View options, end, help and info.
    void IkonsClick();
    void VolltextsucheClick();
    void StatusZeileClick();
    void BeendenClick();
    void SpeedButtonHilfeClick();
    void InfoClick();
    // Shared by the handlers.
    void DateiBefehleFreigeben(bool on);
    void FelderZuruecksetzen();

    const QString& DateiName() const { return m_kartei.dateiName(); }
    std::uint32_t AnzahlSaetze() const { return m_kartei.anzahlSaetze(); }
    std::uint32_t AnzahlKategorien() const { return m_kartei.anzahlKategorien(); }
    std::uint32_t AnzahlKnoten() const { return m_kartei.anzahlKnoten(); }
    QString statusText(int panel) const;
    TInfoForm* InfoForm() const { return m_InfoForm; }
    Dialoge& dialoge() override { return *m_dialoge; }
    // The folder help looks in first: where the program started, then the folder of the file
    // last chosen in a file dialog.
    const QString& aktuellerOrdner() const { return m_aktuellerOrdner; }

protected:
    void closeEvent(QCloseEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void FormCreate();
    void FormClose(int& Action);
    void richteEin();
    void verbinde();
    // Runs a handler; an error that ends it is shown in the application's error box.
    void schuetzen(const std::function<void()>& handler);
    // Before the program ends: waits (busy cursor) for the day's copy still being flushed.
    void kopieAbschliessen();
    void setzeStatus(int panel, const QString& text);
    void zeigeKategorien();
    void dateiGeoeffnet(const QString& pfad);
    void oeffnePfad(const std::optional<QString>& p);
    // Refuses a folder or device as data file with a message naming it; true when refused.
    bool keineDatei(const QString& pfad);
    // What the Extras menu's features may ask of the window.
    Kartei& kartei() override;
    QWidget* fenster() override;
    void ausfuehren(const std::function<void()>& befehl) override;
    void setzeStatus(const QString& text) override;
    void auflisten(const QString& auswahl, Auswahlart art) override;
    void satzZeigen(std::uint32_t nummer, const QString& status) override;
    void mehrereGeschrieben(const std::vector<std::uint32_t>& geaendert) override;
    void satzGeschrieben(std::uint32_t nummer, const TSatz& vorher, const TSatz& nachher) override;
    // Another program changed the file under a write: read it anew and say so.
    void dateiGeaendert(const QString& status) override;
    void dateiErsetzt() override;
    void verdichten() override;
    // Every file dialog's answer passes here: its folder becomes the current one.
    std::optional<QString> gewaehlt(const std::optional<QString>& pfad) override;

    SatzTexte formTexte() const;
    void zeigeSatz(const SatzTexte& texte);
    // Sets the status of a check the form fails; true when the display step may follow.
    bool abgelehnt(const SatzTexte& form, const QString& status);
    void kopieGemeldet(const QString& ziel, bool ok);
    QWidget* feldWidget(Feld feld) const;
    void markiereEintrag(int zeile);
    int aktuelleZeile() const;
    void zeigeSumme(const QString& text);
    void setzeSatzKnoepfe(bool neu, bool speichern, bool loeschen);

    std::unique_ptr<Dialoge> m_dialoge;
    Kartei m_kartei;
    const QString m_startOrdner = QDir::currentPath();
    QString m_aktuellerOrdner = m_startOrdner;
    bool m_programmAuswahl = false;
    bool m_mausGedrueckt = false;

    ObjektListenModell* m_listenModell = nullptr;
    KategorieBaumModell* m_baumModell = nullptr;
    TInfoForm* m_InfoForm = nullptr;

    std::unique_ptr<Ui::TORV_Formular> m_ui;
    QFileDialog* OpenDialog = nullptr;
    QFileDialog* SaveDialog = nullptr;
    ExtrasMenue* m_extras = nullptr;
};
