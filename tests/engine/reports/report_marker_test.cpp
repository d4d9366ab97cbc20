// The upload mark: one value added or replaced, every other byte kept.
#include "engine/reports/report_marker.h"

#include "engine/base/file_io.h"
#include "engine/reports/report_scan.h"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vyx {
namespace {

// Each case compares the whole text before and after, so a change to any byte besides the mark
// fails it.
TEST(UploadMark, ChangesOnlyTheMark) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The values are ones that reading and writing again could alter: 36893488147419103232 is 2 to
    // the power of 65 and does not fit 64 bits, and 1.50 would lose its last zero. The new line
    // takes the line end already in use, CR LF in the first case and LF in the second. Braces and
    // quotes inside a string must not be taken for the end of the object.
    const Case cases[] = {
        {"CR LF, big integer and NaN kept; mark appended last",
         "{\r\n  \"version\": 4,\r\n  \"total_f0\": 36893488147419103232,\r\n  \"hits\": [\r\n    {\r\n      \"F2\": {\r\n"
         "        \"f32\": NaN\r\n      },\r\n      \"x\": 1.50\r\n    }\r\n  ]\r\n}",
         "{\r\n  \"version\": 4,\r\n  \"total_f0\": 36893488147419103232,\r\n  \"hits\": [\r\n    {\r\n      \"F2\": {\r\n"
         "        \"f32\": NaN\r\n      },\r\n      \"x\": 1.50\r\n    }\r\n  ],\r\n  \"uploaded_at\": \"20250101_101010\"\r\n}"},
        {"LF and a trailing line end",
         "{\n  \"a\": \"}\\\"{\",\n  \"b\": [1, {\"c\": -Infinity}]\n}\n",
         "{\n  \"a\": \"}\\\"{\",\n  \"b\": [1, {\"c\": -Infinity}],\n  \"uploaded_at\": \"20250101_101010\"\n}\n"},
        {"an existing mark is updated in place",
         "{\n  \"uploaded_at\": \"20200101_000000\",\n  \"hits\": []\n}",
         "{\n  \"uploaded_at\": \"20250101_101010\",\n  \"hits\": []\n}"},
        {"a nested uploaded_at is not the mark",
         "{\n  \"s\": {\"uploaded_at\": 1}\n}",
         "{\n  \"s\": {\"uploaded_at\": 1},\n  \"uploaded_at\": \"20250101_101010\"\n}"},
        {"an empty object", "{}", "{\n  \"uploaded_at\": \"20250101_101010\"\n}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(with_upload_mark(c.before, "20250101_101010"), c.after) << c.name;
    }
    // The mark needs a complete object at the top. An array, a text cut short, a leading byte
    // order mark and null each give no result instead of a guess.
    for (const char* bad : {"[1]", "{\"a\": ", "\xEF\xBB\xBF{}", "null"}) {
        EXPECT_EQ(with_upload_mark(bad, "20250101_101010"), std::nullopt) << bad;
    }
}

TEST(UploadMark, FileRewrittenThroughAStagedFile) {
    test::TempBaseDir base;
    const auto path = base.path() / "fields_20250101_000000.json";
    // The damage is 2 to the power of 64 plus 1. A double would round it to ...616, so the last
    // digit shows whether the number was kept as text.
    const std::string before = "{\r\n  \"version\": 4,\r\n  \"damage\": 18446744073709551617\r\n}";
    std::ofstream(path, std::ios::binary) << before;
    ASSERT_TRUE(mark_report_uploaded(path, "20250102_030405"));
    EXPECT_EQ(read_file(path),
              "{\r\n  \"version\": 4,\r\n  \"damage\": 18446744073709551617,\r\n  \"uploaded_at\": \"20250102_030405\"\r\n}");
    // Nothing is left beside it.
    int files = 0;
    // Each regular file adds one, so a staged file left in the folder would make the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(base.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
    // Failures leave files as they were.
    const auto broken = base.path() / "fields_broken.json";
    std::ofstream(broken, std::ios::binary) << "{\"a\": ";
    // The object is never closed, so marking is refused and the bytes on disk must stay as they
    // are.
    EXPECT_FALSE(mark_report_uploaded(broken));
    EXPECT_EQ(read_file(broken), "{\"a\": ");
    EXPECT_FALSE(mark_report_uploaded(base.path() / "missing.json"));
    // A failed call must not create the report it was asked to mark.
    EXPECT_FALSE(std::filesystem::exists(base.path() / "missing.json"));
    // A stamp has eight digits, an underscore and six digits, as in 20250102_030405, which makes
    // 15 characters.
    EXPECT_EQ(local_stamp_now().size(), 15u);
}

// The mark keeps the report's permission bits: a private report stays
// private after an upload.
TEST(UploadMark, KeepsTheReportsPermissionBits) {
    test::TempBaseDir base;
    for (const mode_t mode : {0600u, 0640u, 0644u}) {
        const auto path = base.path() / "fields_20250101_000000.json";
        std::ofstream(path, std::ios::binary) << "{\n  \"version\": 4\n}";
        // The bits are set explicitly after writing, because the mode of a newly created file
        // depends on the process umask. The path is used again in each round, so the earlier
        // round's bits are replaced here too.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(mark_report_uploaded(path, "20250102_030405"));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // st_mode also holds the file type, so only the nine permission bits are compared.
        EXPECT_EQ(info.st_mode & 0777, mode);
    }
}

// The mark records an upload, not a new fight: a report keeps its
// modification time to the nanosecond, so the folder's newest-first order
// (the report manager's default) does not move when reports are marked.
TEST(UploadMark, KeepsTheModificationTimeAndTheFolderOrder) {
    test::TempBaseDir base;
    const auto folder = base.path() / "reports";
    std::filesystem::create_directories(folder);
    // Written oldest first, one second and a few nanoseconds apart.
    const std::vector<std::string> names = {"fields_a.json", "fields_b.json", "fields_c.json", "fields_d.json",
                                            "fields_e.json"};
    std::vector<timespec> times;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto path = folder / names[i];
        std::ofstream(path, std::ios::binary) << "{\n  \"version\": 4,\n  \"hits\": []\n}";
        // The index is added to both parts, so the files differ in seconds and in nanoseconds:
        // fields_a.json is the oldest and fields_e.json the newest.
        const timespec when{static_cast<time_t>(1700000000 + i), static_cast<long>(123456789 + i)};
        // utimensat takes the access time first and the modification time second; both are set to
        // the same moment.
        const timespec set[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), set, 0), 0);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        times.push_back(info.st_mtim);  // as fine as the file system keeps it
    }
    // The order is taken from the real folder scan, with a visitor that accepts every report and
    // notes its name.
    const auto newest_first = [&] {
        std::vector<std::string> order;
        scan_report_files(folder, {ReportScanOrder::newest_first, "unreadable"},
                          [&](const std::filesystem::path&, const std::string& name,
                              const json::Value&) -> std::optional<std::string> {
                              order.push_back(name);
                              return std::nullopt;
                          });
        return order;
    };
    const std::vector<std::string> before = newest_first();
    // The order is checked before anything is marked. Otherwise two equally wrong orders could
    // agree with each other afterwards.
    ASSERT_EQ(before, (std::vector<std::string>{"fields_e.json", "fields_d.json", "fields_c.json", "fields_b.json",
                                                "fields_a.json"}));
    // The oldest, the middle and the second newest are marked, and b and e are left alone. If
    // marking renewed the time, the marked three would move ahead of fields_e.json.
    for (const char* name : {"fields_a.json", "fields_c.json", "fields_d.json"}) {
        ASSERT_TRUE(mark_report_uploaded(folder / name, "20250102_030405")) << name;
    }
    EXPECT_EQ(newest_first(), before);
    // The files lie a second apart, so a small shift would not change their order. Comparing
    // seconds and nanoseconds catches it.
    for (size_t i = 0; i < names.size(); ++i) {
        struct stat info {};
        ASSERT_EQ(::stat((folder / names[i]).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, times[i].tv_sec) << names[i];
        EXPECT_EQ(info.st_mtim.tv_nsec, times[i].tv_nsec) << names[i];
    }
    // This proves that the marks were written, since a call that did nothing would pass all the
    // time checks.
    EXPECT_NE(read_file(folder / "fields_c.json")->find("\"uploaded_at\": \"20250102_030405\""), std::string::npos);
}

}  // namespace
}  // namespace vyx
