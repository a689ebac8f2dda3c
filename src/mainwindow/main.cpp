#include "Anwendung.h"
#include "TORV_Formular.h"
#include "datafile/DateiBefehle.h"

int main(int argc, char** argv) {
    Anwendung app(argc, argv);
    // Work files of a program that was killed while it wrote, wherever they lie.
    dateibefehle::verwaisteArbeitsDateienEntfernen();
    TORV_Formular ORV_Formular;
    ORV_Formular.show();
    return Anwendung::exec();
}
