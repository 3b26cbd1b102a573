#include "window/window_set.h"

#include "core/quit_signals.h"
#include "core/widgets/qt_dialogs.h"

WindowSet::WindowSet() {
    defs = &window;
    cf = &link;
    f_avanz = &progress;
    link.attach(&window, &progress);
    window.attach_link(&link);
    // A quit signal waits for the frame on the line; the progress window says why the program stays.
    link.use_restricted_waits([this] {
        if (!quit_signal_pending())
            return;
        const QString notice =
            window.rl_index() == 1
                ? QStringLiteral("Please wait: the program closes when the transmission ends.")
                : QStringLiteral("Attendere: il programma si chiude al termine della trasmissione.");
        if (progress.label() == notice)
            return;
        if (!progress.is_shown())
            progress.show_transfer();
        progress.set_label(notice);
    });
    install_qt_dialogs();
    set_dialog_parent(&window);
}

WindowSet::~WindowSet() {
    // The members go in reverse order; nothing may reach a partner that is already gone. The port's own
    // destructor closes it and writes the trace.
    window.attach_link(nullptr);
    link.attach(nullptr, nullptr);
    set_dialog_parent(nullptr);
    f_avanz = nullptr;
    cf = nullptr;
}
