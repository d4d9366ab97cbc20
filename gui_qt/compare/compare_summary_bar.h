#pragma once
// CompareSummaryBar: the strip over the comparison that rates side A
// against side B (the baseline): the damage and DPS differences, each as a
// figure and as a percentage of B, in pills, the larger change highlighted,
// and a verdict on DPS. Texts and theme fonts are looked up while painting,
// so a repaint re-labels it. GUI thread only.
#include <QWidget>

#include <string>

namespace vyx {

// What the bar shows for four numbers.
struct CompareSummaryTexts {
    bool empty = true;        // neither damage above 0: only the hint text
    std::string dmg_pill;     // "DMG +500 (+50%)"
    std::string dps_pill;     // "DPS +10/s (+25%)"
    bool dmg_highlighted = false;  // else the DPS pill is
    bool efficiency_up = true;     // DPS of A not below B's
};

// Differences and percentages in whole numbers, halves to even, no
// thousands separators; a percentage is 0 when its baseline is not above 0.
CompareSummaryTexts compare_summary_texts(double dmg_a, double dps_a, double dmg_b, double dps_b);

class CompareSummaryBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int HEIGHT = 28;

    CompareSummaryBar();

    // A's damage and DPS, then B's; kept unchanged; repaints later.
    void update_stats(double dmg_a, double dps_a, double dmg_b, double dps_b);

    double dmg_a() const { return _dmg_a; }
    double dps_a() const { return _dps_a; }
    double dmg_b() const { return _dmg_b; }
    double dps_b() const { return _dps_b; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _dmg_a = 0.0;
    double _dps_a = 0.0;
    double _dmg_b = 0.0;
    double _dps_b = 0.0;
};

}  // namespace vyx
