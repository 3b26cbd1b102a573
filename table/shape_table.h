#pragma once

#include "core/tipi.h"
#include "table/tank_shape.h"

#include <optional>
#include <vector>

// Strapping tables from a tank's shape: the rows placed for the operator, and a table compared with the
// shape it should follow. Levels are whole millimetres; interpolation errors are judged at every whole
// millimetre between two rows, the level's resolution on the controller.

enum class VolumeUnit {
    Litres = 0,     // position 0 of the unit chooser
    Decalitres = 1, // position 1
};
double litres_per_unit(VolumeUnit unit);

inline constexpr double kDefaultTolerance = 1; // in the table's unit

// The true volume, in the table's unit, at every whole millimetre from 0 to the top.
struct VolumeCurve {
    VolumeUnit unit = VolumeUnit::Litres;
    std::vector<double> volumes; // index = level in mm; the last one is the top's
    double full = 0;             // the shape's whole volume in the unit
    int top() const { return int(volumes.size()) - 1; }
    friend bool operator==(const VolumeCurve&, const VolumeCurve&) = default;
};
// The shape must pass check_shape. The top level is the shape's top rounded to the millimetre.
VolumeCurve volume_curve(const TankShape& shape, VolumeUnit unit);

// Where linear interpolation between rows strays most from the true volume: signed, the rows' value less
// the true one, at a whole millimetre.
struct InterpolationError {
    double error = 0;
    int level = 0;
    friend bool operator==(const InterpolationError&, const InterpolationError&) = default;
};
// Over every whole millimetre from the first row's level to the last's, between each pair of rows whose
// level rises; levels outside the curve are left out. Rows hold whole numbers, as the table does.
InterpolationError worst_interpolation(const VolumeCurve& curve, const std::vector<TStrapRow>& rows);

// How the rows are chosen: every `step` millimetres (and the top) when step is above 0, otherwise as few
// rows as keep interpolation within `tolerance` units of the true volume.
struct RowPlacement {
    int step = 0;
    double tolerance = kDefaultTolerance;
    friend bool operator==(const RowPlacement&, const RowPlacement&) = default;
};

enum class TableOutcome {
    Done,
    TooLarge,       // the full volume is above 65000 in the unit; `fitting_unit` fits it, if any
    StepTooSmall,   // more than 2000 rows; `smallest_step` fits
    ToleranceUnmet, // 2000 rows do not reach the tolerance; the rows reach `reachable_tolerance`
};

struct GeneratedTable {
    TableOutcome outcome = TableOutcome::Done;
    std::vector<TStrapRow> rows; // level 0 to the top; empty unless Done or ToleranceUnmet
    InterpolationError worst;
    double full = 0; // the shape's whole volume in the unit
    std::optional<VolumeUnit> fitting_unit;
    int smallest_step = 0;
    double reachable_tolerance = 0;
    bool row_limit = false; // ToleranceUnmet: the 2000 rows stood in the way, not the rows' rounding
    friend bool operator==(const GeneratedTable&, const GeneratedTable&) = default;
};
GeneratedTable generate_table(const VolumeCurve& curve, const RowPlacement& placement);

// The rows that keep interpolation within tolerance, greedily: each row as far from the previous one as
// the tolerance lets it. Starts at level 0 and ends at the top; never more rows than whole millimetres.
std::vector<TStrapRow> place_rows(const VolumeCurve& curve, double tolerance);
std::vector<TStrapRow> step_rows(const VolumeCurve& curve, int step);

// One row of a table against the shape.
struct RowDeviation {
    int row = 0; // 1-based
    TStrapRow cells;
    double expected = 0;  // the true volume at the row's level, in the unit
    double deviation = 0; // the row's volume less the expected one
    friend bool operator==(const RowDeviation&, const RowDeviation&) = default;
};

struct TableComparison {
    std::vector<RowDeviation> rows;
    int worst_row = 0; // 1-based; 0 for an empty table
    double worst_deviation = 0;
    int rows_over = 0; // rows whose deviation exceeds the tolerance, either way
    InterpolationError interpolation;
    friend bool operator==(const TableComparison&, const TableComparison&) = default;
};
// A level outside 0..top is compared with the volume at the nearer end.
TableComparison compare_table(const TankShape& shape, const VolumeCurve& curve,
                              const std::vector<TStrapRow>& rows, double tolerance);
