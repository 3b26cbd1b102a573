#pragma once

#include <QString>
#include <QStringList>

// Qt's own texts (the standard buttons "Yes"/"Sì", the file dialogs) in the window's language. Italian
// loads Qt's Italian catalogue (qtbase_it.qm) into the application; English removes it, and Qt's texts are
// its built-in English ones. Boxes and dialogs made after a switch speak the new language.

// Where Qt's catalogues are looked for, in order: Qt's own translations folder, then "translations" beside
// the program (a Windows installation).
QStringList qt_translation_folders();

// Switches Qt's texts to `language` (0 Italian, 1 English). False when the Italian catalogue was asked for
// and none was found: Qt's texts then stay English, and the reason goes to standard error once.
bool apply_qt_language(int language);
