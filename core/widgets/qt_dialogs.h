#pragma once

class QWidget;

// Installs Qt's own non-native dialogs as the program's answerer (the window's start-up does this).
void install_qt_dialogs();
// The window that dialogs are centred on.
void set_dialog_parent(QWidget* parent);
QWidget* dialog_parent();
