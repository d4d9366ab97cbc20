/*
 * Checks how saved reports become the entries of the comparison's list: which file names count,
 * their order and limit, and the label and icon of each. Stamp labels are tested as a pure
 * function of the name, while the other tests write small files into two temporary folders and
 * list them. The expected boss names and the icon come from the marker tables and the image that
 * the test program's main sets up, so these tests depend on that setup.
 */
#include "gui_qt/compare/compare_sources.h"

#include "compare_fixture.h"
#include "engine/base/file_io.h"
#include "gui_qt/theme/theme.h"

#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

namespace vyx {
namespace {

TEST(CompareStampLabel, FixedPiecesOfTheStamp) {
    struct Case {
        const char* name;
        const char* label;
    };
    // After the prefix, the label takes characters 0-3, 4-5 and 6-7 as the date, skips character 8
    // whatever it is, and takes 9-10, 11-12 and 13-14 as the time. Short names leave pieces empty
    // but keep the separators, and anything further is dropped. In the last case the two Chinese
    // characters fill places 0 and 1, which shifts the digits: 9-10 becomes "4_".
    const Case cases[] = {
        {"fields_20250314_213005.json", "2025-03-14 21:30:05"},
        {"fields_20250314_2130.json", "2025-03-14 21:30:"},
        {"fields_2025.json", "2025-- ::"},
        {"fields_.json", "-- ::"},
        {"fields_20250314x213005extra.json", "2025-03-14 21:30:05"},
        {"fields_雲霄20250314_213005.json", "雲霄20-25-03 4_:21:30"},  // cut by characters, not bytes
    };
    for (const Case& c : cases) EXPECT_EQ(compare_stamp_label(c.name), QString::fromUtf8(c.label)) << c.name;
}

// Neither folder exists until touch() creates it, so a test that writes nothing also covers
// missing folders.
class CompareSourcesTest : public ::testing::Test {
protected:
    std::filesystem::path reports() const { return std::filesystem::path(dir_.path().toStdString()) / "reports"; }
    std::filesystem::path legacy() const {
        return std::filesystem::path(dir_.path().toStdString()) / "workspace" / "captures";
    }
    // The default text is valid JSON without a session, enough for tests that look only at names
    // and order.
    void touch(const std::filesystem::path& folder, const std::string& name, const std::string& text = "{}") {
        std::filesystem::create_directories(folder);
        write_file_atomic(folder / name, text);
    }
    // The order of the folders matters: for a name found in both, the path from the first one is
    // kept.
    std::vector<CompareSource> list() { return list_compare_sources({reports(), legacy()}, "en"); }

    QTemporaryDir dir_;
};

TEST_F(CompareSourcesTest, NoFoldersListNothing) { EXPECT_TRUE(list().empty()); }

TEST_F(CompareSourcesTest, ThirtyGreatestNamesFirstAndOneOfEachName) {
    char name[64];
    for (int day = 1; day <= 28; ++day) {
        std::snprintf(name, sizeof name, "fields_202501%02d_120000.json", day);
        touch(reports(), name);
    }
    // Days 1-28 and 20-31 overlap in 20-28, so 28 + 12 - 9 = 31 names remain, one more than the
    // limit. Only days 29-31 can come from this folder.
    for (int day = 20; day <= 31; ++day) {  // 9 of them share a name with the reports folder: 31 names
        std::snprintf(name, sizeof name, "fields_202501%02d_120000.json", day);
        touch(legacy(), name);
    }
    const std::vector<CompareSource> sources = list();
    ASSERT_EQ(sources.size(), COMPARE_SOURCE_LIMIT);
    EXPECT_EQ(sources.front().path, legacy() / "fields_20250131_120000.json");
    EXPECT_EQ(sources.front().label, QStringLiteral("2025-01-31 12:00:00"));
    // Strictly greater, so this proves the descending order and also that no name appears twice.
    for (size_t i = 1; i < sources.size(); ++i) {
        EXPECT_GT(sources[i - 1].path.filename().string(), sources[i].path.filename().string());
    }
    // A name in both folders: listed once, with the reports folder's path.
    EXPECT_EQ(sources[5].path, reports() / "fields_20250126_120000.json");
    // With day 31 at index 0, index i holds day 31 - i: index 5 is day 26, and the last index, 29,
    // is day 2.
    EXPECT_EQ(sources.back().path, reports() / "fields_20250102_120000.json");  // the 31st name is left out
}

TEST_F(CompareSourcesTest, OnlyFieldsJsonNamesAreListed) {
    // The match is case-sensitive at both ends: the first two names differ only in the case of the
    // prefix or the extension. The others lack the prefix, carry a further suffix, or do both
    // wrong in part.
    for (const char* name : {"Fields_20250101_000000.json", "fields_20250101_000000.JSON", "20250101_000000.json",
                             "fields_20250101_000000.json.bak", "gacha_records.json"}) {
        touch(reports(), name);
    }
    touch(reports(), "fields_20250102_000000.json");
    // Subfolders are not entered, and an entry is not checked to be a file.
    touch(reports() / "old", "fields_20250103_000000.json");
    // A directory with a fitting name, dated last so that it must come first in the list.
    std::filesystem::create_directories(reports() / "fields_20250104_000000.json");
    const std::vector<CompareSource> sources = list();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].path.filename(), "fields_20250104_000000.json");
    EXPECT_EQ(sources[1].path.filename(), "fields_20250102_000000.json");
}

TEST_F(CompareSourcesTest, SessionLabelsAndIcons) {
    const std::filesystem::path mob = MOB_ICON_DIR();
    touch(reports(), "fields_20250105_100000.json",
          R"({"version": 4, "session": {"mode": "advvision", "boss_key": "AV_Magma", "stage": 3}, "hits": []})");
    touch(reports(), "fields_20250104_100000.json",
          R"({"version": 4, "session": {"mode": "weekly", "boss_key": "WK_Mirror", "stage": 2}, "hits": []})");
    touch(reports(), "fields_20250103_100000.json", R"({"version": 4, "session": {"mode": "free"}, "hits": []})");
    touch(reports(), "fields_20250102_100000.json", R"({"version": 4, "hits": []})");
    // A file that cannot be parsed still gets an entry, labelled from its name alone.
    touch(reports(), "fields_20250101_100000.json", "not json at all");
    const std::vector<CompareSource> sources = list();
    ASSERT_EQ(sources.size(), 5u);
    EXPECT_EQ(sources[0].label, QStringLiteral("2025-01-05 10:00:00  |  Magma Colossus III"));
    // Asserted, not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(sources[0].icon);
    EXPECT_EQ(*sources[0].icon, mob / "magma.png");
    EXPECT_EQ(sources[1].label, QStringLiteral("2025-01-04 10:00:00  |  Mirror Witch II"));
    EXPECT_FALSE(sources[1].icon);  // the marker has no icon file
    // The free session, the report without a session and the unparsable file all end up the same:
    // 10 characters of date, a space and 8 of time make 19, with no separator or boss name behind
    // them.
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(sources[i].label.size(), 19) << i;  // date and time alone
        EXPECT_FALSE(sources[i].icon) << i;
    }
    // Labels follow the locale given.
    const std::vector<CompareSource> chinese = list_compare_sources({reports()}, "zh_TW");
    // The boss name changes with the locale, while the stamp and the Roman stage numeral stay as
    // they are.
    EXPECT_EQ(chinese[0].label, QStringLiteral("2025-01-05 10:00:00  |  熔岩巨像 III"));
}

}  // namespace
}  // namespace vyx
