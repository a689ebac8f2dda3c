#include "Anwendung.h"
#include "TORV_Formular.h"
#include "editing/Kartei.h"

int main(int argc, char** argv) {
    Anwendung app(argc, argv);
    // Work files of a program that was killed while it wrote, wherever they lie.
    Kartei::aufraeumenBeimStart();
    TORV_Formular ORV_Formular;
    ORV_Formular.show();
    return Anwendung::exec();
}
