#include "profile/device_session.h"

#include "core/init_proc.h"
#include "core/tipi.h"
#include "link/com_form.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>

QString channel_name(int channel) {
    return QStringLiteral("channel %1 (%2)").arg(channel).arg(QChar(u'@' + channel));
}

// The window the link reports to while a request of the session runs: records what the link decodes and
// passes every call on to the window the session was given.
class DeviceSession::View final : public DeviceView {
public:
    explicit View(DeviceSession& session) : m_session(session) {}

    int language() const override {
        // Without a window the progress texts of the link come in English.
        return forward() ? forward()->language() : 1;
    }
    void set_lamp_busy(bool busy) override {
        if (forward())
            forward()->set_lamp_busy(busy);
        if (busy)
            m_session.frame_sent(); // at the end of every frame, however long its pauses took
        else
            m_session.reply_complete();
    }
    void set_panels_enabled(bool enabled) override {
        if (forward())
            forward()->set_panels_enabled(enabled);
    }
    void console_append(const QByteArray& line) override {
        if (forward())
            forward()->console_append(line);
        m_session.activity();
    }
    QString sms_text(int field) const override {
        if (m_session.m_busy && m_session.m_kind == Kind::WriteSms)
            return field >= 1 && field <= limits::kSmsFieldCount ? m_session.m_sms_out[size_t(field - 1)]
                                                                 : QString();
        if (forward())
            return forward()->sms_text(field);
        return field >= 1 && field <= limits::kSmsFieldCount ? m_session.m_sms[size_t(field - 1)] : QString();
    }
    void set_sms_text(int field, const QString& text) override {
        if (field >= 1 && field <= limits::kSmsFieldCount)
            m_session.m_sms[size_t(field - 1)] = text;
        if (forward())
            forward()->set_sms_text(field, text);
    }
    void show_identification(int channels, bool sixteen_relays) override {
        m_session.m_identification = Identification{channels, sixteen_relays};
        if (forward())
            forward()->show_identification(channels, sixteen_relays);
    }
    void channel_change() override {
        // The window follows the identification with a read of channel 1; the session does not start a
        // request behind its caller's back: the identification is this exchange's end, and marking it
        // final keeps the link from sending the handshake's empty third frame.
        if (m_session.m_busy && m_session.m_kind == Kind::Identify)
            com_state = com_states::kFinal;
    }
    void show_channel_config(const ChannelConfig& config) override {
        m_session.m_config = config;
        if (forward())
            forward()->show_channel_config(config);
    }
    void refresh_grid() override {
        if (forward())
            forward()->refresh_grid();
    }
    void port_lost(const QString& error) override {
        if (forward())
            forward()->port_lost(error);
        if (m_session.m_busy && !m_session.m_done)
            m_session.finish(m_session.failure(
                DeviceFailure::DeviceLost,
                QStringLiteral("the device was lost during the %1: %2").arg(m_session.request_name(), error),
                error));
    }

private:
    DeviceView* forward() const { return m_session.m_forward_view; }
    DeviceSession& m_session;
};

// The progress window the link reports to while a request runs: table rows read, passed on.
class DeviceSession::Progress final : public ProgressView {
public:
    explicit Progress(DeviceSession& session) : m_session(session) {}

    void show_transfer() override {
        m_shown = true;
        if (forward())
            forward()->show_transfer();
    }
    void set_label(const QString& text) override {
        m_text = text;
        if (forward())
            forward()->set_label(text);
        m_session.activity();
        bool number = false;
        const qint64 rows = text.toLongLong(&number);
        if (number && m_session.m_busy && m_session.m_kind == Kind::ReadTable)
            m_session.report_progress(rows, m_session.m_expected_rows, QStringLiteral("rows"));
    }
    QString label() const override { return forward() ? forward()->label() : m_text; }
    void show_frame_share(int percent) override {
        if (forward())
            forward()->show_frame_share(percent);
        if (!m_session.m_busy || m_session.m_kind != Kind::WriteTable)
            return;
        if (percent == 0)
            m_session.m_step_clock.start();
        m_session.m_bytes_sent = m_session.m_frame_bytes * percent / 100;
        m_session.report_progress(m_session.m_bytes_sent, m_session.m_frame_bytes, QStringLiteral("bytes"));
    }
    void hide_transfer() override {
        m_shown = false;
        if (forward())
            forward()->hide_transfer();
    }
    bool is_shown() const override { return forward() ? forward()->is_shown() : m_shown; }

private:
    ProgressView* forward() const { return m_session.m_forward_progress; }
    DeviceSession& m_session;
    QString m_text;
    bool m_shown = false;
};

DeviceSession::DeviceSession(Tcf& link, DeviceView* forward_view, ProgressView* forward_progress,
                             QObject* parent)
    : QObject(parent), m_link(link), m_forward_view(forward_view), m_forward_progress(forward_progress),
      m_view(std::make_unique<View>(*this)), m_progress_view(std::make_unique<Progress>(*this)) {
    m_silence = new QTimer(this);
    m_silence->setSingleShot(true);
    connect(m_silence, &QTimer::timeout, this, &DeviceSession::check_silence);
    connect(m_link.port1, &ComPort::TriggerAvail, this, [this] { activity(); });
    // Without a window of its own to go back to, the link keeps reporting to the session between
    // requests, so a late reply finds a view.
    if (!m_forward_view || !m_forward_progress)
        m_link.attach(m_view.get(), m_progress_view.get());
}

DeviceSession::~DeviceSession() {
    if (!m_forward_view || !m_forward_progress)
        m_link.attach(m_forward_view, m_forward_progress);
}

void DeviceSession::set_reply_timeout(double seconds) {
    m_timeout_ms = int(std::lround(seconds * 1000.0));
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

bool DeviceSession::report_error(const QString& text) {
    if (!m_busy || m_done)
        return false;
    finish(failure(DeviceFailure::Unreadable,
                   QStringLiteral("the reply to the %1 could not be read: %2").arg(request_name(), text),
                   text));
    return true;
}

QString DeviceSession::request_name() const {
    switch (m_kind) {
    case Kind::Identify:
        return QStringLiteral("identification");
    case Kind::ReadConfig:
        return QStringLiteral("configuration read of ") + channel_name(m_channel);
    case Kind::WriteConfig:
        return QStringLiteral("configuration write of ") + channel_name(m_channel);
    case Kind::ReadTable:
        return QStringLiteral("table read of ") + channel_name(m_channel);
    case Kind::WriteTable:
        return QStringLiteral("table write of ") + channel_name(m_channel);
    case Kind::ReadSms:
        return QStringLiteral("SMS read");
    case Kind::WriteSms:
        return QStringLiteral("SMS write");
    case Kind::None:
        break;
    }
    return {};
}

void DeviceSession::run(Kind kind, int channel, const std::function<void()>& start) {
    check_stop();
    if (m_busy)
        raise_error(QStringLiteral("another request to the controller is in progress"));
    m_busy = true;
    m_done = false;
    m_error.reset();
    m_kind = kind;
    m_channel = channel;
    m_identification.reset();
    m_config.reset();
    m_sms = {};
    ++m_requests;
    m_link.attach(m_view.get(), m_progress_view.get());
    m_last_activity.start();
    m_step_clock.start();
    m_silence->start(m_timeout_ms);

    QEventLoop loop;
    m_loop = &loop;
    try {
        start();
    } catch (const TankdefError& error) {
        if (!m_done)
            finish(failure(DeviceFailure::Failed,
                           QStringLiteral("the %1 failed: %2").arg(request_name(), error.text()),
                           error.text()));
    }
    if (!m_done)
        loop.exec();
    m_loop = nullptr;
    m_silence->stop();
    m_busy = false;
    if (m_forward_view && m_forward_progress)
        m_link.attach(m_forward_view, m_forward_progress);
    if (m_error)
        throw *m_error;
}

DeviceError DeviceSession::failure(DeviceFailure failure, const QString& text, const QString& detail) const {
    const bool of_channel = m_kind == Kind::ReadConfig || m_kind == Kind::WriteConfig ||
                            m_kind == Kind::ReadTable || m_kind == Kind::WriteTable;
    return DeviceError(text, failure, m_kind, of_channel ? m_channel : 0, detail);
}

void DeviceSession::finish(std::optional<DeviceError> error) {
    if (m_done)
        return;
    m_done = true;
    m_error = std::move(error);
    if (m_loop)
        m_loop->quit();
}

void DeviceSession::activity() {
    m_last_activity.start();
}

void DeviceSession::frame_sent() {
    activity();
    // The table frame's last characters follow its last burst pause.
    if (m_busy && m_kind == Kind::WriteTable && com_state == com_states::kFinal &&
        m_bytes_sent < m_frame_bytes) {
        m_bytes_sent = m_frame_bytes;
        report_progress(m_bytes_sent, m_frame_bytes, QStringLiteral("bytes"));
    }
}

void DeviceSession::check_silence() {
    if (!m_busy || m_done)
        return;
    const qint64 idle = m_last_activity.elapsed();
    if (idle >= m_timeout_ms)
        finish(failure(DeviceFailure::NoAnswer, QStringLiteral("no answer to the %1").arg(request_name())));
    else
        m_silence->start(int(m_timeout_ms - idle));
}

void DeviceSession::reply_complete() {
    // The lamp turns green after every complete reply; the exchange is over once its state is final (a
    // write's confirmation line, whether or not it said NORMALE, moves it on from there).
    if (m_busy && !m_done && com_state >= com_states::kFinal)
        finish(std::nullopt);
}

void DeviceSession::report_progress(qint64 done, qint64 total, const QString& unit) {
    if (!m_report)
        return;
    SessionProgress progress;
    progress.step = request_name();
    progress.item = m_item;
    progress.items = m_items;
    progress.done = done;
    progress.total = total;
    progress.unit = unit;
    if (total > 0 && done > 0 && done <= total) {
        const double elapsed = double(m_step_clock.elapsed()) / 1000.0;
        progress.seconds_left = elapsed / double(done) * double(total - done);
    }
    m_report(progress);
}

Identification DeviceSession::identify() {
    run(Kind::Identify, 0, [this] { m_link.send_handshake(); });
    if (!m_identification)
        throw failure(DeviceFailure::NotIdentified, QStringLiteral("the controller did not identify itself"));
    return *m_identification;
}

ChannelConfig DeviceSession::read_config(int channel) {
    run(Kind::ReadConfig, channel, [this, channel] { m_link.read_channel(channel); });
    if (!m_config)
        throw failure(DeviceFailure::NoConfig,
                      QStringLiteral("no configuration came back for the ") + request_name());
    return *m_config;
}

std::vector<TStrapRow> DeviceSession::read_table(int channel, int expected_rows) {
    m_expected_rows = expected_rows;
    run(Kind::ReadTable, channel, [this, channel] { m_link.read_table(channel); });
    const TTankTableRec& table = tank_tables[1];
    std::vector<TStrapRow> rows;
    rows.reserve(size_t(table.row_count));
    for (int r = 1; r <= table.row_count; ++r)
        rows.push_back(table.rows[r]);
    return rows;
}

bool DeviceSession::write_config(int channel, const QString& payload) {
    run(Kind::WriteConfig, channel, [this, channel, &payload] { m_link.send_config(channel, payload); });
    return com_state == com_states::kNormale;
}

bool DeviceSession::write_table(int channel) {
    const TablePayload payload = build_table_payload(tank_tables[1]);
    if (payload.refused)
        raise_error(QStringLiteral("the table of %1 holds a value above %2 and is not written")
                        .arg(channel_name(channel))
                        .arg(limits::kTableEndValue));
    // "C", the letter, CR LF, then the rows.
    m_frame_bytes = 4 + payload.payload.size();
    m_bytes_sent = 0;
    // The link tells the share of the table frame on the line as it goes (show_frame_share).
    run(Kind::WriteTable, channel,
        [this, channel, &payload] { m_link.send_table(channel, payload.payload); });
    return com_state == com_states::kNormale;
}

std::array<QString, limits::kSmsFieldCount> DeviceSession::read_sms() {
    run(Kind::ReadSms, 0, [this] { m_link.read_sms(); });
    return m_sms;
}

bool DeviceSession::write_sms(const std::array<QString, limits::kSmsFieldCount>& fields) {
    m_sms_out = fields;
    run(Kind::WriteSms, 0, [this] { m_link.write_sms(); });
    // The SMS write ends on the controller's next line; the link does not look at it, the session does.
    const TStationRec& station = stations[cur_station];
    return station.rx_line_count >= 1 && is_normale(station.rx_lines[1].text());
}
