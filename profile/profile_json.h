#pragma once

#include "profile/profile.h"

#include <QByteArray>

// The profile file: one JSON document, UTF-8. Reading is strict: anything the controller could not hold
// or give back unchanged is refused with a TankdefError naming its JSON path and channel, for example
// "channels[1].config.alarm_hh (channel 2): ...".
QByteArray profile_to_json(const Profile& profile);
Profile profile_from_json(const QByteArray& json);
// Every check of profile_from_json on a profile value, with the same texts and paths (indices into
// channel_list); raises TankdefError for the first value that a file could not hold.
void validate_profile(const Profile& profile);
// Whole files: written by write_whole_file (the old file stays on any failure); both raise TankdefError.
// save_profile refuses a profile that validate_profile refuses, so no file is written that cannot be read.
void save_profile(const Profile& profile, const QString& path);
Profile load_profile(const QString& path);
