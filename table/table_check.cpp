/*
 * Checks the table rows in one pass and collects each row's issues in a map keyed by 1-based row,
 * so the output comes out in row order. Empty rows, repeats of an earlier pair, a level that does
 * not rise, a falling volume and the end level are found in that pass. The height and capacity
 * checks use only the last filled row, and the decimal marks come from the import.
 */
#include "table/table_check.h"

#include "core/constants.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <set>

namespace {

// A row is empty only when both cells are -1; a row with one -1 is checked like any other.
bool is_empty(const TStrapRow& row) {
    return row.level == -1.0 && row.volume == -1.0;
}

} // namespace

std::vector<FlaggedRow> check_table(const TableCheckInput& input) {
    std::map<int, std::vector<RowIssue>> found;
    auto flag = [&found](int row, TableIssue issue, int other = 0) { found[row].push_back({issue, other}); };

    // The key is the exact pair of doubles: if (10,100) is in row 2 and again in row 5, row 5 is
    // flagged Repeated with other row 2, and row 2 is not flagged.
    QHash<QPair<double, double>, int> first_seen;
    // Empty rows and repeats never become the previous row; with (10,100), (-1,-1), (20,90), row 3
    // is compared with row 1 and flagged VolumeFalling.
    int previous = 0; // the last row that was neither empty nor a repetition
    int last_filled = 0;
    const int count = int(input.rows.size());
    for (int row = 1; row <= count; ++row) {
        const TStrapRow& cells = input.rows[size_t(row - 1)];
        if (is_empty(cells)) {
            flag(row, TableIssue::Empty);
            continue;
        }
        last_filled = row;
        if (cells.level == limits::kTableEndValue)
            flag(row, TableIssue::EndLevel);
        const auto key = qMakePair(cells.level, cells.volume);
        const auto seen = first_seen.constFind(key);
        if (seen != first_seen.constEnd()) {
            // A repetition says it all; comparing it with its neighbour again would only say it twice.
            flag(row, TableIssue::Repeated, seen.value());
            continue;
        }
        first_seen.insert(key, row);
        if (previous > 0) {
            const TStrapRow& before = input.rows[size_t(previous - 1)];
            if (cells.level <= before.level)
                flag(row, TableIssue::LevelNotRising, previous);
            if (cells.volume < before.volume)
                flag(row, TableIssue::VolumeFalling, previous);
        }
        previous = row;
    }
    if (last_filled > 0) {
        const TStrapRow& last = input.rows[size_t(last_filled - 1)];
        if (input.tank_height && last.level > *input.tank_height)
            flag(last_filled, TableIssue::AboveHeight);
        if (input.capacity && last.volume > *input.capacity)
            flag(last_filled, TableIssue::AboveCapacity);
    }
    // The set drops duplicates, so a row listed twice gets one DecimalSeparator; rows outside
    // 1..count are ignored.
    for (int row : std::set<int>(input.decimal_rows.begin(), input.decimal_rows.end()))
        if (row >= 1 && row <= count)
            flag(row, TableIssue::DecimalSeparator);

    std::vector<FlaggedRow> out;
    out.reserve(found.size());
    for (auto& [row, issues] : found) {
        // One order for a row's reasons, whatever order the checks found them in.
        std::stable_sort(issues.begin(), issues.end(),
                         [](const RowIssue& a, const RowIssue& b) { return a.issue < b.issue; });
        out.push_back({row, std::move(issues)});
    }
    return out;
}
