/*
 * Shows the modal dialogs through which the window asks and informs the user. Message boxes, the
 * table and PDF choosers and the print preview live for one call, while the open and save dialogs
 * belong to the window and are reused. File choices end in waehle, where a cancelled dialog
 * becomes an empty optional. An error thrown while a print preview paints is held back until the
 * preview has closed and is then passed on to the caller.
 */
#include "QtDialoge.h"

#include "Anwendung.h"
#include "extras/AuswertungDialog.h"
#include "extras/GeloeschteDialog.h"
#include "extras/ImportVorschau.h"
#include "extras/KartenDialog.h"
#include "extras/SicherungenDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

#include <exception>

namespace {

// Blocks until the box is closed. The single button is added by hand with its own caption, so it
// does not depend on Qt's translations, and being the only one it also answers Escape.
void melde(QWidget* eltern, QMessageBox::Icon icon, const QString& titel, const QString& text) {
    QMessageBox box(icon, titel, text, QMessageBox::NoButton, eltern);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

// Runs the dialog and gives back the first selected path, or nothing when it was cancelled or has
// no selection. It serves the window's lasting dialogs as well as the ones that waehleDatei builds
// for one call.
std::optional<QString> waehle(QFileDialog* dialog) {
    const int antwort = dialog->exec();
    // The name field's completion list is a window of its own; it must not outlive the dialog.
    for (QCompleter* c : dialog->findChildren<QCompleter*>())
        c->popup()->hide();
    if (antwort != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QString pfad = dialog->selectedFiles().constFirst();
    // Offer the chosen name again next time, in its folder.
    dialog->selectFile(pfad);
    return pfad;
}

} // namespace

// The three pointers are borrowed: nothing here deletes them, so the window and both file dialogs
// must exist as long as this object is used.
QtDialoge::QtDialoge(QWidget* eltern, QFileDialog* oeffnen, QFileDialog* speichern)
    : m_eltern(eltern), m_oeffnen(oeffnen), m_speichern(speichern) {}

bool QtDialoge::frage(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"), text,
                    QMessageBox::NoButton, m_eltern);
    QPushButton* ja = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* nein = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(ja);
    box.setEscapeButton(nein);
    box.exec();
    // With buttons added by hand the return value of exec has no documented meaning, so the
    // clicked button itself is compared. Escape counts as Nein through the escape button.
    return box.clickedButton() == ja;
}

bool QtDialoge::warnfrage(const QString& text) {
    // Over the window the user works in, which may be one of the features' own dialogs.
    QWidget* eltern = QApplication::activeWindow() ? QApplication::activeWindow() : m_eltern;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warnung"), text, QMessageBox::NoButton,
                    eltern);
    QPushButton* ja = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* nein = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    // Here Enter answers Nein, unlike in frage, so the action warned of needs a deliberate Ja.
    box.setDefaultButton(nein);
    box.setEscapeButton(nein);
    box.exec();
    return box.clickedButton() == ja;
}

void QtDialoge::information(const QString& text) {
    melde(m_eltern, QMessageBox::Information, QStringLiteral("Information"), text);
}

void QtDialoge::fehler(const QString& text) {
    melde(m_eltern, QMessageBox::Critical, QStringLiteral("Fehler"), text);
}

// Carries the program's title instead of "Fehler"; the window's schuetzen reports exceptions
// caught from its commands this way.
void QtDialoge::anwendungsFehler(const QString& text) {
    melde(m_eltern, QMessageBox::Critical, Anwendung::titel(), text);
}

std::optional<QString> QtDialoge::dateiOeffnen() {
    return waehle(m_oeffnen);
}

std::optional<QString> QtDialoge::dateiSpeichern(const QString& vorschlag) {
    // The proposal replaces the name that waehle left selected after the previous choice.
    m_speichern->selectFile(vorschlag);
    return waehle(m_speichern);
}

namespace {

// A file dialog for the extras' own files: a table or a PDF.
struct DateiArt {
    QString name; // objectName
    QString titel;
    // In Qt's filter form, a caption with the patterns in brackets.
    QString filter;
    // Without the dot, as setDefaultSuffix takes it.
    QString endung;
};

std::optional<QString> waehleDatei(QWidget* eltern, const DateiArt& art,
                                   QFileDialog::AcceptMode modus, const QString& vorschlag,
                                   const QString& ordner = {}) {
    QFileDialog d(eltern, art.titel);
    d.setObjectName(art.name);
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setOption(QFileDialog::DontConfirmOverwrite); // the window asks, in its own words
    d.setAcceptMode(modus);
    // Saving may name a file that does not exist yet; opening accepts only one that does.
    d.setFileMode(modus == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                   : QFileDialog::ExistingFile);
    d.setNameFilters({art.filter, QStringLiteral("Alle Dateien (*)")});
    // A name typed without a suffix gets this one: "liste" in the table dialog comes back as
    // "liste.csv".
    d.setDefaultSuffix(art.endung);
    if (!ordner.isEmpty())
        d.setDirectory(ordner);
    // Comes after the folder, because a proposal with an absolute path moves the dialog to that
    // path's own folder.
    if (!vorschlag.isEmpty())
        d.selectFile(vorschlag);
    return waehle(&d);
}

std::optional<QString> tabelle(QWidget* eltern, QFileDialog::AcceptMode modus,
                               const QString& vorschlag, const QString& ordner = {}) {
    return waehleDatei(eltern,
                       {QStringLiteral("TabellenDialog"),
                        modus == QFileDialog::AcceptSave ? QStringLiteral("Tabelle exportieren")
                                                         : QStringLiteral("Tabelle importieren"),
                        // Tab-separated tables and text exports are read as well.
                        modus == QFileDialog::AcceptSave
                            ? QStringLiteral("Tabelle CSV (*.csv)")
                            : QStringLiteral("Tabellen (*.csv *.tsv *.txt)"),
                        QStringLiteral("csv")},
                       modus, vorschlag, ordner);
}

} // namespace

std::optional<QString> QtDialoge::tabelleSpeichern(const QString& vorschlag) {
    return tabelle(m_eltern, QFileDialog::AcceptSave, vorschlag);
}

std::optional<QString> QtDialoge::tabelleOeffnen(const QString& ordner) {
    return tabelle(m_eltern, QFileDialog::AcceptOpen, {}, ordner);
}

bool QtDialoge::importBestaetigen(const austausch::Plan& plan, bool& preiseUmstellen) {
    ImportVorschau vorschau(plan, m_eltern);
    const bool ja = vorschau.exec() == QDialog::Accepted;
    // Read after a refusal too, so the caller's variable is overwritten whatever the answer was.
    preiseUmstellen = vorschau.preiseUmstellen();
    return ja;
}

void QtDialoge::geloeschteZeigen(const GeloeschteAktionen& aktionen) {
    GeloeschteDialog dialog(aktionen, m_eltern);
    dialog.exec();
}

std::optional<QString> QtDialoge::pdfSpeichern(const QString& vorschlag) {
    return waehleDatei(m_eltern,
                       {QStringLiteral("PdfDialog"), QStringLiteral("Als PDF speichern"),
                        QStringLiteral("PDF-Dokument (*.pdf)"), QStringLiteral("pdf")},
                       QFileDialog::AcceptSave, vorschlag);
}

bool QtDialoge::druckvorschau(const QPageLayout& layout,
                              const std::function<void(QPainter&)>& malen) {
    // malen may run several times on this printer, for the preview, after a change of the page
    // settings and for the printing itself, so it must draw the same pages on each call.
    QPrinter drucker(QPrinter::HighResolution);
    drucker.setPageLayout(layout);
    QPrintPreviewDialog vorschau(&drucker, m_eltern);
    vorschau.setObjectName(QStringLiteral("Druckvorschau"));
    vorschau.setWindowTitle(QStringLiteral("Druckvorschau"));
    vorschau.resize(1000, 760);
    // An error must not pass through Qt's signal code: it ends the preview and is thrown after.
    std::exception_ptr fehler;
    QObject::connect(
        &vorschau, &QPrintPreviewDialog::paintRequested, &vorschau, [&](QPrinter* ziel) {
            // The preview can ask for another painting before the queued reject has closed it;
            // after an error these requests draw nothing.
            if (fehler)
                return;
            QPainter maler(ziel);
            try {
                malen(maler);
            } catch (...) {
                fehler = std::current_exception();
                // Queued, so that the paint request under way returns before the dialog closes.
                QMetaObject::invokeMethod(&vorschau, &QDialog::reject, Qt::QueuedConnection);
            }
        });
    const bool gedruckt = vorschau.exec() == QDialog::Accepted;
    // Comes before the result is returned: false therefore means the preview was closed without
    // printing, while an error reaches the caller as an exception.
    if (fehler)
        std::rethrow_exception(fehler);
    return gedruckt;
}

std::optional<Dialoge::KartenWahl> QtDialoge::kartenWaehlen() {
    return karteikartenWaehlen(m_eltern);
}

void QtDialoge::auswertungZeigen(const Uebersicht& uebersicht, const QString& auswahl,
                                 const AuswertungsAktionen& aktionen) {
    AuswertungDialog dialog(uebersicht, auswahl, aktionen, m_eltern);
    dialog.exec();
}

void QtDialoge::sicherungenZeigen(const SicherungsAktionen& aktionen) {
    SicherungenDialog dialog(aktionen, m_eltern);
    dialog.exec();
}

std::optional<QString> QtDialoge::textWaehlen(const QString& titel, const QString& frage,
                                              const QStringList& werte) {
    // Over the window the user works in, which may be one of the features' own.
    QWidget* eltern = QApplication::activeWindow() ? QApplication::activeWindow() : m_eltern;
    // Tells a cancel from an answer. The list is editable, so an accepted text need not be one of
    // werte and may be empty, and it is still returned as an answer.
    bool ok = false;
    const QString text =
        QInputDialog::getItem(eltern, titel, frage, werte, 0, /*editable*/ true, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}
