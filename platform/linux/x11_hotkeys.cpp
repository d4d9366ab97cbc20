// Global hotkeys on X11: the hotkey thread opens its own connection, grabs
// each combination on the root window (once per Caps Lock / Num Lock state,
// since X matches modifiers exactly), and polls the connection together with
// an eventfd through which another thread asks it to stop.
#include "platform/hotkeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vyx::platform {

namespace {

// X reports a refused grab asynchronously and through one process-wide error
// handler. Ours traps errors of the connection owned by the calling hotkey
// thread and hands every other one to the handler that was there before.
thread_local Display* t_own_display = nullptr;
// Xlib calls the handler on the thread that reads the error off the connection, so grab() can
// clear this, sync and read it back without a lock.
thread_local int t_last_error = 0;
XErrorHandler g_previous_handler = nullptr;
std::once_flag g_handler_once;

// Keeps just the latest error code, which is enough because grab() asks only whether any request
// failed. Xlib ignores the returned value.
int trap_error(Display* display, XErrorEvent* event) {
    if (display == t_own_display) {
        t_last_error = event->error_code;
        return 0;
    }
    return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

// The unshifted key symbol of a Windows virtual-key code.
KeySym key_symbol(unsigned key_code) {
    // Letters map to the lowercase symbols, as in 0x43 giving XK_a + 2, which is XK_c. The
    // function key range ends at 0x87, which gives XK_F1 + 23, or XK_F24.
    if (key_code >= 0x41 && key_code <= 0x5A) return XK_a + (key_code - 0x41);
    if (key_code >= 0x30 && key_code <= 0x39) return XK_0 + (key_code - 0x30);
    if (key_code >= 0x70 && key_code <= 0x87) return XK_F1 + (key_code - 0x70);
    switch (key_code) {
        case 0x08: return XK_BackSpace;
        case 0x09: return XK_Tab;
        case 0x0D: return XK_Return;
        case 0x1B: return XK_Escape;
        case 0x20: return XK_space;
        case 0x21: return XK_Prior;
        case 0x22: return XK_Next;
        case 0x23: return XK_End;
        case 0x24: return XK_Home;
        case 0x25: return XK_Left;
        case 0x26: return XK_Up;
        case 0x27: return XK_Right;
        case 0x28: return XK_Down;
        case 0x2D: return XK_Insert;
        case 0x2E: return XK_Delete;
        case 0xBA: return XK_semicolon;
        case 0xBB: return XK_equal;
        case 0xBC: return XK_comma;
        case 0xBD: return XK_minus;
        case 0xBE: return XK_period;
        case 0xBF: return XK_slash;
        case 0xC0: return XK_grave;
        case 0xDB: return XK_bracketleft;
        case 0xDC: return XK_backslash;
        case 0xDD: return XK_bracketright;
        case 0xDE: return XK_apostrophe;
        default: return NoSymbol;
    }
}

// Flag bits other than these three are dropped and do not make a grab fail. Alt is taken to be
// Mod1.
unsigned x_modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & kHotkeyAlt) mask |= Mod1Mask;
    if (modifiers & kHotkeyCtrl) mask |= ControlMask;
    if (modifiers & kHotkeyShift) mask |= ShiftMask;
    return mask;
}

// Must cover each bit x_modifiers() can set, or run() would never match a grab that uses it. Lock
// bits stay out: a press with ControlMask | LockMask is reduced to ControlMask and equals the
// stored mask.
constexpr unsigned kMatchedModifiers = Mod1Mask | ControlMask | ShiftMask;

// The map has eight rows of max_keypermod key codes, and the row number is the modifier's bit
// number. Num Lock found in row 4 gives 1 << 4 = 16, which is Mod2Mask. The result is 0 when the
// key is bound to no modifier.
unsigned num_lock_mask(Display* display) {
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    // Unused slots of the map hold 0, so searching for key code 0 would report an unrelated
    // modifier.
    if (num_lock == 0) return 0;
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) return 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) {
                mask = 1u << modifier;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// open(), grab(), run() and release_all() belong on one thread, because the trapped errors are
// tied to the thread that called open(). request_stop() is the call meant for another thread.
class X11HotkeySession final : public HotkeySession {
public:
    // The eventfd exists before open(), so a stop requested early stays pending and ends run() at
    // its first poll. Non-blocking mode keeps request_stop() from hanging on a full counter.
    X11HotkeySession() : stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~X11HotkeySession() override {
        close_display();
        if (stop_fd_ >= 0) ::close(stop_fd_);
    }

    bool open() override {
        if (stop_fd_ < 0) return false;
        // Installing the handler twice would return trap_error itself as the previous one, and a
        // foreign error would then recurse without end.
        std::call_once(g_handler_once, [] { g_previous_handler = XSetErrorHandler(&trap_error); });
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return false;
        t_own_display = display_;
        root_ = DefaultRootWindow(display_);
        // Read once per connection, so ungrab() names the same combinations that grab() requested.
        num_lock_ = num_lock_mask(display_);
        return true;
    }

    bool grab(int id, unsigned modifiers, unsigned key_code) override {
        if (display_ == nullptr) return false;
        const KeySym symbol = key_symbol(key_code);
        if (symbol == NoSymbol) return false;
        const KeyCode key = XKeysymToKeycode(display_, symbol);
        if (key == 0) return false;
        const unsigned mask = x_modifiers(modifiers);
        // X lets the same client grab a combination again without an error, so a duplicate has to
        // be refused here. Otherwise run() would report only the first id.
        for (const Grab& held : grabs_) {
            if (held.key == key && held.mask == mask) return false;
        }
        t_last_error = 0;
        for (unsigned lock : lock_variants()) {
            XGrabKey(display_, key, mask | lock, root_, False, GrabModeAsync, GrabModeAsync);
        }
        // XGrabKey only queues a request. The sync waits until the server has handled them all, so
        // a refusal has reached trap_error before the check below.
        XSync(display_, False);
        if (t_last_error != 0) {
            // Some lock variants may have been granted while another was refused. Releasing all of
            // them leaves no half-registered hotkey, and ungrabbing one that was not held is
            // harmless.
            ungrab(key, mask);
            t_last_error = 0;
            return false;
        }
        grabs_.push_back(Grab{id, key, mask});
        return true;
    }

    // Blocks until a stop request or a broken connection, and calls on_press on this same thread,
    // so a slow callback delays later hotkeys and the stop.
    void run(const std::function<void(int id)>& on_press) override {
        if (display_ == nullptr) return;
        for (;;) {
            // Xlib may already hold events read along with a reply: drain
            // them before sleeping on the socket.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != KeyPress) continue;
                const unsigned mask = event.xkey.state & kMatchedModifiers;
                for (const Grab& held : grabs_) {
                    if (held.key == event.xkey.keycode && held.mask == mask) {
                        on_press(held.id);
                        break;
                    }
                }
            }
            pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The eventfd is never read, so a stop is permanent for the session: calling run()
            // again handles the waiting events and returns.
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        }
    }

    // Afterwards display_ is null, so further grab() and run() calls return at once and a second
    // release does nothing.
    void release_all() override {
        if (display_ == nullptr) return;
        for (const Grab& held : grabs_) ungrab(held.key, held.mask);
        grabs_.clear();
        XSync(display_, False);
        close_display();
    }

    // Touches only the descriptor, which is const and open until the destructor, and leaves the
    // Xlib connection to its own thread.
    void request_stop() override {
        if (stop_fd_ < 0) return;
        const uint64_t one = 1;
        // The counter only grows; a full counter is still readable.
        (void)!::write(stop_fd_, &one, sizeof one);
    }

private:
    struct Grab {
        int id = 0;
        KeyCode key = 0;
        unsigned mask = 0;
    };

    // With Num Lock on Mod2 (16) and LockMask being 2, the variants are 0, 2, 16 and 18. Without a
    // separate Num Lock bit the first two suffice.
    std::vector<unsigned> lock_variants() const {
        std::vector<unsigned> variants = {0, LockMask};
        if (num_lock_ != 0 && num_lock_ != LockMask) {
            variants.push_back(num_lock_);
            variants.push_back(num_lock_ | LockMask);
        }
        return variants;
    }

    void ungrab(KeyCode key, unsigned mask) {
        for (unsigned lock : lock_variants()) XUngrabKey(display_, key, mask | lock, root_);
    }

    // Nulling display_ lets the destructor run this after release_all() without closing the
    // connection twice.
    void close_display() {
        if (display_ == nullptr) return;
        if (t_own_display == display_) t_own_display = nullptr;
        XCloseDisplay(display_);
        display_ = nullptr;
    }

    const int stop_fd_;
    Display* display_ = nullptr;
    Window root_ = 0;
    unsigned num_lock_ = 0;
    std::vector<Grab> grabs_;
};

class X11HotkeyPlatform final : public HotkeyPlatform {
public:
    std::unique_ptr<HotkeySession> make_session() override { return std::make_unique<X11HotkeySession>(); }
};

}  // namespace

std::shared_ptr<HotkeyPlatform> system_hotkey_platform() { return std::make_shared<X11HotkeyPlatform>(); }

}  // namespace vyx::platform
