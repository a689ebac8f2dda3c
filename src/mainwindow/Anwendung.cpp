#include "Anwendung.h"

#include "catalogue/Speicher.h"
#include "datafile/EAFehler.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <exception>

QString fehlerboxText(const QString& meldung) {
    if (!meldung.isEmpty() && meldung.back().unicode() > u'.')
        return meldung + QLatin1Char('.');
    return meldung;
}

Anwendung::Anwendung(int& argc, char** argv) : QApplication(argc, argv) {
    grosseBloeckeBehalten();
    einrichten(*this);
}

void Anwendung::einrichten(QApplication& app) {
    // The name only: a display name set explicitly is appended to every window title by the
    // window system integration, and the dialogs' titles are their captions alone. Unset, the
    // display name is this name all the same.
    QApplication::setApplicationName(titel());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/orv.svg")));
    // Every text of the program is German, Qt's own dialogs and buttons included.
    auto* qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
    // Liberation Sans has the narrow metrics the fixed layout was measured with.
    QFont schrift(QStringLiteral("Liberation Sans"));
    schrift.setStyleHint(QFont::SansSerif);
    schrift.setPixelSize(11);
    QApplication::setFont(schrift);
}

bool Anwendung::notify(QObject* empfaenger, QEvent* ereignis) {
    // Handlers catch their own errors; this is the net for anything that slips past them.
    try {
        return QApplication::notify(empfaenger, ereignis);
    } catch (const OrvFehler& e) {
        QMessageBox::critical(nullptr, titel(), fehlerboxText(e.meldung()));
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, titel(), fehlerboxText(QString::fromLocal8Bit(e.what())));
    }
    return false;
}
