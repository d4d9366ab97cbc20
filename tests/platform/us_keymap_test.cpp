/*
 * Holds key_scan_us to exact values for chosen characters, then to the whole printable ASCII
 * range. The first test pins key codes, modifier bits and the -1 given for characters without a
 * key; the second only asks that nothing from space to tilde gives -1.
 */
#include "platform/keymap.h"

#include <gtest/gtest.h>

namespace vyx::platform {
namespace {

TEST(UsKeymap, CharactersToKeysAndShiftStates) {
    // The low byte is the key code and the bits above it are modifiers: 0x100 for shift, 0x200 for
    // control. So 'D' is the key of 'd' with 0x100 added, and U+0001 is the A key with control.
    const struct {
        char32_t character;
        int expected;
    } cases[] = {
        {U'd', 0x44},         {U'a', 0x41},          {U'z', 0x5A},          {U'D', 0x100 | 0x44},
        {U'0', 0x30},         {U'9', 0x39},          {U'!', 0x100 | 0x31},  {U')', 0x100 | 0x30},
        {U'@', 0x100 | 0x32}, {U'^', 0x100 | 0x36},  {U' ', 0x20},          {U';', 0xBA},
        {U':', 0x100 | 0xBA}, {U'=', 0xBB},          {U'+', 0x100 | 0xBB},  {U',', 0xBC},
        {U'<', 0x100 | 0xBC}, {U'-', 0xBD},          {U'_', 0x100 | 0xBD},  {U'.', 0xBE},
        {U'/', 0xBF},         {U'?', 0x100 | 0xBF},  {U'`', 0xC0},          {U'~', 0x100 | 0xC0},
        {U'[', 0xDB},         {U'{', 0x100 | 0xDB},  {U'\\', 0xDC},         {U'|', 0x100 | 0xDC},
        {U']', 0xDD},         {U'\'', 0xDE},         {U'"', 0x100 | 0xDE},  {U'\t', 0x09},
        {U'\b', 0x08},        {U'\x1b', 0x1B},       {U'\x01', 0x200 | 0x41},
        // Not on a US keyboard.
        {U'é', -1},           {U'中', -1},           {U'€', -1},            {U'\x7f', -1},
        {U'\0', -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_scan_us(c.character), c.expected) << "U+" << std::hex << static_cast<unsigned>(c.character);
    }
}

TEST(UsKeymap, EveryPrintableAsciiCharacterIsTypeable) {
    for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_NE(key_scan_us(c), -1) << static_cast<char>(c);
}

}  // namespace
}  // namespace vyx::platform
