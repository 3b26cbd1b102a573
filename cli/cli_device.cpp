/*
 * Passes every request through to a DeviceSession, adding wording for the command-line tool on the
 * way. Each write first arms a stop-at-once text naming the item in progress, and a Disarm object
 * restores the general text when the request ends, by return or by exception. DeviceErrors thrown
 * during a write are thrown again as errors worded as a failed write. Table reads that the session
 * reports as cut are collected in m_cut for the caller to report.
 */
#include "cli/cli_device.h"

#include "cli/cli_exit.h"
#include "cli/cli_stop.h"
#include "core/constants.h"
#include "profile/device_session.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// The opening shared by every stop-at-once text; each request appends what it cut off.
const QString kAtOnce = u"stopped at once by a second signal"_s;

bool is_write(DeviceRequest request) {
    return request == DeviceRequest::WriteConfig || request == DeviceRequest::WriteTable ||
           request == DeviceRequest::WriteSms;
}

// Returns an empty text for any request that is not a write.
QString what_a_failed_write_leaves(DeviceRequest request, int channel) {
    switch (request) {
    case DeviceRequest::WriteTable:
        return u"the controller's table of %1 may now be incomplete; writing the table again completes it"_s
            .arg(channel_name(channel));
    case DeviceRequest::WriteConfig:
        return u"the controller may hold the old configuration of %1 or part of the new; writing it again "
               u"settles it"_s.arg(channel_name(channel));
    case DeviceRequest::WriteSms:
        return u"the controller may hold the old SMS record or part of the new; writing it again settles it"_s;
    default:
        break;
    }
    return {};
}

// Passes a write's failure on as a failed write.
template <typename Write> auto as_write(int channel, Write write) {
    // Only DeviceErrors of write requests are reworded; anything else propagates unchanged.
    try {
        return write();
    } catch (const DeviceError& error) {
        if (!is_write(error.request()))
            throw;
        // Keeps the error's own channel when it has one (non-zero) and otherwise uses the channel
        // the caller was writing.
        throw DeviceError(failed_write_text(error), error.failure(), error.request(),
                          error.channel() ? error.channel() : channel, error.detail());
    }
}

} // namespace

// With NoAnswer the cause is just "no answer came"; with the other failures the error's detail, or
// its text when the detail is empty, follows "the device was lost: " or "the line failed: ".
QString failed_write_text(const DeviceError& error) {
    if (!is_write(error.request()))
        return error.text();
    const QString cause = error.failure() == DeviceFailure::NoAnswer
                              ? u"no answer came"_s
                              : (error.failure() == DeviceFailure::DeviceLost ? u"the device was lost: "_s
                                                                              : u"the line failed: "_s) +
                                    (error.detail().isEmpty() ? error.text() : error.detail());
    return u"the %1 failed (%2); %3"_s.arg(request_name(error.request(), error.channel()), cause,
                                           what_a_failed_write_leaves(error.request(), error.channel()));
}

QString cut_table_text(const CutTable& cut) {
    // The number of lines the controller sent is the kept rows plus the dropped ones.
    return u"the controller sent %1 table lines for %2, more than the %3 rows a table holds: the table is "
           u"cut, only its first %4 rows were kept"_s.arg(cut.kept + cut.dropped)
               .arg(channel_name(cut.channel))
               .arg(limits::kTableRows)
               .arg(cut.kept);
}

// Arms the plain text again when the request it was armed for ends, however it ends.
class CliDevice::Disarm {
public:
    explicit Disarm(CliDevice& device) : m_device(device) {}
    // Runs on every way out of the request, including a thrown DeviceError, so a later second
    // signal never prints a stale item name.
    ~Disarm() { m_device.disarm(); }
    Disarm(const Disarm&) = delete;
    Disarm& operator=(const Disarm&) = delete;

private:
    CliDevice& m_device;
};

CliDevice::CliDevice(DeviceSession& session, bool terminal, bool json)
    : m_session(session), m_terminal(terminal), m_json(json) {
    // Arms the general text from the start, so a second stop before any request still prints
    // something.
    disarm();
}

CliDevice::~CliDevice() = default;

void CliDevice::arm(const QString& text) {
    // On a terminal, "\r" plus the ANSI erase-to-end-of-line sequence clears a progress line
    // before the message; elsewhere a newline starts it on a fresh line.
    const QByteArray start = m_terminal ? QByteArrayLiteral("\r\033[K") : QByteArray("\n");
    QByteArray document;
    if (m_json)
        document = QJsonDocument(QJsonObject{{u"error"_s, text}, {u"exit"_s, int(kExitStopped)}}).toJson();
    set_stop_at_once_text(start + "tankdef-cli: " + text.toLocal8Bit() + '\n', document);
}

void CliDevice::disarm() {
    arm(kAtOnce + u"; the request in progress was cut off"_s);
}

Identification CliDevice::identify() {
    return m_session.identify();
}

ChannelConfig CliDevice::read_config(int channel) {
    return m_session.read_config(channel);
}

std::vector<TStrapRow> CliDevice::read_table(int channel, int expected_rows) {
    // The text is armed before the read starts, so a stop during the read names this channel.
    arm(kAtOnce + u" during the table read of %1; nothing was saved"_s.arg(channel_name(channel)));
    const Disarm disarm_after(*this);
    std::vector<TStrapRow> rows = m_session.read_table(channel, expected_rows);
    // Checked after the read; kept is the number of rows actually returned.
    if (m_session.rows_dropped() > 0)
        m_cut.push_back(CutTable{channel, int(rows.size()), m_session.rows_dropped()});
    return rows;
}

bool CliDevice::write_config(int channel, const QString& payload) {
    arm(kAtOnce + u" during the configuration write of %1: "_s.arg(channel_name(channel)) +
        what_a_failed_write_leaves(DeviceRequest::WriteConfig, channel));
    const Disarm disarm_after(*this);
    const bool confirmed = as_write(channel, [&] { return m_session.write_config(channel, payload); });
    return confirmed;
}

bool CliDevice::write_table(int channel, const std::vector<TStrapRow>& rows) {
    // The table write's text says the table is incomplete outright, whereas a failed write only
    // says it may be.
    arm(kAtOnce + u" during the table write of %1: the controller's table of %1 is incomplete; writing "
                  u"the table again completes it"_s.arg(channel_name(channel)));
    const Disarm disarm_after(*this);
    const bool confirmed = as_write(channel, [&] { return m_session.write_table(channel, rows); });
    return confirmed;
}

SmsRecord CliDevice::read_sms() {
    return m_session.read_sms();
}

bool CliDevice::write_sms(const SmsRecord& record) {
    arm(kAtOnce + u" during the SMS write: "_s + what_a_failed_write_leaves(DeviceRequest::WriteSms, 0));
    const Disarm disarm_after(*this);
    const bool confirmed = as_write(0, [&] { return m_session.write_sms(record); });
    return confirmed;
}

void CliDevice::set_item(int item, int items) {
    m_session.set_item(item, items);
}

void CliDevice::check_stop() const {
    m_session.check_stop();
}
