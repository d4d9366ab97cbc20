#include "gui_qt/panels/detail_panel.h"

#include "engine/base/format.h"
#include "engine/bridge/i18n.h"
#include "engine/combat/characters.h"
#include "gui_qt/panels/paint_util.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace vyx {
namespace {

constexpr int SIDE_MARGIN = 10;
const QColor DIM_NUMBER{80, 82, 95};
const QColor COLUMN_TITLE{110, 112, 125};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

}  // namespace

DetailPanel::DetailPanel() { setMinimumWidth(280); }

void DetailPanel::show_char(const std::string& char_name, const OrderedMap<SkillStats>* skills, double hps) {
    if (char_name != _char_name) _scroll_offset = 0;
    _char_name = char_name;
    _hps = hps;
    _groups.clear();
    if (skills != nullptr) {
        _groups.reserve(skills->size());
        for (const auto& [key, stats] : *skills) _groups.push_back(Row{key, stats.hits, stats.total});
    }
    // Stable: equal totals keep the map's order.
    std::stable_sort(_groups.begin(), _groups.end(), [](const Row& a, const Row& b) { return a.total > b.total; });
    _total_hits = 0;
    _total_dmg = 0.0;
    for (const Row& row : _groups) {
        _total_hits += row.hits;
        _total_dmg += row.total;
    }
    _scroll_offset = std::min(_scroll_offset, _max_offset());
    update();
}

void DetailPanel::clear() {
    _char_name.clear();
    _groups.clear();
    _total_hits = 0;
    _total_dmg = 0.0;
    _hps = 0.0;
    _scroll_offset = 0;
    update();
}

void DetailPanel::refresh_locale() { update(); }

int DetailPanel::_visible_rows() const {
    const int room = height() - _header_h - _strip_h - 12;
    // Floor division, as a negative room still fits one row.
    const int step = _row_h + _row_gap;
    const int rows = room >= 0 ? room / step : -((-room + step - 1) / step);
    return std::max(1, rows);
}

int DetailPanel::_max_offset() const { return std::max(0, static_cast<int>(_groups.size()) - _visible_rows()); }

void DetailPanel::wheelEvent(QWheelEvent* event) {
    event->accept();  // never reaches the parent
    if (_groups.empty()) return;
    const int delta = event->angleDelta().y();
    if (delta > 0) {
        _scroll_offset = std::max(0, _scroll_offset - 3);
    } else {
        _scroll_offset = std::min(_max_offset(), _scroll_offset + 3);
    }
    update();
}

void DetailPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const int mx = SIDE_MARGIN;
    const QFont font_zh = theme_font(FONT_ZH);
    const QFont font_num = theme_font(FONT_NUM);
    const QFont font_num_sm = theme_font(FONT_NUM_SM);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 31, 36, 240));
    painter.drawRect(0, 0, w, h);
    QPen border(BG_BORDER);
    border.setWidth(1);
    painter.setPen(border);
    painter.drawLine(0, 0, 0, h);

    if (_char_name.empty()) {
        const QString hint = qtext(t("detail_empty"));
        painter.setFont(font_zh);
        painter.setPen(TEXT_DIM);
        painter.drawText((w - text_advance(font_zh, hint)) / 2, h / 2, hint);
        painter.end();
        return;
    }

    const int row_count = static_cast<int>(_groups.size());
    const int visible = _visible_rows();
    const QColor colour = char_color(_char_name);

    const QString name = qtext(display_char_name(_char_name));
    painter.setFont(font_zh);
    painter.setPen(colour);
    painter.drawText(10, 22, name);
    const QString hits_text = QString::number(_total_hits) + " hits";
    const int hits_x = 10 + text_advance(font_zh, name) + 8;
    painter.setFont(font_num_sm);
    painter.setPen(TEXT_DIM);
    painter.drawText(hits_x, 22, hits_text);
    if (_hps > 0) {
        painter.setPen(ACCENT);
        painter.drawText(hits_x + text_advance(font_num_sm, hits_text) + 8, 22, qtext(format_fixed(_hps, 1)) + " hps");
    }
    if (row_count > visible) {
        const QString range = QString::number(_scroll_offset + 1) + "-" +
                              QString::number(std::min(_scroll_offset + visible, row_count)) + "/" +
                              QString::number(row_count);
        painter.setPen(DIM_NUMBER);
        painter.drawText(w - 90, 22, range);
    }

    int right_edges[std::size(_NUM_COLS)];
    int edge = w - mx - _COL_PAD - _RIGHT_RESERVE;
    for (size_t c = 0; c < std::size(_NUM_COLS); ++c) {
        right_edges[c] = edge;
        edge -= _NUM_COLS[c].width + _COL_GAP;
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(_ROW_ODD);
    painter.drawRoundedRect(QRectF(10, _header_h + 2, w - 20, 20), 4, 4);
    painter.setFont(font_num_sm);
    painter.setPen(COLUMN_TITLE);
    const int title_y = _header_h + 2 + 14;
    painter.drawText(mx + 6, title_y, qtext(t("detail_col_skill")));
    for (size_t c = 0; c < std::size(_NUM_COLS); ++c) {
        draw_text_right(painter, right_edges[c], title_y, qtext(t(_NUM_COLS[c].key)));
    }

    const double bar_w = w - 2 * mx;
    const double max_dmg = _groups.empty() ? 0.0 : _groups.front().total;
    const double total_for_share = _total_dmg > 0 ? _total_dmg : 1.0;
    const int text_y_off = _row_h - 8;
    QColor bar_start = colour;
    bar_start.setAlphaF(_BAR_OPACITY);
    QColor bar_end = colour;
    bar_end.setAlphaF(_BAR_OPACITY * 0.3);

    int y = _header_h + _strip_h;
    const int last = std::min(row_count, _scroll_offset + visible);
    for (int i = _scroll_offset; i < last; ++i) {
        const Row& row = _groups[static_cast<size_t>(i)];
        const QRectF rect(10, y, bar_w, _row_h);
        QPainterPath row_path;
        row_path.addRoundedRect(rect, 4, 4);
        painter.save();
        painter.setClipPath(row_path);
        painter.fillRect(rect, i % 2 == 0 ? _ROW_EVEN : _ROW_ODD);

        const double fill_w = max_dmg > 0 ? bar_w * row.total / max_dmg : 0.0;
        if (fill_w > 2) {
            QLinearGradient gradient(10, y, 10 + fill_w, y);
            gradient.setColorAt(0.0, bar_start);
            gradient.setColorAt(1.0, bar_end);
            // Square left end (the row's own corners round it), a half-ellipse
            // 3 px wide on the right.
            QPainterPath bar;
            bar.moveTo(10, y);
            bar.lineTo(10 + fill_w - 3, y);
            bar.arcTo(QRectF(10 + fill_w - 6, y, 6, _row_h), 90, -180);
            bar.lineTo(10, y + _row_h);
            bar.closeSubpath();
            painter.setClipPath(bar, Qt::IntersectClip);
            painter.fillRect(QRectF(10, y, fill_w, _row_h), QBrush(gradient));
            painter.setClipPath(row_path);
        }

        const int baseline = y + text_y_off;
        if (!row.key.empty()) {
            const std::string shown = ge_display_name(row.key);
            painter.setFont(is_ascii(shown) ? font_num : font_zh);
            painter.setPen(TEXT_BRIGHT);
            painter.drawText(mx + 6, baseline, qtext(shown));
        } else {
            painter.setFont(font_num);
            painter.setPen(TEXT_DIM);
            painter.drawText(mx + 6, baseline, QString::fromUtf8("—"));
        }

        painter.setFont(font_num_sm);
        painter.setPen(ACCENT);
        draw_text_right(painter, right_edges[0], baseline, qtext(format_fixed(row.total / total_for_share * 100, 1)) + "%");
        painter.setPen(DIM_NUMBER);
        draw_text_right(painter, right_edges[1], baseline, "N/A");
        painter.setPen(TEXT_BRIGHT);
        draw_text_right(painter, right_edges[2], baseline, qtext(format_grouped(row.total, 0)));
        painter.setPen(TEXT_DIM);
        draw_text_right(painter, right_edges[3], baseline, QString::number(row.hits) + "x");

        painter.restore();
        y += _row_h + _row_gap;
    }
    painter.end();
}

}  // namespace vyx
