#pragma once
// One statistics page of the gacha window: headline pills, the period line,
// three pity maps and the grouped item table in a scrolling card. Each
// populate replaces everything shown. GUI thread only.
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

#include "gui_qt/gacha/gacha_pity.h"
#include "gui_qt/gacha/gacha_tallies.h"
#include "gui_qt/gacha/gacha_widgets.h"

class QLabel;

namespace vyx {

// The page's groups of rows (titles, summaries, rows with names, colours
// and icons) for a mode: "char", "weapon", anything else "all".
std::vector<ItemGroup> _page_groups(std::string_view mode, const GachaStatsBlock& stats, const PageTotals& totals);

class _PoolTab : public QWidget {
    Q_OBJECT

public:
    explicit _PoolTab(QWidget* parent = nullptr);

    // mode "char", "weapon", anything else "all"; featured_item and
    // cross_pool_stats are read in weapon mode only; a missing pity counts as
    // empty lists.
    void populate(const GachaStatsBlock& stats, std::string_view mode = "all",
                  const std::optional<std::string>& featured_item = std::nullopt, const PityLists* pity = nullptr,
                  const CrossPoolStats* cross_pool_stats = nullptr);

    _StatBubbles* _bubbles_() const { return _bubbles; }
    QLabel* _range_() const { return _range; }
    _PityMap* _pity_char_() const { return _pity_char; }
    _PityMap* _pity_fashion_() const { return _pity_fashion; }
    _PityMap* _pity_weapon_() const { return _pity_weapon; }
    _ItemTable* _table_() const { return _table; }

private:
    _StatBubbles* _bubbles = nullptr;
    QLabel* _range = nullptr;
    _PityMap* _pity_char = nullptr;
    _PityMap* _pity_fashion = nullptr;
    _PityMap* _pity_weapon = nullptr;
    _ItemTable* _table = nullptr;
};

}  // namespace vyx
