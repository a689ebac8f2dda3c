#pragma once

#include <QStatusBar>

#include <array>

class QLabel;

// The status bar: three sunken panels of fixed widths whose texts the commands set. A real
// status bar, so that assistive technology presents it as one.
class StatusLeiste final : public QStatusBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusLeiste)
public:
    explicit StatusLeiste(QWidget* eltern = nullptr);
    void setzeText(int panel, const QString& text);
    QString text(int panel) const;

private:
    std::array<QLabel*, 3> m_panels{};
};
