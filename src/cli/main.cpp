#include "Befehle.h"
#include "editing/Kartei.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orv-kartei"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORV_VERSION));
    // Work files of a program that was killed while it wrote, wherever they lie.
    Kartei::aufraeumenBeimStart();
    return kartei_cli::ausfuehren(QCoreApplication::arguments().mid(1));
}
