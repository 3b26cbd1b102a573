/*
 * Writes strapping rows as "level;volume" lines and reads them back. The export joins each row's
 * export_line with CR LF. Both import entries share walk_table, one pass that gathers digit runs
 * into fields and makes each line's last two fields a row. An error such as too many rows, or a
 * number that does not fit 32 bits, clears every row, so an import gives all rows or none with a
 * reason. The file functions wrap the file helpers and raise the operator's text on failure.
 */
#include "table/table_file.h"

#include "core/convert.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "link/protocol.h"

#include <QFileInfo>

#include <utility>

namespace {

const QString kTableKept = QStringLiteral("The table was not changed.");

// The run-time library's names for the usual reasons a file cannot be opened.
QString open_failure_text(const QString& path, bool for_writing, const QString& fallback) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // The checks go from the folder down, so a missing folder gives "Path not found" before the
    // file itself is looked at; a file that passes every check gets the system's text.
    if (!folder.exists() || !folder.isDir())
        return QStringLiteral("Path not found");
    if (file.isDir())
        return QStringLiteral("File access denied");
    if (!file.exists())
        return for_writing ? QStringLiteral("File access denied") : QStringLiteral("File not found");
    if (for_writing ? !file.isWritable() : !file.isReadable())
        return QStringLiteral("File access denied");
    return fallback;
}

// A refused number as the error text quotes it: a run of millions of digits would make a message box
// nobody can read, so a long one is shown by its first digits.
QString quoted_number(const QString& digits) {
    if (digits.size() <= limits::kQuotedNumberMax)
        return digits;
    return digits.left(limits::kQuotedNumberMax) + QStringLiteral("...");
}

} // namespace

QByteArray export_line(const TStrapRow& row) {
    return table_value_text(row.level).toLatin1() + ';' + table_value_text(row.volume).toLatin1();
}

QByteArray export_text(const std::vector<TStrapRow>& rows) {
    QByteArray text;
    // Five characters, the semicolon, five characters and CR LF make 13 bytes, the shortest line.
    text.reserve(qsizetype(rows.size()) * 13);
    for (const TStrapRow& row : rows)
        text += export_line(row) + "\r\n";
    return text;
}

QByteArray export_text(const TTankTableRec& table) {
    return export_text(table_rows(table));
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The import's one walk over the file; decimal_rows, when given, receives the marked rows.
TableImport walk_table(const QByteArray& bytes, std::vector<int>* decimal_rows) {
    TableImport result;
    QString previous;
    QString current;
    int line_number = 1;
    // Whether the previous and the current field had a decimal separator between their digits.
    bool decimal_in_previous = false;
    bool decimal_in_current = false;
    // Both fields and their marks are cleared first, so the next line starts fresh even when this
    // one is skipped. The lambda returns false only for an error that refuses the file. "15;"
    // leaves the current field empty and gives no row.
    auto end_line = [&]() -> bool {
        const bool both = !previous.isEmpty() && !current.isEmpty();
        const QString level = previous;
        const QString volume = current;
        const bool marked = decimal_in_previous || decimal_in_current;
        previous.clear();
        current.clear();
        decimal_in_previous = decimal_in_current = false;
        if (!both)
            return true;
        // Checked before parsing, so the error names the first line beyond the table's rows.
        if (int(result.rows.size()) >= limits::kTableRows) {
            result.error = QStringLiteral("The file holds more than %1 table rows (line %2). %3")
                               .arg(limits::kTableRows)
                               .arg(line_number)
                               .arg(kTableKept);
            return false;
        }
        qint32 level_value = 0;
        qint32 volume_value = 0;
        // The level is parsed first, so when both fields fail, the error quotes the level.
        for (const auto& [text, value] : {std::pair{level, &level_value}, std::pair{volume, &volume_value}}) {
            if (!try_str_to_int(text, *value)) {
                result.error = QStringLiteral("%1 (line %2). %3")
                                   .arg(integer_error_text(quoted_number(text)))
                                   .arg(line_number)
                                   .arg(kTableKept);
                return false;
            }
        }
        result.rows.push_back({double(level_value), double(volume_value)});
        if (marked && decimal_rows)
            decimal_rows->push_back(int(result.rows.size()));
        return true;
    };
    // Anything that is not a digit, ';' or a line end is dropped, so digits join across it: "1
    // 000" reads as 1000, and a minus sign is lost.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (is_digit(c)) {
            current += QLatin1Char(c);
        } else if ((c == ',' || c == '.') && i > 0 && i + 1 < bytes.size() && is_digit(bytes[i - 1]) &&
                   is_digit(bytes[i + 1])) {
            decimal_in_current = true; // skipped like any other character; only remembered
        } else if (c == ';') {
            // Each ';' moves the current field into previous. For "1;2;3" only 2 and 3 are left,
            // the last two fields.
            previous = current;
            current.clear();
            decimal_in_previous = decimal_in_current;
            decimal_in_current = false;
        } else if (c == '\n' || c == '\r') {
            // CR LF is one line end; a CR alone ends a line too, so old Macintosh files keep their rows.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            if (!end_line()) {
                result.rows.clear();
                return result;
            }
            // Counts line ends, so an error names the 1-based line being ended.
            ++line_number;
        }
    }
    // The last line needs no line end; an empty trailing line gives nothing, because both its
    // fields are empty.
    if (!end_line())
        result.rows.clear();
    return result;
}

} // namespace

TableImport import_table(const QByteArray& bytes) {
    return walk_table(bytes, nullptr);
}

MarkedImport import_marked_table(const QByteArray& bytes) {
    MarkedImport marked;
    marked.table = walk_table(bytes, &marked.decimal_rows);
    // Refused rows were dropped, so marks pointing at them are dropped too.
    if (!marked.table.ok())
        marked.decimal_rows.clear();
    return marked;
}

QByteArray read_table_file(const QString& path) {
    const qint64 limit = limits::kTableFileMaxBytes;
    FileRead read = read_capped_file(path, limit);
    switch (read.status) {
    case FileRead::Status::Read:
        break;
    case FileRead::Status::Folder:
    case FileRead::Status::NotOpened:
        // A folder and a file that cannot be opened both get their text from open_failure_text,
        // with the system's text as the fallback.
        raise_error(open_failure_text(path, false, read.system_text));
    case FileRead::Status::TooLarge:
        // The limit is shown in whole megabytes by integer division.
        raise_error(QStringLiteral("The file is larger than %1 MB, far more than a strapping table takes. %2")
                        .arg(limit / (1024 * 1024))
                        .arg(kTableKept));
    case FileRead::Status::Failed:
        raise_error(QStringLiteral("%1. %2").arg(read.system_text, kTableKept));
    }
    return std::move(read.bytes);
}

void write_table_file(const QString& path, const QByteArray& text) {
    const FileWrite written = write_whole_file(path, text);
    if (written.status == FileWrite::Status::NotOpened)
        raise_error(open_failure_text(path, true, written.system_text));
    if (written.status == FileWrite::Status::Failed)
        raise_error(QStringLiteral("%1. No file was written.").arg(written.system_text));
}
