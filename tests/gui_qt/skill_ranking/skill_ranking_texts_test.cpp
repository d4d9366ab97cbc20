/*
 * Checks the text functions behind the ranking table and its breakdown box on hand-made values,
 * with no widgets or files. Short cases pin rounding, dashes, fallbacks and padding, then a filled
 * SkillRanking is compared with a complete breakdown, so any change of spacing or wording there
 * shows up as a mismatch.
 */
#include "gui_qt/skill_ranking/skill_ranking_texts.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

TEST(SkillRankingTexts, Cells) {
    EXPECT_EQ(dimension_cell_text(3.5, 2, "HP%"), "3.50× (2) HP%");
    EXPECT_EQ(dimension_cell_text(3.5, 2, ""), "3.50× (2)");
    EXPECT_EQ(dimension_cell_text(0.0, 1, ""), "0.00× (1)");
    EXPECT_EQ(dimension_cell_text(2.675, 1, ""), "2.67× (1)");  // half-even on the binary value
    EXPECT_EQ(dimension_cell_text(1234.5, 3, "ATK/HP%"), "1234.50× (3) ATK/HP%");
    // Zero hits give the dash and drop the tag; one hit with a zero sum, as above, keeps its
    // figure.
    EXPECT_EQ(dimension_cell_text(0.0, 0, "HP%"), "—");
    // 10.125 is exact in binary, a true tie, and goes to the even digit: 10.12.
    EXPECT_EQ(total_cell_text(10.125), "10.12×");
    EXPECT_EQ(element_label("CHAOS"), "渾");
    EXPECT_EQ(element_label("VOID"), "VOID");
    EXPECT_EQ(element_colour("NATURE"), "#22c55e");
    EXPECT_EQ(element_colour("VOID"), "#ccc");
    // Width counts characters, not bytes or screen columns: two characters get four spaces to make
    // 6. Longer text is never cut.
    EXPECT_EQ(pad_right("合計", 6), "合計    ");
    EXPECT_EQ(pad_right("Melee1", 4), "Melee1");
}

TEST(SkillRankingTexts, GoldenBreakdown) {
    SkillRanking ranking;
    ranking.name_zh = "澤爾";
    ranking.name_en = "Zel";
    ranking.element = "CHAOS";
    ranking.normal = 1.35;
    ranking.normal_hits = 2;
    ranking.normal_details = {{"Melee1", 0.6, "ATK"}, {"Melee2", 0.75, "ATK"}};
    ranking.qte = 1.5;
    ranking.qte_hits = 1;
    // At 39 characters the name overruns its column, so a single space separates it from the
    // figure.
    ranking.qte_details = {{"QTE_Strike_With_A_Very_Long_Name_Indeed", 1.5, "HP%"}};
    ranking.extra = 0.0;
    ranking.extra_hits = 1;
    ranking.extra_details = {{"被動光環", 0.0, "DEF%"}};
    const char* const rule = "    ────────────────────────────────────────";
    const char* const lines[] = {
        "═══ 澤爾 / Zel  [渾]  Lv.4 ═══",
        "",
        "  普攻鏈 (Normal Chain):",
        "    Melee1                         0.600×",
        "    Melee2                         0.750×",
        rule,
        "    合計                             1.350× (2 hits)",
        "",
        "  變軌技能 (Shift Skill): —",
        "",
        "  極軌技能 (Ultra Skill): —",
        "",
        "  援護技能 (QTE/Support):",
        "    QTE_Strike_With_A_Very_Long_Name_Indeed 1.500×  [HP%]",
        rule,
        "    合計                             1.500× (1 hits)",
        "",
        "  附加 (伴戰/被動/特殊):",
        "    被動光環                           0.000×  [DEF%]",
        rule,
        "    合計                             0.000× (1 hits)",
        "",
    };
    std::string expected;
    for (const char* line : lines) {
        // Newlines go between entries, so the empty last entry is what makes the text end in a
        // newline.
        if (line != lines[0]) expected += '\n';
        expected += line;
    }
    // The level is a zero-based index: 3 gives Lv.4 in the heading.
    EXPECT_EQ(skill_breakdown_text(ranking, 3), expected);
}

TEST(SkillRankingTexts, UnknownElementShowsItsId) {
    SkillRanking ranking;
    ranking.name_zh = std::string("Xi");
    ranking.name_en = std::string("Why");
    ranking.element = std::string("VOID");
    EXPECT_TRUE(skill_breakdown_text(ranking, 0).starts_with("═══ Xi / Why  [VOID]  Lv.1 ═══\n"));
}

}  // namespace
}  // namespace vyx
