// The profile reader: any bytes. A document is either refused with one error naming where, or it reads
// into a profile that passes every check, is in channel order, writes and reads back unchanged, and turns
// into configuration payloads of their fixed length.

#include "core/errors.h"
#include "fuzz/fuzz_common.h"
#include "profile/profile_compare.h"
#include "profile/profile_json.h"
#include "profile/profile_wire.h"

#include <cstdint>

namespace {

// Error texts quote at most a short piece of what they refuse.
constexpr qsizetype kLongestError = 400;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    Profile profile;
    try {
        profile = profile_from_json(json);
    } catch (const TankdefError& error) {
        FUZZ_CHECK(!error.text().isEmpty());
        FUZZ_CHECK(error.text().size() < kLongestError);
        return 0;
    }
    try {
        validate_profile(profile);
    } catch (const TankdefError&) {
        FUZZ_CHECK(!"a profile that was read fails its own checks");
    }
    for (size_t i = 1; i < profile.channel_list.size(); ++i)
        FUZZ_CHECK(profile.channel_list[i - 1].channel < profile.channel_list[i].channel);

    const QByteArray written = profile_to_json(profile);
    const Profile again = profile_from_json(written);
    FUZZ_CHECK(again == profile);
    FUZZ_CHECK(profile_to_json(again) == written);

    const bool sixteen = profile.relays == limits::kRelayCount;
    for (const ProfileChannel& channel : profile.channel_list) {
        // A value the reader lets through is one the window's payload builder takes, at its fixed width.
        const QString payload = profile_config_payload(channel.config, channel.channel, sixteen);
        FUZZ_CHECK(payload.size() == (sixteen ? 176 : 104));
        FUZZ_CHECK(payload.count(u'$') == (sixteen ? 28 : 16));
    }
    FUZZ_CHECK(compare_profiles(profile, profile, Selection{}).empty());
    return 0;
}
