#pragma once

class QPushButton;
class QWidget;

// A window of the tools closes with its Close button and with Esc, wherever the focus is inside it (a
// table or a field that would take the key itself included). The button's caption is the caller's.
void make_closable(QWidget* window, QPushButton* close_button);
