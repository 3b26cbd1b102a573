#include "table/shape_table.h"

#include "core/constants.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TANKDEF_ZERO_UPPER 1
#endif

namespace {

constexpr double kLitresPerDecalitre = 10;
// Halving the tolerance's interval this often settles what 2000 rows reach to a part in a million.
constexpr int kToleranceSearchSteps = 40;

double rounded(double volume) {
    return std::round(volume);
}

#ifdef TANKDEF_ZERO_UPPER
__attribute__((target("avx"))) void zero_upper_halves() {
    _mm256_zeroupper();
}
#endif

// Some library code of the window's process (seen after QApplication starts) returns with the upper halves
// of the AVX registers in use; every SSE instruction after it then pays a transition penalty, and the
// volume curve of a torispherical tank took ten times as long. Clearing them first costs nothing.
void settle_vector_registers() {
#ifdef TANKDEF_ZERO_UPPER
    if (__builtin_cpu_supports("avx"))
        zero_upper_halves();
#endif
}

TStrapRow row_at(const VolumeCurve& curve, int level) {
    return {double(level), rounded(curve.volumes[size_t(level)])};
}

} // namespace

double litres_per_unit(VolumeUnit unit) {
    return unit == VolumeUnit::Decalitres ? kLitresPerDecalitre : 1.0;
}

VolumeCurve volume_curve(const TankShape& shape, VolumeUnit unit) {
    settle_vector_registers();
    VolumeCurve curve;
    curve.unit = unit;
    const double per_unit = litres_per_unit(unit);
    const int top = int(std::lround(shape_top(shape)));
    curve.volumes.resize(size_t(std::max(top, 0)) + 1);
    for (int level = 0; level <= top; ++level)
        curve.volumes[size_t(level)] = shape_volume(shape, level) / per_unit;
    curve.full = full_volume(shape) / per_unit;
    return curve;
}

InterpolationError worst_interpolation(const VolumeCurve& curve, const std::vector<TStrapRow>& rows) {
    InterpolationError worst;
    const int top = curve.top();
    bool found = false;
    const auto consider = [&](int level, double value) {
        const double error = value - curve.volumes[size_t(level)];
        if (!found || std::abs(error) > std::abs(worst.error)) {
            worst = {error, level};
            found = true;
        }
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const TStrapRow& row = rows[i];
        if (row.level >= 0 && row.level <= top && row.level == std::floor(row.level))
            consider(int(row.level), row.volume);
        if (i + 1 == rows.size())
            break;
        const TStrapRow& next = rows[i + 1];
        if (!(next.level > row.level))
            continue;
        const double slope = (next.volume - row.volume) / (next.level - row.level);
        // The whole millimetres strictly between the two rows that the curve has, clamped before they
        // become integers: a row's level may be anything a 32-bit cell holds.
        const double first = std::clamp(std::floor(row.level) + 1, 0.0, double(top) + 1);
        const double last = std::clamp(std::ceil(next.level) - 1, -1.0, double(top));
        for (int level = int(first); level <= int(last); ++level)
            consider(level, row.volume + slope * (level - row.level));
    }
    return worst;
}

std::vector<TStrapRow> step_rows(const VolumeCurve& curve, int step) {
    std::vector<TStrapRow> rows;
    const int top = curve.top();
    for (int level = 0; level < top; level += step)
        rows.push_back(row_at(curve, level));
    rows.push_back(row_at(curve, top));
    return rows;
}

std::vector<TStrapRow> place_rows(const VolumeCurve& curve, double tolerance) {
    const int top = curve.top();
    std::vector<TStrapRow> rows{row_at(curve, 0)};
    int start = 0;
    while (start < top) {
        // The slopes from the start row that keep every level passed within tolerance narrow as the
        // candidate end moves on; the furthest end whose own slope still lies between them is the next row.
        const double origin = rounded(curve.volumes[size_t(start)]);
        double low = -std::numeric_limits<double>::infinity();
        double high = std::numeric_limits<double>::infinity();
        int best = start + 1;
        for (int end = start + 1; end <= top; ++end) {
            const double run = end - start;
            const double slope = (rounded(curve.volumes[size_t(end)]) - origin) / run;
            if (slope >= low && slope <= high)
                best = end;
            const double volume = curve.volumes[size_t(end)];
            low = std::max(low, (volume - tolerance - origin) / run);
            high = std::min(high, (volume + tolerance - origin) / run);
            if (low > high)
                break;
        }
        rows.push_back(row_at(curve, best));
        start = best;
    }
    return rows;
}

GeneratedTable generate_table(const VolumeCurve& curve, const RowPlacement& placement) {
    GeneratedTable table;
    table.full = curve.full;
    if (rounded(curve.full) > limits::kTableEndValue) {
        table.outcome = TableOutcome::TooLarge;
        const double litres = curve.full * litres_per_unit(curve.unit);
        for (VolumeUnit unit : {VolumeUnit::Litres, VolumeUnit::Decalitres}) {
            if (rounded(litres / litres_per_unit(unit)) <= limits::kTableEndValue) {
                table.fitting_unit = unit;
                break;
            }
        }
        return table;
    }
    const int top = curve.top();
    const int most_rows = limits::kTableRows;
    if (placement.step > 0) {
        const int needed = (top + placement.step - 1) / placement.step + 1;
        if (needed > most_rows) {
            table.outcome = TableOutcome::StepTooSmall;
            table.smallest_step = (top + most_rows - 2) / (most_rows - 1);
            return table;
        }
        table.rows = step_rows(curve, placement.step);
    } else {
        table.rows = place_rows(curve, placement.tolerance);
        if (int(table.rows.size()) > most_rows) {
            // More rows than the table holds: find the smallest tolerance that 2000 rows meet.
            double low = placement.tolerance;
            double high = std::max(curve.full, placement.tolerance) + 1;
            std::vector<TStrapRow> fitting = place_rows(curve, high);
            for (int i = 0; i < kToleranceSearchSteps; ++i) {
                const double middle = (low + high) / 2;
                std::vector<TStrapRow> rows = place_rows(curve, middle);
                if (int(rows.size()) <= most_rows) {
                    high = middle;
                    fitting = std::move(rows);
                } else {
                    low = middle;
                }
            }
            table.outcome = TableOutcome::ToleranceUnmet;
            table.row_limit = true;
            table.reachable_tolerance = high;
            table.rows = std::move(fitting);
        }
    }
    table.worst = worst_interpolation(curve, table.rows);
    // Rows hold whole units: below half a unit, even a row at every millimetre may miss the tolerance.
    if (placement.step <= 0 && std::abs(table.worst.error) > placement.tolerance) {
        table.outcome = TableOutcome::ToleranceUnmet;
        table.reachable_tolerance = std::max(table.reachable_tolerance, std::abs(table.worst.error));
    }
    return table;
}

TableComparison compare_table(const TankShape& shape, const VolumeCurve& curve,
                              const std::vector<TStrapRow>& rows, double tolerance) {
    TableComparison result;
    const double per_unit = litres_per_unit(curve.unit);
    for (size_t i = 0; i < rows.size(); ++i) {
        RowDeviation deviation;
        deviation.row = int(i) + 1;
        deviation.cells = rows[i];
        deviation.expected = shape_volume(shape, rows[i].level) / per_unit;
        deviation.deviation = rows[i].volume - deviation.expected;
        if (result.worst_row == 0 || std::abs(deviation.deviation) > std::abs(result.worst_deviation)) {
            result.worst_row = deviation.row;
            result.worst_deviation = deviation.deviation;
        }
        if (std::abs(deviation.deviation) > tolerance)
            ++result.rows_over;
        result.rows.push_back(deviation);
    }
    result.interpolation = worst_interpolation(curve, rows);
    return result;
}
