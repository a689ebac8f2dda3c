#include "TORV_Formular.h"

#include "Anwendung.h"
#include "FormFelder.h"
#include "QtDialoge.h"
#include "StatusLeiste.h"
#include "TInfoForm.h"
#include "catalogue/Preis.h"
#include "datafile/DateiBefehle.h"
#include "datafile/EAFehler.h"
#include "editing/KatalogModelle.h"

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
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTime>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <exception>

// The pictures live in the GUI library; a static library's resources must be registered.
static void ressourcenLaden() {
    Q_INIT_RESOURCE(orv);
}

namespace {

constexpr int ClientBreite = 754;
constexpr int ClientHoehe = 532;

const QString Alles = QStringLiteral("Alles");

// The busy cursor for as long as the program works; a message shown meanwhile pauses it.
struct Warten {
    Warten() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Warten() { QApplication::restoreOverrideCursor(); }
    Warten(const Warten&) = delete;
    Warten& operator=(const Warten&) = delete;
    struct Pause {
        Pause() { QApplication::restoreOverrideCursor(); }
        ~Pause() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };
};

// A progress dialog for the long whole-file commands, shown only when they take a while, and
// the busy cursor meanwhile.
class Fortschritt {
public:
    Fortschritt(QWidget* eltern, const QString& text) : m_anzeige(eltern) {
        m_anzeige.setWindowTitle(Anwendung::titel());
        m_anzeige.setLabelText(text);
        m_anzeige.setCancelButton(nullptr);
        m_anzeige.setRange(0, 1000);
        m_anzeige.setWindowModality(Qt::WindowModal);
        m_anzeige.setMinimumDuration(500); // only large files are slow enough to need it
        m_anzeige.setAutoClose(false);
        m_anzeige.setAutoReset(false);
    }
    dateibefehle::Fortschritt melden() {
        return [this](std::int64_t fertig, std::int64_t gesamt) {
            if (gesamt > 0)
                m_anzeige.setValue(int(fertig * 1000 / gesamt));
        };
    }

private:
    QProgressDialog m_anzeige;
    Warten m_warten;
};

// List entries 13 pixels high, all alike, so the view never measures a million rows.
class ZeilenDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

QLabel* neuesPanel(QWidget* eltern, const char* name, const QString& text, const QRect& ort,
                   bool fett = false) {
    auto* p = new QLabel(text, eltern);
    p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setLineWidth(1);
    p->setAlignment(Qt::AlignCenter);
    p->setTextFormat(Qt::PlainText);
    p->setGeometry(ort);
    p->setAutoFillBackground(true);
    p->setFocusPolicy(Qt::NoFocus);
    if (fett) {
        QFont f = p->font();
        f.setBold(true);
        p->setFont(f);
    }
    return p;
}

void faerbe(QWidget* w, QPalette::ColorRole rolle, const QColor& farbe) {
    QPalette p = w->palette();
    p.setColor(rolle, farbe);
    w->setPalette(p);
}

QIcon bild(const QString& name, const QString& grau = {}) {
    QIcon icon(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!grau.isEmpty()) {
        const QPixmap g = QIcon(QStringLiteral(":/icons/%1.svg").arg(grau)).pixmap(16, 16);
        icon.addPixmap(g, QIcon::Disabled);
    }
    return icon;
}

// Gives each caption of a menu an access letter of its own, the first letter or digit of the
// caption (A to Z, 0 to 9) that no caption before it uses.
void zugriffsbuchstaben(const QList<QAction*>& aktionen) {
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
      m_dialoge(std::move(dialoge)) {
    ressourcenLaden();
    setObjectName(QStringLiteral("ORV_Formular"));
    setWindowTitle(QStringLiteral("   OrvalundSystem (ORV)"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/orv.svg")));
    baueFenster();
    baueMenue();
    if (!m_dialoge)
        m_dialoge = std::make_unique<QtDialoge>(this, OpenDialog, SaveDialog);
    verbinde();
    FormCreate();
    m_InfoForm = new TInfoForm(this);

    // Fixed size: the client area below the menu, centred on the screen.
    m_client->setFixedSize(ClientBreite, ClientHoehe);
    setFixedSize(ClientBreite, ClientHoehe + menuBar()->sizeHint().height());
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

TORV_Formular::~TORV_Formular() = default;

void TORV_Formular::baueFenster() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(m_client);
    QWidget* c = m_client;

    // Created in this order, so that where controls overlap the later one lies on top.
    StatusBar = new StatusLeiste(c);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(0, 506, ClientBreite, 26);
    StatusBar->setToolTip(QStringLiteral("StatusZeile"));

    ButtonPanel = neuesPanel(c, "ButtonPanel", {}, {0, 0, 753, 81});
    auto knopf = [&](const char* name, int links, const QString& hinweis, const QIcon& icon) {
        auto* b = new QToolButton(ButtonPanel);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(links, 8, 23, 22);
        b->setIcon(icon);
        b->setIconSize({16, 16});
        b->setToolTip(hinweis);
        b->setAccessibleName(hinweis);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    SpeedButtonNeu =
        knopf("SpeedButtonNeu", 8, QStringLiteral("Datei Neu"), bild(QStringLiteral("neu")));
    SpeedButtonOeffnen = knopf("SpeedButtonOeffnen", 40, QStringLiteral("Datei Öffnen..."),
                               bild(QStringLiteral("oeffnen")));
    SpeedButtonSpeichern = knopf("SpeedButtonSpeichern", 72, QStringLiteral("Datei Speichern"),
                                 bild(QStringLiteral("speichern")));
    SpeedButtonSpeichernUnter =
        knopf("SpeedButtonSpeichernUnter", 104, QStringLiteral("Datei Speichern unter..."),
              bild(QStringLiteral("diskette"), QStringLiteral("diskette_grau")));
    SpeedButtonLoeschen = knopf("SpeedButtonLoeschen", 136, QStringLiteral("Datei Löschen"),
                                bild(QStringLiteral("papierkorb")));
    SpeedButtonSummeGesamt = knopf("SpeedButtonSummeGesamt", 216, QString(),
                                   bild(QStringLiteral("summe"), QStringLiteral("summe_grau")));
    SpeedButtonSummeGesamt->setGeometry(216, 8, 143, 22);
    SpeedButtonSummeGesamt->setText(QStringLiteral("gesamt:"));
    SpeedButtonSummeGesamt->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButtonSummeGesamt->setToolTip(QString());
    SpeedButtonSummeGesamt->setAccessibleName(QString());
    SpeedButtonHilfe = knopf("SpeedButtonHilfe", 632, QStringLiteral("Hilfe ORV-Hilfe"),
                             bild(QStringLiteral("hilfe")));
    SpeedButtonInfo = knopf("SpeedButtonInfo", 664, QStringLiteral("Hilfe Info..."),
                            bild(QStringLiteral("info")));
    SpeedButtonBeenden = knopf("SpeedButtonBeenden", 720, QStringLiteral("Datei Beenden"),
                               bild(QStringLiteral("beenden")));
    auto strich = [&](const char* name, int links, const QString& text) {
        auto* l = new QLabel(text, ButtonPanel);
        l->setObjectName(QLatin1String(name));
        l->move(links, 56);
        l->adjustSize();
    };
    strich("LabelStrich1", 200, QStringLiteral("___"));
    strich("LabelStrich2", 408, QStringLiteral("______"));
    strich("LabelStrich3", 536, QStringLiteral("__"));

    ListBoxObjekt = new QListView(c);
    ListBoxObjekt->setObjectName(QStringLiteral("ListBoxObjekt"));
    ListBoxObjekt->setGeometry(216, 144, 193, 249);
    ListBoxObjekt->setAccessibleName(QStringLiteral("Auswahl Objekt"));
    ListBoxObjekt->setUniformItemSizes(true);
    ListBoxObjekt->setTextElideMode(Qt::ElideNone);
    ListBoxObjekt->setWordWrap(false);
    ListBoxObjekt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxObjekt->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBoxObjekt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBoxObjekt->setItemDelegate(new ZeilenDelegate(ListBoxObjekt));
    faerbe(ListBoxObjekt, QPalette::Base, palette().color(QPalette::ToolTipBase));
    m_listenModell = new ObjektListenModell(m_kartei, this);
    ListBoxObjekt->setModel(m_listenModell);

    ComboBoxKategorie = new QComboBox(c);
    ComboBoxKategorie->setObjectName(QStringLiteral("ComboBoxKategorie"));
    ComboBoxKategorie->setGeometry(216, 88, 209, 21);
    ComboBoxKategorie->setEditable(true);
    ComboBoxKategorie->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxKategorie->setEditText(Alles);
    ComboBoxKategorie->setToolTip(QStringLiteral("Auswahl Kategorie"));
    ComboBoxKategorie->setAccessibleName(QStringLiteral("Auswahl Kategorie"));
    faerbe(ComboBoxKategorie, QPalette::Text, QColor(0x43, 0x4E, 0x54));

    auto feld = [&](const char* name, const QString& text, int links, int oben, int breite,
                    int laenge) {
        auto* e = new EinzeilenFeld(text, laenge, c);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(links, oben, breite, 21);
        return e;
    };
    Kategorie = feld("Kategorie", QStringLiteral("Kategorie"), 544, 88, 193, 30);
    faerbe(Kategorie, QPalette::Base, palette().color(QPalette::Light));
    faerbe(Kategorie, QPalette::Text, Qt::black);
    Objekt = feld("Objekt", QStringLiteral("Objekt"), 544, 120, 193, 30);
    faerbe(Objekt, QPalette::Base, palette().color(QPalette::ToolTipBase));
    faerbe(Objekt, QPalette::Text, Qt::black);
    Beschreibung = new BeschreibungsFeld(255, c);
    Beschreibung->setObjectName(QStringLiteral("Beschreibung"));
    Beschreibung->setGeometry(544, 160, 193, 121);
    Beschreibung->setPlainText(QStringLiteral("Beschreibung"));
    Verwendung = feld("Verwendung", QStringLiteral("Verwendung"), 544, 304, 193, 30);
    Zustand = feld("Zustand", QStringLiteral("Zustand"), 544, 344, 105, 15);
    LagerOrt = feld("LagerOrt", QStringLiteral("Lagerort"), 544, 384, 193, 30);
    Preis = feld("Preis", QStringLiteral("Preis"), 544, 424, 105, 15);

    auto satzKnopf = [&](const char* name, const QString& text, int links, const QString& hinweis) {
        auto* b = new QPushButton(text, c);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(links, 464, 81, 25);
        b->setToolTip(hinweis);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        b->setEnabled(false);
        return b;
    };
    Satz_Neu =
        satzKnopf("Satz_Neu", QStringLiteral("Neu"), 480, QStringLiteral("Satz neu in Datei"));
    Satz_Speichern = satzKnopf("Satz_Speichern", QStringLiteral("Speichern"), 568,
                               QStringLiteral("Satz speichern in Datei"));
    Satz_Loeschen = satzKnopf("Satz_Loeschen", QStringLiteral("Loeschen"), 656,
                              QStringLiteral("Satz löschen aus Datei"));

    neuesPanel(c, "PanelKategorie", QStringLiteral("Kategorie"), {440, 88, 97, 17});
    neuesPanel(c, "PanelObjekt", QStringLiteral("Objekt"), {440, 120, 97, 17}, true);
    neuesPanel(c, "PanelBeschreibung", QStringLiteral("Beschreibung"), {440, 160, 97, 17});
    neuesPanel(c, "PanelVerwendung", QStringLiteral("Verwendung"), {440, 304, 97, 17});
    neuesPanel(c, "PanelZustand", QStringLiteral("Zustand"), {440, 344, 97, 17});
    neuesPanel(c, "PanelLagerort", QStringLiteral("Lagerort"), {440, 384, 97, 17});
    neuesPanel(c, "PanelPreis", QStringLiteral("Preis / Datum"), {440, 424, 97, 17})
        ->setToolTip(QStringLiteral(
            "Preis wird in \"Summe gesamt\" als Zahl mit zwei Kommastellen interpretiert!"));
    neuesPanel(c, "PanelAuswahlKategorie", QStringLiteral("Kategorie / Suchtext"),
               {216, 56, 193, 17}, true);
    neuesPanel(c, "PanelAuswahlObjekt", QStringLiteral("Auswahl Objekt"), {216, 120, 193, 17},
               true);
    neuesPanel(c, "PanelDatensatz", QStringLiteral("Datensatz"), {544, 56, 193, 17}, true);

    PanelVolltextsuche = neuesPanel(c, "PanelVolltextsuche", {}, {216, 408, 193, 81});
    PanelVolltextsuche->setToolTip(QStringLiteral("Volltextsuche"));
    EditSuchText = new QLineEdit(QStringLiteral("SuchText"), PanelVolltextsuche);
    EditSuchText->setObjectName(QStringLiteral("EditSuchText"));
    EditSuchText->setGeometry(8, 32, 177, 21);
    EditSuchText->setToolTip(QStringLiteral("Eingabe Suchtext"));
    EditSuchText->setAccessibleName(QStringLiteral("Suchtext"));
    EditSuchText->setEnabled(false);
    EditSuchText->installEventFilter(this);
    neuesPanel(PanelVolltextsuche, "PanelBeschriftung", QStringLiteral("Volltextsuche"),
               {8, 8, 177, 17}, true);
    ButtonSuche = new QPushButton(QStringLiteral("Suche"), PanelVolltextsuche);
    ButtonSuche->setObjectName(QStringLiteral("ButtonSuche"));
    ButtonSuche->setGeometry(56, 56, 75, 17);
    ButtonSuche->setToolTip(QStringLiteral("Suche in Datei"));
    ButtonSuche->setEnabled(false);

    Datum = feld("Datum", QStringLiteral("Datum"), 664, 424, 73, 10);

    PanelOverKategorie = neuesPanel(c, "PanelOverKategorie", Alles, {216, 88, 193, 25});
    PanelOverKategorie->setToolTip(QStringLiteral("gewählte Kategorie"));
    faerbe(PanelOverKategorie, QPalette::Window, palette().color(QPalette::Light));

    Baum = new QTreeView(c);
    Baum->setObjectName(QStringLiteral("Baum"));
    Baum->setGeometry(16, 88, 185, 401);
    Baum->setAccessibleName(QStringLiteral("Baumstruktur Kategorie"));
    Baum->setHeaderHidden(true);
    Baum->setIndentation(19);
    Baum->setUniformRowHeights(true);
    Baum->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Baum->setSelectionMode(QAbstractItemView::SingleSelection);
    Baum->setMouseTracking(true);
    Baum->setAttribute(Qt::WA_Hover);
    Baum->setEnabled(false);
    faerbe(Baum, QPalette::Base, palette().color(QPalette::ToolTipBase));
    m_baumModell = new KategorieBaumModell(m_kartei, this);
    Baum->setModel(m_baumModell);

    neuesPanel(c, "PanelBaum", QStringLiteral("Baumstruktur Kategorie"), {16, 56, 185, 17}, true);
    neuesPanel(c, "PanelStruktur", QStringLiteral("Struktur"), {440, 56, 97, 17}, true);

    // Screen readers announce each record field by the caption beside it.
    const std::pair<QWidget*, Feld> felder[] = {{Kategorie, Feld::Kategorie},
                                                {Objekt, Feld::Objekt},
                                                {Beschreibung, Feld::Beschreibung},
                                                {Verwendung, Feld::Verwendung},
                                                {Zustand, Feld::Zustand},
                                                {LagerOrt, Feld::LagerOrt},
                                                {Preis, Feld::Preis},
                                                {Datum, Feld::Datum}};
    for (const auto& [w, f] : felder)
        w->setAccessibleName(feldName(f));

    QWidget* reihe[] = {
        ListBoxObjekt, ComboBoxKategorie, EditSuchText,  ButtonSuche, Kategorie, Objekt,
        Beschreibung,  Verwendung,        Zustand,       LagerOrt,    Preis,     Datum,
        Satz_Neu,      Satz_Speichern,    Satz_Loeschen, Baum};
    for (std::size_t i = 0; i + 1 < std::size(reihe); ++i)
        setTabOrder(reihe[i], reihe[i + 1]);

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

void TORV_Formular::baueMenue() {
    QMenuBar* leiste = menuBar();
    leiste->setObjectName(QStringLiteral("MainMenu"));
    auto aktion = [&](QMenu* menue, const char* name, const QString& text, const QIcon& icon = {}) {
        auto* a = menue->addAction(icon, text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto trenner = [&](QMenu* menue, const char* name) {
        menue->addSeparator()->setObjectName(QLatin1String(name));
    };

    Datei = leiste->addMenu(QStringLiteral("Datei"));
    Datei->setObjectName(QStringLiteral("Datei"));
    Neu = aktion(Datei, "Neu", QStringLiteral("Neu"), bild(QStringLiteral("neu")));
    Oeffnen =
        aktion(Datei, "Oeffnen", QStringLiteral("Öffnen..."), bild(QStringLiteral("oeffnen")));
    Speichern =
        aktion(Datei, "Speichern", QStringLiteral("Speichern"), bild(QStringLiteral("speichern")));
    SpeichernUnter = aktion(Datei, "SpeichernUnter", QStringLiteral("Speichern unter..."),
                            bild(QStringLiteral("diskette")));
    trenner(Datei, "StrichMain1");
    Loeschen =
        aktion(Datei, "Loeschen", QStringLiteral("Löschen"), bild(QStringLiteral("papierkorb")));
    trenner(Datei, "StrichMain2");
    Summegesamt =
        aktion(Datei, "Summegesamt", QStringLiteral("Summe gesamt"), bild(QStringLiteral("summe")));
    trenner(Datei, "StrichMain3");
    Beenden = aktion(Datei, "Beenden", QStringLiteral("Beenden"), bild(QStringLiteral("beenden")));

    QMenu* optionen = leiste->addMenu(QStringLiteral("Optionen"));
    optionen->setObjectName(QStringLiteral("Optionen1"));
    Ikons = aktion(optionen, "Ikons", QStringLiteral("Ikons"));
    Volltextsuche = aktion(optionen, "Volltextsuche", QStringLiteral("Volltextsuche"));
    StatusZeile = aktion(optionen, "StatusZeile", QStringLiteral("StatusZeile"));
    for (QAction* a : {Ikons, Volltextsuche, StatusZeile}) {
        a->setCheckable(true);
        a->setChecked(true);
    }

    QMenu* hilfe = leiste->addMenu(QStringLiteral("Hilfe"));
    hilfe->setObjectName(QStringLiteral("Hilfe1"));
    ORVHilfe =
        aktion(hilfe, "ORVHilfe", QStringLiteral("ORV-Hilfe"), bild(QStringLiteral("hilfe")));
    Info = aktion(hilfe, "Info", QStringLiteral("Info..."), bild(QStringLiteral("info")));

    zugriffsbuchstaben(leiste->actions());
    for (QMenu* m : {Datei, optionen, hilfe})
        zugriffsbuchstaben(m->actions());
}

void TORV_Formular::verbinde() {
    auto an = [this](auto* quelle, auto signal, void (TORV_Formular::*handler)()) {
        connect(quelle, signal, this,
                [this, handler] { schuetzen([this, handler] { (this->*handler)(); }); });
    };
    an(SpeedButtonNeu, &QToolButton::clicked, &TORV_Formular::NeuClick);
    an(Neu, &QAction::triggered, &TORV_Formular::NeuClick);
    an(SpeedButtonOeffnen, &QToolButton::clicked, &TORV_Formular::OeffnenClick);
    an(Oeffnen, &QAction::triggered, &TORV_Formular::OeffnenClick);
    an(SpeedButtonSpeichern, &QToolButton::clicked, &TORV_Formular::SpeichernClick);
    an(Speichern, &QAction::triggered, &TORV_Formular::SpeichernClick);
    an(SpeedButtonSpeichernUnter, &QToolButton::clicked, &TORV_Formular::SpeichernUnterClick);
    an(SpeichernUnter, &QAction::triggered, &TORV_Formular::SpeichernUnterClick);
    an(SpeedButtonLoeschen, &QToolButton::clicked, &TORV_Formular::LoeschenClick);
    an(Loeschen, &QAction::triggered, &TORV_Formular::LoeschenClick);
    an(SpeedButtonSummeGesamt, &QToolButton::clicked, &TORV_Formular::SpeedButtonSummeGesamtClick);
    an(Summegesamt, &QAction::triggered, &TORV_Formular::SpeedButtonSummeGesamtClick);
    an(SpeedButtonBeenden, &QToolButton::clicked, &TORV_Formular::BeendenClick);
    an(Beenden, &QAction::triggered, &TORV_Formular::BeendenClick);
    // Qt flips a checkable item's mark before the handler runs; the handlers flip it
    // themselves, so the automatic flip is taken back first.
    auto option = [this](QAction* a, void (TORV_Formular::*handler)()) {
        connect(a, &QAction::triggered, this, [this, a, handler] {
            a->setChecked(!a->isChecked());
            schuetzen([this, handler] { (this->*handler)(); });
        });
    };
    option(Ikons, &TORV_Formular::IkonsClick);
    option(Volltextsuche, &TORV_Formular::VolltextsucheClick);
    option(StatusZeile, &TORV_Formular::StatusZeileClick);
    an(SpeedButtonHilfe, &QToolButton::clicked, &TORV_Formular::SpeedButtonHilfeClick);
    an(ORVHilfe, &QAction::triggered, &TORV_Formular::SpeedButtonHilfeClick);
    an(SpeedButtonInfo, &QToolButton::clicked, &TORV_Formular::InfoClick);
    an(Info, &QAction::triggered, &TORV_Formular::InfoClick);
    an(Satz_Neu, &QPushButton::clicked, &TORV_Formular::Satz_NeuClick);
    an(Satz_Speichern, &QPushButton::clicked, &TORV_Formular::Satz_SpeichernClick);
    an(Satz_Loeschen, &QPushButton::clicked, &TORV_Formular::Satz_LoeschenClick);
    an(ButtonSuche, &QPushButton::clicked, &TORV_Formular::ButtonSucheClick);
    an(EditSuchText, &QLineEdit::textChanged, &TORV_Formular::EditSuchTextChange);
    an(ComboBoxKategorie, &QComboBox::activated, &TORV_Formular::ComboBoxKategorieClick);
    // Any mouse click on the tree counts, on a node or beside one.
    Baum->viewport()->installEventFilter(this);

    // The list raises its click whenever the user makes an entry current, by key or mouse;
    // a mouse click counts once it is released, also on the entry that is already current.
    connect(ListBoxObjekt->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& neu) {
                if (m_programmAuswahl || m_mausGedrueckt || neu.isEmpty())
                    return;
                schuetzen([this] { ListBoxObjektClick(); });
            });
    connect(ListBoxObjekt, &QListView::clicked, this,
            [this] { schuetzen([this] { ListBoxObjektClick(); }); });
    ListBoxObjekt->viewport()->installEventFilter(this);
}

bool TORV_Formular::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (objekt == Baum->viewport() && ereignis->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(ereignis)->button() == Qt::LeftButton) {
        // Let the tree finish its own handling of the click first.
        const bool erledigt = QMainWindow::eventFilter(objekt, ereignis);
        QMetaObject::invokeMethod(
            this, [this] { schuetzen([this] { BaumClick(); }); }, Qt::QueuedConnection);
        return erledigt;
    }
    if (objekt == ListBoxObjekt->viewport()) {
        if (ereignis->type() == QEvent::MouseButtonPress)
            m_mausGedrueckt = true;
        else if (ereignis->type() == QEvent::MouseButtonRelease)
            m_mausGedrueckt = false;
    }
    if (objekt == EditSuchText && ereignis->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(ereignis)->button() == Qt::LeftButton &&
        EditSuchText->rect().contains(static_cast<QMouseEvent*>(ereignis)->position().toPoint())) {
        schuetzen([this] { ButtonSucheClick(); });
    }
    return QMainWindow::eventFilter(objekt, ereignis);
}

void TORV_Formular::schuetzen(const std::function<void()>& handler) {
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
    return StatusBar->text(panel);
}

void TORV_Formular::setzeStatus(int panel, const QString& text) {
    StatusBar->setzeText(panel, text);
}

// ---- start, command switching, form reset ---------------------------------------------------

void TORV_Formular::FormCreate() {
    const QString ordner = QCoreApplication::applicationDirPath();
    OpenDialog->setDirectory(ordner);
    SaveDialog->setDirectory(ordner);
    setzeStatus(0, QStringLiteral(" Programm gestartet"));
    setzeStatus(1, QStringLiteral(" keine Datei gewählt"));
    // The locale's time separator, taken from its own time format.
    QString trenner = QStringLiteral(":");
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    for (qsizetype i = h + 1; h >= 0 && i < format.size(); ++i) {
        if (format.at(i).toLower() != QLatin1Char('h')) {
            trenner = format.at(i);
            break;
        }
    }
    const QTime jetzt = QTime::currentTime();
    setzeStatus(2, QStringLiteral(" StartZeit: ") +
                       jetzt.toString(QStringLiteral("hh%1mm%1ss").arg(trenner)));
    DateiBefehleFreigeben(false);
}

void TORV_Formular::DateiBefehleFreigeben(bool on) {
    Baum->setEnabled(on);
    const QList<QAction*> menue = Datei->actions();
    for (int position : {2, 3, 5, 7})
        menue.at(position)->setEnabled(on);
    for (QToolButton* b : {SpeedButtonSpeichern, SpeedButtonSpeichernUnter, SpeedButtonLoeschen,
                           SpeedButtonSummeGesamt})
        b->setEnabled(on);
    EditSuchText->setEnabled(on);
    FelderZuruecksetzen();
}

void TORV_Formular::FelderZuruecksetzen() {
    Kategorie->setText(QStringLiteral("Kategorie"));
    Objekt->setText(QStringLiteral("Objekt"));
    Beschreibung->zeigeGespeichert(QStringLiteral("Beschreibung"));
    Verwendung->setText(QStringLiteral("Verwendung"));
    Zustand->setText(QStringLiteral("Zustand"));
    LagerOrt->setText(QStringLiteral("Lagerort"));
    Preis->setText(QStringLiteral("Preis"));
    Datum->setText(QStringLiteral("Datum"));
}

void TORV_Formular::setzeSatzKnoepfe(bool neu, bool speichern, bool loeschen) {
    Satz_Neu->setEnabled(neu);
    Satz_Speichern->setEnabled(speichern);
    Satz_Loeschen->setEnabled(loeschen);
}

// ---- catalogue ---------------------------------------------------------------------------

void TORV_Formular::KategorienZuruecksetzen() {
    ComboBoxKategorie->clear();
    ComboBoxKategorie->addItem(Alles);
    ComboBoxKategorie->setEditText(QString());
}

void TORV_Formular::zeigeKategorien() {
    ComboBoxKategorie->clear();
    ComboBoxKategorie->addItems(m_kartei.kombiEintraege());
    ComboBoxKategorie->setEditText(QString());
}

void TORV_Formular::DateiEinlesen(const QString& Auswahl, bool Suche) {
    const Warten warten;
    KategorienZuruecksetzen();
    PanelOverKategorie->setText(Auswahl);
    const auto warnung = [this](const QString& text) {
        const Warten::Pause pause;
        m_dialoge->information(text);
    };
    try {
        m_kartei.einlesen(Auswahl, Suche, warnung);
    } catch (...) {
        zeigeKategorien(); // what was read up to the error
        throw;
    }
    zeigeKategorien();
    DateiBefehleFreigeben(true);
    zeigeSumme(summenText(m_kartei.summeHundertstel(), QLocale::system()));
    setzeSatzKnoepfe(true, false, false);
    setzeStatus(1, QStringLiteral(" Datei: ") + m_kartei.dateiName() + QStringLiteral(" [Sätze:") +
                       QString::number(AnzahlSaetze()) + QStringLiteral(", Kategorien:") +
                       QString::number(AnzahlKategorien() - 1) + QLatin1Char(']'));
}

void TORV_Formular::zeigeSumme(const QString& text) {
    // A large total does not fit the button beside its picture: the narrow face keeps it whole.
    QFont schrift = font();
    const int platz =
        SpeedButtonSummeGesamt->width() - SpeedButtonSummeGesamt->iconSize().width() - 14;
    if (QFontMetrics(schrift).horizontalAdvance(text) > platz) {
        schrift.setFamily(QStringLiteral("Liberation Sans Narrow"));
        schrift.setStretch(QFont::Condensed);
    }
    SpeedButtonSummeGesamt->setFont(schrift);
    SpeedButtonSummeGesamt->setText(text);
}

int TORV_Formular::aktuelleZeile() const {
    const QModelIndexList gewaehlt = ListBoxObjekt->selectionModel()->selectedRows();
    return gewaehlt.isEmpty() ? -1 : gewaehlt.constFirst().row();
}

std::optional<int> TORV_Formular::SatzNummer() {
    const int zeile = aktuelleZeile();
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
    m_programmAuswahl = true;
    const QModelIndex i = m_listenModell->index(zeile);
    ListBoxObjekt->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    ListBoxObjekt->scrollTo(i);
    m_programmAuswahl = false;
}

// ---- file commands -------------------------------------------------------------------------

void TORV_Formular::DateiAnlegen() {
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
    const std::optional<QString> p = m_dialoge->dateiOeffnen();
    if (!p) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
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
    const std::optional<QString> p = m_dialoge->dateiOeffnen();
    if (!p) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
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
    dateibefehle::Verdichtung v;
    {
        Fortschritt anzeige(this, QStringLiteral("Datei wird verdichtet ..."));
        v = m_kartei.verdichten(anzeige.melden());
    }
    if (v == dateibefehle::Verdichtung::Leer) {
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
    const std::optional<QString> q = m_dialoge->dateiSpeichern(m_kartei.dateiName());
    if (!q) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    if (Kartei::existiert(*q) &&
        !m_dialoge->frage(QStringLiteral("Datei ") + *q + QStringLiteral(" existiert bereits!\n") +
                          QStringLiteral(" Soll Datei überschrieben werden?"))) {
        setzeStatus(0, QStringLiteral(" nicht überschrieben"));
        return;
    }
    bool ok;
    {
        Fortschritt anzeige(this, QStringLiteral("Datei wird kopiert ..."));
        ok = m_kartei.kopieren(*q, anzeige.melden());
    }
    if (ok) {
        m_dialoge->information(QStringLiteral("Datei unter ") + *q +
                               QStringLiteral("\n gespeichert!"));
        setzeStatus(0, QStringLiteral(" gespeichert unter"));
    } else {
        m_dialoge->information(
            QStringLiteral("Datei ") + *q +
            QStringLiteral("\n konnte nicht gespeichert werden!\n Prüfe Verzeichnis / Datei!"));
        setzeStatus(0, QStringLiteral(" nicht gespeichert"));
    }
}

void TORV_Formular::LoeschenClick() {
    const QString name = m_kartei.dateiName();
    if (!m_dialoge->frage(QStringLiteral("Soll Datei ") + name +
                          QStringLiteral("\n wirklich gelöscht werden?"))) {
        setzeStatus(0, QStringLiteral(" Dialog abgebrochen"));
        return;
    }
    if (!m_kartei.dateiLoeschen()) {
        m_dialoge->information(QStringLiteral("Datei ") + name +
                               QStringLiteral("\n konnte nicht gelöscht werden!"));
        return;
    }
    DateiBefehleFreigeben(false);
    KategorienZuruecksetzen();
    setzeSatzKnoepfe(false, false, false);
    setzeStatus(0, QStringLiteral(" Datei gelöscht"));
    setzeStatus(1, QStringLiteral(" keine Datei gewählt"));
    m_dialoge->information(QStringLiteral("Datei ") + name + QStringLiteral("\n gelöscht!"));
}

// ---- record form ---------------------------------------------------------------------------

SatzTexte TORV_Formular::formTexte() const {
    return {Kategorie->text(),  Objekt->text(),  Beschreibung->zumSpeichern(),
            Verwendung->text(), Zustand->text(), LagerOrt->text(),
            Preis->text(),      Datum->text()};
}

QWidget* TORV_Formular::feldWidget(Feld feld) const {
    QWidget* const felder[] = {Kategorie, Objekt,   Beschreibung, Verwendung,
                               Zustand,   LagerOrt, Preis,        Datum};
    return felder[std::size_t(feld)];
}

void TORV_Formular::zeigeSatz(const SatzTexte& t) {
    Kategorie->setText(t[0]);
    Objekt->setText(t[1]);
    Beschreibung->zeigeGespeichert(t[2]);
    Verwendung->setText(t[3]);
    Zustand->setText(t[4]);
    LagerOrt->setText(t[5]);
    Preis->setText(t[6]);
    Datum->setText(t[7]);
}

void TORV_Formular::ListBoxObjektClick() {
    zeigeSatz(m_kartei.satzLesen(*SatzNummer()));
    Satz_Speichern->setEnabled(true);
    Satz_Loeschen->setEnabled(true);
    setzeStatus(0, QStringLiteral(" Satz angezeigt"));
}

bool TORV_Formular::SatzSchreiben(QChar Modus) {
    const SatzTexte form = formTexte();
    if (const QString refusal = Kartei::pruefen(form); !refusal.isEmpty()) {
        setzeStatus(0, refusal);
        // A text the file cannot hold: the form stays as typed, with the field to mend focused,
        // and no display step follows.
        const auto n = Kartei::nichtSpeicherbar(form);
        if (n && refusal == n->status)
            feldWidget(n->feld)->setFocus(Qt::OtherFocusReason);
        return !(n && refusal == n->status);
    }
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
    DateiEinlesen(Alles, false);
    // The last entry of the written object in list order becomes current.
    if (const std::vector<int> z = m_kartei.zeilenMitObjekt(form[std::size_t(Feld::Objekt)]);
        !z.empty())
        markiereEintrag(z.back());
    setzeStatus(0,
                neu ? QStringLiteral(" Satz neu eingefügt") : QStringLiteral(" Satz gespeichert"));
    return true;
}

void TORV_Formular::dateiGeaendert(const QString& status) {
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
    DateiEinlesen(Alles, false);
    setzeStatus(0, QStringLiteral(" Satz gelöscht"));
}

// ---- navigation ----------------------------------------------------------------------------

void TORV_Formular::ComboBoxKategorieClick() {
    DateiEinlesen(ComboBoxKategorie->currentText(), false);
    setzeStatus(0, QStringLiteral(" Kategorie gewählt"));
}

void TORV_Formular::EditSuchTextChange() {
    ButtonSuche->setEnabled(!EditSuchText->text().isEmpty());
    if (ButtonSuche->isEnabled())
        setzeStatus(0, QStringLiteral(" SuchText geändert"));
}

void TORV_Formular::ButtonSucheClick() {
    DateiEinlesen(EditSuchText->text(), true);
    // Disabling the focused button would pass the focus on to the record form.
    if (ButtonSuche->hasFocus())
        EditSuchText->setFocus(Qt::OtherFocusReason);
    ButtonSuche->setEnabled(false);
    setzeStatus(0, QStringLiteral(" Suche gewählt"));
}

void TORV_Formular::BaumClick() {
    if (AnzahlSaetze() == 0)
        DateiEinlesen(Alles, false);
    const QModelIndexList gewaehlt = Baum->selectionModel()->selectedIndexes();
    if (AnzahlKnoten() == 0 || gewaehlt.isEmpty())
        return;
    const QString text = gewaehlt.constFirst().data().toString();
    for (const int zeile : m_kartei.zeilenMitObjekt(text)) {
        markiereEintrag(zeile);
        ListBoxObjektClick();
    }
}

// ---- view options, end, help, info ---------------------------------------------------------

void TORV_Formular::IkonsClick() {
    ButtonPanel->setVisible(!ButtonPanel->isVisible());
    Ikons->setChecked(!Ikons->isChecked());
}

void TORV_Formular::VolltextsucheClick() {
    PanelVolltextsuche->setVisible(!PanelVolltextsuche->isVisible());
    Volltextsuche->setChecked(!Volltextsuche->isChecked());
}

void TORV_Formular::StatusZeileClick() {
    StatusBar->setVisible(!StatusBar->isVisible());
    StatusZeile->setChecked(!StatusZeile->isChecked());
}

void TORV_Formular::FormClose(int& Action) {
    if (Action == 2)
        QCoreApplication::quit();
}

void TORV_Formular::BeendenClick() {
    int Action = 2;
    FormClose(Action);
}

void TORV_Formular::closeEvent(QCloseEvent* ereignis) {
    int Action = 1;
    FormClose(Action);
    ereignis->accept();
    QCoreApplication::quit();
}

void TORV_Formular::SpeedButtonHilfeClick() {
    const QString pfad = QDir::current().absoluteFilePath(hilfeDatei());
    if (!QFileInfo(pfad).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(pfad)))
        m_dialoge->fehler(QStringLiteral("Fehler beim Anzeigen Hilfe ORV"));
}

void TORV_Formular::InfoClick() {
    m_InfoForm->zeigen();
}
