#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// What the import's lenient line rules did to a file, so the window can say so before the table is
// replaced. The rules themselves are import_table's (table/table_file.h); this only looks at the same lines.

// Changed lines the question shows before "and N more".
inline constexpr int kImportLinesShown = 5;
// Characters of a line or field quoted in the question before it is cut.
inline constexpr int kImportQuoteMax = 40;

// One line the rules did not read as it is written: `before` is the field (or the whole line when more than
// one thing changed on it) as the file has it, `after` what the table gets (a number, or "level;volume");
// `after` empty: a line with digits that gives no row and is skipped.
struct ImportChange {
    int line = 0; // from 1
    QString before;
    QString after;
    friend bool operator==(const ImportChange&, const ImportChange&) = default;
};

struct ImportReport {
    int rows = 0;                      // rows the import gives
    std::vector<ImportChange> changes; // in line order
    bool needs_question() const { return rows == 0 || !changes.empty(); }
    friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

// A line is changed when digits were joined across other characters ("2705,5", "1 000", "1e3"), a minus
// sign was dropped ("-5"), a field before the last two held digits and was ignored ("1;2;3"), or the line
// had digits but gave no row ("15;", "100<TAB>200"). Lines without digits (a header) and characters only
// around a number ("(1);[2]", " 250 ") change nothing.
ImportReport import_report(const QByteArray& bytes);

// The question for a report, in the operator's language (0 Italian, 1 English): rows read, the first
// kImportLinesShown changes, and whether to replace the table.
QString import_question(const ImportReport& report, int language);
