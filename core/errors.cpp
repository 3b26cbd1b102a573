/*
 * Raises program errors as TankdefError and runs a handler so that any TankdefError or
 * std::exception it throws becomes an error box.
 */
#include "core/errors.h"

#include "core/dialogs.h"

void raise_error(const QString& text) {
    throw TankdefError(text);
}

void run_handler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const TankdefError& error) {
        dialogs().error(error.text());
    } catch (const std::exception& error) {
        // Its what() text is read in the local 8-bit encoding; anything not derived from
        // std::exception still propagates.
        dialogs().error(QString::fromLocal8Bit(error.what()));
    }
}
