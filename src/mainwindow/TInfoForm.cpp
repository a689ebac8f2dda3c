/*
 * Builds the info dialog at fixed pixel positions in its constructor and afterwards only runs it:
 * zeigen enters the modal loop, and the OK button leaves it through accept. The widgets are
 * children of the dialog or of one of its two panels, so Qt deletes them together with it.
 */
#include "TInfoForm.h"

#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QTextDocument>

namespace {

// The label belongs to eltern, and ort is given in the coordinates of eltern.
QLabel* panel(QWidget* eltern, const char* name, const QRect& ort) {
    auto* p = new QLabel(eltern);
    p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setGeometry(ort);
    p->setAlignment(Qt::AlignCenter);
    return p;
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so just the title and the close button
// named here remain.
TInfoForm::TInfoForm(QWidget* eltern)
    : QDialog(eltern, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("   Info ORV"));
    setFixedSize(343, 257);
    setToolTip(QStringLiteral("InformationsFormular"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/orv.svg")));

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(16, 16, 129, 169);
    Image->setPixmap(QIcon(QStringLiteral(":/icons/bild.svg")).pixmap(129, 169));
    // An icon may hand back a smaller pixmap than asked for; this stretches it to fill the label.
    Image->setScaledContents(true);
    Image->setToolTip(QStringLiteral("Autor"));

    BitBtnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                               QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setGeometry(256, 208, 65, 25);
    BitBtnOK->setToolTip(QStringLiteral("OK"));
    // Enter closes the dialog, except while the memo has the focus, where it starts a new line.
    BitBtnOK->setDefault(true);
    connect(BitBtnOK, &QPushButton::clicked, this, &TInfoForm::BitBtnOKClick);

    PanelEntwickler = panel(this, "PanelEntwickler", {160, 16, 161, 169});
    PanelEntwickler->setToolTip(QStringLiteral("EntwicklerTeam"));
    MemoInfo = new QPlainTextEdit(PanelEntwickler);
    MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
    // Relative to the panel: 8 + 145 + 8 gives its width of 161, and 8 + 153 + 8 its height of
    // 169.
    MemoInfo->setGeometry(8, 8, 145, 153);
    MemoInfo->setAccessibleName(QStringLiteral("Entwickler"));
    QPalette farben = MemoInfo->palette();
    farben.setColor(QPalette::Base, farben.color(QPalette::ToolTipBase));
    MemoInfo->setPalette(farben);
    MemoInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoInfo->document()->setDocumentMargin(2);
    MemoInfo->setPlainText(QStringList{
        QString(),
        QStringLiteral("  Entwicklerteam"),
        QStringLiteral("  ORV-Entwickler"),
        QString(),
        QStringLiteral("  Kartei für Geräte"),
        QStringLiteral("  Ausgabe für Linux"),
        QStringLiteral("  Qt Widgets   C++"),
        QString(),
        QStringLiteral("Tel.:  keine "),
        QStringLiteral("e-Mail: orv@example.org"),
    }
                               .join(QLatin1Char('\n')));

    PanelEntwicklung = panel(this, "PanelEntwicklung", {16, 192, 233, 49});
    PanelEntwicklung->setToolTip(QStringLiteral("Systeminformation"));
    PanelEntwicklung->setText(systemZeile());
    ImageLogo = new QLabel(PanelEntwicklung);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setGeometry(8, 8, 33, 33);
    ImageLogo->setPixmap(QIcon(QStringLiteral(":/icons/orv.svg")).pixmap(32, 32));

    setTabOrder(BitBtnOK, MemoInfo);
}

QString TInfoForm::systemZeile() {
    // The compiler's date string ends in the four-digit year, so this is the year of the build,
    // not the current one.
    static const QString jahr = QString::fromLatin1(__DATE__).right(4);
    // The twelve blanks push the centred text to the right, away from the logo at the panel's left
    // edge.
    return QString(12, QLatin1Char(' ')) + QStringLiteral("Qt ") + QString::fromLatin1(qVersion()) +
           QStringLiteral("  -  ") + QSysInfo::productType() + QLatin1Char(' ') +
           QSysInfo::productVersion() + QStringLiteral("  - ") + jahr;
}

void TInfoForm::BitBtnOKClick() {
    accept();
}

void TInfoForm::zeigen() {
    // Later calls neither move the dialog nor reset the focus.
    if (!m_gezeigt) {
        m_gezeigt = true;
        move(301, 238);
        BitBtnOK->setFocus();
    }
    exec();
}
