#pragma once

#include <QLineEdit>
#include <QTextEdit>

#include <optional>

// A one-line field of the record form. Pasted or dropped tabs and line breaks become single
// blanks before the field's length limit applies, so a category never holds a line break.
class EinzeilenFeld final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EinzeilenFeld)

public:
    explicit EinzeilenFeld(QWidget* eltern = nullptr);

Q_SIGNALS:
    // A paste did not fit: only `passen` of its `eingefuegt` characters were kept.
    void eingefuegtGekuerzt(qsizetype passen, qsizetype eingefuegt);

protected:
    void keyPressEvent(QKeyEvent* ereignis) override;
    void contextMenuEvent(QContextMenuEvent* ereignis) override;

private:
    void einfuegenAusZwischenablage();
};

// The description field: plain text of several lines. It refuses what does not fit its
// capacity wherever the cursor stands (typing, pasting, dropping), keeping the leading part of
// the insertion that fits and never a character of the text that was there. A line break
// counts two, as it is stored as CR LF. A record shown and saved unchanged keeps its stored
// line breaks byte for byte.
class BeschreibungsFeld final : public QTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BeschreibungsFeld)

public:
    explicit BeschreibungsFeld(QWidget* eltern = nullptr);

    // Shows a description as the file holds it.
    void zeigeGespeichert(const QString& gespeichert);
    // The text to store: the stored one while unchanged, else the form's with CR LF breaks.
    QString zumSpeichern() const;

Q_SIGNALS:
    // A paste or a drop did not fit: only `passen` of its `eingefuegt` characters were kept.
    void eingefuegtGekuerzt(qsizetype passen, qsizetype eingefuegt);

protected:
    void insertFromMimeData(const QMimeData* quelle) override;

private:
    void inhaltGeaendert(int position, int entfernt, int eingefuegt);
    void kuerzen();

    int m_kapazitaet;
    std::optional<QString> m_gespeichert;
    qsizetype m_laenge = 0;   // stored length of the accepted text
    int m_einfuegeAnfang = 0; // the last insertion, while it is being checked
    int m_einfuegeEnde = -1;
    bool m_kuerzt = false;
};
