/*
 * Uploads the whole gacha record set after a delay, on a detached timer thread instead of the
 * caller's. Consent is read when a timer is armed, while the records and the show-name option are
 * read when it fires. Each timer holds the shared Context and not the GachaAutoUpload, so an
 * upload already under way can finish after its owner is destroyed.
 */
#include "gui_qt/menu/gacha_auto_upload.h"

#include <chrono>
#include <thread>

#include "engine/base/console.h"
#include "engine/gacha/gacha_store.h"
#include "engine/online/identity_store.h"
#include "engine/online/upload_client.h"
#include "engine/settings/settings.h"

namespace vyx {

// The thread keeps its own reference, so dropping the returned pointer does not stop the timer;
// only cancel() does. The action runs on that thread.
std::shared_ptr<OneShotTimer> OneShotTimer::start(double seconds, std::function<void()> action) {
    auto timer = std::make_shared<OneShotTimer>();
    std::thread([timer, seconds, action = std::move(action)] {
        {
            std::unique_lock lock(timer->_lock);
            const auto delay = std::chrono::duration<double>(seconds);
            // Testing the flag in the wait covers spurious wake-ups and a cancel that came before
            // the wait began. True means cancelled, false means the delay ran out.
            if (timer->_wake.wait_for(lock, delay, [&] { return timer->_cancelled; })) return;
            // Set under the lock, so a cancel either stops the action or finds it fired. The lock
            // is released before the action runs, so a long upload does not block cancel() or
            // fired().
            timer->_fired = true;
        }
        // An exception leaving a thread's function would terminate the process.
        try {
            action();
        } catch (const std::exception& error) {
            console_line(std::string("[gacha-upload] timer error: ") + error.what());
        } catch (...) {
            console_line("[gacha-upload] timer error: unknown error");
        }
    }).detach();
    return timer;
}

// Does not wait: once the timer has fired, the action may still be running when this returns.
void OneShotTimer::cancel() {
    {
        std::lock_guard lock(_lock);
        if (_fired) return;
        _cancelled = true;
    }
    _wake.notify_all();
}

bool OneShotTimer::fired() const {
    std::lock_guard lock(_lock);
    return _fired;
}

bool gacha_upload_consent_given() {
    const json::Value value = read_setting("gacha_upload_consent", false);
    // A stored value that is not a boolean counts as no consent.
    return value.as_bool() != nullptr && *value.as_bool();
}

struct GachaAutoUpload::Context {
    Snapshot snapshot;
    bool has_identity = false;
    UploadIdentity identity;  // show_discord_name is read at each upload
    std::function<bool()> consent;
    Uploader upload;
    double debounce_seconds = GACHA_DEBOUNCE_SECONDS;
    double startup_seconds = GACHA_STARTUP_SECONDS;
};

GachaAutoUpload::GachaAutoUpload(Parts parts) {
    auto context = std::make_shared<Context>();
    context->snapshot = std::move(parts.snapshot);
    if (parts.identity != nullptr) {
        // The record never changes after start-up: its values are copied once.
        context->has_identity = true;
        context->identity.device_id = parts.identity->device_id();
        context->identity.analytics_token = parts.identity->analytics_token();
        context->identity.discord_id = parts.identity->discord_id();
        context->identity.discord_name = parts.identity->discord_name();
    }
    context->consent = parts.consent ? std::move(parts.consent) : std::function<bool()>(&gacha_upload_consent_given);
    context->upload = parts.upload ? std::move(parts.upload)
                                   : Uploader([](std::vector<json::Value> records, const UploadIdentity& identity) {
                                         (void)upload_gacha_records_background(std::move(records), identity);
                                     });
    context->debounce_seconds = parts.debounce_seconds;
    context->startup_seconds = parts.startup_seconds;
    _context = std::move(context);
}

// The two empty braces select the default consent check and uploader. The store is captured by
// reference, so it must outlive any upload still running, even past this object.
GachaAutoUpload::GachaAutoUpload(const GachaStore& store, const IdentityStore* identity)
    : GachaAutoUpload(Parts{[&store] { return gacha_record_values(store); }, identity, {}, {}, GACHA_DEBOUNCE_SECONDS,
                            GACHA_STARTUP_SECONDS}) {}

GachaAutoUpload::~GachaAutoUpload() {
    if (_debounce) _debounce->cancel();
    if (_startup) _startup->cancel();
}

// Each event replaces the pending timer: with a 3 s delay, events at 0, 1 and 2 s give one upload
// at 5 s.
void GachaAutoUpload::_on_gacha_for_upload() {
    if (!_context->consent()) return;
    if (_debounce) _debounce->cancel();
    _debounce = OneShotTimer::start(_context->debounce_seconds, [context = _context] { _upload(*context); });
}

void GachaAutoUpload::_try_startup_gacha_upload() {
    if (!_context->consent()) return;
    // This snapshot only tests for records; _upload takes a fresh one, so records added during the
    // delay are sent too.
    if (!_context->snapshot || _context->snapshot().empty()) return;
    _startup = OneShotTimer::start(_context->startup_seconds, [context = _context] { _upload(*context); });
}

void GachaAutoUpload::_do_gacha_upload() { _upload(*_context); }

void GachaAutoUpload::_upload(const Context& context) {
    if (!context.has_identity || !context.snapshot) return;
    UploadIdentity identity = context.identity;
    const json::Value show = read_setting("show_discord_name", false);
    identity.show_discord_name = show.as_bool() != nullptr && *show.as_bool();
    context.upload(context.snapshot(), identity);
}

}  // namespace vyx
