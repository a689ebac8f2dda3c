#include "ImportVorschau.h"

#include "Ausgabe.h"
#include "exchange/Austausch.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr std::size_t ZeilenInDerVorschau = 50;
}

ImportVorschau::ImportVorschau(const austausch::Plan& plan, QWidget* eltern) : QDialog(eltern) {
    setObjectName(QStringLiteral("ImportVorschau"));
    setWindowTitle(QStringLiteral("Tabelle importieren"));
    resize(760, 480);
    auto* layout = new QVBoxLayout(this);

    QString kopf =
        (plan.saetze.size() == 1 ? QStringLiteral("1 Zeile wird als neuer Satz angehängt")
                                 : QStringLiteral("%1 Zeilen werden als neue Sätze angehängt")
                                       .arg(ausgabe::anzahl(qlonglong(plan.saetze.size())))) +
        QStringLiteral(", %1 abgelehnt.").arg(ausgabe::anzahl(qlonglong(plan.abgelehnt.size())));
    if (!plan.ignoriert.isEmpty())
        kopf += QStringLiteral("\nNicht importierte Spalten: ") +
                plan.ignoriert.join(QStringLiteral(", "));
    // A row without a date gets today's, so a missing Datum column does not stay empty.
    QStringList leer = plan.fehlend;
    const bool ohneDatum = leer.removeAll(QStringLiteral("Datum")) > 0;
    if (!leer.isEmpty())
        kopf += QStringLiteral("\nFelder ohne Spalte (bleiben leer): ") +
                leer.join(QStringLiteral(", "));
    if (ohneDatum)
        kopf += QStringLiteral("\nDatum: heutiges Datum");
    auto* zusammenfassung = new QLabel(kopf, this);
    zusammenfassung->setObjectName(QStringLiteral("Zusammenfassung"));
    zusammenfassung->setTextFormat(Qt::PlainText);
    layout->addWidget(zusammenfassung);

    const std::size_t zeigen = std::min(plan.saetze.size(), ZeilenInDerVorschau);
    auto* tabelle = new QTableWidget(int(zeigen), 9, this);
    tabelle->setObjectName(QStringLiteral("Vorschau"));
    tabelle->setHorizontalHeaderLabels(QStringList{QStringLiteral("Zeile")} +
                                       austausch::kopf().mid(1));
    tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabelle->verticalHeader()->hide();
    tabelle->verticalHeader()->setDefaultSectionSize(tabelle->fontMetrics().height() + 6);
    tabelle->setWordWrap(false);
    for (std::size_t z = 0; z < zeigen; ++z) {
        tabelle->setItem(int(z), 0, new QTableWidgetItem(QString::number(plan.zeilen[z])));
        for (std::size_t f = 0; f < FeldAnzahl; ++f)
            tabelle->setItem(int(z), int(f) + 1, new QTableWidgetItem(plan.saetze[z][f]));
    }
    tabelle->resizeColumnsToContents();
    layout->addWidget(tabelle, 3);

    if (!plan.abgelehnt.empty()) {
        layout->addWidget(new QLabel(QStringLiteral("Abgelehnte Zeilen:"), this));
        QStringList zeilen;
        for (const austausch::Plan::Ablehnung& a : plan.abgelehnt)
            zeilen << QStringLiteral("Zeile %1: %2").arg(a.zeile).arg(a.grund);
        auto* abgelehnt = new QPlainTextEdit(zeilen.join(QLatin1Char('\n')), this);
        abgelehnt->setObjectName(QStringLiteral("Abgelehnt"));
        abgelehnt->setReadOnly(true);
        layout->addWidget(abgelehnt, 1);
    }

    auto* knoepfe = new QDialogButtonBox(this);
    QPushButton* importieren =
        knoepfe->addButton(QStringLiteral("&Importieren"), QDialogButtonBox::AcceptRole);
    importieren->setEnabled(!plan.saetze.empty());
    knoepfe->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(knoepfe);
}
