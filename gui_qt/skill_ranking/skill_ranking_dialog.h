#pragma once
// SkillRankingDialog: the characters ranked by the sums of their skill
// multipliers at a chosen skill level (Lv.1 to Lv.13), one row per
// character with its five dimension sums and their total, placeholder
// characters hidden on request, and the chosen character's per-skill
// breakdown under the table. The sort the user picks survives level
// changes. Its texts are fixed Traditional Chinese and do not follow the
// locale. Nothing in the program opens it; make_skill_ranking_dialog makes
// it. GUI thread only.
#include "engine/json/json.h"
#include "engine/skill_ranking/skill_ranking.h"

#include <QDialog>
#include <QTableWidgetItem>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace vyx {

// A table item that sorts by the number it carries under Qt::UserRole (0
// when it carries none) instead of by its text.
class _NumericItem : public QTableWidgetItem {
public:
    _NumericItem(const QString& text, double value);
    bool operator<(const QTableWidgetItem& other) const override;
};

class SkillRankingDialog;

struct SkillRankingDialogResult {
    // Set on success; owned by the caller (with a parent, release it to the
    // parent's ownership).
    std::unique_ptr<SkillRankingDialog> dialog;
    // Why no dialog was made: the skill damage file exists but cannot be
    // read or parsed, or the first ranking failed.
    std::string error;
};

// Reads skill_file (a missing file gives a dialog that says so) and fills
// the table at Lv.1. Never throws.
SkillRankingDialogResult make_skill_ranking_dialog(QWidget* parent = nullptr,
                                                   const std::filesystem::path& skill_file = SKILL_DATA_PATH());

class SkillRankingDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int NUM_COLS = 10;
    static constexpr int COL_RANK = 0;
    static constexpr int COL_CHAR = 1;
    static constexpr int COL_ELEM = 2;
    static constexpr int COL_NORMAL = 3;
    static constexpr int COL_SHIFT = 4;
    static constexpr int COL_ULTRA = 5;
    static constexpr int COL_QTE = 6;
    static constexpr int COL_EXTRA = 7;
    static constexpr int COL_TOTAL = 8;
    static constexpr int COL_NOTES = 9;
    static constexpr const char* HEADERS[NUM_COLS] = {"#",    "角色", "屬性", "普攻鏈", "變軌",
                                                      "極軌", "援護", "附加", "合計",   "備註"};
    static constexpr int COL_WIDTHS[NUM_COLS] = {36, 140, 50, 75, 75, 75, 75, 75, 75, 140};

    // Refills at the current level and box state; an error keeps the table
    // as it was and prints one console line.
    void _refresh_table();
    void _on_level_changed(int index);
    void _on_sort_changed(int column, Qt::SortOrder order);
    void _on_row_selected(int row, int column, int previous_row, int previous_column);

    QComboBox* level_combo() const { return _level_combo; }
    QCheckBox* hide_incomplete() const { return _hide_incomplete; }
    QLabel* count_label() const { return _count_label; }
    QTableWidget* table() const { return _table; }
    QPlainTextEdit* detail() const { return _detail; }
    const std::vector<SkillRanking>& rankings() const { return _rankings; }
    int current_sort_col() const { return _current_sort_col; }
    Qt::SortOrder current_sort_order() const { return _current_sort_order; }

private:
    friend SkillRankingDialogResult make_skill_ranking_dialog(QWidget*, const std::filesystem::path&);

    SkillRankingDialog(QWidget* parent, std::filesystem::path skill_file);
    void _build_ui();
    // Reads the file and fills; the error text when it cannot be read or
    // the ranking fails, else empty.
    std::string _load_data();
    // The refill itself; on an error nothing on screen has changed.
    std::string _refill();
    int _level_index() const;

    std::filesystem::path _skill_file;
    std::optional<json::Value> _skill_data;
    std::vector<SkillRanking> _rankings;
    int _current_sort_col = COL_TOTAL;
    Qt::SortOrder _current_sort_order = Qt::DescendingOrder;
    QComboBox* _level_combo = nullptr;
    QCheckBox* _hide_incomplete = nullptr;
    QLabel* _count_label = nullptr;
    QTableWidget* _table = nullptr;
    QPlainTextEdit* _detail = nullptr;
};

}  // namespace vyx
