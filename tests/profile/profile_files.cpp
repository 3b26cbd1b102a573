// Writes the sample profiles with save_profile, or reads profiles with load_profile, for the schema check
// (validate_profiles.py):
//   profile_files write FOLDER     one file per sample, named after it
//   profile_files read FILE...     exit 1 when any is refused; each refusal's text on standard error
#include "tests/profile/profile_samples.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Builds the named profiles that the write command saves, one file each. Every variant copies
// sample_profile and changes the copy through changed. The "four_relays_no_tables" variant resets
// every channel's table, so the tables are absent rather than empty.
std::vector<std::pair<QString, Profile>> samples() {
    std::vector<std::pair<QString, Profile>> out;
    out.emplace_back(QStringLiteral("two_channels"), sample_profile());
    out.emplace_back(QStringLiteral("four_relays_no_tables"), changed(sample_profile(), [](Profile& p) {
                         p.relays = 4;
                         for (ProfileChannel& channel : p.channel_list)
                             channel.table.reset();
                     }));
    // Pushes fields toward their edges: 65535 in tank_height, a negative alarm_h, every relay at
    // -1, and a 2000-row table. Channel 1 keeps a table that is present but empty, unlike the
    // reset tables above. The SMS numbers hold quotes and a backslash, and the port holds a
    // non-ASCII letter and a tab, so the JSON escaping is exercised.
    out.emplace_back(QStringLiteral("limits"), changed(sample_profile(), [](Profile& p) {
                         ProfileConfig& c = p.channel_list[1].config;
                         c.description = QStringLiteral("~!\"#%&'()*+,-./ ");
                         c.address.clear();
                         c.product = 24;
                         c.unit = 1;
                         c.alarm_hh = 40000;
                         c.alarm_h = -25535;
                         c.tank_height = 65535;
                         c.capacity = 0;
                         c.relays.fill(-1);
                         p.channel_list[1].table = std::vector<ProfileRow>(2000, ProfileRow{64999, 65000});
                         p.channel_list[0].table->clear();
                         p.sms_numbers = {QStringLiteral("12345678901234567890"),
                                          QStringLiteral("a \"b\" \\c"), QStringLiteral("x")};
                         p.port = QStringLiteral("/dev/ttyÜSB\t0");
                     }));
    // A profile with no channels, no SMS numbers and no station.
    out.emplace_back(QStringLiteral("no_channels"), changed(sample_profile(), [](Profile& p) {
                         p.channels = 0;
                         p.channel_list.clear();
                         p.sms_numbers = {};
                         p.station.clear();
                     }));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    try {
        // Write needs exactly one folder argument. mkpath creates it and any missing parents, and
        // each sample is saved there as NAME.json.
        if (args.size() == 3 && args[1] == QStringLiteral("write")) {
            QDir().mkpath(args[2]);
            for (const auto& [name, profile] : samples())
                save_profile(profile, QDir(args[2]).filePath(name + QStringLiteral(".json")));
            return 0;
        }
        // Read takes one or more files. Each load has its own try, so one refused file does not
        // stop the rest from being checked, and status ends at 1 if any was refused.
        if (args.size() >= 3 && args[1] == QStringLiteral("read")) {
            int status = 0;
            for (qsizetype i = 2; i < args.size(); ++i) {
                try {
                    load_profile(args[i]);
                } catch (const TankdefError& error) {
                    std::fprintf(stderr, "%s\n", error.what());
                    status = 1;
                }
            }
            return status;
        }
    } catch (const TankdefError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    // Reached for every other argument shape, including "read" with no files and "write" with
    // extra arguments.
    std::fprintf(stderr, "usage: profile_files write FOLDER | read FILE...\n");
    return 2;
}
