// Every exchange as the operator starts it, through the real window set, against the controller simulator
// pacing its replies at 9600 baud over a pseudo-terminal; each measured time set against the line's floor.
// Prints one JSON object per exchange. Run by scripts/bench.sh.

#include "bench/bench_data.h"
#include "bench/line_floor.h"
#include "link/com_form.h"
#include "profile/device_session.h"
#include "profile/device_workflows.h"
#include "profile/profile_json.h"
#include "sim/controller.h"
#include "tests/support/prober.h"
#include "tests/support/scripted_dialogs.h"
#include "window/f_defs_ui.h"
#include "window/window_set.h"
#include "window/window_tools.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kExchangeTimeoutMs = 300'000; // a 2000-row write takes over two minutes at its pacing
constexpr int kSettleMs = 1200;             // one status tick, so the detail panel is shown

// Runs the event loop until done() holds, looking every millisecond; false when the time ran out.
bool run_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage); // the user-interface thread: neither the prober nor the simulator
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    run_until([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

struct Bench {
    sim::ControllerSimulator& controller;
    ScriptedDialogs& answers;
    QObject* window;
    bool all_ok = true;

    void measure(
        const QString& name, const std::function<void()>& act, const std::function<bool()>& done,
        const std::function<bool()>& right = [] { return true; }) {
        settle(kSettleMs);
        controller.clear_records();
        answers.errors.clear();
        answers.messages.clear();
        double longest_ms = 0;
        const double cpu_start = cpu_seconds();
        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        {
            Prober prober(window, std::chrono::milliseconds(10));
            act();
            finished = run_until(done, kExchangeTimeoutMs);
            longest_ms = double(prober.longest().count()) / 1000.0;
        }
        const double measured = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = cpu_seconds() - cpu_start;
        const std::vector<bench::LineStep> steps = bench::steps_of(controller);
        const bench::LineFloor floor = bench::line_floor(steps);
        const bench::LineFloor pty_floor = bench::line_floor(steps, 0.0);
        const bool ok = finished && right() && answers.errors.isEmpty() && controller.flags().empty();
        all_ok = all_ok && ok;
        QJsonObject row{{"name", name},
                        {"ok", ok},
                        {"measured_s", measured},
                        {"floor_s", floor.seconds},
                        {"pty_floor_s", pty_floor.seconds},
                        {"waits_s", floor.wait_seconds},
                        {"sent_bytes", floor.sent_bytes},
                        {"received_bytes", floor.received_bytes},
                        {"frames", int(controller.frames().size())},
                        {"cpu_s", cpu},
                        {"longest_unanswered_ms", longest_ms}};
        if (!answers.errors.isEmpty())
            row.insert("error", answers.errors.join(" | "));
        if (!controller.flags().empty())
            row.insert("line_flags", int(controller.flags().size()));
        std::printf("E2E %s\n", QJsonDocument(row).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }
};

void choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    Q_EMIT combo->textActivated(combo->itemText(index));
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    ScriptedDialogs answers;
    reset_shared_state();

    sim::SimOptions options;
    options.line_rate = true;
    options.channels = 2;
    sim::ControllerSimulator controller(options);
    controller.set_state(bench::state_with_tables(bench::kRows));
    controller.start();
    // COM1, opened when the window is shown, names nothing; the operator then chooses COM2.
    qputenv("TANKDEF_COM1", folder.filePath(QStringLiteral("no-such-device")).toLocal8Bit());
    qputenv("TANKDEF_COM2", controller.device_path().toLocal8Bit());

    auto windows = std::make_unique<WindowSet>();
    Ui::Tdefs& ui = *windows->window.ui();
    windows->window.show();
    Bench bench{controller, answers, &windows->window};

    bench.measure(
        "handshake and first read", [&] { choose(ui.combo_porta, 1); },
        [] { return device_connected != 0 && cf->cmd_letter == "R" && cf->com_state == com_states::kFinal; });
    bench.measure(
        "configuration read", [&] { choose(ui.d9, 1); },
        [] {
            return cf->cmd_letter == "R" && cf->cmd_address == "B" && cf->com_state == com_states::kFinal;
        });
    bench.measure(
        "configuration write", [&] { ui.butt1->click(); },
        [] { return cf->cmd_letter == "W" && cf->com_state == com_states::kNormale; });
    bench.measure(
        "table read, 2000 rows", [&] { ui.butt9->click(); },
        [] { return cf->cmd_letter == "G" && cf->com_state == com_states::kFinal; },
        [] { return tank_tables[1].row_count == bench::kRows; });
    bench.measure(
        "table write, 2000 rows", [&] { ui.butt10->click(); },
        [] { return cf->cmd_letter == "C" && cf->com_state == com_states::kNormale; },
        [&] { return controller.channel(2).table == bench::rising_rows(bench::kRows); });
    // The same write with the traffic log on, turned on from the tools menu as the operator does.
    const QString log_path = folder.filePath(QStringLiteral("traffic.log"));
    answers.save_answers = {log_path};
    windows->window.tools()->log_action()->trigger();
    bench.measure(
        "table write, 2000 rows, traffic log on", [&] { ui.butt10->click(); },
        [] { return cf->cmd_letter == "C" && cf->com_state == com_states::kNormale; },
        [&] {
            // The frame alone is 13 bytes a row; the log holds it whole besides the replies.
            return log_enabled && controller.channel(2).table == bench::rising_rows(bench::kRows) &&
                   QFileInfo(log_path).size() > 13 * bench::kRows;
        });
    windows->window.tools()->log_action()->trigger();
    bench.measure(
        "SMS read", [&] { ui.btn_tel2->click(); },
        [] { return cf->cmd_letter == "S" && cf->com_state == com_states::kFinal; },
        [&] { return ui.txt_t1->text() == controller.sms().numbers[0]; });

    // The window's restore of a profile in which one 2000-row table differs: the plan's reading, then the
    // approved plan written as it stands (no second reading) and the table read back.
    Profile site;
    {
        DeviceSession session(*cf);
        site = backup_controller(session, std::nullopt, true, QStringLiteral("COM2"));
    }
    (*site.channel_list[1].table)[size_t(bench::kRows / 2)].volume += 1;
    const QString site_path = folder.filePath(QStringLiteral("site.json"));
    save_profile(site, site_path);
    const std::vector<sim::SimRow> restored = [&] {
        std::vector<sim::SimRow> rows;
        for (const ProfileRow& row : *site.channel_list[1].table)
            rows.push_back(sim::SimRow{row.level, row.volume});
        return rows;
    }();
    bench.measure(
        "window restore, one changed 2000-row table",
        [&] {
            answers.open_answers = {site_path};
            answers.confirms = {true};
            windows->window.tools()->restore_action()->trigger();
        },
        [&] { return !answers.messages.isEmpty(); }, [&] { return controller.channel(2).table == restored; });

    windows.reset();
    controller.stop();
    return bench.all_ok ? 0 : 1;
}
