#pragma once
// The user-interface locale: the current code, its switch (stored in the
// settings file), text lookup and the locale-change callbacks.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vyx {

// The current locale code: "zh_TW" (default), "zh_CN" or "en". Reads one
// atomic value; any thread; never fails. The view lives for the whole run.
std::string_view get_locale();

// At start, on the GUI thread: builds the translation table and adopts the
// stored locale when it is one of the three. Stores nothing, calls no
// callback.
void init_locale();

// GUI thread. An unknown code changes nothing. A known one (the current one
// included) becomes current, is stored, and every callback runs once in
// registration order; a failing callback prints "[i18n] callback error: "
// with its reason and the next one runs.
void set_locale(std::string_view locale);

// "zh_TW" -> "zh_CN" -> "en" -> "zh_TW", through set_locale.
void toggle_locale();

// The text of key in the current locale, or the key itself when the table
// lacks it. Named fields ({count}, {path}...) come back unfilled. Any thread.
std::string t(std::string_view key);

using LocaleCallback = std::function<void()>;
// Identifies one registration; 0 is never issued.
using LocaleCallbackToken = uint64_t;

// GUI thread. Appends a callback; each registration (even of the same
// callable) gets its own token and runs once per change. A callback removed
// during a notification does not run later in it; one added does not run in
// it.
LocaleCallbackToken on_locale_change(LocaleCallback callback);
// GUI thread. Removes exactly that registration; an unknown token is ignored.
void off_locale_change(LocaleCallbackToken token);

// Holds one registration and removes it when destroyed (windows that close).
class LocaleChangeSubscription {
public:
    LocaleChangeSubscription() = default;
    explicit LocaleChangeSubscription(LocaleCallback callback) : token_(on_locale_change(std::move(callback))) {}
    ~LocaleChangeSubscription() { reset(); }
    LocaleChangeSubscription(LocaleChangeSubscription&& other) noexcept : token_(other.token_) { other.token_ = 0; }
    LocaleChangeSubscription& operator=(LocaleChangeSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            token_ = other.token_;
            other.token_ = 0;
        }
        return *this;
    }
    LocaleChangeSubscription(const LocaleChangeSubscription&) = delete;
    LocaleChangeSubscription& operator=(const LocaleChangeSubscription&) = delete;

    void reset() {
        if (token_ != 0) off_locale_change(token_);
        token_ = 0;
    }

private:
    LocaleCallbackToken token_ = 0;
};

}  // namespace vyx
