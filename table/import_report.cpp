/*
 * Checks a level;volume text before import and words a question about it. import_report splits the
 * bytes into lines, numbered from 1, at LF, CR or CR LF. look_at_line reads each line as semicolon
 * fields and takes the last two as level and volume. It passes over lines without digits, counts
 * the others as rows, and records a line that is ignored or reads as a different value.
 * import_question turns the report into Italian or English text.
 */
#include "table/import_report.h"

#include "core/tipi.h"

#include <QList>

#include <algorithm>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A text as the question quotes it: control characters shown by their pictures (a NUL as U+2400), and a
// long one cut.
QString quoted(QByteArrayView bytes) {
    // Trimming comes first, so edge tabs vanish; inner control characters become pictures, and DEL
    // becomes U+2421.
    QString text = from_byte_text(bytes).trimmed();
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
    }
    if (text.size() > kImportQuoteMax)
        text = text.left(kImportQuoteMax) + QChar(0x2026);
    return text;
}

// "1.250" gives "1250", and "-12" gives "12".
QString digits_of(QByteArrayView field) {
    QString digits;
    for (const char c : field)
        if (is_digit(c))
            digits += QLatin1Char(c);
    return digits;
}

// The number the table gets for a field's digits, as the grid shows it (no leading zeros).
QString value_of(const QString& digits) {
    // "0012" shows as 12; digits too many for a qlonglong stay as they are.
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    return ok ? QString::number(value) : digits;
}

// The field's digits were read across another character, or a minus sign in front of them was dropped.
bool field_changed(QByteArrayView field) {
    // True for a non-digit between the first and last digit ("1 250") or a '-' before the first
    // ("-5"). Characters after the last digit, as in "12kg", do not count.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (is_digit(field[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return false;
    for (qsizetype i = first; i <= last; ++i)
        if (!is_digit(field[i]))
            return true;
    for (qsizetype i = 0; i < first; ++i)
        if (field[i] == '-')
            return true;
    return false;
}

void look_at_line(QByteArrayView line, int number, ImportReport& report) {
    // A trailing ';' adds an empty last field, so "10;20;" has no digit in its volume and is
    // ignored.
    const QList<QByteArrayView> fields = [&] {
        QList<QByteArrayView> parts;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ';') {
                parts.append(line.sliced(start, i - start));
                start = i + 1;
            }
        }
        return parts;
    }();
    const qsizetype n = fields.size();
    const bool any_digit = std::any_of(line.begin(), line.end(), is_digit);
    if (!any_digit)
        return;
    const QString level = n >= 2 ? digits_of(fields[n - 2]) : QString();
    const QString volume = n >= 2 ? digits_of(fields[n - 1]) : QString();
    if (level.isEmpty() || volume.isEmpty()) {
        report.changes.push_back({number, quoted(line), QString()});
        return;
    }
    // Counted before the checks, so a changed row is still a row read.
    ++report.rows;
    bool ignored = false;
    // Digits in any earlier field are dropped: "3;100;200" reads as 100;200.
    for (qsizetype i = 0; i + 2 < n; ++i)
        ignored = ignored || !digits_of(fields[i]).isEmpty();
    const bool level_changed = field_changed(fields[n - 2]);
    const bool volume_changed = field_changed(fields[n - 1]);
    // A line gives at most one change: the whole line, or the one field that changed.
    if (ignored || (level_changed && volume_changed))
        report.changes.push_back({number, quoted(line), value_of(level) + u';' + value_of(volume)});
    else if (level_changed)
        report.changes.push_back({number, quoted(fields[n - 2]), value_of(level)});
    else if (volume_changed)
        report.changes.push_back({number, quoted(fields[n - 1]), value_of(volume)});
}

// Language 1 selects English; any other value selects Italian.
QString pick(int language, const char* italian, const char* english) {
    return QString::fromUtf8(language == 1 ? english : italian);
}

} // namespace

ImportReport import_report(const QByteArray& bytes) {
    ImportReport report;
    int number = 1;
    qsizetype start = 0;
    // Running to bytes.size() reads a last line that has no line end. LF followed by CR counts as
    // two ends.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        look_at_line(QByteArrayView(bytes).sliced(start, i - start), number, report);
        // CR LF is one line end, as the import reads it.
        if (i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
        ++number;
    }
    return report;
}

QString import_question(const ImportReport& report, int language) {
    QStringList lines;
    if (report.rows == 0)
        lines << pick(language,
                      "Nel file non c'è nessuna riga livello;volume: importandolo, la tabella resta vuota.",
                      "The file holds no level;volume row: importing it leaves the table empty.");
    else
        lines << pick(language,
                      "Righe lette dal file: %1. Le regole di importazione hanno cambiato alcune righe:",
                      "Rows read from the file: %1. The import rules changed some lines:")
                     .arg(report.rows);
    // An empty `after` marks an ignored line; changes beyond kImportLinesShown are only counted.
    const int shown = std::min(int(report.changes.size()), kImportLinesShown);
    for (int i = 0; i < shown; ++i) {
        const ImportChange& change = report.changes[size_t(i)];
        if (change.after.isEmpty())
            lines << pick(language, "riga %1: «%2» ignorata", "line %1: «%2» ignored")
                         .arg(change.line)
                         .arg(change.before);
        else
            lines << pick(language, "riga %1: «%2» diventa %3", "line %1: «%2» becomes %3")
                         .arg(change.line)
                         .arg(change.before, change.after);
    }
    if (int(report.changes.size()) > shown)
        lines << pick(language, "… e altre %1 righe cambiate", "… and %1 more changed lines")
                     .arg(int(report.changes.size()) - shown);
    lines << pick(language, "Sostituire la tabella con quanto letto? (No: la tabella resta com'è)",
                  "Replace the table with what was read? (No keeps the table as it is.)");
    return lines.join(u'\n');
}
