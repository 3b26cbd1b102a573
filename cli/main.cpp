// tankdef-cli: identify, back up, compare and restore a controller from a shell, one process per port.

#include "cli/cli_device.h"
#include "cli/cli_exit.h"
#include "cli/cli_help.h"
#include "cli/cli_report.h"
#include "cli/cli_shape.h"
#include "cli/cli_stop.h"
#include "cli/cli_table_file.h"
#include "cli/cli_text.h"
#include "core/dialogs.h"
#include "core/event_hold.h"
#include "core/file_io.h"
#include "core/tipi.h"
#include "link/com_form.h"
#include "link/port_text.h"
#include "profile/device_session.h"
#include "profile/device_workflows.h"
#include "profile/profile_json.h"
#include "table/table_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A progress line on standard error, rewritten in place and cleared before anything else is printed.
class ProgressLine {
public:
    // Builds, for example, "[2/5] tables: 300 of 1200 bytes, 4 s left". The item prefix needs
    // items above 0, "of" needs a known total, and a negative seconds_left leaves out the time.
    void show(const SessionProgress& progress) {
        QString text = progress.step;
        if (progress.items > 0)
            text = u"[%1/%2] "_s.arg(progress.item).arg(progress.items) + text;
        text += u": %1"_s.arg(progress.done);
        if (progress.total > 0)
            text += u" of %1"_s.arg(progress.total);
        text += u' ' + progress.unit;
        if (progress.seconds_left >= 0)
            text += u", %1 s left"_s.arg(qRound(progress.seconds_left));
        // The carriage return and the ANSI erase-to-end-of-line sequence make each call overwrite
        // the previous progress text on the same line.
        std::fprintf(stderr, "\r\033[K%s", text.toLocal8Bit().constData());
        std::fflush(stderr);
        m_shown = true;
    }
    void clear() {
        // The erase sequence is sent only after a progress line was shown, so a run without
        // progress prints no escape codes.
        if (m_shown)
            std::fputs("\r\033[K", stderr);
        m_shown = false;
    }

private:
    bool m_shown = false;
};

// What the program prints: texts (their values made visible), and with --json one document at the end.
struct Output {
    ProgressLine progress;
    bool json = false;
    // Filled by print_json, whose calls merge their keys into this one object.
    QJsonObject result;  // the command's result, printed once when the program ends
    // When set and the command succeeds, printed instead of `result`.
    QByteArray document; // a result that is a whole document of its own (a profile), printed as it is
    bool has_result = false;
    QStringList errors; // what went wrong, for the document's "error"
};
// Shared by the print functions, the stop notice and main; main prints the JSON document from it
// after the event loop ends.
Output g_output;

// Removes any progress line first so the message starts on a clean line; this path does not record
// the text for the JSON "error".
void print_err(const QString& text) {
    g_output.progress.clear();
    std::fprintf(stderr, "tankdef-cli: %s\n", visible_lines(text).toLocal8Bit().constData());
    std::fflush(stderr);
}

// A failure: printed now, and named in the JSON document.
void print_error(const QString& text) {
    print_err(text);
    g_output.errors << visible_lines(text);
}

// No line break is added; each caller ends its text with "\n" as needed.
void print_out(const QString& text) {
    g_output.progress.clear();
    std::fputs(visible_lines(text).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The command's result for --json; printed by print_json_document at the end.
void print_json(const QJsonObject& object) {
    // A key given twice keeps the later value, so a command's own result and a later "cut_tables"
    // entry end up side by side.
    for (auto it = object.begin(); it != object.end(); ++it)
        g_output.result.insert(it.key(), it.value());
    g_output.has_result = true;
}

// Exactly one document on standard output; a failed command adds "error" and "exit".
void print_json_document(int status) {
    // A profile document is printed only on success; on failure, the result object with "exit" and
    // "error" is printed instead.
    if (status == 0 && !g_output.document.isEmpty()) {
        std::fputs(g_output.document.constData(), stdout);
        std::fflush(stdout);
        return;
    }
    QJsonObject document = g_output.result;
    // A zero status adds neither key, even when an error line was recorded.
    if (status != 0) {
        document.insert(u"exit"_s, status);
        if (!g_output.errors.isEmpty())
            document.insert(u"error"_s, g_output.errors.join(u"; "_s));
    }
    std::fputs(QJsonDocument(document).toJson(QJsonDocument::Indented).constData(), stdout);
    std::fflush(stdout);
}

// Bad usage: raised by the argument checks, exit 2.
class UsageError : public TankdefError {
public:
    using TankdefError::TankdefError;
};

// Without a window, what the link would show in a box goes to standard error; questions are answered No.
class CliDialogs final : public Dialogs {
public:
    // Every question is printed and answered No, so no step that needs a confirmation goes ahead.
    bool confirm(const QString& text) override {
        print_err(text);
        return false;
    }
    void message(const QString& text) override { print_err(text); }
    void error(const QString& text) override { print_err(text); }
    // No file or port can be chosen without a window: empty results and no port.
    QString open_file(const QString&, const QStringList&) override { return {}; }
    QString save_file(const QString&, const QStringList&) override { return {}; }
    std::optional<QString> choose_port(const QStringList&) override { return std::nullopt; }
};

// The first stop signal: the session stops after the request in progress, and the operator is told how
// long that still takes. During a table frame the event loop does not run, so the frame's own progress
// reports notice the signal; otherwise the loop's handler does.
class StopNotice {
public:
    explicit StopNotice(DeviceSession& session) : m_session(session) {}

    // Each report is kept with the time it came. While a table frame keeps the event loop from
    // running, the notifier cannot fire, so a signal already counted is noticed here, from inside
    // the frame's own progress report.
    void progress(const SessionProgress& progress) {
        m_last = progress;
        m_since.start();
        if (stop_signals_received() > 0 && !m_told)
            tell(&progress);
    }
    void first_signal() {
        // A report older than kRecentMs is treated as stale, so the notice then gives no step or
        // time.
        const bool recent = m_since.isValid() && m_since.elapsed() < kRecentMs;
        // m_told makes the notice and request_stop happen once, whichever of the two paths sees
        // the signal first.
        if (!m_told)
            tell(recent ? &m_last : nullptr);
    }

private:
    static constexpr qint64 kRecentMs = 1000;

    void tell(const SessionProgress* progress) {
        m_told = true;
        m_session.request_stop();
        QString text = u"stopping: the request in progress runs to its end first"_s;
        // A finished step (done equal to total) gets the plain text, since nothing of it is left
        // to wait for.
        if (progress && (progress->total <= 0 || progress->done < progress->total)) {
            double left = progress->seconds_left;
            // Without the session's own estimate, the bytes left are divided into bursts of
            // kBurstLength, and each burst is counted as kBurstWait; the result is taken as
            // seconds.
            if (left < 0 && progress->unit == u"bytes"_s && progress->total > 0)
                left = double(progress->total - progress->done) / limits::kBurstLength * limits::kBurstWait;
            text = u"stopping: finishing the %1 first"_s.arg(progress->step);
            // qMax keeps a remainder under half a second from reading as "about 0 s".
            text += left >= 0 ? u", about %1 s left"_s.arg(qMax(1, qRound(left))) : u", time left unknown"_s;
        }
        print_err(text + u"; a second signal stops at once"_s);
    }

    DeviceSession& m_session;
    SessionProgress m_last;
    QElapsedTimer m_since;
    bool m_told = false;
};

// What --port names: a COM number as the window maps it, or a device path.
struct PortChoice {
    std::optional<quint16> com;
    QString path;
    QString name() const { return com ? u"COM%1"_s.arg(*com) : path; }
};

PortChoice parse_port(const QString& text) {
    if (text.isEmpty())
        throw UsageError(u"--port needs a COM number or a device path"_s);
#ifdef Q_OS_WIN
    // A Windows device name, as in \\.\COM12, is a device path there.
    if (text.startsWith(u"\\\\.\\"_s)) {
        PortChoice device;
        device.path = text;
        return device;
    }
#endif
    const PortText port = parse_port_text(text);
    // The COM number must fit quint16, so COM0 and COM70000 are refused as bad usage.
    if (port.kind == PortText::Kind::Invalid ||
        (port.kind == PortText::Kind::Com && (port.number < 1 || port.number > 0xFFFF)))
        throw UsageError(
            u"bad --port \"%1\": COM takes a number from 1, as in COM3, and a device path a \"/\""_s.arg(
                text));
    PortChoice choice;
    if (port.kind == PortText::Kind::Com)
        choice.com = quint16(port.number);
    else
        choice.path = port.device;
    return choice;
}

void open_port(Tcf& link, const PortChoice& port) {
    // Any failure to open is raised again as DeviceError, so main reports it with the port or
    // device exit status instead of the usage status.
    try {
        if (port.com)
            link.reopen(*port.com);
        else
            link.reopen_device(port.path);
    } catch (const TankdefError& error) {
        throw DeviceError(u"%1 cannot be opened: %2"_s.arg(port.name(), error.text()));
    }
}

// Fails early, before a long read, when the output file cannot be written; the file is left untouched.
void check_writable(const QString& path) {
    // Runs before the port is opened, so a bad -o path costs no read from the controller.
    const FileWrite check = check_whole_file_writable(path);
    if (check.status != FileWrite::Status::Written)
        throw TankdefError(u"%1 cannot be written: %2"_s.arg(path, check.system_text));
}

// The command line after checking in main; Cli keeps its own copy.
struct Options {
    QString command;
    QStringList arguments; // after the command
    PortChoice port;
    bool json = false;
    QString output;
    // Set only when --channels is given; the same list also goes into selection.channels.
    std::optional<std::vector<int>> channels;
    Selection selection;
    bool tables = true;
    bool dry_run = false;
    bool verify = true;
    bool lenient = false;
    bool allow_empty = false;
    ShapeArguments shape;
};

// What a stop before the end of a command leaves: only restore and table write ever write.
QString stopped_before_text(const Options& options) {
    // The order matters: "table write" is caught first, and any other table action falls through
    // to "nothing was saved".
    if (options.command == u"restore"_s ||
        (options.command == u"table"_s && options.arguments.value(0) == u"write"_s))
        return u"nothing was written"_s;
    if (options.command == u"backup"_s || options.command == u"table"_s)
        return u"nothing was saved"_s;
    return u"nothing was changed"_s;
}

QString item_list(const std::vector<ProfileItem>& items) {
    QStringList names;
    for (const ProfileItem& item : items)
        names << item_name(item);
    return names.join(u", "_s);
}

// Runs the command from the options and returns its exit status. TankdefError, DeviceError and
// StopRequested leave run() and are turned into exit statuses by main. Each command that needs the
// controller opens the port itself, after its argument and file checks.
class Cli {
public:
    Cli(Tcf& link, DeviceSession& session, CliDevice& device, Options options)
        : m_link(link), m_session(session), m_device(device), m_options(std::move(options)) {}

    int run() {
        const QString& command = m_options.command;
        if (command == u"show"_s)
            return show();
        if (command == u"identify"_s)
            return identify();
        if (command == u"backup"_s)
            return backup();
        if (command == u"diff"_s)
            return diff();
        if (command == u"restore"_s)
            return restore();
        if (command == u"table"_s)
            return table();
        // Reached for any command word not listed, which is reported as bad usage.
        throw UsageError(u"unknown command \"%1\" (see --help)"_s.arg(command));
    }

private:
    void connect_port() { open_port(m_link, m_options.port); }

    // A stop that came during the last request: it ended normally, the command ends here.
    int stopped_after(const QString& done) {
        // The command did its work; the stop status still tells the caller that a signal came.
        print_error(u"stopped on request after the request in progress: "_s + done);
        return kExitStopped;
    }

    int show() {
        // With --json, the profile's own JSON is the whole output document instead of a merged
        // result object.
        const Profile profile = load_profile(argument(0, u"show FILE"_s));
        if (m_options.json)
            g_output.document = profile_to_json(profile);
        else
            print_out(profile_text(profile));
        return kExitDone;
    }

    // Tables the controller sent longer than a table holds: each named as cut; exit status 3 (4 after a
    // stop).
    int report_cut_tables(int status) {
        // The cut tables are those the device object recorded during its reads in this run.
        const std::vector<CutTable>& cut = m_device.cut_tables();
        if (cut.empty())
            return status;
        QJsonArray list;
        for (const CutTable& table : cut) {
            print_error(cut_table_text(table));
            list.append(QJsonObject{{u"channel"_s, table.channel},
                                    {u"rows_kept"_s, table.kept},
                                    {u"lines_dropped"_s, table.dropped}});
        }
        if (m_options.json)
            print_json({{u"cut_tables"_s, list}});
        // What was compared or saved is not the controller's whole table: that outweighs any difference.
        return status == kExitStopped ? status : kExitDevice;
    }

    int identify() {
        connect_port();
        const Identification id = m_device.identify();
        if (m_options.json)
            print_json({{u"channels"_s, id.channels}, {u"relays"_s, relay_count(id)}});
        else
            print_out(u"%1 channels, %2 relays\n"_s.arg(id.channels).arg(relay_count(id)));
        // A stop that came during identification is reported after the result is printed.
        return m_session.stop_requested() ? stopped_after(u"identified"_s) : kExitDone;
    }

    int backup() {
        // Checked before the port is opened and the controller is read.
        check_writable(m_options.output);
        connect_port();
        const Profile profile =
            backup_controller(m_device, m_options.channels, m_options.tables, m_options.port.name());
        save_profile(profile, m_options.output);
        int tables = 0;
        // A channel counts as having a table only when its table is present in the saved profile.
        for (const ProfileChannel& channel : profile.channel_list)
            tables += channel.table ? 1 : 0;
        if (m_options.json)
            print_json({{u"file"_s, m_options.output},
                        {u"channels"_s, int(profile.channel_list.size())},
                        {u"tables"_s, tables}});
        else
            print_out(u"Saved %1 channel(s), %2 table(s) and the SMS record to %3\n"_s
                          .arg(profile.channel_list.size())
                          .arg(tables)
                          .arg(m_options.output));
        return report_cut_tables(kExitDone);
    }

    // A comparison only reads: a refusal of the controller says nothing about writing.
    DeviceReading read_to_compare(const Profile& file) {
        try {
            return read_for_comparison(m_device, file, m_options.selection, m_options.port.name());
        } catch (const DeviceError&) {
            throw;
        } catch (const StopRequested&) {
            throw;
        } catch (const TankdefError& error) {
            // Under restore, the refusal keeps its wording; only diff rewrites it.
            if (m_options.command != u"diff"_s)
                throw;
            QString text = error.text();
            // For example, "X; nothing was written" becomes "X; nothing was compared".
            text.remove(u"; nothing was written"_s);
            throw TankdefError(text + u"; nothing was compared"_s);
        }
    }

    int diff() {
        const Profile file = load_profile(argument(0, u"diff FILE"_s));
        // Only its check is wanted: a selection naming a channel the file lacks throws here,
        // before the port is opened.
        selected_channels(file, m_options.selection); // a channel the file lacks is bad usage
        connect_port();
        const DeviceReading reading = read_to_compare(file);
        const std::vector<Difference> differences =
            compare_profiles(reading.device, file, m_options.selection);
        const Sides sides{&reading.device, &file};
        const std::vector<ProfileItem> items = items_to_write(differences);
        // argument(0) above has already thrown when there is no FILE, so index 0 exists.
        const QString file_name = m_options.arguments[0];
        if (m_options.json)
            print_json(diff_json(differences, sides));
        else if (items.empty())
            print_out(diff_text(differences, sides) +
                      u"No differences: %1 matches %2\n"_s.arg(m_options.port.name(), file_name));
        else
            print_out(diff_text(differences, sides) +
                      u"%1 item(s) differ between %2 and %3: %4\n"_s.arg(
                          QString::number(items.size()), m_options.port.name(), file_name, item_list(items)));
        // 1 when any item differs, unless a cut table raises the status to 3.
        return report_cut_tables(items.empty() ? kExitDone : kExitDifferences);
    }

    int restore() {
        const Profile file = load_profile(argument(0, u"restore FILE"_s));
        selected_channels(file, m_options.selection);
        connect_port();
        const DeviceReading reading = read_to_compare(file);
        const std::vector<Difference> differences =
            compare_profiles(reading.device, file, m_options.selection);
        RestoreReport report;
        // The plan is the list of items that differ; nothing is sent to the controller.
        if (m_options.dry_run) {
            report.dry_run = true;
            report.verify = m_options.verify;
            report.differences = differences;
            report.plan = items_to_write(differences);
        } else if (m_device.cut_tables().empty()) {
            report = write_plan(m_device, file, reading, differences, m_options.verify);
        } else {
            // report_cut_tables prints each cut table and returns the device status, since the cut
            // list is not empty here.
            return report_cut_tables(kExitDone); // compared with a cut table: nothing is written
        }
        const Sides sides{&reading.device, &file};
        if (m_options.json)
            print_json(restore_json(report, sides));
        else
            print_out(restore_text(report, sides));
        if (report.dry_run) {
            if (!m_options.json)
                print_out(u"Dry run: %1 item(s) would be written to %2; nothing was written\n"_s.arg(
                    QString::number(report.plan.size()), m_options.port.name()));
            return report_cut_tables(kExitDone);
        }
        const std::vector<ProfileItem> unfinished = unfinished_items(report);
        // An interrupted write names what it left undone; a stop gives 4 and any other
        // interruption gives 3.
        if (report.interruption != Interruption::None) {
            print_error(report.interruption_text);
            if (!unfinished.empty())
                print_error(u"not written and verified: "_s + item_list(unfinished) +
                            u"; running the same restore again writes them"_s);
            return report.interruption == Interruption::Stop ? kExitStopped : kExitDevice;
        }
        // Every item was sent, but some did not read back, or were not confirmed without verify:
        // status 1.
        if (!unfinished.empty()) {
            print_error((report.verify ? u"did not read back as written: "_s : u"not confirmed: "_s) +
                        item_list(unfinished));
            return kExitDifferences;
        }
        if (!m_options.json)
            print_out(report.plan.empty() ? u"Restored: %1 already held what %2 holds\n"_s.arg(
                                                m_options.port.name(), m_options.arguments[0])
                                          : u"Restored: %1 item(s) written to %2%3\n"_s.arg(
                                                QString::number(report.plan.size()), m_options.port.name(),
                                                report.verify ? u" and read back as written"_s
                                                              : u", confirmed, not read back"_s));
        // A stop that came after the last write still gives the stop status, after the success
        // text.
        if (m_session.stop_requested())
            return stopped_after(u"the restore was complete"_s);
        return kExitDone;
    }

    int table() {
        // generate and compare run in the shape module, which gets this object's print functions
        // and a table reader that opens the port only if it is called.
        if (is_shape_action(m_options.arguments.value(0)))
            return report_cut_tables(run_shape_action(
                {m_options.arguments[0], m_options.arguments.mid(1), m_options.shape, m_options.output,
                 m_options.json, [this](int channel) { return read_channel_table(channel); }, print_out,
                 print_error, print_json}));
        const QString action = argument(0, u"table read|write CHANNEL ..."_s);
        bool ok = false;
        const int channel = argument(1, u"table read|write CHANNEL ..."_s).toInt(&ok);
        // Only the range is checked here; the controller's own channel count is checked after
        // identification.
        if (!ok || channel < 1 || channel > limits::kMaxChannels)
            throw UsageError(u"CHANNEL is one channel number, as in 2"_s);
        if (action == u"read"_s) {
            // Exactly "read CHANNEL": any extra argument is bad usage.
            if (m_options.arguments.size() != 2)
                throw UsageError(u"usage: table read CHANNEL -o FILE"_s);
            check_writable(m_options.output);
            const std::vector<TStrapRow> rows = read_channel_table(channel);
            write_table_file(m_options.output, export_text(rows));
            if (m_options.json)
                print_json(
                    {{u"channel"_s, channel}, {u"rows"_s, int(rows.size())}, {u"file"_s, m_options.output}});
            else
                print_out(u"Read %1 of %2 to %3\n"_s.arg(rows_text(qsizetype(rows.size())),
                                                         channel_name(channel), m_options.output));
            // A cut table (3) outranks a stop; only a clean read becomes the stop status.
            const int status = report_cut_tables(kExitDone);
            return m_session.stop_requested() && status == kExitDone
                       ? stopped_after(u"the table was read and saved"_s)
                       : status;
        }
        if (action == u"write"_s) {
            // argument(2) runs first so a missing FILE gets the write usage; the exact count then
            // refuses extra arguments.
            const QString path = argument(2, u"table write CHANNEL FILE"_s);
            if (m_options.arguments.size() != 3)
                throw UsageError(u"usage: table write CHANNEL FILE"_s);
            return write_table(channel, path);
        }
        throw UsageError(u"table takes read or write, not \"%1\""_s.arg(action));
    }

    // The rows of a table file: strictly by default, by the window's rules with --lenient.
    std::vector<TStrapRow> table_file_rows(const QString& path) {
        const QByteArray bytes = read_table_file(path);
        std::vector<TStrapRow> rows;
        // Lenient mode takes the window's import rules and their error text; strict mode gives the
        // line-numbered refusal.
        if (m_options.lenient) {
            const TableImport import = import_table(bytes);
            if (!import.ok())
                throw UsageError(u"%1: %2; nothing was sent"_s.arg(path, import.error));
            rows = import.rows;
        } else {
            const StrictTable table = read_strict_table(bytes);
            if (!table.ok())
                throw UsageError(u"%1: %2; nothing was sent (--lenient reads the file by the window's "
                                 u"rules)"_s.arg(path, table.error));
            rows = table.rows;
        }
        // Checked after parsing, so a file of only headers and blank lines counts as empty too.
        if (rows.empty() && !m_options.allow_empty)
            throw UsageError(u"%1 holds no table rows; writing it would erase the controller's table, which "
                             u"--allow-empty allows; nothing was sent"_s.arg(path));
        // The payload is built only to check the rows; the rows themselves are returned.
        const TablePayload payload = build_table_payload(rows);
        // A positive end_level_row tells the end-marker refusal apart from a value out of range.
        if (payload.refused && payload.end_level_row > 0)
            throw UsageError(
                u"%1: row %2 has a level of %3, which the controller takes as the end of the table; "
                u"nothing was sent"_s.arg(path)
                    .arg(payload.end_level_row)
                    .arg(limits::kTableEndValue));
        if (payload.refused)
            throw UsageError(
                u"%1: a level or volume above %2; nothing was sent"_s.arg(path).arg(limits::kTableEndValue));
        return rows;
    }

    int write_table(int channel, const QString& path) {
        // The file is read and checked before the port is opened, so a refused file never reaches
        // the controller.
        const std::vector<TStrapRow> rows = table_file_rows(path);
        connect_port();
        const Identification id = m_device.identify();
        check_channel(id, channel);
        const bool confirmed = m_device.write_table(channel, rows);
        // Read back like a restore, unless a stop came: then the command ends after the write.
        std::optional<TableMismatch> mismatch;
        std::vector<TStrapRow> held;
        // The read-back asks for as many rows as were written. After a stop, the write stands but
        // is not read back.
        if (m_options.verify && !m_session.stop_requested()) {
            held = m_device.read_table(channel, int(rows.size()));
            mismatch = compare_tables(held, rows);
        }
        // Without a read-back, `verified` is false, and the text says "not read back".
        const bool verified = mismatch && mismatch->differing_rows == 0;
        if (m_options.json) {
            QJsonObject result{{u"channel"_s, channel},
                               {u"rows"_s, int(rows.size())},
                               {u"confirmed"_s, confirmed},
                               {u"verified"_s, verified}};
            if (mismatch) {
                result.insert(u"differing_rows"_s, mismatch->differing_rows);
                result.insert(u"first_rows"_s, mismatch_rows_text(mismatch->first_rows, held, rows));
            }
            print_json(result);
        } else {
            QString check = u"not read back"_s;
            if (mismatch)
                check = verified ? u"read back as written"_s : u"read back different"_s;
            print_out(u"Wrote %1 to %2, %3, %4\n"_s.arg(
                rows_text(qsizetype(rows.size())), channel_name(channel),
                confirmed ? u"confirmed"_s : u"not confirmed with NORMALE"_s, check));
        }
        // Status order: a cut table during the read-back gives 3. A mismatch or a missing
        // confirmation gives 1 only when nothing worse is set. A stop gives 4 only when all else
        // went well.
        int status = report_cut_tables(kExitDone);
        if (mismatch && !verified) {
            print_error(u"the table of %1 did not read back as written: %2 row(s) differ (first: %3)"_s.arg(
                channel_name(channel), QString::number(mismatch->differing_rows),
                mismatch_rows_text(mismatch->first_rows, held, rows)));
            status = status == kExitDone ? kExitDifferences : status;
        }
        if (!confirmed) {
            print_error(u"the controller did not confirm the table write of "_s + channel_name(channel));
            status = status == kExitDone ? kExitDifferences : status;
        }
        if (status == kExitDone && m_session.stop_requested())
            return stopped_after(u"the table write had ended"_s);
        return status;
    }

    // The channel's table as the controller holds it.
    std::vector<TStrapRow> read_channel_table(int channel) {
        // Each call opens the port and identifies again, so a shape compare can call it alone.
        connect_port();
        const Identification id = m_device.identify();
        check_channel(id, channel);
        return m_device.read_table(channel);
    }

    void check_channel(const Identification& id, int channel) {
        // Channel numbers are 1-based, so a controller with 4 channels refuses channel 5.
        if (channel > id.channels)
            throw UsageError(
                u"the controller has %1 channels; there is no channel %2"_s.arg(id.channels).arg(channel));
    }

    // A missing positional argument becomes bad usage with the command's usage text.
    QString argument(qsizetype index, const QString& usage) const {
        if (index >= m_options.arguments.size())
            throw UsageError(u"usage: "_s + usage);
        return m_options.arguments[index];
    }

    Tcf& m_link;
    DeviceSession& m_session;
    CliDevice& m_device;
    Options m_options;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tankdef-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TANKDEF_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Identifies, backs up, compares and restores a tank-level controller over its serial line.\n\n"
        u"Commands:\n"
        u"  identify                          channels and relay variant\n"
        u"  backup -o FILE [--channels LIST] [--no-tables]\n"
        u"  show FILE                         a profile, readable by a person\n"
        u"  diff FILE [--channels LIST] [--only config,table,sms]\n"
        u"  restore FILE [--channels LIST] [--only config,table,sms] [--dry-run] [--no-verify]\n"
        u"  table read CHANNEL -o FILE        the table file format (level;volume)\n"
        u"  table write CHANNEL FILE [--lenient] [--allow-empty] [--no-verify]\n"
        u"  table generate --shape KIND [dimensions] [--unit U] [--step MM | --tolerance N] -o FILE\n"
        u"  table compare FILE|--channel N --shape KIND [dimensions] [--unit U] [--tolerance N]\n\n"
        u"COMMAND --help describes one command: its usage, arguments, options and exit statuses.\n"
        u"LIST is channel numbers and ranges (1,3 or 1-4). Exit status: 0 done, 1 differences found or a "
        u"write that did not read back as written, 2 bad usage or profile, 3 port or device error, "
        u"4 stopped by SIGINT or SIGTERM."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(u"port"_s,
                                  u"COMn (as the window numbers them) or a device path (default COM1)."_s,
                                  u"port"_s, u"COM1"_s);
    const QCommandLineOption trace(u"trace"_s, u"The port's byte trace file (default APRO.TRC here)."_s,
                                   u"file"_s, u"APRO.TRC"_s);
    const QCommandLineOption log(
        u"log"_s, u"Write the traffic log (frames sent, lines received) to <file>."_s, u"file"_s);
    const QCommandLineOption timeout(u"reply-timeout"_s,
                                     u"Seconds of silence after which a request has no answer (default 3)."_s,
                                     u"seconds"_s, u"3"_s);
    const QCommandLineOption json(u"json"_s, u"Results on standard output as JSON."_s);
    const QCommandLineOption quiet(u"quiet"_s, u"No progress line."_s);
    const QCommandLineOption output({u"o"_s, u"output"_s}, u"The file to write (backup, table read)."_s,
                                    u"file"_s);
    const QCommandLineOption channels(u"channels"_s, u"Only these channels (backup, diff, restore)."_s,
                                      u"list"_s);
    const QCommandLineOption no_tables(u"no-tables"_s, u"Leave the tables out (backup)."_s);
    const QCommandLineOption only(u"only"_s, u"Only these parts: config, table, sms (diff, restore)."_s,
                                  u"parts"_s);
    const QCommandLineOption dry_run(u"dry-run"_s, u"Print the plan and write nothing (restore)."_s);
    const QCommandLineOption no_verify(u"no-verify"_s,
                                       u"Do not read written items back (restore, table write)."_s);
    const QCommandLineOption lenient(
        u"lenient"_s,
        u"Read the table file by the window's import rules instead of strictly (table write)."_s);
    const QCommandLineOption allow_empty(
        u"allow-empty"_s, u"Write a table file without rows, erasing the channel's table (table write)."_s);
    const QList<QCommandLineOption> own_options{port,    trace,     log,      timeout,    json,
                                                quiet,   output,    channels, no_tables,  only,
                                                dry_run, no_verify, lenient,  allow_empty};
    parser.addOptions(own_options);
    parser.addOptions(shape_options());
    parser.addPositionalArgument(u"command"_s, u"identify, backup, show, diff, restore or table."_s);

    // Read from the raw arguments before parsing, so that a parse error is reported as a JSON
    // document too.
    g_output.json = QCoreApplication::arguments().contains(u"--json"_s);
    // A refusal before the command ran: its text, and with --json the document that says so.
    const auto refuse = [](const QString& text) {
        print_error(text);
        if (g_output.json)
            print_json_document(kExitUsage);
        return int(kExitUsage);
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return refuse(parser.errorText());
    // "COMMAND --help" gives that command's help; an unknown command is refused with the list of
    // commands.
    if (parser.isSet(u"help"_s)) {
        const QString command = parser.positionalArguments().value(0);
        if (command.isEmpty()) {
            print_out(parser.helpText());
            return kExitDone;
        }
        const QString help = command_help(command, own_options + shape_options());
        if (help.isEmpty())
            return refuse(
                u"unknown command \"%1\"; the commands are %2"_s.arg(command, help_commands().join(u", "_s)));
        print_out(help);
        return kExitDone;
    }
    if (parser.isSet(u"version"_s)) {
        print_out(QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() +
                  u'\n');
        return kExitDone;
    }

    Options options;
    double reply_timeout = 0;
    try {
        const QStringList positional = parser.positionalArguments();
        if (positional.isEmpty())
            throw UsageError(u"no command given (see --help)"_s);
        options.command = positional.first();
        options.arguments = positional.mid(1);
        // The option defaults to COM1, so an omitted --port still goes through parse_port.
        options.port = parse_port(parser.value(port));
        options.json = parser.isSet(json);
        bool ok = false;
        reply_timeout = parser.value(timeout).toDouble(&ok);
        // The limit accepts seconds above 0 and up to 3600.
        if (!ok || reply_timeout <= 0 || reply_timeout > 3600)
            throw UsageError(u"--reply-timeout takes a number of seconds above 0"_s);
        const QString& command = options.command;
        // The error names the option by its last name, so -o/--output is reported as "--output".
        const auto only_for = [&parser, &command](const QCommandLineOption& option,
                                                  const QStringList& commands) {
            if (parser.isSet(option) && !commands.contains(command))
                throw UsageError(u"--%1 does not apply to %2"_s.arg(option.names().constLast(), command));
        };
        only_for(output, {u"backup"_s, u"table"_s});
        only_for(channels, {u"backup"_s, u"diff"_s, u"restore"_s});
        only_for(no_tables, {u"backup"_s});
        only_for(only, {u"diff"_s, u"restore"_s});
        only_for(dry_run, {u"restore"_s});
        only_for(no_verify, {u"restore"_s, u"table"_s});
        only_for(lenient, {u"table"_s});
        only_for(allow_empty, {u"table"_s});
        for (const QCommandLineOption& option : shape_options())
            only_for(option, {u"table"_s});
        options.shape = shape_arguments(parser);
        // --channels is read before --only because parse_only receives the current selection, so
        // both choices end up in one selection.
        if (parser.isSet(channels)) {
            options.channels = parse_channel_list(parser.value(channels));
            options.selection.channels = options.channels;
        }
        if (parser.isSet(only))
            options.selection = parse_only(parser.value(only), options.selection);
        options.tables = !parser.isSet(no_tables);
        options.dry_run = parser.isSet(dry_run);
        options.verify = !parser.isSet(no_verify);
        options.lenient = parser.isSet(lenient);
        options.allow_empty = parser.isSet(allow_empty);
        // These checks are narrower than only_for: --lenient and --allow-empty need "table write",
        // not just "table".
        const bool table_write = command == u"table"_s && options.arguments.value(0) == u"write"_s;
        for (const QCommandLineOption* option : {&lenient, &allow_empty})
            if (parser.isSet(*option) && !table_write)
                throw UsageError(u"--%1 applies to table write only"_s.arg(option->names().constLast()));
        // --no-verify is allowed for "table" in general by only_for, but for table actions only
        // with write.
        if (parser.isSet(no_verify) && command == u"table"_s && !table_write)
            throw UsageError(u"--no-verify applies to restore and table write only"_s);
        options.output = parser.value(output);
        // backup and "table read" need -o; other table actions may take it, as generate does.
        const bool needs_output =
            command == u"backup"_s || (command == u"table"_s && options.arguments.value(0) == u"read"_s);
        if (needs_output && options.output.isEmpty())
            throw UsageError(u"%1 needs -o FILE"_s.arg(command));
        // backup and identify take no arguments; show, diff and restore take exactly one FILE. The
        // table actions check their own arguments in Cli.
        if (command == u"backup"_s || command == u"identify"_s) {
            if (!options.arguments.isEmpty())
                throw UsageError(u"unexpected argument \"%1\""_s.arg(options.arguments.first()));
        } else if ((command == u"show"_s || command == u"diff"_s || command == u"restore"_s) &&
                   options.arguments.size() != 1) {
            throw UsageError(u"usage: %1 FILE"_s.arg(command));
        }
        if (parser.isSet(log)) {
            // The log is opened while the arguments are checked, so a log that cannot be written
            // ends the run as bad usage before the port is touched.
            try {
                set_log_file(parser.value(log));
            } catch (const TankdefError& error) {
                throw UsageError(
                    u"the traffic log %1 cannot be written: %2"_s.arg(parser.value(log), error.text()));
            }
        }
    } catch (const TankdefError& error) {
        return refuse(error.text());
    }

    CliDialogs answers;
    set_program_dialogs(&answers);
    const QString log_name = parser.value(log);
    // A traffic log that fails is switched off; what the command does and reports stays as it is.
    set_log_failure_handler([log_name](const QString& reason) {
        print_err(
            u"warning: the traffic log %1 could not be written (%2); it is switched off and the command "
            u"goes on without it"_s.arg(log_name, reason));
    });
    Tcf link;
    // cf is a global that points at this link; it is reset to null before `link` goes out of
    // scope.
    cf = &link;
    link.port1->setTraceName(parser.value(trace));
    DeviceSession session(link);
    session.set_reply_timeout(reply_timeout);
    // Progress lines need standard error to be a terminal; the same flag goes to the device
    // object.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    CliDevice device(session, terminal, g_output.json);
    StopNotice notice(session);
    const bool show_progress = !parser.isSet(quiet) && terminal;
    // The stop notice gets every report even with --quiet, so the first signal can still name the
    // step and time left.
    session.set_progress([&notice, show_progress](const SessionProgress& progress) {
        notice.progress(progress);
        if (show_progress)
            g_output.progress.show(progress);
    });
    // The first signal calls the notice; the second ends the process with the stop status at once.
    install_stop_signals(&app, kExitStopped, [&notice] { notice.first_signal(); });

    Cli cli(link, session, device, options);
    int status = kExitDone;
    // The command runs as posted work, so the event loop is running for the stop notifier.
    // QCoreApplication::exit then ends app.exec() with the status.
    post_work(&app, [&] {
        try {
            status = cli.run();
        } catch (const StopRequested&) {
            print_error(u"stopped on request before the command finished; "_s + stopped_before_text(options));
            status = kExitStopped;
        } catch (const DeviceError& error) {
            print_error(failed_write_text(error));
            status = kExitDevice;
        } catch (const TankdefError& error) {
            print_error(error.text());
            status = kExitUsage;
        }
        try {
            // The link is closed whatever the command's outcome, so the byte trace is written even
            // after a failure.
            link.close(); // writes the byte trace
        } catch (const TankdefError& error) {
            print_err(error.text());
            // Only a successful run is turned into a failure by this; an earlier failure keeps its
            // own status.
            if (status == kExitDone)
                status = kExitUsage; // the trace file could not be written: not a run that went well
        }
        QCoreApplication::exit(status);
    });
    app.exec();
    // A progress line still shown is removed before the single JSON document is printed.
    g_output.progress.clear();
    if (g_output.json)
        print_json_document(status);
    // The global hooks are cleared before `answers`, `link` and the callbacks they point at are
    // destroyed.
    set_log_failure_handler(nullptr);
    set_program_dialogs(nullptr);
    cf = nullptr;
    return status;
}
