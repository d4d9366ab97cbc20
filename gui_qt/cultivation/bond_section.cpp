/*
 * Fills the card with a table of a character's recommended gifts. Each fill starts the card anew,
 * then either ends with the no-data text or builds a table row by row, mixing plain text items
 * with small composed widgets for the badge and the gift. The badge widths are gathered during the
 * row loop, because the first column is sized from the widest one afterwards. The finished table
 * is handed to the card last.
 */
#include "gui_qt/cultivation/bond_section.h"

#include "engine/cultivation/cultivation_texts.h"
#include "gui_qt/cultivation/cultivation_images.h"
#include "gui_qt/theme/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

namespace vyx::cultivation {

namespace {

inline constexpr QColor EFFICIENCY_COLOR{80, 220, 120};
// The strategy column's width when every badge fits in it.
inline constexpr int kStrategyColumnMin = 80;

// Builds a parentless cell; setCellWidget passes its ownership to the table. The trailing stretch
// keeps the badge at its natural width on the left instead of letting it fill the column.
QWidget* badge_cell(const QString& label, const QColor& colour) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(4, 0, 4, 0);
    auto* badge = new QLabel(label);
    // Both %1 are replaced by the one arg call, so text and border share the colour. The name has
    // the form #rrggbb, without any alpha.
    badge->setStyleSheet(
        QStringLiteral("color: %1; font-size: 8pt; border: 1px solid %1; border-radius: 3px; padding: 1px 4px;")
            .arg(colour.name()));
    row->addWidget(badge);
    row->addStretch();
    return cell;
}

// Same shape as the badge cell: icon, name, then a stretch that holds both to the left. The fixed
// icon size keeps the names aligned even where the pixmap is empty.
QWidget* gift_cell(const BondGift& gift) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(6);
    auto* icon = new QLabel;
    icon->setFixedSize(_ITEM_ICON_SIZE, _ITEM_ICON_SIZE);
    icon->setPixmap(_get_item_icon(gift.item_id).pixmap(_ITEM_ICON_SIZE, _ITEM_ICON_SIZE));
    row->addWidget(icon);
    auto* name = new QLabel(qtext(gift_display_name(gift)));
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(TEXT_BRIGHT.name()));
    row->addWidget(name);
    row->addStretch();
    return cell;
}

}  // namespace

_BondSection::_BondSection(QWidget* parent) : SectionCard(parent) {}

void _BondSection::populate(const CultivationCharacter& char_data, const MaterialTable& /*materials*/,
                            const GiftSourceTable& gift_sources) {
    // Has to come before either outcome, as both the no-data text and the table are added to the
    // card it starts.
    _begin_fill("cult_bond");
    const std::vector<BondGift>& gifts = char_data.bond_top3;
    if (gifts.empty()) {
        _add_no_data();
        return;
    }
    const int row_count = static_cast<int>(gifts.size());
    // Stays 0 when no row has a badge; the column then falls back on its minimum width.
    int strategy_width = 0;
    QTableWidget* table = _make_table(row_count, 6,
                                      {tr_key("cult_bond_tag"), tr_key("cult_bond_item"), tr_key("cult_bond_value"),
                                       tr_key("cult_bond_price"), tr_key("cult_bond_efficiency"),
                                       tr_key("cult_bond_source")});
    // The icon's height plus 8 pixels, so that icons do not touch the row borders.
    table->verticalHeader()->setDefaultSectionSize(_ITEM_ICON_SIZE + 8);
    for (int i = 0; i < row_count; ++i) {
        const BondGift& gift = gifts[static_cast<size_t>(i)];
        // A tag the table lacks has no label (the empty key's text is empty).
        const QString label = gift.tag.empty() ? QString() : tr_key(tag_label_key(gift.tag));
        // A badge needs both a label and a colour; if either is missing the row keeps an empty
        // first cell and its other columns are still filled.
        const std::optional<QColor> colour = tag_color(gift.tag);
        if (!label.isEmpty() && colour) {
            QWidget* cell = badge_cell(label, *colour);
            table->setCellWidget(i, 0, cell);
            // Measured in the table, with the font and padding the badge is drawn with.
            cell->ensurePolished();
            // Taken after the cell has been put into the table and polished, since style sheet
            // fonts and padding change the size hint.
            strategy_width = std::max(strategy_width, cell->sizeHint().width());
        } else {
            table->setItem(i, 0, new QTableWidgetItem(QString()));
        }
        // Added as a widget because a table item's icon and text would not give this spacing and
        // style.
        table->setCellWidget(i, 1, gift_cell(gift));
        table->setItem(i, 2, new QTableWidgetItem(qtext(bond_text(gift))));
        table->setItem(i, 3, new QTableWidgetItem(qtext(price_text(gift))));
        auto* efficiency = new QTableWidgetItem(qtext(efficiency_text(gift)));
        efficiency->setForeground(EFFICIENCY_COLOR);
        table->setItem(i, 4, efficiency);
        table->setItem(i, 5, new QTableWidgetItem(qtext(gift_source_text(gift_sources, gift.item_id))));
    }
    QHeaderView* header = table->horizontalHeader();
    // Fixed keeps the width computed below and stops the user from dragging it.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    // Wide enough for the widest badge in the badge's own font, the table's
    // item padding around the cell included.
    table->setColumnWidth(0, std::max(kStrategyColumnMin, strategy_width + 2 * TABLE_ITEM_PADDING_X));
    // The gift column takes up the width the others leave, so the table fills the card.
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int column = 2; column <= 5; ++column) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Added once rows, cell widgets and column modes are complete.
    _add_table(table, row_count);
}

}  // namespace vyx::cultivation
