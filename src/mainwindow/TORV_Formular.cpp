/*
 * Turns clicks, menu choices and keys in the main window into calls on m_kartei, then redraws the
 * form from the result. The constructor builds widgets, models and dialogs first, connects them
 * next, and only then sets the state without a file. Handlers are connected through schuetzen, so
 * they may throw, and the user sees a message box. Commands that choose or change data go through
 * DateiEinlesen, whose success resets the record form and leaves no record to save or delete, so
 * text worth keeping is fetched before it and put back afterwards. Two flags, m_programmAuswahl
 * and m_mausGedrueckt, tell the list's selection slot which changes to ignore.
 */
#include "TORV_Formular.h"
#include "ui_TORV_Formular.h"

#include "Anwendung.h"
#include "FormFelder.h"
#include "QtDialoge.h"
#include "StatusLeiste.h"
#include "TInfoForm.h"
#include "Warten.h"
#include "catalogue/Preis.h"
#include "datafile/EAFehler.h"
#include "datafile/Sicherungen.h"
#include "editing/KatalogModelle.h"
#include "extras/ExtrasMenue.h"
#include "platform/Desktop.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTime>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <exception>

// The pictures live in the GUI library; a static library's resources must be registered.
static void ressourcenLaden() {
    // The macro declares a function of its own and so cannot be used inside a namespace, which is
    // why this helper stands outside the unnamed one below.
    Q_INIT_RESOURCE(orv);
}

namespace {

// Size of the area below the menu bar; the constructor adds the menu's height to get the size of
// the window.
constexpr int ClientBreite = 754;
constexpr int ClientHoehe = 532;

// Both an entry of the category box and the selection text that the commands pass to
// DateiEinlesen, so choosing the entry asks for the same listing as the commands do. The two uses
// must keep the same wording.
const QString Alles = QStringLiteral("Alles");

// List entries 13 pixels high, all alike, so the view never measures a million rows.
class ZeilenDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The width still comes from the text; the height is fixed and does not follow the font.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

// Changes one role for all colour groups, so a disabled widget gets the colour as well. It starts
// from the widget's present palette, so calls for different roles on the same widget add up.
void faerbe(QWidget* w, QPalette::ColorRole rolle, const QColor& farbe) {
    QPalette p = w->palette();
    p.setColor(rolle, farbe);
    w->setPalette(p);
}

// Gives each caption of a menu an access letter of its own, the first letter or digit of the
// caption (A to Z, 0 to 9) that no caption before it uses.
void zugriffsbuchstaben(const QList<QAction*>& aktionen) {
    // Letters are compared in upper case and count for one call only, so each menu starts afresh.
    // "Datei" followed by "Drucken" gives "&Datei" and "D&rucken", since D is taken; in "Öffnen"
    // the Ö is outside A to Z, so it becomes "Ö&ffnen". A caption whose letters are all taken
    // keeps its text unchanged.
    QString vergeben;
    for (QAction* a : aktionen) {
        if (a->isSeparator())
            continue;
        QString text = a->text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i).toUpper();
            const bool erlaubt = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                 (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
            if (erlaubt && !vergeben.contains(c)) {
                vergeben.append(c);
                text.insert(i, QLatin1Char('&'));
                a->setText(text);
                break;
            }
        }
    }
}

} // namespace

TORV_Formular::TORV_Formular(std::unique_ptr<Dialoge> dialoge, QWidget* eltern)
    : QMainWindow(eltern, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::CustomizeWindowHint),
      m_dialoge(std::move(dialoge)), m_ui(std::make_unique<Ui::TORV_Formular>()) {
    // Must come before the first use of a picture from the resources, such as the window icon
    // below.
    ressourcenLaden();
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/orv.svg")));
    richteEin();
    // Without dialogs from the caller the Qt ones are used. They are handed OpenDialog and
    // SaveDialog, which richteEin creates, so this cannot move above it.
    if (!m_dialoge)
        m_dialoge = std::make_unique<QtDialoge>(this, OpenDialog, SaveDialog);
    verbinde();
    // The day's first write returns once its record is written; the day's copy made before it
    // is flushed by a worker meanwhile.
    m_kartei.setzeNachsicherung(Kartei::Nachsicherung::Hintergrund);
    connect(&m_kartei, &Kartei::kopieFehlgeschlagen, this,
            [this](const QString& meldung) { m_dialoge->fehler(meldung); });
    // A day's copy lost with a crash, found at the start or when a file is opened: said once
    // the window is up (found by a worker, too, it is shown in the window's thread).
    sicherungen::setzeVerlustMeldung([this](const QString& meldung) {
        // Queued even when the report comes from the window's own thread, so the message box opens
        // from the event loop and not in the middle of the constructor or of opening a file.
        QMetaObject::invokeMethod(
            this, [this, meldung] { m_dialoge->fehler(meldung); }, Qt::QueuedConnection);
    });
    // Needs what richteEin made: it sets the folder of both file dialogs and switches the Extras
    // off through m_extras.
    FormCreate();
    m_InfoForm = new TInfoForm(this);

    // Fixed size: the client area below the menu, centred on the screen.
    m_ui->ClientArea->setFixedSize(ClientBreite, ClientHoehe);
    // With a menu bar 22 pixels high the window becomes 754 by 554. The size is fixed before
    // centring, because rect() below must already be the final one.
    setFixedSize(ClientBreite, ClientHoehe + menuBar()->sizeHint().height());
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

TORV_Formular::~TORV_Formular() {
    // The callback holds this window's pointer, so it is taken back before the window's members
    // go.
    sicherungen::setzeVerlustMeldung({});
}

// What the form cannot say: colours taken from the style's palette, the views' models and
// delegate, sizes that follow the font, the separators' names and the menus' access letters.
void TORV_Formular::richteEin() {
    faerbe(m_ui->ListBoxObjekt, QPalette::Base, palette().color(QPalette::ToolTipBase));
    m_ui->ListBoxObjekt->setItemDelegate(new ZeilenDelegate(m_ui->ListBoxObjekt));
    // Every row alike: the view lays out a million rows by arithmetic, not one by one.
    m_ui->ListBoxObjekt->setUniformItemSizes(true);
    m_listenModell = new ObjektListenModell(m_kartei, this);
    // setModel gives the view its selection model. verbinde connects to that object, so the model
    // has to be set before verbinde runs, and setting another model later would leave the
    // connection on the old one.
    m_ui->ListBoxObjekt->setModel(m_listenModell);
    m_ui->ComboBoxKategorie->setEditText(Alles);
    faerbe(m_ui->ComboBoxKategorie, QPalette::Text, QColor(0x43, 0x4E, 0x54));
    faerbe(m_ui->Kategorie, QPalette::Base, palette().color(QPalette::Light));
    faerbe(m_ui->Kategorie, QPalette::Text, Qt::black);
    faerbe(m_ui->Objekt, QPalette::Base, palette().color(QPalette::ToolTipBase));
    faerbe(m_ui->Objekt, QPalette::Text, Qt::black);
    faerbe(m_ui->PanelOverKategorie, QPalette::Window, palette().color(QPalette::Light));
    faerbe(m_ui->Baum, QPalette::Base, palette().color(QPalette::ToolTipBase));
    m_ui->Baum->setAttribute(Qt::WA_Hover);
    m_baumModell = new KategorieBaumModell(m_kartei, this);
    m_ui->Baum->setModel(m_baumModell);
    m_ui->EditSuchText->installEventFilter(this);
    for (auto* strich : {m_ui->LabelStrich1, m_ui->LabelStrich2, m_ui->LabelStrich3})
        strich->adjustSize();

    int nummer = 0;
    for (QAction* a : m_ui->Datei->actions()) {
        // Only separators are counted: the first one is StrichMain1, the second StrichMain2,
        // whatever entries lie between them.
        if (a->isSeparator())
            a->setObjectName(QStringLiteral("StrichMain%1").arg(++nummer));
    }
    m_extras = new ExtrasMenue(*this, *m_ui->Extras);
    // Comes after ExtrasMenue has been given its menu, so that entries it has put there by now get
    // a letter too. The menu bar and each menu are handled in separate calls, as a letter needs to
    // be unique only within its own menu.
    zugriffsbuchstaben(menuBar()->actions());
    for (QMenu* m : {m_ui->Datei, m_ui->Optionen1, m_ui->Extras, m_ui->Hilfe1})
        zugriffsbuchstaben(m->actions());

    // AnyFile lets the user type a name that does not exist yet, which NeuClick and oeffnePfad
    // need for creating a file. Qt's own overwrite question is off because SpeichernUnterClick
    // asks it. A name typed without an ending gets one: "bestand" becomes "bestand.ORB".
    auto dateiDialog = [&](const char* name, const QString& titel, QFileDialog::AcceptMode modus) {
        auto* d = new QFileDialog(this, titel);
        d->setObjectName(QLatin1String(name));
        d->setOption(QFileDialog::DontUseNativeDialog);
        d->setOption(QFileDialog::DontConfirmOverwrite);
        d->setAcceptMode(modus);
        d->setFileMode(QFileDialog::AnyFile);
        d->setNameFilter(QStringLiteral("OrvalundDatei ORB (*.orb)"));
        d->setDefaultSuffix(QStringLiteral("ORB"));
        return d;
    };
    OpenDialog = dateiDialog("OpenDialog", QStringLiteral("Datei öffnen"), QFileDialog::AcceptOpen);
    SaveDialog =
        dateiDialog("SaveDialog", QStringLiteral("Datei speichern"), QFileDialog::AcceptSave);
}

void TORV_Formular::verbinde() {
    // The connected lambda takes no arguments, so signals that carry a bool, an index or a text
    // can all be joined to the handlers, which take none. The schuetzen inside it keeps an
    // exception from leaving a slot, which Qt does not support.
    auto an = [this](auto* quelle, auto signal, void (TORV_Formular::*handler)()) {
        connect(quelle, signal, this,
                [this, handler] { schuetzen([this, handler] { (this->*handler)(); }); });
    };
    an(m_ui->SpeedButtonNeu, &QToolButton::clicked, &TORV_Formular::NeuClick);
    an(m_ui->Neu, &QAction::triggered, &TORV_Formular::NeuClick);
    an(m_ui->SpeedButtonOeffnen, &QToolButton::clicked, &TORV_Formular::OeffnenClick);
    an(m_ui->Oeffnen, &QAction::triggered, &TORV_Formular::OeffnenClick);
    an(m_ui->SpeedButtonSpeichern, &QToolButton::clicked, &TORV_Formular::SpeichernClick);
    an(m_ui->Speichern, &QAction::triggered, &TORV_Formular::SpeichernClick);
    an(m_ui->SpeedButtonSpeichernUnter, &QToolButton::clicked, &TORV_Formular::SpeichernUnterClick);
    an(m_ui->SpeichernUnter, &QAction::triggered, &TORV_Formular::SpeichernUnterClick);
    an(m_ui->SpeedButtonLoeschen, &QToolButton::clicked, &TORV_Formular::LoeschenClick);
    an(m_ui->Loeschen, &QAction::triggered, &TORV_Formular::LoeschenClick);
    an(m_ui->SpeedButtonSummeGesamt, &QToolButton::clicked,
       &TORV_Formular::SpeedButtonSummeGesamtClick);
    an(m_ui->Summegesamt, &QAction::triggered, &TORV_Formular::SpeedButtonSummeGesamtClick);
    an(m_ui->SpeedButtonBeenden, &QToolButton::clicked, &TORV_Formular::BeendenClick);
    an(m_ui->Beenden, &QAction::triggered, &TORV_Formular::BeendenClick);
    // Qt flips a checkable item's mark before the handler runs; the handlers flip it
    // themselves, so the automatic flip is taken back first.
    auto option = [this](QAction* a, void (TORV_Formular::*handler)()) {
        connect(a, &QAction::triggered, this, [this, a, handler] {
            // Example: the item is marked, the click makes Qt unmark it, this line marks it again,
            // and the handler then unmarks it, so one click gives one change. setChecked raises
            // toggled but not triggered, so the slot does not call itself.
            a->setChecked(!a->isChecked());
            schuetzen([this, handler] { (this->*handler)(); });
        });
    };
    option(m_ui->Ikons, &TORV_Formular::IkonsClick);
    option(m_ui->Volltextsuche, &TORV_Formular::VolltextsucheClick);
    option(m_ui->StatusZeile, &TORV_Formular::StatusZeileClick);
    an(m_ui->SpeedButtonHilfe, &QToolButton::clicked, &TORV_Formular::SpeedButtonHilfeClick);
    an(m_ui->ORVHilfe, &QAction::triggered, &TORV_Formular::SpeedButtonHilfeClick);
    an(m_ui->SpeedButtonInfo, &QToolButton::clicked, &TORV_Formular::InfoClick);
    an(m_ui->Info, &QAction::triggered, &TORV_Formular::InfoClick);
    an(m_ui->Satz_Neu, &QPushButton::clicked, &TORV_Formular::Satz_NeuClick);
    an(m_ui->Satz_Speichern, &QPushButton::clicked, &TORV_Formular::Satz_SpeichernClick);
    an(m_ui->Satz_Loeschen, &QPushButton::clicked, &TORV_Formular::Satz_LoeschenClick);
    an(m_ui->ButtonSuche, &QPushButton::clicked, &TORV_Formular::ButtonSucheClick);
    an(m_ui->EditSuchText, &QLineEdit::textChanged, &TORV_Formular::EditSuchTextChange);
    // activated is raised by the user's choice only. Refilling the box in zeigeKategorien
    // therefore does not start another reading.
    an(m_ui->ComboBoxKategorie, &QComboBox::activated, &TORV_Formular::ComboBoxKategorieClick);
    // A paste cut to fit its field says so: the cut part would otherwise be lost unseen.
    static const QString feldNamen[] = {
        QStringLiteral("Kategorie"),  QStringLiteral("Objekt"),  QStringLiteral("Beschreibung"),
        QStringLiteral("Verwendung"), QStringLiteral("Zustand"), QStringLiteral("Lagerort"),
        QStringLiteral("Preis"),      QStringLiteral("Datum")};
    // The names are picked by field number, so their order must stay that of Feld, as in
    // feldWidget, formTexte and zeigeSatz.
    for (std::size_t f = 0; f < FeldAnzahl; ++f) {
        const auto melden = [this, name = feldNamen[f]](qsizetype passen, qsizetype eingefuegt) {
            const QLocale deutsch(QLocale::German, QLocale::Germany);
            // Numbers are written the German way whatever the system's locale: 80 of 1200
            // characters in Objekt reads "80 von 1.200 Zeichen passen in Objekt".
            setzeStatus(0, QStringLiteral(" Eingefügter Text gekürzt: %1 von %2 "
                                          "Zeichen passen in %3")
                               .arg(deutsch.toString(qlonglong(passen)),
                                    deutsch.toString(qlonglong(eingefuegt)), name));
        };
        // The two field classes each have a signal of this name, so the cast finds out which one
        // to connect. A widget of neither class is passed over.
        if (auto* feld = qobject_cast<EinzeilenFeld*>(feldWidget(Feld(f))))
            connect(feld, &EinzeilenFeld::eingefuegtGekuerzt, this, melden);
        else if (auto* text = qobject_cast<BeschreibungsFeld*>(feldWidget(Feld(f))))
            connect(text, &BeschreibungsFeld::eingefuegtGekuerzt, this, melden);
    }
    // Enter in the search field searches as the button does; Ctrl+F goes to the field.
    connect(m_ui->EditSuchText, &QLineEdit::returnPressed, this, [this] {
        // Follows the button's state: after a successful search the button is off until the text
        // changes, so pressing Enter again does not read the file a second time.
        if (m_ui->ButtonSuche->isEnabled())
            schuetzen([this] { ButtonSucheClick(); });
    });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        // Without an open file the field is disabled, and the view option can hide its panel; in
        // both cases the shortcut does nothing.
        if (!m_ui->EditSuchText->isEnabled() || !m_ui->PanelVolltextsuche->isVisible())
            return;
        m_ui->EditSuchText->setFocus(Qt::ShortcutFocusReason);
        m_ui->EditSuchText->selectAll();
    });
    // Any mouse click on the tree counts, on a node or beside one.
    m_ui->Baum->viewport()->installEventFilter(this);

    // The list raises its click whenever the user makes an entry current, by key or mouse;
    // a mouse click counts once it is released, also on the entry that is already current.
    connect(m_ui->ListBoxObjekt->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& neu) {
                // Three changes are left alone: one made by markiereEintrag, whose callers decide
                // themselves whether to show the record; one made by a mouse press, which the
                // clicked signal below handles on release, so that the record is not read twice;
                // and one that selects nothing new.
                if (m_programmAuswahl || m_mausGedrueckt || neu.isEmpty())
                    return;
                schuetzen([this] { ListBoxObjektClick(); });
            });
    // Also fires on the entry that is already current, so clicking it again loads the stored
    // record over whatever was typed into the form.
    connect(m_ui->ListBoxObjekt, &QListView::clicked, this,
            [this] { schuetzen([this] { ListBoxObjektClick(); }); });
    m_ui->ListBoxObjekt->viewport()->installEventFilter(this);
}

bool TORV_Formular::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (objekt == m_ui->Baum->viewport() && ereignis->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(ereignis)->button() == Qt::LeftButton) {
        // Let the tree finish its own handling of the click first.
        const bool erledigt = QMainWindow::eventFilter(objekt, ereignis);
        // Runs once the release event has been fully handled, when the tree's selection has
        // settled. By then this function has returned, so the handler needs a schuetzen of its
        // own.
        QMetaObject::invokeMethod(
            this, [this] { schuetzen([this] { BaumClick(); }); }, Qt::QueuedConnection);
        return erledigt;
    }
    // A filter sees an event before the widget does. The flag is thus already set when the view
    // changes its selection on the press, and already cleared when the view raises clicked on the
    // release.
    if (objekt == m_ui->ListBoxObjekt->viewport()) {
        if (ereignis->type() == QEvent::MouseButtonPress)
            m_mausGedrueckt = true;
        else if (ereignis->type() == QEvent::MouseButtonRelease)
            m_mausGedrueckt = false;
    }
    // The widget that got the press also receives the release when the pointer has left it, for
    // instance while marking text. The position test leaves out a release that lands outside the
    // field.
    if (objekt == m_ui->EditSuchText && ereignis->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(ereignis)->button() == Qt::LeftButton &&
        m_ui->EditSuchText->rect().contains(
            static_cast<QMouseEvent*>(ereignis)->position().toPoint())) {
        schuetzen([this] { ButtonSucheClick(); });
    }
    return QMainWindow::eventFilter(objekt, ereignis);
}

void TORV_Formular::schuetzen(const std::function<void()>& handler) {
    // bad_alloc derives from std::exception and must be caught before it. A handler that throws
    // stops at that point and what it had done stays done, which is why handlers set their success
    // status last.
    try {
        handler();
    } catch (const OrvFehler& e) {
        m_dialoge->anwendungsFehler(fehlerboxText(e.meldung()));
    } catch (const std::bad_alloc&) {
        m_dialoge->anwendungsFehler(fehlerboxText(QStringLiteral("Zu wenig Arbeitsspeicher")));
    } catch (const std::exception& e) {
        m_dialoge->anwendungsFehler(fehlerboxText(QString::fromLocal8Bit(e.what())));
    }
}

QString TORV_Formular::statusText(int panel) const {
    return m_ui->StatusBar->text(panel);
}

void TORV_Formular::setzeStatus(int panel, const QString& text) {
    m_ui->StatusBar->setzeText(panel, text);
}

// ---- start, command switching, form reset ---------------------------------------------------

void TORV_Formular::FormCreate() {
    const QString ordner = desktop::dialogOrdner(QCoreApplication::applicationDirPath());
    OpenDialog->setDirectory(ordner);
    SaveDialog->setDirectory(ordner);
    setzeStatus(0, QStringLiteral(" Programm gestartet"));
    setzeStatus(1, QStringLiteral(" keine Datei gewählt"));
    // The locale's time separator, taken from its own time format.
    QString trenner = QStringLiteral(":");
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    // Takes the first character after the run of h: "HH:mm" gives ":" and "HH.mm" gives ".". If
    // the format has no h, the index is -1, the loop is not entered and the colon stays.
    for (qsizetype i = h + 1; h >= 0 && i < format.size(); ++i) {
        if (format.at(i).toLower() != QLatin1Char('h')) {
            trenner = format.at(i);
            break;
        }
    }
    const QTime jetzt = QTime::currentTime();
    // Both %1 take the same separator, so with "." a start at five past nine reads "09.05.00". The
    // text is set once and is not a running clock.
    setzeStatus(2, QStringLiteral(" StartZeit: ") +
                       jetzt.toString(QStringLiteral("hh%1mm%1ss").arg(trenner)));
    DateiBefehleFreigeben(false);
}

void TORV_Formular::DateiBefehleFreigeben(bool on) {
    m_ui->Baum->setEnabled(on);
    const QList<QAction*> menue = m_ui->Datei->actions();
    // Positions count from 0 over all actions of the menu, separators included. Whoever inserts,
    // removes or moves an entry in the form must adjust these numbers, and the menu needs at least
    // eight actions.
    for (int position : {2, 3, 5, 7})
        menue.at(position)->setEnabled(on);
    for (QToolButton* b : {m_ui->SpeedButtonSpeichern, m_ui->SpeedButtonSpeichernUnter,
                           m_ui->SpeedButtonLoeschen, m_ui->SpeedButtonSummeGesamt})
        b->setEnabled(on);
    // The extras need a file as the file commands do.
    m_extras->freigeben(on);
    m_ui->EditSuchText->setEnabled(on);
    // Runs when switching on as well as off, so each successful DateiEinlesen replaces what stands
    // in the form. Code that wants to keep typed text calls formTexte first and zeigeSatz
    // afterwards.
    FelderZuruecksetzen();
}

void TORV_Formular::FelderZuruecksetzen() {
    // The field names are set as ordinary text, not as Qt placeholders, so formTexte returns them
    // like any other content.
    m_ui->Kategorie->setText(QStringLiteral("Kategorie"));
    m_ui->Objekt->setText(QStringLiteral("Objekt"));
    m_ui->Beschreibung->zeigeGespeichert(QStringLiteral("Beschreibung"));
    m_ui->Verwendung->setText(QStringLiteral("Verwendung"));
    m_ui->Zustand->setText(QStringLiteral("Zustand"));
    m_ui->LagerOrt->setText(QStringLiteral("Lagerort"));
    m_ui->Preis->setText(QStringLiteral("Preis"));
    m_ui->Datum->setText(QStringLiteral("Datum"));
}

void TORV_Formular::setzeSatzKnoepfe(bool neu, bool speichern, bool loeschen) {
    // After a full reading only Satz_Neu is on, and after a failed one none of the three.
    // ListBoxObjektClick switches the other two on once a record is shown.
    m_ui->Satz_Neu->setEnabled(neu);
    m_ui->Satz_Speichern->setEnabled(speichern);
    m_ui->Satz_Loeschen->setEnabled(loeschen);
}

// ---- catalogue ---------------------------------------------------------------------------

void TORV_Formular::KategorienZuruecksetzen() {
    m_ui->ComboBoxKategorie->clear();
    m_ui->ComboBoxKategorie->addItem(Alles);
    // Adding the first entry to an empty box makes it current and shows its text, so the edit line
    // is blanked after the entry and not before.
    m_ui->ComboBoxKategorie->setEditText(QString());
}

void TORV_Formular::zeigeKategorien() {
    m_ui->ComboBoxKategorie->clear();
    m_ui->ComboBoxKategorie->addItems(m_kartei.kombiEintraege());
    m_ui->ComboBoxKategorie->setEditText(QString());
}

void TORV_Formular::DateiEinlesen(const QString& Auswahl, bool Suche) {
    // The flag can only tell a search from a category; a listing by storage place needs the other
    // overload.
    DateiEinlesen(Auswahl, Suche ? Auswahlart::Suche : Auswahlart::Kategorie);
}

void TORV_Formular::DateiEinlesen(const QString& Auswahl, Auswahlart art) {
    // On success the file has been read, the form is reset and no record can be saved or deleted
    // until one is chosen. On failure the exception goes on to the caller, so whatever the caller
    // does after this call, such as reporting success, does not happen.
    const Warten warten;
    KategorienZuruecksetzen();
    // A place is no category: the panel says which it is.
    m_ui->PanelOverKategorie->setText(
        art == Auswahlart::Lagerort ? QStringLiteral("Lagerort: ") + Auswahl : Auswahl);
    // May be called in the middle of the reading, while the waiting state is on; the pause lifts
    // it for as long as the message is open.
    const auto warnung = [this](const QString& text) {
        const Warten::Pause pause;
        m_dialoge->information(text);
    };
    try {
        m_kartei.einlesen(Auswahl, art, warnung);
    } catch (...) {
        zeigeKategorien(); // what was read up to the error
        // Nothing writes into a file that could not be read whole (the Extras can repair it).
        setzeSatzKnoepfe(false, false, false);
        // The total of the listing before would stand beside a list it is not the total of.
        zeigeSumme(QStringLiteral("gesamt:"));
        throw;
    }
    zeigeKategorien();
    // Reached only after a complete reading. After a failed one the file commands keep the state
    // they had before, which is why dateiErsetzt switches them off itself.
    DateiBefehleFreigeben(true);
    zeigeSumme(summenText(m_kartei.summeHundertstel(), QLocale::system()));
    setzeSatzKnoepfe(true, false, false);
    // With 12 records and a category count of 5 the panel ends in "[Sätze:12, Kategorien:4]".
    setzeStatus(1, QStringLiteral(" Datei: ") + m_kartei.dateiName() + QStringLiteral(" [Sätze:") +
                       QString::number(AnzahlSaetze()) + QStringLiteral(", Kategorien:") +
                       QString::number(AnzahlKategorien() - 1) + QLatin1Char(']'));
}

void TORV_Formular::zeigeSumme(const QString& text) {
    // A large total does not fit the button beside its picture: the narrow face keeps it whole.
    QFont schrift = font();
    // Example: a button 120 pixels wide with a 24 pixel picture leaves 120 - 24 - 14 = 82, so a
    // text of 95 pixels gets the narrow face. The font starts from the window's own each time, so
    // a smaller total later returns to the normal face.
    const int platz = m_ui->SpeedButtonSummeGesamt->width() -
                      m_ui->SpeedButtonSummeGesamt->iconSize().width() - 14;
    if (QFontMetrics(schrift).horizontalAdvance(text) > platz) {
        schrift.setFamily(QStringLiteral("Liberation Sans Narrow"));
        schrift.setStretch(QFont::Condensed);
    }
    m_ui->SpeedButtonSummeGesamt->setFont(schrift);
    m_ui->SpeedButtonSummeGesamt->setText(text);
}

int TORV_Formular::aktuelleZeile() const {
    // Gives -1 when nothing is selected, and callers pass that on to satzNummerIn without a check
    // of their own.
    const QModelIndexList gewaehlt = m_ui->ListBoxObjekt->selectionModel()->selectedRows();
    return gewaehlt.isEmpty() ? -1 : gewaehlt.constFirst().row();
}

std::optional<int> TORV_Formular::SatzNummer() {
    const int zeile = aktuelleZeile();
    // Either returns a number or throws, so callers dereference the result at once. The row goes
    // into the message, counted from 0.
    const std::optional<std::uint32_t> nummer = m_kartei.satzNummerIn(zeile);
    if (!nummer)
        throw OrvFehler(
            QStringLiteral("Der Index der Liste überschreitet das Maximum (%1)").arg(zeile));
    return int(*nummer);
}

void TORV_Formular::SpeedButtonSummeGesamtClick() {
    DateiEinlesen(Alles, false);
}

void TORV_Formular::markiereEintrag(int zeile) {
    // The selection signal comes during setCurrentIndex, so the flag has to be set around that
    // call. The record form is not filled here; a caller that wants the record shown calls
    // ListBoxObjektClick next.
    m_programmAuswahl = true;
    const QModelIndex i = m_listenModell->index(zeile);
    m_ui->ListBoxObjekt->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    m_ui->ListBoxObjekt->scrollTo(i);
    m_programmAuswahl = false;
}

// ---- file commands -------------------------------------------------------------------------

void TORV_Formular::DateiAnlegen() {
    // Creates the file under the name the session already holds, so the caller must have called
    // waehlen first.
    m_kartei.anlegen(m_kartei.dateiName());
    DateiEinlesen(Alles, false);
    setzeStatus(0, QStringLiteral(" Datei erzeugt"));
}

void TORV_Formular::dateiGeoeffnet(const QString& pfad) {
    m_kartei.waehlen(pfad);
    DateiEinlesen(Alles, false);
    setzeStatus(0, QStringLiteral(" Datei geöffnet"));
}

void TORV_Formular::NeuClick() {
    // Asks with the opening dialog, since an existing file is a valid answer too. Such a file is
    // not overwritten: after a yes it is opened as it stands, and after a no nothing changes.
    const std::optional<QString> p = gewaehlt(m_dialoge->dateiOeffnen());
    if (!p) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
    } else if (keineDatei(*p)) {
        return;
    } else if (!Kartei::existiert(*p)) {
        m_kartei.waehlen(*p);
        DateiAnlegen();
    } else if (m_dialoge->frage(QStringLiteral("Datei existiert bereits!\n\nSoll Datei: ") + *p +
                                QStringLiteral(" bearbeitet werden?"))) {
        dateiGeoeffnet(*p);
    } else {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
    }
}

void TORV_Formular::OeffnenClick() {
    oeffnePfad(gewaehlt(m_dialoge->dateiOeffnen()));
}

void TORV_Formular::oeffnen(const QString& pfad) {
    // For callers that do not come through a connected signal; OeffnenClick is already wrapped by
    // its connection and calls oeffnePfad directly.
    schuetzen([this, pfad] { oeffnePfad(pfad); });
}

bool TORV_Formular::keineDatei(const QString& pfad) {
    const QString warum = Kartei::keineDatei(pfad);
    if (warum.isEmpty())
        return false;
    // The reason and the status are shown here, so a caller that gets true simply returns.
    m_dialoge->fehler(warum);
    setzeStatus(0, QStringLiteral(" nicht geöffnet"));
    return true;
}

void TORV_Formular::oeffnePfad(const std::optional<QString>& p) {
    // An empty value means that the dialog was cancelled. A file that does not exist is chosen and
    // created only after the question, so a no leaves the session on its present file.
    if (!p) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
    } else if (keineDatei(*p)) {
        return;
    } else if (Kartei::existiert(*p)) {
        dateiGeoeffnet(*p);
    } else if (m_dialoge->frage(QStringLiteral("Datei existiert nicht!\n\nSoll Datei: ") + *p +
                                QStringLiteral(" erzeugt werden?"))) {
        m_kartei.waehlen(*p);
        DateiAnlegen();
    } else {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
    }
}

void TORV_Formular::SpeichernClick() {
    const QString& name = m_kartei.dateiName();
    FortschrittsAnzeige anzeige(this, QStringLiteral("Datei wird verdichtet ..."));
    // Records go into the file when they are written, not here; this step removes those marked as
    // deleted. An empty result returns early, without reading the file again.
    const Kartei::Verdichtung v = m_kartei.verdichten(anzeige.melden());
    anzeige.schliessen();
    if (v == Kartei::Verdichtung::Leer) {
        m_dialoge->information(QStringLiteral("Datei ") + name + QStringLiteral(" ist leer!"));
        setzeStatus(0, QStringLiteral(" leer gespeichert"));
        return;
    }
    m_dialoge->information(
        QStringLiteral("Aus Datei ") + name +
        QStringLiteral("\n wurden die als gelöscht markierten Datensätze entfernt."));
    DateiEinlesen(Alles, false);
    setzeStatus(0, QStringLiteral(" Datei gespeichert"));
}

void TORV_Formular::SpeichernUnterClick() {
    const std::optional<QString> q = gewaehlt(m_dialoge->dateiSpeichern(m_kartei.dateiName()));
    if (!q) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    // Asked here because the file dialog's own question is switched off. A no ends the command
    // before anything is copied.
    if (Kartei::existiert(*q) &&
        !m_dialoge->frage(QStringLiteral("Datei ") + *q + QStringLiteral(" existiert bereits!\n") +
                          QStringLiteral(" Soll Datei überschrieben werden?"))) {
        setzeStatus(0, QStringLiteral(" nicht überschrieben"));
        return;
    }
    FortschrittsAnzeige anzeige(this, QStringLiteral("Datei wird kopiert ..."));
    const bool ok = m_kartei.kopieren(*q, anzeige.melden());
    anzeige.schliessen();
    kopieGemeldet(*q, ok);
}

void TORV_Formular::kopieGemeldet(const QString& ziel, bool ok) {
    if (ok) {
        m_dialoge->information(QStringLiteral("Datei unter ") + ziel +
                               QStringLiteral("\n gespeichert!"));
        setzeStatus(0, QStringLiteral(" gespeichert unter"));
    } else {
        m_dialoge->information(
            QStringLiteral("Datei ") + ziel +
            QStringLiteral("\n konnte nicht gespeichert werden!\n Prüfe Verzeichnis / Datei!"));
        setzeStatus(0, QStringLiteral(" nicht gespeichert"));
    }
}

void TORV_Formular::LoeschenClick() {
    // A copy rather than a reference, because the messages after the deletion still need the name.
    const QString name = m_kartei.dateiName();
    if (!m_dialoge->frage(QStringLiteral("Soll Datei ") + name +
                          QStringLiteral("\n wirklich gelöscht werden?"))) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    // The copies stay where they are; looked up before, while the file still names them.
    const std::vector<sicherungen::Kopie> kopien = m_kartei.kopien();
    if (!m_kartei.dateiLoeschen()) {
        m_dialoge->information(QStringLiteral("Datei ") + name +
                               QStringLiteral("\n konnte nicht gelöscht werden!"));
        return;
    }
    // Goes back to the state without a file only once the deletion has succeeded; a failed one
    // returns above with the listing untouched.
    DateiBefehleFreigeben(false);
    KategorienZuruecksetzen();
    setzeSatzKnoepfe(false, false, false);
    setzeStatus(0, QStringLiteral(" Datei gelöscht"));
    setzeStatus(1, QStringLiteral(" keine Datei gewählt"));
    m_dialoge->information(QStringLiteral("Datei ") + name + QStringLiteral("\n gelöscht!"));
    if (!kopien.empty()) {
        // Each folder is named once, in the order it is first met: three copies in two folders
        // give "3 Sicherungen" and two lines.
        QStringList ordner;
        for (const sicherungen::Kopie& k : kopien) {
            const QString o = QFileInfo(k.pfad).absolutePath();
            if (!ordner.contains(o))
                ordner << o;
        }
        m_dialoge->information(QStringLiteral("Die Sicherungen der Datei bleiben erhalten (") +
                               (kopien.size() == 1
                                    ? QStringLiteral("1 Sicherung")
                                    : QStringLiteral("%1 Sicherungen").arg(kopien.size())) +
                               QStringLiteral(") in:\n") + ordner.join(QLatin1Char('\n')));
    }
}

// ---- record form ---------------------------------------------------------------------------

SatzTexte TORV_Formular::formTexte() const {
    // The order is that of Feld, and zeigeSatz writes the same positions back, so a new or moved
    // field must change in both. The description goes through zumSpeichern here and
    // zeigeGespeichert there instead of plain text calls.
    return {m_ui->Kategorie->text(),  m_ui->Objekt->text(),  m_ui->Beschreibung->zumSpeichern(),
            m_ui->Verwendung->text(), m_ui->Zustand->text(), m_ui->LagerOrt->text(),
            m_ui->Preis->text(),      m_ui->Datum->text()};
}

QWidget* TORV_Formular::feldWidget(Feld feld) const {
    QWidget* const felder[] = {m_ui->Kategorie,  m_ui->Objekt,  m_ui->Beschreibung,
                               m_ui->Verwendung, m_ui->Zustand, m_ui->LagerOrt,
                               m_ui->Preis,      m_ui->Datum};
    return felder[std::size_t(feld)];
}

void TORV_Formular::zeigeSatz(const SatzTexte& t) {
    m_ui->Kategorie->setText(t[0]);
    m_ui->Objekt->setText(t[1]);
    m_ui->Beschreibung->zeigeGespeichert(t[2]);
    m_ui->Verwendung->setText(t[3]);
    m_ui->Zustand->setText(t[4]);
    m_ui->LagerOrt->setText(t[5]);
    m_ui->Preis->setText(t[6]);
    m_ui->Datum->setText(t[7]);
}

void TORV_Formular::ListBoxObjektClick() {
    // Throws through SatzNummer if no record belongs to the selected row, and the form then keeps
    // its content.
    zeigeSatz(m_kartei.satzLesen(*SatzNummer()));
    // After a failed reading a record can still be looked at but neither saved nor deleted.
    // Satz_Neu is not touched, as DateiEinlesen has already set it.
    const bool schreibbar = !m_kartei.lesungGescheitert();
    m_ui->Satz_Speichern->setEnabled(schreibbar);
    m_ui->Satz_Loeschen->setEnabled(schreibbar);
    setzeStatus(0, QStringLiteral(" Satz angezeigt"));
}

bool TORV_Formular::SatzSchreiben(QChar Modus) {
    // Fetched before anything else, since the readings below reset the fields. The result tells
    // the caller whether to show the selected record next; false means that the typed text must
    // stay. Any mode other than 'N' overwrites the selected record.
    const SatzTexte form = formTexte();
    if (const QString status = Kartei::pruefen(form); !status.isEmpty())
        return abgelehnt(form, status);
    const bool neu = Modus == QLatin1Char('N');
    if (neu) {
        m_kartei.anhaengen(form, QDate::currentDate());
    } else if (m_kartei.schreibenUeber(*SatzNummer(), form, QDate::currentDate()) ==
               Kartei::Schreiben::DateiGeaendert) {
        // The list is read anew, and what the user typed stays on the form to be saved again.
        dateiGeaendert(QStringLiteral(" nicht gespeichert"));
        zeigeSatz(form);
        return false;
    }
    // Row numbers can change with the reading that follows, so the record is remembered by its own
    // number.
    const std::int64_t geschrieben = m_kartei.letzterSchritt()->nummer;
    DateiEinlesen(Alles, false);
    // The written record's own entry becomes current, not another of the same object name,
    // so that the next command acts on the record the user chose.
    if (const std::vector<int> z = m_kartei.zeilenMitObjekt(form[std::size_t(Feld::Objekt)]);
        !z.empty()) {
        // Example: the object name stands in rows 3, 7 and 9 and the written record is in row 7,
        // so row 7 is marked. If none of the rows holds that record, the last one is taken.
        const auto eigene = std::find_if(z.begin(), z.end(), [&](int zeile) {
            return m_kartei.satzNummerIn(zeile) == std::optional<std::uint32_t>(geschrieben);
        });
        markiereEintrag(eigene != z.end() ? *eigene : z.back());
    }
    setzeStatus(0,
                neu ? QStringLiteral(" Satz neu eingefügt") : QStringLiteral(" Satz gespeichert"));
    return true;
}

bool TORV_Formular::abgelehnt(const SatzTexte& form, const QString& status) {
    setzeStatus(0, status);
    // A text the file cannot hold: the form stays as typed, with the field to mend focused,
    // and no display step follows.
    const auto n = Kartei::nichtSpeicherbar(form);
    // Any other rejection returns true, and the caller then shows the selected record again in
    // place of the typed text. Comparing the status makes sure that the field found is the one the
    // message speaks of.
    if (!n || n->status != status)
        return true;
    feldWidget(n->feld)->setFocus(Qt::OtherFocusReason);
    return false;
}

void TORV_Formular::dateiGeaendert(const QString& status) {
    // Resets the form, so a caller that wants the typed text back has to set it again, as
    // SatzSchreiben does. The message comes last because it says that the list has been read
    // again.
    DateiEinlesen(Alles, false);
    setzeStatus(0, status);
    m_dialoge->information(QStringLiteral("Die Datei ") + m_kartei.dateiName() +
                           QStringLiteral(" wurde inzwischen von einem anderen Programm "
                                          "verändert.\n") +
                           QStringLiteral("Der Satz wurde nicht geschrieben, die Liste ist neu "
                                          "eingelesen."));
}

void TORV_Formular::Satz_NeuClick() {
    if (SatzSchreiben(QLatin1Char('N')))
        ListBoxObjektClick();
}

void TORV_Formular::Satz_SpeichernClick() {
    if (SatzSchreiben(QLatin1Char('S')))
        ListBoxObjektClick();
}

void TORV_Formular::Satz_LoeschenClick() {
    if (!m_dialoge->frage(QStringLiteral("Soll der selektierte Satz wirklich gelöscht werden?"))) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    if (m_kartei.loeschenMarkieren(*SatzNummer()) == Kartei::Schreiben::DateiGeaendert) {
        dateiGeaendert(QStringLiteral(" nicht gelöscht"));
        return;
    }
    // The new reading leaves saving and deleting off, so a second deletion needs a fresh choice in
    // the list.
    DateiEinlesen(Alles, false);
    setzeStatus(0, QStringLiteral(" Satz gelöscht"));
}

// ---- navigation ----------------------------------------------------------------------------

void TORV_Formular::ComboBoxKategorieClick() {
    // currentText returns a copy, which outlives the clearing of the box at the start of the
    // reading. The box is blank afterwards, and the choice stands in PanelOverKategorie.
    DateiEinlesen(m_ui->ComboBoxKategorie->currentText(), false);
    setzeStatus(0, QStringLiteral(" Kategorie gewählt"));
}

void TORV_Formular::EditSuchTextChange() {
    // An emptied field switches the button off and leaves the status as it was.
    m_ui->ButtonSuche->setEnabled(!m_ui->EditSuchText->text().isEmpty());
    if (m_ui->ButtonSuche->isEnabled())
        setzeStatus(0, QStringLiteral(" SuchText geändert"));
}

void TORV_Formular::ButtonSucheClick() {
    DateiEinlesen(m_ui->EditSuchText->text(), true);
    // Disabling the focused button would pass the focus on to the record form.
    if (m_ui->ButtonSuche->hasFocus())
        m_ui->EditSuchText->setFocus(Qt::OtherFocusReason);
    // Set only after a successful reading, so a search that failed can be repeated without
    // changing the text.
    m_ui->ButtonSuche->setEnabled(false);
    setzeStatus(0, QStringLiteral(" Suche gewählt"));
}

void TORV_Formular::BaumClick() {
    // With no records listed, everything is read first. The tree's selection is fetched after
    // that, so no index from before the reading is used.
    if (AnzahlSaetze() == 0)
        DateiEinlesen(Alles, false);
    const QModelIndexList gewaehlt = m_ui->Baum->selectionModel()->selectedIndexes();
    if (AnzahlKnoten() == 0 || gewaehlt.isEmpty())
        return;
    const QString text = gewaehlt.constFirst().data().toString();
    // Several records may carry the same object name. Each is marked and shown in turn, so with
    // rows 3 and 7 the form ends up on row 7.
    for (const int zeile : m_kartei.zeilenMitObjekt(text)) {
        markiereEintrag(zeile);
        ListBoxObjektClick();
    }
}

// ---- view options, end, help, info ---------------------------------------------------------

void TORV_Formular::IkonsClick() {
    // Panel and menu mark are flipped separately and agree only if they start out in step.
    // isVisible() is also false while the window itself is hidden, so the option handlers expect a
    // shown window.
    m_ui->ButtonPanel->setVisible(!m_ui->ButtonPanel->isVisible());
    m_ui->Ikons->setChecked(!m_ui->Ikons->isChecked());
}

void TORV_Formular::VolltextsucheClick() {
    m_ui->PanelVolltextsuche->setVisible(!m_ui->PanelVolltextsuche->isVisible());
    m_ui->Volltextsuche->setChecked(!m_ui->Volltextsuche->isChecked());
}

void TORV_Formular::StatusZeileClick() {
    m_ui->StatusBar->setVisible(!m_ui->StatusBar->isVisible());
    m_ui->StatusZeile->setChecked(!m_ui->StatusZeile->isChecked());
}

void TORV_Formular::FormClose(int& Action) {
    // Only the value 2 ends the program here; closeEvent passes 1 and calls quit itself.
    if (Action == 2)
        QCoreApplication::quit();
}

void TORV_Formular::BeendenClick() {
    kopieAbschliessen();
    int Action = 2;
    FormClose(Action);
}

void TORV_Formular::kopieAbschliessen() {
    // Both ways of ending come through here, so a day's copy still being flushed is completed
    // before the program ends. With nothing outstanding it returns at once, and a repeated call
    // does no harm.
    if (!m_kartei.kopieAusstehend())
        return;
    const Warten warten;
    // closeEvent does not run through schuetzen, so the session's error is caught and shown here,
    // and the program goes on ending.
    try {
        m_kartei.kopieVollenden();
    } catch (const OrvFehler& e) {
        const Warten::Pause pause;
        m_dialoge->fehler(e.meldung());
    }
}

void TORV_Formular::closeEvent(QCloseEvent* ereignis) {
    kopieAbschliessen();
    int Action = 1;
    FormClose(Action);
    // Closing is not refused, even if completing the copy has reported an error.
    ereignis->accept();
    QCoreApplication::quit();
}

void TORV_Formular::SpeedButtonHilfeClick() {
    const Warten warten; // a viewer takes a moment to start
    // m_aktuellerOrdner follows the last file chosen in a dialog. The two macros come from the
    // build and must be string literals.
    if (!desktop::hilfeZeigen({m_aktuellerOrdner, QStringLiteral(ORV_HANDBUCH_ORDNER),
                               QStringLiteral(ORV_HANDBUCH_HTML), m_startOrdner})) {
        const Warten::Pause pause;
        m_dialoge->fehler(QStringLiteral("Fehler beim Anzeigen Hilfe ORV"));
    }
}

// ---- what the Extras menu's features may ask of the window ----------------------------------

Kartei& TORV_Formular::kartei() {
    return m_kartei;
}

QWidget* TORV_Formular::fenster() {
    return this;
}

void TORV_Formular::ausfuehren(const std::function<void()>& befehl) {
    // Gives commands from the Extras the same error messages as the window's own handlers.
    schuetzen(befehl);
}

void TORV_Formular::setzeStatus(const QString& text) {
    setzeStatus(0, text);
}

void TORV_Formular::auflisten(const QString& auswahl, Auswahlart art) {
    DateiEinlesen(auswahl, art);
}

void TORV_Formular::satzZeigen(std::uint32_t nummer, const QString& status) {
    // Reads everything, because the record may not be in the present listing if that shows one
    // category or a search.
    DateiEinlesen(Alles, false);
    for (int z = 0; z < int(AnzahlSaetze()); ++z) {
        if (m_kartei.satzNummerIn(z) == nummer) {
            markiereEintrag(z);
            ListBoxObjektClick();
        }
    }
    // Set last, since ListBoxObjektClick writes its own status. If the record is not found, only
    // the status appears.
    setzeStatus(0, status);
}

void TORV_Formular::mehrereGeschrieben(const std::vector<std::uint32_t>& geaendert) {
    // A change made elsewhere is no reason to throw away what the user typed here: the form
    // and its record stay, unless that record itself was changed, which the form then gives
    // up as on every rescan.
    // The session has read the file anew already, and the list lost its entry with it: the
    // form's record is the one the session keeps for the form's next write.
    std::optional<std::uint32_t> gezeigt;
    // An enabled save button means that a record stands in the form. This has to be asked before
    // DateiEinlesen, which switches the button off.
    if (const auto v = m_kartei.vorlage(); v && m_ui->Satz_Speichern->isEnabled())
        gezeigt = std::uint32_t(v->nummer);
    const SatzTexte form = formTexte();
    const Kartei::Auswahl auswahl = m_kartei.auswahl();
    // Repeats the listing the user had, a category, search or storage place, instead of going back
    // to all records.
    DateiEinlesen(auswahl.text, auswahl.art);
    if (gezeigt) {
        // The search needs the numbers in ascending order. With 4, 9 and 17 changed, a form on
        // record 9 stays reset, while one on record 12 gets its typed text back below.
        if (std::binary_search(geaendert.begin(), geaendert.end(), *gezeigt))
            return;
        int zeile = -1;
        for (int z = 0; z < int(AnzahlSaetze()) && zeile < 0; ++z)
            if (m_kartei.satzNummerIn(z) == gezeigt)
                zeile = z;
        // The record is no longer in this listing, so the form stays reset like after any reading.
        if (zeile < 0)
            return;
        // Marked without ListBoxObjektClick, which would load the stored record over the typed
        // text. The two buttons it would have set are therefore set here.
        markiereEintrag(zeile);
        const bool schreibbar = !m_kartei.lesungGescheitert();
        m_ui->Satz_Speichern->setEnabled(schreibbar);
        m_ui->Satz_Loeschen->setEnabled(schreibbar);
    }
    zeigeSatz(form);
}

void TORV_Formular::satzGeschrieben(std::uint32_t nummer, const TSatz& vorher,
                                    const TSatz& nachher) {
    // Does nothing unless the written record is the one in the form. With no row selected or no
    // number found, the comparison is unequal and the form is left alone.
    if (!m_ui->Satz_Speichern->isEnabled() || m_kartei.satzNummerIn(aktuelleZeile()) != nummer)
        return;
    // Only the fields the write changed: what the user typed into the others stays.
    for (std::size_t i = 0; i < FeldAnzahl; ++i) {
        const Feld feld = Feld(i);
        // Example: the write turned Zustand from "gut" into "defekt" and left Preis as it was.
        // Zustand is updated, and a price being typed stays.
        const QString neu = feldText(nachher, feld);
        if (neu == feldText(vorher, feld))
            continue;
        // The description has its own way of showing stored text. The cast requires the widgets of
        // all the other fields to be derived from QLineEdit.
        if (feld == Feld::Beschreibung)
            m_ui->Beschreibung->zeigeGespeichert(neu);
        else
            static_cast<QLineEdit*>(feldWidget(feld))->setText(neu);
    }
}

void TORV_Formular::dateiErsetzt() {
    // From the state without a file, as at the start, so that a scan that fails leaves exactly
    // what a failed open leaves: nothing offered that needs a whole reading, no stale counts.
    DateiBefehleFreigeben(false);
    setzeSatzKnoepfe(false, false, false);
    zeigeSumme(QStringLiteral("gesamt:"));
    setzeStatus(1, QStringLiteral(" keine Datei gewählt"));
    // A complete reading switches the file commands on again and fills in the counts and the
    // total.
    DateiEinlesen(Alles, false);
}

void TORV_Formular::verdichten() {
    // Not wrapped in schuetzen here, so an error reaches the caller; a feature that wants the
    // usual message runs the call through ausfuehren.
    SpeichernClick();
}

std::optional<QString> TORV_Formular::gewaehlt(const std::optional<QString>& pfad) {
    // Passes the path through unchanged and remembers its folder, where the help is looked for as
    // well. A cancelled dialog leaves the remembered folder alone.
    if (pfad)
        m_aktuellerOrdner = QFileInfo(*pfad).absolutePath();
    return pfad;
}

void TORV_Formular::InfoClick() {
    m_InfoForm->zeigen();
}
