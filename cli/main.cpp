// tankdef-cli: identify, back up, compare and restore a controller from a shell, one process per port.

#include "cli/cli_report.h"
#include "cli/cli_shape.h"
#include "core/dialogs.h"
#include "core/event_hold.h"
#include "core/quit_signals.h"
#include "core/tipi.h"
#include "link/com_form.h"
#include "link/port_text.h"
#include "profile/device_session.h"
#include "profile/device_workflows.h"
#include "profile/profile_json.h"
#include "table/table_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

enum Exit {
    kExitDone = 0,        // nothing writable differs, a restore verified, a dry run printed its plan
    kExitDifferences = 1, // writable differences (diff) or a write that did not stick (restore, table write)
    kExitUsage = 2,       // bad usage, a bad or unsuitable profile, an output file that cannot be written
    kExitDevice = 3,      // the port or the controller failed
    kExitStopped = 4,     // SIGINT or SIGTERM
};

void print_err(const QString& text) {
    std::fprintf(stderr, "tankdef-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void print_out(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void print_json(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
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
    bool confirm(const QString& text) override {
        print_err(text);
        return false;
    }
    void message(const QString& text) override { print_err(text); }
    void error(const QString& text) override { print_err(text); }
    QString open_file(const QString&, const QStringList&) override { return {}; }
    QString save_file(const QString&, const QStringList&) override { return {}; }
    std::optional<QString> choose_port(const QStringList&) override { return std::nullopt; }
};

// A progress line on standard error, rewritten in place.
class ProgressLine {
public:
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
        std::fprintf(stderr, "\r\033[K%s", text.toLocal8Bit().constData());
        std::fflush(stderr);
        m_shown = true;
    }
    void end() {
        if (m_shown)
            std::fputs("\n", stderr);
        m_shown = false;
    }

private:
    bool m_shown = false;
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
    const PortText port = parse_port_text(text);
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TankdefError(u"%1 cannot be written: %2"_s.arg(path, file.errorString()));
    file.cancelWriting();
}

struct Options {
    QString command;
    QStringList arguments; // after the command
    PortChoice port;
    bool json = false;
    QString output;
    std::optional<std::vector<int>> channels;
    Selection selection;
    bool tables = true;
    bool dry_run = false;
    bool verify = true;
    ShapeArguments shape;
};

QString item_list(const std::vector<ProfileItem>& items) {
    QStringList names;
    for (const ProfileItem& item : items)
        names << item_name(item);
    return names.join(u", "_s);
}

class Cli {
public:
    Cli(Tcf& link, DeviceSession& session, Options options)
        : m_link(link), m_session(session), m_options(std::move(options)) {}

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
        throw UsageError(u"unknown command \"%1\" (see --help)"_s.arg(command));
    }

private:
    void connect_port() { open_port(m_link, m_options.port); }

    // A stop that came during the last request: it ended normally, the command ends here.
    int stopped_after(const QString& done) {
        print_err(u"stopped on request after the request in progress: "_s + done);
        return kExitStopped;
    }

    int show() {
        const Profile profile = load_profile(argument(0, u"show FILE"_s));
        if (m_options.json)
            print_out(QString::fromUtf8(profile_to_json(profile)));
        else
            print_out(profile_text(profile));
        return kExitDone;
    }

    int identify() {
        connect_port();
        const Identification id = m_session.identify();
        if (m_options.json)
            print_json({{u"channels"_s, id.channels}, {u"relays"_s, relay_count(id)}});
        else
            print_out(u"%1 channels, %2 relays\n"_s.arg(id.channels).arg(relay_count(id)));
        return m_session.stop_requested() ? stopped_after(u"identified"_s) : kExitDone;
    }

    int backup() {
        check_writable(m_options.output);
        connect_port();
        const Profile profile =
            backup_controller(m_session, m_options.channels, m_options.tables, m_options.port.name());
        save_profile(profile, m_options.output);
        int tables = 0;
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
        return kExitDone;
    }

    int diff() {
        const Profile file = load_profile(argument(0, u"diff FILE"_s));
        selected_channels(file, m_options.selection); // a channel the file lacks is bad usage
        connect_port();
        const DeviceReading reading =
            read_for_comparison(m_session, file, m_options.selection, m_options.port.name());
        const std::vector<Difference> differences =
            compare_profiles(reading.device, file, m_options.selection);
        if (m_options.json)
            print_json(diff_json(differences));
        else
            print_out(diff_text(differences));
        const std::vector<ProfileItem> items = items_to_write(differences);
        if (!items.empty()) {
            print_err(u"%1 item(s) differ: %2"_s.arg(items.size()).arg(item_list(items)));
            return kExitDifferences;
        }
        return kExitDone;
    }

    int restore() {
        const Profile file = load_profile(argument(0, u"restore FILE"_s));
        selected_channels(file, m_options.selection);
        connect_port();
        const RestoreReport report = restore_controller(
            m_session, file, m_options.selection, m_options.dry_run, m_options.verify, m_options.port.name());
        m_progress_end();
        if (m_options.json)
            print_json(restore_json(report));
        else
            print_out(restore_text(report));
        if (report.dry_run)
            return kExitDone;
        const std::vector<ProfileItem> unfinished = unfinished_items(report);
        if (report.interruption != Interruption::None) {
            print_err(report.interruption_text);
            if (!unfinished.empty())
                print_err(u"not written and verified: "_s + item_list(unfinished) +
                          u"; running the same restore again writes them"_s);
            return report.interruption == Interruption::Stop ? kExitStopped : kExitDevice;
        }
        if (!unfinished.empty()) {
            print_err((report.verify ? u"did not read back as written: "_s : u"not confirmed: "_s) +
                      item_list(unfinished));
            return kExitDifferences;
        }
        if (m_session.stop_requested())
            return stopped_after(u"the restore was complete"_s);
        return kExitDone;
    }

    int table() {
        if (is_shape_action(m_options.arguments.value(0)))
            return run_shape_action({m_options.arguments[0], m_options.arguments.mid(1), m_options.shape,
                                     m_options.output, m_options.json,
                                     [this](int channel) { return read_channel_table(channel); }});
        const QString action = argument(0, u"table read|write CHANNEL ..."_s);
        bool ok = false;
        const int channel = argument(1, u"table read|write CHANNEL ..."_s).toInt(&ok);
        if (!ok || channel < 1 || channel > limits::kMaxChannels)
            throw UsageError(u"CHANNEL is one channel number, as in 2"_s);
        if (action == u"read"_s) {
            if (m_options.arguments.size() != 2)
                throw UsageError(u"usage: table read CHANNEL -o FILE"_s);
            check_writable(m_options.output);
            const std::vector<TStrapRow> rows = read_channel_table(channel);
            write_table_file(m_options.output, export_text(rows));
            if (m_options.json)
                print_json(
                    {{u"channel"_s, channel}, {u"rows"_s, int(rows.size())}, {u"file"_s, m_options.output}});
            else
                print_out(u"Read %1 rows of %2 to %3\n"_s.arg(rows.size())
                              .arg(channel_name(channel), m_options.output));
            return m_session.stop_requested() ? stopped_after(u"the table was read and saved"_s) : kExitDone;
        }
        if (action == u"write"_s) {
            const QString path = argument(2, u"table write CHANNEL FILE"_s);
            if (m_options.arguments.size() != 3)
                throw UsageError(u"usage: table write CHANNEL FILE"_s);
            const TableImport import = import_table(read_table_file(path));
            if (!import.ok())
                throw TankdefError(u"%1: %2"_s.arg(path, import.error));
            if (build_table_payload(import.rows).refused)
                throw TankdefError(u"%1: a level or volume above %2; nothing was sent"_s.arg(path).arg(
                    limits::kTableEndValue));
            connect_port();
            const Identification id = m_session.identify();
            check_channel(id, channel);
            const bool confirmed = m_session.write_table(channel, import.rows);
            m_progress_end();
            if (m_options.json)
                print_json({{u"channel"_s, channel},
                            {u"rows"_s, int(import.rows.size())},
                            {u"confirmed"_s, confirmed}});
            else
                print_out(u"Wrote %1 rows to %2%3\n"_s.arg(import.rows.size())
                              .arg(channel_name(channel),
                                   confirmed ? u", confirmed"_s : u", not confirmed with NORMALE"_s));
            if (m_session.stop_requested())
                return stopped_after(u"the table write had ended"_s);
            if (!confirmed) {
                print_err(u"the controller did not confirm the table write of "_s + channel_name(channel));
                return kExitDifferences;
            }
            return kExitDone;
        }
        throw UsageError(u"table takes read or write, not \"%1\""_s.arg(action));
    }

    // The channel's table as the controller holds it.
    std::vector<TStrapRow> read_channel_table(int channel) {
        connect_port();
        const Identification id = m_session.identify();
        check_channel(id, channel);
        std::vector<TStrapRow> rows = m_session.read_table(channel);
        m_progress_end();
        return rows;
    }

    void check_channel(const Identification& id, int channel) {
        if (channel > id.channels)
            throw UsageError(
                u"the controller has %1 channels; there is no channel %2"_s.arg(id.channels).arg(channel));
    }

    QString argument(qsizetype index, const QString& usage) const {
        if (index >= m_options.arguments.size())
            throw UsageError(u"usage: "_s + usage);
        return m_options.arguments[index];
    }

public:
    std::function<void()> m_progress_end = [] {};

private:
    Tcf& m_link;
    DeviceSession& m_session;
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
        u"  table write CHANNEL FILE\n"
        u"  table generate --shape KIND [dimensions] [--unit U] [--step MM | --tolerance N] -o FILE\n"
        u"  table compare FILE|--channel N --shape KIND [dimensions] [--unit U] [--tolerance N]\n\n"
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
    const QCommandLineOption no_verify(u"no-verify"_s, u"Do not read written items back (restore)."_s);
    parser.addOptions(
        {port, trace, log, timeout, json, quiet, output, channels, no_tables, only, dry_run, no_verify});
    parser.addOptions(shape_options());
    parser.addPositionalArgument(u"command"_s, u"identify, backup, show, diff, restore or table."_s);

    if (!parser.parse(QCoreApplication::arguments())) {
        print_err(parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet(u"help"_s)) {
        print_out(parser.helpText());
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
        options.port = parse_port(parser.value(port));
        options.json = parser.isSet(json);
        bool ok = false;
        reply_timeout = parser.value(timeout).toDouble(&ok);
        if (!ok || reply_timeout <= 0 || reply_timeout > 3600)
            throw UsageError(u"--reply-timeout takes a number of seconds above 0"_s);
        const QString& command = options.command;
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
        only_for(no_verify, {u"restore"_s});
        for (const QCommandLineOption& option : shape_options())
            only_for(option, {u"table"_s});
        options.shape = shape_arguments(parser);
        if (parser.isSet(channels)) {
            options.channels = parse_channel_list(parser.value(channels));
            options.selection.channels = options.channels;
        }
        if (parser.isSet(only))
            options.selection = parse_only(parser.value(only), options.selection);
        options.tables = !parser.isSet(no_tables);
        options.dry_run = parser.isSet(dry_run);
        options.verify = !parser.isSet(no_verify);
        options.output = parser.value(output);
        const bool needs_output =
            command == u"backup"_s || (command == u"table"_s && options.arguments.value(0) == u"read"_s);
        if (needs_output && options.output.isEmpty())
            throw UsageError(u"%1 needs -o FILE"_s.arg(command));
        if (command == u"backup"_s || command == u"identify"_s) {
            if (!options.arguments.isEmpty())
                throw UsageError(u"unexpected argument \"%1\""_s.arg(options.arguments.first()));
        } else if ((command == u"show"_s || command == u"diff"_s || command == u"restore"_s) &&
                   options.arguments.size() != 1) {
            throw UsageError(u"usage: %1 FILE"_s.arg(command));
        }
        if (parser.isSet(log)) {
            try {
                set_log_file(parser.value(log));
            } catch (const TankdefError& error) {
                throw UsageError(
                    u"the traffic log %1 cannot be written: %2"_s.arg(parser.value(log), error.text()));
            }
        }
    } catch (const TankdefError& error) {
        print_err(error.text());
        return kExitUsage;
    }

    CliDialogs answers;
    set_program_dialogs(&answers);
    Tcf link;
    cf = &link;
    link.port1->setTraceName(parser.value(trace));
    DeviceSession session(link);
    session.set_reply_timeout(reply_timeout);
    ProgressLine progress_line;
    if (!parser.isSet(quiet) && ::isatty(STDERR_FILENO))
        session.set_progress(
            [&progress_line](const SessionProgress& progress) { progress_line.show(progress); });
    on_quit_signals(
        &app, [&session] { session.request_stop(); }, kExitStopped);

    Cli cli(link, session, options);
    cli.m_progress_end = [&progress_line] { progress_line.end(); };
    int status = kExitDone;
    post_work(&app, [&] {
        try {
            status = cli.run();
        } catch (const StopRequested&) {
            progress_line.end();
            print_err(u"stopped on request before the command finished; nothing was written or saved"_s);
            status = kExitStopped;
        } catch (const DeviceError& error) {
            progress_line.end();
            print_err(error.text());
            status = kExitDevice;
        } catch (const TankdefError& error) {
            progress_line.end();
            print_err(error.text());
            status = kExitUsage;
        }
        try {
            link.close(); // writes the byte trace
        } catch (const TankdefError& error) {
            print_err(error.text());
        }
        QCoreApplication::exit(status);
    });
    app.exec();
    set_program_dialogs(nullptr);
    cf = nullptr;
    return status;
}
