#pragma once
// EcgPanel: the hit timeline panel, a slim clickable header (title and a
// collapse sign) over the timeline canvas. Callers hand it the whole hit
// store; it merges every character but "MOB" into one list sorted by time
// and passes the newest list to the canvas at most once per 500 ms. A store
// that only adds hits after every hit merged so far (a live fight) is
// merged by sorting the new hits alone, and the canvas gets them appended to
// the list it holds. A press on the header collapses the canvas to zero
// height or expands it back with an eased animation. The title follows the
// locale through a registration that ends with the panel. GUI thread only.
#include "engine/settings/i18n.h"
#include "gui_qt/panels/heartbeat_canvas.h"
#include "gui_qt/panels/hit_store.h"

#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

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

    // A character's hit list as it was merged: the records themselves, held
    // by the pending list or the canvas (compared, never followed).
    struct MergedList {
        std::string name;
        std::vector<const HitRecord*> hits;
    };

    void _anim_step();
    void _flush_pending();
    void _refresh_locale();
    // Takes the hits a store adds after every hit merged so far; false (and
    // nothing changed) when the store differs otherwise.
    bool _merge_newest(const HitStore& hit_store);
    // Forgets what was merged: the next store is merged whole.
    void _forget_merged();

    bool _expanded = true;
    QLabel* _title = nullptr;
    QLabel* _toggle_lbl = nullptr;
    _HeartbeatCanvas* _canvas = nullptr;
    int _anim_start = 0;
    int _anim_end = 0;
    double _anim_progress = 0.0;
    QTimer _anim_timer;
    QTimer _throttle_timer;
    // What the canvas gets at the throttle's timeout: a whole new list, or
    // the hits that follow the list it holds.
    std::optional<HitList> _pending_hits;
    std::optional<HitList> _pending_tail;
    // The lists merged into the pending or delivered list, in the store's
    // order; the newest merged hit's time; the canvas's version after the
    // last delivery (none when its list may differ from the merge, and then
    // what was merged is not known to be alive).
    std::vector<MergedList> _merged;
    size_t _merged_count = 0;
    double _merged_last = 0.0;
    std::optional<uint64_t> _delivered_version;
    LocaleChangeSubscription _locale_subscription;
};

}  // namespace vyx
