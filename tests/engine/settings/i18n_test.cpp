/*
 * Exercises the process-wide locale switch from end to end: which texts are looked up, what
 * reaches settings.json, and which callbacks hear of a change. The fixture gives every test its
 * own base directory, a captured console and a list of callback tokens to release. A test
 * typically writes or clears the settings file, subscribes a counter, calls set_locale,
 * toggle_locale or init_locale, and then compares the locale, the raw file bytes and the counter.
 * Because the current locale outlives a test, the fixture puts it back on both sides.
 */
#include "engine/settings/i18n.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/settings_test_helpers.h"
#include "engine/settings/settings.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::settings_bytes;

// Each test starts in "zh_TW" with no settings file and no callbacks.
class Locale : public ::testing::Test {
protected:
    void SetUp() override {
        // set_locale stores its code, so the file is removed after it; the other way round a test
        // would start with a settings file.
        set_locale("zh_TW");
        std::filesystem::remove(settings_path());
    }
    void TearDown() override {
        // The callbacks refer to local variables of a test body that has already ended, so they
        // must be gone before set_locale notifies again.
        for (LocaleCallbackToken token : tokens_) off_locale_change(token);
        set_locale("zh_TW");
    }
    // Remembers the token so that TearDown can unregister it; a callback registered around this
    // helper would stay behind for the next test.
    LocaleCallbackToken subscribe(LocaleCallback callback) {
        tokens_.push_back(on_locale_change(std::move(callback)));
        return tokens_.back();
    }

    test::TempBaseDir base_;
    test::ConsoleCapture console_;
    std::vector<LocaleCallbackToken> tokens_;
};

TEST_F(Locale, StartsInTraditionalChinese) {
    EXPECT_EQ(get_locale(), "zh_TW");
    EXPECT_EQ(t("tray_quit"), "退出");
}

TEST_F(Locale, InitLocaleAdoptsAStoredKnownLocaleWithoutWritingOrNotifying) {
    base_.write("settings.json", "{\"locale\":\"en\"}");
    int calls = 0;
    subscribe([&] { ++calls; });
    init_locale();
    EXPECT_EQ(get_locale(), "en");
    EXPECT_EQ(t("tray_quit"), "Quit");
    EXPECT_EQ(calls, 0);
    // The stored text is compact while a store writes the indented form, so equal bytes prove that
    // nothing was written.
    EXPECT_EQ(settings_bytes(), "{\"locale\":\"en\"}");
}

TEST_F(Locale, InitLocaleKeepsTraditionalForAnythingElse) {
    // An unknown code, a number, a list and broken JSON are all passed over, and the file is left
    // byte for byte as it was.
    for (const char* stored : {"{\"locale\":\"fr\"}", "{\"locale\":5}", "{\"locale\":[\"en\"]}", "not json"}) {
        base_.write("settings.json", stored);
        init_locale();
        EXPECT_EQ(get_locale(), "zh_TW") << stored;
        EXPECT_EQ(settings_bytes(), stored);
    }
    std::filesystem::remove(settings_path());
    init_locale();
    EXPECT_EQ(get_locale(), "zh_TW");
    EXPECT_FALSE(settings_bytes());
}

TEST_F(Locale, UnknownCodeChangesNothing) {
    save_locale("zh_CN");
    set_locale("zh_CN");
    const auto before = settings_bytes();
    int calls = 0;
    // Subscribed after the switch to zh_CN, so the counter sees only what the unknown codes cause.
    subscribe([&] { ++calls; });
    for (const char* code : {"fr", "", "ZH_TW", "zh-TW"}) set_locale(code);
    EXPECT_EQ(get_locale(), "zh_CN");
    EXPECT_EQ(settings_bytes(), before);
    EXPECT_EQ(calls, 0);
}

TEST_F(Locale, SameCodeStoresAgainAndNotifiesAgain) {
    base_.write("settings.json", "{\"locale\":\"zh_TW\"}");
    int calls = 0;
    subscribe([&] { ++calls; });
    set_locale("zh_TW");
    // The indented form shows that the file was rewritten although the value did not change.
    EXPECT_EQ(settings_bytes(), "{\n    \"locale\": \"zh_TW\"\n}");
    EXPECT_EQ(calls, 1);
}

TEST_F(Locale, ToggleCyclesAndStoresEachStep) {
    std::vector<std::string> seen;
    // Reads the locale inside the callback: it must already be the new one when callbacks run.
    subscribe([&] { seen.emplace_back(get_locale()); });
    const char* expected[] = {"zh_CN", "en", "zh_TW"};
    for (const char* code : expected) {
        toggle_locale();
        EXPECT_EQ(get_locale(), code);
        EXPECT_EQ(read_setting("locale"), json::Value(code));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"zh_CN", "en", "zh_TW"}));
}

// A key without a text comes back as the key itself in every locale, so the empty key gives an
// empty text.
TEST_F(Locale, LookupPerLocaleAndTheMissingKeyRule) {
    const struct {
        const char* code;
        const char* key;
        const char* expected;
    } cases[] = {
        {"zh_TW", "tray_report_manage", "戰報管理"},
        {"zh_CN", "tray_report_manage", "战报管理"},
        {"en", "tray_report_manage", "Report Manager"},
        {"zh_CN", "lang_toggle", "Switch to English"},
        {"zh_TW", "iface_packets", "{count} 個封包"},
        {"zh_CN", "iface_packets", "{count} 个封包"},
        {"en", "iface_packets", "{count} packets"},
        {"zh_TW", "no_such_key", "no_such_key"},
        {"zh_CN", "no_such_key", "no_such_key"},
        {"en", "no_such_key", "no_such_key"},
        {"en", "", ""},
    };
    for (const auto& c : cases) {
        set_locale(c.code);
        EXPECT_EQ(t(c.key), c.expected) << c.code << " " << c.key;
    }
}

TEST_F(Locale, FailingCallbackIsReportedAndTheOthersStillRun) {
    std::vector<int> ran;
    subscribe([&] { ran.push_back(1); });
    subscribe([&] {
        ran.push_back(2);
        throw std::runtime_error("label gone");
    });
    subscribe([&] { ran.push_back(3); });
    subscribe([&] { ran.push_back(4); });
    set_locale("en");
    // The second callback throws after noting its run; 3 and 4 must still follow, in the order of
    // registration.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(console_.lines(), (std::vector<std::string>{"[i18n] callback error: label gone"}));
    EXPECT_EQ(get_locale(), "en");
    EXPECT_EQ(read_setting("locale"), json::Value("en"));
}

TEST_F(Locale, EachRegistrationRunsOnceAndIsRemovedAlone) {
    int calls = 0;
    auto callback = [&] { ++calls; };
    // One callable registered twice gives two registrations: 2 calls, then 3 once the first is
    // removed, then 4, since removing a token again or an unknown one changes nothing.
    const LocaleCallbackToken first = subscribe(callback);
    subscribe(callback);
    set_locale("en");
    EXPECT_EQ(calls, 2);
    off_locale_change(first);
    set_locale("zh_TW");
    EXPECT_EQ(calls, 3);
    off_locale_change(first);
    off_locale_change(987654321);
    set_locale("en");
    EXPECT_EQ(calls, 4);
}

TEST_F(Locale, CallbackRemovedDuringANotificationDoesNotRunInIt) {
    int later = 0;
    LocaleCallbackToken later_token = 0;
    // Captured by reference because the token is known only after the second registration, which
    // comes later in the calling order.
    subscribe([&] { off_locale_change(later_token); });
    later_token = subscribe([&] { ++later; });
    set_locale("en");
    EXPECT_EQ(later, 0);
}

TEST_F(Locale, SubscriptionUnregistersWhenDestroyed) {
    int calls = 0;
    {
        LocaleChangeSubscription subscription([&] { ++calls; });
        set_locale("en");
    }
    set_locale("zh_TW");
    EXPECT_EQ(calls, 1);
}

TEST_F(Locale, SwitchThatCannotBeStoredStillTakesEffect) {
    // A folder in the place of settings.json makes the store fail.
    std::filesystem::create_directory(settings_path());
    int calls = 0;
    subscribe([&] { ++calls; });
    set_locale("en");
    EXPECT_EQ(get_locale(), "en");
    EXPECT_EQ(calls, 1);
    std::filesystem::remove(settings_path());
}

}  // namespace
}  // namespace vyx
