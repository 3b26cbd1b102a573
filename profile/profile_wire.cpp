/*
 * Converts between a profile's plain integers and the types that travel on the controller link. A
 * configuration reply becomes a ProfileConfig: product, unit and relay positions outside their
 * lists become -1, and every other number is held at the int limits. A ProfileConfig goes back as
 * a "W" payload through build_config_payload under the C locale. Tables pass both ways between
 * ProfileRow and TStrapRow, and fill_table refuses an overlong table before it touches the record.
 */
#include "profile/profile_wire.h"

#include "core/errors.h"

#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A decoded value that no int holds can only be garbage; held at the int's limits it stays outside every
// range a profile accepts, so the profile refuses it instead of taking a wrapped value for real.
int saturated(qint64 value) {
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// A position outside its list shows as no entry chosen, and the window then sends -1.
int position(qint64 value, int count) {
    return value >= 0 && value < count ? int(value) : -1;
}

// A level or volume that is not finite becomes -1. Any other value is cut toward zero and held at
// the int limits, so 12.9 gives 12 and -3.7 gives -3.
int table_value(double value) {
    if (!std::isfinite(value))
        return -1;
    return int(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
}

} // namespace

ProfileConfig profile_config_from(const ChannelConfig& reply) {
    ProfileConfig config;
    config.description = reply.description;
    config.address = reply.address;
    config.product = position(reply.product, limits::kProductCount);
    config.unit = position(reply.unit, limits::kUnitCount);
    config.alarm_hh = saturated(reply.alarm_hh);
    config.alarm_h = saturated(reply.alarm_h);
    config.alarm_l = saturated(reply.alarm_l);
    config.alarm_ll = saturated(reply.alarm_ll);
    config.water_zero = saturated(reply.water_zero);
    config.water_alarm = saturated(reply.water_alarm);
    config.offset = saturated(reply.offset);
    config.hidden_d13 = saturated(reply.hidden_d13);
    config.hidden_d23 = saturated(reply.hidden_d23);
    config.hidden_d24 = saturated(reply.hidden_d24);
    config.tank_height = saturated(reply.tank_height);
    config.capacity = saturated(reply.capacity);
    // Each relay slot takes its function's position, or -1 when the reply holds one that the
    // function list does not have.
    for (size_t r = 0; r < config.relays.size(); ++r)
        config.relays[r] = position(reply.relays[r], limits::kRelayFunctionCount);
    return config;
}

QString profile_config_payload(const ProfileConfig& config, int channel, bool sixteen_relays) {
    ConfigForm form;
    // The channel argument counts from 1 and the form counts from 0, so channel 1 becomes 0.
    form.channel = channel - 1;
    form.description = config.description;
    form.address = config.address;
    form.product = config.product;
    form.unit = config.unit;
    // The numbers go through the window's own number rule, in a format it reads under any locale.
    form.numbers = {QString::number(config.alarm_hh),   QString::number(config.alarm_h),
                    QString::number(config.alarm_l),    QString::number(config.alarm_ll),
                    QString::number(config.water_zero), QString::number(config.water_alarm),
                    QString::number(config.offset),     QString::number(config.hidden_d13)};
    // Only the eight numbers above go into the payload; tank_height, capacity, hidden_d23 and
    // hidden_d24 are not sent.
    form.relays = config.relays;
    form.sixteen_relays = sixteen_relays;
    return build_config_payload(form, QLocale::c());
}

std::vector<ProfileRow> profile_rows_from(const std::vector<TStrapRow>& rows) {
    std::vector<ProfileRow> profile_rows;
    profile_rows.reserve(rows.size());
    for (const TStrapRow& row : rows)
        profile_rows.push_back(ProfileRow{table_value(row.level), table_value(row.volume)});
    return profile_rows;
}

std::vector<ProfileRow> profile_rows_from(const TTankTableRec& table) {
    return profile_rows_from(table_rows(table));
}

std::vector<TStrapRow> strap_rows_from(const std::vector<ProfileRow>& rows) {
    // This check runs before anything is built, so a refused table reaches fill_table before it
    // clears the record.
    if (rows.size() > size_t(limits::kTableRows))
        raise_error(QStringLiteral("A table of %1 rows is more than the %2 a controller holds. Nothing was "
                                   "changed.")
                        .arg(rows.size())
                        .arg(limits::kTableRows));
    std::vector<TStrapRow> strap_rows;
    strap_rows.reserve(rows.size());
    for (const ProfileRow& row : rows)
        strap_rows.push_back(TStrapRow{double(row.level), double(row.volume)});
    return strap_rows;
}

void fill_table(TTankTableRec& table, const std::vector<ProfileRow>& rows) {
    const std::vector<TStrapRow> strap_rows = strap_rows_from(rows);
    // The table is cleared only after strap_rows_from has accepted the rows, so a refusal leaves
    // the old table in place.
    clear_table_rows(table);
    for (size_t i = 0; i < strap_rows.size(); ++i)
        table.rows[int(i) + 1] = strap_rows[i];
    table.row_count = qint32(strap_rows.size());
}
