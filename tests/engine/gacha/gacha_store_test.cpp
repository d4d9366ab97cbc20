// The record store: merging pages over paging passes, the store file, the
// evidence files, loading and setting aside, the lock, and readers.
#include "engine/gacha/gacha_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "engine/base/file_io.h"
#include "support/gacha_test_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::Bytes;
using test::page_payload;

// n distinct character-pool records of one pool from `ticks` on.
std::vector<GachaRecord> distinct(int n, int64_t ticks, const std::string& pool = "cardpool_a") {
    std::vector<GachaRecord> records;
    for (int i = 0; i < n; ++i) {
        // Steps cycle through 1 to 6 while the ticks rise by one per record, so n = 10 from T0
        // ends with step 4, Tile_9 and T0 + 9. Different ticks keep the records apart when they
        // are counted.
        records.push_back(GachaRecord::monopoly(1 + i % 6, "Tile_" + std::to_string(i), {"R" + std::to_string(i)}, pool,
                                                ticks + i));
    }
    return records;
}

// Takes a by value, so the caller's list stays as it was. The order is kept, with the records of b
// after those of a.
std::vector<GachaRecord> joined(std::vector<GachaRecord> a, const std::vector<GachaRecord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An identity of the file at path: a save renames a new file over it.
std::optional<ino_t> inode_of(const std::filesystem::path& path) {
    // The word struct is needed here because stat is also the name of the function called below.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A missing file gives nullopt, which differs from any inode, so the first save of a fresh
        // store counts as a rewrite too.
        return std::nullopt;
    }
    return info.st_ino;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code overloads do not throw, so a folder that does not exist gives an empty list.
    // Tests rely on this when no evidence was written.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        files.push_back(it->path());
    }
    // Directory iteration has no fixed order, and callers compare the whole list or take its first
    // entry.
    std::sort(files.begin(), files.end());
    return files;
}

// Base of the store tests. The temporary base folder, console capture and fake clock are members,
// so they stand before a test body builds a GachaStore and outlast it.
class StoreTest : public ::testing::Test {
protected:
    std::filesystem::path store_path() const { return base_.path() / "gacha_records.json"; }
    // The fallback text is not JSON, so a missing file is told apart from an empty one and makes
    // file_records return -1.
    std::string store_text() const { return read_file(store_path()).value_or("<missing>"); }
    std::vector<std::string> lines() const { return console_.lines(); }
    // The records of the store file as written (-1 when it does not parse).
    long file_records() const {
        auto parsed = json::parse(store_text());
        const json::Value* records = parsed ? parsed.value->find("records") : nullptr;
        // A missing records member, or one that is not a list, also gives -1, so neither can pass
        // for a file with zero records.
        return records != nullptr && records->is_array() ? static_cast<long>(records->as_array()->size()) : -1;
    }
    std::filesystem::path captures() const { return base_.path() / "workspace" / "captures"; }

    test::TempBaseDir base_;
    test::ConsoleCapture console_;
    // The first number starts the monotonic clock, which times paging passes by default. The
    // second is the wall clock: 1750000000 is 2025-06-15 15:06:40 UTC, the 20250615_150640 in the
    // file names expected below.
    test::FakeClock clock_{1000.0, 1750000000.0};
};

// ---- Merging: one table row is a run of packets on a fresh store.

struct Step {
    Bytes payload;
    // Seconds, handed to process_packet directly, so the gaps between pages do not depend on the
    // fake clock.
    double now = 0.0;
    // Records added, records matched to stored ones, and the store's total afterwards. {1, 2, 3}
    // means one new, two known, three held.
    GachaEvent expected;
};

// The steps run in order on one store, so each expected event depends on the pages before it.
struct MergeCase {
    std::string name;
    std::optional<std::string> file;  // the store file before the run
    std::vector<Step> steps;
};

// GoogleTest calls PrintTo when it shows a parameter. Without it a failure would print the raw
// bytes of the struct.
void PrintTo(const MergeCase& value, std::ostream* out) { *out << value.name; }

// Builds a store file through to_value, the records' own conversion to JSON, so it can hold
// well-formed records only. records_file below takes raw text for malformed ones.
std::string file_of(const std::vector<GachaRecord>& records) {
    json::Array values;
    for (const auto& record : records) {
        values.push_back(record.to_value());
    }
    return json::dump(json::Object{{"version", 1}, {"records", std::move(values)}});
}

// The rows follow one counting rule. Within a pass, the nth sighting of a record is matched while
// the store held at least n of it, and is added otherwise. A new pass starts counting from zero
// again. It begins when more than 300 seconds have gone by since the last page with records, or
// when the batch number falls.
std::vector<MergeCase> merge_cases() {
    // a, b and c cover separate tick ranges: T0 to T0 + 9, T0 + 100 to T0 + 109 and T0 + 200 to T0
    // + 206. The twin at T0 + 50 lies outside them, so a match between pages comes from a
    // deliberate repeat.
    const auto a = distinct(10, test::T0);
    const auto b = distinct(10, test::T0 + 100);
    const auto c = distinct(7, test::T0 + 200);
    const GachaRecord twin = GachaRecord::monopoly(2, "Coin,5", {"Coin"}, "cardpool_a", test::T0 + 50);
    const auto with_twins = joined(distinct(9, test::T0), {twin, twin});
    std::vector<MergeCase> cases;
    // Nine distinct records and the twin twice make 11. The second twin is not dropped, since one
    // page may hold two real, equal records.
    cases.push_back({"two_identical_records_and_nine_others_on_a_fresh_store", {}, {{page_payload(with_twins, 0), 0, {11, 0, 11}}}});
    // Second 302 is 301 after the page at second 1, so counting restarts. The batch number stays 0
    // throughout, which leaves the gap as the one cause.
    cases.push_back({"the_same_pages_after_a_long_gap_add_nothing",
                     {},
                     {{page_payload(a, 0), 0, {10, 0, 10}},
                      {page_payload(b, 0), 1, {10, 0, 20}},
                      {page_payload(a, 0), 302, {0, 10, 20}},
                      {page_payload(b, 0), 303, {0, 10, 20}}}});
    // The pages are one second apart, so the new pass at second 2 comes from the batch number
    // falling from 1 to 0.
    cases.push_back({"a_batch_number_going_back_starts_a_new_pass",
                     {},
                     {{page_payload(a, 0), 0, {10, 0, 10}},
                      {page_payload(b, 1), 1, {10, 0, 20}},
                      {page_payload(a, 0), 2, {0, 10, 20}},
                      {page_payload(b, 1), 3, {0, 10, 20}}}});
    // An equal batch number and a gap of 300 both continue the pass. The second sighting of each
    // record exceeds the one stored, so ten more are added.
    cases.push_back({"a_gap_of_exactly_300_continues_and_a_page_seen_twice_counts_twice",
                     {},
                     {{page_payload(a, 3), 0, {10, 0, 10}}, {page_payload(a, 3), 300, {10, 0, 20}}}});
    cases.push_back({"a_gap_just_over_300_starts_a_new_pass",
                     {},
                     {{page_payload(a, 3), 0, {10, 0, 10}}, {page_payload(a, 3), 300.001, {0, 10, 10}}}});
    // The page without a number neither ends the pass nor clears the remembered 5.
    cases.push_back({"a_page_without_batch_number_leaves_the_last_one",
                     {},
                     {{page_payload(a, 5), 0, {10, 0, 10}},
                      {page_payload(b, std::nullopt), 1, {10, 0, 20}},
                      // 4 is below the 5 before the page without a number.
                      {page_payload(a, 4), 2, {0, 10, 20}}}});
    // The gap runs from the last page, not from the start of the pass: 250 - 0 continues it, 551 -
    // 250 = 301 ends it. In the new pass each record is seen once and stored twice, so seven
    // match.
    cases.push_back({"without_batch_numbers_only_the_gap_ends_a_pass",
                     {},
                     {{page_payload(c, std::nullopt), 0, {7, 0, 7}},
                      {page_payload(c, std::nullopt), 250, {7, 0, 14}},
                      {page_payload(c, std::nullopt), 551, {0, 7, 14}}}});
    // The file already holds two twins. Of three on the page, the first two match and the third is
    // added. At second 400 a new pass sees one, and three are stored, so it matches.
    cases.push_back({"stored_twice_and_three_times_in_a_pass_is_appended_once",
                     file_of({twin, twin}),
                     {{page_payload({twin, twin, twin}, 0), 0, {1, 2, 3}}, {page_payload({twin}, 0), 400, {0, 1, 3}}}});
    // Pages a and b share batch 0, so paging on within one batch is no new pass. At second 60 the
    // number falls from 1 to 0, and the whole history then matches, 10 + 10 + 7.
    cases.push_back({"paging_through_the_history_and_again",
                     {},
                     {{page_payload(a, 0), 0, {10, 0, 10}},
                      {page_payload(b, 0), 1, {10, 0, 20}},
                      {page_payload(c, 1), 2, {7, 0, 27}},
                      {page_payload(a, 0), 60, {0, 10, 27}},
                      {page_payload(b, 0), 61, {0, 10, 27}},
                      {page_payload(c, 1), 62, {0, 7, 27}}}});
    // The twin on the second page is its second sighting in the pass, so it is added again and the
    // total is 4, not 3. The later pass sees it twice as well and finds both copies.
    cases.push_back({"a_record_on_two_pages_of_one_pass_is_kept_twice",
                     {},
                     {{page_payload({twin, a[0]}, 0), 0, {2, 0, 2}},
                      {page_payload({twin, a[1]}, 0), 1, {2, 0, 4}},
                      {page_payload({twin, a[0]}, 0), 400, {0, 2, 4}},
                      {page_payload({twin, a[1]}, 0), 401, {0, 2, 4}}}});
    // The batch falls from 2 to 1, which starts a new pass for weapon records just as it does for
    // character records.
    cases.push_back({"weapon_and_character_pages_merge_alike",
                     {},
                     {{test::fork_page_payload({GachaRecord::fork("W", "ForkLottery_1", 5)}, 2, 6), 0, {1, 0, 1}},
                      {test::fork_page_payload({GachaRecord::fork("W", "ForkLottery_1", 5)}, 1, 3), 1, {0, 1, 1}}}});
    return cases;
}

// Joins the fixture with the parameter interface, so each row gets a folder, console and clock of
// its own.
class MergeTable : public StoreTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTable, EventsTotalsAndSaves) {
    if (GetParam().file) {
        // Has to come before the store is built, because the constructor loads the file.
        base_.write("gacha_records.json", *GetParam().file);
    }
    GachaStore store;
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        // Taken anew for each step, so a save is tied to the page that caused it. The new file
        // exists beside the old one until the rename, so the two cannot have the same inode.
        const auto before = inode_of(store_path());
        EXPECT_EQ(store.process_packet(step.payload, step.now), step.expected) << "step " << i;
        // The file is rewritten exactly when records were added.
        EXPECT_EQ(inode_of(store_path()) != before, step.expected.added > 0) << "step " << i;
    }
    // What the file holds is what the store holds.
    EXPECT_EQ(file_records(), static_cast<long>(store.snapshot().size()));
    // The message is evaluated on failure only, so lines()[0] is not touched when there are no
    // lines.
    EXPECT_TRUE(lines().empty()) << lines()[0];
}

// GoogleTest allows just letters, digits and underscores in parameter names, and they must be
// unique. The case names have to keep to that.
INSTANTIATE_TEST_SUITE_P(Passes, MergeTable, ::testing::ValuesIn(merge_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(StoreTest, APayloadWithoutAPageChangesNothing) {
    GachaStore store;
    EXPECT_EQ(store.process_packet(Bytes(1400, 0x41), 0), std::nullopt);
    EXPECT_EQ(store.process_packet(Bytes(50, 0), 0), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(store_path()));
    // A payload in which no page is found leaves no evidence, unlike a page that is found but read
    // in part.
    EXPECT_FALSE(std::filesystem::exists(captures()));
    EXPECT_TRUE(store.snapshot().empty());
}

TEST_F(StoreTest, TheClockIsTheMonotonicOneByDefault) {
    GachaStore store;
    const auto a = distinct(3, 1);
    EXPECT_EQ(store.process_packet(page_payload(a, 0)), (GachaEvent{3, 0, 3}));
    // The second page comes 299 seconds after the first, within the same pass, so the same three
    // records are added again.
    test::FakeClock::advance(299);
    EXPECT_EQ(store.process_packet(page_payload(a, 0)), (GachaEvent{3, 0, 6}));
    // The gap counts from the second page: 301 seconds, a new pass. Each record is now stored
    // twice and seen once, so three match and none is added.
    test::FakeClock::advance(301);
    EXPECT_EQ(store.process_packet(page_payload(a, 0)), (GachaEvent{0, 3, 6}));
}

// ---- The store file.

TEST_F(StoreTest, FileTextSortedByTicksEqualTicksInStoreOrder) {
    // The fork record arrives first with tick T0 + 5, then a page brings one record at T0 + 5 and
    // one at T0. The earliest tick moves to the front, and the two equal ticks stay in order of
    // arrival.
    GachaStore store;
    store.process_packet(test::fork_page_payload({GachaRecord::fork("Sword_01", "ForkLottery_1", test::T0 + 5)}, 1), 0);
    store.process_packet(page_payload({GachaRecord::monopoly(6, "Dice_ticket_02,30", {"Dice_ticket_02", "1042"}, "cardpool_a",
                                                             test::T0 + 5),
                                       GachaRecord::monopoly(-1, std::string("x\0y", 3), {"\xE9"}, "cardpool_a", test::T0)},
                                      1),
                         1);
    // The tile is built with an explicit length, so its zero byte survives and is written as an
    // escape. The reward byte E9 is not valid UTF-8 by itself and comes out as the replacement
    // character.
    EXPECT_EQ(store_text(), R"({
  "version": 1,
  "records": [
    {
      "step": -1,
      "tile": "x\u0000y",
      "rewards": [
        "�"
      ],
      "pool": "cardpool_a",
      "ticks": 639168624000000000
    },
    {
      "type": "fork",
      "item": "Sword_01",
      "pool": "ForkLottery_1",
      "ticks": 639168624000000005
    },
    {
      "step": 6,
      "tile": "Dice_ticket_02,30",
      "rewards": [
        "Dice_ticket_02",
        "1042"
      ],
      "pool": "cardpool_a",
      "ticks": 639168624000000005
    }
  ]
})");
    // The temporary file is renamed to the store file, so none is left after a save that worked.
    EXPECT_FALSE(std::filesystem::exists(base_.path() / "gacha_records.json.tmp"));
}

TEST_F(StoreTest, LoadedRecordsKeepTheirMembersAndOddTicks) {
    // The ticks lie above 2^53, where a double cannot hold each whole number, so a detour through
    // double would change them. The second is the largest int64 value.
    base_.write("gacha_records.json", R"({"records": [
      {"ticks": 639168624000000001, "note": {"by": "手動"}, "type": "fork", "pool": "武器池", "item": "W", "x": [1, 2.5]},
      {"step": 0, "tile": "G", "rewards": [], "pool": "P", "ticks": 9223372036854775807}
    ], "other": true})");
    {
        GachaStore store;
        const auto records = store.snapshot();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].ticks, 639168624000000001);
        EXPECT_TRUE(records[0].is_fork());
        EXPECT_EQ(records[0].item, "W");
        EXPECT_EQ(records[1].ticks, 9223372036854775807);
        // Tick 1 is new and lowest, so this forces a save and puts a record in front of the two
        // loaded ones.
        store.process_packet(page_payload({GachaRecord::monopoly(1, "A", {"A"}, "P", 1)}, 0), 0);
    }
    // A loaded record keeps its own member order and its unknown members note and x. The unknown
    // top-level member other is not carried over, and version is added.
    EXPECT_EQ(store_text(), R"({
  "version": 1,
  "records": [
    {
      "step": 1,
      "tile": "A",
      "rewards": [
        "A"
      ],
      "pool": "P",
      "ticks": 1
    },
    {
      "ticks": 639168624000000001,
      "note": {
        "by": "手動"
      },
      "type": "fork",
      "pool": "武器池",
      "item": "W",
      "x": [
        1,
        2.5
      ]
    },
    {
      "step": 0,
      "tile": "G",
      "rewards": [],
      "pool": "P",
      "ticks": 9223372036854775807
    }
  ]
})");
    // Built after the block above has ended, so the first store is gone. Index 1 is the fork
    // record, since the record with tick 1 now comes first.
    GachaStore again;
    EXPECT_EQ(again.snapshot()[1].ticks, 639168624000000001);
}

TEST_F(StoreTest, AFailedSaveKeepsTheRecordsForTheNextOne) {
    // A folder under the temporary file's name makes creating that file fail, whatever rights the
    // test runs with.
    std::filesystem::create_directory(base_.path() / "gacha_records.json.tmp");
    GachaStore store;
    EXPECT_EQ(store.process_packet(page_payload(distinct(2, 1), 0), 0), (GachaEvent{2, 0, 2}));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(lines()[0].starts_with("[gacha] 存檔失敗: cannot create ")) << lines()[0];
    EXPECT_FALSE(std::filesystem::exists(store_path()));
    std::filesystem::remove(base_.path() / "gacha_records.json.tmp");
    // The two unsaved records are still in memory, so the total is 3. This save writes the whole
    // store, and the file gets them as well.
    EXPECT_EQ(store.process_packet(page_payload(distinct(1, 50), 0), 1), (GachaEvent{1, 0, 3}));
    EXPECT_EQ(file_records(), 3);
}

TEST_F(StoreTest, ALeftoverTemporaryFileIsOverwritten) {
    // Longer than the text of one record. If the file were not cut to length, the rest of the x
    // characters would follow the JSON, and file_records would return -1.
    base_.write("gacha_records.json.tmp", std::string(5000, 'x'));
    GachaStore store;
    store.process_packet(page_payload(distinct(1, 1), 0), 0);
    EXPECT_FALSE(std::filesystem::exists(base_.path() / "gacha_records.json.tmp"));
    EXPECT_EQ(file_records(), 1);
}

// A save keeps the store's permission bits (and those of a leftover
// temporary file never reach it).
TEST_F(StoreTest, ASaveKeepsTheStoresPermissionBits) {
    for (const mode_t mode : {0600u, 0640u}) {
        // The second round needs a fresh file. Otherwise both records would already be stored,
        // nothing would be added, and without a save the mode check would prove nothing.
        std::filesystem::remove(store_path());
        {
            GachaStore store;
            store.process_packet(page_payload(distinct(1, 1), 0), 0);
        }
        // Set after the inner block, so the first store has saved the file and is gone before the
        // mode changes.
        ASSERT_EQ(::chmod(store_path().c_str(), mode), 0);
        base_.write("gacha_records.json.tmp", "x");
        // 0666 differs from both tested modes, so bits taken over from the leftover file would
        // show.
        ASSERT_EQ(::chmod((base_.path() / "gacha_records.json.tmp").c_str(), 0666), 0);
        GachaStore store;
        store.process_packet(page_payload(distinct(1, 60), 0), 0);
        ASSERT_EQ(file_records(), 2);
        struct stat info {};
        ASSERT_EQ(::stat(store_path().c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also holds.
        EXPECT_EQ(info.st_mode & 0777, mode);
    }
}

// ---- Loading.

struct LoadCase {
    std::string name;
    std::string content;
    // How many records the store holds after loading. Malformed elements are left out one by one
    // without spoiling their neighbours.
    size_t loaded;
    std::string line;  // the read-failure line's start, or empty for none
};

void PrintTo(const LoadCase& value, std::ostream* out) { *out << value.name; }

class LoadTable : public StoreTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, LoadsWhatIsSound) {
    base_.write("gacha_records.json", GetParam().content);
    GachaStore store;
    EXPECT_EQ(store.snapshot().size(), GetParam().loaded);
    // An empty expected start means silence, even where records were skipped. Otherwise there is
    // exactly one line, and it is compared up to the given start.
    if (GetParam().line.empty()) {
        EXPECT_TRUE(lines().empty()) << lines()[0];
    } else {
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_TRUE(lines()[0].starts_with("[gacha] 讀取失敗，從空庫開始: " + GetParam().line)) << lines()[0];
    }
    // Untouched until the first save.
    EXPECT_EQ(store_text(), GetParam().content);
}

// One sound record of each shape. Load cases mix them between bad elements, to show that loading
// goes on past those.
const char* kGood = R"({"step": 1, "tile": "A", "rewards": ["A"], "pool": "P", "ticks": 5})";
const char* kFork = R"({"type": "fork", "item": "W", "pool": "F", "ticks": 6})";

// Joins raw JSON texts, so elements may be malformed, and the result is known byte for byte when a
// test checks that the file was not touched.
std::string records_file(const std::vector<std::string>& elements) {
    std::string text = R"({"version": 1, "records": [)";
    for (size_t i = 0; i < elements.size(); ++i) {
        text += (i ? ", " : "") + elements[i];
    }
    return text + "]}";
}

// Faults of the whole file print a line and load nothing, while a missing records member and bad
// elements are silent. Of the fourteen elements of the wrong kind two load. Ticks of 5.0 are
// refused although the value is whole, and 9223372036854775808 is one more than int64 can hold. A
// type other than fork is read in the character shape.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTable,
    ::testing::Values(
        LoadCase{"sound", records_file({kGood, kFork}), 2, ""},
        LoadCase{"top_level_list", "[" + std::string(kGood) + "]", 0, "/"},
        LoadCase{"empty", "", 0, "/"},
        LoadCase{"not_utf8", "{\"records\": [], \"x\": \"\xff\"}", 0, "/"},
        LoadCase{"byte_order_mark", "\xEF\xBB\xBF{\"records\": []}", 0, "/"},
        LoadCase{"records_not_a_list", R"({"records": {"a": 1}})", 0, "/"},
        LoadCase{"no_records_member", R"({"version": 1})", 0, ""},
        LoadCase{"fork_without_item_and_character_without_rewards",
                 records_file({R"({"type": "fork", "pool": "F", "ticks": 1})", kGood,
                               R"({"step": 1, "tile": "A", "pool": "P", "ticks": 2})", kFork}),
                 2, ""},
        LoadCase{"elements_of_the_wrong_kind",
                 records_file({"3", "\"text\"", "null", R"(["step"])", kGood,
                               R"({"step": 1, "tile": "A", "rewards": ["A"], "pool": "P", "ticks": "5"})",
                               R"({"step": 1, "tile": "A", "rewards": ["A"], "pool": "P", "ticks": 5.0})",
                               R"({"step": "1", "tile": "A", "rewards": ["A"], "pool": "P", "ticks": 5})",
                               R"({"step": 1, "tile": "A", "rewards": [1], "pool": "P", "ticks": 5})",
                               R"({"step": 1, "tile": "A", "rewards": "A", "pool": "P", "ticks": 5})",
                               R"({"step": 1, "tile": 7, "rewards": ["A"], "pool": "P", "ticks": 5})",
                               R"({"type": "fork", "item": "W", "pool": null, "ticks": 6})",
                               R"({"type": "fork", "item": "W", "pool": "F", "ticks": 9223372036854775808})",
                               kFork}),
                 2, ""},
        LoadCase{"another_type_keeps_the_character_shape",
                 records_file({R"({"type": "monopoly", "step": 1, "tile": "A", "rewards": ["A"], "pool": "P", "ticks": 5})",
                               R"({"type": "monopoly", "item": "W", "pool": "F", "ticks": 6})"}),
                 1, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(StoreTest, AbsentFileStartsEmptyWithoutALine) {
    GachaStore store;
    EXPECT_TRUE(store.snapshot().empty());
    EXPECT_TRUE(lines().empty());
    // The store owns its path even when no file is there yet.
    EXPECT_TRUE(store.owns_file());
}

TEST_F(StoreTest, LoadedDuplicatesCountTowardsTheStoredCount) {
    const GachaRecord twin = GachaRecord::fork("W", "F", 6);
    base_.write("gacha_records.json", records_file({kFork, kFork, kFork}));
    GachaStore store;
    // Three equal records are stored, so both sightings on the page match and the total stays 3.
    EXPECT_EQ(store.process_packet(test::fork_page_payload({twin, twin}, 0), 0), (GachaEvent{0, 2, 3}));
}

// ---- Setting aside a file that gave nothing.

struct SetAsideCase {
    std::string name;
    std::string content;
    // True where the file as a whole could not be read. The other cases load without a complaint
    // but still give no record.
    bool read_failure_line;
};

void PrintTo(const SetAsideCase& value, std::ostream* out) { *out << value.name; }

class SetAside : public StoreTest, public ::testing::WithParamInterface<SetAsideCase> {};

TEST_P(SetAside, TheOldFileIsMovedToADatedNameBeforeTheFirstSave) {
    base_.write("gacha_records.json", GetParam().content);
    // Takes the name the fake wall clock will produce, so the store has to find a free one and
    // appends -2.
    base_.write("gacha_records.json.unreadable-20250615_150640", "an earlier one");
    GachaStore store;
    // Pages that add nothing do not save, so nothing moves.
    EXPECT_EQ(store.process_packet(Bytes(300, 0), 0), std::nullopt);
    EXPECT_EQ(store_text(), GetParam().content);

    // The first page that adds something causes the first save. The old content must be moved
    // before it, or the save would replace it.
    EXPECT_EQ(store.process_packet(page_payload(distinct(2, 7), 0), 0), (GachaEvent{2, 0, 2}));
    const auto aside = base_.path() / "gacha_records.json.unreadable-20250615_150640-2";
    EXPECT_EQ(read_file(aside).value_or("<missing>"), GetParam().content);
    EXPECT_EQ(read_file(base_.path() / "gacha_records.json.unreadable-20250615_150640").value_or(""), "an earlier one");
    EXPECT_EQ(file_records(), 2);
    const auto shown = lines();
    // One line tells of the move. Unreadable files have printed the load failure before it, which
    // makes two.
    ASSERT_EQ(shown.size(), GetParam().read_failure_line ? 2u : 1u);
    EXPECT_EQ(shown.back(), "[gacha] 未能載入的紀錄檔已另存為: " + aside.string());

    // Once only.
    store.process_packet(page_payload(distinct(1, 90), 0), 1);
    // The second save adds no line: the file now in place is the store's own and is not moved
    // again.
    EXPECT_EQ(lines().size(), shown.size());
    EXPECT_EQ(file_records(), 3);
}

// What counts is that no record was loaded, not that the file was broken, so a file with an empty
// list is moved as well.
INSTANTIATE_TEST_SUITE_P(
    Files, SetAside,
    ::testing::Values(SetAsideCase{"unreadable", "{not json", true}, SetAsideCase{"a_list", "[]", true},
                      SetAsideCase{"no_records_member", R"({"version": 1})", false},
                      SetAsideCase{"empty_records", R"({"version": 1, "records": []})", false},
                      SetAsideCase{"only_bad_records", records_file({"1", R"({"type": "fork"})"}), false}),
    [](const auto& info) { return info.param.name; });

TEST_F(StoreTest, AFileThatCannotBeSetAsideIsNotReplaced) {
    // A folder that is not empty stands where the store file belongs. Reading it fails at once,
    // and the later attempt to set it aside fails too.
    std::filesystem::create_directories(store_path() / "inside");
    GachaStore store;
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(lines()[0].starts_with("[gacha] 讀取失敗，從空庫開始: ")) << lines()[0];
    EXPECT_EQ(store.process_packet(page_payload(distinct(2, 7), 0), 0), (GachaEvent{2, 0, 2}));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_TRUE(lines()[1].starts_with("[gacha] 紀錄檔另存失敗，不覆寫: ")) << lines()[1];
    EXPECT_TRUE(std::filesystem::is_directory(store_path() / "inside"));
    // The records stay in memory although they could not be saved.
    EXPECT_EQ(store.snapshot().size(), 2u);
}

// ---- One process owns the file.

TEST_F(StoreTest, ASecondStoreOnTheSameFileNeverWrites) {
    base_.write("gacha_records.json", records_file({kGood}));
    GachaStore first;
    // Order matters: the store built first gets the lock, and the second one prints the line
    // checked below.
    GachaStore second;
    EXPECT_TRUE(first.owns_file());
    EXPECT_FALSE(second.owns_file());
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], "[gacha] 紀錄檔已由另一個執行中的程式使用，本次不寫入: " + store_path().string());
    // The second one reads and merges in memory only.
    EXPECT_EQ(second.snapshot().size(), 1u);
    // One record loaded from the file and three from the page make 4.
    EXPECT_EQ(second.process_packet(page_payload(distinct(3, 100), 0), 0), (GachaEvent{3, 0, 4}));
    EXPECT_EQ(store_text(), records_file({kGood}));
    // The first store holds its one loaded record and these two. The three merged by the second
    // store do not reach it.
    EXPECT_EQ(first.process_packet(page_payload(distinct(2, 200), 0), 0), (GachaEvent{2, 0, 3}));
    EXPECT_EQ(GachaStore(base_.path() / "other.json").snapshot().size(), 0u);
}

TEST_F(StoreTest, TheLockGoesWithTheStore) {
    { GachaStore first; }
    // Built after the first store was destroyed at the end of its block, which gave up the lock.
    GachaStore next;
    EXPECT_TRUE(next.owns_file());
    EXPECT_TRUE(lines().empty());
}

// ---- Evidence of pages read only in part.

TEST_F(StoreTest, APartlyReadPageWritesEvidenceAndIsMerged) {
    // The quarter second becomes the 250000 microseconds at the end of the evidence file's name.
    test::FakeClock::set_wall(1750000000.25);
    const auto records = distinct(5, 1000);
    Bytes record_bytes;
    for (const auto& record : records) {
        record_bytes = test::concat({record_bytes, test::monopoly_record_bytes(record)});
    }
    // The page declares 12 records but carries the bytes of five, so reading stops early. The five
    // are still merged, and the last has tick 1000 + 4 = 1004.
    const Bytes page = test::monopoly_page(12, record_bytes);
    const Bytes payload = test::Payload(32 + 40 + page.size() + 3).page(2, 40, page, 3).bytes();
    GachaStore store;
    EXPECT_EQ(store.process_packet(payload, 0), (GachaEvent{5, 0, 5}));

    const auto evidence = captures() / "gacha_parse_fail_20250615_150640_250000.json";
    ASSERT_EQ(files_in(captures()), std::vector<std::filesystem::path>{evidence});
    const auto hit = scan_lottery(payload);
    // Must hold before hit is used below. The expected hex text comes from the scanner's own
    // decoded bytes.
    ASSERT_TRUE(hit);
    std::string hex;
    for (uint8_t byte : hit->decoded) {
        static const char* digits = "0123456789abcdef";
        // High half first, then low: 0xAB gives "ab".
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    EXPECT_EQ(read_file(evidence).value_or(""), "{\n \"declared\": 12,\n \"parsed\": 5,\n \"chunk\": 3,\n"
                                                " \"last_parsed_ticks\": 1004,\n \"decoded_hex\": \"" + hex + "\"\n}");
    EXPECT_EQ(lines(), std::vector<std::string>{"[gacha] 解析不完整 (5/12)，取證: " + evidence.string()});
}

TEST_F(StoreTest, APageWithNoRecordWritesEvidenceAndLeavesThePassAlone) {
    GachaStore store;
    const auto a = distinct(4, 1);
    EXPECT_EQ(store.process_packet(page_payload(a, 0), 0), (GachaEvent{4, 0, 4}));
    const Bytes nothing = test::Payload(200).page(5, 40, test::monopoly_page(3, Bytes(30, 0xEE)), 9).bytes();
    // No event is returned, yet the evidence is written, as the checks below show.
    EXPECT_EQ(store.process_packet(nothing, 250), std::nullopt);
    // Still 400 s after the last page with records: a new pass.
    EXPECT_EQ(store.process_packet(page_payload(a, 0), 400), (GachaEvent{0, 4, 4}));

    const auto files = files_in(captures());
    ASSERT_EQ(files.size(), 1u);
    const auto text = read_file(files[0]).value_or("");
    // With nothing parsed there is no chunk or last tick, so both are null.
    EXPECT_TRUE(text.starts_with("{\n \"declared\": 3,\n \"parsed\": 0,\n \"chunk\": null,\n \"last_parsed_ticks\": null,\n"))
        << text;
    EXPECT_EQ(lines(), std::vector<std::string>{"[gacha] 解析不完整 (0/3)，取證: " + files[0].string()});
}

TEST_F(StoreTest, EvidenceStopsAfterTwentyAttempts) {
    GachaStore store;
    const Bytes page = test::monopoly_page(4, test::monopoly_record_bytes(GachaRecord::monopoly(1, "A", {"A"}, "P", 1)));
    for (int i = 0; i < 21; ++i) {
        // Twenty files within one microsecond each get their own name.
        const Bytes payload = test::Payload(32 + 40 + page.size() + 2).page(0, 40, page, 1).bytes();
        // The pages are 1000 seconds apart, so each starts a new pass. The record is added once
        // and matched from then on.
        EXPECT_EQ(store.process_packet(payload, 1000.0 * i), (GachaEvent{i == 0 ? 1 : 0, i == 0 ? 0 : 1, 1})) << i;
    }
    EXPECT_EQ(files_in(captures()).size(), 20u);
    EXPECT_EQ(lines().size(), 20u);
    // The wall clock stands still, so the names would collide. The first has no suffix, and the
    // twentieth ends in _19.
    EXPECT_TRUE(std::filesystem::exists(captures() / "gacha_parse_fail_20250615_150640_000000_19.json"));

    // A failed attempt counts too.
    std::filesystem::remove_all(base_.path() / "workspace");
    // A plain file in place of the workspace folder keeps the captures folder from being created.
    base_.write("workspace", "a file where the folder should be");
    GachaStore other(base_.path() / "other.json");
    for (int i = 0; i < 21; ++i) {
        other.process_packet(test::Payload(200).page(0, 40, page, 1).bytes(), i);
    }
    // The new store has its own limit: 20 lines from the first store and 20 from the 21 failing
    // pages here.
    EXPECT_EQ(lines().size(), 40u);
    EXPECT_TRUE(lines().back().starts_with("[gacha] 取證寫入失敗: ")) << lines().back();
}

// ---- Readers.

TEST_F(StoreTest, SnapshotsAreDetachedCopiesInTickOrder) {
    GachaStore store;
    EXPECT_TRUE(store.snapshot().empty());
    const auto late = GachaRecord::fork("Late", "F", 50);
    const auto first = GachaRecord::fork("First", "F", 10);
    const auto second = GachaRecord::fork("Second", "F", 10);
    store.process_packet(test::fork_page_payload({late, first, second}, 0), 0);
    auto copy = store.snapshot();
    ASSERT_EQ(copy.size(), 3u);
    // First and Second share tick 10 and keep their order on the page, while Late moves behind
    // them although it came first.
    EXPECT_EQ(copy, (std::vector<GachaRecord>{first, second, late}));
    copy[0].item = "changed";
    copy.pop_back();
    // Neither the changed item nor the removed record shows in the store, so callers may alter
    // what they get.
    EXPECT_EQ(store.snapshot(), (std::vector<GachaRecord>{first, second, late}));
}

// Readers on other threads while pages arrive: every copy is whole and
// sorted, and grows only. Run under ThreadSanitizer as well.
TEST_F(StoreTest, SnapshotFromAnotherThreadWhilePagesArrive) {
    GachaStore store;
    std::atomic<bool> done{false};
    std::atomic<size_t> reads{0};
    auto reader = [&] {
        size_t last = 0;
        while (!done.load()) {
            const auto copy = store.snapshot();
            // Records are added and not removed, so a smaller copy than the last would mean a
            // reader saw a half-done merge.
            EXPECT_GE(copy.size(), last);
            EXPECT_TRUE(std::is_sorted(copy.begin(), copy.end(),
                                       [](const GachaRecord& a, const GachaRecord& b) { return a.ticks < b.ticks; }));
            last = copy.size();
            ++reads;
        }
    };
    std::thread one(reader);
    std::thread two(reader);
    for (int page = 0; page < 60; ++page) {
        // Ticks fall by 100 per page, so each page belongs before the records already held and the
        // order must be restored every time. The batch number rises every second page and pages
        // are a second apart, so it is one pass.
        store.process_packet(page_payload(distinct(10, 1000000 - page * 100), static_cast<uint16_t>(page / 2)), page);
    }
    // Makes sure the readers have really run. Without it, the pages could be done before either
    // thread takes a copy.
    while (reads.load() < 20) {
        std::this_thread::yield();
    }
    // Must be set before the joins, because the readers loop until they see it.
    done = true;
    one.join();
    two.join();
    EXPECT_EQ(store.snapshot().size(), 600u);
}

TEST(GachaRecordKey, ShapesAndMembers) {
    const auto roll = GachaRecord::monopoly(1, "A", {"B", "C"}, "P", 5);
    const auto pull = GachaRecord::fork("A", "P", 5);
    EXPECT_NE(_record_key(roll), _record_key(pull));
    // Joined texts would make these two equal.
    EXPECT_NE(_record_key(GachaRecord::monopoly(1, "A", {"B,C"}, "P", 5)), _record_key(roll));
    // The explicit length keeps the zero byte, so "C" followed by a zero must not equal plain "C".
    EXPECT_NE(_record_key(GachaRecord::monopoly(1, "A", {"B", std::string("C\0", 2)}, "P", 5)), _record_key(roll));
    auto loaded = roll;
    // Extra members kept from a file are no part of the key. Otherwise a loaded record would not
    // match the same record on a page and would be stored again.
    loaded.file_members = json::Object{{"extra", 1}};
    EXPECT_EQ(_record_key(loaded), _record_key(roll));
    // Equal keys need equal hashes, or a hash table could miss a match.
    EXPECT_EQ(GachaRecordKeyHash()(_record_key(loaded)), GachaRecordKeyHash()(_record_key(roll)));
}

}  // namespace
}  // namespace vyx
