/*
 * Plays a tank controller behind a pseudo-terminal. start loads optional saved state, opens the
 * log, creates the pseudo-terminal and an eventfd, then runs run() on its own thread. That loop
 * polls the device, feeds the incoming bytes to the frame assembler and lets handle choose the
 * reply lines; answer queues them as Outgoing items, which pump_output writes whole, paced or one
 * byte at a time. Options, state and the records of frames, chunks, replies and flags are shared
 * with callers under m_mutex, while the output queue and the device are used by the loop thread
 * while it runs. A fault mode alters replies or storage, and stop wakes the loop through the
 * eventfd, joins it, saves the state and closes the log.
 */
#include "sim/controller.h"

#include "sim/pty.h"

#include <QTime>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr qint64 kRestUs = 10'000;          // while nobody has the device open, look again this often
constexpr qint64 kDrainCheckUs = 10'000;    // how often a pending hang-up looks at the program's input
constexpr int kDrainedChecks = 3;           // consecutive empty looks before the line is hung up
constexpr qint64 kUnknownDrainUs = 500'000; // when the input cannot be looked at, wait this long instead
// with_garbage puts one of these after every kJunkEvery-th reply byte, taking them in turn.
constexpr std::array<char, 4> kHighJunk = {char(0x80), char(0xC8), char(0xE9), char(0xFF)};
constexpr int kJunkEvery = 5;

// The steady clock is monotonic, so timestamps and pacing do not jump when the wall clock is
// changed.
qint64 steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void check_channels(int channels) {
    if (channels < 1 || channels > kMaxSimChannels)
        throw std::invalid_argument("the channel count must lie between 1 and " +
                                    std::to_string(kMaxSimChannels));
}

void check_relays(int relays) {
    if (relays != 4 && relays != sim_limits::kRelayCount)
        throw std::invalid_argument("the relay count must be 4 or 16");
}

// Bytes of 128 and above and line feeds, which the program drops, among the reply's own; the answer to
// "$" also carries control characters, since its content plays no part.
QByteArray with_garbage(const QByteArray& bytes, bool dollar_answer) {
    // Every garbled reply starts with a line feed and one high byte, before any of the reply's own
    // bytes.
    QByteArray out;
    out += kLF;
    out += kHighJunk[1];
    if (dollar_answer)
        out += QByteArray("\x00\x07\x7f", 3);
    int junk = 0;
    // One high byte follows each fifth reply byte (indices 4, 9, 14, ...). A 12-byte reply
    // therefore gets two of them: first kHighJunk[0], then kHighJunk[1].
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (i % kJunkEvery == kJunkEvery - 1)
            out += kHighJunk[std::size_t(junk++) % kHighJunk.size()];
    }
    return out;
}

// Empties what the program would read next: bytes meant for a session that has ended. Best effort: a
// device held exclusively by someone else cannot be opened, and then nothing is lost either.
void flush_device_input(const QString& device) {
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the device from
    // becoming this process's controlling terminal.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    // TCIFLUSH discards the bytes received on this side of the device but not yet read, which are
    // what the program would read next.
    tcflush(fd, TCIFLUSH);
    ::close(fd);
}

QString pty_path_for_log(const QString& link, const QString& device) {
    return link.isEmpty() ? device : link + " -> " + device;
}

} // namespace

// The list is built once, on the first call. fault_from_name and fault_name search it in order, so
// each mode needs a distinct name.
const std::vector<FaultInfo>& fault_modes() {
    static const std::vector<FaultInfo> modes = {
        {FaultMode::None, "none", "behave (the default)"},
        {FaultMode::Silent, "silent", "answer nothing at all; writes are not stored"},
        {FaultMode::SilentFollowup, "silent-followup", "answer \"$\" but not the frame that follows it"},
        {FaultMode::Garbage, "garbage",
         "put bytes of 128 and above and stray line feeds inside every reply, control characters in the "
         "answer to \"$\""},
        {FaultMode::Split, "split", "send every reply one byte at a time with small pauses"},
        {FaultMode::Overlong, "overlong", "pad every reply line with blanks to 300 characters"},
        {FaultMode::Table2500, "table-2500", "answer \"G\" with a table of 2500 rows"},
        {FaultMode::HangupMidTable, "hangup-mid-table",
         "answer \"G\" with half the table, wait until the program has read it, then hang up (the device "
         "vanishes; restart the simulator to serve again)"},
        {FaultMode::WrongKind, "wrong-kind", "answer \"R\" with \"ERR\" instead of a configuration"},
        {FaultMode::Forgetful, "forgetful", "confirm every write with NORMALE but keep nothing"},
    };
    return modes;
}

std::optional<FaultMode> fault_from_name(const QString& name) {
    for (const FaultInfo& info : fault_modes()) {
        if (info.name == name)
            return info.mode;
    }
    return std::nullopt;
}

QString fault_name(FaultMode mode) {
    for (const FaultInfo& info : fault_modes()) {
        if (info.mode == mode)
            return info.name;
    }
    // A mode that is not in the list gets an empty name.
    return {};
}

QString flag_name(FlagKind kind) {
    switch (kind) {
    case FlagKind::Burst:
        return "BURST";
    case FlagKind::UnknownCommand:
        return "UNKNOWN-COMMAND";
    case FlagKind::TableAbandoned:
        return "TABLE-ABANDONED";
    case FlagKind::WriteRefused:
        return "WRITE-REFUSED";
    }
    return {};
}

// Makes raw bytes readable in the log. CR, LF and TAB get names and printable ASCII stays as it
// is. Everything else becomes <xHH>, including '<' itself, so a real '<' cannot pass for a marker:
// 0x07 gives <x07> and '<' gives <x3C>.
QString escape_bytes(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else if (c == '\t')
            out += "<TAB>";
        else if (c >= 0x20 && c < 0x7f && c != '<')
            out += QChar(c);
        else
            out += "<x" + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0')) + ">";
    }
    return out;
}

// m_epoch_ns is taken first, so now_us counts microseconds from construction. A bad channel or
// relay count throws before any state is built.
ControllerSimulator::ControllerSimulator(SimOptions options)
    : m_epoch_ns(steady_ns()), m_options(std::move(options)) {
    check_channels(m_options.channels);
    check_relays(m_options.relays);
    m_state = sample_state(m_options.channels);
}

ControllerSimulator::~ControllerSimulator() {
    stop();
}

qint64 ControllerSimulator::now_us() const {
    return (steady_ns() - m_epoch_ns) / 1000;
}

void ControllerSimulator::start() {
    if (m_running)
        throw std::runtime_error("the simulator is already running");
    {
        std::lock_guard lock(m_mutex);
        // State from the file replaces the current state only when load_state_file succeeds.
        // ensure_channels then fits that state to the configured channel count.
        if (!m_options.state_file.isEmpty()) {
            SimState loaded;
            if (load_state_file(m_options.state_file, loaded))
                m_state = std::move(loaded);
        }
        ensure_channels(m_state, m_options.channels);
        if (!m_options.log_file.isEmpty())
            open_log_locked(m_options.log_file);
    }
    // A failure from here on throws before m_running is set and before the thread starts. The
    // local pseudo-terminal is freed with the exception.
    auto pty = std::make_unique<PseudoTerminal>();
    // options() locks m_mutex itself, so it is called outside the locked blocks.
    const QString link = options().link_path;
    if (!link.isEmpty())
        pty->make_link(link);
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0)
        throw std::runtime_error("cannot create the wake-up descriptor");
    {
        std::lock_guard lock(m_mutex);
        m_device = pty->device_path();
        m_link = pty->link_path();
    }
    m_pty = std::move(pty);
    m_wake_fd = wake;
    // The per-session loop state is reset before the thread starts, because the loop thread then
    // uses it without the lock.
    m_assembler.reset();
    m_out.clear();
    m_want_writable = false;
    m_hangup_waiting = false;
    m_hung_up = false;
    m_peer_open = false;
    m_stop = false;
    m_running = true;
    const SimOptions now = options();
    log_line("EV", QStringLiteral("serving %1 (%2 channels, %3 relays, fault %4)")
                       .arg(pty_path_for_log(now.link_path, m_pty->device_path()))
                       .arg(now.channels)
                       .arg(now.relays)
                       .arg(fault_name(now.fault)));
    // The thread uses this object, so stop, which the destructor also calls, must join it before
    // the members go.
    m_thread = std::thread([this] { run(); });
}

// Does nothing unless a thread was started. Writing to the eventfd wakes a ppoll that may be
// waiting with no timeout, and the loop then sees m_stop.
void ControllerSimulator::stop() {
    if (!m_thread.joinable())
        return;
    m_stop = true;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake_fd, &one, sizeof one);
    m_thread.join();
    m_running = false;
    ::close(m_wake_fd);
    m_wake_fd = -1;
    m_pty.reset();
    m_out.clear();
    std::lock_guard lock(m_mutex);
    save_state_locked();
    write_log_locked("EV", "stopped", -1);
    m_log.close();
}

bool ControllerSimulator::running() const {
    return m_running;
}

QString ControllerSimulator::device_path() const {
    std::lock_guard lock(m_mutex);
    return m_device;
}

QString ControllerSimulator::link_path() const {
    std::lock_guard lock(m_mutex);
    return m_link;
}

bool ControllerSimulator::hung_up() const {
    return m_hung_up;
}
bool ControllerSimulator::peer_open() const {
    return m_peer_open;
}

SimOptions ControllerSimulator::options() const {
    std::lock_guard lock(m_mutex);
    return m_options;
}

// The state is grown or fitted to the new count at once, and frames handled after this use the new
// count.
void ControllerSimulator::set_channels(int channels) {
    check_channels(channels);
    std::lock_guard lock(m_mutex);
    m_options.channels = channels;
    ensure_channels(m_state, channels);
}

void ControllerSimulator::set_relays(int relays) {
    check_relays(relays);
    std::lock_guard lock(m_mutex);
    m_options.relays = relays;
}

void ControllerSimulator::set_closing_dollar(bool closing) {
    std::lock_guard lock(m_mutex);
    m_options.closing_dollar = closing;
}

void ControllerSimulator::set_line_rate(bool line_rate) {
    std::lock_guard lock(m_mutex);
    m_options.line_rate = line_rate;
}

void ControllerSimulator::set_fault(FaultMode fault) {
    std::lock_guard lock(m_mutex);
    m_options.fault = fault;
}

void ControllerSimulator::set_state_file(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_options.state_file = path;
}

void ControllerSimulator::set_link_path(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_options.link_path = path;
}

// While running, the log is reopened and truncated at once, and a failure throws as
// open_log_locked does. While stopped, the path waits for the next start.
void ControllerSimulator::set_log_file(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_options.log_file = path;
    if (m_running) {
        m_log.close();
        if (!path.isEmpty())
            open_log_locked(path);
    }
}

SimState ControllerSimulator::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// The new state is fitted to the current channel count, just as a state loaded by start is.
void ControllerSimulator::set_state(SimState state) {
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
    ensure_channels(m_state, m_options.channels);
}

// Channel numbers count from 1: number 1 is channels[0].
SimChannel ControllerSimulator::channel(int number) const {
    std::lock_guard lock(m_mutex);
    if (number < 1 || number > int(m_state.channels.size()))
        throw std::out_of_range("no such channel");
    return m_state.channels[std::size_t(number - 1)];
}

QString ControllerSimulator::state_save_error() const {
    std::lock_guard lock(m_mutex);
    return m_save_error;
}

SimSms ControllerSimulator::sms() const {
    std::lock_guard lock(m_mutex);
    return m_state.sms;
}

std::vector<Frame> ControllerSimulator::frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<ReceivedChunk> ControllerSimulator::chunks() const {
    std::lock_guard lock(m_mutex);
    return m_chunks;
}

QByteArray ControllerSimulator::received() const {
    std::lock_guard lock(m_mutex);
    QByteArray bytes;
    for (const ReceivedChunk& chunk : m_chunks)
        bytes += chunk.bytes;
    return bytes;
}

std::vector<SentReply> ControllerSimulator::replies() const {
    std::lock_guard lock(m_mutex);
    return m_replies;
}

std::vector<LogFlag> ControllerSimulator::flags() const {
    std::lock_guard lock(m_mutex);
    return m_flags;
}

// m_generation is raised because queued replies hold indices into the cleared m_replies.
// reply_locked refuses items of an older generation, so they can no longer mark a record.
void ControllerSimulator::clear_records() {
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_chunks.clear();
    m_replies.clear();
    m_flags.clear();
    ++m_generation;
}

// The log is truncated on each open, and a failure to open throws runtime_error.
void ControllerSimulator::open_log_locked(const QString& path) {
    m_log.setFileName(path);
    if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error(("cannot write the log " + path + ": " + m_log.errorString()).toStdString());
}

void ControllerSimulator::log_line(const QString& direction, const QString& text, qint64 at_us) {
    std::lock_guard lock(m_mutex);
    write_log_locked(direction, text, at_us);
}

// Each line holds the wall-clock time, the microseconds since construction shown as milliseconds
// (1234567 gives 1234.567), the direction and the text. An at_us below zero means now. For an
// earlier event the wall clock is set back by the whole milliseconds between them: an event 2500
// µs ago shows 2 ms earlier.
void ControllerSimulator::write_log_locked(const QString& direction, const QString& text, qint64 at_us) {
    if (!m_log.isOpen())
        return;
    const qint64 now = now_us();
    if (at_us < 0)
        at_us = now;
    m_log.write(QStringLiteral("%1 %2 %3 %4\n")
                    .arg(QTime::currentTime().addMSecs(-(now - at_us) / 1000).toString("hh:mm:ss.zzz"))
                    .arg(double(at_us) / 1000.0, 12, 'f', 3)
                    .arg(direction, text)
                    .toLatin1());
    m_log.flush();
}

// With no state file nothing is saved. A runtime_error from the save does not propagate: its text
// is kept for state_save_error and logged, and the next successful save clears it.
void ControllerSimulator::save_state_locked() {
    if (m_options.state_file.isEmpty())
        return;
    try {
        save_state_file(m_options.state_file, m_state);
        m_save_error.clear();
    } catch (const std::runtime_error& e) {
        m_save_error = QString::fromUtf8(e.what());
        write_log_locked("EV", "state not saved: " + m_save_error, -1);
    }
}

void ControllerSimulator::run() {
    while (!m_stop) {
        // fds[0] is the eventfd that stop writes to. fds[1] is the pseudo-terminal, and ppoll
        // ignores it while its descriptor is -1.
        pollfd fds[2] = {{m_wake_fd, POLLIN, 0}, {-1, 0, 0}};
        // -1 means wait with no timeout, and each reason below can only shorten the wait. With a
        // reply due in 3000 µs and a hang-up pending, the wait is min(3000, 10000) = 3000 µs.
        qint64 wait_us = -1;
        const qint64 now = now_us();
        if (m_pty) {
            fds[1].fd = m_pty->fd();
            fds[1].events = short(POLLIN | (m_want_writable ? POLLOUT : 0));
            if (!m_peer_open) {
                // Nobody has the device open: the master reports a hang-up at once, so only look again later.
                fds[1].fd = -1;
                wait_us = kRestUs;
            }
            if (!m_out.empty() && !m_want_writable) {
                // An item with no start time yet is due now.
                const qint64 due = m_out.front().next_us < 0 ? now : m_out.front().next_us;
                const qint64 until = std::max<qint64>(0, due - now);
                wait_us = wait_us < 0 ? until : std::min(wait_us, until);
            }
            if (m_hangup_waiting)
                wait_us = wait_us < 0 ? kDrainCheckUs : std::min(wait_us, kDrainCheckUs);
        }
        timespec timeout{};
        timeout.tv_sec = time_t(wait_us / 1'000'000);
        timeout.tv_nsec = long(wait_us % 1'000'000) * 1000;
        // The wait becomes a timespec: 1,250,000 µs gives 1 s and 250,000,000 ns.
        const int ready = ppoll(fds, 2, wait_us < 0 ? nullptr : &timeout, nullptr);
        // EINTR just runs the loop again; any other ppoll error ends the thread.
        if (ready < 0 && errno != EINTR)
            break;
        if (m_stop)
            break;
        // Reading the eventfd resets its counter, or every later ppoll would return at once.
        if (fds[0].revents & POLLIN) {
            quint64 value = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wake_fd, &value, sizeof value);
        }
        if (!m_pty)
            continue;
        short revents = fds[1].revents;
        if (fds[1].fd < 0) {
            // Look whether the program has opened the device meanwhile.
            pollfd probe{m_pty->fd(), POLLIN, 0};
            revents = ::poll(&probe, 1, 0) > 0 ? probe.revents : short(0);
        }
        if (revents & (POLLIN | POLLERR))
            serve_input();
        // Any result without POLLHUP counts as the program having the device open, even a result
        // with no events at all, because the master reports a hang-up whenever nobody holds the
        // device.
        if (revents & POLLHUP) {
            peer_closed();
        } else if (!m_peer_open) {
            m_peer_open = true;
            log_line("EV", "device opened");
        }
        // Room to write was reported, so pump_output may write again.
        if (revents & POLLOUT)
            m_want_writable = false;
        if (m_pty && m_peer_open)
            pump_output();
        if (m_pty && m_hangup_waiting)
            check_hangup();
    }
}

// Reads until read returns no bytes, taking all waiting input in one pass. EINTR retries the read,
// and EIO is taken as the program having closed the device.
void ControllerSimulator::serve_input() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_pty->fd(), buffer, sizeof buffer);
        if (n > 0) {
            // Arriving data proves the device is open, even before the hang-up test in run sees
            // it.
            if (!m_peer_open) {
                m_peer_open = true;
                log_line("EV", "device opened");
            }
            on_chunk(QByteArray(buffer, n), now_us());
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EIO)
            peer_closed();
        return;
    }
}

// Acts once per session. The framing state, the queued replies (marked dropped) and the unread
// bytes meant for the ended session are all discarded, so the next program to open the device
// starts clean.
void ControllerSimulator::peer_closed() {
    if (!m_peer_open)
        return;
    m_peer_open = false;
    m_want_writable = false;
    m_assembler.reset();
    drop_output("the program closed the device");
    flush_device_input(m_pty->device_path());
    log_line("EV", "device closed by the program");
}

// Each chunk is recorded with its time before framing, so received() shows the bytes as they came,
// including bytes that never form a frame.
void ControllerSimulator::on_chunk(const QByteArray& bytes, qint64 at_us) {
    {
        std::lock_guard lock(m_mutex);
        m_chunks.push_back({bytes, at_us});
    }
    for (const Frame& frame : m_assembler.feed(bytes, at_us))
        handle(frame);
}

// The reply is chosen under m_mutex from one copy of the options, so a setting changed meanwhile
// cannot apply to only part of a frame. Logging and queuing come after the lock is released, since
// log_line and answer take it themselves.
void ControllerSimulator::handle(const Frame& frame) {
    SimOptions options;
    QList<QByteArray> lines;
    bool answered = true;
    bool hangup_after = false;
    QStringList flags;
    {
        std::lock_guard lock(m_mutex);
        options = m_options;
        const auto flag = [&](FlagKind kind) {
            m_flags.push_back({kind, frame.raw, frame.last_us});
            flags << (kind == FlagKind::Burst ? QStringLiteral("FLAG:BURST(%1>%2)")
                                                    .arg(frame.longest_burst)
                                                    .arg(sim_limits::kBurstLength)
                                              : "FLAG:" + flag_name(kind));
        };
        if (frame.burst_violation)
            flag(FlagKind::Burst);

        // Silent suppresses every reply, and SilentFollowup suppresses all but the answer to "$".
        // A silent frame is still parsed and flagged, but a write frame stores nothing.
        const bool silent = options.fault == FaultMode::Silent ||
                            (options.fault == FaultMode::SilentFollowup && frame.kind != FrameKind::Dollar);
        const int channels = options.channels;
        // The body must be one character that channel_index places within the current channel
        // count; otherwise the frame counts as an unknown command.
        const auto addressed = [&]() -> SimChannel* {
            if (frame.body.size() != 1)
                return nullptr;
            const auto index = channel_index(frame.body[0], channels);
            return index ? &m_state.channels[std::size_t(*index)] : nullptr;
        };
        switch (frame.kind) {
        case FrameKind::Dollar:
            lines << kDollarAnswer.toByteArray();
            break;
        case FrameKind::Identify:
            lines << identification_line(channels, options.relays);
            break;
        case FrameKind::ReadConfig:
            if (const SimChannel* c = addressed()) {
                lines << (options.fault == FaultMode::WrongKind
                              ? kWrongKindAnswer.toByteArray()
                              : config_line(*c, frame.body[0], options.relays, options.closing_dollar));
            } else {
                flag(FlagKind::UnknownCommand);
                answered = false;
            }
            break;
        case FrameKind::ReadTable:
            if (const SimChannel* c = addressed()) {
                if (options.fault == FaultMode::Table2500) {
                    std::vector<SimRow> rows;
                    for (int i = 0; i < sim_limits::kSimLongTable; ++i)
                        rows.push_back({i * 10, i * 26});
                    lines = table_lines(rows);
                } else if (options.fault == FaultMode::HangupMidTable) {
                    lines = table_lines(c->table);
                    // Keeps the first lines, half as many as the table has rows and at least one:
                    // 7 rows keep 3 lines, and an empty table keeps 1.
                    lines.resize(std::max<qsizetype>(1, qsizetype(c->table.size()) / 2));
                    hangup_after = true;
                } else {
                    lines = table_lines(c->table);
                }
            } else {
                flag(FlagKind::UnknownCommand);
                answered = false;
            }
            break;
        case FrameKind::ReadSms:
            lines << sms_line(m_state.sms);
            break;
        case FrameKind::WriteConfig:
        case FrameKind::WriteTable:
        case FrameKind::WriteSms: {
            // A write frame that did not complete is flagged and left unanswered, before any fault
            // mode applies.
            if (!frame.complete) {
                flag(FlagKind::TableAbandoned);
                answered = false;
                break;
            }
            if (silent)
                break;
            // Forgetful confirms the write without storing or saving anything.
            if (options.fault == FaultMode::Forgetful) {
                lines << kWriteConfirmed.toByteArray();
                break;
            }
            bool stored = false;
            if (frame.kind == FrameKind::WriteConfig) {
                if (const auto write = parse_config_payload(frame.body, channels)) {
                    apply_config_write(m_state.channels[std::size_t(write->channel)], *write);
                    stored = true;
                }
            } else if (frame.kind == FrameKind::WriteTable) {
                SimChannel* c = addressed();
                const auto rows = parse_table_rows(frame.lines);
                if (c && rows) {
                    c->table = *rows;
                    stored = true;
                }
            } else if (const auto record = parse_sms_record(frame.body)) {
                m_state.sms = *record;
                stored = true;
            }
            if (!stored)
                flag(FlagKind::WriteRefused);
            // The state file is rewritten after every write frame that reaches this point, whether
            // it stored or was refused.
            save_state_locked();
            lines << (stored ? kWriteConfirmed : kWriteRefused).toByteArray();
            break;
        }
        case FrameKind::Unknown:
            flag(FlagKind::UnknownCommand);
            answered = false;
            break;
        }
        if (silent)
            answered = false;
    }
    log_line("RX", escape_bytes(frame.raw) + (flags.isEmpty() ? QString() : " " + flags.join(' ')),
             frame.last_us);
    if (answered && !lines.isEmpty())
        answer(frame.kind, lines, hangup_after);
    // Recorded last, so whoever sees the frame also sees the reply it got.
    std::lock_guard lock(m_mutex);
    m_frames.push_back(frame);
}

// Overlong pads each shorter line with blanks up to kSimOverlongLine before its line end, and
// longer lines stay as they are. Garbage is applied after that, so the reply record holds the
// garbled bytes.
void ControllerSimulator::answer(FrameKind to, const QList<QByteArray>& lines, bool hangup_after) {
    SimOptions options = this->options();
    QByteArray bytes;
    for (QByteArray line : lines) {
        if (options.fault == FaultMode::Overlong && line.size() < sim_limits::kSimOverlongLine)
            line += QByteArray(sim_limits::kSimOverlongLine - line.size(), ' ');
        bytes += line + kLineEnd.toByteArray();
    }
    if (options.fault == FaultMode::Garbage)
        bytes = with_garbage(bytes, to == FrameKind::Dollar);
    Outgoing item;
    item.bytes = bytes;
    item.hangup_after = hangup_after;
    // Split sends one byte per pass, kSimSplitPauseMicros apart. line_rate raises the pace to at
    // least kLineByteMicros per byte.
    if (options.fault == FaultMode::Split) {
        item.one_at_a_time = true;
        item.pace_us = sim_limits::kSimSplitPauseMicros;
    }
    if (options.line_rate)
        item.pace_us = std::max<qint64>(item.pace_us, sim_limits::kLineByteMicros);
    {
        std::lock_guard lock(m_mutex);
        // item.reply indexes m_replies and is valid only while m_generation is unchanged. The
        // record's two -1 values are the first-byte and done times, which pump_output fills in.
        item.reply = m_replies.size();
        item.generation = m_generation;
        m_replies.push_back({to, bytes, now_us(), -1, -1, false});
    }
    m_out.push_back(std::move(item));
}

SentReply* ControllerSimulator::reply_locked(const Outgoing& item) {
    if (item.generation != m_generation || item.reply >= m_replies.size())
        return nullptr;
    return &m_replies[item.reply];
}

// Sets one timestamp of the item's reply record, chosen by a pointer to member, when the record
// still exists.
void ControllerSimulator::mark_reply_locked(const Outgoing& item, qint64 SentReply::*field, qint64 value) {
    if (SentReply* reply = reply_locked(item))
        reply->*field = value;
}

// Writes the queued replies in order until one is not yet due, the device has no room, or a
// hang-up is waiting to drain.
void ControllerSimulator::pump_output() {
    while (!m_out.empty() && !m_hangup_waiting && !m_want_writable) {
        Outgoing& item = m_out.front();
        const qint64 now = now_us();
        if (item.next_us < 0)
            item.next_us = now;
        if (now < item.next_us)
            return;
        // A paced item writes only the bytes that are due. With a pace of 1000 µs and now 3500 µs
        // past next_us, 3500/1000 + 1 = 4 bytes go out.
        qsizetype count = item.bytes.size() - item.done;
        if (item.one_at_a_time)
            count = 1;
        else if (item.pace_us > 0)
            count = std::min<qsizetype>(count, (now - item.next_us) / item.pace_us + 1);
        const ssize_t n = ::write(m_pty->fd(), item.bytes.constData() + item.done, size_t(count));
        if (n < 0) {
            // EAGAIN or EINTR waits for POLLOUT; any other error drops the whole queue.
            if (errno == EAGAIN || errno == EINTR)
                m_want_writable = true;
            else
                drop_output("the line refused the write");
            return;
        }
        // The whole reply is logged once, when its first bytes go out.
        if (item.done == 0 && n > 0) {
            {
                std::lock_guard lock(m_mutex);
                mark_reply_locked(item, &SentReply::first_byte_us, now);
            }
            log_line("TX", escape_bytes(item.bytes));
        }
        item.done += n;
        // Pauses between single bytes are kept as pauses; at line rate a late start is caught up.
        if (item.one_at_a_time)
            item.next_us = now + item.pace_us;
        else if (item.pace_us > 0)
            item.next_us += qint64(n) * item.pace_us;
        if (item.done < item.bytes.size()) {
            // A short write means the device queue is full, so writing waits for POLLOUT.
            if (n < count)
                m_want_writable = true;
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            mark_reply_locked(item, &SentReply::done_us, now_us());
        }
        // The loop condition now stops further writes until check_hangup finds that the program
        // has read everything.
        if (item.hangup_after) {
            m_hangup_waiting = true;
            m_hangup_since_us = now_us();
            m_drained_checks = 0;
        }
        m_out.pop_front();
    }
}

// Marks every queued reply that is still recorded as dropped, then empties the queue and cancels
// any wait for room or for a hang-up.
void ControllerSimulator::drop_output(const char* why) {
    if (m_out.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        for (const Outgoing& item : m_out) {
            if (SentReply* reply = reply_locked(item))
                reply->dropped = true;
        }
    }
    m_out.clear();
    m_want_writable = false;
    m_hangup_waiting = false;
    log_line("EV", QStringLiteral("replies dropped: %1").arg(QString::fromLatin1(why)));
}

void ControllerSimulator::check_hangup() {
    // A count below zero means the unread bytes cannot be counted; then only the time waited
    // decides, after kUnknownDrainUs.
    const int unread = m_pty->pending_output();
    const qint64 waited = now_us() - m_hangup_since_us;
    if (unread == 0)
        ++m_drained_checks;
    else
        m_drained_checks = 0;
    // A byte just written may still be on its way into the device's queue: one empty look is not enough.
    const bool drained = m_drained_checks >= kDrainedChecks || (unread < 0 && waited >= kUnknownDrainUs);
    if (!drained)
        return;
    m_hangup_waiting = false;
    m_out.clear();
    m_want_writable = false;
    // Destroying the pseudo-terminal removes the device. With m_pty empty, run only waits on the
    // eventfd until stop.
    m_pty.reset();
    m_peer_open = false;
    m_hung_up = true;
    log_line("EV", "hung up mid-table: the device is gone");
}

} // namespace sim
