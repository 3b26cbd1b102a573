/*
 * Builds the per-command help pages of tankdef-cli from a table of pages keyed by command name and
 * lays them out as wrapped text. Option descriptions are not stored here: command_help looks each
 * of a page's option names up in the program's own QCommandLineOption list and prints the ones it
 * finds. The page table is rebuilt on every call, and help_commands returns its keys in QMap's
 * sorted order.
 */
#include "cli/cli_help.h"

#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace {

// One command's help page; every list is printed in the order it is stored.
struct Page {
    QStringList usage;     // after "tankdef-cli "
    QString summary;       // what the command does
    QStringList arguments; // "NAME  what it is"
    QStringList options;   // the names of the command's own options, in order
    QStringList statuses;  // "N  when"
};

// The options of every command that talks to the controller; they are appended after the command's
// own options.
const QStringList kDeviceOptions = {u"port"_s,          u"trace"_s, u"log"_s,
                                    u"reply-timeout"_s, u"json"_s,  u"quiet"_s};
// Status lines shared by several pages, kept in one place so their wording stays the same.
const QString kStopped =
    u"4  stopped by SIGINT or SIGTERM after the request in progress (a second one stops at once)"_s;
const QString kDevice =
    u"3  the port or the controller failed, or the controller sent a table longer than 2000 rows (cut)"_s;

QMap<QString, Page> pages() {
    QMap<QString, Page> all;
    all.insert(
        u"identify"_s,
        {{u"identify [OPTIONS]"_s},
         u"Asks the controller how many channels it has and whether it has 4 or 16 relays."_s,
         {},
         kDeviceOptions,
         {u"0  the controller identified itself"_s, u"2  bad usage, or a traffic log that cannot be opened"_s,
          u"3  the port or the controller failed"_s, kStopped}});
    all.insert(
        u"backup"_s,
        {{u"backup -o FILE [--channels LIST] [--no-tables] [OPTIONS]"_s},
         u"Saves what the controller holds (identification, each channel's configuration and table, the "
         u"SMS record) to a profile file. Nothing is written to the controller."_s,
         {},
         QStringList{u"output"_s, u"channels"_s, u"no-tables"_s} + kDeviceOptions,
         {u"0  saved"_s, u"2  bad usage, or FILE or the traffic log cannot be written"_s,
          u"3  the port or the controller failed, or the controller sent a table longer than 2000 rows "
          u"(the file keeps the first 2000 and says so)"_s,
          kStopped}});
    // show only reads a file, so its page lists json alone and none of the device options.
    all.insert(u"show"_s, {{u"show FILE [--json]"_s},
                           u"Prints a profile file, readable by a person. The controller is not asked."_s,
                           {u"FILE  a profile saved by backup"_s},
                           {u"json"_s},
                           {u"0  printed"_s, u"2  bad usage, or a file that is not a valid profile"_s}});
    all.insert(
        u"diff"_s,
        {{u"diff FILE [--channels LIST] [--only config,table,sms] [OPTIONS]"_s},
         u"Compares what the controller holds with a profile file, value by value (for a table, the first "
         u"rows that differ with both sides' level and volume). Nothing is written to the controller."_s,
         {u"FILE  a profile saved by backup"_s},
         QStringList{u"channels"_s, u"only"_s} + kDeviceOptions,
         {u"0  nothing writable differs"_s, u"1  writable differences were found"_s,
          u"2  bad usage, a bad profile, or a controller of another variant than the file's"_s, kDevice,
          kStopped}});
    all.insert(
        u"restore"_s,
        {{u"restore FILE [--channels LIST] [--only config,table,sms] [--dry-run] [--no-verify] [OPTIONS]"_s},
         u"Writes to the controller only the items that differ from a profile file, one after another, and "
         u"reads each back. --dry-run prints each item's controller value and file value and writes nothing."_s,
         {u"FILE  a profile saved by backup"_s},
         QStringList{u"channels"_s, u"only"_s, u"dry-run"_s, u"no-verify"_s} + kDeviceOptions,
         {u"0  every item written and read back as written (or the dry run's plan printed)"_s,
          u"1  an item was not confirmed or did not read back as written"_s,
          u"2  bad usage, a bad profile, or a controller of another variant (nothing was written)"_s,
          u"3  the port or the controller failed; the items not yet written are listed"_s, kStopped}});
    // The shape options of generate and compare are not listed here; command_help adds a pointer
    // to the general help for them instead.
    all.insert(
        u"table"_s,
        {{u"table read CHANNEL -o FILE [OPTIONS]"_s,
          u"table write CHANNEL FILE [--lenient] [--allow-empty] [--no-verify] [OPTIONS]"_s,
          u"table generate --shape KIND [dimensions] [--unit U] [--step MM | --tolerance N] -o FILE"_s,
          u"table compare FILE|--channel N --shape KIND [dimensions] [--unit U] [--tolerance N]"_s},
         u"Reads a channel's strapping table to a file (level;volume per line), writes a file's table to a "
         u"channel and reads it back, or makes and checks tables from a tank's shape. table write reads its "
         u"file strictly: every row line is two whole numbers of 0 to 65000 separated by \";\"; any other "
         u"line with digits refuses the whole file, naming the line, and nothing is sent."_s,
         {u"CHANNEL  one channel number, as in 2"_s, u"FILE  a table file: one level;volume line per row"_s},
         QStringList{u"output"_s, u"lenient"_s, u"allow-empty"_s, u"no-verify"_s, u"shape"_s, u"channel"_s} +
             kDeviceOptions,
         {u"0  done (write: confirmed and read back equal)"_s,
          u"1  the write was not confirmed or read back different; a row strays past the tolerance (compare)"_s,
          u"2  bad usage, a table file refused (a line naming what is wrong, no rows without --allow-empty, "
          u"more than 2000 rows), or a file that cannot be written"_s,
          u"3  the port or the controller failed; after a failed write the channel's table may be incomplete"_s,
          kStopped}});
    return all;
}

constexpr int kWidth = 100; // columns of a help page

// `text` broken at blanks into lines of at most kWidth columns, the first after `first`, the others after
// as many blanks.
QStringList wrapped(const QString& first, const QString& text) {
    // Continuation lines start under the first character of the text, not under `first`.
    const QString indent(first.size(), u' ');
    QStringList lines;
    QString line = first;
    // A word is always placed on a line that is still empty, so a word longer than kWidth stays
    // whole and overruns instead of looping.
    bool empty = true;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // Example: with a line of 95 columns, a 6-letter word would make 95 + 1 + 6 = 102 > 100,
        // so the line is closed and the word starts the next one.
        if (!empty && line.size() + 1 + word.size() > kWidth) {
            lines << line;
            line = indent;
            empty = true;
        }
        line += (empty ? QString() : u" "_s) + word;
        empty = false;
    }
    // The last line is always added, so an empty text yields just `first`.
    lines << line;
    return lines;
}

// Single-letter names get one dash and longer names two, giving for example "-o, --output <FILE>"
// when the option has a value name.
QString option_line(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names())
        names << (name.size() == 1 ? u"-"_s : u"--"_s) + name;
    QString text = names.join(u", "_s);
    if (!option.valueName().isEmpty())
        text += u" <"_s + option.valueName() + u'>';
    // The name part is padded to 28 columns after a two-blank indent, so descriptions start at
    // column 31, the same place as the hand-written help line; a longer name part pushes the
    // description further right rather than being cut.
    return wrapped(u"  "_s + text.leftJustified(28) + u' ', option.description()).join(u'\n');
}

const QCommandLineOption* find_option(const QList<QCommandLineOption>& options, const QString& name) {
    // Matches any of the option's names, so a page can name an option by its long form.
    for (const QCommandLineOption& option : options)
        if (option.names().contains(name))
            return &option;
    return nullptr;
}

} // namespace

QStringList help_commands() {
    return pages().keys();
}

QString command_help(const QString& command, const QList<QCommandLineOption>& options) {
    const QMap<QString, Page> all = pages();
    const auto page = all.constFind(command);
    if (page == all.constEnd())
        return {};
    QStringList lines;
    // Continuation usage lines are padded by the width of "Usage: " so every "tankdef-cli" lines
    // up.
    for (qsizetype i = 0; i < page->usage.size(); ++i)
        lines << (i == 0 ? u"Usage: tankdef-cli "_s : u"       tankdef-cli "_s) + page->usage[i];
    lines << QString() << wrapped({}, page->summary);
    if (!page->arguments.isEmpty()) {
        lines << QString() << u"Arguments:"_s;
        for (const QString& argument : page->arguments) {
            // The argument name and its two blanks form the head; the description wraps under the
            // column where it starts.
            const qsizetype gap = argument.indexOf(u"  "_s);
            lines << wrapped(u"  "_s + argument.left(gap + 2), argument.mid(gap + 2));
        }
    }
    lines << QString() << u"Options:"_s;
    for (const QString& name : page->options) {
        // Names not found among the program's options are skipped silently.
        if (const QCommandLineOption* option = find_option(options, name))
            lines << option_line(*option);
    }
    if (command == u"table"_s)
        lines << u"  (table generate and table compare take the shape options: see tankdef-cli --help)"_s;
    lines << u"  -h, --help                   This help."_s;
    lines << QString() << u"Exit status:"_s;
    // The status digit and its two blanks form the head, so a wrapped status line continues under
    // the text, not under the digit.
    for (const QString& status : page->statuses)
        lines << wrapped(u"  "_s + status.left(3), status.mid(3));
    return lines.join(u'\n') + u'\n';
}
