#pragma once
// The dashboard's self-painted line chart: named series of (timestamp,
// value) points spread evenly across the width by index, over five dashed
// value lines with compact labels, the latest timestamp under the right end,
// and a faint gradient under the total series or a lone series.
#include <QString>
#include <QWidget>

#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyx::dashboard {

using ChartPoints = std::vector<std::pair<std::string, double>>;
// Series in drawing order.
using ChartSeries = std::vector<std::pair<std::string, ChartPoints>>;
// Series name -> colour text (#rrggbb or a short form such as #ccc).
using ChartColors = std::unordered_map<std::string, std::string>;

inline constexpr QColor _CHART_BG{30, 31, 36};
inline constexpr int _CHART_PAD_L = 60;
inline constexpr int _CHART_PAD_R = 20;
inline constexpr int _CHART_PAD_T = 20;
inline constexpr int _CHART_PAD_B = 36;

class _LineChart : public QWidget {
    Q_OBJECT

public:
    explicit _LineChart(QWidget* parent = nullptr);
    void set_data(ChartSeries series, ChartColors colors);
    static std::string _fmt(double val);

    const ChartSeries& series() const { return _series; }
    const ChartColors& colors() const { return _colors; }
    double y_min() const { return _y_min; }
    double y_max() const { return _y_max; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _fit_labels();

    ChartSeries _series;
    ChartColors _colors;
    double _y_max = 0.0;
    double _y_min = 0.0;
    // The five axis labels, bottom to top, chosen with the data.
    std::array<QString, 5> _labels;
};

}  // namespace vyx::dashboard
