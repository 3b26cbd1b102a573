#pragma once

#include "core/tipi.h"

#include <QByteArray>
#include <QString>

#include <vector>

// `tankdef-cli table write` reads its file strictly: a file the window's lenient import would read
// differently from what it shows is refused as a whole, naming the line and what is wrong with it.
//
// Lines end with LF or CR LF. A UTF-8 byte order mark at the start, blank lines (nothing but blanks) and
// lines without any digit (a header; a control character there refuses the file) are skipped. Every other
// line is a row: two whole numbers from 0 to 65000, each of decimal digits only, separated by one ";", blanks
// allowed around each number. A level of 65000 is refused: a row line that begins "65000" is the controller's
// end of table.

struct StrictTable {
    std::vector<TStrapRow> rows;
    int error_line = 0; // 1-based line of the first fault; 0 when the file was accepted
    QString error;      // "line 7 \"2705,5\": a decimal point or comma in a number"
    bool ok() const { return error.isEmpty(); }
    friend bool operator==(const StrictTable&, const StrictTable&) = default;
};

StrictTable read_strict_table(const QByteArray& bytes);

// Where two tables differ row by row: rows present on one side only count too.
struct TableMismatch {
    int differing_rows = 0;
    std::vector<int> first_rows; // 1-based, at most kShownRows, ascending
    friend bool operator==(const TableMismatch&, const TableMismatch&) = default;
};
inline constexpr int kShownRows = 5;
TableMismatch compare_tables(const std::vector<TStrapRow>& controller, const std::vector<TStrapRow>& file);

// "row 6: controller 120;3400, file 120;3407; row 41: controller 65000;65000 (end), file none" style text
// of the rows listed, both sides' level and volume ("no row" for a row one side lacks).
QString mismatch_rows_text(const std::vector<int>& rows, const std::vector<TStrapRow>& controller,
                           const std::vector<TStrapRow>& file);
