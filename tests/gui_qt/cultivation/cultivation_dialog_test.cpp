/*
 * Drives the whole growth guide window, from loaded data to visible pixels. Most cases pass a
 * ready GuideLoad to the constructor, while those about data files write JSON into a temporary
 * base directory and use the default constructor. The dialog sorts the usable characters once,
 * gives each a button whose group id is its place in that order, and shows the first. Selecting
 * another one refills the header pictures and the three section cards. Locale changes reach an
 * open window through a subscription that must end with it.
 */
#include "gui_qt/cultivation/cultivation_dialog.h"

#include "cultivation_fixture.h"
#include "engine/settings/i18n.h"
#include "engine/settings/locale_util.h"
#include "gui_qt/cultivation/bond_section.h"
#include "gui_qt/cultivation/breakthrough_section.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "gui_qt/cultivation/skill_section.h"
#include "gui_qt/theme/theme.h"
#include "support/test_support.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

namespace vyx {

// Opens the dialog's internals to the cases. It stands outside the unnamed namespace below because
// a struct in there would be a different type from the one that the dialog can name as a friend.
struct CultivationDialogAccess {
    static const std::vector<std::string>& sorted_cids(CultivationDialog& d) { return d._sorted_cids; }
    static QButtonGroup* nav_group(CultivationDialog& d) { return d._nav_group; }
    // at() throws for a character that has no button, so asking for one that was left out ends the
    // test with an error.
    static QToolButton* button(CultivationDialog& d, const std::string& cid) { return d._nav_buttons.at(cid); }
    static const std::optional<std::string>& current(CultivationDialog& d) { return d._current_cid; }
    static QLabel* portrait(CultivationDialog& d) { return d._char_portrait; }
    // Icons are numbered from 1 like the members they return, whereas section() below counts from
    // 0.
    static QLabel* mat_icon(CultivationDialog& d, int i) { return i == 1 ? d._mat_icon_1 : d._mat_icon_2; }
    static QLabel* boss_icon(CultivationDialog& d, int i) { return i == 1 ? d._boss_icon_1 : d._boss_icon_2; }
    static QLabel* error_label(CultivationDialog& d) { return d._error_label; }
    static QScrollArea* content_scroll(CultivationDialog& d) { return d._content_scroll; }
    // 0 is the ascension card, 1 the bond card, and any other index the skill card.
    static QWidget* section(CultivationDialog& d, int i) {
        if (i == 0) return d._bt_section;
        if (i == 1) return d._bond_section;
        return d._skill_section;
    }
};

namespace {

using Access = CultivationDialogAccess;
using cultivation::CultivationCharacter;
using cultivation::GuideLoad;

// Listed: 1, 4, 5, 6, 7. Left out: 2 (no avatar), 3 (neither levels nor
// skills).
constexpr std::string_view kCharacters = R"({"characters": {
  "1": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel", "avatar": "zel.png",
        "breakthrough": [{"level": 1, "max_char_level": 30, "materials": [{"id": "OrdinaryMon_A_lv1", "count": 1}], "gold": 10}]},
  "2": {"name_zh": "艾蕾", "name_en": "Ailey", "avatar": "", "breakthrough": [{"materials": []}]},
  "3": {"name_zh": "劍鳴", "name_en": "Kenmei", "avatar": "kenmei.png", "breakthrough": [], "skills": {}},
  "4": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao", "avatar": "yunxiao.png",
        "skills": {"melee": {"levels": []}}},
  "5": {"name_zh": "琳恩", "name_en": "Lynn", "codename": "lynn", "avatar": "lynn.png", "breakthrough": [{"materials": []}]},
  "6": {"name_zh": "琳恩", "name_en": "Lynn", "codename": "nobody", "avatar": "lynn2.png", "breakthrough": [{"materials": []}]},
  "7": {"name_en": "apple", "avatar": "apple.png", "breakthrough": [{"materials": []}]}
}})";

// Builds the load result in memory, without touching the data files. The second member stays
// empty, and with that the dialog keeps its error label hidden.
GuideLoad load_of(std::string_view cultivation_json, std::string_view gifts_json = "{}") {
    return {test::guide_of(cultivation_json, gifts_json), {}};
}

// The buttons carry no text, so the tooltip is where a character's name can be read. The list
// follows the navigation order.
QStringList tooltips(CultivationDialog& dialog) {
    QStringList texts;
    for (const std::string& cid : Access::sorted_cids(dialog)) texts << Access::button(dialog, cid)->toolTip();
    return texts;
}

// The test pictures are single-coloured, so the middle pixel is enough to tell which file ended up
// in a label, even after scaling or rounding.
QColor centre_of(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

class CultivationDialogTest : public ::testing::Test {
protected:
    CultivationDialogTest() { cultivation::_clear_image_caches(); }
    // Clearing again at the end keeps pictures from this temporary directory away from whatever
    // test runs next in the same process.
    ~CultivationDialogTest() override { cultivation::_clear_image_caches(); }

    // Paths are relative to the assets folder of the temporary base directory. Pictures have to be
    // written before the dialog looks them up.
    void write_png(const std::string& relative, QColor colour, int width = 20, int height = 20) const {
        test::write_png(base_.path() / "assets" / relative, width, height, colour);
    }

    test::TempBaseDir base_;
};

TEST_F(CultivationDialogTest, ListsCharactersWithAnAvatarAndDataSortedByCodePointsTiesInFileOrder) {
    {
        test::LocaleScope english("en");
        CultivationDialog dialog(load_of(kCharacters));
        // Capitals come before small letters in code point order, so "apple" lands behind "Zel".
        // Characters 5 and 6 are both called Lynn and keep their file order.
        EXPECT_EQ(Access::sorted_cids(dialog), (std::vector<std::string>{"5", "6", "4", "1", "7"}));
        EXPECT_EQ(tooltips(dialog), (QStringList{"Lynn", "Lynn", "Yunxiao", "Zel", "apple"}));
        QButtonGroup* group = Access::nav_group(dialog);
        EXPECT_TRUE(group->exclusive());
        for (size_t i = 0; i < Access::sorted_cids(dialog).size(); ++i) {
            // The id of a button is its index in the sorted list, and _on_char_selected takes such
            // an index. If the two drifted apart, a click would show the wrong character.
            EXPECT_EQ(group->id(Access::button(dialog, Access::sorted_cids(dialog)[i])), static_cast<int>(i));
        }
    }
    test::LocaleScope traditional("zh_TW");
    // The order is fixed at construction, so a second dialog is needed to see the sorting for
    // another locale.
    CultivationDialog dialog(load_of(kCharacters));
    // a (U+0061) < 澤 (U+6FA4) < 琳 (U+7433) < 雲 (U+96F2), not by strokes or sound.
    EXPECT_EQ(Access::sorted_cids(dialog), (std::vector<std::string>{"7", "1", "5", "6", "4"}));
}

TEST_F(CultivationDialogTest, ALocaleSwitchRelabelsButDoesNotResort) {
    test::LocaleScope english("en");
    CultivationDialog dialog(load_of(kCharacters));
    // The dialog is already open here, so this tests the notification and not the construction.
    // The button ids are list indices, and keeping the order keeps them valid.
    set_locale("zh_TW");
    EXPECT_EQ(dialog.windowTitle(), "角色養成");
    EXPECT_EQ(Access::sorted_cids(dialog), (std::vector<std::string>{"5", "6", "4", "1", "7"}));
    EXPECT_EQ(tooltips(dialog), (QStringList{"琳恩", "琳恩", "雲霄", "澤爾", "apple"}));
    set_locale("zh_CN");
    // There is no Simplified name in the data, so the expected text is the Traditional one after
    // conversion. value() yields an empty string for a bad index, which fails the comparison
    // without a crash.
    EXPECT_EQ(tooltips(dialog).value(2), QString::fromStdString(t2s("雲霄")));
}

TEST_F(CultivationDialogTest, NavigationButtonsAreRoundAvatarsOrEmptyButStillClickable) {
    // One picture is written, so button 5 gets an avatar while button 6 has to work without one.
    write_png("char/lynn.png", Qt::green);
    test::LocaleScope english("en");
    CultivationDialog dialog(load_of(kCharacters));
    QToolButton* with_avatar = Access::button(dialog, "5");
    QToolButton* without = Access::button(dialog, "6");  // codename not in the avatar table
    for (QToolButton* button : {with_avatar, without}) {
        EXPECT_EQ(button->size(), QSize(48, 48));
        EXPECT_TRUE(button->isCheckable());
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(button->text().isEmpty());
    }
    EXPECT_FALSE(with_avatar->icon().isNull());
    // The icon leaves 4 px on each side of the 48 px button. The radius of 24 px checked below is
    // half the button's size, which makes it a circle.
    EXPECT_EQ(with_avatar->iconSize(), QSize(40, 40));
    EXPECT_TRUE(without->icon().isNull());
    EXPECT_TRUE(with_avatar->styleSheet().contains("QToolButton:checked { border: 2px solid #fcbe5c; }"));
    EXPECT_TRUE(with_avatar->styleSheet().contains("border-radius: 24px"));

    // The group is exclusive, so checking this button must also release the one that was checked
    // at the start.
    without->click();
    EXPECT_TRUE(without->isChecked());
    EXPECT_FALSE(with_avatar->isChecked());
    EXPECT_EQ(Access::current(dialog), "6");
}

TEST_F(CultivationDialogTest, FirstListedCharacterIsShownAndOtherIndicesAreIgnored) {
    test::LocaleScope english("en");
    CultivationDialog dialog(load_of(kCharacters));
    EXPECT_EQ(Access::current(dialog), "5");
    EXPECT_TRUE(Access::button(dialog, "5")->isChecked());
    // Five characters are listed, so valid indices run from 0 to 4. -1 and 5 are the nearest
    // values outside, and neither may change the selection.
    for (int idx : {-1, 5, 100}) {
        dialog._on_char_selected(idx);
        EXPECT_EQ(Access::current(dialog), "5") << idx;
    }
    // Index 3 in the order 5, 6, 4, 1, 7 is character 1.
    dialog._on_char_selected(3);
    EXPECT_EQ(Access::current(dialog), "1");
}

TEST_F(CultivationDialogTest, ShowingACharacterScrollsBackToTheTop) {
    std::string levels;
    // At 32 px a row, forty levels need 1280 px, more than the window's height of 680, so the
    // content is sure to need scrolling.
    for (int i = 0; i < 40; ++i) {
        levels += std::string(i == 0 ? "" : ",") +
                  R"({"level": 1, "max_char_level": 2, "gold": 3, "materials": [{"id": "M", "count": 1}]})";
    }
    test::LocaleScope english("en");
    CultivationDialog dialog(load_of(R"({"characters": {"1": {"avatar": "a.png", "breakthrough": [)" + levels + "]}}}"));
    // The scroll range depends on a finished layout, so the window has to be shown before the bar
    // is read.
    dialog.show();
    QScrollBar* bar = Access::content_scroll(dialog)->verticalScrollBar();
    // Without a range the bar would be at 0 anyway and the check after the click would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // The button is already checked. Clicking it again must still refill the page and leave it
    // checked.
    Access::button(dialog, "1")->click();  // the shown one: rebuilt
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(Access::button(dialog, "1")->isChecked());
}

TEST_F(CultivationDialogTest, WindowShapeAndTheThreeTablesOfAFixtureCharacter) {
    test::LocaleScope english("en");
    CultivationDialog dialog(load_of(R"({"characters": {"1001": {"name_en": "Yunxiao", "avatar": "yunxiao.png",
        "breakthrough": [{"level": 0, "materials": []},
                         {"level": 1, "max_char_level": 30, "materials": [{"id": "M", "count": 4}], "gold": 5000},
                         {"level": 2, "max_char_level": 40, "materials": [{"id": "M", "count": 8}], "gold": 15000}],
        "bond_top3": [{"item_id": "G1", "tag": "speed", "bond": 300, "price": 12000},
                      {"item_id": "G2", "tag": "cheap", "bond": 20, "price": 350}],
        "skills": {"skill": {"levels": [{"level": 1, "materials": [], "gold": 1}]},
                   "melee": {"levels": [{"level": 1, "materials": [], "gold": 1}, {"level": 2, "materials": [], "gold": 2}]}}
    }}})",
                                     R"({"G1": {"source_en": "Shop"}})"));
    EXPECT_EQ(dialog.windowTitle(), "Character Growth Guide");
    EXPECT_EQ(dialog.minimumSize(), QSize(960, 600));
    EXPECT_EQ(dialog.size(), QSize(1020, 680));
    EXPECT_TRUE(dialog.windowFlags() & Qt::Window);
    EXPECT_EQ(dialog.styleSheet(), "QDialog { background: #232429; }");
    for (QLabel* label : {Access::portrait(dialog), Access::mat_icon(dialog, 1), Access::boss_icon(dialog, 2)}) {
        // Equal minimum and maximum sizes mean a fixed label, so the header does not shift when a
        // picture is missing.
        EXPECT_EQ(label->minimumSize(), QSize(120, 120));
        EXPECT_EQ(label->maximumSize(), QSize(120, 120));
    }
    EXPECT_TRUE(Access::error_label(dialog)->isHidden());
    // The navigation column shows its frame's card colour, not the
    // palette's light window colour under its list.
    dialog.show();
    // The first probe is near the bottom of the navigation column, well below its single button,
    // where nothing but the column's own background is painted.
    const QImage shot = dialog.grab().toImage();
    EXPECT_EQ(shot.pixelColor(30, shot.height() - 40), CARD_BG);
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 60), BG);  // the header between portrait and icons

    // The ascension card drops level 0, which has no materials, and keeps two. The skill card has
    // a heading row for each type and a row for each level, even without materials: 1 + 2 for
    // melee and 1 + 1 for skill make 5.
    const int expected_rows[] = {2, 2, 5};
    const QString expected_titles[] = {"Character Ascension Materials", "Bond Gift Recommendations",
                                       "Skill Upgrade / Breakthrough Materials"};
    for (int i = 0; i < 3; ++i) {
        const QList<QWidget*> widgets = test::layout_widgets(*Access::section(dialog, i));
        EXPECT_EQ(test::label_texts(widgets), QStringList{expected_titles[i]}) << i;
        QTableWidget* table = test::table_in(widgets);
        ASSERT_NE(table, nullptr) << i;
        EXPECT_EQ(table->rowCount(), expected_rows[i]) << i;
    }
    QTableWidget* bond = test::table_in(test::layout_widgets(*Access::section(dialog, 1)));
    EXPECT_EQ(bond->item(0, 5)->text(), "Shop");
    QTableWidget* skills = test::table_in(test::layout_widgets(*Access::section(dialog, 2)));
    EXPECT_EQ(skills->item(0, 0)->text(), "Normal ATK");
    // Melee occupies rows 0 to 2, so the second heading is row 3. The JSON names "skill" first, so
    // the card uses its own order of types and not that of the file.
    EXPECT_EQ(skills->item(3, 0)->text(), "E Skill");
}

// No window is needed, because the method under test is static and works on the character record
// alone.
TEST(CultivationSignatureMaterials, LastMatchOfEachKindAtTierThree) {
    struct Case {
        const char* name;
        // The inner part of a character object. It is wrapped into a complete guide in the loop
        // below.
        const char* record;
        std::optional<std::string> monster;
        std::optional<std::string> skill;
    };
    // The id is cut at its last underscore and "_lv3" is added: OrdinaryMon_B_lv2 becomes
    // OrdinaryMon_B_lv3. Without an underscore the whole id is kept, and if nothing stands before
    // it, as in "_OrdinaryMon", there is no result. The marker may sit in the middle of an id, and
    // skill types with unknown names are searched too.
    const Case cases[] = {
        {"later level wins",
         R"("breakthrough": [{"level": 1, "max_char_level": 1, "gold": 1, "materials": [{"id": "OrdinaryMon_A_lv1", "count": 1}]},
                             {"level": 2, "max_char_level": 1, "gold": 1, "materials": [{"id": "OrdinaryMon_B_lv2", "count": 1}, {"id": "X", "count": 1}]}])",
         "OrdinaryMon_B_lv3", std::nullopt},
        {"skills of every type in file order",
         R"("skills": {"melee": {"levels": [{"level": 1, "gold": 1, "materials": [{"id": "SkillUp_A_lv1", "count": 1}]}]},
                       "custom": {"levels": [{"materials": [{"id": "My_SkillUp_Z_lv9"}]}]}})",
         std::nullopt, "My_SkillUp_Z_lv3"},
        {"an id without a tier stays whole",
         R"("breakthrough": [{"level": 1, "max_char_level": 1, "gold": 1, "materials": [{"id": "OrdinaryMon", "count": 1}]}])",
         "OrdinaryMon_lv3", std::nullopt},
        {"an empty base is none",
         R"("breakthrough": [{"level": 1, "max_char_level": 1, "gold": 1, "materials": [{"id": "_OrdinaryMon", "count": 1}]}])",
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const cultivation::GuideData guide =
            test::guide_of(std::string(R"({"characters": {"1": {"avatar": "a.png", )") + c.record + "}}}");
        // Guards the index below, since a record that failed to load would leave the list empty.
        ASSERT_EQ(guide.characters.size(), 1u) << c.name;
        const auto mats = CultivationDialog::_get_signature_mats(guide.characters[0]);
        // Slot 0 is the monster material and slot 1 the skill material. Each can be missing
        // without the other.
        EXPECT_EQ(mats[0], c.monster) << c.name;
        EXPECT_EQ(mats[1], c.skill) << c.name;
    }
}

TEST_F(CultivationDialogTest, HeaderShowsPortraitSignatureMaterialsAndBossesInFileOrder) {
    // Every picture has its own colour, so a wrong file in a label is noticed. Two are not square:
    // the portrait must still come out as a 120 px circle, and the boss picture must keep its
    // proportions.
    write_png("char/one.png", Qt::cyan, 30, 50);
    write_png("item/OrdinaryMon_A_lv3.png", Qt::red);
    // This one lies in a subfolder of item, unlike the first material, and has to be found as
    // well.
    write_png("item/mats/SkillUp_S_lv3.png", Qt::blue);
    write_png("mob/a.png", Qt::yellow);
    write_png("mob/b.png", Qt::magenta, 60, 30);
    write_png("mob/c.png", Qt::darkGreen);
    // Character 1 has everything, 2 lacks a portrait file, a skill material and a Worldboss, 3 has
    // boss ids that lead to no picture, and 4 has no header data besides its avatar.
    constexpr std::string_view guide = R"({
      "characters": {
        "1": {"name_en": "A", "avatar": "one.png",
              "breakthrough": [{"level": 1, "max_char_level": 1, "gold": 1, "materials": [{"id": "OrdinaryMon_A_lv1", "count": 1}]}],
              "skills": {"skill": {"levels": [{"level": 1, "gold": 1, "materials": [{"id": "SkillUp_S_lv2", "count": 1}]}]}},
              "boss_materials": ["weeklyclone_A", "Worldboss_B", "Worldboss_C"]},
        "2": {"name_en": "B", "avatar": "missing.png",
              "breakthrough": [{"level": 1, "max_char_level": 1, "gold": 1, "materials": [{"id": "OrdinaryMon_A_lv1", "count": 1}]}],
              "boss_materials": ["weeklyclone_A", "weeklyclone_C"]},
        "3": {"name_en": "C", "avatar": "one.png", "breakthrough": [{"materials": []}],
              "boss_materials": ["Worldboss_Nofile", "weeklyclone_Unlisted"]},
        "4": {"name_en": "D", "avatar": "one.png", "breakthrough": [{"materials": []}]}
      },
      "materials": {"OrdinaryMon_A_lv3": {"name_en": "A Core"}},
      "boss_icons": {"weeklyclone_A": "a.png", "Worldboss_B": "b.png", "Worldboss_C": "c.png", "weeklyclone_C": "c.png",
                     "Worldboss_Nofile": "gone.png"}
    })";
    test::LocaleScope english("en");
    CultivationDialog dialog(load_of(guide));
    QLabel* portrait = Access::portrait(dialog);
    QLabel* mat1 = Access::mat_icon(dialog, 1);
    QLabel* mat2 = Access::mat_icon(dialog, 2);
    QLabel* boss1 = Access::boss_icon(dialog, 1);
    QLabel* boss2 = Access::boss_icon(dialog, 2);

    ASSERT_EQ(Access::current(dialog), "1");
    const QPixmap round = portrait->pixmap();
    EXPECT_EQ(round.size(), QSize(120, 120));
    // A transparent corner shows that the square was cut to a circle.
    EXPECT_EQ(qAlpha(round.toImage().pixel(0, 0)), 0);
    EXPECT_EQ(centre_of(round), QColor(Qt::cyan));
    EXPECT_FALSE(mat1->isHidden());
    EXPECT_EQ(centre_of(mat1->pixmap()), QColor(Qt::red));
    EXPECT_EQ(mat1->toolTip(), "A Core");
    EXPECT_FALSE(mat2->isHidden());
    EXPECT_EQ(centre_of(mat2->pixmap()), QColor(Qt::blue));
    // The materials table has no entry for this id, so the tooltip falls back to the id itself.
    EXPECT_EQ(mat2->toolTip(), "SkillUp_S_lv3");
    EXPECT_FALSE(boss1->isHidden());
    // The Worldboss takes the first place although the weeklyclone comes earlier in the list.
    // Worldboss_C is a second one of its kind and is passed over.
    EXPECT_EQ(centre_of(boss1->pixmap()), QColor(Qt::magenta));  // the first Worldboss
    // 60 by 30 is scaled by two until the width reaches 120, which gives a height of 60.
    EXPECT_EQ(boss1->pixmap().size(), QSize(120, 60));           // fitted, shape kept
    EXPECT_FALSE(boss2->isHidden());
    EXPECT_EQ(centre_of(boss2->pixmap()), QColor(Qt::yellow));   // then the first weeklyclone

    dialog._show_char("2");  // no skill material, no portrait file, only weeklyclone ids
    EXPECT_TRUE(portrait->pixmap().isNull());
    EXPECT_FALSE(mat1->isHidden());
    EXPECT_TRUE(mat2->isHidden());
    EXPECT_FALSE(boss1->isHidden());
    // With no Worldboss in the list the weeklyclone moves up to the first label, so no gap is left
    // in front of it.
    EXPECT_EQ(centre_of(boss1->pixmap()), QColor(Qt::yellow));
    EXPECT_TRUE(boss2->isHidden());

    dialog._show_char("3");  // a boss file that is gone, a boss id without an icon
    EXPECT_TRUE(mat1->isHidden());
    EXPECT_TRUE(boss1->isHidden());
    EXPECT_TRUE(boss2->isHidden());

    // Character 3 left three of the four labels hidden. Showing 1 again makes them all visible, so
    // the next call has something to hide.
    dialog._show_char("1");
    dialog._show_char("4");
    for (QLabel* label : {mat1, mat2, boss1, boss2}) EXPECT_TRUE(label->isHidden());
}

TEST_F(CultivationDialogTest, WithoutCharactersNothingIsShownAndALocaleSwitchOnlyRetitles) {
    test::LocaleScope english("en");
    CultivationDialog dialog(load_of("{}"));
    EXPECT_TRUE(Access::sorted_cids(dialog).empty());
    EXPECT_TRUE(Access::nav_group(dialog)->buttons().isEmpty());
    EXPECT_FALSE(Access::current(dialog));
    set_locale("zh_TW");
    EXPECT_EQ(dialog.windowTitle(), "角色養成");
    EXPECT_FALSE(Access::current(dialog));
    // The cards were not filled at all, so even their titles are absent. This differs from filling
    // a card with an empty character, which gives a title and a message.
    EXPECT_TRUE(test::layout_widgets(*Access::section(dialog, 0)).isEmpty());
}

TEST_F(CultivationDialogTest, UnusableDataFilesOpenAnEmptyGuideWithOneMessage) {
    struct Case {
        const char* name;
        std::optional<std::string> guide;
        // Null means that no message is expected: a missing file counts as an empty guide and not
        // as an error.
        const char* reason;
    };
    const Case cases[] = {
        {"not JSON", "{\"characters\": {", "is not valid JSON"},
        {"mis-shaped", R"({"characters": {"1": {"avatar": "a.png", "breakthrough": [{"level": 1}]}}})",
         "characters.1.breakthrough[0].materials is missing"},
        {"absent", std::nullopt, nullptr},
    };
    test::LocaleScope english("en");
    for (const Case& c : cases) {
        // Each case starts without the file, otherwise the "absent" case would read what the
        // previous one wrote. Removing a file that does not exist is no error here.
        std::filesystem::remove(base_.path() / "data" / "cultivation.json");
        if (c.guide) base_.write("data/cultivation.json", *c.guide);
        // The capture has to begin before the dialog is built, since the files are read and
        // problems reported in its constructor.
        test::ConsoleCapture console;
        auto dialog = std::make_unique<CultivationDialog>();
        EXPECT_TRUE(Access::sorted_cids(*dialog).empty()) << c.name;
        QLabel* message = Access::error_label(*dialog);
        if (c.reason == nullptr) {
            EXPECT_TRUE(message->isHidden()) << c.name;
            EXPECT_TRUE(console.lines().empty()) << c.name;
            continue;
        }
        EXPECT_FALSE(message->isHidden()) << c.name;
        EXPECT_TRUE(message->text().startsWith("The growth guide's data could not be read")) << c.name;
        EXPECT_TRUE(message->text().contains(c.reason)) << c.name << ": " << message->text().toStdString();
        // One problem gives one console line, although it is also shown in the window.
        ASSERT_EQ(console.lines().size(), 1u) << c.name;
        EXPECT_TRUE(console.lines()[0].starts_with("[cultivation] ")) << c.name;
        // The message is rebuilt for the new language while it is visible. English is restored
        // below because the next case compares English text again.
        set_locale("zh_TW");
        EXPECT_TRUE(message->text().startsWith("養成資料無法讀取")) << c.name;
        set_locale("en");
    }
}

TEST_F(CultivationDialogTest, TheDataFilesAreReadAgainByEveryNewWindow) {
    test::LocaleScope english("en");
    base_.write("data/cultivation.json", "{broken");
    // The temporary dialog lives until the end of the statement, long enough for the returned
    // reference to be read. It is gone before the file is rewritten.
    EXPECT_TRUE(Access::sorted_cids(*std::make_unique<CultivationDialog>()).empty());
    base_.write("data/cultivation.json", std::string(kCharacters));
    // The second window sees the repaired file, so the failed result of the first was not kept
    // anywhere.
    EXPECT_EQ(Access::sorted_cids(*std::make_unique<CultivationDialog>()).size(), 5u);
}

TEST_F(CultivationDialogTest, ClosingOrDestroyingTheWindowEndsItsLocaleSubscription) {
    test::LocaleScope english("en");
    auto closed = std::make_unique<CultivationDialog>(load_of(kCharacters));
    closed->show();
    closed->close();
    // The closed dialog still exists, so its title can show whether the change reached it. It must
    // stay English.
    set_locale("zh_TW");
    EXPECT_EQ(closed->windowTitle(), "Character Growth Guide");
    // Destroys a window whose subscription already ended when it was closed, so the destructor has
    // to cope with that.
    closed.reset();

    // Escape deletes a delete-on-close dialog without a close event; the
    // next locale change must not reach it.
    QPointer<CultivationDialog> escaped = new CultivationDialog(load_of(kCharacters));
    // With this attribute the dialog is deleted through the event loop, so the test must not
    // delete it too. The QPointer tells when it is gone.
    escaped->setAttribute(Qt::WA_DeleteOnClose);
    escaped->show();
    QTest::keyClick(escaped.data(), Qt::Key_Escape);
    // Runs the pending deletion now, so that the locale change below comes after the dialog's end.
    test::flush_deletions();
    ASSERT_TRUE(escaped.isNull());
    // Switching from zh_TW is a real change, so subscribers are notified. A subscription left over
    // from the deleted dialog would be called here.
    set_locale("en");

    // The counterpart to the two cases above: a window that stays open still follows the locale,
    // so the subscriptions as such keep working.
    CultivationDialog open(load_of(kCharacters));
    set_locale("zh_TW");
    EXPECT_EQ(open.windowTitle(), "角色養成");
}

}  // namespace
}  // namespace vyx
