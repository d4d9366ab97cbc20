/*
 * Clicks at a screen position by way of the X server. The constructor looks up two XTest functions
 * at run time and opens its own display connection; what can't be had stays null, which ready()
 * reports.
 */
#include "x11_input.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace vyx::test {

struct SyntheticMouse::State {
    void* library = nullptr;
    int (*motion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*button)(Display*, unsigned int, int, unsigned long) = nullptr;
    Display* display = nullptr;
};

SyntheticMouse::SyntheticMouse() : state_(new State) {
    state_->library = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (state_->library != nullptr) {
        state_->motion = reinterpret_cast<int (*)(Display*, int, int, int, unsigned long)>(
            ::dlsym(state_->library, "XTestFakeMotionEvent"));
        state_->button = reinterpret_cast<int (*)(Display*, unsigned int, int, unsigned long)>(
            ::dlsym(state_->library, "XTestFakeButtonEvent"));
    }
    state_->display = XOpenDisplay(nullptr);
}

SyntheticMouse::~SyntheticMouse() {
    // Closed before the library is unloaded, since libXtst may have hooked its own code into the
    // display's closing.
    if (state_->display != nullptr) XCloseDisplay(state_->display);
    if (state_->library != nullptr) ::dlclose(state_->library);
    delete state_;
}

bool SyntheticMouse::ready() const {
    return state_->motion != nullptr && state_->button != nullptr && state_->display != nullptr;
}

// Call only when ready() is true, as the pointers aren't checked here. Screen -1 means the
// pointer's current screen, and XSync waits until the server has processed the events.
void SyntheticMouse::click(int x, int y) {
    state_->motion(state_->display, -1, x, y, 0);
    state_->button(state_->display, 1, True, 0);
    state_->button(state_->display, 1, False, 0);
    XSync(state_->display, False);
}

}  // namespace vyx::test
