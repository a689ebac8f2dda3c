/*
 * Opens the real main window for a test, drives it through widgets and actions found by object
 * name, and reads back what its lists, tree and fields show. Dialogs answer from the queues of the
 * shared fake, so a test fills those before the step that opens a dialog. Controls are looked up
 * anew at each call, and a name that matches nothing ends the whole test program.
 */
#pragma once

#include "FakeDialoge.h"
#include "Fixtures.h"
#include "mainwindow/TORV_Formular.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <memory>

// The real main window with scripted dialogs, and the small steps a test takes on it.
struct Fenster {
    // The window takes ownership in the constructor, so this pointer must not be used once w is
    // gone.
    FakeDialoge* dialoge = nullptr;
    std::unique_ptr<TORV_Formular> w;

    Fenster() {
        auto d = std::make_unique<FakeDialoge>();
        // Taken before the move, because d is empty afterwards.
        dialoge = d.get();
        w = std::make_unique<TORV_Formular>(std::move(d));
        w->show();
    }

    // Makes the window the active one, so that keys and the focus go where a user's would.
    bool aktivieren() const {
        w->activateWindow();
        return QTest::qWaitForWindowActive(w.get());
    }

    // Aborts instead of returning null, so callers use the result unchecked. A child of that name
    // but of another type counts as not found.
    template <typename T> T* finde(const char* name) const {
        T* t = w->findChild<T*>(QLatin1String(name));
        if (!t)
            qFatal("no control %s", name);
        return t;
    }

    // Clicks a button or chooses a menu item, as the user would.
    void klick(const char* name) const {
        // Actions are tried first; trigger() does nothing on a disabled one.
        if (auto* a = w->findChild<QAction*>(QLatin1String(name))) {
            a->trigger();
            return;
        }
        QAbstractButton* b = finde<QAbstractButton>(name);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The path goes behind answers still queued, so a leftover one would be opened first. A null
    // path cancels the dialog.
    void oeffne(const QString& pfad) const {
        dialoge->dateien.push_back(pfad);
        klick("SpeedButtonOeffnen");
    }

    QString status(int panel) const { return w->statusText(panel); }

    // Whole entries as the model holds them, with the part after the name that objekte() cuts off.
    QStringList liste() const {
        const QAbstractItemModel* m = finde<QListView>("ListBoxObjekt")->model();
        QStringList l;
        for (int i = 0; i < m->rowCount(); ++i)
            l << m->index(i, 0).data().toString();
        return l;
    }
    // The visible part of each entry: the object name.
    QStringList objekte() const {
        QStringList l;
        // The name ends where 82 spaces and ~~~ begin. Without that mark indexOf() gives -1, and
        // left(-1) keeps the whole entry.
        for (const QString& e : liste())
            l << e.left(e.indexOf(QString(82, QLatin1Char(' ')) + QStringLiteral("~~~")));
        return l;
    }
    QStringList kombi() const {
        const QComboBox* c = finde<QComboBox>("ComboBoxKategorie");
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    }
    // Flattens two levels: a root A with children x and y and a childless root B give "A: x, y |
    // B: ".
    QString baum() const {
        const QAbstractItemModel* m = finde<QTreeView>("Baum")->model();
        QStringList wurzeln;
        for (int i = 0; i < m->rowCount(); ++i) {
            const QModelIndex r = m->index(i, 0);
            QStringList kinder;
            for (int j = 0; j < m->rowCount(r); ++j)
                kinder << m->index(j, 0, r).data().toString();
            wurzeln << r.data().toString() + QStringLiteral(": ") +
                           kinder.join(QStringLiteral(", "));
        }
        return wurzeln.join(QStringLiteral(" | "));
    }

    // Clicks list entry `zeile` with the mouse.
    void waehle(int zeile) const {
        QListView* l = finde<QListView>("ListBoxObjekt");
        const QModelIndex i = l->model()->index(zeile, 0);
        // visualRect() is in viewport coordinates, so the row must be in view or the click would
        // miss it.
        l->scrollTo(i);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                          l->visualRect(i).topLeft() + QPoint(5, 6));
    }
    // Reads the selection, not the current index; -1 when nothing is selected.
    int aktuelleZeile() const {
        const QModelIndexList s =
            finde<QListView>("ListBoxObjekt")->selectionModel()->selectedRows();
        return s.isEmpty() ? -1 : s.constFirst().row();
    }

    QString text(const char* feld) const {
        if (auto* t = w->findChild<QTextEdit*>(QLatin1String(feld)))
            return t->toPlainText();
        return finde<QLineEdit>(feld)->text();
    }
    // Replaces the whole text without key events, so a line edit emits textChanged but not
    // textEdited.
    void tippe(const char* feld, const QString& text) const {
        if (auto* t = w->findChild<QTextEdit*>(QLatin1String(feld))) {
            t->setPlainText(text);
            return;
        }
        finde<QLineEdit>(feld)->setText(text);
    }
    // SatzTexte is filled by position, so this order must match its members.
    SatzTexte form() const {
        return {text("Kategorie"), text("Objekt"),   text("Beschreibung"), text("Verwendung"),
                text("Zustand"),   text("LagerOrt"), text("Preis"),        text("Datum")};
    }
    // Also false while a parent widget is disabled. Actions are not widgets, so their names abort
    // here.
    bool an(const char* name) const { return finde<QWidget>(name)->isEnabled(); }
};
