/*
 * Ranks characters by the total of their skill figures at a chosen level, in a sortable table with
 * a breakdown of the current row below. The factory builds the window and then loads the JSON
 * file, which fills the table for the first time. A change of level or of the hide box computes
 * the rankings again from the data kept in memory, without reading the file again. Row selection
 * looks the character up in the same stored rankings, so table and breakdown share one source.
 */
#include "gui_qt/skill_ranking/skill_ranking_dialog.h"

#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/json/json_file.h"
#include "gui_qt/skill_ranking/skill_ranking_texts.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

namespace vyx {

namespace {

constexpr int kLevels = 13;
constexpr int kRowHeight = 28;

// Passes the length along, so a view without a terminating zero is converted correctly.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Text that Qt cannot read as a colour gives light grey, so a bad value in the data still leaves a
// readable cell.
QColor colour_of(const std::string& text) {
    const QColor colour(q(text));
    return colour.isValid() ? colour : QColor(QStringLiteral("#ccc"));
}

QString level_combo_style() {
    return QStringLiteral(
               "QComboBox { background: %1; color: %2; border: 1px solid %1; border-radius: 4px; padding: 2px 6px; }"
               "QComboBox::drop-down { border: none; }"
               "QComboBox QAbstractItemView { background: %3; color: %2; selection-background-color: %4; }")
        .arg(BG_BORDER.name(), TEXT_BRIGHT.name(), BG.name(), ACCENT.name());
}

QString table_sheet() {
    return QStringLiteral(
               "QTableWidget { background: %1; color: %2; gridline-color: %3; border: 1px solid %3; "
               "border-radius: 4px; }"
               "QTableWidget::item { padding: 4px 6px; }"
               "QTableWidget::item:selected { background: rgba(252, 190, 92, 40); }"
               "QHeaderView::section { background: rgb(28, 29, 34); color: %4; border: none; "
               "border-bottom: 1px solid %3; padding: 5px 6px; font-weight: bold; }")
        .arg(BG.name(), TEXT_BRIGHT.name(), BG_BORDER.name(), TEXT_DIM.name());
}

QString detail_sheet() {
    return QStringLiteral(
               "QPlainTextEdit { background: rgb(28, 29, 34); color: %1; border: 1px solid %2; border-radius: 4px; "
               "padding: 6px; }")
        .arg(TEXT_BRIGHT.name(), BG_BORDER.name());
}

// No data to rank: nothing read, or a file holding an empty object or list.
bool is_empty_data(const std::optional<json::Value>& data) {
    if (!data || data->is_null()) return true;
    if (const json::Object* object = data->as_object()) return object->empty();
    if (const json::Array* array = data->as_array()) return array->empty();
    // A bare number, string or boolean is not called empty, so it goes on to compute_rankings
    // instead of being passed over silently.
    return false;
}

// Items made here sort by their text. The caller hands them to the table with setItem, which takes
// ownership.
QTableWidgetItem* plain_item(const QString& text, const QColor& colour) {
    auto* item = new QTableWidgetItem(text);
    item->setForeground(colour);
    return item;
}

}  // namespace

// The number is kept beside the shown text because text sorts wrongly: "10" would come before "9".
_NumericItem::_NumericItem(const QString& text, double value) : QTableWidgetItem(text) {
    setData(Qt::UserRole, value);
}

// An item without a stored number compares as 0, so mixed cells in a column still have a defined
// order.
bool _NumericItem::operator<(const QTableWidgetItem& other) const {
    const QVariant mine = data(Qt::UserRole);
    const QVariant theirs = other.data(Qt::UserRole);
    const double a = mine.isValid() ? mine.toDouble() : 0.0;
    const double b = theirs.isValid() ? theirs.toDouble() : 0.0;
    return a < b;
}

// Gives either a dialog or an error text, and no exception leaves it. The dialog is held by a
// unique_ptr before loading, so a failed load or a throw destroys it. A missing file is no error
// here: the dialog opens and says so in its detail pane.
SkillRankingDialogResult make_skill_ranking_dialog(QWidget* parent, const std::filesystem::path& skill_file) {
    SkillRankingDialogResult result;
    try {
        std::unique_ptr<SkillRankingDialog> dialog(new SkillRankingDialog(parent, skill_file));
        result.error = dialog->_load_data();
        if (result.error.empty()) result.dialog = std::move(dialog);
    } catch (...) {
        result.error = failure_text(std::current_exception());
    }
    return result;
}

// Builds an empty window; no file is read until _load_data is called, which needs the widgets made
// here.
SkillRankingDialog::SkillRankingDialog(QWidget* parent, std::filesystem::path skill_file)
    : QDialog(parent), _skill_file(std::move(skill_file)) {
    setWindowTitle(QStringLiteral("Vyx 角色倍率排行"));
    resize(900, 640);
    setMinimumSize(700, 400);
    // Changing the flags can make Qt recreate the native window, so this comes before the title
    // bar is darkened.
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    apply_dark_titlebar(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BG);
    setPalette(palette);
    setAutoFillBackground(true);
    _build_ui();
}

void SkillRankingDialog::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    auto* level_label = new QLabel(QStringLiteral("技能等級:"), this);
    level_label->setFont(FONT_ZH ? *FONT_ZH : QFont(q(CJK_FAMILY), 10));
    level_label->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_BRIGHT.name()));
    top->addWidget(level_label);

    _level_combo = new QComboBox(this);
    _level_combo->setFixedWidth(70);
    // The label counts from one and the item data from zero: Lv.1 carries 0 and Lv.13 carries 12.
    // The data is what _level_index hands to the ranking code.
    for (int level = 0; level < kLevels; ++level) _level_combo->addItem(QStringLiteral("Lv.%1").arg(level + 1), level);
    _level_combo->setCurrentIndex(0);
    _level_combo->setStyleSheet(level_combo_style());
    top->addWidget(_level_combo);

    _hide_incomplete = new QCheckBox(QStringLiteral("隱藏未實裝角色"), this);
    _hide_incomplete->setChecked(true);
    _hide_incomplete->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM.name()));
    top->addWidget(_hide_incomplete);
    top->addStretch();

    const QFont small_font = FONT_NUM_SM ? *FONT_NUM_SM : QFont(QStringLiteral("JetBrains Mono"), 9);
    _count_label = new QLabel(this);
    _count_label->setFont(small_font);
    _count_label->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM.name()));
    top->addWidget(_count_label);
    layout->addLayout(top);

    _table = new QTableWidget(0, NUM_COLS, this);
    QStringList headers;
    for (const char* header : HEADERS) headers << QString::fromUtf8(header);
    _table->setHorizontalHeaderLabels(headers);
    for (int column = 0; column < NUM_COLS; ++column) _table->setColumnWidth(column, COL_WIDTHS[column]);
    _table->verticalHeader()->setVisible(false);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setAlternatingRowColors(false);
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->horizontalHeader()->setSortIndicatorShown(true);
    // Set before sorting is enabled, because enabling it sorts at once by the column the header
    // indicates.
    _table->horizontalHeader()->setSortIndicator(_current_sort_col, _current_sort_order);
    _table->setSortingEnabled(true);
    _table->setStyleSheet(table_sheet());
    layout->addWidget(_table, 3);

    _detail = new QPlainTextEdit(this);
    _detail->setReadOnly(true);
    _detail->setFont(small_font);
    _detail->setFixedHeight(150);
    _detail->setStyleSheet(detail_sheet());
    layout->addWidget(_detail);

    // The connections come last, so that filling the combo, ticking the box and setting the sort
    // indicator above trigger no refresh while the window is still being built.
    connect(_level_combo, &QComboBox::currentIndexChanged, this, &SkillRankingDialog::_on_level_changed);
    connect(_hide_incomplete, &QCheckBox::toggled, this, [this](bool) { _refresh_table(); });
    connect(_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &SkillRankingDialog::_on_sort_changed);
    connect(_table, &QTableWidget::currentCellChanged, this, &SkillRankingDialog::_on_row_selected);
}

std::string SkillRankingDialog::_load_data() {
    std::error_code ec;
    // With the error code form a failed check does not throw; it counts as a missing file.
    if (!std::filesystem::exists(_skill_file, ec)) {
        _detail->setPlainText(QStringLiteral("找不到 ") + to_qstring(_skill_file));
        // The empty text means success to the factory. _skill_data stays unset, so later level or
        // filter changes find nothing to rank and leave this message standing.
        return {};
    }
    json::DataFile file = json::read_data_file(_skill_file);
    if (file.status != json::DataFile::Status::ok) {
        // The parser's own words are used only for invalid content; other failures get a fixed
        // reason.
        const std::string reason = file.status == json::DataFile::Status::invalid ? file.error : "cannot be read";
        return _skill_file.string() + ": " + reason;
    }
    _skill_data = std::move(file.value);
    return _refill();
}

int SkillRankingDialog::_level_index() const {
    const QVariant level = _level_combo->currentData();
    return level.isValid() ? level.toInt() : 0;
}

// The refill for signal handlers, which have no caller to return an error to. Errors and
// exceptions go to the console, so none escapes into Qt's event loop.
void SkillRankingDialog::_refresh_table() {
    try {
        const std::string error = _refill();
        if (!error.empty()) console_line("[SkillRanking] " + error);
    } catch (...) {
        console_line("[SkillRanking] " + failure_text(std::current_exception()));
    }
}

// Computes the rankings for the current level and rebuilds every row; returns an error text, empty
// on success or when there is no data.
std::string SkillRankingDialog::_refill() {
    if (is_empty_data(_skill_data)) return {};
    const int level_idx = _level_index();
    RankingsResult computed = compute_rankings(*_skill_data, level_idx);
    // Returning before _rankings or the table is touched leaves the former ranking on screen.
    if (!computed.ok()) return computed.error;
    _rankings = std::move(*computed.rankings);

    const bool hide = _hide_incomplete->isChecked();
    // These pointers refer into _rankings, which must not change until the rows are filled. Hidden
    // characters are left out of the table but stay in _rankings.
    std::vector<const SkillRanking*> rows;
    for (const SkillRanking& ranking : _rankings) {
        if (!(hide && ranking.all_zero)) rows.push_back(&ranking);
    }
    // The order by total fixes the rank numbers, whatever column the table is sorted by later.
    // Ties keep their computed order and get separate ranks: totals 300, 500, 500 give the two
    // 500s ranks 1 and 2, and the 300 rank 3.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SkillRanking* a, const SkillRanking* b) { return a->total() > b->total(); });

    // With sorting on, setting an item in the sort column could move its row at once, and the
    // remaining cells would land in another character's row.
    _table->setSortingEnabled(false);
    _table->setRowCount(static_cast<int>(rows.size()));
    const Qt::Alignment kNumberAlignment = Qt::AlignRight | Qt::AlignVCenter;
    for (size_t i = 0; i < rows.size(); ++i) {
        const SkillRanking& ranking = *rows[i];
        const int row = static_cast<int>(i);
        auto* rank = new _NumericItem(QString::number(row + 1), row + 1);
        rank->setTextAlignment(Qt::AlignCenter);
        rank->setForeground(TEXT_DIM);
        _table->setItem(row, COL_RANK, rank);

        const QString name = q(ranking.name_zh) + QStringLiteral("  ") + q(ranking.name_en);
        QTableWidgetItem* character = plain_item(name, colour_of(ranking.color));
        // The key by which _on_row_selected finds the character again; both places must join the
        // names with the same two spaces.
        character->setData(Qt::UserRole, name);
        _table->setItem(row, COL_CHAR, character);

        QTableWidgetItem* element =
            plain_item(q(element_label(ranking.element)), colour_of(element_colour(ranking.element)));
        element->setTextAlignment(Qt::AlignCenter);
        _table->setItem(row, COL_ELEM, element);

        for (size_t d = 0; d < DIMENSIONS.size(); ++d) {
            const Dimension dimension = DIMENSIONS[d];
            const double sum = ranking.sum(dimension);
            const auto tag = ranking.dim_tags.find(std::string(dimension_key(dimension)));
            const std::string text =
                dimension_cell_text(sum, ranking.hits(dimension), tag != ranking.dim_tags.end() ? tag->second : "");
            // The cell shows formatted text with hits and tag but sorts by the bare sum.
            auto* cell = new _NumericItem(q(text), sum);
            cell->setTextAlignment(kNumberAlignment);
            cell->setForeground(sum > 0 ? TEXT_BRIGHT : TEXT_DIM);
            // The position in DIMENSIONS picks the column, index 2 landing in COL_NORMAL + 2, so
            // the list and the columns must keep the same order.
            _table->setItem(row, COL_NORMAL + static_cast<int>(d), cell);
        }

        const double total = ranking.total();
        auto* total_item = new _NumericItem(q(total_cell_text(total)), total);
        total_item->setTextAlignment(kNumberAlignment);
        total_item->setForeground(ACCENT);
        _table->setItem(row, COL_TOTAL, total_item);

        _table->setItem(row, COL_NOTES, plain_item(q(ranking.notes), TEXT_DIM));
        _table->setRowHeight(row, kRowHeight);
    }
    _table->setSortingEnabled(true);
    // Applies the column and order last chosen in the header, so they survive a change of level or
    // filter.
    _table->sortItems(_current_sort_col, _current_sort_order);
    // A column narrower than its widest text widens to it (the table then
    // scrolls sideways), so that no figure or name is elided; the notes
    // take what is left.
    const QAbstractItemView* view = _table;  // the view's hint is public on its base
    QHeaderView* header = _table->horizontalHeader();
    for (int column = 0; column < NUM_COLS - 1; ++column) {
        const int wanted = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        // Widths only grow: a column at 90 that wants 120 becomes 120, while one that wants 60
        // stays at 90.
        if (wanted > _table->columnWidth(column)) _table->setColumnWidth(column, wanted);
    }
    _count_label->setText(QString::number(rows.size()) + QStringLiteral(" 角色"));
    // Done after the fill, since a changed row count can move the current cell and write a
    // breakdown on the way. The pane fills again when the current cell next changes.
    _detail->clear();
    return {};
}

void SkillRankingDialog::_on_level_changed(int) { _refresh_table(); }

// Only remembers the choice for the next refill; the table sorts itself while sorting is enabled.
void SkillRankingDialog::_on_sort_changed(int column, Qt::SortOrder order) {
    _current_sort_col = column;
    _current_sort_order = order;
}

void SkillRankingDialog::_on_row_selected(int row, int, int, int) {
    // Qt reports row -1 when no cell is current.
    if (row < 0 || row >= _table->rowCount()) {
        _detail->clear();
        return;
    }
    // Sorting moves rows, so the row number says nothing about the position in _rankings; the name
    // stored in the row is looked up instead. The first match wins if two characters share both
    // names.
    const QTableWidgetItem* character = _table->item(row, COL_CHAR);
    if (character == nullptr) return;
    const std::string wanted = character->data(Qt::UserRole).toString().toStdString();
    const auto found = std::find_if(_rankings.begin(), _rankings.end(), [&](const SkillRanking& ranking) {
        return ranking.name_zh + "  " + ranking.name_en == wanted;
    });
    if (found == _rankings.end()) return;
    _detail->setPlainText(q(skill_breakdown_text(*found, _level_index())));
}

}  // namespace vyx
