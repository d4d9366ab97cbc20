#pragma once
// The comparison view that replaces the main window's panels in compare
// mode: two fights side by side, each side the live fight or a saved report.
//
// XXX: a stand-in until the comparison lands: it shows one line of text and
// keeps the last live update it was fed.
#include <QWidget>

#include <string>
#include <vector>

#include "engine/combat/vyx_core.h"
#include "gui_qt/panels/hit_store.h"

class QLabel;

namespace vyx {

class CompareWidget : public QWidget {
    Q_OBJECT

public:
    CompareWidget();

    // Both sides go back to the live fight and wait for the next feed_live.
    void refresh();
    // One live update for the sides that show the live fight.
    void feed_live(const CharStatsMap& char_stats, const std::vector<std::string>& group_order, double total_f0,
                   double dps, double duration, const HitStore& hit_store);
    void refresh_locale();

    int feed_count() const { return _feed_count; }
    int refresh_count() const { return _refresh_count; }
    double last_total_f0() const { return _last_total_f0; }

private:
    QLabel* _label = nullptr;
    int _feed_count = 0;
    int _refresh_count = 0;
    double _last_total_f0 = 0.0;
};

}  // namespace vyx
