#pragma once

#include "core/errors.h"
#include "core/progress_view.h"
#include "link/device_view.h"
#include "link/protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QEventLoop;
class QTimer;
class Tcf;

// The request of a session a failure happened in.
enum class DeviceRequest {
    None,
    Identify,
    ReadConfig,
    WriteConfig,
    ReadTable,
    WriteTable,
    ReadSms,
    WriteSms
};

// What went wrong, for a caller that words the failure in its own language.
enum class DeviceFailure {
    Other,         // only the text tells (a port that cannot be opened, say)
    NoAnswer,      // silence for longer than the reply timeout
    Unreadable,    // a reply that cannot be decoded; detail says why
    Failed,        // the link refused or failed the request; detail says why
    DeviceLost,    // the port vanished during the request; detail is the port's error
    NotIdentified, // the handshake ended without an identification
    NoConfig,      // a configuration read ended without a configuration
};

// The port or the controller failed a request: no answer, the device vanished, a reply that cannot be
// decoded. Raised by DeviceSession; the command line prints text() and turns it into its own exit status,
// the window words it from the parts.
class DeviceError : public TankdefError {
public:
    using TankdefError::TankdefError;
    DeviceError(QString text, DeviceFailure failure, DeviceRequest request, int channel, QString detail)
        : TankdefError(std::move(text)), m_failure(failure), m_request(request), m_channel(channel),
          m_detail(std::move(detail)) {}

    DeviceFailure failure() const { return m_failure; }
    DeviceRequest request() const { return m_request; }
    int channel() const { return m_channel; } // 1-based; 0 for a request of no channel
    const QString& detail() const { return m_detail; }

private:
    DeviceFailure m_failure = DeviceFailure::Other;
    DeviceRequest m_request = DeviceRequest::None;
    int m_channel = 0;
    QString m_detail;
};

// A stop was asked for (a signal, the operator); raised between requests, never inside a frame.
class StopRequested : public TankdefError {
public:
    using TankdefError::TankdefError;
};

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

// Drives a controller through the device link one request at a time, each run to the end of its exchange
// in a local event loop, without a window. For the duration of a request it attaches a view of its own to
// the link and records what the link decodes; every call is also passed on to the view and progress
// window given at construction (the main window, when it runs the session), which is attached again
// afterwards, so the window's fields still fill. Requests are refused while another one is in progress.
class DeviceSession : public QObject {
    Q_OBJECT
public:
    // `forward_view` and `forward_progress` may be null (a program without a window).
    DeviceSession(Tcf& link, DeviceView* forward_view, ProgressView* forward_progress,
                  QObject* parent = nullptr);
    ~DeviceSession() override;

    // Seconds of silence after which a request counts as unanswered (a table read that keeps sending
    // lines is not silent).
    void set_reply_timeout(double seconds);
    double reply_timeout() const { return m_timeout_ms / 1000.0; }

    // Called with every progress change of a long step.
    void set_progress(std::function<void(const SessionProgress&)> report);
    // The item counter the progress reports carry, set by a workflow running a list of items.
    void set_item(int item, int items);

    // Asks the session to stop: the request in progress runs to its end, the next one raises
    // StopRequested. Safe to call from a signal's event-loop handler.
    void request_stop() { m_stop = true; }
    bool stop_requested() const { return m_stop; }
    // Raises StopRequested when a stop was asked for.
    void check_stop() const;

    // An error a handler of the link raised and the program's dialogs were told of (a reply that cannot
    // be decoded): the request in progress ends with it as a DeviceError. False when no request was in
    // progress, so the caller tells it itself.
    bool report_error(const QString& text);

    // Requests. Each raises DeviceError when the controller does not answer within the reply timeout, the
    // port vanishes or the reply cannot be decoded, and StopRequested before it starts once a stop was
    // asked for.
    Identification identify();
    ChannelConfig read_config(int channel);
    // tank_tables[1] holds the table afterwards; `expected_rows` (0: not known) sizes the progress.
    std::vector<TStrapRow> read_table(int channel, int expected_rows = 0);
    // true when the controller confirmed the write with "NORMALE".
    bool write_config(int channel, const QString& payload);
    // Writes tank_tables[1] as it stands (the caller fills it); a table the payload builder refuses raises
    // TankdefError before anything is sent.
    bool write_table(int channel);
    // The three numbers and the station, as the controller holds them.
    std::array<QString, limits::kSmsFieldCount> read_sms();
    bool write_sms(const std::array<QString, limits::kSmsFieldCount>& fields);

    // How many requests were started, for reports and tests.
    int requests() const { return m_requests; }

private:
    class View;
    class Progress;
    friend class View;
    friend class Progress;

    using Kind = DeviceRequest;
    // Starts a request with `start`, runs the event loop until its exchange ends, restores the window.
    void run(Kind kind, int channel, const std::function<void()>& start);
    void finish(std::optional<DeviceError> error);
    // A failure of the request in progress, its text in English.
    DeviceError failure(DeviceFailure failure, const QString& text, const QString& detail = {}) const;
    void activity();
    void frame_sent();
    void check_silence();
    void reply_complete();
    void bytes_sent(qint64 bytes);
    void report_progress(qint64 done, qint64 total, const QString& unit);
    QString request_name() const;

    Tcf& m_link;
    DeviceView* m_forward_view;
    ProgressView* m_forward_progress;
    std::unique_ptr<View> m_view;
    std::unique_ptr<Progress> m_progress_view;
    QTimer* m_silence = nullptr;
    QEventLoop* m_loop = nullptr; // the loop of the request in progress
    std::function<void(const SessionProgress&)> m_report;
    int m_timeout_ms = 3000;
    bool m_stop = false;
    int m_requests = 0;
    int m_item = 0;
    int m_items = 0;

    // The request in progress.
    Kind m_kind = Kind::Identify;
    int m_channel = 0;
    bool m_busy = false;
    bool m_done = false;
    std::optional<DeviceError> m_error;
    QElapsedTimer m_last_activity;
    QElapsedTimer m_step_clock;
    qint64 m_frame_bytes = 0; // a table write's frame length
    qint64 m_bytes_sent = 0;
    int m_expected_rows = 0;

    // What the request decoded.
    std::optional<Identification> m_identification;
    std::optional<ChannelConfig> m_config;
    std::array<QString, limits::kSmsFieldCount> m_sms{};
    std::array<QString, limits::kSmsFieldCount> m_sms_out{};
};

// "channel 2 (B)".
QString channel_name(int channel);
