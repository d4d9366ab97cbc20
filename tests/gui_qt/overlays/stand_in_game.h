#pragma once
// The stand-in game of the X11 test: this test program started again under
// the image name HTGame.exe. It maps one plain window with its pid in
// _NET_WM_PID, prints "ready" once the window is mapped, then one line
// "press X Y" (root coordinates) per mouse button press the window gets,
// until it is killed.
namespace vyx::test {

// argv: HTGame.exe --stand-in-game LEFT TOP WIDTH HEIGHT; DISPLAY names the
// server. Returns 2 when the display cannot be opened.
int run_stand_in_game(int argc, char** argv);

// In the X11 test's child process (its marker variable set): registers the
// tests that run on the xcb platform; elsewhere registers nothing.
void register_x11_child_tests();

}  // namespace vyx::test
