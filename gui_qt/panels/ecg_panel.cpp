#include "gui_qt/panels/ecg_panel.h"

#include "gui_qt/panels/paint_util.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vyx {
namespace {

// The header bar: any press on it or on its labels (which pass presses on)
// toggles; Qt turns the second press of a double click into a double-click
// event, which QWidget hands to mousePressEvent, so it toggles again.
class EcgHeader : public QFrame {
public:
    EcgHeader(std::function<void()> on_press, QWidget* parent) : QFrame(parent), _on_press(std::move(on_press)) {}

protected:
    void mousePressEvent(QMouseEvent*) override { _on_press(); }

private:
    std::function<void()> _on_press;
};

}  // namespace

EcgPanel::EcgPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);

    auto* header = new EcgHeader([this] { toggle(); }, this);
    header->setFixedHeight(24);
    header->setStyleSheet("background: rgba(40,41,48,220); border-radius: 3px; margin: 0 6px;");
    header->setCursor(Qt::PointingHandCursor);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(8, 0, 8, 0);
    header_layout->setSpacing(4);
    const QFont label_font("Microsoft JhengHei UI", 9, QFont::Bold);
    _title = new QLabel(qtext(t("ecg_title")), header);
    _title->setFont(label_font);
    _title->setStyleSheet("color: #8a8c96; background: transparent;");
    _title->setCursor(Qt::PointingHandCursor);
    _toggle_lbl = new QLabel(QString(QChar(0x2212)), header);
    _toggle_lbl->setFont(label_font);
    _toggle_lbl->setStyleSheet("color: #6a6c76; background: transparent;");
    _toggle_lbl->setCursor(Qt::PointingHandCursor);
    header_layout->addWidget(_title);
    header_layout->addWidget(_toggle_lbl);
    header_layout->addStretch();
    layout->addWidget(header);
    layout->addSpacing(2);

    _canvas = new _HeartbeatCanvas();
    _canvas->setFixedHeight(_TOTAL_H);
    layout->addWidget(_canvas);

    _locale_subscription = LocaleChangeSubscription([this] { _refresh_locale(); });
    _anim_timer.setInterval(16);
    _throttle_timer.setSingleShot(true);
    _throttle_timer.setInterval(500);
    connect(&_anim_timer, &QTimer::timeout, this, [this] { _anim_step(); });
    connect(&_throttle_timer, &QTimer::timeout, this, [this] { _flush_pending(); });
}

namespace {

// The store's lists but MOB merged into one sorted by (time, position in the
// store): the order of a stable sort by time. Lists in time order (as a
// fight's are) are merged as they stand; others are sorted by key, without
// moving shared pointers while sorting.
HitList merge_by_time(const HitStore& hit_store) {
    struct Key {
        double elapsed;
        uint32_t index;
    };
    std::vector<const HitPtr*> flat;
    std::vector<Key> keys;
    // Where each list's keys begin, and whether all are in time order.
    std::vector<size_t> starts;
    bool in_order = true;
    for (const auto& [name, hits] : hit_store) {
        if (name == "MOB") continue;
        starts.push_back(keys.size());
        for (const HitPtr& hit : hits) {
            if (!hit) continue;
            const double elapsed = hit_elapsed(*hit);
            if (keys.size() > starts.back() && elapsed < keys.back().elapsed) in_order = false;
            keys.push_back({elapsed, static_cast<uint32_t>(flat.size())});
            flat.push_back(&hit);
        }
    }
    starts.push_back(keys.size());
    HitList merged;
    merged.reserve(keys.size());
    if (in_order) {
        // Each step takes the earliest head; on a tie the earlier list.
        std::vector<size_t> heads(starts.begin(), starts.end() - 1);
        for (size_t taken = 0; taken < keys.size(); ++taken) {
            size_t best = heads.size();
            for (size_t list = 0; list < heads.size(); ++list) {
                if (heads[list] == starts[list + 1]) continue;
                if (best == heads.size() || keys[heads[list]].elapsed < keys[heads[best]].elapsed) best = list;
            }
            merged.push_back(*flat[keys[heads[best]++].index]);
        }
        return merged;
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.elapsed < b.elapsed || (a.elapsed == b.elapsed && a.index < b.index);
    });
    for (const Key& key : keys) merged.push_back(*flat[key.index]);
    return merged;
}

}  // namespace

void EcgPanel::update_hits(const HitStore& hit_store) {
    if (_merge_newest(hit_store)) {
        if (!_throttle_timer.isActive()) _throttle_timer.start();
        return;
    }
    HitList merged = merge_by_time(hit_store);
    if (merged.empty()) {
        if (!_canvas->hits().empty()) {
            _pending_hits.reset();
            _pending_tail.reset();
            _throttle_timer.stop();
            _canvas->clear();
            _forget_merged();
        }
        return;
    }
    _merged.clear();
    _merged_count = merged.size();
    _merged_last = hit_elapsed(*merged.back());
    for (const auto& [name, hits] : hit_store) {
        if (name == "MOB") continue;
        MergedList& list = _merged.emplace_back(MergedList{name, {}});
        list.hits.reserve(hits.size());
        for (const HitPtr& hit : hits) list.hits.push_back(hit.get());
    }
    _pending_hits = std::move(merged);
    _pending_tail.reset();
    if (!_throttle_timer.isActive()) _throttle_timer.start();
}

bool EcgPanel::_merge_newest(const HitStore& hit_store) {
    // Only on a merge that is pending whole or that the canvas holds as it
    // was delivered.
    if (_merged_count == 0) return false;
    if (!_pending_hits && (!_delivered_version || *_delivered_version != _canvas->hits_version())) return false;
    // Every list merged must still start with the hits it had; what follows
    // them is new, and must come after the newest hit merged (a tie could
    // belong before it in the store's order).
    struct Newest {
        double elapsed;
        const HitPtr* hit;
    };
    std::vector<Newest> newest;
    std::vector<std::pair<const std::string*, const HitList*>> lists;
    std::vector<MergedList*> before;  // per list, its merged form or null
    size_t found = 0;
    size_t cursor = 0;
    for (const auto& [name, hits] : hit_store) {
        if (name == "MOB") continue;
        MergedList* merged = nullptr;
        if (cursor < _merged.size() && _merged[cursor].name == name) {
            merged = &_merged[cursor++];
        } else {
            for (MergedList& list : _merged) {
                if (list.name == name) merged = &list;
            }
        }
        const size_t old_size = merged != nullptr ? merged->hits.size() : 0;
        if (hits.size() < old_size) return false;
        for (size_t i = 0; i < old_size; ++i) {
            if (hits[i].get() != merged->hits[i]) return false;
        }
        for (size_t i = old_size; i < hits.size(); ++i) {
            if (!hits[i]) continue;
            const double elapsed = hit_elapsed(*hits[i]);
            if (!(elapsed > _merged_last)) return false;
            newest.push_back({elapsed, &hits[i]});
        }
        found += merged != nullptr ? 1 : 0;
        lists.emplace_back(&name, &hits);
        before.push_back(merged);
    }
    if (found != _merged.size()) return false;  // a character left the store

    // In the store's order of characters, each list as it stands now.
    std::vector<MergedList> merged;
    merged.reserve(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        MergedList list{*lists[i].first, {}};
        if (before[i] != nullptr) list.hits = std::move(before[i]->hits);
        const HitList& now = *lists[i].second;
        for (size_t k = list.hits.size(); k < now.size(); ++k) list.hits.push_back(now[k].get());
        merged.push_back(std::move(list));
    }
    _merged = std::move(merged);
    std::stable_sort(newest.begin(), newest.end(), [](const Newest& a, const Newest& b) { return a.elapsed < b.elapsed; });
    HitList& pending = _pending_hits ? *_pending_hits : (_pending_tail ? *_pending_tail : _pending_tail.emplace());
    for (const Newest& hit : newest) pending.push_back(*hit.hit);
    _merged_count += newest.size();
    if (!newest.empty()) _merged_last = newest.back().elapsed;
    return true;
}

void EcgPanel::_forget_merged() {
    _merged.clear();
    _merged_count = 0;
    _merged_last = 0.0;
    _delivered_version.reset();
}

void EcgPanel::_flush_pending() {
    if (_pending_hits) {
        HitList hits = std::move(*_pending_hits);
        _pending_hits.reset();
        _canvas->set_hits(std::move(hits));
    } else if (_pending_tail) {
        HitList tail = std::move(*_pending_tail);
        _pending_tail.reset();
        if (!_delivered_version || *_delivered_version != _canvas->hits_version()) {
            // The canvas's list was changed behind the panel's back: this
            // delivery is lost, and the next store is merged whole.
            _forget_merged();
            return;
        }
        _canvas->append_hits(std::move(tail));
    } else {
        return;
    }
    // A canvas that emptied itself holds less than was merged.
    _delivered_version.reset();
    if (!_canvas->hits().empty()) _delivered_version = _canvas->hits_version();
}

void EcgPanel::clear() {
    _pending_hits.reset();
    _pending_tail.reset();
    _throttle_timer.stop();
    _canvas->clear();
    _forget_merged();
}

void EcgPanel::toggle() {
    if (_expanded) {
        collapse();
    } else {
        expand();
    }
}

void EcgPanel::collapse() {
    if (!_expanded) return;
    _toggle_lbl->setText("+");
    _expanded = false;
    _anim_start = _canvas->height();
    _anim_end = 0;
    _anim_progress = 0.0;
    _anim_timer.start();
}

void EcgPanel::expand() {
    if (_expanded) return;
    _toggle_lbl->setText(QString(QChar(0x2212)));
    _expanded = true;
    _anim_start = 0;
    _anim_end = _TOTAL_H;
    _anim_progress = 0.0;
    _anim_timer.start();
}

void EcgPanel::_anim_step() {
    _anim_progress += 0.1;
    if (_anim_progress >= 1.0) {
        _anim_progress = 1.0;
        _anim_timer.stop();
    }
    const double eased = 1.0 - std::pow(1.0 - _anim_progress, 3);
    _canvas->setFixedHeight(static_cast<int>(_anim_start + (_anim_end - _anim_start) * eased));
}

void EcgPanel::_refresh_locale() { _title->setText(qtext(t("ecg_title"))); }

void EcgPanel::closeEvent(QCloseEvent* event) {
    _anim_timer.stop();
    _throttle_timer.stop();
    QWidget::closeEvent(event);
}

}  // namespace vyx
