#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the program asks of the desktop: a viewer for the handbook, and a folder for the file
// dialogs to start in.
namespace desktop {

// Starts `programm`, looked up on PATH, with `argumente` as they are: no shell, so nothing in a
// path can change what runs. True when it took the file: it still runs after a moment, or it
// ended at once with success (as a launcher does that hands the file on). A program that is not
// there, or that ends at once with a failure, is false.
bool starten(const QString& programm, const QStringList& argumente);

// Where the handbook may be.
struct Handbuch {
    QString aktuellerOrdner; // "ORV.chm" is looked for here first: the last file dialog's folder
    QString datenOrdner;     // then here: the installed one
    QString html;            // the start page of the HTML handbook, when no viewer takes the file
    QString startOrdner{};   // looked in second: where the program started, if another folder
};
using Starter = std::function<bool(const QString& programm, const QStringList& argumente)>;
// Shows the handbook: the first "ORV.chm" there is, with the desktop's viewer for it or xchm;
// where none takes it, the HTML handbook in the browser. The file shown, or nothing when
// nothing could be shown.
std::optional<QString> hilfeZeigen(const Handbuch& handbuch, const Starter& starter = starten);

// The folder the file dialogs start in: the program's own folder when the user may write there
// (a build folder, a copy of the program of their own), else their documents folder, else
// their home folder. An installed program's folder is the system's: no data file belongs there.
QString dialogOrdner(const QString& programmOrdner);

} // namespace desktop
