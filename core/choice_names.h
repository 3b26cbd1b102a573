#pragma once

#include <QStringList>

// The fixed choice lists of the configuration; an entry's position is the code exchanged with the
// controller. `language`: 0 Italian, 1 English.
QStringList unit_names(int language);
QStringList relay_function_names(int language);
QStringList product_names();
