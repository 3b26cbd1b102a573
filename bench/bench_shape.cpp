// Strapping tables from a tank's shape: the volume curve, the rows placed by tolerance (2000 rows at the
// most), and one recomputation of the shape window. Run by scripts/bench.sh.

#include "table/shape_table.h"
#include "table/tank_shape.h"
#include "tests/support/scripted_dialogs.h"
#include "window/f_defs.h"
#include "window/shape_window.h"
#include "window/window_set.h"
#include "window/window_tools.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

TankShape lying(double diameter, double length, HeadShape head = {}) {
    TankShape shape;
    shape.kind = ShapeKind::Horizontal;
    shape.diameter = diameter;
    shape.length = length;
    shape.head = head;
    return shape;
}

// A horizontal tank 40 m across and 50 mm long held to 0.1 L: more rows than a table holds, so the
// placement searches for the tolerance that 2000 rows meet. The heaviest placement there is.
const TankShape kMostRows = lying(40000, 50);
// An ordinary tank: 3 m across, 8 m long, ASME F&D heads (integrated numerically).
const TankShape kLyingAsme = lying(3000, 8000, {HeadKind::Torispherical, 0, 3000, 180});

void BM_volume_curve(benchmark::State& state, const TankShape& shape) {
    for (auto _ : state)
        benchmark::DoNotOptimize(volume_curve(shape, VolumeUnit::Litres));
    state.counters["levels"] = double(volume_curve(shape, VolumeUnit::Litres).volumes.size());
}
BENCHMARK_CAPTURE(BM_volume_curve, lying_40m_flat, kMostRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_volume_curve, lying_3m_asme, kLyingAsme)->Unit(benchmark::kMillisecond);

// Curve and placement together, as `table generate` does them.
void BM_generate_table(benchmark::State& state, const TankShape& shape, double tolerance) {
    size_t rows = 0;
    for (auto _ : state) {
        const GeneratedTable table = generate_table(volume_curve(shape, VolumeUnit::Litres), {0, tolerance});
        rows = table.rows.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK_CAPTURE(BM_generate_table, most_rows_tolerance, kMostRows, 0.1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_generate_table, lying_3m_asme_1L, kLyingAsme, 1.0)->Unit(benchmark::kMillisecond);

// One recomputation of the window: the shape from the controls, its curve and rows, the texts, the
// drawing and the curve told to repaint.
std::unique_ptr<WindowSet> g_windows;

ShapeWindow& shape_window() {
    if (!g_windows) {
        g_windows = std::make_unique<WindowSet>();
        g_windows->window.show();
        auto* tool = g_windows->window.tools()->menu()->findChild<ShapeTool*>();
        tool->show_window();
        QApplication::processEvents();
    }
    return *g_windows->window.tools()->menu()->findChild<ShapeTool*>()->shape_window();
}

void BM_shape_window_recompute(benchmark::State& state, const TankShape& shape, double tolerance) {
    ShapeWindow& window = shape_window();
    window.kind_box()->setCurrentIndex(int(ShapeKind::Horizontal));
    window.head_box()->setCurrentIndex(shape.head.kind == HeadKind::Torispherical ? 5 : 0);
    window.dimension(ShapeDimension::Diameter)->setValue(shape.diameter);
    window.dimension(ShapeDimension::Length)->setValue(shape.length);
    window.tolerance_box()->setValue(tolerance);
    for (auto _ : state) {
        window.recompute();
        QApplication::processEvents(); // the repaints it asked for
    }
    state.counters["rows"] = double(window.table().rows.size());
}
BENCHMARK_CAPTURE(BM_shape_window_recompute, most_rows_tolerance, kMostRows, 0.1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_shape_window_recompute, lying_3m_asme_1L, kLyingAsme, 1.0)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // COM1 names nothing, so showing the window opens no real port.
    qputenv("TANKDEF_COM1", "/nonexistent/tankdef-bench-com1");
    QApplication app(argc, argv);
    const QTemporaryDir folder; // the trace file of the window's port lands here, not in the caller's folder
    QDir::setCurrent(folder.path());
    ScriptedDialogs dialogs; // nothing here asks, but nothing may block either
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_windows.reset();
    return 0;
}
