/*
 * Keeps the current interface locale as an index into kCycle and resolves text keys against the
 * tables of LOCALES(). init_locale adopts the stored choice at start; later changes go through
 * set_locale, which switches the index, saves the code and then runs the registered callbacks.
 * Text lookup touches just the atomic index and the constant tables, so it works on any thread,
 * while the callback list has no lock and belongs to the GUI thread.
 */
#include "engine/settings/i18n.h"

#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include "engine/base/console.h"
#include "engine/settings/locales.h"
#include "engine/settings/settings.h"

namespace vyx {

namespace {

// The cycle order of toggle_locale; also the codes LOCALES knows.
constexpr std::string_view kCycle[] = {"zh_TW", "zh_CN", "en"};
constexpr int kCycleSize = static_cast<int>(std::size(kCycle));

// Index into kCycle; the GUI thread replaces it whole, any thread reads it.
std::atomic<int> g_current{0};

int index_of(std::string_view code) {
    for (int i = 0; i < kCycleSize; ++i) {
        if (kCycle[i] == code) return i;
    }
    return -1;
}

struct Registration {
    LocaleCallbackToken token = 0;
    LocaleCallback callback;
};

// GUI thread only.
std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}
LocaleCallbackToken g_next_token = 1;

// Works from a copy of the tokens and looks each one up again, because callbacks may register or
// remove others and so reallocate the list. New registrations are not in the copy; removed ones
// are no longer found.
void notify() {
    std::vector<LocaleCallbackToken> tokens;
    for (const Registration& r : registrations()) tokens.push_back(r.token);
    for (LocaleCallbackToken token : tokens) {
        LocaleCallback callback;
        for (const Registration& r : registrations()) {
            if (r.token == token) {
                // Called through a copy, so a callback that removes its own registration does not
                // destroy the function while it runs.
                callback = r.callback;
                break;
            }
        }
        if (!callback) continue;  // removed by an earlier callback
        try {
            callback();
        } catch (const std::exception& e) {
            console_line(std::string("[i18n] callback error: ") + e.what());
        } catch (...) {
            console_line("[i18n] callback error: unknown error");
        }
    }
}

}  // namespace

// Needs no range check: both places that store an index refuse a negative one first.
std::string_view get_locale() { return kCycle[g_current.load(std::memory_order_acquire)]; }

void init_locale() {
    (void)LOCALES();
    const int stored = index_of(read_locale());
    if (stored >= 0 && LOCALES().contains(kCycle[stored])) g_current.store(stored, std::memory_order_release);
}

void set_locale(std::string_view locale) {
    const int index = index_of(locale);
    if (index < 0 || !LOCALES().contains(locale)) return;
    // The index changes before the callbacks run, so a t() call inside one already returns the new
    // language.
    g_current.store(index, std::memory_order_release);
    save_locale(kCycle[index]);
    notify();
}

void toggle_locale() {
    const int index = g_current.load(std::memory_order_acquire);
    // Wraps at the end: from "en", index 2, (2 + 1) % 3 gives 0, "zh_TW".
    set_locale(kCycle[(index + 1) % kCycleSize]);
}

std::string t(std::string_view key) {
    const LocaleTexts* texts = LOCALES().find(get_locale());
    if (texts != nullptr) {
        if (const std::string* text = texts->find(key)) return *text;
    }
    return std::string(key);
}

LocaleCallbackToken on_locale_change(LocaleCallback callback) {
    const LocaleCallbackToken token = g_next_token++;
    registrations().push_back(Registration{token, std::move(callback)});
    return token;
}

void off_locale_change(LocaleCallbackToken token) {
    auto& list = registrations();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->token == token) {
            list.erase(it);
            return;
        }
    }
}

}  // namespace vyx
