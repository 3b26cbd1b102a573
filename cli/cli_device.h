#pragma once

#include "profile/device_requests.h"

#include <vector>

class DeviceSession;

// A table the controller sent with more lines than a table holds: the first `kept` rows were kept.
struct CutTable {
    int channel = 0;
    int kept = 0;
    int dropped = 0;
    friend bool operator==(const CutTable&, const CutTable&) = default;
};

// The session as tankdef-cli drives it: every request passes through, and on its way
// - a failure during a write is worded as a failed write (the port's or the line's own words after it),
//   a table's saying the controller's table may now be incomplete;
// - the text a second stop signal prints names what is in progress;
// - a table read that came longer than a table holds is noted.
class CliDevice final : public DeviceRequests {
public:
    // `terminal`: standard error is a terminal, where a progress line may need clearing first; `json`: a
    // stop at once also prints the JSON document that says so.
    CliDevice(DeviceSession& session, bool terminal, bool json);
    ~CliDevice() override;
    CliDevice(const CliDevice&) = delete;
    CliDevice& operator=(const CliDevice&) = delete;

    Identification identify() override;
    ChannelConfig read_config(int channel) override;
    std::vector<TStrapRow> read_table(int channel, int expected_rows = 0) override;
    bool write_config(int channel, const QString& payload) override;
    bool write_table(int channel, const std::vector<TStrapRow>& rows) override;
    SmsRecord read_sms() override;
    bool write_sms(const SmsRecord& record) override;
    void set_item(int item, int items) override;
    void check_stop() const override;

    const std::vector<CutTable>& cut_tables() const { return m_cut; }

private:
    class Disarm;
    void arm(const QString& text);
    void disarm();

    DeviceSession& m_session;
    bool m_terminal = false;
    bool m_json = false;
    std::vector<CutTable> m_cut;
};

// The text a failure during a write stands for, or the error's own text for any other request.
QString failed_write_text(const DeviceError& error);
// "the controller sent 2500 table lines for channel 1 (A), more than the 2000 rows a table holds; ..."
QString cut_table_text(const CutTable& cut);
