#pragma once

#include "link/protocol.h"
#include "profile/profile.h"

// Between a profile and what travels on the line.
ProfileConfig profile_config_from(const ChannelConfig& reply);
// The "W" payload for this configuration of channel `channel` (1-based).
QString profile_config_payload(const ProfileConfig& config, int channel, bool sixteen_relays);
// The table as the controller holds it, and as tank_tables[1] holds it.
std::vector<ProfileRow> profile_rows_from(const TTankTableRec& table);
void fill_table(TTankTableRec& table, const std::vector<ProfileRow>& rows);
