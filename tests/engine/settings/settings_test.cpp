/*
 * Checks how single settings are read from and written to settings.json, mostly by comparing the
 * raw bytes of the file. Each fixture test works in its own temporary base directory, puts a file
 * there, changes one key through update_setting or save_locale, and looks at content, permission
 * bits and console lines. A large part covers files that cannot be used, where reads fall back to
 * defaults and a change first moves the old file aside. The last test covers auto_cn, which
 * converts the texts of a JSON object and touches no file.
 */
#include "engine/settings/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/file_io.h"

#include "support/settings_test_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::settings_bytes;

class SettingsFile : public ::testing::Test {
protected:
    void write(const std::string& bytes) { base_.write("settings.json", bytes); }
    // Gives only the permission bits; the mask drops the file type that st_mode also carries.
    unsigned mode() const {
        struct stat info {};
        ::stat(settings_path().c_str(), &info);
        return info.st_mode & 0777;
    }

    test::TempBaseDir base_;
};

TEST_F(SettingsFile, NoFileReadsDefaultsAndFirstWriteCreatesOneMember) {
    EXPECT_EQ(read_locale(), "zh_TW");
    EXPECT_EQ(read_setting("classic_overlay", false), json::Value(false));
    EXPECT_EQ(read_setting("hotkey_main"), json::Value(nullptr));
    // Reading defaults must not create the file.
    EXPECT_FALSE(settings_bytes());

    save_locale("en");
    EXPECT_EQ(settings_bytes(), "{\n    \"locale\": \"en\"\n}");
    EXPECT_EQ(read_locale(), "en");
}

TEST_F(SettingsFile, FileHoldingATokenIsOwnerOnly) {
    write("{\"analytics_token\": \"secret\"}");
    ::chmod(settings_path().c_str(), 0644);
    update_setting("locale", "en");
    // The group and other read bits of 0644 are gone after the rewrite.
    EXPECT_EQ(mode(), 0600u);
}

// A rewrite keeps what the owner had and never opens the file to others.
TEST_F(SettingsFile, RewriteKeepsTheOwnerBitsOnly) {
    // The expected mode is the old one with the group and other bits cleared: 0664 becomes 0600,
    // and 0400 stays 0400 rather than gaining a write bit.
    for (const auto& [before, after] : {std::pair{0600u, 0600u}, {0640u, 0600u}, {0664u, 0600u}, {0400u, 0400u}}) {
        write("{\"analytics_token\": \"secret\"}");
        ::chmod(settings_path().c_str(), before);
        update_setting("locale", "en");
        EXPECT_EQ(mode(), after) << std::oct << before;
    }
}

TEST_F(SettingsFile, ExistingFileKeepsOrderReplacesInPlaceAndAppendsNew) {
    write("{\"device_id\": \"d-1\", \"locale\": \"zh_TW\", \"classic_overlay\": true}");
    // A key that exists keeps its place in the middle of the file, while the new hotkey_main below
    // goes to the end.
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
    // The value is the same, so the change from compact to indented text is what proves the write.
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
    // Empty text and false are stored values like others; the default is for a key that is absent.
    EXPECT_EQ(read_setting("b", "fallback"), json::Value(""));
    EXPECT_EQ(read_setting("c", true), json::Value(false));
    EXPECT_EQ(read_setting("missing", "fallback"), json::Value("fallback"));
}

// read_locale falls back to zh_TW for any value here that is not a text, and for the empty text. A
// text such as "fr" passes through, so the check against the known locales has to happen in the
// caller, as init_locale does.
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
    // The null is visible through read_setting, which shows that the fallback above belongs to
    // read_locale.
    EXPECT_EQ(read_setting("locale", "zh_TW"), json::Value(nullptr));
}

// Files that exist but are not a JSON object: every read gives its default,
// start-up says so in one line, and the first change keeps the old bytes
// under a dated name before a new file takes that change.
TEST_F(SettingsFile, UnusableFileIsKeptAsideByTheFirstChange) {
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a list", "[\"locale\", \"en\"]", "not a JSON object"},
        {"not JSON", "locale = en\n", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"byte-order mark", "\xEF\xBB\xBF{\"locale\": \"en\"}", "not valid JSON"},
        {"torn", "{\n    \"locale\": \"en\",\n    \"dev", "not valid JSON"},
        {"a text", "\"en\"", "not a JSON object"},
        {"invalid UTF-8", "{\"locale\": \"\xFF\"}", "not valid JSON"},
        {"binary", std::string("\x00\x01\x02\xFE\xFF", 5), "not valid JSON"},
    };
    // With the clock standing still, the dated name of the kept file is known in advance.
    test::FakeClock clock(1000.0, 1750000000.0);  // 2025-06-15 15:06:40
    const auto aside = base_.path() / "settings.json.unreadable-20250615_150640";
    for (const auto& c : cases) {
        write(c.bytes);
        EXPECT_EQ(read_setting("locale", "dflt"), json::Value("dflt")) << c.name;
        EXPECT_EQ(read_locale(), "zh_TW") << c.name;
        {
            test::ConsoleCapture console;
            // Runs before any change, so it sees the broken file; the same call must return false
            // once the file has been replaced.
            EXPECT_TRUE(report_unusable_settings()) << c.name;
            ASSERT_EQ(console.lines().size(), 1u) << c.name;
            EXPECT_TRUE(console.lines()[0].starts_with("[SETTINGS] " + settings_path().string() + " is unusable (" +
                                                       c.reason))
                << console.lines()[0];
        }
        {
            // A fresh capture, so the line from the start-up report is not counted among those of
            // the change.
            test::ConsoleCapture console;
            update_setting("locale", "zh_CN");
            EXPECT_EQ(console.lines(),
                      (std::vector<std::string>{"[SETTINGS] the unusable settings file is kept as " + aside.string() +
                                                "; a new settings.json is written"}))
                << c.name;
            // The file is usable again: the next change is an ordinary one.
            save_locale("en");
            EXPECT_TRUE(console.lines().size() == 1u) << c.name;
        }
        // The old content must survive exactly, including NUL bytes and invalid UTF-8.
        EXPECT_EQ(read_file(aside), c.bytes) << c.name;
        EXPECT_EQ(settings_bytes(), "{\n    \"locale\": \"en\"\n}") << c.name;
        EXPECT_EQ(mode(), 0600u) << c.name;
        EXPECT_FALSE(report_unusable_settings()) << c.name;
        // Frees the name for the next case; under the same fixed time it would otherwise get a
        // number.
        std::filesystem::remove(aside);
    }
}

TEST_F(SettingsFile, ATakenAsideNameGetsANumber) {
    test::FakeClock clock(1000.0, 1750000000.0);
    const std::string aside = settings_path().string() + ".unreadable-20250615_150640";
    // Takes the first name beforehand. Both changes happen in the same second of the fixed clock,
    // so the broken files have to go to "-2" and "-3", and nothing kept earlier is overwritten.
    base_.write("settings.json.unreadable-20250615_150640", "earlier");
    write("first broken");
    update_setting("locale", "en");
    write("second broken");
    update_setting("locale", "zh_CN");
    EXPECT_EQ(read_file(aside), "earlier");
    EXPECT_EQ(read_file(aside + "-2"), "first broken");
    EXPECT_EQ(read_file(aside + "-3"), "second broken");
    EXPECT_EQ(read_locale(), "zh_CN");
}

TEST_F(SettingsFile, UsableOrMissingFileSaysNothingAtStartUp) {
    test::ConsoleCapture console;
    EXPECT_FALSE(report_unusable_settings());
    write("{\"locale\": \"en\"}");
    EXPECT_FALSE(report_unusable_settings());
    EXPECT_TRUE(console.lines().empty());
}

// Names from the online identity and paths come from outside: bytes that
// are not UTF-8 must not make the file unreadable.
TEST_F(SettingsFile, InvalidUtf8TextIsReplacedAndTheFileStaysReadable) {
    write("{\"locale\": \"en\"}");
    // Each damaged piece becomes one U+FFFD: the lone FF, the cut-off sequence E9 80 as a whole,
    // and the C3 at the end. The literal is split because B and C would otherwise be read as
    // further digits of the hex escapes.
    update_setting("discord_name", std::string("A\xFF" "B\xE9\x80" "C\xC3"));
    EXPECT_EQ(settings_bytes(),
              "{\n    \"locale\": \"en\",\n    \"discord_name\": \"A\xEF\xBF\xBD" "B\xEF\xBF\xBD" "C\xEF\xBF\xBD\"\n}");
    EXPECT_EQ(read_locale(), "en");
    EXPECT_EQ(read_setting("discord_name"), json::Value("A\xEF\xBF\xBD" "B\xEF\xBF\xBD" "C\xEF\xBF\xBD"));
    // A key from outside is treated the same way.
    update_setting(std::string("path\xFE"), "x");
    // The key is stored in its repaired form, so it is found under the replacement character.
    EXPECT_EQ(read_setting("path\xEF\xBF\xBD"), json::Value("x"));
    save_locale("zh_CN");
    EXPECT_EQ(read_locale(), "zh_CN");
}

// A FIFO by that name would block a plain open until a writer comes.
TEST_F(SettingsFile, FifoIsNeverOpenedForReading) {
    ASSERT_EQ(::mkfifo(settings_path().c_str(), 0600), 0);
    // Reads on another thread, so a blocked open shows up as a timeout instead of hanging the test
    // run.
    auto read = std::async(std::launch::async, [] { return read_setting("locale", "dflt"); });
    // Leaving without freeing the reader would hang too, because the destructor of a future from
    // std::async waits for its task. Opening the write end lets the blocked open return, and
    // closing it gives the reader an end of file.
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Free the blocked reader before failing, so the test ends.
        const int fd = ::open(settings_path().c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails when no reader is waiting, and then there is nothing to
        // close.
        if (fd >= 0) ::close(fd);
        FAIL() << "reading a FIFO settings.json blocked";
    }
    EXPECT_EQ(read.get(), json::Value("dflt"));
    test::ConsoleCapture console;
    EXPECT_TRUE(report_unusable_settings());
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("(not a regular file)"), std::string::npos) << console.lines()[0];
}

TEST_F(SettingsFile, UnreadableSettingsPathIsLeftAlone) {
    std::filesystem::create_directory(settings_path());
    EXPECT_EQ(read_setting("locale", "dflt"), json::Value("dflt"));
    test::ConsoleCapture console;
    update_setting("locale", "en");
    // The change neither replaces the folder nor moves it away.
    EXPECT_TRUE(std::filesystem::is_directory(settings_path()));
    // A folder cannot be kept aside as a file: the change is dropped, but not silently.
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.lines()[0].starts_with("[SETTINGS] cannot keep the unusable " + settings_path().string()))
        << console.lines()[0];
    EXPECT_TRUE(console.lines()[0].ends_with("the change of \"locale\" is not saved")) << console.lines()[0];
}

TEST_F(SettingsFile, WriteLeavesNoTemporaryFileBehind) {
    update_setting("locale", "en");
    update_setting("device_id", "abc");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base_.path())) {
        (void)entry;
        ++files;
    }
    // Counts everything in the base directory, so a temporary file left by either write would
    // raise the number above 1.
    EXPECT_EQ(files, 1u);
}

// Only texts directly in the object are converted. The list and the nested object contain
// Traditional text on purpose: both must come out unchanged.
TEST(AutoCn, ConvertsTopLevelTextsAndTakesOtherValuesOver) {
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
    // The loop below indexes both by position, so a different size has to stop the test first.
    ASSERT_EQ(converted.size(), table.size());
    const char* order[] = {"title", "list", "count", "nested", "empty"};
    for (size_t i = 0; i < converted.size(); ++i) EXPECT_EQ(converted.at(i).first, order[i]);
    EXPECT_EQ(*converted.find("title"), json::Value("战报管理"));
    EXPECT_EQ(*converted.find("list"), json::Value(list));
    EXPECT_EQ(*converted.find("count"), json::Value(3));
    EXPECT_EQ(*converted.find("nested"), json::Value(nested));
    EXPECT_EQ(*converted.find("empty"), json::Value(""));
}

}  // namespace
}  // namespace vyx
