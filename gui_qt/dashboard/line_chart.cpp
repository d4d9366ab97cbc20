/*
 * Draws named series of timed values as lines over five labelled grid lines. set_data stores the
 * series, settles the value range, has the label texts chosen and requests a repaint; paintEvent
 * then maps the points to pixels from the widget's current size. Label fitting and painting each
 * derive the span from the same two limits, so a change to one calculation must be made in the
 * other or labels and lines will disagree.
 */
#include "gui_qt/dashboard/line_chart.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <limits>

#include "engine/base/format.h"
#include "engine/dashboard/dashboard_data.h"
#include "gui_qt/theme/text_fit.h"
#include "gui_qt/theme/theme.h"

namespace vyx::dashboard {
namespace {

// Used for both measuring and drawing the labels, so the fit chosen in _fit_labels holds on
// screen.
QFont chart_font() {
    QFont f(QStringLiteral("JetBrains Mono"));
    f.setPointSize(8);
    f.setWeight(QFont::Normal);
    return f;
}

}  // namespace

_LineChart::_LineChart(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

std::string _LineChart::_fmt(double val) { return _fmt_number(val); }

void _LineChart::set_data(ChartSeries series, ChartColors colors) {
    _series = std::move(series);
    _colors = std::move(colors);
    _y_max = 0.0;
    // Starts at infinity so that the first finite value replaces it; if it is still infinite after
    // the loop, there were no points.
    _y_min = std::numeric_limits<double>::infinity();
    for (const auto& [name, points] : _series) {
        for (const auto& point : points) {
            if (point.second > _y_max) _y_max = point.second;
            if (point.second < _y_min) _y_min = point.second;
        }
    }
    // Without points, or with zeros only, the axis runs from 0 to 1.
    if (_y_max == 0.0) _y_max = 1.0;
    if (_y_min == std::numeric_limits<double>::infinity() || _y_min < 0.0) _y_min = 0.0;
    // A flat series would leave no span. With every value at 500 the axis becomes 0 to 500 and the
    // line lies along the top.
    if (_y_min == _y_max) _y_min = 0.0;
    // Has to follow the corrections above, as the label texts are built from the final limits.
    _fit_labels();
    update();
}

void _LineChart::_fit_labels() {
    double span = _y_max - _y_min;
    if (span <= 0) span = 1;
    // When one label is wider than the room left of the plot (values in the
    // trillions of millions), all five take the short form, which fits it,
    // so that no label loses its head. The room is fixed.
    const auto labels_in = [&](const auto& format) {
        std::array<QString, 5> labels;
        // Five even steps from bottom to top: limits 200 and 1000 give 200, 400, 600, 800 and
        // 1000.
        for (int i = 0; i < 5; ++i) labels[i] = QString::fromStdString(format(_y_min + span * i / 4.0));
        return labels;
    };
    const std::array<QString, 5> forms[] = {labels_in(&_fmt),
                                            labels_in([](double value) { return format_compact(value); })};
    const QFontMetricsF metrics(chart_font().resolve(font()));
    // The widest of the five decides for all, so one axis does not mix forms. The 6 pixels match
    // the gap paintEvent leaves between label and plot.
    _labels = first_fitting(forms, _CHART_PAD_L - 6.0, [&](const std::array<QString, 5>& texts) {
        double widest = 0;
        for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
        return widest;
    });
}

void _LineChart::paintEvent(QPaintEvent*) {
    // With no series at all not even the background is painted; series without points still get
    // the panel and grid.
    if (_series.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    p.setPen(Qt::NoPen);
    p.setBrush(_CHART_BG);
    p.drawRoundedRect(QRectF(0, 0, w, h), 8, 8);

    const double left = _CHART_PAD_L;
    const double right = w - _CHART_PAD_R;
    const double top = _CHART_PAD_T;
    const double bottom = h - _CHART_PAD_B;
    const double pw = right - left;
    const double ph = bottom - top;
    if (pw <= 0 || ph <= 0) return;
    double span = _y_max - _y_min;
    if (span <= 0) span = 1;

    p.setFont(chart_font());
    QPen grid(GRID_COLOR, 1, Qt::DashLine);
    p.setPen(grid);
    for (int i = 0; i < 5; ++i) {
        // Pixel rows grow downwards, so label 0 belongs at the bottom. With top 10 and ph 200, i =
        // 1 lands at 160.
        double y = top + ph * (1.0 - i / 4.0);
        p.drawLine(static_cast<int>(left), static_cast<int>(y), static_cast<int>(right), static_cast<int>(y));
        p.setPen(QPen(TEXT_DIM, 1));
        p.drawText(QRectF(0, y - 8, left - 6, 16), Qt::AlignRight | Qt::AlignVCenter, _labels[i]);
        p.setPen(grid);
    }

    const size_t series_count = _series.size();
    for (const auto& [name, points] : _series) {
        if (points.empty()) continue;
        auto it = _colors.find(name);
        QColor color(QString::fromStdString(it != _colors.end() ? it->second : std::string("#ccc")));
        QPen line(color, name == "_total" ? 2.5 : 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(line);
        const size_t n = points.size();
        std::vector<QPointF> pts;
        pts.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // Points are spaced by position, not by their timestamps: five points over 400 pixels
            // stand 100 apart. A single point is centred.
            double x = n == 1 ? left + pw / 2.0
                              : left + (static_cast<double>(i) / static_cast<double>(std::max<size_t>(n - 1, 1))) * pw;
            // With limits 200 and 1000 and ph 200, the value 600 lies 100 pixels above the bottom.
            double y = bottom - ((points[i].second - _y_min) / span) * ph;
            pts.emplace_back(x, y);
        }
        QPainterPath path;
        if (n >= 2) {
            path.moveTo(pts[0]);
            for (size_t i = 1; i < n; ++i) path.lineTo(pts[i]);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF& pt : pts) p.drawEllipse(pt, 3, 3);
        p.setPen(line);
        // Several filled areas would tint one another, so only the total or a lone series gets
        // one. With two or more points the line runs from left to right edge, so the two bottom
        // corners close the area with vertical sides.
        if (n >= 2 && (name == "_total" || series_count == 1)) {
            QPainterPath fill = path;
            fill.lineTo(right, bottom);
            fill.lineTo(left, bottom);
            fill.closeSubpath();
            // Spans the whole plot height, so the tint at a given height does not depend on the
            // line's shape.
            QLinearGradient g(0, top, 0, bottom);
            QColor c0 = color;
            c0.setAlpha(30);
            QColor c1 = color;
            c1.setAlpha(0);
            g.setColorAt(0, c0);
            g.setColorAt(1, c1);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawPath(fill);
            p.setPen(line);
        }
    }

    for (const auto& [name, points] : _series) {
        if (points.empty()) continue;
        const std::string& ts = points.back().first;
        if (QString::fromStdString(ts).size() >= 13) {
            p.setFont(chart_font());
            p.setPen(QPen(TEXT_DIM, 1));
            p.drawText(QRectF(right - 90, bottom + 4, 90, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(_fmt_ts(ts)));
        }
        // Only the first series that has points supplies the time label, even when its last
        // timestamp is too short to be drawn.
        break;
    }
    p.end();
}

}  // namespace vyx::dashboard
