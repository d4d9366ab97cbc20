// RankPanel: fitting the figures to the width, painting (strip numbers,
// separator, background picture, bars) and the mouse handlers that hit-test
// the bars.
#include "gui_qt/panels/rank_panel.h"

#include "engine/base/format.h"
#include "engine/combat/characters.h"
#include "gui_qt/panels/paint_util.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/text_fit.h"
#include "gui_qt/theme/theme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vyx {
namespace {

// Fits the figures to the panel's width, paints them, and maps pointer positions to bars. _fit
// turns the data into _strip and _rows, and paintEvent draws those stored texts, so a change of
// data, width or tab has to pass through _fit first. Rows are matched to _visible_groups by
// position, and _bar_at repeats the row geometry of paintEvent, so those must change together. A
// press remembers a bar by name, and a release on the same name selects it.
constexpr int COL_PAD = 10;
// This and the next two are least widths of the share, damage and hits columns. Short texts thus
// line up from row to row, and a longer text widens its own column.
constexpr int COL_PCT = 38;
constexpr int COL_DMG = 58;
constexpr int HITS_RESERVE = 48;
// The least room between two figures of a row, and between two strip texts.
constexpr int FIGURE_GAP = 8;
constexpr int STRIP_GAP = 8;
// A name narrower than this no longer tells the rows apart.
constexpr int LEAST_NAME = 40;

// Whole seconds of a duration; non-finite counts as 0.
int64_t whole_seconds(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    // Casting a double outside the range of int64_t is undefined; 9.0e18 lies just inside it. The
    // cast drops the fraction, so 59.9 becomes 59 and is still shown as "59s".
    return static_cast<int64_t>(std::clamp(seconds, -9.0e18, 9.0e18));
}

QString duration_text(double duration) {
    const int64_t s = whole_seconds(duration);
    if (s >= 60) return qtext(format_m_ss(s));
    return QString::number(s) + "s";
}

}  // namespace

void RankPanel::_fit() {
    _fit_strip();
    _fit_rows();
    update();
    if (_partner) {
        // Only the partner's rows are fitted, as the strip is not shared. Calling its _fit instead
        // would call back here without end.
        _partner->_fit_rows();
        _partner->update();
    }
}

void RankPanel::share_columns_with(RankPanel& other) {
    if (&other == this) return;
    // Linked before fitting, so that the _fit below already measures the bars of both panels and
    // repaints both.
    _partner.link(other._partner);
    _fit();
}

void RankPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fit();
}

void RankPanel::_fit_strip() {
    _strip.clear();
    _strip_shortened = false;
    // Without a positive total the whole strip stays empty, the duration included.
    if (_total_f0 <= 0) return;
    const QFont font_num_sm = theme_font(FONT_NUM_SM);
    // Right of the tab buttons. Where the figures do not fit, the least
    // change that does: the total compact, then the DPS, then the HPS
    // left out, then the DPS, then the total.
    const int left = _btn_unknown != nullptr ? _btn_unknown->geometry().right() + 1 + STRIP_GAP : _mx;
    const QString duration = duration_text(_duration);
    // An empty text means "left out" in the forms below, so a fight without healing needs no forms
    // of its own.
    const QString hps = _hps > 0 ? qtext(format_fixed(_hps, 1)) + "hps" : QString();
    const QString dps_whole = qtext(format_fixed(_dps, 0)) + "/s";
    const QString dps_compact = qtext(format_compact(_dps)) + "/s";
    const QString total_whole = qtext(format_fixed(_total_f0, 0));
    const QString total_compact = qtext(format_compact(_total_f0));
    struct Form {
        QString hps;  // empty: left out
        QString dps;
        QString total;
    };
    const Form forms[] = {{hps, dps_whole, total_whole},        {hps, dps_whole, total_compact},
                          {hps, dps_compact, total_compact},    {QString(), dps_compact, total_compact},
                          {QString(), QString(), total_compact}, {QString(), QString(), QString()}};
    const auto texts_of = [&](const Form& form) {
        // Listed from the right edge leftwards, the order in which paintEvent draws them. The
        // duration is in every form and is never dropped.
        std::vector<StripText> texts{{duration, TEXT_DIM}};
        if (!form.hps.isEmpty()) texts.push_back({form.hps, TEXT_DIM});
        if (!form.dps.isEmpty()) texts.push_back({form.dps, ACCENT});
        if (!form.total.isEmpty()) texts.push_back({form.total, TEXT_BRIGHT});
        return texts;
    };
    const Form& chosen = first_fitting(forms, width() - _mx - left, [&](const Form& form) {
        // Starts one gap below zero because a gap is added for each text but only needed between
        // them: widths 30 and 50 give -8 + 38 + 58 = 88, which is 30 + 8 + 50.
        int needed = -STRIP_GAP;
        for (const StripText& item : texts_of(form)) needed += text_advance(font_num_sm, item.text) + STRIP_GAP;
        return needed;
    });
    _strip = texts_of(chosen);
    // Compares addresses, so chosen has to refer to an element of forms itself; a copy would count
    // as shortened each time.
    _strip_shortened = &chosen != &forms[0];
}
const QPixmap* RankPanel::_bar_avatar(const std::string& name) {
    // Both the fitting and the painting ask here, so the room kept for a picture matches whether
    // one is drawn.
    const QPixmap* avatar = _load_avatar(name);
    if (avatar == nullptr && _avatar_fallback) avatar = &*_avatar_fallback;
    return avatar;
}

std::vector<RankPanel::RowInput> RankPanel::_row_inputs() {
    std::vector<RowInput> inputs;
    const QFont font_num_sm = theme_font(FONT_NUM_SM);
    const int bar_w = width() - 2 * _mx;
    // Dividing by 1 when there is no total keeps the shares finite; paintEvent does the same for
    // the fills.
    const double total_for_ratio = _total_f0 > 0 ? _total_f0 : 1.0;
    for (const std::string& name : _visible_groups()) {
        // A name in the order but without statistics still gets a row, with zeros, so the rows
        // stay in step with _visible_groups.
        const CharStats* stats = _group_data.find(name);
        const int64_t hits = stats != nullptr ? stats->hits : 0;
        const double total = stats != nullptr ? stats->total_f0 : 0.0;
        RowInput row;
        // With a picture the name starts at 8 + 3 + 22 + 10 = 43, without one at 8 + 12 = 20.
        row.name_x = _bar_avatar(name) != nullptr ? _mx + 3 + _avatar_size + 10 : _mx + 12;
        row.share_text = qtext(format_fixed(total / total_for_ratio * 100, 0)) + "%";
        row.pct_right = _mx + bar_w - COL_PAD;
        // In a panel 300 wide the share ends at 8 + 284 - 10 = 282. With a share text of up to 30
        // pixels the damage then ends at 282 - 38 = 244; a wider text pushes it further left.
        row.dmg_right = row.pct_right - std::max(COL_PCT, text_advance(font_num_sm, row.share_text) + FIGURE_GAP);
        row.damage_whole = qtext(format_fixed(total, 0));
        row.damage_compact = qtext(format_compact(total));
        row.hits_whole = qtext(std::to_string(hits)) + "x";
        row.hits_compact = qtext(format_compact(static_cast<double>(hits))) + "x";
        inputs.push_back(std::move(row));
    }
    return inputs;
}

void RankPanel::_fit_rows() {
    _rows.clear();
    _rows_shortened = false;
    const QFont font_num_sm = theme_font(FONT_NUM_SM);
    // The figures right to left, each column at least its fixed width and
    // never narrower than its text and the gap; the name takes what is
    // left. Every bar, and every bar of the partner, takes one form, so that
    // a column shows in every row or in none: the first form that leaves
    // each name enough room. Short of that, the damage, then the hits, in
    // their compact form, then, when that shortened them, those columns
    // only as wide as their texts, then no hits (a narrow panel, as each
    // side of a comparison; the tool tip has them all).
    const std::vector<RowInput> own = _row_inputs();
    // The form is chosen over the bars of both panels, while own is kept apart because only this
    // panel's rows are written here. The partner's inputs are worked out afresh from its own data
    // and width, so it does not matter which side is fitted first.
    std::vector<RowInput> all = own;
    if (_partner) {
        for (RowInput& row : _partner->_row_inputs()) all.push_back(std::move(row));
    }
    struct Form {
        bool damage_compact = false;
        bool hits_compact = false;
        bool hits_shown = true;
        bool to_texts = false;  // columns only as wide as their texts
    };
    std::vector<Form> forms = {{false, false}, {true, false}, {true, true}};
    // If no figure has a shorter compact form, the list ends at the third form and the hits column
    // stays, even where the names get less than their least room.
    if (std::any_of(all.begin(), all.end(), [](const RowInput& row) {
            return row.damage_compact != row.damage_whole || row.hits_compact != row.hits_whole;
        })) {
        forms.push_back({true, true, true, true});
        forms.push_back({true, true, false, true});
    }
    const auto damage_of = [](const RowInput& row, const Form& form) {
        return form.damage_compact ? row.damage_compact : row.damage_whole;
    };
    const auto hits_of = [](const RowInput& row, const Form& form) {
        return !form.hits_shown ? QString() : form.hits_compact ? row.hits_compact : row.hits_whole;
    };
    // The damage's width and the hits' width, each column at least its own.
    const auto damage_width = [&](const RowInput& row, const Form& form) {
        return std::max(form.to_texts ? 0 : COL_DMG, text_advance(font_num_sm, damage_of(row, form)) + FIGURE_GAP);
    };
    const auto hits_width = [&](const RowInput& row, const Form& form) {
        const QString hits = hits_of(row, form);
        // A column left out takes no room at all, not even the gap.
        if (hits.isEmpty()) return 0;
        return std::max(form.to_texts ? 0 : HITS_RESERVE, text_advance(font_num_sm, hits) + FIGURE_GAP);
    };
    // How far the most crowded row's figures reach into its name's least room.
    const Form& chosen = first_fitting(forms, 0, [&](const Form& form) {
        int excess = 0;  // no bars: nothing to fit
        for (size_t i = 0; i < all.size(); ++i) {
            const RowInput& row = all[i];
            // What the two columns need beyond the room left once the name has its 40 pixels. With
            // the damage ending at 244, the name starting at 43 and columns of 58 and 48, this is
            // 106 - 161 = -55: it fits with 55 to spare.
            const int reach = damage_width(row, form) + hits_width(row, form) - (row.dmg_right - row.name_x - LEAST_NAME);
            // The first row sets the value outright, so a negative result shows real slack instead
            // of being held at 0.
            excess = i == 0 ? reach : std::max(excess, reach);
        }
        return excess;
    });
    for (const RowInput& input : own) {
        RowFigures row;
        row.name_x = input.name_x;
        row.share_text = input.share_text;
        row.pct_right = input.pct_right;
        row.dmg_right = input.dmg_right;
        row.damage_text = damage_of(input, chosen);
        row.hits_text = hits_of(input, chosen);
        // Continues leftwards with the same widths that were measured: 244 - 58 = 186 for the
        // hits, then 186 - 48 - 43 = 95 for the name. In a very narrow panel the name's room can
        // turn negative, and paintEvent then omits the name.
        row.hits_right = row.dmg_right - damage_width(input, chosen);
        row.name_room = row.hits_right - hits_width(input, chosen) - row.name_x;
        _rows.push_back(std::move(row));
    }
    // A panel without bars of its own has nothing shortened, even if the partner's bars forced a
    // shorter form.
    _rows_shortened = &chosen != &forms[0] && !own.empty();
}

void RankPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const int mx = _mx;
    const double scale = _press_scale_val;
    const QFont font_num_sm = theme_font(FONT_NUM_SM);
    const QFont font_zh = theme_font(FONT_ZH);

    if (!_strip.empty()) {
        painter.setFont(font_num_sm);
        const int baseline = (_tab_h - 18) / 2 + 14;
        int edge = w - mx;
        for (const StripText& item : _strip) {
            painter.setPen(item.colour);
            // draw_text_right returns the width it used, so the edge moves left past each text and
            // one gap.
            edge -= draw_text_right(painter, edge, baseline, item.text) + STRIP_GAP;
        }
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(SEP_COLOR);
    painter.drawRect(mx, _tab_h, w - 2 * mx, 1);

    const int bar_y0 = _tab_h + 4;
    // Skipped when no area is left below the strip, since there is nothing to scale to.
    if (_bg_pixmap && w > 0 && h - bar_y0 > 0) {
        painter.save();
        painter.setOpacity(0.15);
        const int area_h = h - bar_y0;
        // The picture covers the whole area and keeps its proportions; what sticks out is cropped
        // evenly on both sides. One scaled to 400 wide for an area of 300 loses 50 pixels left and
        // right.
        const QPixmap scaled = _bg_pixmap->scaled(w, area_h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawPixmap(0, bar_y0, scaled, (scaled.width() - w) / 2, (scaled.height() - area_h) / 2, w, area_h);
        painter.restore();
    }

    const int bar_w = w - 2 * mx;
    const double total_for_ratio = _total_f0 > 0 ? _total_f0 : 1.0;
    const int text_y_off = _bar_h - 8;
    const std::vector<std::string> names = _visible_groups();
    // The second bound keeps the index valid should the names outnumber the fitted rows.
    for (size_t i = 0; i < names.size() && i < _rows.size(); ++i) {
        const std::string& name = names[i];
        const RowFigures& figures = _rows[i];
        // Rows are 31 pixels apart: the first starts at 32, the second at 63.
        const int y = bar_y0 + static_cast<int>(i) * (_bar_h + _bar_gap);
        const bool pressed = _pressed_bar && *_pressed_bar == name && scale < 0.999;
        if (pressed) {
            painter.save();
            const QPointF centre(mx + bar_w / 2.0, y + _bar_h / 2.0);
            // Moving the origin to the bar's centre and back makes the bar shrink in place;
            // scaling alone would pull it towards the panel's corner.
            painter.translate(centre);
            painter.scale(scale, scale);
            painter.translate(-centre);
        }

        const CharStats* stats = _group_data.find(name);
        const double total = stats != nullptr ? stats->total_f0 : 0.0;
        const double ratio = total / total_for_ratio;
        const QColor colour = char_color(name);
        const QRectF full_bar(mx, y, bar_w, _bar_h);

        if (!_bg_pixmap) {
            painter.setBrush(BAR_BG);
            painter.drawRoundedRect(full_bar, _bar_radius, _bar_radius);
        }
        // A positive share is never narrower than a whole pill.
        int fill_w = 0;
        if (ratio > 0) {
            const double exact = bar_w * ratio;
            // A bar of 284 with a share of 5 percent gives 14 pixels and is raised to 28, twice
            // the corner radius. The limit comes before the cast, because a double too large for
            // int would make the cast undefined.
            fill_w = std::max(exact >= 2147483647.0 ? 2147483647 : static_cast<int>(exact), 2 * _bar_radius);
        }
        if (fill_w > 0) {
            QLinearGradient gradient(mx, y, mx + fill_w, y);
            gradient.setColorAt(0.0, with_alpha(colour, 90));
            gradient.setColorAt(1.0, with_alpha(colour, 40));
            painter.setBrush(gradient);
            painter.drawRoundedRect(QRectF(mx, y, fill_w, _bar_h), _bar_radius, _bar_radius);
        }
        if (const auto flash = _bar_flash.find(name); flash != _bar_flash.end()) {
            // Fades with the flash value: 1.0 gives an alpha of 150, 0.5 gives 75.
            const int flash_alpha = std::clamp(static_cast<int>(flash->second * 150), 0, 150);
            painter.setBrush(with_alpha(colour, flash_alpha));
            painter.drawRoundedRect(full_bar, _bar_radius, _bar_radius);
        }
        if (_selected && *_selected == name) {
            QPen outline(with_alpha(colour, 160));
            outline.setWidthF(1.5);
            painter.setPen(outline);
            painter.setBrush(Qt::NoBrush);
            // Drawn one pixel inside the bar, with the radius reduced to match, so the 1.5 pixel
            // pen stays within the bar's bounds.
            painter.drawRoundedRect(QRectF(mx + 1, y + 1, bar_w - 2, _bar_h - 2), _bar_radius - 1, _bar_radius - 1);
            painter.setPen(Qt::NoPen);
        }

        if (const QPixmap* avatar = _bar_avatar(name)) {
            // The saved state confines the round clip to the avatar; without the restore the texts
            // of this row would be clipped as well.
            painter.save();
            const int ax = mx + 3;
            const int ay = y + (_bar_h - _avatar_size) / 2;
            QPainterPath circle;
            circle.addEllipse(QRectF(ax, ay, _avatar_size, _avatar_size));
            painter.setClipPath(circle);
            painter.drawPixmap(ax, ay, *avatar);
            painter.restore();
        }

        // With so little room not even a shortened name would be readable, so the figures stand
        // alone.
        if (figures.name_room > 12) {
            painter.setFont(font_zh);
            painter.setPen(colour);
            const QString shown =
                QFontMetrics(font_zh).elidedText(qtext(display_char_name(name)), Qt::ElideRight, figures.name_room);
            painter.drawText(figures.name_x, y + text_y_off, shown);
        }

        painter.setFont(font_num_sm);
        painter.setPen(ACCENT);
        draw_text_right(painter, figures.pct_right, y + text_y_off, figures.share_text);
        painter.setPen(TEXT_BRIGHT);
        draw_text_right(painter, figures.dmg_right, y + text_y_off, figures.damage_text);
        painter.setPen(TEXT_DIM);
        draw_text_right(painter, figures.hits_right, y + text_y_off, figures.hits_text);
        // The next row's shapes are filled without an outline, so the text pen must not carry
        // over.
        painter.setPen(Qt::NoPen);

        if (pressed) painter.restore();
    }
    painter.end();
}

bool RankPanel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    // The whole figures where the strip or the bars show them shortened.
    const auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    if (help->pos().y() < _tab_h) {
        // A strip shown whole leaves the tip empty, which hides any tip still on screen.
        if (_strip_shortened) {
            tip = qtext(format_fixed(_total_f0, 0)) + "  " + qtext(format_fixed(_dps, 0)) + "/s";
            if (_hps > 0) tip += "  " + qtext(format_fixed(_hps, 1)) + "hps";
            tip += "  " + duration_text(_duration);
        }
    } else if (_rows_shortened) {
        const std::vector<std::string> names = _visible_groups();
        const int row = _bar_at(help->pos().y(), names.size());
        if (row >= 0) {
            const std::string& name = names[static_cast<size_t>(row)];
            // A row without statistics gets no tip, though its bar is drawn with zeros.
            if (const CharStats* stats = _group_data.find(name)) {
                tip = qtext(display_char_name(name)) + "  " + QString::number(stats->hits) + "x  " +
                      qtext(format_fixed(stats->total_f0, 0));
            }
        }
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), tip, this);
    }
    // Marks the event as handled, so it does not also reach QWidget's own tooltip handling.
    return true;
}

int RankPanel::_bar_at(double y, size_t row_count) const {
    const int bar_y0 = _tab_h + 4;
    for (size_t i = 0; i < row_count; ++i) {
        const int top = bar_y0 + static_cast<int>(i) * (_bar_h + _bar_gap);
        // The top edge belongs to the bar and the bottom edge does not: the first bar takes 32 up
        // to but not including 60, and from there to 63 is the gap, which yields -1.
        if (top <= y && y < top + _bar_h) return static_cast<int>(i);
    }
    return -1;
}

void RankPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double y = event->position().y();
    if (y < _tab_h) return;
    const std::vector<std::string> names = _visible_groups();
    const int row = _bar_at(y, names.size());
    if (row < 0) return;
    // Kept as a name and not a row number, because new data may reorder the bars while the button
    // is held.
    _pressed_bar = names[static_cast<size_t>(row)];
    _animate_press();
}

void RankPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Copied first, since the end of the release animation clears _pressed_bar.
    const std::optional<std::string> was_bar = _pressed_bar;
    // Runs before the checks below, so a bar grows back even when the button is released somewhere
    // else.
    _animate_release();
    if (!was_bar) return;
    const std::vector<std::string> names = _visible_groups();
    const int row = _bar_at(std::trunc(event->position().y()), names.size());
    // Compares names: if the ranking changed during the press, only the character that was pressed
    // can be selected, not whichever has moved under the pointer.
    if (row < 0 || names[static_cast<size_t>(row)] != *was_bar) return;
    // Set before the signal, so a directly connected slot that reads selected() gets the new name.
    _selected = *was_bar;
    emit char_selected(qtext(*was_bar));
}

void RankPanel::leaveEvent(QEvent*) {
    // _pressed_bar is not cleared here, because paintEvent needs it to draw the bar growing back;
    // _on_press_anim_done clears it at the end.
    if (_pressed_bar) _animate_release();
}

}  // namespace vyx
