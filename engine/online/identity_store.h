#pragma once
// The identity record holder: the device id and the optional account fields
// of the settings file, handed to the windows that upload.
//
// XXX: a stand-in until the online services land; it reads the four keys
// once and never makes or saves a device id (an absent one reads as empty).
#include <optional>
#include <string>
#include <string_view>

#include "engine/bridge/settings.h"

namespace vyx {

class IdentityStore {
public:
    IdentityStore()
        : _device_id(_text("device_id").value_or("")),
          _discord_id(_text("discord_id")),
          _discord_name(_text("discord_name")),
          _analytics_token(_text("analytics_token")) {}

    std::string device_id() const { return _device_id; }
    std::optional<std::string> discord_id() const { return _discord_id; }
    std::optional<std::string> discord_name() const { return _discord_name; }
    std::optional<std::string> analytics_token() const { return _analytics_token; }

private:
    static std::optional<std::string> _text(std::string_view key) {
        const json::Value value = read_setting(key);
        const std::string* text = value.as_string();
        if (text == nullptr || text->empty()) return std::nullopt;
        return *text;
    }

    std::string _device_id;
    std::optional<std::string> _discord_id;
    std::optional<std::string> _discord_name;
    std::optional<std::string> _analytics_token;
};

}  // namespace vyx
