/*
 * Turns a character's skill statistics into sorted rows, decides how far their texts must be
 * shortened to fit, and paints the outcome. Changes of data, size, scroll position or locale end
 * in _fit(), which fills _fitted for this panel and then refits a linked partner, because the
 * column widths of one depend on the rows shown in the other. paintEvent() takes its figures,
 * column edges and name room from _fitted and chooses no forms itself, so new state that affects
 * widths has to go through _fit() as well.
 */
#include "gui_qt/panels/detail_panel.h"

#include "engine/base/format.h"
#include "engine/combat/characters.h"
#include "engine/settings/i18n.h"
#include "gui_qt/panels/paint_util.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/text_fit.h"
#include "gui_qt/theme/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QHelpEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <vector>

namespace vyx {
namespace {

constexpr int SIDE_MARGIN = 10;
// The least room between a skill name and the hits.
constexpr int NAME_GAP = 8;
// A name narrower than this no longer tells the rows apart.
constexpr int LEAST_NAME = 40;
const QColor DIM_NUMBER{80, 82, 95};
const QColor COLUMN_TITLE{110, 112, 125};

bool is_ascii(std::string_view text) {
    // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would pass
    // the test without the cast. Empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

}  // namespace

DetailPanel::DetailPanel() { setMinimumWidth(280); }

void DetailPanel::share_columns_with(DetailPanel& other) {
    if (&other == this) return;
    // The link has to exist before _fit() runs, as that call then lays out both tables together.
    _partner.link(other._partner);
    _fit();
}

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
    // Summed from the copied rows, so the title's hit count and the shares always agree with the
    // table.
    _total_hits = 0;
    _total_dmg = 0.0;
    for (const Row& row : _groups) {
        _total_hits += row.hits;
        _total_dmg += row.total;
    }
    // Only possible once the new rows are in, since the limit depends on their number. With 8 rows
    // visible, an offset of 12 drops to 2 when the list shrinks to 10 rows.
    _scroll_offset = std::min(_scroll_offset, _max_offset());
    _fit();
}

void DetailPanel::clear() {
    _char_name.clear();
    _groups.clear();
    _total_hits = 0;
    _total_dmg = 0.0;
    _hps = 0.0;
    _scroll_offset = 0;
    // Also lets the partner give up the widths it kept for these rows: without a name this panel
    // reports no figures.
    _fit();
}

// The column titles are measured along with the figures, so a new language can move the columns.
void DetailPanel::refresh_locale() { _fit(); }

int DetailPanel::_visible_rows() const {
    const int room = height() - _header_h - _strip_h - 12;
    // Floor division, as a negative room still fits one row.
    const int step = _row_h + _row_gap;
    // With the 26 px step, a height of 200 leaves a room of 130 and gives 5 rows.
    const int rows = room >= 0 ? room / step : -((-room + step - 1) / step);
    return std::max(1, rows);
}

bool DetailPanel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    // A row's whole figures where it shows them compact.
    const auto* help = static_cast<QHelpEvent*>(event);
    const int step = _row_h + _row_gap;
    const int y = help->pos().y() - _header_h - _strip_h;
    // The strip above the rows must be ruled out before dividing: y / step truncates toward zero,
    // so a slightly negative y would otherwise hit the first row.
    const int index = y >= 0 ? _scroll_offset + y / step : -1;
    // The remainder leaves out the gap between rows: with 24 px rows and a 26 px step, y = 50
    // gives index 1 but remainder 24, which is in the gap, so no tip shows.
    if (_figures_shortened && index >= 0 && index < static_cast<int>(_groups.size()) && y % step < _row_h) {
        const Row& row = _groups[static_cast<size_t>(index)];
        QToolTip::showText(help->globalPos(),
                           QString::number(row.hits) + "x  " + qtext(format_grouped(row.total, 0)), this);
    } else {
        QToolTip::hideText();
    }
    return true;
}

int DetailPanel::_max_offset() const { return std::max(0, static_cast<int>(_groups.size()) - _visible_rows()); }

void DetailPanel::wheelEvent(QWheelEvent* event) {
    event->accept();  // never reaches the parent
    if (_groups.empty()) return;
    const int delta = event->angleDelta().y();
    if (delta > 0) {
        _scroll_offset = std::max(0, _scroll_offset - 3);
    } else {
        // Three rows per wheel event whatever the size of its delta, stopping where the last row
        // is still at the bottom.
        _scroll_offset = std::min(_max_offset(), _scroll_offset + 3);
    }
    // Only rows on show count towards the column widths, so scrolling can change the forms and
    // edges.
    _fit();
}

void DetailPanel::_fit() {
    _fit_alone();
    // Calls _fit_alone() and not _fit() on the partner, as the two would otherwise call each other
    // without end.
    if (_partner) _partner->_fit_alone();
}

// Changes no state, so the fit can try several forms, on the partner too, before it settles on
// one.
DetailPanel::Figures DetailPanel::_figures_in(Figure damage, Figure hits) const {
    Figures figures;
    if (_char_name.empty()) return figures;
    const auto damage_text = [](double value, Figure form) {
        switch (form) {
            case Figure::whole: return format_grouped(value, 0);
            case Figure::compact: return format_compact(value);
            case Figure::shortest: break;
        }
        return format_short(value);
    };
    const auto hits_text = [](int64_t count, Figure form) {
        switch (form) {
            case Figure::whole: return std::to_string(count);
            case Figure::compact: return format_compact(static_cast<double>(count));
            case Figure::shortest: break;
        }
        return format_short(static_cast<double>(count));
    };
    // Without any damage the divisor becomes 1, so the shares read 0.0% instead of dividing by
    // zero.
    const double total_for_share = _total_dmg > 0 ? _total_dmg : 1.0;
    const int row_count = static_cast<int>(_groups.size());
    const int last = std::min(row_count, _scroll_offset + _visible_rows());
    for (int i = _scroll_offset; i < last; ++i) {
        const Row& row = _groups[static_cast<size_t>(i)];
        // The order has to match _NUM_COLS (share, critical, damage, hits), because widths and
        // edges are looked up by the same index.
        figures.push_back({qtext(format_fixed(row.total / total_for_share * 100, 1)) + "%", QStringLiteral("N/A"),
                           qtext(damage_text(row.total, damage)), qtext(hits_text(row.hits, hits)) + "x"});
    }
    return figures;
}

void DetailPanel::_fit_alone() {
    // Cleared before the early return, so no texts of an earlier character survive when none is
    // shown.
    _fitted = {};
    _figures_shortened = false;
    // update() only queues a repaint, so it can stand before the texts are chosen and serve the
    // early return too.
    update();
    if (_char_name.empty()) return;
    const int w = width();
    const int mx = SIDE_MARGIN;
    const QFont font_zh = theme_font(FONT_ZH);
    const QFont font_num_sm = theme_font(FONT_NUM_SM);
    const int row_count = static_cast<int>(_groups.size());
    const int visible = _visible_rows();

    // The title line ends before the scroll range: where it would not, the
    // hits, then the hits per second compact, then those left out, then the
    // name elided.
    const int title_end = (row_count > visible ? w - 90 : w - mx) - NAME_GAP;
    QString name = qtext(display_char_name(_char_name));
    struct TitleForm {
        QString hits_text;
        QString hps_text;
    };
    const QString hits_whole = qtext(std::to_string(_total_hits)) + " hits";
    const QString hits_compact = qtext(format_compact(static_cast<double>(_total_hits))) + " hits";
    const QString hps_whole = _hps > 0 ? qtext(format_fixed(_hps, 1)) + " hps" : QString();
    const QString hps_compact = _hps > 0 ? qtext(format_compact(_hps, 1)) + " hps" : QString();
    // Ordered from the fullest form to the shortest, as the first that fits is taken.
    const TitleForm title_forms[] = {
        {hits_whole, hps_whole}, {hits_compact, hps_whole}, {hits_compact, hps_compact}, {hits_compact, QString()}};
    // The two gaps of 8 are the same that paintEvent() leaves before the hits and before the hits
    // per second; changing one side alone makes the texts overlap or elide too early.
    const auto figures_width = [&](const TitleForm& form) {
        return 8 + text_advance(font_num_sm, form.hits_text) +
               (form.hps_text.isEmpty() ? 0 : 8 + text_advance(font_num_sm, form.hps_text));
    };
    const int name_w = text_advance(font_zh, name);
    const TitleForm& title = first_fitting(title_forms, title_end - 10 - name_w, figures_width);
    const int title_figures_w = figures_width(title);
    // Still true when even the shortest form is too wide; the name then gets what the figures
    // leave, 112 px for a title end of 182 and figures of 60.
    if (10 + name_w + title_figures_w > title_end) {
        name = QFontMetrics(font_zh).elidedText(name, Qt::ElideRight, std::max(0, title_end - 10 - title_figures_w));
    }
    _fitted.name = name;
    _fitted.hits_text = title.hits_text;
    _fitted.hps_text = title.hps_text;

    // Right to left; a column is at least its fixed width and never
    // narrower than its widest text, or the partner's, and the gap, so no
    // figure runs into the next and both sides of a comparison line up; the
    // skill names take what is left up to the widest hits. Where that leaves
    // a name too little room (here or at the partner): the columns as
    // narrow as their texts, then the damage compact, then the hits, then
    // both in their shortest form (the whole figures in the row's tool tip).
    const int columns_right = w - mx - _COL_PAD - _RIGHT_RESERVE;
    struct Columns {
        decltype(Fitted::right_edges) right_edges{};
        int hits_left = 0;  // of the widest hits
    };
    // Used both to measure a form on trial and to set the final edges, so the two cannot differ.
    const auto place = [&](const Figures& figures, const Figures& partner_figures, bool tight) {
        Columns columns;
        int edge = columns_right;
        for (size_t c = 0; c < std::size(_NUM_COLS); ++c) {
            columns.right_edges[c] = edge;
            // Starting from the title keeps a column wide enough for its heading when there are no
            // rows.
            int widest = text_advance(font_num_sm, qtext(t(_NUM_COLS[c].key)));
            for (const auto& texts : figures) widest = std::max(widest, text_advance(font_num_sm, texts[c]));
            for (const auto& texts : partner_figures) widest = std::max(widest, text_advance(font_num_sm, texts[c]));
            // Overwritten on each pass; the value of the last column, the hits, is the one that
            // remains.
            columns.hits_left = edge - widest;
            // For the share column (width 50) with a widest text of 38, the edge moves by 54 in
            // the loose form and by 46 in the tight one: from 236 to 182 or to 190.
            edge -= (tight ? widest + _COL_GAP : std::max(_NUM_COLS[c].width, widest + _COL_GAP)) + _COL_GAP;
        }
        return columns;
    };
    struct TableForm {
        bool tight;
        Figure damage;
        Figure hits;
    };
    const TableForm table_forms[] = {{false, Figure::whole, Figure::whole},
                                     {true, Figure::whole, Figure::whole},
                                     {true, Figure::compact, Figure::whole},
                                     {true, Figure::compact, Figure::compact},
                                     {true, Figure::shortest, Figure::shortest}};
    const int names_left = mx + 6;
    // The partner is measured in the same form as this panel, so both fits weigh the same widths.
    const auto partner_figures = [&](const TableForm& form) {
        return _partner ? _partner->_figures_in(form.damage, form.hits) : Figures();
    };
    // One form for both tables: the room of the narrower one that shows rows.
    const int partner_room = _partner && !_partner->_char_name.empty() ? _partner->width() - w : 0;
    // At a width of 280 the right edge is 236, and after the gap, the left inset of 16 and the
    // least name of 40 the columns may take 172 px. A form's width is measured from that edge to
    // the left of its widest hits.
    const TableForm& table = first_fitting(
        table_forms, columns_right - NAME_GAP - names_left - LEAST_NAME + std::min(partner_room, 0),
        [&](const TableForm& form) {
            return columns_right - place(_figures_in(form.damage, form.hits), partner_figures(form), form.tight).hits_left;
        });
    _fitted.figures = _figures_in(table.damage, table.hits);
    const Columns columns = place(_fitted.figures, partner_figures(table), table.tight);
    _fitted.right_edges = columns.right_edges;
    // Can fall below LEAST_NAME, down to 0, when even the tightest form is too wide.
    _fitted.name_room = std::max(columns.hits_left - NAME_GAP - names_left, 0);
    // Testing the damage is enough: no form in the list shortens the hits while leaving the damage
    // whole.
    _figures_shortened = table.damage != Figure::whole;
}

void DetailPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fit();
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

    painter.setFont(font_zh);
    painter.setPen(colour);
    painter.drawText(10, 22, _fitted.name);
    // Measured from the name as fitted, elided or not, so the hits follow directly after it.
    const int hits_x = 10 + text_advance(font_zh, _fitted.name) + 8;
    painter.setFont(font_num_sm);
    painter.setPen(TEXT_DIM);
    painter.drawText(hits_x, 22, _fitted.hits_text);
    if (!_fitted.hps_text.isEmpty()) {
        painter.setPen(ACCENT);
        painter.drawText(hits_x + text_advance(font_num_sm, _fitted.hits_text) + 8, 22, _fitted.hps_text);
    }
    if (row_count > visible) {
        const QString range = QString::number(_scroll_offset + 1) + "-" +
                              QString::number(std::min(_scroll_offset + visible, row_count)) + "/" +
                              QString::number(row_count);
        painter.setPen(DIM_NUMBER);
        painter.drawText(w - 90, 22, range);
    }

    const int name_room = _fitted.name_room;
    const auto& right_edges = _fitted.right_edges;
    const auto& figures = _fitted.figures;
    // Taken from the fitted figures and not from the visible row count, so the loop cannot index
    // past the texts prepared for it.
    const int last = _scroll_offset + static_cast<int>(figures.size());

    painter.setPen(Qt::NoPen);
    painter.setBrush(_ROW_ODD);
    painter.drawRoundedRect(QRectF(10, _header_h + 2, w - 20, 20), 4, 4);
    painter.setFont(font_num_sm);
    painter.setPen(COLUMN_TITLE);
    const int title_y = _header_h + 2 + 14;
    painter.drawText(mx + 6, title_y,
                     QFontMetrics(font_num_sm).elidedText(qtext(t("detail_col_skill")), Qt::ElideRight, name_room));
    for (size_t c = 0; c < std::size(_NUM_COLS); ++c) {
        draw_text_right(painter, right_edges[c], title_y, qtext(t(_NUM_COLS[c].key)));
    }

    const double bar_w = w - 2 * mx;
    // The rows are sorted by total, so the first holds the largest. Bars are scaled to it and not
    // to the sum: totals of 600 and 300 give a full and a half bar.
    const double max_dmg = _groups.empty() ? 0.0 : _groups.front().total;
    const int text_y_off = _row_h - 8;
    QColor bar_start = colour;
    bar_start.setAlphaF(_BAR_OPACITY);
    QColor bar_end = colour;
    bar_end.setAlphaF(_BAR_OPACITY * 0.3);

    int y = _header_h + _strip_h;
    for (int i = _scroll_offset; i < last; ++i) {
        const Row& row = _groups[static_cast<size_t>(i)];
        const QRectF rect(10, y, bar_w, _row_h);
        QPainterPath row_path;
        row_path.addRoundedRect(rect, 4, 4);
        // Paired with restore() at the end of the row, which drops the row's clip before the next
        // one is drawn.
        painter.save();
        painter.setClipPath(row_path);
        // Shaded by the row's index in the data and not its place on screen, so a row keeps its
        // shade while scrolling.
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
            // Starts at the top (90 degrees) and sweeps clockwise to the bottom, which joins the
            // two straight edges.
            bar.arcTo(QRectF(10 + fill_w - 6, y, 6, _row_h), 90, -180);
            bar.lineTo(10, y + _row_h);
            bar.closeSubpath();
            // Intersecting keeps the row's rounded corners in force while the bar's own shape is
            // added.
            painter.setClipPath(bar, Qt::IntersectClip);
            painter.fillRect(QRectF(10, y, fill_w, _row_h), QBrush(gradient));
            // Back to the row's clip alone, otherwise the name and figures would be cut off where
            // the bar ends.
            painter.setClipPath(row_path);
        }

        const int baseline = y + text_y_off;
        if (!row.key.empty()) {
            const std::string shown = ge_display_name(row.key);
            // Chosen per name, so one table can mix both fonts; the eliding below must measure
            // with the font that is drawn.
            const QFont& font = is_ascii(shown) ? font_num : font_zh;
            painter.setFont(font);
            painter.setPen(TEXT_BRIGHT);
            painter.drawText(mx + 6, baseline, QFontMetrics(font).elidedText(qtext(shown), Qt::ElideRight, name_room));
        } else {
            painter.setFont(font_num);
            painter.setPen(TEXT_DIM);
            painter.drawText(mx + 6, baseline, QFontMetrics(font_num).elidedText(QString::fromUtf8("—"), Qt::ElideRight, name_room));
        }

        // The figures start at the first row on show: with an offset of 12, row 14 uses entry 2.
        const auto& texts = figures[static_cast<size_t>(i - _scroll_offset)];
        painter.setFont(font_num_sm);
        painter.setPen(ACCENT);
        draw_text_right(painter, right_edges[0], baseline, texts[0]);
        painter.setPen(DIM_NUMBER);
        draw_text_right(painter, right_edges[1], baseline, texts[1]);
        painter.setPen(TEXT_BRIGHT);
        draw_text_right(painter, right_edges[2], baseline, texts[2]);
        painter.setPen(TEXT_DIM);
        draw_text_right(painter, right_edges[3], baseline, texts[3]);

        painter.restore();
        y += _row_h + _row_gap;
    }
    painter.end();
}

}  // namespace vyx
