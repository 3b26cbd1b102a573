#pragma once

#include "core/tipi.h"
#include "core/widgets/form_avanzamento.h"
#include "link/com_form.h"
#include "tests/support/scripted_dialogs.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/window_set.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

// What the window suites start from: the shared state reset, a scripted answerer, the main window
// created and shown. A suite derives from it next to QObject, calls open_window() from init() and
// close_window() from cleanup(). Header only: it needs the window, which the widget-free test support
// library must not link.
class WindowSuite {
protected:
    // A fresh window with a fresh answerer; the old answerer goes after the old window, since its end
    // uninstalls it. The shared state is left as it is: init() resets it first.
    template <typename Answerer = ScriptedDialogs> void open_window() {
        close_window();
        m_dialogs = std::make_unique<Answerer>();
        m_window = std::make_unique<Tdefs>();
        m_window->show();
    }
    void close_window() {
        if (m_link) {
            m_link->attach(nullptr, nullptr);
            m_window->attach_link(nullptr);
        }
        m_window.reset();
        m_link.reset();
        m_progress.reset();
        m_dialogs.reset();
    }

    // A device link driven by the window whose characters go to m_sent and whose pauses take no time.
    void attach_recording_link() {
        m_sent.clear();
        m_progress = std::make_unique<Tf_avanz>();
        m_link = std::make_unique<Tcf>();
        m_link->set_char_writer([this](const QByteArray& one) { m_sent += one; });
        m_link->set_waiter([](double) {});
        m_link->attach(m_window.get(), m_progress.get());
        m_window->attach_link(m_link.get());
    }

    Ui::Tdefs& ui() const { return *m_window->ui(); }

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Tf_avanz> m_progress;
    std::unique_ptr<Tcf> m_link;
    std::unique_ptr<Tdefs> m_window;
    QByteArray m_sent; // what the recording link wrote, every character
};

// The program's whole window set, as it starts, on a COM1 that does not exist: the link's characters go to
// m_sent and its pauses take no time; the main window is shown with a two-channel controller identified. A
// suite derives from it next to QObject, calls open_window_set() from init() and close_window_set() from
// cleanup().
class WindowSetSuite {
protected:
    void open_window_set() {
        reset_shared_state();
        qputenv("TANKDEF_COM1", m_dir.filePath(QStringLiteral("no-such-device")).toLocal8Bit());
        m_answers = std::make_unique<ScriptedDialogs>();
        m_windows = std::make_unique<WindowSet>();
        link().set_char_writer([this](const QByteArray& one) { m_sent += one; });
        link().set_waiter([](double) {});
        m_windows->window.show();
        m_windows->window.show_identification(2, false);
        m_sent.clear();
    }
    void close_window_set() {
        m_windows.reset();
        m_answers.reset();
        qunsetenv("TANKDEF_COM1");
    }

    Ui::Tdefs& ui() { return *m_windows->window.ui(); }
    Tcf& link() { return m_windows->link; }
    // The controller's first line of a request: the link sends the follow-up frame.
    void answer_dollar() { link().port1_oldReceiveCallBack("OK\r"); }

    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedDialogs> m_answers;
    std::unique_ptr<WindowSet> m_windows;
    QByteArray m_sent; // every character the link wrote
};
