/*
 * Places three labels side by side at fixed positions and reads and writes their texts by index,
 * which must be 0, 1 or 2.
 */
#include "StatusLeiste.h"

#include <QLabel>

StatusLeiste::StatusLeiste(QWidget* eltern) : QStatusBar(eltern) {
    // The panels keep their fixed places; the window has a fixed size, so no grip.
    setSizeGripEnabled(false);
    constexpr int breite[] = {220, 430, 104};
    int links = 0;
    for (int i = 0; i < 3; ++i) {
        auto* p = new QLabel(this);
        p->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // With these widths the panels begin at 0, 220 and 650, each ending two pixels before the
        // next.
        p->setGeometry(links, 2, breite[i] - 2, 24);
        p->setTextFormat(Qt::PlainText);
        m_panels[std::size_t(i)] = p;
        links += breite[i];
    }
}

void StatusLeiste::setzeText(int panel, const QString& text) {
    m_panels[std::size_t(panel)]->setText(text);
}

QString StatusLeiste::text(int panel) const {
    return m_panels[std::size_t(panel)]->text();
}
