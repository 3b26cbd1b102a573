// tankdef-cli against simulators at 9600 baud: a backup and a restore against the floor of the requests
// they make, four restores side by side against the longest alone, and the processor time of a restore.
// Prints one "CLI {json}" line per figure, then a summary. Usage: bench_cli PATH-TO-tankdef-cli

#include "bench/line_floor.h"
#include "sim/controller.h"
#include "sim/sim_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Limit for each CLI run, five minutes, given to every waitForFinished.
constexpr int kRunMs = 300000;
// Number of target simulators, each on its own link; the solo restores and the side-by-side run
// use the same ones.
constexpr int kSideBySide = 4;

// Path of the program under test, set from argv[1] before any process is started.
QString g_program;

// Sums user and system time of the children already waited for, so run_one's difference around one
// run counts only that reaped child.
double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A simulator paced at line rate on the link "folder/comN", started with the given state; the CLI
// is pointed at that same path.
struct Controller {
    Controller(const QString& folder, int index, const sim::SimState& state) {
        sim::SimOptions options;
        options.line_rate = true;
        options.link_path = QStringLiteral("%1/com%2").arg(folder).arg(index);
        link = options.link_path;
        controller = std::make_unique<sim::ControllerSimulator>(options);
        controller->set_state(state);
        controller->start();
    }
    std::unique_ptr<sim::ControllerSimulator> controller;
    QString link;
};

struct Figure {
    QString name;
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    bench::LineFloor floor;
    bench::LineFloor pty_floor;
};

// The caller owns the returned process; each run writes its trace beside its link, as "comN.trc".
QProcess* start_cli(const QString& folder, const QString& link, const QStringList& arguments) {
    auto* process = new QProcess;
    process->setWorkingDirectory(folder);
    process->start(g_program, QStringList{"--quiet", "--port", link, "--trace", link + ".trc"} + arguments);
    return process;
}

Figure run_one(const QString& name, const QString& folder, Controller& controller,
               const QStringList& arguments) {
    // Clearing the records first lets steps_of see only this run's exchanges, so the floor covers
    // this run alone.
    controller.controller->clear_records();
    const double cpu_before = children_cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProcess> process(start_cli(folder, controller.link, arguments));
    const bool finished = process->waitForFinished(kRunMs);
    Figure figure;
    figure.name = name;
    figure.wall = double(clock.nsecsElapsed()) / 1e9;
    figure.cpu = children_cpu_seconds() - cpu_before;
    // A run counts only if it ended within the limit, exited normally with code 0, and the
    // simulator raised no flags.
    figure.ok = finished && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
                controller.controller->flags().empty();
    if (!figure.ok)
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), process->readAllStandardError().constData());
    const auto steps = bench::steps_of(*controller.controller);
    figure.floor = bench::line_floor(steps);
    // The same steps priced a second time with 0.0 as line_floor's second argument, reported as
    // pty_floor_s.
    figure.pty_floor = bench::line_floor(steps, 0.0);
    return figure;
}

void print(const Figure& f) {
    const QJsonObject row{{"name", f.name},
                          {"ok", f.ok},
                          {"wall_s", f.wall},
                          {"floor_s", f.floor.seconds},
                          {"pty_floor_s", f.pty_floor.seconds},
                          {"cpu_s", f.cpu},
                          {"cpu_share", f.wall > 0 ? f.cpu / f.wall : 0.0}};
    std::printf("CLI %s\n", QJsonDocument(row).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Without a program path there is nothing to run; exit code 2 marks a usage error.
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_cli PATH-TO-tankdef-cli\n");
        return 2;
    }
    g_program = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;
    const QString folder = dir.path();
    const sim::SimState a = sim::sample_state(2); // two channels, 40-row tables
    sim::SimState b = a;
    // The profile is backed up from a, so each restore onto b has exactly this one table row to
    // change.
    b.channels[0].table[20].volume += 5; // one table differs

    bool all_ok = true;
    const QString profile = folder + "/a.profile";
    {
        Controller source(folder, 0, a);
        const Figure backup =
            run_one("backup, 2 channels, 40-row tables", folder, source, {"backup", "-o", profile});
        print(backup);
        all_ok = all_ok && backup.ok;
    }

    std::vector<std::unique_ptr<Controller>> targets;
    for (int i = 1; i <= kSideBySide; ++i)
        targets.push_back(std::make_unique<Controller>(folder, i, b));
    double longest_alone = 0;
    for (int i = 0; i < kSideBySide; ++i) {
        // Setting b again before each run makes every solo restore start from the same differing
        // state.
        targets[size_t(i)]->controller->set_state(b);
        const Figure restore =
            run_one(QStringLiteral("restore changing one table, alone on com%1").arg(i + 1), folder,
                    *targets[size_t(i)], {"restore", profile});
        print(restore);
        all_ok = all_ok && restore.ok;
        longest_alone = std::max(longest_alone, restore.wall);
    }

    // The solo restores left the targets holding a's table; resetting them to b and clearing
    // records gives the side-by-side run the same work.
    for (auto& target : targets) {
        target->controller->set_state(b);
        target->controller->clear_records();
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (auto& target : targets)
        processes.emplace_back(start_cli(folder, target->link, {"restore", profile}));
    bool together_ok = true;
    for (auto& process : processes)
        together_ok = process->waitForFinished(kRunMs) && process->exitCode() == 0 && together_ok;
    const double together = double(clock.nsecsElapsed()) / 1e9;
    const QJsonObject row{{"name", "four restores side by side"},
                          {"ok", together_ok},
                          {"wall_s", together},
                          {"longest_alone_s", longest_alone},
                          {"ratio", together / longest_alone}};
    std::printf("CLI %s\n", QJsonDocument(row).toJson(QJsonDocument::Compact).constData());
    all_ok = all_ok && together_ok;
    // Exits with 1 if any figure, solo or side by side, failed.
    return all_ok ? 0 : 1;
}
