/*
 * Runs a modal dialog and turns the marked radio button and the pressed button into a KartenWahl.
 * Its click handler notes which output button was pressed before it closes the dialog; every other
 * way out gives an empty result.
 */
#include "KartenDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

std::optional<Dialoge::KartenWahl> karteikartenWaehlen(QWidget* eltern) {
    QDialog d(eltern);
    d.setObjectName(QStringLiteral("KartenDialog"));
    d.setWindowTitle(QStringLiteral("Karteikarten drucken"));
    auto* a6 = new QRadioButton(QStringLiteral("&Eine Karte je Seite (A6)"), &d);
    a6->setObjectName(QStringLiteral("KartenA6"));
    auto* a4 = new QRadioButton(QStringLiteral("&Vier Karten je A4-Blatt, zum Schneiden"), &d);
    a4->setObjectName(QStringLiteral("KartenA4"));
    a6->setChecked(true);
    auto* knoepfe = new QDialogButtonBox(&d);
    QPushButton* drucken =
        knoepfe->addButton(QStringLiteral("&Drucken..."), QDialogButtonBox::AcceptRole);
    drucken->setObjectName(QStringLiteral("KartenDrucken"));
    QPushButton* pdf =
        knoepfe->addButton(QStringLiteral("Als &PDF speichern..."), QDialogButtonBox::AcceptRole);
    pdf->setObjectName(QStringLiteral("KartenPdf"));
    knoepfe->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    QObject::connect(knoepfe, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // Printing and PDF both accept the dialog, so its result code cannot tell them apart. The
    // pointer is set before accept() and read once exec() has returned.
    QAbstractButton* gewaehlt = nullptr;
    QObject::connect(knoepfe, &QDialogButtonBox::clicked, &d, [&](QAbstractButton* b) {
        if (b == drucken || b == pdf) {
            gewaehlt = b;
            d.accept();
        }
    });
    drucken->setDefault(true);
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QStringLiteral("Jeder gelistete Datensatz auf einer Karte:"), &d));
    layout->addWidget(a6);
    layout->addWidget(a4);
    layout->addWidget(knoepfe);
    // Abbrechen, Escape and closing the window all end as rejected.
    if (d.exec() != QDialog::Accepted || !gewaehlt)
        return std::nullopt;
    // Four cards marked and the PDF button pressed gives {VierJeBlatt, true}.
    return Dialoge::KartenWahl{a4->isChecked() ? bericht::Karten::VierJeBlatt
                                               : bericht::Karten::EineJeSeite,
                               gewaehlt == pdf};
}
