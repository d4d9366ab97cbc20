#pragma once
// The program's start-up and its one event loop: the application with its
// icon, style sheet, locale and fonts; the announcement (refusing it ends
// the program with code 0); the core, the bridge, the hidden main window,
// both overlays placed over the game window and the active one shown; the
// tray icon, the shared menu and the three global hotkeys; capture starts
// 100 ms into the loop. The process ends when the loop ends.
#include <QSystemTrayIcon>

namespace vyx {

class AppMenu;

// Runs the program; never returns. Ends the process with the loop's exit
// code after flushing stdout and stderr, abandoning background threads.
[[noreturn]] void main(int argc, char** argv);

// The tray icon's activation: a double click toggles the main window;
// every other reason does nothing.
void on_tray_activated(AppMenu& menu, QSystemTrayIcon::ActivationReason reason);

// The overlay hotkey: hides the active overlay when it is visible, else
// shows it and removes its window border.
void toggle_overlay(AppMenu& menu);

// Flushes stdout and stderr, then ends the process at once with code.
[[noreturn]] void end_process(int code);

}  // namespace vyx
