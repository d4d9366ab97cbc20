// The catalogue file and icon folders, the look-ups over the run's fixture
// catalogue (see gacha_main_helpers.cpp), names, colours, categories and the
// upload consent.
#include "gui_qt/gacha/gacha_catalogue.h"

#include "engine/settings/settings.h"
#include "gacha_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vyx {
namespace {

namespace fs = std::filesystem;

GachaItemsLoad load_text(const std::string& text) {
    test::TempBaseDir dir;
    dir.write("gacha_items.json", text);
    return _load_gacha_items(dir.path() / "gacha_items.json");
}

bool all_empty(const GachaItemsLoad& load) {
    return load.items.empty() && load.pools.empty() && load.char_rank_a.empty() && load.char_rank_s.empty() &&
           load.rarity_colors.empty();
}

TEST(GachaItemsFile, UnusableFilesGiveFiveEmptyTables) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"invalid JSON", "{\"items\": {"},
        {"top level an array", "[1, 2]"},
        {"items an array, ranks valid", R"({"items": [], "char_rank_s": ["1001"]})"},
        {"pools a text", R"({"pools": "x", "char_rank_s": ["1001"]})"},
        {"rank list null", R"({"char_rank_s": null, "items": {"a": {"zh": "甲"}}})"},
        {"rank list a number", R"({"char_rank_a_ids": 3})"},
        {"rank list a boolean", R"({"char_rank_s": true})"},
    };
    for (const auto& c : cases) EXPECT_TRUE(all_empty(load_text(c.text))) << c.name;
    EXPECT_TRUE(all_empty(_load_gacha_items("/nonexistent/gacha_items.json")));
}

TEST(GachaItemsFile, KeysLowerCasedEntriesKeptLaterDuplicateWins) {
    const GachaItemsLoad load = load_text(R"({
      "items": {"fork_Kite": {"zh": "一", "en": "One"}, "FORK_KITE": {"zh": "二"}, "bad": 5,
                "Mixed": {"zh": 7, "rarity": "S", "type": "fashion"}},
      "pools": {"ForkLottery_X": {"featured": "fork_Kite"}},
      "char_rank_a_ids": ["1002", 1003], "char_rank_s": ["1001"],
      "rarity_colors": {"S": "#ffaa00", "a": "#000001"}, "other": 1})");
    ASSERT_EQ(load.items.size(), 2u);
    EXPECT_EQ(load.items.at("fork_kite").zh, "二");
    EXPECT_FALSE(load.items.at("fork_kite").en);
    EXPECT_FALSE(load.items.at("mixed").zh);  // not a text: left out
    EXPECT_EQ(load.items.at("mixed").rarity, "S");
    EXPECT_EQ(load.pools.at("forklottery_x").featured, "fork_Kite");
    EXPECT_EQ(load.char_rank_a, (std::set<std::string>{"1002"}));  // a number never matches an id text
    EXPECT_EQ(load.char_rank_s, (std::set<std::string>{"1001"}));
    EXPECT_EQ(load.rarity_colors.at("a"), "#000001");  // rarity keys as stored
    EXPECT_EQ(load.rarity_colors.count("A"), 0u);
}

TEST(GachaIconFolders, KeysRaritiesAndReplacement) {
    test::TempBaseDir dir;
    const fs::path gacha = dir.path() / "gacha";
    dir.write("gacha/Kite_256.PNG", "x");
    dir.write("gacha/x_256_256.png", "x");
    dir.write("gacha/notes.txt", "x");
    dir.write("gacha/lance.png", "x");
    dir.write("gacha/lance_256.png", "x");
    dir.write("gacha/s_rank/kite.png", "x");
    const GachaIconTable table = _scan_icon_dir(gacha);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("kite").second, "S");  // the S folder is read second
    EXPECT_EQ(table.at("kite").first, gacha / "s_rank" / "kite.png");
    EXPECT_EQ(table.at("x_256").second, "A");
    EXPECT_EQ(table.at("lance").first, gacha / "lance_256.png");  // the later name in order wins
    EXPECT_TRUE(_scan_icon_dir(dir.path() / "missing").empty());
}

TEST(GachaCatalogue, RarityOfCharactersAndItems) {
    const struct {
        const char* id;
        std::optional<std::string> rarity;
    } cases[] = {
        {"1001", "S"},             // listed in both rank lists
        {"1002", "A"},
        {"1003", std::nullopt},    // in neither
        {"FORK_KITE", "S"},        // icon in the S folder, case-blind
        {"fork_Lance", "A"},       // icon in the A folder
        {"dice_TICKET_01", "A"},   // its icon key's folder
        {"Bee", "B"},              // its own rarity beats the S icon
        {"Fashion_Star", "S"},
        {"Nothing_known", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(_item_rarity(c.id), c.rarity) << c.id;
}

TEST(GachaCatalogue, CostumeTest) {
    EXPECT_TRUE(_is_fashion("Fashion_Star"));
    EXPECT_TRUE(_is_fashion("FASHION_unlisted"));  // the prefix in any case
    EXPECT_FALSE(_is_fashion("Costume_Odd"));       // type "Fashion" is not "fashion"
    EXPECT_FALSE(_is_fashion("fork_Kite"));
}

TEST(GachaCatalogue, NamesInEveryLocale) {
    {
        test::LocaleScope locale("zh_TW");
        EXPECT_EQ(display_item_name("FORK_kite"), "鳶翔");
        EXPECT_EQ(display_item_name("1001"), "雲霄");
        EXPECT_EQ(display_item_name("9999"), "9999");
        EXPECT_EQ(display_item_name("Unknown_X"), "Unknown_X");
        EXPECT_EQ(display_item_name("Empty_entry"), "Empty_entry");
        EXPECT_EQ(display_pool_name("CARDPOOL_star"), "星池");
        EXPECT_EQ(display_pool_name("ForkLottery_Z"), "ForkLottery_Z");
    }
    {
        test::LocaleScope locale("en");
        EXPECT_EQ(display_item_name("fork_Kite"), "Kite Wing");
        EXPECT_EQ(display_item_name("Fashion_Star"), "星夜禮服");  // empty en: the zh name
        EXPECT_EQ(display_item_name("1001"), "Yunxiao");
        EXPECT_EQ(display_pool_name("ForkLottery_A"), "Pool A");
        EXPECT_EQ(_localized(GachaCatalogueEntry{}, "raw_id"), "raw_id");
    }
    {
        test::LocaleScope locale("zh_CN");
        // Simplified when the converter is there, unchanged otherwise.
        const std::string name = display_item_name("fork_Lance");
        EXPECT_TRUE(name == "破阵枪" || name == "破陣槍") << name;
    }
}

TEST(GachaCatalogue, RowColours) {
    EXPECT_EQ(_item_color("fork_Kite", 3), QColor("#ffaa00"));  // rarity colour whatever the index
    EXPECT_EQ(_item_color("1002", 0), QColor("#aa66ff"));       // a character's rarity colour first
    EXPECT_EQ(_item_color("1003", 0), QColor("#7BD88F"));       // no rank: its theme colour
    EXPECT_EQ(_item_color("9999", 4), QColor("#9d6f8a"));       // unknown character: palette
    EXPECT_EQ(_item_color("Bee", 7), QColor("#6f9d8a"));        // "B" has no colour: index 7 mod 6
    EXPECT_EQ(_item_color("Unknown_X", 0), QColor("#8a93a6"));
}

TEST(GachaCatalogue, PoolCategory) {
    const struct {
        const char* key;
        const char* category;
    } cases[] = {{"cardpool_Star", "char"}, {"CardPool_X", "char"},     {"CARDPOOL_", "char"},
                 {"ForkLottery_A", "weapon"}, {"x_cardpool_y", "weapon"}, {"", "weapon"}};
    for (const auto& c : cases) EXPECT_EQ(_pool_category(c.key), c.category) << c.key;
}

TEST(GachaCatalogue, PixmapsFitCacheAndFallBack) {
    const QPixmap lance = _item_pixmap("fork_Lance", 22);
    ASSERT_FALSE(lance.isNull());
    EXPECT_EQ(lance.size(), QSize(22, 11));  // aspect ratio kept
    const QPixmap avatar = _item_pixmap("1001", 22);
    EXPECT_EQ(avatar.toImage().pixelColor(10, 10), QColor(0, 0, 255));
    // A character without an avatar file, an item without an icon: the unknown icon.
    EXPECT_EQ(_item_pixmap("1002", 22).toImage().pixelColor(10, 10), QColor(128, 128, 128));
    EXPECT_EQ(_item_pixmap("Unknown_X", 22).toImage().pixelColor(10, 10), QColor(128, 128, 128));
    // Once loaded, a deleted file does not matter: the cache answers.
    const fs::path icon = test::gacha_base_dir() / "assets/item/gacha/gold_chequer_256.png";
    EXPECT_EQ(_item_pixmap("Dice_ticket_01", 22).toImage().pixelColor(5, 5), QColor(255, 255, 0));
    const std::string saved = [&] {
        std::ifstream in(icon, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    fs::remove(icon);
    EXPECT_EQ(_item_pixmap("Dice_ticket_01", 22).toImage().pixelColor(5, 5), QColor(255, 255, 0));
    // Another letter case is another cache entry: the file is gone, the unknown icon shows.
    EXPECT_EQ(_item_pixmap("DICE_TICKET_01", 22).toImage().pixelColor(5, 5), QColor(128, 128, 128));
    std::ofstream(icon, std::ios::binary) << saved;
}

TEST(GachaConsent, OnlyTheJsonValueTrueIsConsent) {
    const struct {
        const char* settings;
        bool consent;
    } cases[] = {
        {R"({"gacha_upload_consent": true})", true},   {R"({"gacha_upload_consent": false})", false},
        {R"({"gacha_upload_consent": "false"})", false}, {R"({"gacha_upload_consent": "no"})", false},
        {R"({"gacha_upload_consent": "true"})", false},  {R"({"gacha_upload_consent": 1})", false},
        {R"({"gacha_upload_consent": 0})", false},       {R"({"gacha_upload_consent": ""})", false},
        {R"({"gacha_upload_consent": null})", false},    {R"({})", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        test::TempBaseDir dir;
        dir.write("settings.json", c.settings);
        EXPECT_EQ(load_gacha_consent(), c.consent) << c.settings;
    }
    test::TempBaseDir dir;
    EXPECT_FALSE(load_gacha_consent());  // no settings file
    save_gacha_consent(true);
    EXPECT_TRUE(load_gacha_consent());
    EXPECT_EQ(read_setting("gacha_upload_consent"), json::Value(true));
}

}  // namespace
}  // namespace vyx
