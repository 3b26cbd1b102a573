/*
 * Sets up and tears down one end-to-end run. It resets shared state and makes a temporary
 * directory the current folder. It then either starts the controller simulator and puts its device
 * path in TANKDEF_COM1, or puts a path that never exists there. The destructor undoes these steps
 * in reverse order: windows, simulator, environment, folder. The wait helpers poll with
 * QTest::qWaitFor, which keeps the event loop running, on the link object cf and on the status
 * label.
 */
#include "tests/e2e/session.h"
#include "link/com_form.h"

#include "core/tipi.h"
#include "window/f_defs_ui.h"

#include <QComboBox>
#include <QDir>
#include <QTest>

Session::Session(sim::SimOptions options, bool with_controller) : m_old_folder(QDir::currentPath()) {
    // Resetting comes first, so values left by an earlier Session in the same test process do not
    // carry into this one.
    reset_shared_state();
    QDir::setCurrent(m_dir.path());
    if (with_controller) {
        options.log_file = m_dir.filePath(QStringLiteral("sim.log"));
        m_options = options;
        start_controller(options);
    } else {
        // The path is inside the temporary directory and is never created, so the program's
        // attempt to open COM1 fails.
        qputenv("TANKDEF_COM1", m_dir.filePath(QStringLiteral("no-such-device")).toLocal8Bit());
    }
}

Session::~Session() {
    // The windows are destroyed first, while the simulator still runs and the temporary folder is
    // still current.
    m_windows.reset();
    if (m_sim)
        m_sim->stop();
    qunsetenv("TANKDEF_COM1");
    QDir::setCurrent(m_old_folder);
}

void Session::start_controller(const sim::SimOptions& options) {
    if (m_sim)
        m_sim->stop();
    m_sim = std::make_unique<sim::ControllerSimulator>(options);
    m_sim->start();
    qputenv("TANKDEF_COM1", m_sim->device_path().toLocal8Bit());
}

void Session::replace_controller() {
    sim::SimOptions options = m_options;
    // The copy keeps the log file path set by the constructor; only the fault is cleared.
    options.fault = sim::FaultMode::None;
    start_controller(options);
}

void Session::start_program() {
    m_windows = std::make_unique<WindowSet>();
    m_windows->window.show();
}

Ui::Tdefs& Session::ui() const {
    return *m_windows->window.ui();
}

bool Session::line_idle() {
    // Every request asked for has had its replies: none outstanding, none waiting.
    return cf && !cf->outstanding() && cf->waiting() == 0;
}

bool Session::wait_connected() {
    // The expected text follows the language index: 1 gives the English text, any other index the
    // Italian one.
    const QString connected = m_windows->window.rl_index() == 1
                                  ? QStringLiteral("Device connected")
                                  : QStringLiteral("Centralina collegata correttamente");
    return QTest::qWaitFor(
        [&] { return ui().lb_stato->text() == connected && device_connected != 0 && line_idle(); }, 15000);
}

bool Session::wait_request_done() {
    return QTest::qWaitFor([] { return line_idle(); }, 15000);
}

void Session::choose(QComboBox* combo, int index) {
    // What the drop-down does when the operator clicks an entry: the entry becomes current and is activated.
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not emit textActivated, which Qt emits only for a user's pick, so
    // it is emitted here by hand.
    Q_EMIT combo->textActivated(combo->itemText(index));
}

// Needs a controller: with with_controller false, m_sim stays null.
std::vector<sim::Frame> Session::frames_of(sim::FrameKind kind) const {
    std::vector<sim::Frame> out;
    for (const sim::Frame& frame : m_sim->frames())
        if (frame.kind == kind)
            out.push_back(frame);
    return out;
}
