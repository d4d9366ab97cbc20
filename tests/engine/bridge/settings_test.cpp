/*
 * Checks the reading and writing of settings.json, and the auto_cn() conversion of a table of
 * texts. Most tests plant raw bytes in a temporary base directory, call the read and update
 * functions, and compare the complete file. That pins the format: four spaces of indent, members
 * in their existing order, raw UTF-8 and no line break at the end. Reads go to the file each time,
 * and a file that is not a JSON object gives defaults and is left as it is.
 */
#include "engine/bridge/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "bridge_test_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::settings_bytes;

class SettingsFile : public ::testing::Test {
protected:
    // The bytes are given as they should stand in the file, so a test can also plant broken JSON
    // or invalid UTF-8.
    void write(const std::string& bytes) { base_.write("settings.json", bytes); }
    unsigned mode() const {
        struct stat info {};
        ::stat(settings_path().c_str(), &info);
        // The mask drops the file type and keeps the nine permission bits. If stat() fails, the
        // zeroed struct gives 0, which no test expects.
        return info.st_mode & 0777;
    }

    test::TempBaseDir base_;
};

TEST_F(SettingsFile, NoFileReadsDefaultsAndFirstWriteCreatesOneMember) {
    EXPECT_EQ(read_locale(), "zh_TW");
    EXPECT_EQ(read_setting("classic_overlay", false), json::Value(false));
    EXPECT_EQ(read_setting("hotkey_main"), json::Value(nullptr));
    // The reads above must not create the file; only the first write does.
    EXPECT_FALSE(settings_bytes());

    save_locale("en");
    EXPECT_EQ(settings_bytes(), "{\n    \"locale\": \"en\"\n}");
    EXPECT_EQ(read_locale(), "en");
}

TEST_F(SettingsFile, FileHoldingATokenIsOwnerOnly) {
    write("{\"analytics_token\": \"secret\"}");
    ::chmod(settings_path().c_str(), 0644);
    // The update concerns another member, yet the rewritten file has to drop the read rights that
    // 0644 gave to group and others.
    update_setting("locale", "en");
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(SettingsFile, ExistingFileKeepsOrderReplacesInPlaceAndAppendsNew) {
    write("{\"device_id\": \"d-1\", \"locale\": \"zh_TW\", \"classic_overlay\": true}");
    // The changed member is the middle one, so removing it and adding it again at the end would
    // show.
    update_setting("locale", "en");
    EXPECT_EQ(settings_bytes(),
              "{\n    \"device_id\": \"d-1\",\n    \"locale\": \"en\",\n    \"classic_overlay\": true\n}");
    update_setting("hotkey_main", "ctrl+m");
    EXPECT_EQ(settings_bytes(),
              "{\n    \"device_id\": \"d-1\",\n    \"locale\": \"en\",\n    \"classic_overlay\": true,\n"
              "    \"hotkey_main\": \"ctrl+m\"\n}");
    // Nothing is cached: a change made by hand is seen at the next read.
    write("{\"locale\": \"zh_CN\"}");
    EXPECT_EQ(read_locale(), "zh_CN");
}

TEST_F(SettingsFile, TextIsWrittenAsRawUtf8WithOnlyRequiredEscapes) {
    update_setting("discord_name", "艾莉絲 \"A\"\n");
    EXPECT_EQ(settings_bytes(), "{\n    \"discord_name\": \"艾莉絲 \\\"A\\\"\\n\"\n}");
    EXPECT_EQ(read_setting("discord_name"), json::Value("艾莉絲 \"A\"\n"));
}

TEST_F(SettingsFile, SameValueStillRewritesInTheFileFormat) {
    write("{\"locale\":\"en\",\"classic_overlay\":false}");
    // The value does not change, but the compact file still comes out in the indented layout, so
    // an update is not skipped for an equal value.
    update_setting("locale", "en");
    EXPECT_EQ(settings_bytes(), "{\n    \"locale\": \"en\",\n    \"classic_overlay\": false\n}");
}

TEST_F(SettingsFile, NullEmptyAndFalseValues) {
    update_setting("a", nullptr);
    update_setting("b", "");
    update_setting("c", false);
    update_setting("d", 0);
    EXPECT_EQ(settings_bytes(), "{\n    \"a\": null,\n    \"b\": \"\",\n    \"c\": false,\n    \"d\": 0\n}");
    // A stored null is null, not the default.
    EXPECT_EQ(read_setting("a", "fallback"), json::Value(nullptr));
    EXPECT_EQ(read_setting("b", "fallback"), json::Value(""));
    EXPECT_EQ(read_setting("c", true), json::Value(false));
    // Only a member that is absent gives the fallback; the stored null, empty text and false above
    // do not.
    EXPECT_EQ(read_setting("missing", "fallback"), json::Value("fallback"));
}

// read_locale() returns a stored text if it is not empty and "zh_TW" for everything else. It does
// not check the code, so "fr" comes back although there are no texts for it, and a caller has to
// be ready for that.
TEST_F(SettingsFile, StoredLocaleValues) {
    const struct {
        const char* name;
        const char* file;
        const char* locale;
    } cases[] = {
        {"null", "{\"locale\": null}", "zh_TW"},
        {"empty", "{\"locale\": \"\"}", "zh_TW"},
        {"false", "{\"locale\": false}", "zh_TW"},
        {"zero", "{\"locale\": 0}", "zh_TW"},
        {"number", "{\"locale\": 5}", "zh_TW"},
        {"list", "{\"locale\": [\"en\"]}", "zh_TW"},
        {"unknown text is not checked here", "{\"locale\": \"fr\"}", "fr"},
        {"english", "{\"locale\": \"en\"}", "en"},
    };
    for (const auto& c : cases) {
        write(c.file);
        EXPECT_EQ(read_locale(), c.locale) << c.name;
    }
    write("{\"locale\": null}");
    // read_setting() hands out the stored null itself. Replacing it with the default locale is a
    // step of read_locale().
    EXPECT_EQ(read_setting("locale", "zh_TW"), json::Value(nullptr));
}

// Files that exist but are not a JSON object: every read gives its default
// and no write touches them.
TEST_F(SettingsFile, UnparsableFilesStayByteIdentical) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a list", "[\"locale\", \"en\"]"},
        {"not JSON", "locale = en\n"},
        {"empty", ""},
        {"byte-order mark", "\xEF\xBB\xBF{\"locale\": \"en\"}"},
        {"torn", "{\n    \"locale\": \"en\",\n    \"dev"},
        {"a text", "\"en\""},
        {"invalid UTF-8", "{\"locale\": \"\xFF\"}"},
    };
    for (const auto& c : cases) {
        write(c.bytes);
        EXPECT_EQ(read_setting("locale", "dflt"), json::Value("dflt")) << c.name;
        EXPECT_EQ(read_locale(), "zh_TW") << c.name;
        // Both ways of writing are tried. Starting again from an empty object would leave just the
        // locale and lose whatever a torn or hand-edited file still holds.
        update_setting("locale", "zh_CN");
        save_locale("en");
        EXPECT_EQ(settings_bytes(), c.bytes) << c.name;
    }
}

TEST_F(SettingsFile, UnreadableSettingsPathIsLeftAlone) {
    // A directory in place of the file makes reading fail even for root, whom permission bits
    // would not stop.
    std::filesystem::create_directory(settings_path());
    EXPECT_EQ(read_setting("locale", "dflt"), json::Value("dflt"));
    update_setting("locale", "en");
    EXPECT_TRUE(std::filesystem::is_directory(settings_path()));
}

TEST_F(SettingsFile, WriteLeavesNoTemporaryFileBehind) {
    update_setting("locale", "en");
    update_setting("device_id", "abc");
    // The first update creates the file and the second replaces it. After both, settings.json has
    // to be the only entry in the directory.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base_.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(AutoCn, ConvertsTopLevelTextsAndTakesOtherValuesOver) {
    // The list and the nested object hold Traditional text on purpose. A conversion that went
    // below the top level would change them, and the comparisons with the originals would fail.
    json::Array list = {json::Value("戰報"), json::Value(1)};
    json::Object nested = {{"k", json::Value("設定")}};
    json::Object table = {
        {"title", json::Value("戰報管理")},
        {"list", json::Value(list)},
        {"count", json::Value(3)},
        {"nested", json::Value(nested)},
        {"empty", json::Value("")},
    };
    json::Object converted = auto_cn(table);
    ASSERT_EQ(converted.size(), table.size());
    const char* order[] = {"title", "list", "count", "nested", "empty"};
    // The members have to keep their order, which looking them up by key alone would not show.
    for (size_t i = 0; i < converted.size(); ++i) EXPECT_EQ(converted.at(i).first, order[i]);
    EXPECT_EQ(*converted.find("title"), json::Value("战报管理"));
    EXPECT_EQ(*converted.find("list"), json::Value(list));
    EXPECT_EQ(*converted.find("count"), json::Value(3));
    EXPECT_EQ(*converted.find("nested"), json::Value(nested));
    EXPECT_EQ(*converted.find("empty"), json::Value(""));
}

}  // namespace
}  // namespace vyx
