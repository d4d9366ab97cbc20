/*
 * Lays out one pool page and fills it from a stats block. populate computes a single PageTotals
 * and gives it to both the pills and the item groups, so their figures rest on the same
 * denominators. _page_groups sorts the items and splits them by mode, and the pity lists come
 * ready-made from the caller. Each call to populate refills every part of the page, so one tab can
 * be used again for another pool.
 */
#include "gui_qt/gacha/pool_tab.h"

#include "engine/settings/i18n.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/gacha/gacha_widgets.h"
#include "gui_qt/theme/game_card.h"
#include "gui_qt/theme/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vyx {

std::vector<ItemGroup> _page_groups(std::string_view mode, const GachaStatsBlock& stats, const PageTotals& totals) {
    // Sorts a copy, so the block keeps its own order.
    std::vector<std::pair<std::string, ItemTally>> sorted(stats.items.begin(), stats.items.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        // Highest count first; equal counts fall back to the id, which keeps the order the same on
        // every refill.
        if (a.second.count != b.second.count) return a.second.count > b.second.count;
        return a.first < b.first;
    });
    // The index is the item's place in the whole sorted list, not in its group, so the colour
    // lookup gets a different index for each item of the page.
    const auto make_row = [&](const std::string& id, const ItemTally& tally, size_t index) {
        return ItemRow{id,
                       display_item_name(id),
                       tally.count,
                       tally.qty,
                       _row_share(tally.count, stats, totals),
                       _item_color(id, index),
                       _item_pixmap(id, 22)};
    };
    const auto group_count = [](const std::vector<ItemRow>& rows) {
        int64_t sum = 0;
        for (const ItemRow& row : rows) sum += row.count;
        return sum;
    };
    std::vector<ItemGroup> groups;
    if (mode == "char") {
        std::vector<ItemRow> s_chars, fashion, other;
        for (size_t i = 0; i < sorted.size(); ++i) {
            const std::string& id = sorted[i].first;
            ItemRow row = make_row(id, sorted[i].second, i);
            // The character test comes first, so an id that met both tests would land here and not
            // among the costumes. Characters below S-rank fall through to the last group.
            if (is_char_id(id) && _item_rarity(id) == "S") {
                s_chars.push_back(std::move(row));
            } else if (_is_fashion(id)) {
                fashion.push_back(std::move(row));
            } else {
                other.push_back(std::move(row));
            }
        }
        if (!s_chars.empty()) {
            // The summary sums the rows, so it has to be built before they are moved into the
            // group.
            std::string summary = _rate_summary(group_count(s_chars), stats, totals);
            groups.push_back({t("gacha_grp_s_char"), std::move(summary), std::move(s_chars)});
        }
        if (!fashion.empty()) {
            std::string summary = _rate_summary(group_count(fashion), stats, totals);
            groups.push_back({t("gacha_grp_fashion"), std::move(summary), std::move(fashion)});
        }
        if (!other.empty()) groups.push_back({t("gacha_grp_other"), {}, std::move(other)});
    } else if (mode == "weapon") {
        // This split goes by rarity alone: an S-rank costume would join the S group, just as
        // xp_s_rank counts it.
        std::vector<ItemRow> s_rank, other;
        for (size_t i = 0; i < sorted.size(); ++i) {
            ItemRow row = make_row(sorted[i].first, sorted[i].second, i);
            (_item_rarity(sorted[i].first) == "S" ? s_rank : other).push_back(std::move(row));
        }
        if (!s_rank.empty()) {
            // Shows this pool's own S-rank count, but the rate over all weapon pools, unlike the
            // groups of the "char" page.
            std::string summary = _weapon_s_summary(group_count(s_rank), totals);
            groups.push_back({t("gacha_grp_s_weapon"), std::move(summary), std::move(s_rank)});
        }
        if (!other.empty()) groups.push_back({t("gacha_grp_other"), {}, std::move(other)});
    } else {
        // One group without a title, added even when there are no items; the table then finds no
        // rows and shows its no-data text.
        ItemGroup all;
        for (size_t i = 0; i < sorted.size(); ++i) all.rows.push_back(make_row(sorted[i].first, sorted[i].second, i));
        groups.push_back(std::move(all));
    }
    return groups;
}

_PoolTab::_PoolTab(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    _bubbles = new _StatBubbles(this);
    layout->addWidget(_bubbles);
    _range = new QLabel(this);
    _range->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT_DIM.name()));
    _range->setFont(QFont(QStringLiteral("JetBrains Mono"), 8));
    layout->addWidget(_range);
    // The three maps start hidden and take no room in the layout until set_data gives them hits.
    _pity_char = new _PityMap(this);
    _pity_fashion = new _PityMap(this);
    _pity_weapon = new _PityMap(this);
    layout->addWidget(_pity_char);
    layout->addWidget(_pity_fashion);
    layout->addWidget(_pity_weapon);

    auto* card = new GameCard(this);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 80));
    card->setGraphicsEffect(shadow);
    // The stretch of 1 gives the spare height to the table's card.
    layout->addWidget(card, 1);
    auto* card_layout = new QVBoxLayout(card);
    const int margin = GameCard::_INSET + 8;
    card_layout->setContentsMargins(margin, margin, margin, margin);
    auto* scroll = new QScrollArea(card);
    // Lets the table follow the viewport's width, while its fixed height makes long lists scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; } "
                                         "QScrollArea > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    _table = new _ItemTable();
    scroll->setWidget(_table);
    card_layout->addWidget(scroll);
}

void _PoolTab::populate(const GachaStatsBlock& stats, std::string_view mode,
                        const std::optional<std::string>& featured_item, const PityLists* pity,
                        const CrossPoolStats* cross_pool_stats) {
    const bool weapon = mode == "weapon";
    // Only weapon pages pass on the featured item and the cross-pool sums; elsewhere those totals
    // keep their defaults, even if the caller supplied both.
    const PageTotals totals =
        _page_totals(stats, weapon ? featured_item : std::nullopt, weapon ? cross_pool_stats : nullptr);
    _bubbles->set_pills(_page_pills(mode, stats, totals));
    _range->setText(QString::fromStdString(_range_text(stats)));
    _table->set_groups(_page_groups(mode, stats, totals));
    // Without pity data the maps get empty lists, which hides them instead of leaving the hits of
    // an earlier call on screen. The setters take their vectors by value, so the caller's lists
    // need not outlive this call.
    const PityLists empty;
    const PityLists& lists = pity != nullptr ? *pity : empty;
    _pity_char->set_data(QString::fromStdString(t("gacha_pity_char")), lists.char_hits);
    _pity_fashion->set_data(QString::fromStdString(t("gacha_pity_fashion")), lists.fashion_hits);
    _pity_weapon->set_data(QString::fromStdString(t("gacha_pity_weapon")), lists.weapon_hits);
}

}  // namespace vyx
