/*
 * Operates another program's windows through a separate X connection, and records a folder's
 * contents for comparison. The constructor loads XTest and then connects. If either step fails it
 * stores the reason and leaves the connection null, which the window methods check before using X.
 * A caller waits for a window by title and passes the returned id on to have a key typed into it.
 * The folder snapshot is independent of X and returns a map, so two runs can be compared with ==.
 */
#include "announcement_gate_helpers.h"

#include <dlfcn.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace vyx::test {

namespace {

std::string title_of(Display* display, Window window) {
    // _NET_WM_NAME (UTF-8) first, as Qt sets both.
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The request also succeeds when the property is absent, so the data pointer and the title's
    // length decide whether to fall back to WM_NAME. The limit of 1024 counts 32-bit units, or
    // 4096 bytes.
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        std::string title(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        std::string title(name);
        XFree(name);
        return title;
    }
    return {};
}

// A window destroyed in the meantime counts as not viewable: the attribute request fails and
// returns 0.
bool is_viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Xlib's default handler ends the process on an error, and a window can vanish between being
// listed and being queried. The replacement applies to every X connection in the process.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XKeyboard::XKeyboard(const std::string& display) {
    XSetErrorHandler(&ignore_errors);
    xtest_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xtest_ != nullptr) {
        fake_key_ = reinterpret_cast<int (*)(Display*, unsigned int, int, unsigned long)>(
            ::dlsym(xtest_, "XTestFakeKeyEvent"));
    }
    // A failed dlopen also leaves the pointer null, so this one check covers a missing library and
    // a missing symbol.
    if (fake_key_ == nullptr) {
        unavailable_ = "libXtst (XTest) is not installed (scripts/deps.sh installs libxtst-dev)";
        return;
    }
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) unavailable_ = "cannot connect to the X server " + display;
}

XKeyboard::~XKeyboard() {
    // The connection closes first because libXtst hooks its own cleanup into it, and that code
    // must still be loaded.
    if (display_ != nullptr) XCloseDisplay(display_);
    if (xtest_ != nullptr) ::dlclose(xtest_);
}

// Looks only at direct children of the root window, again every 50 ms. A timeout of zero returns 0
// without looking.
unsigned long XKeyboard::wait_for_window(const std::string& title, std::chrono::milliseconds timeout) {
    if (display_ == nullptr) return 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
            Window found = 0;
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                if (is_viewable(display_, children[i]) && title_of(display_, children[i]) == title) found = children[i];
            }
            if (children != nullptr) XFree(children);
            if (found != 0) return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// XTest keys go to whatever has the focus, so the window is focused first, and X refuses focus to
// one that is not viewable. No modifiers are pressed, so a shifted symbol would arrive unshifted.
// True means the key was sent, not that the program acted on it.
bool XKeyboard::type_key(unsigned long window, unsigned long keysym) {
    if (display_ == nullptr || !is_viewable(display_, window)) return false;
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
    // Let the program take the focus in before the key arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const unsigned int code = XKeysymToKeycode(display_, keysym);
    if (code == 0) return false;
    fake_key_(display_, code, True, 0);
    fake_key_(display_, code, False, 0);
    XSync(display_, False);
    return true;
}

bool XKeyboard::viewable(unsigned long window) { return display_ != nullptr && is_viewable(display_, window); }

// A root that cannot be opened gives an empty map.
std::map<std::string, std::string> folder_snapshot(const std::filesystem::path& root,
                                                   const std::vector<std::string>& skip) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path relative = it->path().lexically_relative(root);
        // Only the first path component is compared: "logs" leaves out logs/a.txt but not
        // data/logs.
        if (std::find(skip.begin(), skip.end(), relative.begin()->string()) != skip.end()) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        // Tested before is_directory(), which follows links and would record a link to a folder as
        // "dir".
        if (it->is_symlink()) {
            files[relative.string()] = "link";
            it.disable_recursion_pending();
        } else if (it->is_directory()) {
            files[relative.string()] = "dir";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            // A file holding abc becomes "3:abc" and an empty one "0:". The leading digit keeps
            // file entries distinct from "dir" and "link".
            files[relative.string()] = std::to_string(it->file_size()) + ":" + bytes.str();
        }
    }
    return files;
}

}  // namespace vyx::test
