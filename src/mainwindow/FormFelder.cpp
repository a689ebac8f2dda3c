#include "FormFelder.h"

#include "datafile/SatzText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>

#include <algorithm>

namespace {

// The net under every other way in (drops, the X selection): the text is made one line.
class EinzeilenPruefer final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& text, int& /*pos*/) const override {
        if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) ||
            text.contains(QLatin1Char('\r')))
            text = einzeilig(text);
        return Acceptable;
    }
};

} // namespace

EinzeilenFeld::EinzeilenFeld(QWidget* eltern) : QLineEdit(eltern) {
    setValidator(new EinzeilenPruefer(this));
}

void EinzeilenFeld::einfuegenAusZwischenablage() {
    if (isReadOnly())
        return;
    const QString text = einzeilig(QApplication::clipboard()->text());
    const qsizetype platz =
        std::max<qsizetype>(0, maxLength() - (this->text().size() - selectedText().size()));
    insert(text);
    if (text.size() > platz)
        Q_EMIT eingefuegtGekuerzt(platz, text.size());
}

void EinzeilenFeld::keyPressEvent(QKeyEvent* ereignis) {
    if (ereignis->matches(QKeySequence::Paste)) {
        einfuegenAusZwischenablage();
        ereignis->accept();
        return;
    }
    QLineEdit::keyPressEvent(ereignis);
}

void EinzeilenFeld::contextMenuEvent(QContextMenuEvent* ereignis) {
    QMenu* menue = createStandardContextMenu();
    menue->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* a : menue->actions()) {
        if (a->objectName() == QStringLiteral("edit-paste")) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, &EinzeilenFeld::einfuegenAusZwischenablage);
        }
    }
    menue->popup(ereignis->globalPos());
}

BeschreibungsFeld::BeschreibungsFeld(QWidget* eltern)
    : QTextEdit(eltern),
      m_kapazitaet(int(FeldBereiche[std::size_t(Feld::Beschreibung)].kapazitaet)) {
    setAcceptRichText(false);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, &BeschreibungsFeld::inhaltGeaendert);
    connect(this, &QTextEdit::textChanged, this, &BeschreibungsFeld::kuerzen);
}

void BeschreibungsFeld::zeigeGespeichert(const QString& gespeichert) {
    // Shown in full: a foreign file's lone line breaks may make it longer once stored anew,
    // and that is for the save to refuse, not for the display to cut.
    m_kuerzt = true;
    setPlainText(zeilenZurAnzeige(gespeichert));
    m_kuerzt = false;
    m_gespeichert = gespeichert;
    m_laenge = gespeicherteLaenge(toPlainText());
}

QString BeschreibungsFeld::zumSpeichern() const {
    const QString angezeigt = toPlainText();
    if (m_gespeichert && zeilenZurAnzeige(*m_gespeichert) == angezeigt)
        return *m_gespeichert;
    return zeilenZumSpeichern(angezeigt);
}

// Pasted and dropped text: a fragment insertion reports the whole document as changed, so the
// part that fits is chosen before it goes in.
void BeschreibungsFeld::insertFromMimeData(const QMimeData* quelle) {
    if (!quelle || !quelle->hasText() || isReadOnly())
        return;
    QTextCursor c = textCursor();
    const QString ersetzt = c.selectedText()
                                .replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'))
                                .replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    const qsizetype platz =
        m_kapazitaet - (gespeicherteLaenge(toPlainText()) - gespeicherteLaenge(ersetzt));
    const QString text = zeilenZurAnzeige(quelle->text());
    qsizetype n = 0;
    qsizetype laenge = 0;
    while (n < text.size()) {
        const qsizetype zeichen = text.at(n) == QLatin1Char('\n') ? 2 : 1;
        if (laenge + zeichen > platz)
            break;
        laenge += zeichen;
        ++n;
    }
    if (n > 0) {
        c.insertText(text.left(n));
        setTextCursor(c);
    }
    if (n < text.size()) {
        QApplication::beep();
        Q_EMIT eingefuegtGekuerzt(n, text.size());
    }
}

void BeschreibungsFeld::inhaltGeaendert(int position, int /*entfernt*/, int eingefuegt) {
    if (m_kuerzt)
        return;
    // One edit (a paste, say) may report several changes before the text counts as changed.
    if (m_einfuegeEnde < 0) {
        m_einfuegeAnfang = position;
        m_einfuegeEnde = position + eingefuegt;
    } else {
        m_einfuegeAnfang = std::min(m_einfuegeAnfang, position);
        m_einfuegeEnde = std::max(m_einfuegeEnde, position + eingefuegt);
    }
}

// Runs once the document has changed: what grew past the capacity is taken off the end of the
// insertion just made, and only off that.
void BeschreibungsFeld::kuerzen() {
    if (m_kuerzt)
        return;
    const qsizetype laenge = gespeicherteLaenge(toPlainText());
    const qsizetype erlaubt = std::max<qsizetype>(m_kapazitaet, m_laenge);
    if (laenge <= erlaubt || m_einfuegeEnde < 0) {
        m_laenge = laenge;
        m_einfuegeEnde = -1;
        return;
    }
    m_kuerzt = true;
    QTextCursor c(document());
    // The document's last position is its closing paragraph mark, never part of the text.
    const int ende = std::min(m_einfuegeEnde, document()->characterCount() - 1);
    qsizetype ueber = laenge - erlaubt;
    int anfang = ende;
    while (ueber > 0 && anfang > m_einfuegeAnfang) {
        --anfang;
        c.setPosition(anfang);
        c.setPosition(anfang + 1, QTextCursor::KeepAnchor);
        const QString zeichen = c.selectedText();
        ueber -=
            (zeichen == QChar(QChar::ParagraphSeparator) || zeichen == QChar(QChar::LineSeparator))
                ? 2
                : 1;
    }
    c.setPosition(anfang);
    c.setPosition(ende, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    m_kuerzt = false;
    m_laenge = gespeicherteLaenge(toPlainText());
    m_einfuegeEnde = -1;
    QApplication::beep();
}
