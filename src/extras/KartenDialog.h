#pragma once

#include "mainwindow/Dialoge.h"

class QWidget;

// How index cards come out: one a page or four on a sheet, printed or as PDF; nothing when the
// user cancels.
std::optional<Dialoge::KartenWahl> karteikartenWaehlen(QWidget* eltern);
