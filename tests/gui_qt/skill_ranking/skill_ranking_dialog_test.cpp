/*
 * Runs the skill ranking dialog against small JSON tables in a temporary base directory and checks
 * what its widgets show. The fixture writes both tables before a test starts; a test may overwrite
 * or remove one, then builds the dialog through the factory and drives it by its level combo, its
 * check box, header sorts and the current cell. Files must be changed before make() to affect the
 * first ranking, while a change made later is met at the next refill. Expected figures follow from
 * the rates in kSkills, where a list's first entry is Lv.1.
 */
#include "gui_qt/skill_ranking/skill_ranking_dialog.h"

#include "engine/base/file_io.h"
#include "engine/base/paths.h"
#include "gui_qt/theme/theme.h"
#include "support/test_support.h"
#include "support/text_layout_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <set>

namespace vyx {
namespace {

using Dialog = SkillRankingDialog;

// The gaps matter: 3 has no colour, which tests the fallback, 4 and 5 share both names, which
// makes their rows indistinguishable by text, and p of kSkills has no entry at all, so its
// codename stands in for both names.
constexpr std::string_view kCharacters = R"({"characters": {
  "1": {"codename": "a", "name_zh": "甲", "name_en": "Alpha", "color": "#ff0000"},
  "2": {"codename": "b", "name_zh": "乙", "name_en": "Beta", "color": "#00ff00"},
  "3": {"codename": "c", "name_zh": "丙", "name_en": "Gamma"},
  "4": {"codename": "dup1", "name_zh": "同", "name_en": "Same"},
  "5": {"codename": "dup2", "name_zh": "同", "name_en": "Same"},
  "6": {"codename": "d", "name_zh": "丁", "name_en": "Delta"}
}})";

// At Lv.1: b 9, a 6, c 6 (after a), dup2 4, dup1 2, d 0.5, and the
// placeholder p 0. At Lv.2 b drops to 4.
constexpr std::string_view kSkills = R"({"characters": {
  "a": {"element": "COSMOS", "skills": [
    {"name": "Melee1", "source_category": "A", "atk_rate": [2]},
    {"name": "Shift", "source_category": "E", "atk_rate": [2]},
    {"name": "Ultra", "source_category": "Q", "atk_rate": [1]},
    {"name": "QTE_Cut", "source_category": "H", "atk_rate": [1]}]},
  "b": {"element": "CHAOS", "skills": [
    {"name": "Melee1", "source_category": "A", "atk_rate": [5, 1]},
    {"name": "Shift", "source_category": "E", "atk_rate": [1, 1]},
    {"name": "Ultra", "source_category": "Q", "atk_rate": [3, 2]}]},
  "c": {"element": "VOID", "skills": [
    {"name": "Melee1", "source_category": "A", "atk_rate": [3]},
    {"name": "Ultra", "source_category": "Q", "atk_rate": [3]}]},
  "p": {"skills": [
    {"name": "Melee1", "source_category": "A", "atk_rate": [0]},
    {"name": "Shift", "source_category": "E", "atk_rate": [0]}]},
  "dup1": {"skills": [
    {"name": "Melee1", "source_category": "A", "atk_rate": [1.5]},
    {"name": "Shift", "source_category": "E", "hp_rate": [0.5]}]},
  "dup2": {"skills": [{"name": "Melee1", "source_category": "A", "atk_rate": [4]}]},
  "d": {"skills": [
    {"name": "Melee1", "source_category": "A", "atk_rate": [0]},
    {"name": "Shift", "source_category": "E", "atk_rate": [0.5]}]}
}})";

// GoogleTest builds a new fixture object for each test, so files one test breaks are whole again
// in the next.
class SkillRankingDialogTest : public ::testing::Test {
protected:
    // base_ is a member, hence already constructed when this body writes into it.
    SkillRankingDialogTest() {
        base_.write("data/characters.json", std::string(kCharacters));
        base_.write("data/characters_info/skill_damage.json", std::string(kSkills));
    }

    // Uses EXPECT because the fatal ASSERT macros need a function returning void. On failure the
    // error text is reported and a null pointer comes back, which is why some tests assert on the
    // result before using it.
    std::unique_ptr<Dialog> make() {
        SkillRankingDialogResult made = make_skill_ranking_dialog();
        EXPECT_TRUE(made.dialog) << made.error;
        return std::move(made.dialog);
    }

    static QString cell(const Dialog& dialog, int row, int column) {
        const QTableWidgetItem* item = dialog.table()->item(row, column);
        return item != nullptr ? item->text() : QStringLiteral("<none>");
    }
    static QStringList column(const Dialog& dialog, int col) {
        QStringList texts;
        for (int row = 0; row < dialog.table()->rowCount(); ++row) texts << cell(dialog, row, col);
        return texts;
    }
    // Reads top to bottom in the order shown, so it reflects the current sort and not the order of
    // rankings().
    static QStringList names(const Dialog& dialog) { return column(dialog, Dialog::COL_CHAR); }

    test::TempBaseDir base_;
};

TEST_F(SkillRankingDialogTest, WindowAndControls) {
    std::unique_ptr<Dialog> dialog = make();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Vyx 角色倍率排行"));
    EXPECT_EQ(dialog->size(), QSize(900, 640));
    EXPECT_EQ(dialog->minimumSize(), QSize(700, 400));
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_EQ(dialog->level_combo()->count(), 13);
    EXPECT_EQ(dialog->level_combo()->itemText(12), QStringLiteral("Lv.13"));
    // Item data is the zero-based level index, one less than the number in the label: index 12
    // reads Lv.13.
    EXPECT_EQ(dialog->level_combo()->itemData(12).toInt(), 12);
    EXPECT_EQ(dialog->level_combo()->currentIndex(), 0);
    EXPECT_TRUE(dialog->hide_incomplete()->isChecked());
    QTableWidget* table = dialog->table();
    EXPECT_EQ(table->columnCount(), 10);
    EXPECT_EQ(table->horizontalHeaderItem(8)->text(), QStringLiteral("合計"));
    EXPECT_EQ(table->columnWidth(1), 140);
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Needs at least one row, which the default tables give.
    EXPECT_EQ(table->rowHeight(0), 28);
    EXPECT_EQ(dialog->detail()->height(), 150);
    EXPECT_TRUE(dialog->detail()->isReadOnly());
}

// Multipliers of nine digits and more and a long codename used to be cut
// by the fixed columns ("33333…" for 333 333 330.30×): each cell now reads
// whole, the columns keeping at least their widths.
TEST_F(SkillRankingDialogTest, WideFiguresAndNamesReadWhole) {
    // Replaces the fixture's table before the dialog reads it. The long codename is absent from
    // characters.json, so it is shown as the name. The total is 123456789.123 + 98765432109.5 +
    // 0.5 = 98888888899.123, the widest figure in the table.
    base_.write("data/characters_info/skill_damage.json", R"({"characters": {
      "ancient_colossus_warden_of_the_rails": {"element": "COSMOS", "skills": [
        {"name": "Melee1", "source_category": "A", "atk_rate": [123456789.123]},
        {"name": "Shift", "source_category": "E", "atk_rate": [98765432109.5]},
        {"name": "Ultra", "source_category": "Q", "atk_rate": [0.5]}]},
      "a": {"element": "CHAOS", "skills": [{"name": "Melee1", "source_category": "A", "atk_rate": [2]}]}
    }})");
    std::unique_ptr<Dialog> dialog = make();
    ASSERT_TRUE(dialog);
    // Set before show(), this lets Qt lay out the widgets as for a visible window without putting
    // one on the screen.
    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    dialog->show();
    QTableWidget* table = dialog->table();
    ASSERT_EQ(table->rowCount(), 2);
    // The last column is left out of this check.
    for (int column = 0; column < Dialog::NUM_COLS - 1; ++column) {
        EXPECT_GE(table->columnWidth(column), Dialog::COL_WIDTHS[column]) << column;
    }
    // A set of whole strings: an elided cell would be painted as a different string ending in "…"
    // and so not be found. Position is not kept, so a text counts as painted wherever in the
    // viewport it was drawn.
    std::set<QString> painted;
    for (const test::DrawnMark& mark : test::collect_texts(*table->viewport())) painted.insert(mark.text);
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = Dialog::COL_CHAR; column <= Dialog::COL_TOTAL; ++column) {
            const QString text = cell(*dialog, row, column);
            // Cells scrolled out of view draw nothing; none is drawn cut.
            const QRect rect = table->visualItemRect(table->item(row, column));
            // Cells only partly inside the viewport are passed over too.
            if (!table->viewport()->rect().contains(rect)) continue;
            EXPECT_TRUE(painted.contains(text)) << text.toStdString();
        }
    }
    dialog->hide();
}

TEST_F(SkillRankingDialogTest, StartsByTotalDescendingWithPlaceholdersHidden) {
    std::unique_ptr<Dialog> dialog = make();
    EXPECT_EQ(dialog->table()->horizontalHeader()->sortIndicatorSection(), Dialog::COL_TOTAL);
    EXPECT_EQ(dialog->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Names are joined by two spaces. a (2+2+1+1) and c (3+3) tie at 6 and keep the order of the
    // data file; the first "Same" is dup2 with 4, the second dup1 with 2.
    EXPECT_EQ(names(*dialog), (QStringList{"乙  Beta", "甲  Alpha", "丙  Gamma", "同  Same", "同  Same", "丁  Delta"}));
    // d stays in the list although its Melee1 rate is 0: its Shift gives 0.5, and only p has
    // nothing but zeros.
    EXPECT_EQ(column(*dialog, Dialog::COL_RANK), (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(column(*dialog, Dialog::COL_TOTAL),
              (QStringList{"9.00×", "6.00×", "6.00×", "4.00×", "2.00×", "0.50×"}));
    EXPECT_EQ(dialog->count_label()->text(), QStringLiteral("6 角色"));
    // The check box filters the rows and the count label, not the stored results.
    EXPECT_EQ(dialog->rankings().size(), 7u);  // the hidden placeholder is kept
    EXPECT_TRUE(dialog->detail()->toPlainText().isEmpty());

    // Unticked: the placeholder joins, ranked by its total.
    dialog->hide_incomplete()->setChecked(false);
    EXPECT_EQ(dialog->table()->rowCount(), 7);
    EXPECT_EQ(cell(*dialog, 6, Dialog::COL_CHAR), QStringLiteral("p  p"));
    EXPECT_EQ(cell(*dialog, 6, Dialog::COL_RANK), QStringLiteral("7"));
    EXPECT_EQ(cell(*dialog, 6, Dialog::COL_NOTES), QStringLiteral("全0倍率(未實裝)"));
    EXPECT_EQ(dialog->count_label()->text(), QStringLiteral("7 角色"));
}

TEST_F(SkillRankingDialogTest, CellsTextsColoursAndAlignment) {
    std::unique_ptr<Dialog> dialog = make();
    QTableWidget* table = dialog->table();
    // Row of b: Beta.
    EXPECT_EQ(cell(*dialog, 0, Dialog::COL_ELEM), QStringLiteral("渾"));
    // The element and the name are coloured separately: red belongs to CHAOS, the green below to
    // b's entry in characters.json.
    EXPECT_EQ(table->item(0, Dialog::COL_ELEM)->foreground().color(), QColor("#ef4444"));
    EXPECT_EQ(table->item(0, Dialog::COL_CHAR)->foreground().color(), QColor("#00ff00"));
    EXPECT_EQ(table->item(0, Dialog::COL_CHAR)->data(Qt::UserRole).toString(), QStringLiteral("乙  Beta"));
    // The bracket holds the number of hits, here one Melee1 with a rate of 5 at Lv.1.
    EXPECT_EQ(cell(*dialog, 0, Dialog::COL_NORMAL), QStringLiteral("5.00× (1)"));
    // No skill of b has category H, so the cell is a dimmed dash and the notes column says so as
    // well.
    EXPECT_EQ(cell(*dialog, 0, Dialog::COL_QTE), QStringLiteral("—"));
    EXPECT_EQ(table->item(0, Dialog::COL_QTE)->foreground().color(), TEXT_DIM);
    EXPECT_EQ(table->item(0, Dialog::COL_NORMAL)->foreground().color(), TEXT_BRIGHT);
    EXPECT_EQ(table->item(0, Dialog::COL_TOTAL)->foreground().color(), ACCENT);
    EXPECT_EQ(table->item(0, Dialog::COL_NORMAL)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(table->item(0, Dialog::COL_RANK)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(cell(*dialog, 0, Dialog::COL_NOTES), QStringLiteral("無援護"));
    // c: an element the tables lack shows its id in "#ccc".
    EXPECT_EQ(cell(*dialog, 2, Dialog::COL_ELEM), QStringLiteral("VOID"));
    EXPECT_EQ(table->item(2, Dialog::COL_ELEM)->foreground().color(), QColor("#ccc"));
    EXPECT_EQ(table->item(2, Dialog::COL_CHAR)->foreground().color(), QColor("#ccc"));
    // dup1 (row 4): a dimension scaled on HP carries its tag.
    EXPECT_EQ(cell(*dialog, 4, Dialog::COL_SHIFT), QStringLiteral("0.50× (1) HP%"));
    // d (row 5): hits with a zero sum read 0.00 and are dimmed.
    EXPECT_EQ(cell(*dialog, 5, Dialog::COL_NORMAL), QStringLiteral("0.00× (1)"));
    EXPECT_EQ(table->item(5, Dialog::COL_NORMAL)->foreground().color(), TEXT_DIM);
}

TEST_F(SkillRankingDialogTest, ColumnsSortByTheirNumbersAndTheSortSurvivesRefills) {
    std::unique_ptr<Dialog> dialog = make();
    QTableWidget* table = dialog->table();
    // By ultra ascending: "—" counts as 0 (dup1, dup2, d), stable among equals.
    table->sortByColumn(Dialog::COL_ULTRA, Qt::AscendingOrder);
    EXPECT_EQ(dialog->current_sort_col(), Dialog::COL_ULTRA);
    EXPECT_EQ(dialog->current_sort_order(), Qt::AscendingOrder);
    EXPECT_EQ(column(*dialog, Dialog::COL_ULTRA).mid(0, 3), (QStringList{"—", "—", "—"}));
    // After the three dashes comes a with 1, then b and c with 3 each. A sort by cell text could
    // not be relied on for this, since the dash is not a number.
    EXPECT_EQ(cell(*dialog, 3, Dialog::COL_ULTRA), QStringLiteral("1.00× (1)"));
    EXPECT_EQ(cell(*dialog, 5, Dialog::COL_ULTRA), QStringLiteral("3.00× (1)"));

    // "#" ascending gives back the refill's order.
    table->sortByColumn(Dialog::COL_RANK, Qt::AscendingOrder);
    EXPECT_EQ(column(*dialog, Dialog::COL_RANK), (QStringList{"1", "2", "3", "4", "5", "6"}));
    // Ranks stay with their rows whatever the sort.
    table->sortByColumn(Dialog::COL_RANK, Qt::DescendingOrder);
    // Descending by rank puts d, the lowest total, on top, and it still carries 6: ranks are not
    // renumbered by row.
    EXPECT_EQ(cell(*dialog, 0, Dialog::COL_CHAR), QStringLiteral("丁  Delta"));
    EXPECT_EQ(cell(*dialog, 0, Dialog::COL_RANK), QStringLiteral("6"));

    // Another level keeps the sort; ranks follow the totals at that level.
    table->sortByColumn(Dialog::COL_RANK, Qt::AscendingOrder);
    // Index 1 is Lv.2, where b has 1+1+2 = 4. The one-entry lists keep their value, so a and c
    // stay at 6 and move ahead, while b now ties with dup2 and is listed before it.
    dialog->level_combo()->setCurrentIndex(1);
    EXPECT_EQ(dialog->current_sort_col(), Dialog::COL_RANK);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), Dialog::COL_RANK);
    EXPECT_EQ(names(*dialog), (QStringList{"甲  Alpha", "丙  Gamma", "乙  Beta", "同  Same", "同  Same", "丁  Delta"}));
    EXPECT_EQ(cell(*dialog, 2, Dialog::COL_TOTAL), QStringLiteral("4.00×"));

    // By name: the cell text.
    table->sortByColumn(Dialog::COL_CHAR, Qt::AscendingOrder);
    QStringList sorted = names(*dialog);
    QStringList expected = sorted;
    // QString's operator< compares by code units, not by locale, so the column has to sort the
    // same way to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(SkillRankingDialogTest, BreakdownOfTheSelectedRow) {
    std::unique_ptr<Dialog> dialog = make();
    QTableWidget* table = dialog->table();
    // Row 1 is a only under the starting sort, where it comes before c at an equal total.
    table->setCurrentCell(1, Dialog::COL_TOTAL);  // a: Alpha
    const QString text = dialog->detail()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("═══ 甲 / Alpha  [宙]  Lv.1 ═══\n\n  普攻鏈 (Normal Chain):\n")))
        << text.toStdString();

    // Either of two rows with the same names shows the first result.
    table->setCurrentCell(3, Dialog::COL_CHAR);  // dup2's row (total 4)
    // 1.5 is the Melee1 rate of dup1 alone; dup2's own breakdown would show 4. Both rows therefore
    // resolve to the result that comes first in the data, not to the row's own.
    EXPECT_TRUE(dialog->detail()->toPlainText().contains(QStringLiteral("1.500×"))) << "dup1's Melee1";
    table->setCurrentCell(4, Dialog::COL_CHAR);
    EXPECT_TRUE(dialog->detail()->toPlainText().contains(QStringLiteral("1.500×")));

    // The level shown is the combo's; a refill empties the box.
    dialog->level_combo()->setCurrentIndex(4);
    // The refill leaves no breakdown behind, so a row has to be chosen again before the new level
    // can be read in the heading: index 4 gives Lv.5.
    EXPECT_TRUE(dialog->detail()->toPlainText().isEmpty());
    table->setCurrentCell(0, Dialog::COL_CHAR);
    EXPECT_TRUE(dialog->detail()->toPlainText().contains(QStringLiteral("Lv.5 ═══")));

    // A current cell on no row clears it.
    dialog->_on_row_selected(-1, 0, 0, 0);
    EXPECT_TRUE(dialog->detail()->toPlainText().isEmpty());
    table->setCurrentCell(0, 0);
    dialog->_on_row_selected(table->rowCount(), 0, 0, 0);
    EXPECT_TRUE(dialog->detail()->toPlainText().isEmpty());
}

TEST_F(SkillRankingDialogTest, ARefillThatFailsKeepsTheTable) {
    std::unique_ptr<Dialog> dialog = make();
    dialog->table()->setCurrentCell(0, 0);
    const QString shown = dialog->detail()->toPlainText();
    // Broken only once the dialog stands, so the first ranking succeeds and the refill for the new
    // level is what fails.
    base_.write("data/characters.json", "{broken");
    // Has to exist before the level changes, or the message would be printed uncaptured.
    test::ConsoleCapture console;
    dialog->level_combo()->setCurrentIndex(1);
    EXPECT_EQ(dialog->table()->rowCount(), 6);
    // At Lv.2 the top row would read 6.00×, so 9.00× shows that no cell was replaced.
    EXPECT_EQ(cell(*dialog, 0, Dialog::COL_TOTAL), QStringLiteral("9.00×"));  // still Lv.1's figures
    EXPECT_EQ(dialog->detail()->toPlainText(), shown);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.lines()[0].starts_with("[SkillRanking] ")) << console.lines()[0];
}

TEST_F(SkillRankingDialogTest, AMissingFileSaysSoAndStays) {
    // The constructor wrote this file, so it has to be removed before make(). A missing file still
    // gives a dialog, unlike an unreadable one.
    std::filesystem::remove(base_.path() / "data/characters_info/skill_damage.json");
    std::unique_ptr<Dialog> dialog = make();
    ASSERT_TRUE(dialog);
    const QString message =
        QStringLiteral("找不到 ") + to_qstring(base_.path() / "data/characters_info/skill_damage.json");
    EXPECT_EQ(dialog->detail()->toPlainText(), message);
    EXPECT_EQ(dialog->table()->rowCount(), 0);
    EXPECT_TRUE(dialog->count_label()->text().isEmpty());
    // Both controls would normally refill the table; here neither may wipe the message or add
    // rows.
    dialog->level_combo()->setCurrentIndex(3);
    dialog->hide_incomplete()->setChecked(false);
    EXPECT_EQ(dialog->detail()->toPlainText(), message);
    EXPECT_EQ(dialog->table()->rowCount(), 0);
}

TEST_F(SkillRankingDialogTest, EmptyDataGivesAnEmptyDialog) {
    // An empty object, an empty array and an object behind a UTF-8 byte order mark all count as no
    // data. The count label then stays blank instead of reading 0.
    for (const char* text : {"{}", "[]", "\xEF\xBB\xBF{}"}) {
        base_.write("data/characters_info/skill_damage.json", text);
        std::unique_ptr<Dialog> dialog = make();
        ASSERT_TRUE(dialog) << text;
        EXPECT_EQ(dialog->table()->rowCount(), 0);
        EXPECT_TRUE(dialog->count_label()->text().isEmpty());
        EXPECT_TRUE(dialog->detail()->toPlainText().isEmpty());
    }
}

TEST_F(SkillRankingDialogTest, UnreadableDataOrAFailedFirstRankingMakesNoDialog) {
    // The first is not JSON, the second is an array with something in it, where an empty one is
    // accepted. The third parses, but its skill has no name, so the failure comes from the
    // ranking.
    const char* broken[] = {
        "{not json",
        "[1, 2]",
        R"({"characters": {"a": {"skills": [{"source_category": "E", "atk_rate": [1]}]}}})",
    };
    for (const char* text : broken) {
        base_.write("data/characters_info/skill_damage.json", text);
        SkillRankingDialogResult made = make_skill_ranking_dialog();
        EXPECT_FALSE(made.dialog) << text;
        EXPECT_FALSE(made.error.empty()) << text;
    }
    // The good skill table is put back so that characters.json alone can cause the last failure.
    // An empty array is refused there, though it passes for the skill table.
    base_.write("data/characters_info/skill_damage.json", std::string(kSkills));
    base_.write("data/characters.json", "[]");
    EXPECT_FALSE(make_skill_ranking_dialog().dialog);
}

}  // namespace
}  // namespace vyx
