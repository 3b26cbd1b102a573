#pragma once

#include "link/protocol.h"
#include "profile/profile.h"

// Between a profile and what travels on the line.
ProfileConfig profile_config_from(const ChannelConfig& reply);
// The "W" payload for this configuration of channel `channel` (1-based).
QString profile_config_payload(const ProfileConfig& config, int channel, bool sixteen_relays);
// The table as the controller holds it, and as the link's rows and tank_tables[1] hold it. A profile's
// table longer than a controller holds is refused (TankdefError) before anything changes.
std::vector<ProfileRow> profile_rows_from(const std::vector<TStrapRow>& rows);
std::vector<ProfileRow> profile_rows_from(const TTankTableRec& table);
std::vector<TStrapRow> strap_rows_from(const std::vector<ProfileRow>& rows);
void fill_table(TTankTableRec& table, const std::vector<ProfileRow>& rows);
