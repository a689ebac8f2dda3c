#pragma once

#include "TSatz.h"

#include <QString>

#include <array>

// Field texts in and out of a record, converted to and from Windows-1252.

using SatzTexte = std::array<QString, FeldAnzahl>;

QString feldText(const TSatz& satz, Feld feld);
SatzTexte satzTexte(const TSatz& satz);

// Sets a field to `text`, cut to the field's capacity by keeping its leading characters; the
// bytes behind the text become zero. Returns false, and leaves the record untouched, when the
// text holds a character that Windows-1252 cannot hold.
bool setzeFeld(TSatz& satz, Feld feld, const QString& text);

// Line breaks of the description are stored as CR LF, as files shared with other programs
// hold them. For the form, CR LF, a lone CR and a lone LF each become one LF; back from the
// form, every LF becomes CR LF again.
QString zeilenZurAnzeige(const QString& gespeichert);
QString zeilenZumSpeichern(const QString& angezeigt);
// A one-line field's text: tabs and line breaks (CR LF counting as one) as single blanks.
QString einzeilig(const QString& text);
// A text for `feld` as the record form takes it in, from wherever it comes (a table's cell, the
// shell): one line in a one-line field, CR LF line breaks in the description.
QString wieImFormular(Feld feld, const QString& text);

// How many characters the form's text takes in the file, a line break counting two.
qsizetype gespeicherteLaenge(const QString& angezeigt);

// The caption of a field as the record form shows it ("Kategorie", "Lagerort", ...).
QString feldName(Feld feld);
