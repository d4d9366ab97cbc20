#pragma once
// EcgPanel: the hit timeline panel, a slim clickable header (title and a
// collapse sign) over the timeline canvas. Callers hand it the whole hit
// store; it merges every character but "MOB" into one list sorted by time
// and passes the newest list to the canvas at most once per 500 ms. A press
// on the header collapses the canvas to zero height or expands it back with
// an eased animation. The title follows the locale through a registration
// that ends with the panel. GUI thread only.
#include "engine/bridge/i18n.h"
#include "gui_qt/panels/heartbeat_canvas.h"
#include "gui_qt/panels/hit_store.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

namespace vyx {

class EcgPanel : public QWidget {
    Q_OBJECT

public:
    explicit EcgPanel(QWidget* parent = nullptr);

    // The whole store; an empty merge clears a canvas that shows hits at
    // once, anything else reaches the canvas at the throttle's timeout.
    void update_hits(const HitStore& hit_store);
    // Drops any pending list and empties the canvas now.
    void clear();
    void toggle();
    void expand();
    void collapse();

    bool is_expanded() const { return _expanded; }
    _HeartbeatCanvas* canvas() const { return _canvas; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend struct EcgPanelAccess;  // tests

    void _anim_step();
    void _flush_pending();
    void _refresh_locale();

    bool _expanded = true;
    QLabel* _title = nullptr;
    QLabel* _toggle_lbl = nullptr;
    _HeartbeatCanvas* _canvas = nullptr;
    int _anim_start = 0;
    int _anim_end = 0;
    double _anim_progress = 0.0;
    QTimer _anim_timer;
    QTimer _throttle_timer;
    std::optional<HitList> _pending_hits;
    LocaleChangeSubscription _locale_subscription;
};

}  // namespace vyx
