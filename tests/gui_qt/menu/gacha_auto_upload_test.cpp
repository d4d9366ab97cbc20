/*
 * Drives the automatic gacha upload through its injected parts: a snapshot of the records, an
 * identity, an uploader and two delays. An event or the program start arms a timer if consent is
 * given, and when the timer fires the records go to the uploader, usually a recorder that notes
 * the time and the contents. The checks are therefore mostly about timing, and each "nothing is
 * sent" case sleeps well past the delay it used. The last tests swap the recorder for the default
 * uploader and read the request that arrives at a local server.
 */
#include "gui_qt/menu/gacha_auto_upload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/gacha/gacha_store.h"
#include "engine/online/identity_store.h"
#include "engine/settings/settings.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every upload the automatic upload hands over, with its time.
class Recorder {
public:
    struct Upload {
        Clock::time_point at;
        std::vector<json::Value> records;
        UploadIdentity identity;
    };

    // The returned function holds a pointer to this recorder, so the recorder must outlive every
    // upload object that was given it.
    GachaAutoUpload::Uploader uploader() {
        return [this](std::vector<json::Value> records, const UploadIdentity& identity) {
            std::lock_guard lock(mutex_);
            // The identity arrives by reference and is copied into the entry, so it stays valid
            // after the call. The time is taken under the lock, which keeps the entries in time
            // order.
            uploads_.push_back({Clock::now(), std::move(records), identity});
            changed_.notify_all();
        };
    }
    // Returns true as soon as the count is reached and false on timeout. The predicate is tested
    // before waiting, so an upload that came before this call is not missed.
    bool wait_for(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return uploads_.size() >= count; });
    }
    // Returns a copy, so a test can look through the entries without holding the lock while a
    // timer may still add one.
    std::vector<Upload> uploads() {
        std::lock_guard lock(mutex_);
        return uploads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Upload> uploads_;
};

const std::vector<json::Value> kRecords = {
    json::Object{{"step", 3}, {"tile", 7}, {"rewards", json::Array{"a"}}, {"pool", 1}, {"ticks", 10}},
    json::Object{{"type", "fork"}, {"item", "某物"}, {"pool", 2}, {"ticks", 20}},
};

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A base directory with an identity and the consent as given.
class AutoUpload : public ::testing::Test {
protected:
    // No discord_id is written, which is why the burst test expects that field to be empty.
    // Consent and the name option are written as JSON booleans, because consent counts only as a
    // real true.
    void settings(bool consent, bool show_name = false) {
        base_.write("settings.json", std::string("{\"device_id\": \"dev-1\", \"analytics_token\": \"tok\", ") +
                                         "\"discord_name\": \"名\", \"gacha_upload_consent\": " +
                                         (consent ? "true" : "false") +
                                         ", \"show_discord_name\": " + (show_name ? "true" : "false") + "}");
    }
    GachaAutoUpload::Parts parts(std::vector<json::Value> records, double debounce, double startup) {
        GachaAutoUpload::Parts p;
        // The lambda keeps its own copy of the records, so each upload sees the same list. Tests
        // that need a changing store replace this function.
        p.snapshot = [records] { return records; };
        p.identity = &identity();
        p.upload = recorder_.uploader();
        p.debounce_seconds = debounce;
        p.startup_seconds = startup;
        return p;
    }
    const IdentityStore& identity() {
        // Built on first use and then kept, so a test writes its settings before the first call to
        // parts() or identity().
        if (!identity_) identity_.emplace();
        return *identity_;
    }

    // Declared first and so destroyed last: the directory is still there while the recorder and
    // the identity store are torn down.
    test::TempBaseDir base_;
    Recorder recorder_;
    std::optional<IdentityStore> identity_;
};

TEST(GachaTimer, CancelledNeverRunsAndCancelAfterFiringChangesNothing) {
    std::atomic<int> runs{0};
    auto cancelled = OneShotTimer::start(0.1, [&] { ++runs; });
    cancelled->cancel();
    auto fired = OneShotTimer::start(0.05, [&] { ++runs; });
    // Long enough for both delays, 0.1 s and 0.05 s, so a single run means that the cancelled
    // timer stayed silent and did not just come late.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(cancelled->fired());
    EXPECT_TRUE(fired->fired());
    fired->cancel();
    EXPECT_TRUE(fired->fired());
}

TEST(GachaTimer, FailingActionIsPrintedAndLaterTimersGoOn) {
    test::ConsoleCapture console;
    auto failing = OneShotTimer::start(0.01, [] { throw std::runtime_error("boom"); });
    std::atomic<bool> ran{false};
    auto next = OneShotTimer::start(0.05, [&] { ran = true; });
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(ran.load());
    // The whole output is compared, so the second timer, which succeeds, must print nothing.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"[gacha-upload] timer error: boom"});
}

TEST(GachaConsent, OnlyTheJsonValueTrue) {
    test::TempBaseDir base;
    EXPECT_FALSE(gacha_upload_consent_given());
    const struct {
        const char* value;
        bool given;
    } cases[] = {{"true", true}, {"false", false}, {"null", false}, {"1", false},   {"0", false},
                 {"\"\"", false}, {"\"yes\"", false}, {"[]", false},  {"{}", false}};
    for (const auto& c : cases) {
        // Values that many languages treat as true, such as 1 or "yes", must not count as consent.
        base.write("settings.json", std::string("{\"gacha_upload_consent\": ") + c.value + "}");
        EXPECT_EQ(gacha_upload_consent_given(), c.given) << c.value;
    }
    // The closing brace is missing. The value true can be seen in the text, but a file that does
    // not parse gives no consent.
    base.write("settings.json", "{\"gacha_upload_consent\": true");
    EXPECT_FALSE(gacha_upload_consent_given());
}

TEST_F(AutoUpload, WithoutConsentNothingIsArmedOrSent) {
    settings(false);
    GachaAutoUpload upload(parts(kRecords, 0.1, 0.15));
    upload._try_startup_gacha_upload();
    for (int i = 0; i < 3; ++i) upload._on_gacha_for_upload();
    EXPECT_EQ(upload._gacha_upload_timer(), nullptr);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(recorder_.uploads().empty());
}

// A burst of events less than the debounce apart: one upload, one debounce
// after the last event.
TEST_F(AutoUpload, BurstOfEventsGivesOneUploadAfterTheLast) {
    settings(true);
    GachaAutoUpload upload(parts(kRecords, 0.4, 60.0));
    Clock::time_point last;
    for (int i = 0; i < 10; ++i) {
        // Nine gaps of 100 ms make the burst about 0.9 s long, over twice the 0.4 s debounce. A
        // timer that was not restarted by each event would fire in the middle and give more than
        // one upload.
        if (i > 0) std::this_thread::sleep_for(100ms);
        upload._on_gacha_for_upload();
        last = Clock::now();
    }
    ASSERT_TRUE(recorder_.wait_for(1, 5s));
    std::this_thread::sleep_for(600ms);
    const auto uploads = recorder_.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // The lower bound is a little under 0.4 s because the time is noted just after the call that
    // starts the timer. The upper bound leaves room for a slow machine.
    EXPECT_GE(seconds_between(last, uploads[0].at), 0.39);
    EXPECT_LT(seconds_between(last, uploads[0].at), 1.2);
    EXPECT_EQ(uploads[0].records, kRecords);
    EXPECT_EQ(uploads[0].identity.device_id, "dev-1");
    EXPECT_EQ(uploads[0].identity.analytics_token, "tok");
    EXPECT_EQ(uploads[0].identity.discord_name, "名");
    EXPECT_EQ(uploads[0].identity.discord_id, std::nullopt);
}

TEST_F(AutoUpload, EmptyStoreAtStartArmsNothingButEventsStillDo) {
    settings(true);
    std::vector<json::Value> store;
    GachaAutoUpload::Parts p = parts({}, 0.2, 0.2);
    // Captures the vector by reference, so the records added later are seen. The test changes it
    // only while no timer is waiting.
    p.snapshot = [&store] { return store; };
    GachaAutoUpload upload(std::move(p));
    upload._try_startup_gacha_upload();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(recorder_.uploads().empty());
    store = kRecords;
    upload._on_gacha_for_upload();
    ASSERT_TRUE(recorder_.wait_for(1, 5s));
    EXPECT_EQ(recorder_.uploads()[0].records, kRecords);
}

// The start-up upload is not cancelled by a gacha event: one upload at the
// start-up delay and one a debounce after the event, each with the store.
TEST_F(AutoUpload, StartUpUploadAndAnEventUploadAreIndependent) {
    settings(true);
    GachaAutoUpload upload(parts(kRecords, 0.6, 1.0));
    const Clock::time_point built = Clock::now();
    upload._try_startup_gacha_upload();
    // The event comes at 0.8 s and its upload is due at 0.8 + 0.6 = 1.4 s. The start-up upload at
    // 1.0 s falls inside that debounce, so a shared timer would lose one of the two.
    std::this_thread::sleep_for(800ms);
    upload._on_gacha_for_upload();
    ASSERT_TRUE(recorder_.wait_for(2, 5s));
    const auto uploads = recorder_.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NEAR(seconds_between(built, uploads[0].at), 1.0, 0.3);
    EXPECT_NEAR(seconds_between(built, uploads[1].at), 1.4, 0.3);
    EXPECT_EQ(uploads[0].records, kRecords);
    EXPECT_EQ(uploads[1].records, kRecords);
}

TEST_F(AutoUpload, ShowNameIsReadWhenTheTimerFires) {
    settings(true, false);
    GachaAutoUpload upload(parts(kRecords, 0.3, 60.0));
    (void)identity();
    upload._on_gacha_for_upload();
    // The option changes while the 0.3 s timer is waiting and after the identity store was built,
    // so the upload can only carry true if the setting is read at firing.
    update_setting("show_discord_name", true);
    ASSERT_TRUE(recorder_.wait_for(1, 5s));
    EXPECT_TRUE(recorder_.uploads()[0].identity.show_discord_name);
}

TEST_F(AutoUpload, ConsentIsReadWhenArmedNotWhenFiring) {
    settings(true);
    GachaAutoUpload upload(parts(kRecords, 0.3, 60.0));
    (void)identity();
    upload._on_gacha_for_upload();
    update_setting("gacha_upload_consent", false);
    ASSERT_TRUE(recorder_.wait_for(1, 5s));
    // Consent off now: a new event arms nothing, the spent timer stays.
    const auto spent = upload._gacha_upload_timer();
    upload._on_gacha_for_upload();
    // The same pointer as before means that no new timer was made: without consent the event
    // returns before it touches the old one.
    EXPECT_EQ(upload._gacha_upload_timer(), spent);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(recorder_.uploads().size(), 1u);
}

TEST_F(AutoUpload, WaitingTimersAreDroppedWithTheMenu) {
    settings(true);
    {
        GachaAutoUpload upload(parts(kRecords, 0.2, 0.2));
        upload._try_startup_gacha_upload();
        upload._on_gacha_for_upload();
    }
    // Both timers had 0.2 s to go when the object was destroyed, so any upload seen by now would
    // have come from a timer that outlived its owner.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(recorder_.uploads().empty());
}

TEST_F(AutoUpload, NoIdentityUploadsNothing) {
    settings(true);
    GachaAutoUpload::Parts p = parts(kRecords, 0.1, 0.1);
    // The timer is still armed, since consent is given; it is the upload itself that has to do
    // nothing without an identity.
    p.identity = nullptr;
    GachaAutoUpload upload(std::move(p));
    upload._on_gacha_for_upload();
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(recorder_.uploads().empty());
}

// The program's own delays, in real time: 3 s after an event, 5 s after the
// start (both running at once).
TEST_F(AutoUpload, DefaultDelaysAreThreeAndFiveSeconds) {
    settings(true);
    // Two objects with a recorder each, so neither upload can be taken for the other and the two
    // delays run side by side in about 5 s instead of 8.
    Recorder startup_recorder;
    GachaAutoUpload::Parts debounce_parts = parts(kRecords, GACHA_DEBOUNCE_SECONDS, GACHA_STARTUP_SECONDS);
    GachaAutoUpload::Parts startup_parts = debounce_parts;
    startup_parts.upload = startup_recorder.uploader();
    GachaAutoUpload on_event(std::move(debounce_parts));
    GachaAutoUpload at_start(std::move(startup_parts));
    const Clock::time_point begun = Clock::now();
    on_event._on_gacha_for_upload();
    at_start._try_startup_gacha_upload();
    ASSERT_TRUE(recorder_.wait_for(1, 8s));
    ASSERT_TRUE(startup_recorder.wait_for(1, 8s));
    EXPECT_NEAR(seconds_between(begun, recorder_.uploads()[0].at), 3.0, 0.5);
    EXPECT_NEAR(seconds_between(begun, startup_recorder.uploads()[0].at), 5.0, 0.5);
}

// The default uploader: the whole store posted to the service of the settings.
TEST_F(AutoUpload, DefaultUploaderPostsTheStore) {
    test::LocalHttpServer server;
    base_.write("settings.json", "{\"device_id\": \"dev-1\", \"gacha_upload_consent\": true, \"analytics_url\": \"" +
                                     server.origin() + "\"}");
    GachaAutoUpload::Parts p = parts(kRecords, 0.1, 60.0);
    // An empty uploader selects the built-in one, which posts to the analytics_url written above,
    // here the local server.
    p.upload = nullptr;
    GachaAutoUpload upload(std::move(p));
    upload._on_gacha_for_upload();
    ASSERT_TRUE(server.wait_for_requests(1, 5000));
    const test::HttpExchange request = server.requests().front();
    EXPECT_EQ(request.target, "/api/gacha-upload");
    // Compared as text, so the order of the keys and the spacing after commas and colons count as
    // well as the values.
    EXPECT_EQ(request.body,
              R"({"version": 1, "device_id": "dev-1", "records": [{"step": 3, "tile": 7, "rewards": ["a"], )"
              R"("pool": 1, "ticks": 10}, {"type": "fork", "item": "某物", "pool": 2, "ticks": 20}]})");
}

// Over the core's own store: an upload takes its records as they are now.
TEST_F(AutoUpload, UploadOverTheStoreSendsItsRecords) {
    test::LocalHttpServer server;
    base_.write("settings.json", "{\"device_id\": \"dev-1\", \"analytics_url\": \"" + server.origin() + "\"}");
    // Written before the store is opened on this path, since the store is const here and gets its
    // records from the file.
    base_.write("gacha_records.json",
                R"({"version": 1, "records": [{"type": "fork", "item": "W", "pool": "5", "ticks": 7}]})");
    const GachaStore store(base_.path() / "gacha_records.json");
    GachaAutoUpload upload(store, &identity());
    // Called directly, past the timers and the consent check made when arming. The settings hold
    // no consent, and the upload still goes out.
    upload._do_gacha_upload();
    ASSERT_TRUE(server.wait_for_requests(1, 5000));
    EXPECT_EQ(server.requests()[0].body,
              R"({"version": 1, "device_id": "dev-1", "records": [{"type": "fork", "item": "W", "pool": "5", "ticks": 7}]})");
}

}  // namespace
}  // namespace vyx
