/*
 * Checks how a hotkey string becomes modifiers and a key code, and how the three strings are
 * loaded from and saved to settings.json. The two halves are separate: loading returns any stored
 * string unchanged, even one that the parser rejects, and an empty string means off. The parser
 * cases are a table run by one parameterized test, while the file tests each work in a temporary
 * base directory.
 */
#include "engine/bridge/hotkey_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge_test_helpers.h"
#include "support/settings_test_helpers.h"
#include "engine/settings/settings.h"
#include "support/test_support.h"

namespace vyx {
namespace {

// One row of the table; an expected value of nullopt means that the text must be rejected.
struct ParseCase {
    const char* name;
    std::string text;
    std::optional<ParsedHotkey> expected;
};

// GoogleTest prints parameters through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.name; }

class ParseHotkeyString : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHotkeyString, Parses) {
    const ParseCase& c = GetParam();
    const auto parsed = _parse_hotkey_string(c.text);
    // Has to be an ASSERT: once both sides agree on having a value, c.expected can be dereferenced
    // below.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << "\"" << c.text << "\"";
    if (parsed) {
        EXPECT_EQ(parsed->modifiers, c.expected->modifiers) << "\"" << c.text << "\"";
        EXPECT_EQ(parsed->key_code, c.expected->key_code) << "\"" << c.text << "\"";
    }
}

constexpr std::nullopt_t kInvalid = std::nullopt;

// Modifiers add up as bits, alt 1, ctrl 2 and shift 4, so ctrl+shift gives 6 and all three give 7.
// Function keys count up from 112, so f12 is 112 + 11 = 123, and f13 is rejected. A single
// character that the US layout cannot type still parses, with key code 255, whereas an unknown
// name of several characters does not. The name of each row becomes part of the test name, so it
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    KeyStrings, ParseHotkeyString,
    ::testing::Values(
        // The defaults.
        ParseCase{"alt_d", "alt+d", ParsedHotkey{1, 0x44}}, ParseCase{"alt_e", "alt+e", ParsedHotkey{1, 0x45}},
        ParseCase{"f6", "f6", ParsedHotkey{0, 117}},
        // Case and blanks around every piece; modifier order does not matter.
        ParseCase{"ctrl_shift_f12_spaced", " Ctrl + SHIFT +F12 ", ParsedHotkey{6, 123}},
        ParseCase{"control_esc", "control+esc", ParsedHotkey{2, 27}},
        ParseCase{"shift_alt_space", "shift+alt+space", ParsedHotkey{5, 32}},
        ParseCase{"space_alt_shift", "space+alt+shift", ParsedHotkey{5, 32}},
        ParseCase{"alt_space_shift", "alt+space+shift", ParsedHotkey{5, 32}},
        ParseCase{"all_modifiers", "alt+ctrl+shift+k", ParsedHotkey{7, 0x4B}},
        ParseCase{"tab_between_pieces", "alt\t+\tx", ParsedHotkey{1, 0x58}},
        // Every named key.
        ParseCase{"escape", "escape", ParsedHotkey{0, 27}}, ParseCase{"enter", "enter", ParsedHotkey{0, 13}},
        ParseCase{"tab", "tab", ParsedHotkey{0, 9}}, ParseCase{"backspace", "backspace", ParsedHotkey{0, 8}},
        ParseCase{"delete", "delete", ParsedHotkey{0, 46}}, ParseCase{"insert", "insert", ParsedHotkey{0, 45}},
        ParseCase{"home", "home", ParsedHotkey{0, 36}}, ParseCase{"end", "end", ParsedHotkey{0, 35}},
        ParseCase{"pageup", "pageup", ParsedHotkey{0, 33}}, ParseCase{"pagedown", "pagedown", ParsedHotkey{0, 34}},
        ParseCase{"up", "up", ParsedHotkey{0, 38}}, ParseCase{"down", "down", ParsedHotkey{0, 40}},
        ParseCase{"left", "left", ParsedHotkey{0, 37}}, ParseCase{"right", "right", ParsedHotkey{0, 39}},
        ParseCase{"f1", "f1", ParsedHotkey{0, 112}}, ParseCase{"f10", "F10", ParsedHotkey{0, 121}},
        // Single characters through the US layout, shift state dropped.
        ParseCase{"digit", "ctrl+1", ParsedHotkey{2, 0x31}},
        ParseCase{"bang_is_the_1_key", "alt+!", ParsedHotkey{1, 0x31}},
        ParseCase{"upper_letter", "alt+D", ParsedHotkey{1, 0x44}},
        ParseCase{"semicolon", "ctrl+;", ParsedHotkey{2, 0xBA}},
        ParseCase{"question_mark", "?", ParsedHotkey{0, 0xBF}},
        ParseCase{"untypeable_character", "alt+é", ParsedHotkey{1, 255}},
        ParseCase{"untypeable_cjk", "alt+中", ParsedHotkey{1, 255}},
        // The last key wins; a repeated modifier changes nothing.
        ParseCase{"last_key_wins", "a+b", ParsedHotkey{0, 0x42}},
        ParseCase{"named_then_character", "f5+x", ParsedHotkey{0, 0x58}},
        ParseCase{"alt_twice", "alt+alt+x", ParsedHotkey{1, 0x58}},
        // Invalid forms.
        ParseCase{"modifier_only", "alt", kInvalid}, ParseCase{"empty", "", kInvalid},
        ParseCase{"blank", "   ", kInvalid}, ParseCase{"final_plus", "alt+", kInvalid},
        ParseCase{"double_plus", "alt++d", kInvalid}, ParseCase{"leading_plus", "+d", kInvalid},
        ParseCase{"windows_key", "win+d", kInvalid}, ParseCase{"f13", "f13", kInvalid},
        ParseCase{"unknown_name", "alt+pgup", kInvalid}, ParseCase{"two_characters_in_a_piece", "alt+dd", kInvalid},
        ParseCase{"modifiers_only", "ctrl+shift", kInvalid}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture for each test, so no settings file carries over from one to the
// next.
class HotkeySettingsFile : public ::testing::Test {
protected:
    test::TempBaseDir base_;
};

TEST_F(HotkeySettingsFile, NoFileLoadsTheDefaults) {
    // Nothing has been written yet, so each key falls back to its default.
    EXPECT_EQ(load_hotkey_settings(), DEFAULTS());
    EXPECT_EQ(DEFAULTS(), (HotkeySettings{{"hotkey_overlay", "alt+d"}, {"hotkey_main", "alt+e"}, {"hotkey_reset", "f6"}}));
}

// Only a stored string replaces a default. Null, a number or false gives the default for that key
// alone, and false does not mean off, as the empty string does. A file whose top level is an array
// gives the defaults for all three.
TEST_F(HotkeySettingsFile, StoredValuesKeyByKey) {
    const struct {
        const char* name;
        const char* file;
        HotkeySettings expected;
    } cases[] = {
        {"empty text is off", "{\"hotkey_reset\": \"\"}",
         {{"hotkey_overlay", "alt+d"}, {"hotkey_main", "alt+e"}, {"hotkey_reset", ""}}},
        {"null is the default", "{\"hotkey_reset\": null}", DEFAULTS()},
        {"stored strings as they are", "{\"hotkey_main\": \"Ctrl + M\", \"hotkey_overlay\": \"nonsense\"}",
         {{"hotkey_overlay", "nonsense"}, {"hotkey_main", "Ctrl + M"}, {"hotkey_reset", "f6"}}},
        {"a value of another type is the default", "{\"hotkey_overlay\": 5, \"hotkey_main\": false}", DEFAULTS()},
        {"unreadable file", "[1, 2]", DEFAULTS()},
    };
    for (const auto& c : cases) {
        // Written anew for each case, so the load that follows has to pick up the current content.
        base_.write("settings.json", c.file);
        EXPECT_EQ(load_hotkey_settings(), c.expected) << c.name;
    }
}

TEST_F(HotkeySettingsFile, SavingKeepsOtherKeysAndOrder) {
    base_.write("settings.json", "{\"device_id\": \"x\", \"hotkey_main\": \"alt+e\", \"locale\": \"en\"}");
    save_hotkey_settings({{"hotkey_overlay", "ctrl+o"}, {"hotkey_main", ""}, {"hotkey_reset", "shift+f5"}});
    // The key already present keeps its place between device_id and locale, and the two new ones
    // go to the end. A hotkey that is off is stored as an empty string; leaving it out would bring
    // back its default on the next load.
    EXPECT_EQ(test::settings_bytes(),
              "{\n    \"device_id\": \"x\",\n    \"hotkey_main\": \"\",\n    \"locale\": \"en\",\n"
              "    \"hotkey_overlay\": \"ctrl+o\",\n    \"hotkey_reset\": \"shift+f5\"\n}");
    // Reads the saved file back: main stays empty and does not return to alt+e.
    EXPECT_EQ(load_hotkey_settings(),
              (HotkeySettings{{"hotkey_overlay", "ctrl+o"}, {"hotkey_main", ""}, {"hotkey_reset", "shift+f5"}}));
}

}  // namespace
}  // namespace vyx
