#include "Befehle.h"
#include "datafile/DateiBefehle.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orv-kartei"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORV_VERSION));
    // Work files of a program that was killed while it wrote, wherever they lie.
    dateibefehle::verwaisteArbeitsDateienEntfernen();
    return kartei_cli::ausfuehren(QCoreApplication::arguments().mid(1));
}
