// Saving a fight as a report through the core: the file's bytes, names,
// same-second saves and failures.
#include "engine/core/vyx_core.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/file_io.h"
#include "fake_capture_engine_helpers.h"
#include "support/hit_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

// Saving through the core, on a fake clock and a fake capture engine.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first argument is the monotonic time the fight clock reads, the second the wall time
        // that report names and timestamps come from.
        clock_ = std::make_unique<FakeClock>(100.0, 1749763815.0);  // 2025-06-12 21:30:15 UTC
        fixture_ = std::make_unique<CoreWithFake>();
        core().start();
        fixture_->engine().set_local_ip(std::string("192.168.1.5"));
    }
    // The core goes first, while the fake clock it runs on still exists. The temporary folder is a
    // plain member and outlives both.
    void TearDown() override {
        fixture_.reset();
        clock_.reset();
    }
    VyxCore& core() { return *fixture_->core; }
    // Two hits with the same damage and no clock advance between them fall into the duplicate
    // window, so callers vary the damage or the time.
    void hit(float damage, std::string char_id = "1012", uint32_t seed = 3) {
        RecordSpec spec;
        spec.f0_bits = float_bits(damage);
        spec.char_id = std::move(char_id);
        auto owned = make_packet("192.168.1.5", payload_with(spec, 400, seed));
        core().packet_callback(owned.packet);
    }
    // An unreadable file gives a text no report can equal, so a comparison fails with a readable
    // message instead of throwing.
    std::string read(const std::filesystem::path& path) { return read_file(path).value_or("<missing>"); }

    TempBaseDir base_;
    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<CoreWithFake> fixture_;
};

TEST_F(SaveTest, AnEmptyFightWritesNothing) {
    ConsoleCapture console;
    FileResult result = core().save();
    EXPECT_TRUE(result.ok());
    // Success without a path is a third outcome beside saved and failed, so callers have to test
    // the path before using it.
    EXPECT_FALSE(result.path.has_value());
    EXPECT_TRUE(console.lines().empty());
    // is_empty throws for a folder that does not exist, so this also needs the reports folder to
    // be there before the first report.
    EXPECT_TRUE(std::filesystem::is_empty(base_.path() / "reports"));
}

TEST_F(SaveTest, SmallFightMatchesTheExpectedFileByteForByte) {
    hit(1234.5678f, "1012", 3);
    FakeClock::advance(0.5);
    hit(1234.5678f, "1012", 4);  // the same damage 0.5 s later is no duplicate
    FakeClock::advance(1.25);
    // Character "None" is counted as a mob: the fight lists three hits, yet the hit count checked
    // at the end is 2.
    hit(40.0f, "None", 5);
    // The save comes 2.5 s after the first hit and 0.75 s after the last. The file name still
    // reads 21:30:15, because advance leaves the wall time alone.
    FakeClock::advance(0.75);
    ConsoleCapture console;
    json::Object meta{{"mode", "free"}};
    FileResult result = core().save(meta);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_TRUE(result.path.has_value());
    EXPECT_EQ(result.path->filename(), "fields_20250612_213015.json");
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "[+] 戰報 (v4/free): " + result.path->string());
    const std::string expected = read(source_dir() / "tests/fixtures/reports/small_fight.json");
    const std::string written = read(*result.path);
    EXPECT_EQ(written, expected);
    // Saving changes nothing in the fight.
    EXPECT_EQ(core().get_stats_snapshot().hit_count, 2);
}

// The wall clock stands still, so each save finds the earlier names taken and moves on by one
// second: 15, 16, 17. The timestamp inside follows the name, not the clock.
TEST_F(SaveTest, SavesInTheSameSecondTakeTheNextFreeName) {
    hit(100.0f);
    FileResult first = core().save();
    FileResult second = core().save();
    FileResult third = core().save();
    ASSERT_TRUE(first.path && second.path && third.path);
    EXPECT_EQ(first.path->filename(), "fields_20250612_213015.json");
    EXPECT_EQ(second.path->filename(), "fields_20250612_213016.json");
    EXPECT_EQ(third.path->filename(), "fields_20250612_213017.json");
    EXPECT_NE(read(*second.path).find("\"timestamp\": \"20250612_213016\""), std::string::npos);
    EXPECT_NE(read(*first.path).find("\"timestamp\": \"20250612_213015\""), std::string::npos);
}

// A name that looks free but is taken when the report is linked to it (a
// dangling link stands for another writer that took it meanwhile): the
// report staged for it goes to the next name as it is, not staged again.
TEST_F(SaveTest, ANameTakenAtTheLinkPassesTheStagedReportToTheNextNameWithItsTime) {
    hit(100.0f);
    const std::filesystem::path reports = base_.path() / "reports";
    std::filesystem::create_directories(reports);
    const std::filesystem::path taken = reports / "fields_20250612_213015.json";
    // Nothing creates "gone", so an existence check that follows the link answers no, while making
    // a new entry under this name fails.
    std::filesystem::create_symlink(reports / "gone", taken);
    FileResult moved = core().save();
    ASSERT_TRUE(moved.ok()) << moved.error;
    ASSERT_TRUE(moved.path);
    EXPECT_EQ(moved.path->filename(), "fields_20250612_213016.json");
    // The report's timestamp is its new name's; the rest is what the same
    // fight saved under the first name holds.
    const std::string moved_text = read(*moved.path);
    EXPECT_NE(moved_text.find("\"timestamp\": \"20250612_213016\",\r\n"), std::string::npos);
    // This removes the link itself, not its target, which frees the first name for the next save.
    std::filesystem::remove(taken);
    FileResult again = core().save();
    ASSERT_TRUE(again.path);
    EXPECT_EQ(again.path->filename(), "fields_20250612_213015.json");
    std::string again_text = read(*again.path);
    const size_t time = again_text.find("20250612_213015");
    ASSERT_NE(time, std::string::npos);
    // Both stamps are 15 characters long (8 + 1 + 6) and one occurrence is replaced, so any other
    // difference between the two reports still shows.
    again_text.replace(time, 15, "20250612_213016");
    EXPECT_EQ(moved_text, again_text);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(reports)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".staged-")) << entry.path();
        ++entries;
    }
    // The two reports are what remains: the link was removed above, and a forgotten staging file
    // would make it three.
    EXPECT_EQ(entries, 2u);
}

TEST_F(SaveTest, WithoutMetadataTheTrackersIdleFormIsStored) {
    hit(100.0f);
    FileResult result = core().save();
    ASSERT_TRUE(result.path);
    // The literal also fixes the layout: two spaces per level and CRLF line ends.
    EXPECT_NE(read(*result.path).find("\"session\": {\r\n    \"mode\": \"free\"\r\n  },"), std::string::npos);
}

// An empty object differs from no argument: it is stored as {} and not replaced by the idle form,
// while the console line still falls back to "free".
TEST_F(SaveTest, AnEmptyMapIsStoredAsItIs) {
    hit(100.0f);
    ConsoleCapture console;
    FileResult result = core().save(json::Object{});
    ASSERT_TRUE(result.path);
    EXPECT_NE(read(*result.path).find("\"session\": {},\r\n"), std::string::npos);
    EXPECT_EQ(console.lines().at(0).rfind("[+] 戰報 (v4/free): ", 0), 0u);
}

TEST_F(SaveTest, AFailedSaveIsReportedAndLeavesTheFight) {
    hit(100.0f);
    std::filesystem::remove_all(base_.path() / "reports");
    // With a plain file under the folder's name, the report can neither be placed there nor the
    // folder be created.
    base_.write("reports", "a file where the folder should be");
    ConsoleCapture console;
    FileResult result = core().save();
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.path.has_value());
    ASSERT_EQ(console.lines().size(), 1u);
    // The rest of the line depends on the system's error text, so the test looks at the prefix
    // alone.
    EXPECT_EQ(console.lines()[0].rfind("[!] ", 0), 0u);
    EXPECT_EQ(core().get_stats_snapshot().hit_count, 1);
}

TEST_F(SaveTest, ShutdownSavesTheRunningFight) {
    hit(100.0f);
    core().shutdown();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base_.path() / "reports"),
                            std::filesystem::directory_iterator()),
              1);
    // The core no longer runs, so nothing is saved again. A second save would have taken the next
    // free name and made the count 2.
    core().shutdown();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base_.path() / "reports"),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace vyx::test
