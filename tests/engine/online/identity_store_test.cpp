#include "engine/online/identity_store.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/base/file_io.h"
#include "engine/settings/settings.h"
#include "support/test_support.h"

namespace vyx {
namespace {

bool is_uuid4(const std::string& text) {
    static const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text, shape);
}

std::optional<std::string> settings_text() { return read_file(settings_path()); }

TEST(IdentityStore, MadeDeviceIdIsAVersion4UuidAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = make_uuid4();
        EXPECT_TRUE(is_uuid4(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(IdentityStore, FirstStartWritesOnlyTheDeviceId) {
    test::TempBaseDir base;
    const IdentityStore identity;
    EXPECT_TRUE(is_uuid4(identity.device_id())) << identity.device_id();
    EXPECT_EQ(settings_text(), "{\n    \"device_id\": \"" + identity.device_id() + "\"\n}");
    EXPECT_FALSE(identity.discord_id());
    EXPECT_FALSE(identity.discord_name());
    EXPECT_FALSE(identity.analytics_token());

    // The next start reads the same id and writes nothing.
    const std::string before = *settings_text();
    const IdentityStore again;
    EXPECT_EQ(again.device_id(), identity.device_id());
    EXPECT_EQ(settings_text(), before);
}

// A device id that is missing, null, empty or not a text is made anew; the
// other keys keep their values and places.
TEST(IdentityStore, UnusableDeviceIdIsReplacedKeepingOtherKeys) {
    const struct {
        const char* name;
        const char* member;  // the device_id member, or "" for none
    } cases[] = {
        {"missing", ""},
        {"null", "\"device_id\": null, "},
        {"empty", "\"device_id\": \"\", "},
        {"number", "\"device_id\": 12345, "},
        {"object", "\"device_id\": {\"id\": \"x\"}, "},
    };
    for (const auto& c : cases) {
        test::TempBaseDir base;
        base.write("settings.json", std::string("{") + c.member + "\"locale\": \"en\", \"classic_overlay\": true}");
        const IdentityStore identity;
        EXPECT_TRUE(is_uuid4(identity.device_id())) << c.name;
        EXPECT_EQ(read_setting("device_id"), json::Value(identity.device_id())) << c.name;
        EXPECT_EQ(read_setting("locale"), json::Value("en")) << c.name;
        EXPECT_EQ(read_setting("classic_overlay"), json::Value(true)) << c.name;
    }
}

TEST(IdentityStore, StoredDeviceIdIsUsedUnchangedWhateverItsForm) {
    test::TempBaseDir base;
    const std::string file = "{\"device_id\": \"NOT-A-UUID\", \"locale\": \"en\"}";
    base.write("settings.json", file);
    const IdentityStore identity;
    EXPECT_EQ(identity.device_id(), "NOT-A-UUID");
    EXPECT_EQ(settings_text(), file);
}

// The optional fields are read as they stand and never written.
TEST(IdentityStore, AccountFieldsAreReadOnly) {
    const struct {
        const char* value;
        std::optional<std::string> expected;
    } cases[] = {
        {"\"abc\"", "abc"}, {"\"雲霄\"", "雲霄"}, {"\"\"", std::nullopt}, {"null", std::nullopt},
        {"42", std::nullopt}, {"[\"x\"]", std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempBaseDir base;
        const std::string file = std::string("{\"device_id\": \"d-1\", \"discord_id\": ") + c.value +
                                 ", \"discord_name\": " + c.value + ", \"analytics_token\": " + c.value + "}";
        base.write("settings.json", file);
        const IdentityStore identity;
        EXPECT_EQ(identity.device_id(), "d-1");
        EXPECT_EQ(identity.discord_id(), c.expected) << c.value;
        EXPECT_EQ(identity.discord_name(), c.expected) << c.value;
        EXPECT_EQ(identity.analytics_token(), c.expected) << c.value;
        EXPECT_EQ(settings_text(), file) << c.value;
    }
    // Missing keys are absent too.
    test::TempBaseDir base;
    base.write("settings.json", "{\"device_id\": \"d-1\"}");
    const IdentityStore identity;
    EXPECT_FALSE(identity.discord_id());
    EXPECT_FALSE(identity.analytics_token());
}

// A settings file that is not valid JSON: a fresh id, saved in a new file
// while the broken one is kept aside byte for byte; the next run keeps it.
TEST(IdentityStore, BrokenSettingsFileGivesAFreshIdThatIsKept) {
    test::TempBaseDir base;
    const std::string broken = "{\"device_id\": \"d-1\",";
    base.write("settings.json", broken);
    const IdentityStore first;
    EXPECT_TRUE(is_uuid4(first.device_id()));
    EXPECT_EQ(settings_text(), "{\n    \"device_id\": \"" + first.device_id() + "\"\n}");
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(base.path())) {
        if (entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0) {
            kept.push_back(*read_file(entry.path()));
        }
    }
    EXPECT_EQ(kept, std::vector<std::string>{broken});
    const IdentityStore second;
    EXPECT_EQ(second.device_id(), first.device_id());
}

}  // namespace
}  // namespace vyx
