#pragma once

#include <QStringList>

// orv-kartei's commands. Data goes to stdout in UTF-8, messages to stderr in German.
namespace kartei_cli {

// GeaendertMitFehler: the data file was changed, and something failed after that (the output,
// mostly); the error output says what was changed.
enum Ausgang { Erledigt = 0, Abgelehnt = 1, Fehler = 2, GeaendertMitFehler = 3 };

// Runs the command line (without the program's name); returns the exit code.
int ausfuehren(const QStringList& argumente);

} // namespace kartei_cli
