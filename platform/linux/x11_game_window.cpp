// The game window on X11. Spoken through XCB rather than Xlib: every error
// comes back with its own reply, so a window that vanishes during the walk
// costs nothing, and no process-wide Xlib error handler (which the hotkey
// thread relies on) is touched.
#include "platform/game_window.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/processes.h"

namespace vyx::platform {

namespace {

// Folds only the ASCII letters, whatever the locale. Other bytes, such as those of UTF-8 names,
// must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// xcb_connect returns an object even when it fails, and that one has to be disconnected too.
// Holding it in a unique_ptr covers the early returns of list_top_level_windows.
struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// XCB hands replies out as malloc'ed blocks.
template <typename T>
struct Reply {
    T* data = nullptr;
    Reply() = default;
    explicit Reply(T* reply) : data(reply) {}
    Reply(Reply&& other) noexcept : data(other.data) { other.data = nullptr; }
    // After the swap the old block belongs to the other object, whose destructor frees it.
    Reply& operator=(Reply&& other) noexcept {
        std::swap(data, other.data);
        return *this;
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { std::free(data); }
    T* operator->() const { return data; }
    explicit operator bool() const { return data != nullptr; }
};

// The reply of one request; the error block a failed request hands back
// instead is dropped.
template <typename T, typename Cookie>
Reply<T> take(T* (*reply_of)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* connection,
              Cookie cookie) {
    // A failed request leaves the reply null and fills the error. A broken connection can leave
    // both null, which free accepts, and the result then tests false.
    xcb_generic_error_t* error = nullptr;
    T* reply = reply_of(connection, cookie, &error);
    std::free(error);
    return Reply<T>(reply);
}

xcb_atom_t existing_atom(xcb_connection_t* connection, std::string_view name) {
    // The 1 asks for the atom only if it already exists. XCB_ATOM_NONE then means that nobody has
    // used the name on this server, so no window can carry such a property and callers skip the
    // request.
    const auto cookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.data());
    Reply<xcb_intern_atom_reply_t> reply = take(&xcb_intern_atom_reply, connection, cookie);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit items of a property of the given type; empty when it is absent.
std::vector<uint32_t> read_cardinals(xcb_connection_t* connection, xcb_get_property_cookie_t cookie,
                                     xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> reply = take(&xcb_get_property_reply, connection, cookie);
    // When the type differs, the server reports the actual type and sends no value, so type and
    // format are checked before the data is read as 32-bit items.
    if (!reply || reply->type != type || reply->format != 32) return {};
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.data));
    // The length is in bytes: a pid property of 4 bytes is one item, and frame extents of 16 bytes
    // are four.
    const int count = xcb_get_property_value_length(reply.data) / 4;
    // The items lie inside the reply, which is freed on return, so they are copied.
    return std::vector<uint32_t>(items, items + std::max(count, 0));
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                       xcb_atom_t type, uint32_t items) {
    // The first 0 keeps the property on the server after the read and the second starts at its
    // beginning. The length counts 32-bit units, which equals items here.
    return xcb_get_property(connection, 0, window, property, type, 0, items);
}

// Client lists hold a window per managed client; a generous bound.
constexpr uint32_t kMaxListedWindows = 1u << 16;

// Tries the window manager's stacking list, then its plain client list, and takes the first that
// is not empty. Without either, the direct children of the root serve, which the server lists
// bottom to top.
std::vector<xcb_window_t> stacking_order(xcb_connection_t* connection, xcb_window_t root) {
    for (std::string_view name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
        const xcb_atom_t atom = existing_atom(connection, name);
        if (atom == XCB_ATOM_NONE) continue;
        std::vector<uint32_t> listed =
            read_cardinals(connection, ask_property(connection, root, atom, XCB_ATOM_WINDOW, kMaxListedWindows),
                           XCB_ATOM_WINDOW);
        if (!listed.empty()) return {listed.begin(), listed.end()};
    }
    Reply<xcb_query_tree_reply_t> tree = take(&xcb_query_tree_reply, connection, xcb_query_tree(connection, root));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.data);
    // The children lie inside the reply as well and are copied before tree is destroyed.
    return {children, children + xcb_query_tree_children_length(tree.data)};
}

}  // namespace

std::optional<uint32_t> find_process_pid(std::string_view image_name, const std::filesystem::path& proc_root) {
    // read_processes goes by ascending pid, so among several processes of the same name the lowest
    // pid is returned.
    for (const ProcessEntry& entry : read_processes(proc_root)) {
        if (equals_ignoring_case(entry.image_name, image_name)) return entry.pid;
    }
    return std::nullopt;
}

// Relies on the order of the list: list_top_level_windows puts the topmost window first, so the
// first match is the one nearest the user. Both sides must exceed the minimum, which passes over
// small helper windows of the same process.
std::optional<WindowRect> pick_game_window(const std::vector<TopLevelWindow>& windows, uint32_t pid) {
    for (const TopLevelWindow& window : windows) {
        if (!window.visible || window.pid != pid) continue;
        // Widened before the subtraction, because the distance between two int edges may not fit
        // an int.
        const int64_t width = int64_t{window.rect.right} - window.rect.left;
        const int64_t height = int64_t{window.rect.bottom} - window.rect.top;
        if (width > kMinGameWindowSide && height > kMinGameWindowSide) return window.rect;
    }
    return std::nullopt;
}

std::vector<TopLevelWindow> list_top_level_windows() {
    // xcb_connect with a null name reads the same variable, so without it there is no display to
    // try.
    if (std::getenv("DISPLAY") == nullptr) return {};
    int screen_number = 0;
    Connection connection(xcb_connect(nullptr, &screen_number));
    if (!connection || xcb_connection_has_error(connection.get())) return {};
    xcb_connection_t* c = connection.get();

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The screen number comes from the display name: :0.1 gives 1 and moves one screen on. The
    // test of rem stops the walk if the server has fewer screens.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return {};
    const xcb_window_t root = screens.data->root;

    std::vector<xcb_window_t> order = stacking_order(c, root);
    // Both lists run bottom to top; the game window is looked for from the top.
    std::reverse(order.begin(), order.end());
    const xcb_atom_t pid_atom = existing_atom(c, "_NET_WM_PID");
    const xcb_atom_t extents_atom = existing_atom(c, "_NET_FRAME_EXTENTS");

    // All requests first, then the replies: one round trip for the lot.
    struct Pending {
        // Holds the cookies of one window. The entry at index i belongs to order[i], which the
        // reply loop relies on.
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t extents;
    };
    std::vector<Pending> pending;
    pending.reserve(order.size());
    for (xcb_window_t window : order) {
        Pending ask{};
        ask.attributes = xcb_get_window_attributes(c, window);
        ask.geometry = xcb_get_geometry(c, window);
        // The geometry gives a position relative to the parent, which may be a window manager's
        // frame. Translating the window's own 0,0 gives its place on the root instead, however
        // deeply it is nested.
        ask.origin = xcb_translate_coordinates(c, window, root, 0, 0);
        // A cookie not asked for stays zero and must not be waited on, so the reply loop repeats
        // these two conditions.
        if (pid_atom != XCB_ATOM_NONE) ask.pid = ask_property(c, window, pid_atom, XCB_ATOM_CARDINAL, 1);
        if (extents_atom != XCB_ATOM_NONE) ask.extents = ask_property(c, window, extents_atom, XCB_ATOM_CARDINAL, 4);
        pending.push_back(ask);
    }

    std::vector<TopLevelWindow> windows;
    windows.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const Pending& ask = pending[i];
        // Every reply of the window is taken before any is judged. Skipping a window sooner would
        // leave its remaining replies queued in the connection.
        Reply<xcb_get_window_attributes_reply_t> attributes = take(&xcb_get_window_attributes_reply, c, ask.attributes);
        Reply<xcb_get_geometry_reply_t> geometry = take(&xcb_get_geometry_reply, c, ask.geometry);
        Reply<xcb_translate_coordinates_reply_t> origin = take(&xcb_translate_coordinates_reply, c, ask.origin);
        std::vector<uint32_t> pid;
        std::vector<uint32_t> extents;
        if (pid_atom != XCB_ATOM_NONE) pid = read_cardinals(c, ask.pid, XCB_ATOM_CARDINAL);
        if (extents_atom != XCB_ATOM_NONE) extents = read_cardinals(c, ask.extents, XCB_ATOM_CARDINAL);
        // A window destroyed meanwhile answers with errors: leave it out.
        if (!attributes || !geometry || !origin) continue;

        TopLevelWindow entry;
        entry.window = order[i];
        if (!pid.empty()) entry.pid = pid.front();
        // Viewable also requires all ancestors to be mapped, so a window inside a hidden frame
        // does not count as visible.
        entry.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const int border = geometry->border_width;
        // Extents of the window manager's frame: left, right, top, bottom.
        const bool framed = extents.size() == 4;
        // The translated origin is the corner inside the border, so border and frame are added
        // outwards. A window at x 105, 800 wide, with no border and 5 of frame on each side, runs
        // from 105 - 5 = 100 to 105 + 800 + 5 = 910. Starting from int64_t keeps the sums in 64
        // bits, where extents of up to 32 bits cannot wrap.
        const int64_t left = int64_t{origin->dst_x} - border - (framed ? extents[0] : 0);
        const int64_t top = int64_t{origin->dst_y} - border - (framed ? extents[2] : 0);
        const int64_t right = int64_t{origin->dst_x} + geometry->width + border + (framed ? extents[1] : 0);
        const int64_t bottom = int64_t{origin->dst_y} + geometry->height + border + (framed ? extents[3] : 0);
        // Each edge is held within 2^30 of zero so that it fits an int. Two edges can still be
        // 2^31 apart, which is why pick_game_window subtracts in 64 bits.
        const auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
        entry.rect = {clamp(left), clamp(top), clamp(right), clamp(bottom)};
        windows.push_back(entry);
    }
    return windows;
}

std::optional<WindowRect> find_game_window_rect(std::string_view image_name, const std::filesystem::path& proc_root) {
    // An exception from the folder walk or an allocation ends as nullopt, so callers cannot tell
    // it from a game that is not running or has no suitable window.
    try {
        const std::optional<uint32_t> pid = find_process_pid(image_name, proc_root);
        if (!pid) return std::nullopt;
        // Processes and windows are read one after the other. If the game ends in between, no
        // window carries its pid and the result is nullopt.
        return pick_game_window(list_top_level_windows(), *pid);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace vyx::platform
