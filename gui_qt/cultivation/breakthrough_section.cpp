/*
 * Builds the table of breakthrough costs and the cell that lists materials as icons with counts. A
 * fill starts the card anew, picks the levels that have materials, turns each into one row and
 * hands the table to the card at the end. The materials cell depends only on its arguments, which
 * is what lets another card use it for its own lists.
 */
#include "gui_qt/cultivation/breakthrough_section.h"

#include "engine/cultivation/cultivation_texts.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "gui_qt/theme/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace vyx::cultivation {

QWidget* _build_mat_widget(const std::vector<MaterialEntry>& mat_list, const MaterialTable& materials) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    // Marks the first entry so that spacers go between entries and not before the first: three
    // materials get two spacers.
    bool first = true;
    for (const MaterialEntry& entry : mat_list) {
        if (!first) {
            auto* spacer = new QLabel(QStringLiteral("  "));
            spacer->setFixedWidth(8);
            row->addWidget(spacer);
        }
        first = false;
        auto* icon = new QLabel;
        icon->setFixedSize(_ITEM_ICON_SIZE, _ITEM_ICON_SIZE);
        icon->setPixmap(_get_item_icon(entry.id).pixmap(_ITEM_ICON_SIZE, _ITEM_ICON_SIZE));
        row->addWidget(icon);
        // The multiplication sign is written as an escape, so the text does not depend on the
        // encoding the source is read with.
        auto* text = new QLabel(qtext(_mat_name(materials, entry.id)) + QStringLiteral(" \u00d7") +
                                QString::number(entry.count));
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(TEXT_BRIGHT.name()));
        row->addWidget(text);
    }
    // Takes the spare width, keeping the entries packed to the left; an empty list gives a cell
    // with nothing but this stretch.
    row->addStretch();
    return cell;
}

_BreakthroughSection::_BreakthroughSection(QWidget* parent) : SectionCard(parent) {}

void _BreakthroughSection::populate(const CultivationCharacter& char_data, const MaterialTable& materials) {
    _begin_fill("cult_breakthrough");
    // Tests for levels, not for rows: levels that all lack materials lead to a table with no rows,
    // not to the no-data text.
    if (char_data.breakthrough.empty()) {
        _add_no_data();
        return;
    }
    // Pointers avoid copying the levels. They point into char_data, which is const here, and are
    // not kept beyond this call.
    std::vector<const BreakthroughLevel*> rows;
    for (const BreakthroughLevel& level : char_data.breakthrough) {
        if (!level.materials.empty()) rows.push_back(&level);
    }
    // Counted after the filter, so the table gets no blank rows. Row i is therefore the i-th level
    // with costs; the level number shown must come from the data, not from i.
    const int row_count = static_cast<int>(rows.size());
    QTableWidget* table = _make_table(row_count, 4,
                                      {tr_key("cult_bt_level"), tr_key("cult_bt_max_lv"),
                                       tr_key("cult_bt_materials"), tr_key("cult_bt_gold")});
    table->verticalHeader()->setDefaultSectionSize(_ITEM_ICON_SIZE + 8);
    for (int i = 0; i < row_count; ++i) {
        const BreakthroughLevel& level = *rows[static_cast<size_t>(i)];
        table->setItem(i, 0, new QTableWidgetItem(QStringLiteral("\u2605") + QString::number(level.level)));
        table->setItem(i, 1, new QTableWidgetItem(QStringLiteral("Lv.") + QString::number(level.max_char_level)));
        // The table takes ownership of the cell.
        table->setCellWidget(i, 2, _build_mat_widget(level.materials, materials));
        auto* gold = new QTableWidgetItem(qtext(_fmt_gold(level.gold)));
        gold->setForeground(_GOLD);
        table->setItem(i, 3, gold);
    }
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The materials get the remaining width, as their cells are the widest; the other columns
    // shrink to their text.
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    _add_table(table, row_count);
}

}  // namespace vyx::cultivation
