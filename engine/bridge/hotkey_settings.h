#pragma once
// The three global hotkeys as key strings ("alt+d") in the settings file,
// their defaults, and the parser that turns a key string into a modifier mask
// and a Windows virtual-key code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyx {

inline constexpr unsigned MOD_ALT = 1;
inline constexpr unsigned MOD_CTRL = 2;
inline constexpr unsigned MOD_SHIFT = 4;

// Settings key to key string, in registration order: overlay, main, reset.
// An empty string means the hotkey is off.
using HotkeySettings = std::vector<std::pair<std::string, std::string>>;

// "hotkey_overlay" "alt+d", "hotkey_main" "alt+e", "hotkey_reset" "f6".
const HotkeySettings& DEFAULTS();

// The string of key in settings, or nullopt when absent.
std::optional<std::string> hotkey_string(const HotkeySettings& settings, std::string_view key);

// A fresh copy of DEFAULTS with each stored value that is a text put in its
// place (an empty text stays: off). Absent, null, or a value of another type
// keeps the default. Reads the settings file anew on every call.
HotkeySettings load_hotkey_settings();

// One update_setting per entry, in order; no checks. Failures are silent.
void save_hotkey_settings(const HotkeySettings& settings);

struct ParsedHotkey {
    unsigned modifiers = 0;  // MOD_ALT | MOD_CTRL | MOD_SHIFT
    unsigned key_code = 0;   // Windows virtual-key code

    friend bool operator==(const ParsedHotkey&, const ParsedHotkey&) = default;
};

// Modifier names and key names of key strings. (The leading underscore the
// rest of the module uses for private names is reserved in C++ before an
// upper-case letter.)
const std::vector<std::pair<std::string_view, unsigned>>& MOD_MAP();
const std::vector<std::pair<std::string_view, unsigned>>& VK_MAP();

// Pieces split at every "+", each trimmed and lower-cased: modifiers OR into
// the mask, a key name or a single character (through the US layout, its
// shift state dropped; 255 when the layout cannot type it) sets the key, the
// last key winning. Anything else, an empty piece included, or no key at
// all, gives nullopt.
std::optional<ParsedHotkey> _parse_hotkey_string(std::string_view hotkey_str);

}  // namespace vyx
