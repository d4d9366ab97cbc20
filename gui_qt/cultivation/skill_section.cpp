/*
 * Fills the skill card with one table covering the listed skill types. populate works in two
 * passes over _SKILL_ORDER: the first counts the rows, the second writes them, and both find a
 * type's record through skill_of so that they agree on what is present. The finished table goes to
 * _add_table, which sizes it by the same row count.
 */
#include "gui_qt/cultivation/skill_section.h"

#include "engine/cultivation/cultivation_texts.h"
#include "gui_qt/cultivation/breakthrough_section.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "gui_qt/theme/theme.h"

#include <QHeaderView>
#include <QTableWidget>

namespace vyx::cultivation {

namespace {

// Returns the first record of that type, or null when the character has none. The pointer leads
// into char_data and is valid only as long as that object is unchanged.
const SkillRecord* skill_of(const CultivationCharacter& char_data, std::string_view type) {
    for (const auto& [name, record] : char_data.skills) {
        if (name == type) return &record;
    }
    return nullptr;
}

QTableWidgetItem* text_item(const QString& text) { return new QTableWidgetItem(text); }

// level + 1 in 128 bits, so the largest level a file may hold still reads right.
QString next_level(int64_t level) {
    const __int128 next = static_cast<__int128>(level) + 1;
    json::Integer integer;
    // The sign and the absolute value are stored apart: level -5 gives next -4, kept as negative
    // with magnitude 4. Level 9223372036854775807 gives 9223372036854775808, which int64_t could
    // not hold.
    integer.negative = next < 0;
    integer.magnitude = static_cast<unsigned __int128>(next < 0 ? -next : next);
    return qtext(integer.to_string());
}

}  // namespace

_SkillSection::_SkillSection(QWidget* parent) : SectionCard(parent) {}

void _SkillSection::populate(const CultivationCharacter& char_data, const MaterialTable& materials) {
    _begin_fill("cult_skills");
    // Only an empty skill list counts as no data. A character whose skills are all of types
    // outside _SKILL_ORDER goes on and gets a table with a header and no rows.
    if (char_data.skills.empty()) {
        _add_no_data();
        return;
    }
    int row_count = 0;
    for (std::string_view type : _SKILL_ORDER) {
        // One title row plus one row per step: two types with 3 and 2 steps need (1 + 3) + (1 + 2)
        // = 7 rows.
        if (const SkillRecord* skill = skill_of(char_data, type)) row_count += 1 + static_cast<int>(skill->levels.size());
    }
    QTableWidget* table = _make_table(row_count, 5,
                                      {tr_key("cult_sk_type"), tr_key("cult_sk_level"), tr_key("cult_sk_req"),
                                       tr_key("cult_sk_materials"), tr_key("cult_sk_gold")});
    // Replaces the 30 from _make_table with the row height _add_table reckons with; otherwise the
    // fixed height would not match the rows.
    table->verticalHeader()->setDefaultSectionSize(_ITEM_ICON_SIZE + 8);
    const QFont title_font(qtext(CJK_FAMILY), 9, QFont::Bold);
    int row = 0;
    for (std::string_view type : _SKILL_ORDER) {
        const SkillRecord* skill = skill_of(char_data, type);
        // A type the character lacks takes no row here, just as it added none to the count.
        if (skill == nullptr) continue;
        QTableWidgetItem* title = text_item(tr_key(skill_label_key(type)));
        title->setFont(title_font);
        title->setForeground(ACCENT);
        table->setItem(row, 0, title);
        for (int column = 1; column <= 4; ++column) table->setItem(row, column, text_item(QString()));
        ++row;
        for (const SkillStep& step : skill->levels) {
            table->setItem(row, 0, text_item(QString()));
            table->setItem(row, 1,
                           text_item(QStringLiteral("Lv.%1 \u2192 %2").arg(step.level).arg(next_level(step.level))));
            // Zero means no breakthrough is required and shows a dash; a requirement of 3 shows a
            // star followed by 3.
            table->setItem(row, 2,
                           text_item(step.require_breakthrough != 0
                                         ? QStringLiteral("\u2605") + QString::number(step.require_breakthrough)
                                         : QStringLiteral("\u2014")));
            // The materials are a widget and not an item, because the cell holds more than one
            // text. The table takes ownership of it.
            table->setCellWidget(row, 3, _build_mat_widget(step.materials, materials));
            QTableWidgetItem* gold = text_item(qtext(_fmt_gold(step.gold)));
            gold->setForeground(_GOLD);
            table->setItem(row, 4, gold);
            ++row;
        }
    }
    QHeaderView* header = table->horizontalHeader();
    // These columns are as wide as their content, and the materials column takes whatever width is
    // left.
    for (int column : {0, 1, 2, 4}) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    // No scroll bar is needed, since _add_table makes the table tall enough for all its rows.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _add_table(table, row_count);
}

}  // namespace vyx::cultivation
