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

// The caption of a field as the record form shows it ("Kategorie", "Lagerort", ...).
QString feldName(Feld feld);
