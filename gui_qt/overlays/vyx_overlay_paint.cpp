// The card overlay's paint: the idle badge, the opening and closing
// animation, the combat card with its avatar and three value rows, and one
// compact row per other party member. No background and no frame: what is
// not drawn stays transparent over the game. The paint only reads the
// members, apart from its two picture caches.
#include "gui_qt/overlays/vyx_overlay.h"

#include "engine/base/format.h"
#include "gui_qt/overlays/overlay_arith.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/text_fit.h"
#include "gui_qt/theme/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vyx {

using overlay_arith::floor_div;
using overlay_arith::floor_mod;
using overlay_arith::int_part;

namespace {

constexpr double AVATAR_INSET = 15;
constexpr double TEXT_GAP = 20;
constexpr double RIGHT_MARGIN = 12;
constexpr int _BAR_H = 4;
constexpr int _BAR_GAP = 3;
// A row with its share bar takes 33 + 3 + 4 = 40 px. The third row has no bar, so the block is 2 *
// 40 + 33 = 113 px high.
constexpr int _bar_row = VyxOverlay::ROW_H + _BAR_GAP + _BAR_H;
constexpr int _total_h = 2 * _bar_row + VyxOverlay::ROW_H;
// Least widths of the clear time and hits per second columns. Short texts keep to them, so the
// icons to their right do not move with every digit.
constexpr int _ECT_W = 82;
constexpr int _HPS_W = 95;
// The least room between a value's text and the next column's icon.
constexpr int VALUE_GAP = 6;
constexpr int _MINI_AV = 36;
constexpr int _MINI_IC = 28;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The value rows: an icon at the row's left, the value 8 px right of the
// icon box, centred in a ROW_H-high row.
struct ValueRows {
    // Holds references only, so it must not outlive the painter and font it was made from;
    // _paint_card makes one per paint.
    QPainter& painter;
    const QFont& font_stats;
    const QColor _METAL{255, 255, 255, 255};

    void _icon_at(double x, double y, const QPixmap& icon) const {
        if (icon.isNull()) return;
        painter.drawPixmap(int_part(x), int_part(y + (VyxOverlay::ROW_H - VyxOverlay::ICON_SIZE) / 2.0), icon);
    }

    void _val(double x, double y, const QPixmap& icon, const QString& txt, const QColor& color,
              const QFont* font = nullptr) const {
        _icon_at(x, y, icon);
        const QFont& used = font != nullptr ? *font : font_stats;
        const QFontMetrics metrics(used);
        // Centres the font's ascent plus descent in the row. With ascent 13 and descent 3 the
        // baseline lies 21.5 px down before the cut, leaving 8.5 px above and below.
        const int baseline = int_part(y + (VyxOverlay::ROW_H + metrics.ascent() - metrics.descent()) / 2.0);
        _draw_metallic(painter, x + VyxOverlay::ICON_SIZE + 8, baseline, txt, used, color);
    }

    // Hands the sprite font the row's vertical middle, where _val hands over a baseline. The
    // result is the width that the sprite font reports.
    double _sp(double x, double y, const QPixmap& icon, const QString& txt, const _SpriteFont& sprite) const {
        _icon_at(x, y, icon);
        return sprite.draw(painter, x + VyxOverlay::ICON_SIZE + 8, y + VyxOverlay::ROW_H / 2.0, txt, font_stats,
                           _METAL);
    }
};

void share_bar(QPainter& painter, double x, double y, double bar_w, double ratio) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(50, 52, 58, 255));
    painter.drawRoundedRect(QRectF(x, y, bar_w, _BAR_H), 2, 2);
    // The ratio is in percent and is capped at a full bar: 50 on a 193 px bar fills 96.5 px. A
    // fill of 1 px or less is left out, being too narrow for the rounded ends.
    const double fill = bar_w * std::min(ratio / 100.0, 1.0);
    if (fill > 1) {
        painter.setBrush(ACCENT);
        painter.drawRoundedRect(QRectF(x, y, fill, _BAR_H), 2, 2);
    }
}

}  // namespace

QString VyxOverlay::_damage_text(double damage) { return qs(format_grouped(damage, 0)); }

QString VyxOverlay::_hits_text(int64_t hits) { return qs(format_grouped(hits)); }

QString VyxOverlay::_ect_text(const std::optional<double>& ect) {
    if (!ect) return QStringLiteral("\u2014");
    // Compared before the cut, so an endless estimate reads as the cap too.
    if (!(*ect < 3600.0)) return QStringLiteral(">60:00");
    // The cast drops the fraction, so 594.9 s reads as 9:54. The cap above also keeps infinity and
    // NaN away from it, whose conversion to an integer is undefined.
    return qs(format_m_ss(static_cast<int64_t>(*ect)));
}

QString VyxOverlay::_hps_text(double hps) { return qs(format_fixed(hps, 1) + "/s"); }

QString VyxOverlay::_dps_text(double dps) { return qs(format_grouped(dps, 0) + "/s"); }

// Smooth scaling is too slow to repeat at each paint, so every side asked for is kept per picture.
// The reference stays valid when more sizes are added, since a std::map does not move its entries.
const QPixmap& VyxOverlay::_idle_image(char kind, int side) {
    const auto key = std::make_pair(kind, side);
    auto it = _idle_scaled.find(key);
    if (it == _idle_scaled.end()) {
        const QPixmap& source = kind == 'c' ? _idle_circle : _idle_particles;
        it = _idle_scaled.emplace(key, source.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)).first;
    }
    return it->second;
}

void VyxOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double blend = _blend();
    // The badge fades out over the first 0.15 of the blend, and the card's avatar and texts start
    // only after that, so the two do not overlap. At blend 0.075 the badge is at half strength.
    const double idle_t = 1.0 - _stage(blend, 0.0, FRAME_PHASE);
    if (idle_t > 0.01) _paint_idle(painter, idle_t);
    if (blend > 0.01) _paint_card(painter, blend);
    painter.setOpacity(1.0);
    painter.end();
}

void VyxOverlay::_paint_idle(QPainter& painter, double idle_t) {
    const int w = width();
    const int h = height();
    const double ix = w / 2.0;
    const double iy = h / 2.0;
    // The shorter side decides, so the badge stays round and centred while the window is between
    // its idle and card sizes.
    const int cs = int_part(0.95 * std::min(w, h));
    if (cs > 0 && !_idle_circle.isNull()) {
        painter.setOpacity(_click_flash ? 1.0 : idle_t * 0.8);
        painter.drawPixmap(int_part(ix - cs / 2.0), int_part(iy - cs / 2.0), _idle_image('c', cs));
    }
    if (cs > 0 && !_idle_particles.isNull()) {
        // Swings between 0.2 and 0.8, so the particles never vanish while the badge is fully
        // shown.
        const double breath = 0.5 + 0.3 * std::sin(1.5 * _anim_phase);
        painter.setOpacity(idle_t * breath);
        const int ics = int_part(0.6 * cs);
        if (ics > 0) {
            const QPixmap& particles = _idle_image('p', ics);
            painter.save();
            painter.translate(ix, iy);
            painter.rotate(floor_mod(8 * _anim_phase, 360));
            // The origin now lies at the window's centre; starting half a side up and left makes
            // the picture turn about its own middle.
            const int corner = static_cast<int>(floor_div(-ics, 2));
            painter.drawPixmap(corner, corner, particles);
            painter.restore();
        }
    }
}

void VyxOverlay::_paint_card(QPainter& painter, double blend) {
    const int w = width();
    // The inset grows from 0 to PAD during the frame phase and then stays. At the full width of
    // 476 px this leaves cw = 460.
    const double frame_t = std::min(blend / FRAME_PHASE, 1.0);
    const double cx = PAD * frame_t;
    const double cy = PAD * frame_t;
    const double cw = std::max(w - 2 * PAD * frame_t, 10.0);
    // Rescales the rest of the blend to 0 to 1. At blend 0.575 it is 0.5: the avatar is complete,
    // while the texts are at (0.5 - 0.25) / 0.4 = 0.625.
    const double content_t = std::max(0.0, (blend - FRAME_PHASE) / (1 - FRAME_PHASE));
    const double avatar_t = _stage(content_t, 0.0, 0.35);
    const double text_t = _stage(content_t, 0.25, 0.65);
    const double av_cx = cx + AVATAR_INSET + AVATAR_SIZE / 2.0;
    const double av_cy = cy + CARD_H / 2.0;
    const double av_r = AVATAR_SIZE / 2.0;
    const QRectF avatar_square(av_cx - av_r, av_cy - av_r, AVATAR_SIZE, AVATAR_SIZE);

    if (avatar_t > 0) {
        painter.setOpacity(_ease_out(avatar_t));
        painter.save();
        if (_switch_flash_t > 0) {
            // Right after a switch the avatar is 1.25 times its size and shrinks back as the flash
            // runs out. Moving the origin to the avatar's centre and back keeps that centre in
            // place.
            const double punch = 1.0 + 0.25 * _switch_flash_t;
            painter.translate(av_cx, av_cy);
            painter.scale(punch, punch);
            painter.translate(-av_cx, -av_cy);
        }
        // Painted before the avatar so that it lies behind it, and without the clip, which would
        // cut off the part that sticks out.
        if (_avatar_head) {
            const int hs = _avatar_head->width();
            painter.save();
            painter.translate(av_cx, av_cy);
            painter.rotate(floor_mod(6 * _anim_phase, 360));
            const int corner = static_cast<int>(floor_div(-hs, 2));
            painter.drawPixmap(corner, corner, *_avatar_head);
            painter.restore();
        }
        QPainterPath clip;
        clip.addEllipse(avatar_square);
        const int av_x = int_part(av_cx - av_r);
        const int av_y = int_part(av_cy - av_r);
        if (_avatar_pix) {
            painter.save();
            painter.setClipPath(clip);
            painter.drawPixmap(av_x, av_y, *_avatar_pix);
            // The clip has to go before the outline is drawn, or the outer half of its stroke
            // would be cut away.
            painter.restore();
            QPen outline(_current_char ? char_color(*_current_char) : QColor(40, 41, 46, 255), 2.5);
            outline.setCapStyle(Qt::RoundCap);
            painter.setPen(outline);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(av_cx - av_r - 0.5, av_cy - av_r - 0.5, AVATAR_SIZE + 1, AVATAR_SIZE + 1));
        } else {
            painter.save();
            painter.setClipPath(clip);
            if (_avatar_unknown) painter.drawPixmap(av_x, av_y, *_avatar_unknown);
            painter.restore();
        }
        painter.restore();
    }

    if (_switch_flash_t > 0 && _current_char) {
        const double ft = _switch_flash_t;
        // The ring runs outward as ft falls from 1 to 0: radius 45 at the start, 63 at ft 0.5 and
        // 81 at the end, while the squared opacity makes it fade faster than it grows.
        const double ring_r = av_r + (1 - ft) * av_r * 0.8;
        QPen ring(char_color(*_current_char), std::max(1.0, 2.5 * ft));
        ring.setCapStyle(Qt::RoundCap);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.setOpacity(ft * ft);
        painter.drawEllipse(QRectF(av_cx - ring_r, av_cy - ring_r, 2 * ring_r, 2 * ring_r));
        painter.setOpacity(1.0);
    }
    if (_switch_flash_t > 0 && _switch_pix) {
        const double ft = _switch_flash_t;
        const double scale = 1.0 + (1 - ft) * 0.5;
        painter.setOpacity(ft * ft);
        painter.save();
        // Centred on the top right corner of the avatar's square and enlarged from 1 to 1.5 times
        // as it fades.
        painter.translate(av_cx + av_r, av_cy - av_r);
        painter.scale(scale, scale);
        painter.drawPixmap(static_cast<int>(floor_div(-_switch_pix->width(), 2)),
                           static_cast<int>(floor_div(-_switch_pix->height(), 2)), *_switch_pix);
        painter.restore();
    }

    if (avatar_t > 0.5 && !_avatar_ring.isNull()) {
        const double ring_breath = 0.4 + 0.4 * std::sin(2.0 * _anim_phase);
        // The ring waits for the second half of the avatar's fade and is faded in by avatar_t
        // 0.75. The breathing factor then moves it between 0 and 0.8.
        painter.setOpacity(ring_breath * std::min((avatar_t - 0.5) * 4, 1.0));
        const int rs = _avatar_ring.width();
        painter.drawPixmap(int_part(av_cx - rs / 2.0), int_part(av_cy - rs / 2.0), _avatar_ring);
    }

    // Also skips the party rows, so nothing but the avatar and its effects shows before content_t
    // passes 0.25.
    if (text_t <= 0) return;
    const double text_eased = _ease_out(text_t);
    const double slide_x = 20 * (1 - text_eased);
    // Stays set to the end of the card, so the party rows fade in together with the values, though
    // they do not take part in the slide.
    painter.setOpacity(text_eased);
    const double tx = cx + AVATAR_INSET + AVATAR_SIZE + TEXT_GAP + slide_x;
    // Leaves 460 - 15 - 90 - 20 - 12 = 323 px at full width. The slide is not subtracted, so the
    // bars keep their length while they move in.
    const double tw = cw - AVATAR_INSET - AVATAR_SIZE - TEXT_GAP - RIGHT_MARGIN;
    const int bar_w = int_part(0.6 * tw);
    const double y0 = cy + (CARD_H - _total_h) / 2.0;
    const ValueRows rows{painter, _font_stats};

    // _on_hit sets _dmg_shake_t to 1. The swing is at most 3 px and dies away with the value; icon
    // and digits move together, while the share bar below stays still.
    const double shake_y = _dmg_shake_t > 0 ? std::sin(30 * _dmg_shake_t) * 3 * _dmg_shake_t : 0.0;
    rows._sp(tx, y0 + shake_y, _icon_dmg, _damage_text(_char_damage), _sp_main);
    share_bar(painter, tx, y0 + ROW_H + _BAR_GAP, bar_w, _char_dmg_ratio);

    double ry = y0 + _bar_row;
    rows._val(tx, ry, _icon_hit, _hits_text(_char_hits), rows._METAL);
    share_bar(painter, tx, ry + ROW_H + _BAR_GAP, bar_w, _char_hit_ratio);

    ry = y0 + 2 * _bar_row;
    const ValueTexts& values = _value_texts;
    // The third row must use _font_label, the font _fit_value_texts measured with; another one
    // would make the stored column widths wrong.
    rows._val(tx, ry, _icon_ect, values.ect, rows._METAL, &_font_label);
    rows._val(tx + values.ect_w, ry, _icon_hps, values.hps, rows._METAL, &_font_label);
    rows._val(tx + values.ect_w + values.hps_w, ry, _icon_dps, values.dps, ACCENT, &_font_label);

    if (_party_stats.size() > 1) _paint_party_rows(painter, cx, cy);
}

void VyxOverlay::_fit_value_texts() {
    // The texts show only at full frame, whose content width is the window's
    // less the frame on both sides.
    const double tw = std::max(width() - 2.0 * PAD, 10.0) - AVATAR_INSET - AVATAR_SIZE - TEXT_GAP - RIGHT_MARGIN;
    // Each column at least its fixed width and never narrower than its icon,
    // its text and a gap; a DPS that then finds no room reads compact, then
    // the HPS as well.
    const QFontMetricsF label_metrics(_font_label);
    // The 8 px is the same offset that _val puts between icon and text. A 35 px text needs 33 + 8
    // + 35 + 6 = 82, just the least clear time width; a 41 px text widens the column to 88.
    const auto column = [&](const QString& text, int least) {
        return std::max<double>(least, ICON_SIZE + 8 + label_metrics.horizontalAdvance(text) + VALUE_GAP);
    };
    struct Form {
        QString hps;
        QString dps;
    };
    const QString hps_whole = _hps_text(_hps);
    const QString dps_compact = qs(format_compact(_dps) + "/s");
    // Ordered from the fullest form to the shortest, so the order decides which value is shortened
    // first.
    const Form forms[] = {{hps_whole, _dps_text(_dps)},
                          {hps_whole, dps_compact},
                          {qs(format_compact(_hps, 1) + "/s"), dps_compact}};
    const QString ect = _ect_text(_ect);
    const double ect_w = column(ect, _ECT_W);
    // The forms are chosen for the widest clear time, so that they hold
    // while the clock runs down ("10:27" is wider than "9:54").
    const double widest_ect_w = std::max(ect_w, column(_ect_text(3600.0), _ECT_W));
    // The room left is for the second column and the last text, after taking off the third icon
    // and its offset. With a content width of 323 and a first column of 82 it is 200 px, so a 95
    // px second column leaves 105 for the damage rate.
    const Form& chosen = first_fitting(forms, tw - widest_ect_w - ICON_SIZE - 8, [&](const Form& form) {
        return label_metrics.horizontalAdvance(form.dps) + column(form.hps, _HPS_W);
    });
    // Stores the width of the present clear time, not the widest one, so the later columns may
    // move left as the text narrows, while the chosen form stays.
    _value_texts = {ect, chosen.hps, chosen.dps, ect_w, column(chosen.hps, _HPS_W)};
}

void VyxOverlay::_paint_party_rows(QPainter& painter, double cx, double cy) {
    painter.setFont(_font_label);
    const QFontMetrics ratio_metrics(_font_ratio);
    // The rows start right below the 130 px card area, 40 px each. _fit_card_height adds the same
    // 40 px per row, which leaves PAD free below the last one.
    double cpt_y = cy + CARD_H;
    const double row_x = cx + AVATAR_INSET;
    for (const PartyRow& row : _party_stats) {
        // The same test as in _fit_card_height; if they differed, the window would be too short or
        // too tall for its rows. Skipping before cpt_y advances leaves no gap.
        if (_current_char && row.name == *_current_char) continue;
        const double mid_y = cpt_y + COMPACT_H / 2.0;

        // Null means no hit has yet given this name a codename; an empty optional means the
        // codename has no avatar. Both draw the coloured dot instead.
        const std::optional<QPixmap>* mini = nullptr;
        if (const auto codename = _name_to_codename.find(row.name); codename != _name_to_codename.end()) {
            auto cached = _mini_avatar_cache.find(codename->second);
            if (cached == _mini_avatar_cache.end()) {
                std::optional<QPixmap> scaled;
                if (const std::optional<QPixmap> avatar = _load_avatar(codename->second)) {
                    scaled = avatar->scaled(_MINI_AV, _MINI_AV, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
                // A missing avatar is stored as well, so later paints neither look it up nor scale
                // it again.
                cached = _mini_avatar_cache.emplace(codename->second, std::move(scaled)).first;
            }
            mini = &cached->second;
        }

        const double av_x = row_x;
        const double av_y = mid_y - 18;
        const QRectF box(av_x, av_y, _MINI_AV, _MINI_AV);
        const QColor colour = char_color(row.name);
        if (mini != nullptr && mini->has_value()) {
            painter.save();
            QPainterPath clip;
            clip.addEllipse(box);
            painter.setClipPath(clip);
            painter.setPen(Qt::NoPen);
            // A dark disc behind the picture, which shows wherever the avatar is transparent.
            painter.setBrush(QColor(45, 46, 52, 255));
            painter.drawEllipse(box);
            painter.drawPixmap(int_part(av_x), int_part(av_y), **mini);
            painter.restore();
            painter.setPen(QPen(colour, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            // The dot sits inside the space an avatar would take, and the icon's position does not
            // depend on it, so the rows stay aligned either way.
            painter.drawEllipse(QRectF(row_x + 8, mid_y - 5, 10, 10));
        }

        const double ic_x = row_x + _MINI_AV + 6;
        if (!_icon_dmg_mini.isNull()) {
            painter.drawPixmap(int_part(ic_x), int_part(mid_y - _MINI_IC / 2.0), _icon_dmg_mini);
        }
        const int txt_x = int_part(ic_x + _MINI_IC + 6);
        // The returned width places the share 6 px after the last digit, so the percentages follow
        // the damage and are not aligned in a column.
        const double dmg_w = _sp_wait.draw(painter, txt_x, mid_y, _damage_text(row.damage), _font_label,
                                           QColor(200, 202, 210, 255));
        const int bl_r = int_part(mid_y + (ratio_metrics.ascent() - ratio_metrics.descent()) / 2.0);
        _draw_metallic(painter, txt_x + dmg_w + 6, bl_r, qs(format_fixed(row.share, 1)) + QStringLiteral("%"),
                       _font_ratio, QColor(255, 255, 255, 255));
        cpt_y += COMPACT_H;
    }
}

}  // namespace vyx
