#include "Anwendung.h"
#include "TORV_Formular.h"

int main(int argc, char** argv) {
    Anwendung app(argc, argv);
    TORV_Formular ORV_Formular;
    ORV_Formular.show();
    return Anwendung::exec();
}
