#pragma once

#include "core/errors.h"
#include "link/protocol.h"
#include "link/requests.h"
#include "profile/profile_compare.h"

#include <QString>

#include <vector>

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
// decoded. The command line prints text() and turns it into its own exit status, the window words it from
// the parts.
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

// "configuration read of channel 2 (B)", "identification".
QString request_name(DeviceRequest request, int channel);
// The DeviceError a request's result stands for; the result did not succeed.
DeviceError request_error(const RequestResult& result);

// What a whole-controller operation asks of a controller, one request at a time. DeviceSession runs it on
// the device link; tests run it against a controller held in memory. Every request raises DeviceError when
// it fails and StopRequested, before it starts, once a stop was asked for.
class DeviceRequests {
public:
    virtual ~DeviceRequests() = default;

    virtual Identification identify() = 0;
    virtual ChannelConfig read_config(int channel) = 0;
    // `expected_rows` (0: not known) sizes the progress.
    virtual std::vector<TStrapRow> read_table(int channel, int expected_rows = 0) = 0;
    // true when the controller confirmed the write with "NORMALE".
    virtual bool write_config(int channel, const QString& payload) = 0;
    // A table the payload builder refuses raises TankdefError before anything is sent.
    virtual bool write_table(int channel, const std::vector<TStrapRow>& rows) = 0;
    virtual SmsRecord read_sms() = 0;
    virtual bool write_sms(const SmsRecord& record) = 0;

    // The item counter progress reports carry, set by a workflow running a list of items.
    virtual void set_item(int item, int items) = 0;
    // Raises StopRequested when a stop was asked for.
    virtual void check_stop() const = 0;
};
