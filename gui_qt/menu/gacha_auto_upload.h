#pragma once
// The menu's automatic gacha upload: once the user has agreed to gacha
// uploads, the whole local gacha store goes to the statistics service 3 s
// after the last of a run of gacha events, and once 5 s after start when
// the store already holds records. It shows nothing; a failed upload is one
// console line and is not retried (the next event sends the whole store
// again).
//
// The menu calls _on_gacha_for_upload for each "gacha_event" and
// _try_startup_gacha_upload once at the end of its construction, both on
// the GUI thread, which alone touches the debounce timer. Each timer waits
// on a detached thread of its own and runs the upload there; waiting timers
// never hold up the end of the program.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/json/json.h"
#include "engine/online/upload_payload.h"

namespace vyx {

class GachaStore;
class IdentityStore;

// A one-shot timer whose action runs on its own detached thread unless it
// is cancelled first. Cancelling one that has fired, or whose action runs,
// changes nothing. An exception from the action is printed and ends only
// that thread.
class OneShotTimer {
public:
    static std::shared_ptr<OneShotTimer> start(double seconds, std::function<void()> action);

    void cancel();
    bool fired() const;

    OneShotTimer() = default;  // use start()

private:
    mutable std::mutex _lock;
    std::condition_variable _wake;
    bool _cancelled = false;
    bool _fired = false;
};

inline constexpr double GACHA_DEBOUNCE_SECONDS = 3.0;
inline constexpr double GACHA_STARTUP_SECONDS = 5.0;

// Whether "gacha_upload_consent" holds the JSON value true (a text such as
// "false", a number, absent or unreadable: no).
bool gacha_upload_consent_given();

class GachaAutoUpload {
public:
    using Snapshot = std::function<std::vector<json::Value>()>;
    using Uploader = std::function<void(std::vector<json::Value> records, const UploadIdentity& identity)>;

    struct Parts {
        // The store's records, sorted by time; called on the timer threads
        // (and once on the GUI thread at start-up).
        Snapshot snapshot;
        // The identity record; none: nothing is ever uploaded.
        const IdentityStore* identity = nullptr;
        // Empty: gacha_upload_consent_given.
        std::function<bool()> consent;
        // Empty: upload_gacha_records_background (nothing sent for no records).
        Uploader upload;
        double debounce_seconds = GACHA_DEBOUNCE_SECONDS;
        double startup_seconds = GACHA_STARTUP_SECONDS;
    };

    explicit GachaAutoUpload(Parts parts);
    // Over the core's store and the identity record, with the defaults.
    GachaAutoUpload(const GachaStore& store, const IdentityStore* identity);
    // Cancels the timers still waiting (uploads already running go on).
    ~GachaAutoUpload();
    GachaAutoUpload(const GachaAutoUpload&) = delete;
    GachaAutoUpload& operator=(const GachaAutoUpload&) = delete;

    // GUI thread, once per gacha event: with consent, (re)arms the debounce.
    void _on_gacha_for_upload();
    // GUI thread, once per run: with consent and records, one upload after
    // the start-up delay (not cancelled by gacha events).
    void _try_startup_gacha_upload();
    // A timer's action: the store, the identity and the show_discord_name
    // setting as they are now, handed to the uploader.
    void _do_gacha_upload();

    const std::shared_ptr<OneShotTimer>& _gacha_upload_timer() const { return _debounce; }

private:
    struct Context;
    static void _upload(const Context& context);

    std::shared_ptr<const Context> _context;
    std::shared_ptr<OneShotTimer> _debounce;
    std::shared_ptr<OneShotTimer> _startup;
};

}  // namespace vyx
