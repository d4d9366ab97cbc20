/*
 * Opens one X window placed by the command line, labels it with the process id, and turns its
 * events into lines on standard output that another process can wait on and read.
 */
#include "stand_in_game.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vyx::test {

int run_stand_in_game(int argc, char** argv) {
    // argv[2] to argv[5] are read below, hence at least six entries.
    if (argc < 6) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), std::atoi(argv[2]), std::atoi(argv[3]),
                            static_cast<unsigned>(std::atoi(argv[4])), static_cast<unsigned>(std::atoi(argv[5])), 0,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    // Xlib takes 32-bit properties as longs.
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // Selected before mapping, so the MapNotify that prints "ready" cannot be missed.
    XSelectInput(display, window, ButtonPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            std::printf("ready\n");
            // Into a pipe stdout is fully buffered; without the flush the reader would keep
            // waiting for the line.
            std::fflush(stdout);
        } else if (event.type == ButtonPress) {
            std::printf("press %d %d\n", event.xbutton.x_root, event.xbutton.y_root);
            std::fflush(stdout);
        }
    }
}

}  // namespace vyx::test
