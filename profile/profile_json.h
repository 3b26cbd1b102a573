#pragma once

#include "profile/profile.h"

#include <QByteArray>

// The profile file: one JSON document, UTF-8. Reading is strict: anything the controller could not hold
// or give back unchanged is refused with a TankdefError naming its JSON path and channel, for example
// "channels[1].config.alarm_hh (channel 2): ...".
QByteArray profile_to_json(const Profile& profile);
Profile profile_from_json(const QByteArray& json);
// Whole files: written through QSaveFile (the old file stays on failure); both raise TankdefError.
void save_profile(const Profile& profile, const QString& path);
Profile load_profile(const QString& path);
