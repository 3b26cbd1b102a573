#pragma once

#include "profile/device_requests.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <optional>

class QEventLoop;
class QTimer;
class Tcf;

// Where a long operation stands, for a progress line.
struct SessionProgress {
    QString step;             // "table write of channel 2 (B)"
    int item = 0;             // 1-based item of the operation in progress, 0 when there is no list
    int items = 0;            // items of the operation
    qint64 done = 0;          // rows or bytes done of this step
    qint64 total = 0;         // 0 when not known
    QString unit;             // "rows" or "bytes"
    double seconds_left = -1; // -1 while it cannot be told
};

// Drives a controller through the device link, one request after another, each run to its result in a
// local event loop. Its requests are the link's requests of a caller: their results come back as values and
// the window's fields stay as they are. Requests are refused while another one of the session is running.
class DeviceSession : public QObject, public DeviceRequests {
    Q_OBJECT
public:
    explicit DeviceSession(Tcf& link, QObject* parent = nullptr);
    ~DeviceSession() override;

    // Seconds of silence after which a request counts as unanswered (a table read that keeps sending
    // lines is not silent).
    void set_reply_timeout(double seconds);
    double reply_timeout() const { return m_timeout_ms / 1000.0; }

    // Called with every progress change of a long step.
    void set_progress(std::function<void(const SessionProgress&)> report);
    void set_item(int item, int items) override;

    // Asks the session to stop: the request in progress runs to its end, the next one raises
    // StopRequested. Safe to call from a signal's event-loop handler.
    void request_stop() { m_stop = true; }
    bool stop_requested() const { return m_stop; }
    void check_stop() const override;

    Identification identify() override;
    ChannelConfig read_config(int channel) override;
    std::vector<TStrapRow> read_table(int channel, int expected_rows = 0) override;
    bool write_config(int channel, const QString& payload) override;
    bool write_table(int channel, const std::vector<TStrapRow>& rows) override;
    SmsRecord read_sms() override;
    bool write_sms(const SmsRecord& record) override;

    // Table lines the last table read received past the rows a table holds (0: the table came whole).
    int rows_dropped() const { return m_rows_dropped; }

    // How many requests were started, for reports and tests.
    int requests() const { return m_requests; }
    // The timer that watches the request's silence, for tests.
    QTimer* silence_timer() const { return m_silence; }

private:
    // Asks the link for `request`, runs the event loop until its result, raises DeviceError if it failed.
    RequestResult run(RequestSpec request);
    void on_finished(const RequestResult& result);
    void on_progress(const RequestProgress& progress);
    void check_silence();
    void report_progress(qint64 done, qint64 total, const QString& unit);

    Tcf& m_link;
    QTimer* m_silence = nullptr;
    QEventLoop* m_loop = nullptr; // the loop of the request in progress
    std::function<void(const SessionProgress&)> m_report;
    int m_timeout_ms = 3000;
    bool m_stop = false;
    int m_requests = 0;
    int m_item = 0;
    int m_items = 0;

    // The request in progress.
    std::optional<quint64> m_id;
    RequestSpec m_request;
    std::optional<RequestResult> m_result;
    QElapsedTimer m_step_clock;
    int m_expected_rows = 0;
    int m_rows_dropped = 0;
};
