/*
 * Reads a strapping-table file strictly, line by line, into rows. The first faulty line refuses
 * the whole file: the rows are cleared, and the line's number and a readable reason are kept. Each
 * line goes through read_line, which sorts it into text to skip, a fault or a row, with
 * field_fault naming what is wrong in a number. compare_tables lists where a controller table and
 * a file table differ, and mismatch_rows_text turns the first of those rows into text.
 */
#include "cli/cli_table_file.h"

#include "cli/cli_text.h"
#include "core/constants.h"

#include <QList>
#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The UTF-8 byte order mark, skipped only when it opens the file.
const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

QByteArray trimmed_blanks(const QByteArray& field) {
    qsizetype first = 0;
    qsizetype last = field.size();
    while (first < last && is_blank(field[first]))
        ++first;
    while (last > first && is_blank(field[last - 1]))
        --last;
    return field.mid(first, last - first);
}

// What is wrong with one number field, or an empty text when it is a whole number of digits.
QString field_fault(const QByteArray& field) {
    if (field.isEmpty())
        return u"a missing value"_s;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (is_digit(c))
            continue;
        if (c == '-' || c == '+')
            return u"a sign in a number"_s;
        if (c == '.' || c == ',')
            return u"a decimal point or comma in a number"_s;
        if ((c == 'e' || c == 'E') && i > 0 && is_digit(field[i - 1]))
            return u"an exponent in a number"_s;
        if (c == '\0')
            return u"a NUL character in a number"_s;
        return u"a stray character \"%1\" in a number"_s.arg(visible_bytes(QByteArray(1, c)));
    }
    return {};
}

struct LineResult {
    bool row = false;
    TStrapRow value;
    QString fault;
};

LineResult read_line(const QByteArray& line) {
    LineResult result;
    // A line without any digit is never a row. Tab is the only control character allowed there.
    // Bytes of 128 and above do not count as control characters.
    if (!std::any_of(line.begin(), line.end(), is_digit)) {
        // A blank line or a header, which is text: a control character means the file is not a table's.
        const auto control = [](char c) { return (c >= 0 && c < ' ' && c != '\t') || c == '\x7f'; };
        if (std::any_of(line.begin(), line.end(), control))
            result.fault = u"a control character in a line without numbers (not a table file)"_s;
        return result;
    }
    // "12;34;" splits into three fields and is refused as a third field; "12 34" has one field and
    // is a missing value.
    const QList<QByteArray> fields = line.split(';');
    if (fields.size() < 2) {
        result.fault = u"a missing value (no \";\" between level and volume)"_s;
        return result;
    }
    if (fields.size() > 2) {
        result.fault = u"a third field"_s;
        return result;
    }
    int values[2] = {0, 0};
    for (int f = 0; f < 2; ++f) {
        const QByteArray field = trimmed_blanks(fields[f]);
        const QString fault = field_fault(field);
        if (!fault.isEmpty()) {
            result.fault = fault;
            return result;
        }
        bool ok = false;
        // A field of more than nine digits counts as above the limit without being parsed, leading
        // zeros included.
        const qlonglong value = field.size() > 9 ? limits::kTableEndValue + 1LL : field.toLongLong(&ok);
        if (value > limits::kTableEndValue) {
            result.fault =
                u"%1 above %2"_s.arg(f == 0 ? u"a level"_s : u"a volume"_s).arg(limits::kTableEndValue);
            return result;
        }
        values[f] = int(value);
    }
    // Only the level is refused at exactly kTableEndValue; a volume of that value is accepted.
    if (values[0] == limits::kTableEndValue) {
        result.fault = u"a level of %1, which the controller takes for the end of the table"_s.arg(
            limits::kTableEndValue);
        return result;
    }
    result.row = true;
    result.value = TStrapRow{double(values[0]), double(values[1])};
    return result;
}

// `row` is 1-based; a row past either end of the table gives "no row".
QString row_text(const std::vector<TStrapRow>& rows, int row) {
    if (row < 1 || row > int(rows.size()))
        return u"no row"_s;
    const TStrapRow& r = rows[size_t(row - 1)];
    return u"%1;%2"_s.arg(qint64(r.level)).arg(qint64(r.volume));
}

} // namespace

StrictTable read_strict_table(const QByteArray& bytes) {
    StrictTable table;
    QByteArray text = bytes;
    if (text.startsWith(kByteOrderMark))
        text.remove(0, kByteOrderMark.size());
    QList<QByteArray> lines = text.split('\n');
    // Only the empty piece after the final LF is dropped; any other empty line stays and is
    // skipped later as a line without digits.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast(); // the last line's own LF
    // Clearing the rows means a refused file never returns a partial table alongside its error.
    const auto refuse = [&table](int number, const QByteArray& line, const QString& fault) {
        table.rows.clear();
        table.error_line = number;
        table.error = u"line %1 \"%2\": %3"_s.arg(number).arg(visible_bytes(line), fault);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i + 1);
        QByteArray line = lines[i];
        // One trailing CR is the CR of a CR LF ending; any CR left after that refuses the file.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r')) {
            refuse(number, line, u"a carriage return inside the line (lines end with LF or CR LF)"_s);
            return table;
        }
        const LineResult result = read_line(line);
        if (!result.fault.isEmpty()) {
            refuse(number, line, result.fault);
            return table;
        }
        if (!result.row)
            continue;
        // The check runs before the push, so the row after the kTableRows-th one refuses the file,
        // and a header or blank line past that count does not.
        if (int(table.rows.size()) == limits::kTableRows) {
            refuse(number, line, u"more than the %1 rows a table holds"_s.arg(limits::kTableRows));
            return table;
        }
        table.rows.push_back(result.value);
    }
    return table;
}

TableMismatch compare_tables(const std::vector<TStrapRow>& controller, const std::vector<TStrapRow>& file) {
    TableMismatch mismatch;
    // Rows past the shorter table count as differing. With 3 controller rows and 5 file rows that
    // agree on the first three, the result is 2 differing rows, listed as 4 and 5.
    const size_t rows = std::max(controller.size(), file.size());
    for (size_t r = 0; r < rows; ++r) {
        // Rows are compared with TStrapRow's equality, both level and volume.
        const bool same = r < controller.size() && r < file.size() && controller[r] == file[r];
        if (same)
            continue;
        ++mismatch.differing_rows;
        // Counting goes on past kShownRows; only the list of row numbers is capped.
        if (int(mismatch.first_rows.size()) < kShownRows)
            mismatch.first_rows.push_back(int(r + 1));
    }
    return mismatch;
}

QString mismatch_rows_text(const std::vector<int>& rows, const std::vector<TStrapRow>& controller,
                           const std::vector<TStrapRow>& file) {
    QStringList parts;
    for (int row : rows)
        parts << u"row %1: controller %2, file %3"_s.arg(row).arg(row_text(controller, row),
                                                                  row_text(file, row));
    return parts.join(u"; "_s);
}
