#pragma once

#include <functional>

class QComboBox;

// The port list tells what each of its items opens: every item's tooltip and accessible description
// ("COM2 — /dev/ttyUSB0, FT232R USB UART (serial 12345)", "COM4 — no device"), read afresh each time the
// list drops down, so an adapter plugged in meanwhile shows up; in the language `language` gives then (0
// Italian, 1 English).
void keep_port_tips_fresh(QComboBox* combo, std::function<int()> language);
// One refresh, as a drop-down does.
void refresh_port_tips(QComboBox* combo, int language);
