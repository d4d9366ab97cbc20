/*
 * Turns hotkey texts such as "alt+d" into a modifier mask and a key code, and moves those texts
 * between the settings store and memory. Loading starts from a copy of the defaults and overlays
 * stored texts without parsing them, so a malformed text shows up only when _parse_hotkey_string
 * returns nullopt. The parser cuts the text at each plus sign and tries every piece as a modifier,
 * then as a named key, then as a single character. The tables are function-local statics that are
 * built on first use and not changed afterwards.
 */
#include "engine/bridge/hotkey_settings.h"

#include "engine/settings/settings.h"
#include "platform/keymap.h"

namespace vyx {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Only ASCII letters are lowered, so the bytes of a multi-byte UTF-8 character pass through
// unchanged.
std::string trim_lower(std::string_view piece) {
    size_t begin = 0;
    size_t end = piece.size();
    while (begin < end && is_space(piece[begin])) ++begin;
    while (end > begin && is_space(piece[end - 1])) --end;
    std::string result(piece.substr(begin, end - begin));
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// The one code point of a piece, or nullopt when it holds more or none.
std::optional<char32_t> single_character(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(piece[0]);
    size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // This check comes before the loop, so the loop cannot read past the end of a truncated
    // sequence. It also turns away longer words: "ab" has a lead length of 1 but a size of 2.
    if (piece.size() != length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(piece[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    return value;
}

template <typename Map>
const unsigned* lookup(const Map& map, std::string_view name) {
    for (const auto& [key, value] : map) {
        if (key == name) return &value;
    }
    return nullptr;
}

}  // namespace

const HotkeySettings& DEFAULTS() {
    static const HotkeySettings defaults = {
        {"hotkey_overlay", "alt+d"},
        {"hotkey_main", "alt+e"},
        {"hotkey_reset", "f6"},
    };
    return defaults;
}

std::optional<std::string> hotkey_string(const HotkeySettings& settings, std::string_view key) {
    for (const auto& [name, value] : settings) {
        if (name == key) return value;
    }
    return std::nullopt;
}

HotkeySettings load_hotkey_settings() {
    HotkeySettings settings = DEFAULTS();
    // Only keys present in the defaults are looked up, so the result keeps their set and order.
    for (auto& [key, value] : settings) {
        const json::Value stored = read_setting(key);
        if (const std::string* text = stored.as_string()) value = *text;
    }
    return settings;
}

void save_hotkey_settings(const HotkeySettings& settings) {
    for (const auto& [key, value] : settings) update_setting(key, json::Value(value));
}

const std::vector<std::pair<std::string_view, unsigned>>& MOD_MAP() {
    static const std::vector<std::pair<std::string_view, unsigned>> map = {
        {"alt", MOD_ALT},
        {"ctrl", MOD_CTRL},
        {"control", MOD_CTRL},
        {"shift", MOD_SHIFT},
    };
    return map;
}

const std::vector<std::pair<std::string_view, unsigned>>& VK_MAP() {
    static const std::vector<std::pair<std::string_view, unsigned>> map = {
        {"f1", 0x70},       {"f2", 0x71},     {"f3", 0x72},     {"f4", 0x73},       {"f5", 0x74},
        {"f6", 0x75},       {"f7", 0x76},     {"f8", 0x77},     {"f9", 0x78},       {"f10", 0x79},
        {"f11", 0x7A},      {"f12", 0x7B},    {"space", 0x20},  {"enter", 0x0D},    {"tab", 0x09},
        {"escape", 0x1B},   {"esc", 0x1B},    {"backspace", 0x08}, {"delete", 0x2E}, {"insert", 0x2D},
        {"home", 0x24},     {"end", 0x23},    {"pageup", 0x21}, {"pagedown", 0x22}, {"up", 0x26},
        {"down", 0x28},     {"left", 0x25},   {"right", 0x27},
    };
    return map;
}

std::optional<ParsedHotkey> _parse_hotkey_string(std::string_view hotkey_str) {
    ParsedHotkey result;
    size_t start = 0;
    for (;;) {
        const size_t plus = hotkey_str.find('+', start);
        const std::string piece = trim_lower(
            hotkey_str.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (const unsigned* bit = lookup(MOD_MAP(), piece)) {
            result.modifiers |= *bit;
        } else if (const unsigned* code = lookup(VK_MAP(), piece)) {
            result.key_code = *code;
        } else if (auto character = single_character(piece)) {
            const int scan = platform::key_scan_us(*character);
            // 255 is not zero, so a character without a key still passes the final check.
            result.key_code = scan == -1 ? 255u : static_cast<unsigned>(scan & 0xFF);
        } else {
            return std::nullopt;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Zero means that no piece set a key: "alt" alone ends here, while "ctrl+shift+f6" gives the
    // mask 2 | 4 = 6 and the key 0x75.
    if (result.key_code == 0) return std::nullopt;
    return result;
}

}  // namespace vyx
