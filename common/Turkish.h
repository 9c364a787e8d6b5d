#pragma once

// The program speaks Turkish whatever the desktop's language is: dates and times the user reads are
// written in Turkish formats, and the texts of Qt's own dialogs (file dialogs, calendar pop-ups, the
// context menus of text boxes) come from Qt's Turkish translations.

#include <QLocale>
#include <QString>

namespace mdlGenel {

// Turkish as spoken in Turkey.
QLocale TurkishLocale();

// Makes Turkish the default locale of every widget made from now on and installs Qt's Turkish
// translations (from Qt's translation folder) into the application, once; later calls do nothing. Returns
// whether the translations were found. Needs an application object.
bool SpeakTurkish();

} // namespace mdlGenel
