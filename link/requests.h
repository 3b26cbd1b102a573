#pragma once

#include "core/constants.h"
#include "core/tipi.h"
#include "link/protocol.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// The requests the device link runs, one at a time, and what each of them ended with, as values.

// Which request: each is "$", a line, then its own frame.
enum class DeviceRequest {
    None,
    Identify,    // "N"
    ReadConfig,  // "R" + letter
    WriteConfig, // "W" + payload
    ReadTable,   // "G" + letter
    WriteTable,  // "C" + letter + table payload
    ReadSms,     // "S"
    WriteSms     // "T" + record
};

// Where a request's decoded data goes besides its result: the window shows what it asked for; a caller
// (a backup, the command line) only takes the result and the window's fields stay as they are.
enum class RequestOrigin { Window, Caller };

// How a request ended.
enum class RequestOutcome {
    Done,         // a read's reply was decoded
    Confirmed,    // a write was answered with "NORMALE"
    NotConfirmed, // a write was answered without "NORMALE"
    NoAnswer,     // the controller stayed silent for the reply timeout while another request waited
    Unreadable,   // the reply could not be decoded; detail says why
    DeviceLost,   // the port vanished; detail is the port's error
    Failed,       // a frame could not be sent; detail is the port's error
    Dropped,      // never answered: the port was closed or changed, or a newer request replaced it
};

using SmsRecord = std::array<QString, limits::kSmsFieldCount>; // three numbers and the station name

// One request as asked for. `payload` is the configuration or table payload of a write; `sms` the record a
// caller writes (a window write takes the fields as they stand when its frame is built).
struct RequestSpec {
    DeviceRequest kind = DeviceRequest::None;
    int channel = 0; // 1-based; 0 for a request of no channel
    RequestOrigin origin = RequestOrigin::Window;
    QString payload;
    std::optional<SmsRecord> sms;
    friend bool operator==(const RequestSpec&, const RequestSpec&) = default;
};

// What a request ended with, and what it decoded.
struct RequestResult {
    quint64 id = 0;
    RequestSpec request;
    RequestOutcome outcome = RequestOutcome::Done;
    QString detail;
    std::optional<Identification> identification;
    std::optional<ChannelConfig> config;
    std::vector<TStrapRow> rows;  // a table read's rows, in order
    int rows_dropped = 0;         // table lines past the rows a table holds
    std::optional<SmsRecord> sms; // an SMS read's record
    bool shown = false;           // the window took the decoded data (its channel was still the one shown)
    bool succeeded() const {
        return outcome == RequestOutcome::Done || outcome == RequestOutcome::Confirmed ||
               outcome == RequestOutcome::NotConfirmed;
    }
    friend bool operator==(const RequestResult&, const RequestResult&) = default;
};

// A long request's progress: table lines received so far, or the share of a table frame on the line.
struct RequestProgress {
    quint64 id = 0;
    DeviceRequest kind = DeviceRequest::None;
    qint64 done = 0;
    qint64 total = 0; // 0 when not known
    friend bool operator==(const RequestProgress&, const RequestProgress&) = default;
};
