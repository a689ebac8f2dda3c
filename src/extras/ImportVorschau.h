#pragma once

#include <QDialog>

namespace austausch {
struct Plan;
}

// The preview of an import: the first rows as they will be stored, how many rows go in, and
// every refused row with its line and reason. The user imports the accepted rows or cancels.
class ImportVorschau final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportVorschau)

public:
    explicit ImportVorschau(const austausch::Plan& plan, QWidget* eltern = nullptr);
};
