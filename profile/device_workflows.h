#pragma once

#include "profile/device_requests.h"
#include "profile/profile.h"
#include "profile/profile_compare.h"

#include <QString>

#include <optional>
#include <vector>

// Whole-controller operations over a controller's requests: save what a controller holds, compare it with a
// profile, write only what differs and read each written item back. The command line and the window run
// the same ones.

// The relay variant an identification reports, as a profile counts it: 4 or 16.
int relay_count(const Identification& identification);

// Reads the identification, the SMS record and, per channel, the configuration and (unless `tables` is
// false) the table. `channels`: nothing for every channel the controller reports. Raises TankdefError for
// a channel the controller does not have, DeviceError and StopRequested as the session does.
Profile backup_controller(DeviceRequests& device, const std::optional<std::vector<int>>& channels,
                          bool tables, const QString& port);

// The channels of `file` that `selection` covers, in file order; raises TankdefError naming a selected
// channel the file does not hold.
std::vector<int> selected_channels(const Profile& file, const Selection& selection);

// Refuses, before anything is written, a controller with fewer channels than the selected part of the file
// names or with the other relay variant (TankdefError with the reason).
void check_suitable(const Identification& identification, const Profile& file, const Selection& selection);

// What the controller holds of the items the selection covers in `file`, as a profile (configurations,
// tables only where the file holds one, the SMS record). The session is identified first.
struct DeviceReading {
    Identification identification;
    Profile device;
};
DeviceReading read_for_comparison(DeviceRequests& device, const Profile& file, const Selection& selection,
                                  const QString& port);

// How one item of a restore went.
struct ItemOutcome {
    ProfileItem item;
    bool written = false;               // the write request ran to its end
    bool confirmed = false;             // the controller answered it with "NORMALE"
    bool verified = false;              // read back and equal to the file in everything writable
    std::vector<Difference> mismatches; // writable differences the read-back found
    friend bool operator==(const ItemOutcome&, const ItemOutcome&) = default;
};

enum class Interruption { None, Device, Stop };

struct RestoreReport {
    std::vector<Difference> differences; // what the controller held before, writable or not
    std::vector<ProfileItem> plan;       // the items with writable differences, in order
    std::vector<ItemOutcome> outcomes;   // one per item started, in plan order
    Interruption interruption = Interruption::None;
    QString interruption_text;
    std::optional<DeviceError> device_error; // the failure that interrupted it, for a window to word
    bool dry_run = false;
    bool verify = true;
    // Every planned item written and (when verifying) read back as written.
    bool complete() const;
};

// Writes the items of `plan` (the items to write of `differences`, as the operator approved them) one after
// another from `file`, each read back right after its write when `verify`, without reading the controller
// again first. `reading` is what the controller held. A device error or a stop ends the run between items.
RestoreReport write_plan(DeviceRequests& device, const Profile& file, const DeviceReading& reading,
                         const std::vector<Difference>& differences, bool verify);

// Reads, compares, and (unless `dry_run`) writes the differing items one after another, each read back
// right after its write when `verify`. A device error or a stop ends the run between items; the report
// says which items were written and verified. Raises TankdefError (unsuitable controller, unknown
// channel) and DeviceError/StopRequested before anything is written.
RestoreReport restore_controller(DeviceRequests& device, const Profile& file, const Selection& selection,
                                 bool dry_run, bool verify, const QString& port);
