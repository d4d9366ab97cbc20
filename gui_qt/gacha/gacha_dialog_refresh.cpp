// The gacha window after it is built: refills from store snapshots, gacha
// events, and the language.
#include "gui_qt/gacha/gacha_dialog.h"

#include "engine/core/vyx_core.h"
#include "engine/gacha/gacha_stats.h"
#include "gui_qt/gacha/category_bar.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/gacha/gacha_pity.h"
#include "gui_qt/gacha/pool_tab.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

namespace vyx {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

void replace_all(std::string& text, std::string_view field, const std::string& value) {
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size())) {
        text.replace(at, field.size(), value);
    }
}

}  // namespace

void GachaDialog::_sync_tabs(QTabWidget* tabs, std::vector<std::string>& keys, std::vector<std::string> fresh) {
    if (fresh == keys) return;
    std::optional<std::string> selected;
    const int at = tabs->currentIndex();
    if (!keys.empty() && at >= 0 && at < static_cast<int>(keys.size())) selected = keys[static_cast<size_t>(at)];
    // The old pages are never shown again.
    while (tabs->count() > 0) {
        QWidget* page = tabs->widget(0);
        tabs->removeTab(0);
        page->deleteLater();
    }
    keys = std::move(fresh);
    for (const std::string& key : keys) tabs->addTab(new _PoolTab(), control_text(q(display_pool_name(key))));
    if (selected) {
        const auto it = std::find(keys.begin(), keys.end(), *selected);
        if (it != keys.end()) tabs->setCurrentIndex(static_cast<int>(it - keys.begin()));
    }
}

void GachaDialog::_refresh_data() {
    const std::vector<GachaRecord> records = _core.gacha_store().snapshot();
    const GachaStats agg = aggregate(records);
    const OrderedMap<PityLists> pity = _compute_pity_hits(records);
    _all_tab->populate(agg.all, "all");

    std::vector<std::string> char_keys;
    std::vector<std::pair<std::string, int64_t>> weapon_pools;
    for (const auto& [key, block] : agg.pools) {
        if (_pool_category(key) == "char") {
            char_keys.push_back(key);
        } else {
            weapon_pools.emplace_back(key, block.last_ticks.value_or(0));
        }
    }
    std::sort(char_keys.begin(), char_keys.end());
    std::stable_sort(weapon_pools.begin(), weapon_pools.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> weapon_keys;
    for (auto& [key, ticks] : weapon_pools) weapon_keys.push_back(std::move(key));
    _sync_tabs(_char_tabs, _char_pool_keys, std::move(char_keys));
    _sync_tabs(_weapon_tabs, _weapon_pool_keys, std::move(weapon_keys));

    for (size_t i = 0; i < _char_pool_keys.size(); ++i) {
        auto* page = qobject_cast<_PoolTab*>(_char_tabs->widget(static_cast<int>(i)));
        const GachaStatsBlock* block = agg.pools.find(_char_pool_keys[i]);
        if (page != nullptr && block != nullptr) page->populate(*block, "char", std::nullopt, pity.find(_char_pool_keys[i]));
    }
    const CrossPoolStats cross = _cross_pool_stats(agg, _weapon_pool_keys);
    const GachaEntryTable& pools = gacha_catalogue().tables.pools;
    for (size_t i = 0; i < _weapon_pool_keys.size(); ++i) {
        const std::string& key = _weapon_pool_keys[i];
        auto* page = qobject_cast<_PoolTab*>(_weapon_tabs->widget(static_cast<int>(i)));
        const GachaStatsBlock* block = agg.pools.find(key);
        if (page == nullptr || block == nullptr) continue;
        std::optional<std::string> featured;
        if (const auto it = pools.find(vyx::lower(key)); it != pools.end()) featured = it->second.featured;
        page->populate(*block, "weapon", featured, pity.find(key), &cross);
    }
}

void GachaDialog::_on_gacha_event(const GachaEvent& evt) {
    if (_stack->currentIndex() != 1) return;
    _refresh_data();
    _sess_added += evt.added;
    _sess_dup += evt.duplicates;
    _status->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px;").arg(evt.added > 0 ? ACCENT.name() : TEXT_DIM.name()));
    std::string text = t("gacha_status_line");
    replace_all(text, "{added}", std::to_string(_sess_added));
    replace_all(text, "{dup}", std::to_string(_sess_dup));
    _status->setText(q(text));
    _status->show();
}

void GachaDialog::_on_lang_changed(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(_lang_items))) return;
    const std::string_view key = _lang_items[index].first;
    if (key != get_locale()) set_locale(key);
}

void GachaDialog::_refresh_locale() {
    setWindowTitle(q(t("gacha_title")));
    _btn_community->setText(control_tr("gacha_btn_community"));
    _hint->setText(q(t("gacha_hint")));
    _gate_desc->setText(_gate_text());
    _gate_btn->setText(control_tr("gacha_gate_btn"));
    {
        const QSignalBlocker blocker(_lang_combo);
        for (int i = 0; i < static_cast<int>(std::size(_lang_items)); ++i) {
            if (_lang_items[i].first == get_locale()) {
                _lang_combo->setCurrentIndex(i);
                break;
            }
        }
    }
    if (_stack->currentIndex() != 1) return;
    _cat_bar->refresh_labels();
    for (size_t i = 0; i < _char_pool_keys.size(); ++i) {
        _char_tabs->setTabText(static_cast<int>(i), control_text(q(display_pool_name(_char_pool_keys[i]))));
    }
    for (size_t i = 0; i < _weapon_pool_keys.size(); ++i) {
        _weapon_tabs->setTabText(static_cast<int>(i), control_text(q(display_pool_name(_weapon_pool_keys[i]))));
    }
    _refresh_data();
}

}  // namespace vyx
