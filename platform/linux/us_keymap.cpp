/*
 * Finds the key and modifiers that type a character on a US keyboard. The result holds the key
 * code in the low byte and the modifiers above it, or is -1 when no key fits. Ranges and tables
 * are tried first, then single control characters, and the general Ctrl rule comes last.
 */
#include "platform/keymap.h"

namespace vyx::platform {

namespace {

// Both flags lie above the low byte, so they combine with a key code without touching it: A is
// 0x100 | 0x41 = 0x141.
constexpr int kShift = 0x100;
constexpr int kCtrl = 0x200;

struct Punctuation {
    char plain;
    char shifted;
    int key_code;
};

// The US keys that are neither letters nor digits, with their OEM codes.
constexpr Punctuation kPunctuation[] = {
    {';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD},
    {'.', '>', 0xBE}, {'/', '?', 0xBF}, {'`', '~', 0xC0}, {'[', '{', 0xDB},
    {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE},
};

// Shifted digits: the character typed by Shift with 0..9.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

int key_scan_us(char32_t character) {
    if (character >= U'a' && character <= U'z') return 0x41 + static_cast<int>(character - U'a');
    if (character >= U'A' && character <= U'Z') return kShift | (0x41 + static_cast<int>(character - U'A'));
    if (character >= U'0' && character <= U'9') return 0x30 + static_cast<int>(character - U'0');
    // The index in the string is the digit itself: % stands at 5 and gives 0x135.
    for (int digit = 0; digit < 10; ++digit) {
        if (character == static_cast<char32_t>(kShiftedDigits[digit])) return kShift | (0x30 + digit);
    }
    for (const Punctuation& key : kPunctuation) {
        if (character == static_cast<char32_t>(key.plain)) return key.key_code;
        if (character == static_cast<char32_t>(key.shifted)) return kShift | key.key_code;
    }
    // Backspace, tab, return and line feed also lie within 1 to 26, so they must be handled before
    // the Ctrl rule; otherwise backspace would come out as Ctrl with H, 0x248.
    switch (character) {
        case U' ': return 0x20;
        case U'\b': return 0x08;
        case U'\t': return 0x09;
        case U'\r': return 0x0D;
        case U'\n': return kCtrl | 0x0D;
        case U'\x1b': return 0x1B;
        default: break;
    }
    // Ctrl with a letter types the control characters 1..26.
    if (character >= 1 && character <= 26) return kCtrl | (0x40 + static_cast<int>(character));
    return -1;
}

}  // namespace vyx::platform
