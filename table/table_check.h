#pragma once

#include "core/tipi.h"

#include <optional>
#include <vector>

// The strapping table's check: the rows that look like mistakes, each with its reasons. It never refuses
// anything; the table is written as it stands.

enum class TableIssue {
    LevelNotRising,   // the level is not above the previous row's
    VolumeFalling,    // the volume is below the previous row's
    Repeated,         // the same level and volume as an earlier row
    Empty,            // -1, -1
    EndLevel,         // a level of 65000 ends the table when the controller sends it back
    AboveHeight,      // the last level is above the tank height
    AboveCapacity,    // the last volume is above the tank capacity
    DecimalSeparator, // the imported file's number had a decimal separator
};

struct RowIssue {
    TableIssue issue = TableIssue::Empty;
    int other_row = 0; // the row it is compared with or repeats (1-based); 0 when none
    friend bool operator==(const RowIssue&, const RowIssue&) = default;
};

struct FlaggedRow {
    int row = 0; // 1-based
    std::vector<RowIssue> issues;
    friend bool operator==(const FlaggedRow&, const FlaggedRow&) = default;
};

struct TableCheckInput {
    std::vector<TStrapRow> rows;       // rows 1..n of the table
    std::optional<double> tank_height; // d7, once a configuration was read
    std::optional<double> capacity;    // d5, once a configuration was read
    std::vector<int> decimal_rows;     // 1-based rows whose file line had a decimal separator
};

// Flagged rows in row order; rows without an issue are left out.
std::vector<FlaggedRow> check_table(const TableCheckInput& input);
