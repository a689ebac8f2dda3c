#pragma once

#include <QDialog>

class QCheckBox;
class QTableWidget;

namespace austausch {
struct Plan;
}

// The preview of an import: the first rows as they will be stored, how many rows go in, every
// refused row and every warning (a date replaced, a price the total reads otherwise) with its
// line. The user imports the accepted rows, with ambiguous prices in the German form if asked,
// or cancels. Its size and column widths are kept for the next preview.
class ImportVorschau final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportVorschau)

public:
    explicit ImportVorschau(const austausch::Plan& plan, QWidget* eltern = nullptr);
    ~ImportVorschau() override;
    // The user asked to store ambiguous prices in the German form.
    bool preiseUmstellen() const;

private:
    QTableWidget* m_tabelle;
    QCheckBox* m_umstellen = nullptr;
};
