// The one report folder scan: which entries it reads, in which order, what
// it hands over, its refusal lines and its progress.
#include "engine/reports/report_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/reports/report_reading_internal.h"
#include "engine/reports/report_scan_internal.h"
#include "engine/reports/report_summary.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

// The elapsed values count up from 0, so 2 gives hits at 0 and 1, and 0 gives an empty but valid
// list.
std::string report_with_hits(int hits) {
    std::string text = "{\"version\": 4, \"hits\": [";
    for (int i = 0; i < hits; ++i) text += (i ? ", {\"elapsed\": " : "{\"elapsed\": ") + std::to_string(i) + "}";
    return text + "]}";
}

class ReportScanTest : public ::testing::Test {
protected:
    // Nothing creates this folder up front. It appears with the first put, so a test can also scan
    // before it exists.
    std::filesystem::path folder() const { return base_.path() / "reports"; }
    // Writes a report file modified seconds_ago seconds before now.
    void put(const std::string& name, const std::string& text, int seconds_ago = 0) const {
        base_.write(std::filesystem::path("reports") / name, text);
        // Files written in quick succession may get times too close to order them, so the age is
        // set explicitly.
        std::filesystem::last_write_time(folder() / name, std::filesystem::file_time_type::clock::now() -
                                                                std::chrono::seconds(seconds_ago));
    }
    // The names visited, in order; each refused with "refused <name>"
    // when refuse says so.
    std::vector<std::string> scan(ReportScanOrder order, const std::function<bool(const std::string&)>& refuse = {}) {
        std::vector<std::string> names;
        const auto visit = [&](const std::filesystem::path& path, const std::string& name,
                               const json::Value&) -> std::optional<std::string> {
            // The visitor must get the full path and the bare name of the same entry.
            EXPECT_EQ(path, folder() / name);
            // The name is noted before the refusal is decided, so refused reports are part of the
            // result too.
            names.push_back(name);
            // An empty std::function tests as false, so a scan without the second argument refuses
            // nothing.
            if (refuse && refuse(name)) return "refused " + name;
            return std::nullopt;
        };
        scan_report_files(folder(), {order, "the reason for unreadable files"}, visit);
        return names;
    }

    TempBaseDir base_;
    // Captures what the scans print. The lines add up over all scans of one test, so a test that
    // scans twice has to count on from the first.
    ConsoleCapture console_;
};

TEST_F(ReportScanTest, OrdersByNameOrByModificationTime) {
    // The files are written in the order b, a, c with ages 30, 10 and 20 s. Name order, age order
    // and writing order all differ, so neither expected list can come about by accident.
    put("b.json", report_with_hits(1), 30);
    put("a.json", report_with_hits(1), 10);
    put("c.json", report_with_hits(1), 20);
    struct Case {
        ReportScanOrder order;
        std::vector<std::string> names;
    } cases[] = {
        {ReportScanOrder::by_name, {"a.json", "b.json", "c.json"}},
        {ReportScanOrder::newest_first, {"a.json", "c.json", "b.json"}},
    };
    for (const Case& c : cases) EXPECT_EQ(scan(c.order), c.names) << static_cast<int>(c.order);
    // A scan in which every file is read and accepted prints nothing.
    EXPECT_TRUE(console_.lines().empty());
}

TEST_F(ReportScanTest, ReadsOnlyJsonEntriesOfTheFolderItself) {
    put("kept.json", report_with_hits(1));
    // The name is nothing but the suffix, and it still counts as a report. std::filesystem sees no
    // extension in ".json", so a check through extension() would miss it.
    put(".json", report_with_hits(1));
    put("upper.JSON", report_with_hits(1));
    put("notes.txt", report_with_hits(1));
    put("sub/inner.json", report_with_hits(1));
    // A folder passes the name test like a file and fails only when it is read, so it costs a
    // refusal line instead of being passed over silently.
    std::filesystem::create_directories(folder() / "folder.json");
    size_t scans = 0;
    for (ReportScanOrder order : {ReportScanOrder::by_name, ReportScanOrder::newest_first}) {
        const std::vector<std::string> names = scan(order);
        ++scans;
        // The names are compared as a set because only the choice of entries matters here, and the
        // two scans use different orders.
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{".json", "kept.json"}));
        // A folder with a report's name cannot be read: the caller's reason.
        ASSERT_EQ(console_.lines().size(), scans);
        EXPECT_EQ(console_.lines().back(), "[REPORT] 戰報解析失敗，跳過: folder.json (the reason for unreadable files)");
    }
}

TEST_F(ReportScanTest, RefusalsCostOneLineEachAndTheScanGoesOn) {
    const std::string broken = "{\"version\": 4, \"hits\": [";
    // The report behind the byte order mark is valid, so the mark alone causes the refusal.
    const std::string with_mark = "\xEF\xBB\xBF" + report_with_hits(2);
    // The leading letters fix the order under by_name, and with it the order of the expected
    // lines.
    put("a_broken.json", broken);
    put("b_mark.json", with_mark);
    put("c_refused.json", report_with_hits(2));
    put("d_taken.json", report_with_hits(2));
    const std::vector<std::string> names =
        scan(ReportScanOrder::by_name, [](const std::string& name) { return name == "c_refused.json"; });
    // The first two never reach the visitor, because they fail to parse. The third was visited and
    // then refused, so its name is listed.
    EXPECT_EQ(names, (std::vector<std::string>{"c_refused.json", "d_taken.json"}));
    // For a file that was read but does not parse, the line carries the parser's own message, not
    // the reason the caller gave for unreadable files. A visitor's refusal carries the text it
    // returned.
    const std::vector<std::string> expected = {
        "[REPORT] 戰報解析失敗，跳過: a_broken.json (" + json::parse(broken).error + ")",
        "[REPORT] 戰報解析失敗，跳過: b_mark.json (" + json::parse(with_mark).error + ")",
        "[REPORT] 戰報解析失敗，跳過: c_refused.json (refused c_refused.json)",
    };
    EXPECT_EQ(console_.lines(), expected);
}

TEST_F(ReportScanTest, ProgressTellsEveryFileOnceAndNothingWithoutFiles) {
    // Collects each progress call as a pair of files done and files in total.
    const auto told_by = [&](const std::filesystem::path& where) {
        std::vector<std::pair<size_t, size_t>> told;
        scan_report_files(
            where, {ReportScanOrder::by_name, "unreadable"},
            [](const std::filesystem::path&, const std::string&, const json::Value&) { return std::nullopt; },
            [&](size_t done, size_t total) { told.emplace_back(done, total); });
        return told;
    };
    // No file has been put yet, so the folder does not exist, and not even a call with a total of
    // 0 is made.
    EXPECT_TRUE(told_by(folder()).empty());  // no folder
    put("notes.txt", "");
    EXPECT_TRUE(told_by(folder()).empty());  // no report file
    put("a.json", report_with_hits(1));
    put("b.json", "not json");
    put("c.json", report_with_hits(1));
    using Told = std::vector<std::pair<size_t, size_t>>;
    // b.json does not parse but still moves the count on, so the progress reaches its total.
    // notes.txt is not a report and stays out of the 3.
    EXPECT_EQ(told_by(folder()), (Told{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(told_by(folder() / "a.json"), Told{});  // a file is no folder
}

// The caller sees the hit list cut to its ends; a test may read the files
// whole instead, on its own thread and for its scope only.
TEST_F(ReportScanTest, HandsOverTheSummaryOrUnderATestReaderTheWholeReport) {
    put("a.json", report_with_hits(5));
    const auto hits_seen = [&] {
        size_t hits = 0;
        scan_report_files(folder(), {ReportScanOrder::by_name, "unreadable"},
                          [&](const std::filesystem::path&, const std::string&,
                              const json::Value& report) -> std::optional<std::string> {
                              // The folder holds one report, so the last value assigned is that
                              // report's count.
                              hits = report.find("hits")->as_array()->size();
                              return std::nullopt;
                          });
        return hits;
    };
    // The default reader keeps the first and the last of the five hits.
    EXPECT_EQ(hits_seen(), 2u);
    {
        // The whole reader replaces the default while this object lives, and the inner block ends
        // its life before the last check.
        const ScopedReportScanReader whole(parse_report_whole);
        EXPECT_EQ(hits_seen(), 5u);
    }
    // The count is 2 again, so leaving the block brought the default reader back.
    EXPECT_EQ(hits_seen(), 2u);
}

// The listing of report files by name that the drawer and the comparison
// share. Each case lays out folders "a" and "b" under a fresh base ("/" at
// the end of an entry makes a folder) and lists the folders it names.
TEST(NamedReportListing, KeepsTheNamedEntriesGreatestNameFirstOnceEach) {
    struct Case {
        const char* what;
        std::vector<std::string> a;
        std::vector<std::string> b;
        // The order matters when two folders hold the same name, since the folder listed first
        // wins.
        std::vector<std::string> folders;   // listed in this order
        std::vector<std::string> expected;  // "folder/name", in order
        // Most cases use these defaults. Only the last one sets its own pair, so that prefix and
        // suffix can overlap.
        std::string prefix = "fields_";
        std::string suffix = ".json";
    };
    // Names sort by bytes, greatest first: 0xC3 stands above z (0x7A), and z above Z (0x5A). A
    // name needs room for prefix and suffix side by side, so "aba" with its three characters fails
    // "ab" plus "ba", which need four, while "abba" fits exactly. In the same way "fields_.json"
    // matches with nothing in between.
    const Case cases[] = {
        {"prefix and suffix, case-sensitive",
         {"fields_20250101_000000.json", "Fields_20250102_000000.json", "fields_20250103_000000.JSON", "report.json",
          "fields_20250104_000000.json.bak", "fields_.json"},
         {},
         {"a"},
         {"a/fields_20250101_000000.json", "a/fields_.json"}},
        {"greatest name first across the folders",
         {"fields_20250101_000000.json", "fields_20250301_000000.json"},
         {"fields_20250201_000000.json"},
         {"a", "b"},
         {"a/fields_20250301_000000.json", "b/fields_20250201_000000.json", "a/fields_20250101_000000.json"}},
        {"of equal names the first folder's is kept",
         {"fields_20250101_000000.json"},
         {"fields_20250101_000000.json", "fields_20241231_235959.json"},
         {"b", "a"},
         {"b/fields_20250101_000000.json", "b/fields_20241231_235959.json"}},
        {"byte order: a name's UTF-8 bytes past ASCII stand above it",
         {"fields_z.json", "fields_\xC3\xA9.json", "fields_Z.json"},
         {},
         {"a"},
         {"a/fields_\xC3\xA9.json", "a/fields_z.json", "a/fields_Z.json"}},
        {"a folder entry is listed, a subfolder's files are not",
         {"fields_20250101_000000.json/", "sub/fields_20250102_000000.json"},
         {},
         {"a"},
         {"a/fields_20250101_000000.json"}},
        {"a missing folder, or a file in its place, adds nothing",
         {"fields_1.json"},
         {"fields_2.json"},
         {"missing", "a/fields_1.json", "b"},
         {"b/fields_2.json"}},
        {"prefix and suffix do not share characters",
         {"aba", "abba", "ab_ba"},
         {},
         {"a"},
         {"a/abba", "a/ab_ba"},
         "ab",
         "ba"},
    };
    for (const Case& c : cases) {
        // Every case gets a new base folder, so entries of an earlier case cannot show up in its
        // list.
        const TempBaseDir base;
        for (const auto& [folder, entries] : {std::pair{"a", &c.a}, std::pair{"b", &c.b}}) {
            // Both folders are made even when a case gives them no entries, so a folder is missing
            // only where a case names one that is not there.
            std::filesystem::create_directories(base.path() / folder);
            for (const std::string& entry : *entries) {
                if (entry.ends_with('/')) {
                    std::filesystem::create_directories(base.path() / folder / entry);
                } else {
                    // The content plays no part, because entries are chosen by name; even a folder
                    // with a fitting name is listed.
                    base.write(std::filesystem::path(folder) / entry, "{}");
                }
            }
        }
        std::vector<std::filesystem::path> folders;
        // Paths that do not exist or that name a file are passed on unchecked, since the listing
        // itself has to cope with them.
        for (const std::string& folder : c.folders) folders.push_back(base.path() / folder);
        // Both settings must give the same list in every case, the one with the missing folder
        // included.
        for (const PartialListing partial : {PartialListing::keep_read, PartialListing::drop_folder}) {
            std::vector<std::string> listed;
            for (const ListedReportFile& file : list_named_report_files(folders, c.prefix, c.suffix, partial)) {
                EXPECT_EQ(file.path.filename(), file.name) << c.what;
                // The path relative to the base keeps the folder in front of the name, which shows
                // whose copy of an equal name was kept. The generic form uses forward slashes, as
                // the expected lists do.
                listed.push_back(std::filesystem::relative(file.path, base.path()).generic_string());
            }
            EXPECT_EQ(listed, c.expected) << c.what;
        }
    }
}

}  // namespace
}  // namespace vyx::test
