#pragma once
// The identity that goes with every upload: the installation's device id,
// made once and kept under "device_id" in the settings file, and three
// optional account values kept beside it ("discord_id", "discord_name",
// "analytics_token"), which are only ever read.
//
// Built once on the GUI thread at start-up; never changed afterwards, so any
// thread may read it without a lock.
#include <optional>
#include <string>

namespace vyx {

class IdentityStore {
public:
    // Reads the four keys from the settings file (this once). A device id
    // that is missing, null, empty or not a text is made anew (a random
    // version-4 UUID in lower case) and saved at once; a failed save is
    // silent and the new id serves this run. Nothing else is written.
    IdentityStore();

    // Never empty.
    const std::string& device_id() const { return _device_id; }
    // nullopt when the key is missing, null, an empty text or not a text.
    const std::optional<std::string>& discord_id() const { return _discord_id; }
    const std::optional<std::string>& discord_name() const { return _discord_name; }
    const std::optional<std::string>& analytics_token() const { return _analytics_token; }

private:
    std::string _device_id;
    std::optional<std::string> _discord_id;
    std::optional<std::string> _discord_name;
    std::optional<std::string> _analytics_token;
};

// The canonical text of a random version-4 UUID: 36 characters, lower-case
// hexadecimal in groups of 8, 4, 4, 4 and 12.
std::string make_uuid4();

}  // namespace vyx
