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

void EcgPanel::update_hits(const HitStore& hit_store) {
    // Sorted by (time, position in the store): the order of a stable sort by
    // time, without moving shared pointers while sorting.
    struct Key {
        double elapsed;
        uint32_t index;
    };
    std::vector<const HitPtr*> flat;
    for (const auto& [name, hits] : hit_store) {
        if (name == "MOB") continue;
        for (const HitPtr& hit : hits) {
            if (hit) flat.push_back(&hit);
        }
    }
    std::vector<Key> keys(flat.size());
    for (size_t i = 0; i < flat.size(); ++i) keys[i] = {hit_elapsed(**flat[i]), static_cast<uint32_t>(i)};
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.elapsed < b.elapsed || (a.elapsed == b.elapsed && a.index < b.index);
    });
    HitList merged;
    merged.reserve(keys.size());
    for (const Key& key : keys) merged.push_back(*flat[key.index]);
    if (merged.empty()) {
        if (!_canvas->hits().empty()) {
            _pending_hits.reset();
            _throttle_timer.stop();
            _canvas->clear();
        }
        return;
    }
    _pending_hits = std::move(merged);
    if (!_throttle_timer.isActive()) _throttle_timer.start();
}

void EcgPanel::_flush_pending() {
    if (!_pending_hits) return;
    HitList hits = std::move(*_pending_hits);
    _pending_hits.reset();
    _canvas->set_hits(std::move(hits));
}

void EcgPanel::clear() {
    _pending_hits.reset();
    _throttle_timer.stop();
    _canvas->clear();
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
