/*
 * Loads the identity from the settings through one helper that folds missing, mistyped and empty
 * values into nullopt. The constructor reads all four keys first and generates and stores a device
 * id only when none was found, so a stored id stays the same from run to run. The random bytes
 * come from the kernel, with std::random_device as the fallback.
 */
#include "engine/online/identity_store.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <random>

#include "engine/settings/settings.h"

namespace vyx {

namespace {

// A present value: a non-empty text. Anything else counts as absent.
std::optional<std::string> text_setting(std::string_view key) {
    const json::Value value = read_setting(key);
    const std::string* text = value.as_string();
    if (text == nullptr || text->empty()) return std::nullopt;
    return *text;
}

void random_bytes(std::array<uint8_t, 16>& bytes) {
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so each turn continues at the first
    // unfilled byte. An error ends the loop early, and the fallback below then overwrites the
    // whole array.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    if (filled == bytes.size()) return;
    std::random_device device;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(device());
}

}  // namespace

std::string make_uuid4() {
    std::array<uint8_t, 16> bytes{};
    random_bytes(bytes);
    // The masks keep the random low bits and fix the high ones: 0xff becomes 0x4f here and 0xbf in
    // byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0f]);
    }
    return text;
}

IdentityStore::IdentityStore() {
    std::optional<std::string> device_id = text_setting("device_id");
    _discord_id = text_setting("discord_id");
    _discord_name = text_setting("discord_name");
    _analytics_token = text_setting("analytics_token");
    if (device_id) {
        _device_id = std::move(*device_id);
        return;
    }
    _device_id = make_uuid4();
    update_setting("device_id", json::Value(_device_id));
}

}  // namespace vyx
