/*
 * Drives the serial exchange with the controller: requests are queued, sent one at a time as a "$"
 * frame followed by a follow-up frame, and their replies are assembled into lines, decoded and
 * reported as results. Each request goes through submit and start; received bytes go through
 * port1TriggerAvail, port1_oldReceiveCallBack, line_ended, exchange_step and dispatch_reply, where
 * com_state moves from kDollar to kFollowUp and then to kFinal or kNormale. Results are queued by
 * conclude or drop and emitted only by tell_concluded, which also starts the next waiting request.
 * Received lines and the line state live in the shared stations record of cur_station, the table
 * in tank_tables[1].
 */
#include "link/com_form.h"

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/event_hold.h"
#include "core/init_proc.h"
#include "core/progress_view.h"
#include "core/tipi.h"
#include "link/traffic_log.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

Tcf* cf = nullptr;

namespace {

// The line state of the station in use; every receive and exchange step reads and writes this
// shared record rather than a member.
TStationRec& line_record() {
    return stations[cur_station];
}

// Every request and every follow-up frame starts the line afresh.
void reset_line_state() {
    TStationRec& station = line_record();
    // Waiting until a line ends; line_ended sets kComplete when a reply is whole, and
    // exchange_step acts only then.
    station.rx_state = rx_states::kWaiting;
    station.rx_mode = rx_modes::kStore;
    station.rx_line_count = 0;
    station.rx_lines_dropped = 0;
}

// The one-character address the follow-up frame carries for channel n, as channel_letter gives it.
QByteArray address_of(qint32 n) {
    return QByteArray(1, char(channel_letter(n).unicode()));
}

void store_line(TStationRec& station, const QByteArray& line) {
    if (station.rx_line_count >= limits::kRxLineCount) {
        // The buffer is full: further lines are dropped and counted, never written past the array.
        ++station.rx_lines_dropped;
        return;
    }
    // Lines are stored from index 1: the first line after a frame is rx_lines[1], the one
    // dispatch_reply decodes. When the count already equals kRxLineCount, the line only raises
    // rx_lines_dropped.
    ++station.rx_line_count;
    station.rx_lines[station.rx_line_count].assign(line);
}

} // namespace

namespace {

qint64 steady_ms() {
    // Started on the first call, so times are milliseconds since then; only differences between
    // them are used.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

bool is_table_request(DeviceRequest kind) {
    return kind == DeviceRequest::ReadTable || kind == DeviceRequest::WriteTable;
}

} // namespace

// The two timers have separate jobs: tm_timeout re-enables the panels some time after a frame,
// m_no_answer ends a silent request only when others are waiting.
Tcf::Tcf(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("cf"));
    port1 = new ComPort(this);
    port1->setObjectName(QStringLiteral("port1"));
    port1->setTraceName(QStringLiteral("APRO.TRC"));
    tm_timeout = new QTimer(this);
    tm_timeout->setObjectName(QStringLiteral("tm_timeout"));
    tm_timeout->setInterval(limits::kReplyTimeoutMs);
    m_no_answer = new QTimer(this);
    m_no_answer->setObjectName(QStringLiteral("no_answer"));
    m_no_answer->setSingleShot(true);

    connect(tm_timeout, &QTimer::timeout, this, [this] { run_handler([this] { tm_timeoutTimer(); }); });
    connect(m_no_answer, &QTimer::timeout, this, [this] { run_handler([this] { no_answer_check(); }); });
    connect(port1, &ComPort::TriggerAvail, this,
            [this](quint16 count) { run_handler([this, count] { port1TriggerAvail(count); }); });
    connect(port1, &ComPort::PortLost, this, [this](const QString& error) {
        // Only a port that is gone makes the controller disconnected; a silent controller does not.
        device_connected = 0;
        if (m_view)
            m_view->port_lost(error);
        // The error is captured by reference, so end_all must use it before this slot returns.
        run_handler([this, &error] { end_all(RequestOutcome::DeviceLost, error); });
    });
    // Silence is measured from construction until the first frame or byte.
    m_last_activity = now();
}

Tcf::~Tcf() = default;

void Tcf::attach(DeviceView* view, ProgressView* progress) {
    m_view = view;
    m_progress = progress;
}

void Tcf::close() {
    // Every current and waiting request is reported before the port goes away, so no caller waits
    // for a reply that cannot come.
    end_all(RequestOutcome::Dropped, QStringLiteral("the port was closed"));
    // The last burst of a frame may still be in the driver; the close discards what has not gone out.
    port1->Drain(limits::kCloseDrainMs);
    port1->setOpen(false);
}

void Tcf::reopen(quint16 number) {
    end_all(RequestOutcome::Dropped, QStringLiteral("the port was closed"));
    // Reopening by number clears the device path first; reopen_device sets a path instead.
    port1->setOpen(false);
    port1->setBaud(limits::kBaudInUse);
    port1->setDevicePath(QString());
    port1->setComNumber(number);
    port1->setOpen(true);
}

void Tcf::reopen_device(const QString& path) {
    end_all(RequestOutcome::Dropped, QStringLiteral("the port was closed"));
    port1->setOpen(false);
    port1->setBaud(limits::kBaudInUse);
    port1->setDevicePath(path);
    port1->setOpen(true);
}

void Tcf::set_char_writer(CharWriter writer) {
    m_writer = std::move(writer);
}

void Tcf::set_waiter(Waiter waiter) {
    m_waiter = std::move(waiter);
}

void Tcf::set_clock(Clock clock) {
    m_clock = std::move(clock);
    // Restarted on the new clock, so silence_ms never subtracts a time from the old clock.
    m_last_activity = now();
}

void Tcf::use_restricted_waits(std::function<void()> each_turn) {
    // Both the pauses between frames and the port's own waits go through restricted_wait with the
    // same callback.
    m_waiter = [each_turn](double seconds) { restricted_wait(seconds, each_turn); };
    port1->setWaitTurn([each_turn] { restricted_wait(0, each_turn); });
}

void Tcf::set_reply_timeout(double seconds) {
    // Seconds are rounded to whole milliseconds, for example 2.5 to 2500 and 0.0004 to 0; the
    // no-answer timer is armed again with the new limit.
    m_reply_timeout_ms = int(std::lround(seconds * 1000.0));
    arm_no_answer();
}

qint64 Tcf::now() const {
    return m_clock ? m_clock() : steady_ms();
}

qint64 Tcf::silence_ms() const {
    return now() - m_last_activity;
}

// Called after a whole frame has gone out and after any delivery with bytes, so the silence that
// counts is since the last traffic in either direction.
void Tcf::note_activity() {
    m_last_activity = now();
    arm_no_answer();
    Q_EMIT activity();
}

void Tcf::pause(double seconds) {
    if (m_waiter)
        m_waiter(seconds);
    else
        wait_seconds(seconds);
}

// ---- Frame transmitter ----

void Tcf::send_frame(const QByteArray& frame, qint32 no_echo) {
    pause(limits::kPreFrameWait);
    if (no_echo == 0 && m_view)
        m_view->console_append(frame);
    // Only the table write's follow-up sets m_share_frame, and only then is progress reported; the
    // percentage goes to the progress window only for a window request.
    const bool share = m_share_frame && !frame.isEmpty() && m_current;
    ProgressView* shown = share && for_window() ? m_progress : nullptr;
    const auto tell_share = [&](qsizetype done) {
        if (!share)
            return;
        if (shown)
            shown->show_frame_share(int(done * 100 / frame.size()));
        Q_EMIT progressed(RequestProgress{m_current->id, m_current->request.kind, done, frame.size()});
    };
    tell_share(0);
    // Logged as it goes: a table write's rows each when its line feed has gone out.
    qsizetype logged = 0;
    // Written one character at a time, through the writer when one is set, otherwise to the port.
    for (qsizetype i = 0; i < frame.size(); ++i) {
        const QByteArray one = frame.mid(i, 1);
        if (m_writer)
            m_writer(one);
        else
            port1->WriteString(one);
        if (frame[i] == '\n') {
            // Each slice runs from the character after the previous LF through this one, so every
            // logged line keeps its CR LF.
            log_traffic(TrafficDirection::Sent, QByteArrayView(frame).sliced(logged, i + 1 - logged));
            logged = i + 1;
        }
        // The controller takes at most 20 characters at a time.
        if ((i + 1) % limits::kBurstLength == 0) {
            tell_share(i + 1);
            pause(limits::kBurstWait);
        }
    }
    tell_share(frame.size());
    if (m_view) {
        m_view->set_lamp_busy(true);
        m_view->set_panels_enabled(false);
    }
    // tm_timeout is not restarted while it runs, so the panels come back one interval after the
    // first frame of a busy spell, not the last.
    if (!tm_timeout->isActive())
        tm_timeout->start();
    note_activity(); // the reply timeout counts from the end of the frame
    // The tail after the last LF, or the whole frame when it has none, is logged once at the end.
    if (logged < frame.size())
        log_traffic(TrafficDirection::Sent, QByteArrayView(frame).sliced(logged));
}

void Tcf::tm_timeoutTimer() {
    if (m_view)
        m_view->set_panels_enabled(true);
    // The timer repeats by default; stopping it here makes it fire once per start.
    tm_timeout->stop();
}

// ---- Requests ----

quint64 Tcf::submit(RequestSpec request) {
    Pending pending;
    pending.id = m_next_id++;
    pending.request = std::move(request);
    // Only waiting entries are replaced; the current read goes on, and typed characters, which
    // leave typed set, are never touched.
    if (pending.request.kind == DeviceRequest::ReadConfig) {
        // Only the newest configuration read of an origin is worth the line's time.
        const RequestOrigin origin = pending.request.origin;
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (it->typed.isEmpty() && it->request.kind == DeviceRequest::ReadConfig &&
                it->request.origin == origin) {
                drop(*it, RequestOutcome::Dropped, QStringLiteral("replaced by a newer configuration read"));
                it = m_waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    const quint64 id = pending.id;
    // Started at once only when nothing is current and nothing waits, so requests keep their order
    // of submission.
    if (!m_current && m_waiting.empty()) {
        try {
            start(pending);
        } catch (const TankdefError&) {
            // start has already concluded the request; its result is emitted before the window's
            // error goes on to the caller.
            tell_concluded();
            throw;
        }
    } else {
        m_waiting.push_back(std::move(pending));
    }
    tell_concluded();
    return id;
}

quint64 Tcf::send_handshake() {
    return submit(RequestSpec{DeviceRequest::Identify, 0, RequestOrigin::Window, {}, {}});
}

quint64 Tcf::read_channel(qint32 n) {
    return submit(RequestSpec{DeviceRequest::ReadConfig, n, RequestOrigin::Window, {}, {}});
}

quint64 Tcf::send_config(qint32 n, const QString& payload) {
    return submit(RequestSpec{DeviceRequest::WriteConfig, n, RequestOrigin::Window, payload, {}});
}

quint64 Tcf::read_table(qint32 n) {
    return submit(RequestSpec{DeviceRequest::ReadTable, n, RequestOrigin::Window, {}, {}});
}

quint64 Tcf::send_table(qint32 n, const QString& payload) {
    return submit(RequestSpec{DeviceRequest::WriteTable, n, RequestOrigin::Window, payload, {}});
}

quint64 Tcf::read_sms() {
    return submit(RequestSpec{DeviceRequest::ReadSms, 0, RequestOrigin::Window, {}, {}});
}

quint64 Tcf::write_sms() {
    return submit(RequestSpec{DeviceRequest::WriteSms, 0, RequestOrigin::Window, {}, {}});
}

void Tcf::type_character(const QByteArray& one_char) {
    // A character typed while the line is busy waits its turn behind every request; otherwise it
    // goes out at once without an echo to the console.
    if (m_current || !m_waiting.empty()) {
        Pending typed;
        typed.typed = one_char;
        m_waiting.push_back(std::move(typed));
        return;
    }
    send_frame(one_char, 1);
}

std::optional<quint64> Tcf::outstanding() const {
    if (!m_current)
        return std::nullopt;
    return m_current->id;
}

QStringList Tcf::sms_texts() const {
    QStringList texts;
    // Requires a current request. A caller's record comes from its request; a window request reads
    // the view's fields; with neither, each of the kSmsFieldCount texts is empty.
    const std::optional<SmsRecord>& record = m_current->request.sms;
    for (int field = 1; field <= limits::kSmsFieldCount; ++field)
        texts << (record ? (*record)[size_t(field - 1)] : m_view ? m_view->sms_text(field) : QString());
    return texts;
}

int Tcf::refusal_language() const {
    return for_window() && m_view ? m_view->language() : limits::kLanguageEnglish;
}

bool Tcf::for_window() const {
    return m_current && m_current->request.origin == RequestOrigin::Window;
}

void Tcf::start(const Pending& pending) {
    // A typed character sets no current request, so tell_concluded goes straight on to the next
    // waiting entry.
    if (!pending.typed.isEmpty()) {
        send_frame(pending.typed, 1);
        return;
    }
    m_current = pending;
    m_result = RequestResult{};
    m_result.id = pending.id;
    m_result.request = pending.request;
    const RequestSpec& request = pending.request;
    const bool window = for_window();
    try {
        switch (request.kind) {
        case DeviceRequest::Identify:
            reset_line_state();
            // The identification sends "$" itself; rx_frame holds "N" so that build_follow_up,
            // given it as the previous frame, builds the identification's follow-up.
            line_record().rx_frame = QStringLiteral("N");
            cmd_letter = "N";
            com_state = com_states::kDollar;
            send_frame("$", 0);
            break;
        case DeviceRequest::ReadConfig:
            cmd_address = address_of(request.channel);
            start_request("R");
            break;
        case DeviceRequest::WriteConfig:
            cmd_payload = request.payload;
            cmd_address = address_of(request.channel);
            start_request("W");
            break;
        case DeviceRequest::ReadTable:
            if (window && m_progress)
                m_progress->show_transfer();
            cmd_address = address_of(request.channel);
            start_request("G");
            break;
        case DeviceRequest::WriteTable:
            if (window && m_progress && m_view) {
                m_progress->show_transfer();
                const int language = m_view->language();
                // Language 0 is Italian and 1 English; any other value leaves the label as it was.
                if (language == 0)
                    m_progress->set_label(
                        translate_msg(QStringLiteral("Attendere. Scarico tabella in corso!!"), msg_language));
                else if (language == 1)
                    m_progress->set_label(translate_msg(
                        QStringLiteral("Please wait. Writing table on device!!"), msg_language));
            }
            cmd_payload = request.payload;
            cmd_address = address_of(request.channel);
            start_request("C");
            break;
        case DeviceRequest::ReadSms:
            start_request("S");
            break;
        case DeviceRequest::WriteSms:
            // A record the line cannot carry is refused before its "$": nothing goes out.
            refuse_unsendable_sms(sms_texts(), refusal_language());
            start_request("T");
            break;
        case DeviceRequest::None:
            conclude(RequestOutcome::Failed, QStringLiteral("no request was named"));
            break;
        }
    } catch (const TankdefError& error) {
        // The frame did not go out whole: the request ends here, with the port's words.
        if (m_current && m_current->id == pending.id)
            conclude(RequestOutcome::Failed, error.text());
        // Only the window is told by an exception; for any other origin the failure is only in the
        // result.
        if (window)
            throw;
    }
}

void Tcf::start_request(const QByteArray& letter) {
    cmd_letter = letter;
    com_state = com_states::kDollar;
    reset_line_state();
    // rx_frame keeps the last frame sent, which build_follow_up and dispatch_reply read later.
    line_record().rx_frame = QStringLiteral("$");
    send_frame(to_byte_text(line_record().rx_frame), 0);
}

// Does nothing without a current request. The result is queued, not emitted, and the next request
// is not started here: both wait for tell_concluded.
void Tcf::conclude(RequestOutcome outcome, const QString& detail) {
    if (!m_current)
        return;
    const bool window = for_window();
    m_result.outcome = outcome;
    m_result.detail = detail;
    // A successful table request is closed in the progress window by decode_table or exchange_step
    // instead.
    if (window && m_progress && is_table_request(m_current->request.kind) && !m_result.succeeded())
        m_progress->hide_transfer(); // nothing more will come for the progress window to show
    m_concluded.push_back(std::move(m_result));
    m_result = RequestResult{};
    m_current.reset();
    // The no-answer timer belongs to the request just ended; tell_concluded arms it again if
    // needed.
    m_no_answer->stop();
}

void Tcf::tell_concluded() {
    // A slot connected to finished may submit or abandon; that inner call returns here, and this
    // loop emits its results and starts the next request in order.
    if (m_telling)
        return; // the outer call goes on telling, in order
    m_telling = true;
    const auto done = qScopeGuard([this] { m_telling = false; });
    std::exception_ptr window_error;
    for (;;) {
        while (!m_concluded.empty()) {
            const RequestResult result = std::move(m_concluded.front());
            m_concluded.pop_front();
            Q_EMIT finished(result);
        }
        // A typed character leaves m_current empty, so the loop keeps going until a request is
        // current or the queue is empty.
        if (m_current || m_waiting.empty())
            break;
        const Pending next = std::move(m_waiting.front());
        m_waiting.pop_front();
        try {
            start(next);
        } catch (const TankdefError&) {
            // Raised for the window's box once the queue moved on; a caller's failure is in its result.
            if (!window_error)
                window_error = std::current_exception();
        }
    }
    // Armed after the queue settles, when it is known whether a request is current and others
    // wait.
    arm_no_answer();
    if (window_error)
        std::rethrow_exception(window_error);
}

void Tcf::drop(const Pending& pending, RequestOutcome outcome, const QString& detail) {
    if (!pending.typed.isEmpty())
        return; // a typed character has no result
    RequestResult result;
    result.id = pending.id;
    result.request = pending.request;
    result.outcome = outcome;
    result.detail = detail;
    m_concluded.push_back(std::move(result));
}

void Tcf::end_all(RequestOutcome outcome, const QString& detail) {
    conclude(outcome, detail);
    // Waiting entries are taken out first, so nothing is started while they are dropped; results
    // come in order, the current one first.
    std::deque<Pending> dropped;
    dropped.swap(m_waiting);
    for (const Pending& pending : dropped)
        drop(pending, RequestOutcome::Dropped, detail);
    tell_concluded();
}

// An id that is neither current nor waiting is ignored and nothing is emitted. Abandoning the
// current request lets the next one start.
void Tcf::abandon(quint64 id) {
    if (m_current && m_current->id == id) {
        conclude(RequestOutcome::NoAnswer);
    } else {
        const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                                     [id](const Pending& pending) { return pending.id == id; });
        if (it == m_waiting.end())
            return;
        drop(*it, RequestOutcome::NoAnswer, {});
        m_waiting.erase(it);
    }
    tell_concluded();
}

void Tcf::arm_no_answer() {
    if (!m_current || m_waiting.empty()) {
        m_no_answer->stop();
        return;
    }
    // The timer runs for what is left of the reply timeout: with a limit of 5000 ms and 1200 ms of
    // silence it fires in 3800 ms, and at once when silence already exceeds the limit.
    m_no_answer->start(int(std::clamp<qint64>(m_reply_timeout_ms - silence_ms(), 0, m_reply_timeout_ms)));
}

void Tcf::no_answer_check() {
    // A silent controller holds the line only while nobody else needs it.
    if (!m_current || m_waiting.empty())
        return;
    // Traffic since the timer was armed moves the deadline, so the check is made again on the
    // remaining time.
    if (silence_ms() < m_reply_timeout_ms) {
        arm_no_answer();
        return;
    }
    conclude(RequestOutcome::NoAnswer);
    tell_concluded();
}

// ---- Receive path ----

void Tcf::port1TriggerAvail(quint16 count) {
    QByteArray text;
    text.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Each trigger reads exactly count characters.
        const int byte = port1->ReadChar();
        // The protocol is 7-bit: anything above is line noise.
        if (byte < 128)
            text.append(char(byte));
    }
    // A trigger with no bytes does not count as activity and keeps the silence running.
    if (count > 0)
        note_activity();
    port1_oldReceiveCallBack(text);
}

void Tcf::port1_oldReceiveCallBack(const QByteArray& data) {
    // LF is removed before splitting, so only CR ends a line and CR LF, CR and LF CR all end one
    // line.
    const QByteArray text = strip_lf(data);
    QString& pending = rx_fields[0];
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            continue;
        // A line split across deliveries builds up in rx_fields[0] until its CR arrives; bytes
        // after the last CR stay there for the next delivery.
        pending += from_byte_text(QByteArrayView(text.constData() + start, i - start));
        start = i + 1;
        // If line_ended throws, the rest of this delivery is not read.
        line_ended();
    }
    pending += from_byte_text(QByteArrayView(text.constData() + start, text.size() - start));
}

void Tcf::line_ended() {
    TStationRec& station = line_record();
    const QByteArray line = to_byte_text(rx_fields[0]);
    // Every line once, as it arrived, whatever becomes of it (the table's closing line included).
    log_traffic(TrafficDirection::Received, line);
    station.rx_state = rx_states::kWaiting;
    if (station.rx_mode == rx_modes::kStore) {
        // During a table read the lines pile up with rx_state left waiting, so exchange_step waits
        // until the closing line.
        if (m_current && cmd_letter == "G" && com_state == com_states::kFollowUp) {
            // The test is on the first five characters, so "65000" followed by anything closes the
            // table too.
            if (line.size() >= 5 && line.left(5).toUpper() == "65000") {
                station.rx_state = rx_states::kComplete; // the end-of-table marker is not stored
            } else {
                store_line(station, line);
                const int received = station.rx_line_count + station.rx_lines_dropped;
                if (for_window() && m_progress)
                    m_progress->set_label(QString::number(received));
                // The total is 0 because the number of lines is not known until the closing line.
                Q_EMIT progressed(RequestProgress{m_current->id, DeviceRequest::ReadTable, received, 0});
            }
        } else {
            store_line(station, line);
            station.rx_state = rx_states::kComplete;
        }
    }
    if (m_view)
        m_view->console_append(line);
    // Cleared before exchange_step, so a reply that throws leaves no part of itself for the next
    // line.
    rx_fields[0].clear();
    exchange_step();
}

// ---- Command exchange ----

void Tcf::exchange_step() {
    TStationRec& station = line_record();
    if (station.rx_state != rx_states::kComplete)
        return;
    const auto idle = [this] {
        if (m_view) {
            m_view->set_lamp_busy(false);
            m_view->set_panels_enabled(true);
        }
    };
    // A line that arrives after its request ended or was abandoned also only returns the lamp and
    // panels to idle.
    if (!m_current) {
        // A line no request is waiting for: shown and logged like every line, decoded for nobody.
        idle();
        return;
    }
    // Kept so that later steps act only for this request: a decoder may conclude it, and a request
    // started meanwhile is not this reply's to advance.
    const quint64 id = m_current->id;
    const bool window = for_window();
    try {
        dispatch_reply(1);
    } catch (const TankdefError& error) {
        // A reply that does not decode ends its request; the window is told as the handler's error.
        if (m_current && m_current->id == id)
            conclude(RequestOutcome::Unreadable, error.text());
        tell_concluded();
        if (window)
            throw;
        return;
    }
    idle();
    // kFollowUp here means the "$" was just answered; a decoded reply has set kFinal or concluded
    // its request.
    if (m_current && m_current->id == id && com_state == com_states::kFollowUp) {
        pause(limits::kFollowUpWait);
        // Taken before the reset, because build_follow_up needs the frame that was answered.
        const QString previous_frame = station.rx_frame;
        reset_line_state();
        // The window's record is taken as the fields stand now; a caller's as it was asked.
        const QStringList sms = cmd_letter == "T" ? sms_texts() : QStringList();
        const FollowUp follow_up = build_follow_up(cmd_letter, cmd_address, previous_frame, cmd_payload, sms);
        station.rx_frame = follow_up.frame;
        // When final, the next line is the write's answer and dispatch_reply checks it for
        // NORMALE.
        if (follow_up.final)
            com_state = com_states::kFinal;
        m_share_frame = cmd_letter == "C";
        // The guard clears the flag also when sending throws, so no later frame reports progress.
        const auto unshare = qScopeGuard([this] { m_share_frame = false; });
        try {
            // The fields may have changed while the "$" was answered: checked again as they are sent.
            if (cmd_letter == "T")
                refuse_unsendable_sms(sms, refusal_language());
            send_frame(to_byte_text(station.rx_frame), 0);
        } catch (const TankdefError& error) {
            if (m_current && m_current->id == id)
                conclude(RequestOutcome::Failed, error.text());
            tell_concluded();
            if (window)
                throw;
            return;
        }
    } else if (com_state == com_states::kFinal && window && m_progress) {
        m_progress->hide_transfer();
    }
    tell_concluded();
}

// ---- Reply dispatcher ----

void Tcf::dispatch_reply(qint32 line) {
    const TStationRec& station = stations[line];
    // Always the first stored line, since each frame resets the count; for a table all lines are
    // read by decode_table.
    const QString reply = station.rx_lines[1].text();
    switch (com_state) {
    case com_states::kDollar:
        // The contents of the answer to "$" are not checked; any line lets the follow-up go out.
        com_state = com_states::kFollowUp;
        break;
    case com_states::kFollowUp:
        // Tested first by letter; the identification, SMS read and SMS write are told by the frame
        // sent, the table by letter; the config and table writes reach kFinal in exchange_step and
        // match none here.
        if (cmd_letter == "R") {
            // Decoded before com_state and the result change, so a reply that throws leaves the
            // request current for exchange_step to conclude as Unreadable.
            decode_channel_config(reply);
            com_state = com_states::kFinal;
            conclude(RequestOutcome::Done);
        } else if (station.rx_frame == QStringLiteral("N\r")) {
            decode_identification(reply);
        } else if (station.rx_frame.startsWith(u'S')) {
            decode_sms(reply);
            com_state = com_states::kFinal;
            conclude(RequestOutcome::Done);
        } else if (station.rx_frame.startsWith(u'T')) {
            // The SMS write is answered by this line; whether it said NORMALE is the result.
            com_state = com_states::kFinal;
            conclude(is_normale(reply) ? RequestOutcome::Confirmed : RequestOutcome::NotConfirmed);
        } else if (cmd_letter == "G") {
            decode_table(line);
        }
        break;
    case com_states::kFinal:
        // A write's frame went out: this line answers it.
        if (is_normale(reply)) {
            // kNormale is set only for a confirmed write; kIdle and kNormale reach the default
            // case, which leaves everything as it is.
            com_state = com_states::kNormale;
            conclude(RequestOutcome::Confirmed);
        } else {
            conclude(RequestOutcome::NotConfirmed);
        }
        break;
    default:
        break;
    }
}

void Tcf::decode_identification(const QString& reply) {
    const Identification id = parse_identification(reply);
    // device_connected and channel_count are set for a request of any origin; the view is updated
    // only for the window.
    device_connected = 1;
    channel_count = id.channels;
    m_result.identification = id;
    const bool window = for_window() && m_view;
    m_result.shown = window;
    conclude(RequestOutcome::Done);
    if (window) {
        // The channel's read that follows is a request of its own, asked for after this one ended.
        m_view->show_identification(channel_count, id.sixteen_relays);
        m_view->channel_change();
    }
}

void Tcf::decode_channel_config(const QString& reply) {
    // Checked whole before any control changes, so a bad reply leaves the window as it was.
    const ChannelConfig config = parse_channel_config(reply, QLocale());
    m_result.config = config;
    // Shown only when the window still shows the channel that was read; the result carries the
    // configuration either way.
    if (for_window() && m_view && m_view->shown_channel() == m_current->request.channel) {
        m_view->show_channel_config(config);
        m_result.shown = true;
    }
}

void Tcf::decode_sms(const QString& reply) {
    const QStringList fields = parse_sms_record(reply);
    // Fields the reply lacks stay empty, and fields after the kSmsFieldCount-th are ignored.
    SmsRecord record{};
    for (int i = 0; i < fields.size() && i < limits::kSmsFieldCount; ++i)
        record[size_t(i)] = fields[i];
    m_result.sms = record;
    if (for_window() && m_view) {
        for (int i = 0; i < fields.size() && i < limits::kSmsFieldCount; ++i)
            m_view->set_sms_text(i + 1, fields[i]);
        m_result.shown = true;
    }
}

void Tcf::decode_table(qint32 line) {
    const TStationRec& station = stations[line];
    QStringList lines;
    lines.reserve(station.rx_line_count);
    for (int r = 1; r <= station.rx_line_count; ++r)
        lines << station.rx_lines[r].text();
    // Decoded into a temporary first: a number too large leaves the old table whole.
    m_result.rows = parse_table_lines(lines);
    m_result.rows_dropped = station.rx_lines_dropped;
    const bool window = for_window();
    if (window && m_progress)
        m_progress->hide_transfer();
    // The shown table is cleared and refilled from index 1 only if the window still shows this
    // channel; otherwise only the result holds the rows.
    if (window && m_view && m_view->shown_channel() == m_current->request.channel) {
        TTankTableRec& table = tank_tables[1];
        clear_table_rows(table);
        for (int r = 1; r <= int(m_result.rows.size()); ++r)
            table.rows[r] = m_result.rows[size_t(r - 1)];
        table.row_count = qint32(m_result.rows.size());
        m_view->refresh_grid();
        m_result.shown = true;
    }
    // Set before the message and the conclusion, so exchange_step takes no follow-up step for the
    // table.
    com_state = com_states::kFinal;
    // The total sent is the stored plus the dropped lines; the first count of them were kept.
    if (window && station.rx_lines_dropped > 0) {
        const bool italian = m_view && m_view->language() == 0;
        const QString text =
            (italian ? QStringLiteral(
                           "La centralina ha inviato %1 righe di tabella, più delle %2 che una tabella "
                           "contiene. Sono state tenute le prime %2 righe; le altre %3 sono state "
                           "scartate.")
                     : QStringLiteral("The controller sent %1 table lines, more than the %2 rows a table "
                                      "holds. The first %2 rows were kept; the other %3 lines were "
                                      "dropped."))
                .arg(station.rx_line_count + station.rx_lines_dropped)
                .arg(limits::kTableRows)
                .arg(station.rx_lines_dropped);
        // Told from the event loop, after this reply is handled, so no modal loop runs inside the exchange.
        post_work(this, [text] { dialogs().message(text); });
    }
    // Concluded last, after the table and the result are complete.
    conclude(RequestOutcome::Done);
}
