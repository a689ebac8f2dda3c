#pragma once

#include "datafile/SatzText.h"
#include "datafile/TSatz.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

// Small fixtures for tests: records built from texts, files built from records.
namespace fixture {

// A record from up to eight texts in field order; missing ones stay empty, the rest zero.
TSatz satz(std::initializer_list<QString> texte);
TSatz satz(const QString& kategorie, const QString& objekt, const QString& preis = {});
TSatz geloescht(const QString& objekt = QStringLiteral("weg"));

QByteArray bytes(const TSatz& s);
QByteArray bytes(std::initializer_list<TSatz> saetze);

QByteArray lies(const QString& pfad);
void schreibe(const QString& pfad, const QByteArray& inhalt);

// Runs `f` in a child process that has dropped root rights (when there are any to drop) and
// returns its exit code; -1 when the child could not be run.
int alsNutzer(const std::function<int()>& f);

// The text of a PDF as pdftotext reads it, with its layout; pages end with a form feed.
QString pdfText(const QString& pfad);
QString pdfText(const QByteArray& pdf);

} // namespace fixture
