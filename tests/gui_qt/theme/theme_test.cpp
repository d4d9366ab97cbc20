/*
 * Pins the theme's constants, folders, community link, fonts and style sheets to literal values,
 * so a changed colour or rule fails a comparison. The folder, link and font tests put a temporary
 * base directory in place first, because the paths and settings they read lie below it. The fonts
 * are process-wide optionals that the font test expects to find empty, so nothing earlier in the
 * run may have loaded them. One helper cuts a sheet into rules, which are then compared by
 * position, and the last test hands both sheets to real widgets.
 */
#include "gui_qt/theme/theme.h"

#include "engine/settings/settings.h"
#include "support/test_support.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// A colour with the alpha it must carry and the text QColor::name() must give. The two are checked
// apart because name() writes only #rrggbb: BG_BORDER has alpha 180 and still prints as #3c3e46.
struct ColourCase {
    const char* name;
    QColor colour;
    int alpha;
    const char* text;
};

TEST(ThemeColours, AsTextDropsAlpha) {
    const ColourCase cases[] = {
        {"BG", BG, 255, "#232429"},
        {"BG_BORDER", BG_BORDER, 180, "#3c3e46"},
        {"ACCENT", ACCENT, 255, "#fcbe5c"},
        {"TEXT_DIM", TEXT_DIM, 255, "#8c8e96"},
        {"TEXT_BRIGHT", TEXT_BRIGHT, 255, "#d2d4dc"},
        {"GREEN", GREEN, 255, "#50dc78"},
        {"RED", RED, 255, "#dc4646"},
        {"BAR_BG", BAR_BG, 200, "#1c1d22"},
        {"SEP_COLOR", SEP_COLOR, 100, "#3c3e46"},
        {"CARD_BG", CARD_BG, 255, "#2a2b32"},
        {"CARD_BORDER", CARD_BORDER, 160, "#464852"},
        {"GRID_COLOR", GRID_COLOR, 255, "#373941"},
        {"GAME_GAP_COLOR", GAME_GAP_COLOR, 255, "#14151a"},
    };
    for (const ColourCase& c : cases) {
        EXPECT_EQ(c.colour.name().toStdString(), c.text) << c.name;
        EXPECT_EQ(c.colour.alpha(), c.alpha) << c.name;
    }
    EXPECT_EQ(APP_VERSION, "5.10");
}

TEST(ThemeFolders, AllUnderTheBaseDirectory) {
    // Has to exist before the first folder call, so that the paths resolve below it.
    test::TempBaseDir base;
    EXPECT_EQ(SCRIPT_DIR(), base.path());
    EXPECT_EQ(ASSETS_DIR(), base.path() / "assets");
    EXPECT_EQ(FONT_DIR(), base.path() / "assets" / "fonts");
    EXPECT_EQ(MOB_ICON_DIR(), base.path() / "assets" / "mob");
    EXPECT_EQ(REPORTS_DIR(), base.path() / "reports");
    EXPECT_EQ(LEGACY_CAPTURES_DIR(), base.path() / "workspace" / "captures");
    // Asking for ASSETS_DIR and the folders below it has not created the directory on disk.
    EXPECT_FALSE(std::filesystem::exists(ASSETS_DIR()));
}

TEST(ThemeCommunityLink, SettingWhenItIsAWebAddress) {
    test::TempBaseDir base;
    // Nothing is stored yet in this fresh base directory, so the default applies.
    EXPECT_EQ(DISCORD_URL(), DEFAULT_DISCORD_URL);
    const std::pair<json::Value, std::string> cases[] = {
        {"https://discord.gg/ours", "https://discord.gg/ours"},
        {"http://chat.example/invite", "http://chat.example/invite"},
        {"file:///etc/passwd", std::string(DEFAULT_DISCORD_URL)},
        {"javascript:alert(1)", std::string(DEFAULT_DISCORD_URL)},
        {"", std::string(DEFAULT_DISCORD_URL)},
        {42, std::string(DEFAULT_DISCORD_URL)},
        {nullptr, std::string(DEFAULT_DISCORD_URL)},
    };
    for (const auto& [stored, expected] : cases) {
        // Each pass overwrites the same key, so the file: case also shows that the valid address
        // stored just before it is not kept.
        update_setting("discord_url", stored);
        EXPECT_EQ(DISCORD_URL(), expected) << json::dump(stored);
    }
}

// The only test that loads fonts, so it also sees them unset.
TEST(ThemeFonts, UnsetUntilLoadedThenCreatedEvenWithoutFiles) {
    EXPECT_FALSE(FONT_NUM.has_value());
    EXPECT_FALSE(FONT_NUM_SM.has_value());
    EXPECT_FALSE(FONT_ZH.has_value());
    EXPECT_FALSE(FONT_TITLE.has_value());

    test::TempBaseDir base;
    // Starts before the first load, so the check for silence further down covers both calls.
    test::ConsoleCapture console;
    load_fonts();  // no FONT_DIR at all
    // Stops the test on an empty optional, since the lines below dereference all four.
    ASSERT_TRUE(FONT_NUM && FONT_NUM_SM && FONT_ZH && FONT_TITLE);
    // QFont::family() gives back the requested name, whether or not such a font is installed, so
    // this holds without any font file.
    EXPECT_EQ(FONT_NUM->family(), "JetBrains Mono");
    EXPECT_EQ(FONT_NUM->pointSize(), 10);
    EXPECT_EQ(FONT_NUM->weight(), QFont::Bold);
    EXPECT_EQ(FONT_NUM_SM->family(), "JetBrains Mono");
    EXPECT_EQ(FONT_NUM_SM->pointSize(), 9);
    EXPECT_EQ(FONT_NUM_SM->weight(), QFont::Normal);
    EXPECT_EQ(FONT_ZH->family(), "Microsoft JhengHei UI");
    EXPECT_EQ(FONT_ZH->pointSize(), 10);
    EXPECT_EQ(FONT_ZH->weight(), QFont::Bold);
    EXPECT_EQ(FONT_TITLE->pointSize(), 11);
    EXPECT_EQ(FONT_TITLE->weight(), QFont::Bold);

    // Files Qt cannot use are skipped the same way; the fonts are made anew.
    base.write("assets/fonts/JetBrainsMono-Bold.ttf", "not a font");
    base.write("assets/fonts/NotoSansCJK-Regular.ttc", "");
    load_fonts();
    EXPECT_EQ(FONT_NUM->family(), "JetBrains Mono");
    EXPECT_TRUE(console.lines().empty());

    // The Windows UI family resolves to the CJK stand-in, so Chinese labels
    // have glyphs.
    EXPECT_EQ(QFontInfo(*FONT_ZH).family(), QString::fromUtf8(CJK_STAND_IN_FAMILY.data()));
    EXPECT_TRUE(QFontMetrics(*FONT_ZH).inFontUcs4(U'雲'));
}

QStringList rules_of(const QString& sheet) {
    QStringList rules;
    // A rule is the text up to an opening brace plus the body up to the next closing one: "A { x }
    // B { y }" gives "A { x }" and "B { y }". Neither part may contain a brace of its own, so
    // nested blocks are not supported.
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    for (auto it = rule.globalMatch(sheet); it.hasNext();) rules << it.next().captured(0).trimmed();
    return rules;
}

TEST(ThemeStyleSheets, GlobalSheetHasItsTwentyRulesAndNoWidgetRule) {
    const QStringList rules = rules_of(global_qss());
    ASSERT_EQ(rules.size(), 20) << global_qss().toStdString();
    // Counts the braces independently of the pattern, so a block the pattern could not match does
    // not go unnoticed.
    EXPECT_EQ(global_qss().count('{'), 20);
    const char* selectors[] = {"QToolTip", "QMenu", "QMenu::item", "QMenu::item:selected", "QMenu::separator",
                               "QMenu::indicator:non-exclusive, QAbstractItemView::indicator",
                               "QMenu::indicator:non-exclusive:checked, QAbstractItemView::indicator:checked",
                               "QMenu::indicator:non-exclusive",
                               "QMessageBox", "QMessageBox QLabel", "QMessageBox QPushButton",
                               "QMessageBox QPushButton:hover", "QScrollBar:vertical", "QScrollBar:horizontal",
                               "QScrollBar::handle:vertical", "QScrollBar::handle:horizontal",
                               "QScrollBar::handle:hover", "QScrollBar::add-line, QScrollBar::sub-line",
                               "QScrollBar::add-page, QScrollBar::sub-page",
                               "QLineEdit, QTextEdit, QTextBrowser, QSpinBox"};
    for (int i = 0; i < 20; ++i) {
        // Takes the text before the first brace. The comparison is by index, so moving a rule
        // fails here as well as renaming it.
        EXPECT_EQ(rules[i].section('{', 0, 0).trimmed().toStdString(), selectors[i]);
    }
    // A bare QWidget selector would reach every widget in the application. The leading group
    // demands a start, space, comma or closing brace, so a longer class name that merely ends in
    // QWidget does not count.
    EXPECT_FALSE(global_qss().contains(QRegularExpression(QStringLiteral("(^|[\\s,}])QWidget\\b"))));
    // This border keeps its transparency: CARD_BORDER is #464852 with alpha 160, written as
    // rgba(70,72,82,160).
    EXPECT_EQ(rules[0].toStdString(),
              "QToolTip { background: #2a2b32; color: #d2d4dc; border: 1px solid rgba(70,72,82,160); padding: 4px; }");
    EXPECT_EQ(rules[8].toStdString(), "QMessageBox { background: #232429; }");
    EXPECT_EQ(rules[16].toStdString(), "QScrollBar::handle:hover { background: #8c8e96; }");
    EXPECT_EQ(rules[19].toStdString(),
              "QLineEdit, QTextEdit, QTextBrowser, QSpinBox { selection-background-color: #fcbe5c; "
              "selection-color: #232429; }");
}

TEST(ThemeStyleSheets, TableSheetWritesColoursOpaque) {
    const QStringList rules = rules_of(table_style());
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules[0].toStdString(), "QTableWidget { background: transparent; border: none; color: #d2d4dc; }");
    EXPECT_EQ(rules[1].toStdString(), "QTableWidget::item { padding: 4px 8px; border-bottom: 1px solid #373941; }");
    // The same CARD_BORDER appears here as plain #464852, without its alpha of 160.
    EXPECT_EQ(rules[2].toStdString(),
              "QHeaderView::section { background: transparent; color: #8c8e96; border: none; "
              "border-bottom: 1px solid #464852; padding: 4px 8px; font-size: 9pt; }");
}

TEST(ThemeStyleSheets, QtTakesBothSheets) {
    QWidget host;
    host.setStyleSheet(global_qss());
    QLineEdit edit(&host);
    // Applies the sheet now; without it the palette would be read before the never-shown widget is
    // styled. The sheet is set on the parent and reaches the line edit by inheritance.
    edit.ensurePolished();
    EXPECT_EQ(edit.palette().color(QPalette::Highlight), ACCENT);
    EXPECT_EQ(edit.palette().color(QPalette::HighlightedText), BG);

    // Has no parent, so the table sheet is the only one set on it.
    QTableWidget table(2, 2);
    table.setStyleSheet(table_style());
    table.ensurePolished();
    EXPECT_EQ(table.palette().color(QPalette::Text), TEXT_BRIGHT);
}

}  // namespace
}  // namespace vyx
