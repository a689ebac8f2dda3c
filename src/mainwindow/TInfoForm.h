#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The info dialog: a picture, the makers' lines and the system line. Created once, shown and
// hidden again; what the user types into the memo stays until the program ends.
class TInfoForm final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TInfoForm)
public:
    explicit TInfoForm(QWidget* eltern = nullptr);
    void BitBtnOKClick();
    // Shows the dialog modally, the first time at its own place on the screen.
    void zeigen();
    static QString systemZeile();

private:
    bool m_gezeigt = false;
    QLabel* Image = nullptr;
    QPushButton* BitBtnOK = nullptr;
    QLabel* PanelEntwickler = nullptr;
    QPlainTextEdit* MemoInfo = nullptr;
    QLabel* PanelEntwicklung = nullptr;
    QLabel* ImageLogo = nullptr;
};
