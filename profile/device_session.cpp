/*
 * Turns the link's asynchronous controller requests into blocking calls that return a result or
 * throw. run submits one RequestSpec to the Tcf link and spins a local QEventLoop until
 * on_finished stores the matching RequestResult and quits it. Meanwhile check_silence watches for
 * a silent line and on_progress feeds report_progress. A failed result becomes a DeviceError
 * worded by request_error and request_name. Each public read or write wraps exactly one run call
 * and unpacks its part of the result; m_id marks the single outstanding request.
 */
#include "profile/device_session.h"

#include "link/com_form.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

// Only the four channel requests use `channel`, so identification and SMS words ignore it; None
// falls through to the generic word "request".
QString request_name(DeviceRequest request, int channel) {
    switch (request) {
    case DeviceRequest::Identify:
        return QStringLiteral("identification");
    case DeviceRequest::ReadConfig:
        return QStringLiteral("configuration read of ") + channel_name(channel);
    case DeviceRequest::WriteConfig:
        return QStringLiteral("configuration write of ") + channel_name(channel);
    case DeviceRequest::ReadTable:
        return QStringLiteral("table read of ") + channel_name(channel);
    case DeviceRequest::WriteTable:
        return QStringLiteral("table write of ") + channel_name(channel);
    case DeviceRequest::ReadSms:
        return QStringLiteral("SMS read");
    case DeviceRequest::WriteSms:
        return QStringLiteral("SMS write");
    case DeviceRequest::None:
        break;
    }
    return QStringLiteral("request");
}

// NoAnswer, Unreadable and DeviceLost keep failures of their own; every other outcome is reported
// as Failed with the result's detail. For example, NoAnswer to ReadConfig of channel 2 reads "no
// answer to the configuration read of channel 2 (B)".
DeviceError request_error(const RequestResult& result) {
    const DeviceRequest kind = result.request.kind;
    const bool of_channel = kind == DeviceRequest::ReadConfig || kind == DeviceRequest::WriteConfig ||
                            kind == DeviceRequest::ReadTable || kind == DeviceRequest::WriteTable;
    // Identification and SMS requests record channel 0 in the error, whatever channel their spec
    // carries.
    const int channel = of_channel ? result.request.channel : 0;
    const QString name = request_name(kind, result.request.channel);
    const auto error = [&](DeviceFailure failure, const QString& text) {
        return DeviceError(text, failure, kind, channel, result.detail);
    };
    switch (result.outcome) {
    case RequestOutcome::NoAnswer:
        return error(DeviceFailure::NoAnswer, QStringLiteral("no answer to the %1").arg(name));
    case RequestOutcome::Unreadable:
        return error(DeviceFailure::Unreadable,
                     QStringLiteral("the reply to the %1 could not be read: %2").arg(name, result.detail));
    case RequestOutcome::DeviceLost:
        return error(DeviceFailure::DeviceLost,
                     QStringLiteral("the device was lost during the %1: %2").arg(name, result.detail));
    case RequestOutcome::Failed:
    case RequestOutcome::Dropped:
    case RequestOutcome::Done:
    case RequestOutcome::Confirmed:
    case RequestOutcome::NotConfirmed:
        break;
    }
    return error(DeviceFailure::Failed, QStringLiteral("the %1 failed: %2").arg(name, result.detail));
}

// The link signals the results and progress of every request, the window's included, so both
// handlers filter by origin and id. The single-shot silence timer is re-armed by check_silence
// rather than repeating.
DeviceSession::DeviceSession(Tcf& link, QObject* parent) : QObject(parent), m_link(link) {
    m_silence = new QTimer(this);
    m_silence->setObjectName(QStringLiteral("silence"));
    m_silence->setSingleShot(true);
    connect(m_silence, &QTimer::timeout, this, &DeviceSession::check_silence);
    connect(&m_link, &Tcf::finished, this, &DeviceSession::on_finished);
    connect(&m_link, &Tcf::progressed, this, &DeviceSession::on_progress);
}

DeviceSession::~DeviceSession() {
    // A request still on the line when the session goes ends here; its result has nobody to go to.
    if (m_id)
        m_link.abandon(*m_id);
}

// Rounded to whole milliseconds, so 2.5 s gives 2500 ms; the link gets the same seconds so both
// judge silence alike.
void DeviceSession::set_reply_timeout(double seconds) {
    m_timeout_ms = int(std::lround(seconds * 1000.0));
    m_link.set_reply_timeout(seconds);
}

void DeviceSession::set_progress(std::function<void(const SessionProgress&)> report) {
    m_report = std::move(report);
}

void DeviceSession::set_item(int item, int items) {
    m_item = item;
    m_items = items;
}

void DeviceSession::check_stop() const {
    if (m_stop)
        throw StopRequested(QStringLiteral("stopped on request"));
}

RequestResult DeviceSession::run(RequestSpec request) {
    check_stop();
    // The nested event loop can deliver signals whose handlers call back into the session, so a
    // second request is refused while m_id is set.
    if (m_id)
        raise_error(QStringLiteral("another request to the controller is in progress"));
    // on_finished accepts only Caller results, so the origin is forced here whatever the caller
    // passed.
    request.origin = RequestOrigin::Caller;
    m_request = request;
    m_result.reset();
    ++m_requests;
    m_step_clock.start();
    QEventLoop loop;
    // m_loop is set before submit because the link may finish the request inside submit, before
    // m_id exists; on_finished then matches it by spec while m_loop is set.
    m_loop = &loop;
    try {
        m_id = m_link.submit(request);
    } catch (const TankdefError& error) {
        // A frame the port refused: the link ended the request with the port's words.
        m_loop = nullptr;
        m_id.reset();
        // When the link already delivered a result for the refused frame, the code falls through
        // and throws from that stored result below instead of synthesising one.
        if (!m_result) {
            RequestResult failed;
            failed.request = request;
            failed.outcome = RequestOutcome::Failed;
            failed.detail = error.text();
            throw request_error(failed);
        }
    }
    // A result that arrived during submit skips the loop entirely.
    if (!m_result) {
        m_silence->start(m_timeout_ms);
        loop.exec();
    }
    m_loop = nullptr;
    m_silence->stop();
    m_id.reset();
    const RequestResult result = *m_result;
    // Every unsuccessful outcome leaves run as a DeviceError, so callers only see results that
    // succeeded.
    if (!result.succeeded())
        throw request_error(result);
    return result;
}

void DeviceSession::on_finished(const RequestResult& result) {
    // The link's results of other requests (the window's) are not ours; ours may end before submit returns.
    if (result.request.origin != RequestOrigin::Caller || m_result)
        return;
    // With an id, results match by id; before submit has returned, only an equal spec can be ours,
    // and only while run's loop is set.
    if (m_id ? result.id != *m_id : !(m_loop && result.request == m_request))
        return;
    m_result = result;
    if (m_loop)
        m_loop->quit();
}

void DeviceSession::on_progress(const RequestProgress& progress) {
    if (!m_id || progress.id != *m_id)
        return;
    // Restarting the clock at zero makes the time estimate exclude any wait before the first
    // character.
    if (progress.done == 0)
        m_step_clock.start(); // a table frame's time counts from its first character
    // Table reads count rows against the expected count from read_table; when that is 0,
    // report_progress gives no estimate.
    if (progress.kind == DeviceRequest::ReadTable)
        report_progress(progress.done, m_expected_rows, QStringLiteral("rows"));
    else
        report_progress(progress.done, progress.total, QStringLiteral("bytes"));
}

void DeviceSession::check_silence() {
    if (!m_id || m_result)
        return;
    // Only the request's own silence counts; while another request holds the line, the link ends that
    // one first when it stays silent.
    const qint64 idle = m_link.outstanding() == m_id ? m_link.silence_ms() : 0;
    if (idle >= m_timeout_ms)
        m_link.abandon(*m_id);
    else
        m_silence->start(int(m_timeout_ms - idle));
}

void DeviceSession::report_progress(qint64 done, qint64 total, const QString& unit) {
    if (!m_report)
        return;
    SessionProgress progress;
    progress.step = request_name(m_request.kind, m_request.channel);
    progress.item = m_item;
    progress.items = m_items;
    progress.done = done;
    progress.total = total;
    progress.unit = unit;
    // The guard avoids dividing by zero and a negative remainder; otherwise seconds_left stays -1.
    // Example: 40 of 200 rows in 8 s leaves 8 / 40 × 160 = 32 s.
    if (total > 0 && done > 0 && done <= total) {
        const double elapsed = double(m_step_clock.elapsed()) / 1000.0;
        progress.seconds_left = elapsed / double(done) * double(total - done);
    }
    m_report(progress);
}

Identification DeviceSession::identify() {
    const RequestResult result = run(RequestSpec{DeviceRequest::Identify, 0, RequestOrigin::Caller, {}, {}});
    // A successful identify that carries no identification is still an error, of its own
    // NotIdentified kind.
    if (!result.identification)
        throw DeviceError(QStringLiteral("the controller did not identify itself"),
                          DeviceFailure::NotIdentified, DeviceRequest::Identify, 0, {});
    return *result.identification;
}

ChannelConfig DeviceSession::read_config(int channel) {
    const RequestResult result =
        run(RequestSpec{DeviceRequest::ReadConfig, channel, RequestOrigin::Caller, {}, {}});
    if (!result.config)
        throw DeviceError(QStringLiteral("no configuration came back for the ") +
                              request_name(DeviceRequest::ReadConfig, channel),
                          DeviceFailure::NoConfig, DeviceRequest::ReadConfig, channel, {});
    return *result.config;
}

std::vector<TStrapRow> DeviceSession::read_table(int channel, int expected_rows) {
    // Set before run because on_progress reads it while the request runs. The drop count is reset
    // so a read that throws leaves 0.
    m_expected_rows = expected_rows;
    m_rows_dropped = 0;
    const RequestResult result =
        run(RequestSpec{DeviceRequest::ReadTable, channel, RequestOrigin::Caller, {}, {}});
    m_rows_dropped = result.rows_dropped;
    return result.rows;
}

// True only for Confirmed; any other successful outcome returns false rather than throwing.
bool DeviceSession::write_config(int channel, const QString& payload) {
    return run(RequestSpec{DeviceRequest::WriteConfig, channel, RequestOrigin::Caller, payload, {}})
               .outcome == RequestOutcome::Confirmed;
}

bool DeviceSession::write_table(int channel, const std::vector<TStrapRow>& rows) {
    const TablePayload payload = build_table_payload(rows);
    // The payload is checked before any request is sent. The end-of-table level case is tested
    // first so its message names the row.
    if (payload.refused && payload.end_level_row > 0)
        raise_error(
            QStringLiteral("the table of %1 has a level of %2 in row %3, which the controller takes as "
                           "the end of the table, and is not written")
                .arg(channel_name(channel))
                .arg(limits::kTableEndValue)
                .arg(payload.end_level_row));
    if (payload.refused)
        raise_error(QStringLiteral("the table of %1 holds a value above %2 and is not written")
                        .arg(channel_name(channel))
                        .arg(limits::kTableEndValue));
    return run(RequestSpec{DeviceRequest::WriteTable, channel, RequestOrigin::Caller, payload.payload, {}})
               .outcome == RequestOutcome::Confirmed;
}

SmsRecord DeviceSession::read_sms() {
    const RequestResult result = run(RequestSpec{DeviceRequest::ReadSms, 0, RequestOrigin::Caller, {}, {}});
    // A successful read without an SMS record yields a default-constructed record.
    return result.sms.value_or(SmsRecord{});
}

bool DeviceSession::write_sms(const SmsRecord& record) {
    return run(RequestSpec{DeviceRequest::WriteSms, 0, RequestOrigin::Caller, {}, record}).outcome ==
           RequestOutcome::Confirmed;
}
