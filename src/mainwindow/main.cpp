/*
 * Starts the program: the help and version options are answered at once, otherwise the application
 * object, the clean-up and the main window follow in that order. A data file named on the command
 * line is opened only after the event loop runs.
 */
#include "Anwendung.h"
#include "TORV_Formular.h"
#include "editing/Kartei.h"

#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

const char* const hilfe =
    "Aufruf: orv [DATEI]\n"
    "OrvalundSystem (ORV), die Gerätekartei. Mit DATEI öffnet ORV diese Datendatei wie\n"
    "Datei → Öffnen; gibt es sie nicht, fragt ORV, ob sie erzeugt werden soll.\n"
    "\n"
    "  -h, --help     diese Hilfe anzeigen\n"
    "  -v, --version  die Version anzeigen\n"
    "\n"
    "Die Kartei auf der Kommandozeile: orv-kartei --help\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before any window system is asked for, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(hilfe, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("orv %s\n", ORV_VERSION);
            return 0;
        }
    }
    Anwendung app(argc, argv);
    // Work files of a program that was killed while it wrote, wherever they lie.
    Kartei::aufraeumenBeimStart();
    // A widget may exist only while the application object does; declared after it, the window is
    // also destroyed before it.
    TORV_Formular ORV_Formular;
    ORV_Formular.show();
    const QStringList argumente = QCoreApplication::arguments().mid(1);
    if (argumente.size() > 1) {
        std::fputs("orv: höchstens eine Datei angeben (siehe orv --help)\n", stderr);
        return 2;
    }
    if (!argumente.isEmpty()) {
        const QString datei = QFileInfo(argumente.constFirst()).absoluteFilePath();
        // The zero timer fires once exec() is running, so questions that oeffnen() asks appear
        // over a window already shown.
        QTimer::singleShot(0, &ORV_Formular,
                           [&ORV_Formular, datei] { ORV_Formular.oeffnen(datei); });
    }
    return Anwendung::exec();
}
