#pragma once
// Which key of the keyboard types a character, as the key strings of the
// hotkeys need it. A fixed US layout: the strings name keys, and the layout
// the user types with is not something the hotkey thread can see reliably.
namespace vyx::platform {

// The Windows virtual-key code of the key that types `character` in the low
// byte, and the shift state it needs in the high byte (1 Shift, 2 Ctrl,
// 4 Alt); -1 when the layout cannot type it. Any thread.
int key_scan_us(char32_t character);

}  // namespace vyx::platform
