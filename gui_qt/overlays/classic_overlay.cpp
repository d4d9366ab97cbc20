// The classic overlay's window: size presets, settings, avatars and the
// paint of the panel with its header and rows.
#include "gui_qt/overlays/classic_overlay.h"

#include "engine/base/format.h"
#include "engine/combat/characters.h"
#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/overlays/overlay_arith.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

namespace vyx {

using overlay_arith::int_part;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Python's truth value of a JSON value.
bool truth_of(const json::Value& value) {
    // The kinds are tried in turn, and a value that matches none of them, such as null, ends as
    // false. A text counts by its length and not its meaning, so the stored texts "false" and "0"
    // are both true.
    if (const bool* flag = value.as_bool()) return *flag;
    if (const json::Integer* number = value.as_integer()) return number->magnitude != 0;
    if (const double* number = value.as_double()) return *number != 0.0;
    if (const std::string* text = value.as_string()) return !text->empty();
    if (const json::Array* list = value.as_array()) return !list->empty();
    if (const json::Object* object = value.as_object()) return !object->empty();
    return false;
}

// A text right-aligned at right_x in metrics: its left end.
int right_aligned(double right_x, const QFontMetrics& metrics, const QString& text) {
    return int_part(right_x - metrics.horizontalAdvance(text));
}

// The baseline that centres metrics' ascent-to-descent box on centre_y.
int centred_baseline(double centre_y, const QFontMetrics& metrics) {
    // With ascent 12, descent 4 and a centre of 50 the baseline is 54, so the box runs from 42 to
    // 58, evenly around the centre.
    return int_part(centre_y + (metrics.ascent() - metrics.descent()) / 2.0);
}

// Pictures made once stand in for the panel and the avatars only where
// they give the same pixels: a raster device, drawn without a transform.
bool uses_pictures(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    return engine != nullptr && engine->type() == QPaintEngine::Raster && painter.transform().isIdentity() &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

}  // namespace

bool load_classic_setting() { return truth_of(read_setting("classic_overlay", false)); }

void save_classic_setting(bool enabled) { update_setting("classic_overlay", enabled); }

std::string load_classic_size() {
    const json::Value value = read_setting("classic_overlay_size", "mini");
    // The text is returned unchecked because _SIZES turns an unknown name into the mini preset, so
    // a damaged setting still gives a usable window.
    if (const std::string* text = value.as_string()) return *text;
    return json::dump(value);
}

void save_classic_size(const std::string& size) { update_setting("classic_overlay_size", size); }

std::string fmt_km(double value) {
    // The limits are tested before rounding, so 999999 is still in the thousands and reads
    // "1000.0K", while 1234567 reads "1.23M". A negative value passes both tests and is printed
    // whole.
    if (value >= 1000000) return format_fixed(value / 1000000, 2) + "M";
    if (value >= 1000) return format_fixed(value / 1000, 1) + "K";
    return format_fixed(value, 0);
}

const ClassicOverlay::SizePreset& ClassicOverlay::_SIZES(const std::string& size) {
    return size == "normal" ? NORMAL_SIZE : MINI_SIZE;
}

std::filesystem::path ClassicOverlay::CHAR_DIR() { return ASSETS_DIR() / "char"; }

ClassicOverlay::ClassicOverlay(VyxCore& core, VyxBridge& bridge)
    : ClassicOverlay(overlay_core_access(core), nullptr, bridge) {}

ClassicOverlay::ClassicOverlay(OverlayCore& core, VyxBridge& bridge) : ClassicOverlay(nullptr, &core, bridge) {}

// Both public constructors end here, with either an owned core or an external one. _core reads
// _owned_core, which works because _owned_core is declared first and so initialised first;
// swapping the two members would break it.
ClassicOverlay::ClassicOverlay(std::unique_ptr<OverlayCore> owned, OverlayCore* external, VyxBridge& bridge)
    : QWidget(nullptr),
      _owned_core(std::move(owned)),
      _core(external != nullptr ? external : _owned_core.get()),
      _bridge(bridge) {
    _apply_size(load_classic_size());
    setObjectName(QStringLiteral("ClassicOverlay"));
    // Once: the painted texts follow the locale, the title never.
    setWindowTitle(qs(t("ovl_title")));
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(_panel_w, _calc_height(0));
    // Must follow the resize, since the column edges are worked out from width().
    _fit_rows();
    // Column titles take part in the fit as well as names, so a new language can move the columns.
    // The fit itself schedules no repaint, hence the update.
    _locale_subscription = LocaleChangeSubscription([this] {
        _fit_rows();
        update();
    });
    connect(&_combat_timer, &QTimer::timeout, this, &ClassicOverlay::_check_combat);
    _combat_timer.start(_COMBAT_CHECK_MS);

    // The callbacks capture this, so each token is kept for the destructor to unsubscribe with.
    _bridge_tokens.push_back(_bridge.on_hit([this](const HitRecord& hit, double elapsed) { _on_hit(hit, elapsed); }));
    _bridge_tokens.push_back(_bridge.on_update([this] { _on_update(); }));
    _bridge_tokens.push_back(_bridge.on_reset([this] { _on_reset(); }));
    _bridge_tokens.push_back(
        _bridge.on_session_event([this](const SessionTransition& transition) { _on_session_event(transition); }));
}

ClassicOverlay::~ClassicOverlay() {
    // Unsubscribing here, while the members still exist, keeps the bridge from calling into a
    // destroyed widget. It also means the bridge must still be alive at this point.
    for (const VyxBridge::Token& token : _bridge_tokens) _bridge.off(token);
}

void ClassicOverlay::set_context_menu(QMenu* menu) { _context_menu = menu; }

void ClassicOverlay::_apply_size(const std::string& size) {
    const SizePreset& preset = _SIZES(size);
    // The name is kept as given, even when it fell back to the mini dimensions, because set_size
    // compares names and not dimensions. Only the layout numbers change here; resizing, refitting
    // and dropping cached pictures are left to the caller.
    _size_key = size;
    _panel_w = preset.panel_w;
    _row_h = preset.row_h;
    _header_h = preset.header_h;
    _pad = preset.pad;
    _pad_v = preset.pad_v;
    _avatar_sz = preset.avatar;
    _rank_w = preset.rank_w;
    _dmg_w = preset.dmg_w;
    _ratio_w = preset.ratio_w;
    _dps_w = preset.dps_w;
    _bar_overshoot = preset.bar_overshoot;
}

int ClassicOverlay::_calc_height(int n_rows) const {
    // Three rows at the normal preset give 8 + 12 + 24 + 108 = 152 pixels. No rows at the mini
    // preset give 8 + 8 + 0 + 30 = 46, the one row's height being room for the waiting text.
    return 2 * _INSET + 2 * _pad_v + (n_rows > 0 ? _header_h : 0) + std::max(1, n_rows) * _row_h;
}

void ClassicOverlay::set_size(const std::string& size) {
    if (size == _size_key) return;
    _apply_size(size);
    // The cached avatars have the old preset's side.
    _avatar_cache.clear();
    // The badge keys hold no size, so pictures left from the old preset would be found and drawn
    // at the wrong side length.
    _badge_images.clear();
    // The window takes its new width before _fit_rows reads it. The panel picture needs no
    // clearing, as _panel_picture compares its size at the next paint.
    resize(_panel_w, _calc_height(static_cast<int>(_rows.size())));
    _fit_rows();
    update();
}

std::optional<QPixmap> ClassicOverlay::_load_avatar(const std::string& codename) {
    // An entry holding nullopt is a remembered miss and is returned as such, which spares a file
    // lookup at each paint for a character without a picture.
    if (const auto cached = _avatar_cache.find(codename); cached != _avatar_cache.end()) return cached->second;
    std::optional<QPixmap> avatar;
    const NameTable& avatars = CHAR_AVATARS();
    if (const auto entry = avatars.find(codename); entry != avatars.end() && !entry->second.empty()) {
        const std::filesystem::path path = CHAR_DIR() / entry->second;
        std::error_code error;
        // The error_code overload reports an unreadable path as false instead of throwing, so it
        // becomes an ordinary miss.
        if (std::filesystem::is_regular_file(path, error)) {
            const QPixmap picture(to_qstring(path));
            if (!picture.isNull()) {
                // The badge is a square box, so the picture is forced to that shape; one that is
                // not square is stretched.
                avatar = picture.scaled(_avatar_sz, _avatar_sz, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        }
    }
    _avatar_cache[codename] = avatar;
    return avatar;
}

void ClassicOverlay::_draw_panel(QPainter& painter, const QRectF& r, const QRectF& inner_r) const {
    // The dark ring: the outer rounded rectangle less the inner one.
    QPainterPath ring;
    ring.addRoundedRect(r, 11, 11);
    ring.addRoundedRect(inner_r, 8, 8);
    // With the odd-even rule the area inside both rectangles counts as outside, so the gap colour
    // stays out of the middle and does not show through the translucent panel drawn there later.
    ring.setFillRule(Qt::OddEvenFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(GAME_GAP_COLOR);
    painter.drawPath(ring);
    painter.setPen(QPen(CARD_BORDER, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, 11, 11);
    // A copy is changed, leaving the theme's colour alone. Alpha 185 of 255 makes the panel about
    // 73 % opaque.
    QColor panel = BG;
    panel.setAlpha(185);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panel);
    painter.drawRoundedRect(inner_r, 8, 8);
}

// The panel fills the whole window, half of it a translucent blend: about
// half a millisecond a paint, so it is drawn once per size.
const QImage& ClassicOverlay::_panel_picture(QPainter& painter) {
    const double ratio = painter.device()->devicePixelRatioF();
    if (_panel_image.isNull() || _panel_image.deviceIndependentSize() != QSizeF(size()) ||
        _panel_image.devicePixelRatio() != ratio) {
        // The image is sized in device pixels: a 340 by 46 window at ratio 1.5 needs 510 by 69.
        // Setting the ratio on it afterwards lets the drawing below keep using window coordinates.
        _panel_image = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        _panel_image.setDevicePixelRatio(ratio);
        _panel_image.fill(Qt::transparent);
        QPainter picture(&_panel_image);
        picture.setRenderHints(painter.renderHints());
        // The half-pixel inset puts the one-pixel border exactly on the outermost pixels. At a
        // width of 340 the rectangle runs from 0.5 to 339.5, and its pen covers 0 to 1 and 339 to
        // 340.
        const QRectF r(0.5, 0.5, width() - 1, height() - 1);
        _draw_panel(picture, r, r.adjusted(_INSET, _INSET, -_INSET, -_INSET));
    }
    return _panel_image;
}

void ClassicOverlay::_draw_badge(QPainter& painter, const std::string& name, double av_x, double av_y) {
    std::optional<QPixmap> avatar;
    std::string codename;
    // A name whose codename has not been learned yet has no avatar to look up; its badge is then
    // the coloured ring alone.
    if (const auto found = _name_to_codename.find(name); found != _name_to_codename.end()) {
        codename = found->second;
        avatar = _load_avatar(codename);
    }
    const auto draw = [&](QPainter& target, double x, double y) {
        const QRectF box(x, y, _avatar_sz, _avatar_sz);
        if (avatar) {
            // The clip is undone before the ring is drawn, because the outer half of the ring's
            // stroke lies outside the ellipse and would be cut away.
            target.save();
            QPainterPath clip;
            clip.addEllipse(box);
            target.setClipPath(clip);
            target.drawPixmap(int_part(x), int_part(y), *avatar);
            target.restore();
        }
        target.setPen(QPen(char_color(name), 1.5));
        target.setBrush(Qt::NoBrush);
        target.drawEllipse(box);
    };
    // Whole-pixel positions only: the picture then holds the same pixels.
    if (!uses_pictures(painter) || av_x != std::floor(av_x) || av_y != std::floor(av_y)) {
        draw(painter, av_x, av_y);
        return;
    }
    // The clip and the ring cost some 45 us a row; the picture follows the
    // character's codename (learned from hits) and the preset.
    constexpr int margin = 2;  // the ring's half width and antialiasing
    // The codename is part of the key so that a ring-only picture made before the codename was
    // known is not reused afterwards: the key changes and a picture with the avatar is made.
    const std::string key = name + '\n' + codename;
    auto it = _badge_images.find(key);
    const double ratio = painter.device()->devicePixelRatioF();
    if (it == _badge_images.end() || it->second.devicePixelRatio() != ratio) {
        QImage picture((QSizeF(_avatar_sz + 2 * margin, _avatar_sz + 2 * margin) * ratio).toSize(),
                       QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter target(&picture);
        target.setRenderHints(painter.renderHints());
        draw(target, margin, margin);
        // Painting has to end before the image is moved into the cache, as a painter must not be
        // left active on a moved-from image.
        target.end();
        // Assigning also covers a picture made for another pixel ratio, as after a move to a
        // different screen; the old one is replaced under the same key.
        it = _badge_images.insert_or_assign(key, std::move(picture)).first;
    }
    // The badge sits margin pixels inside its picture, so the picture is shifted back by as much
    // to land the avatar on av_x and av_y.
    painter.drawImage(QPointF(av_x - margin, av_y - margin), it->second);
}

// Works from right to left: it measures the widest text of each figure column, fixes the right
// edges from DPS back to damage, then elides the names to what is left. It has to run again
// whenever the rows, the width, the preset or the locale change, since the paint uses the stored
// result.
void ClassicOverlay::_fit_rows() {
    _fitted_rows.clear();
    const double inner_x = _INSET + _pad;
    const double inner_w = width() - 2 * (_INSET + _pad);
    // At the mini preset inner_x is 16 and inner_w 308, so the figure columns start at 16 + 308 -
    // 72 - 56 - 64 = 132.
    const double col_x = inner_x + inner_w - _dps_w - _ratio_w - _dmg_w;
    const QFontMetrics fm_num(FONT_NUM.value_or(QFont()));
    const QFontMetrics fm_num_sm(FONT_NUM_SM.value_or(QFont()));
    const QFontMetrics fm_zh(FONT_ZH.value_or(QFont()));
    // A column whose widest figure or title is wider than the column less a
    // space leaves the columns before it further left, so that neighbouring
    // figures keep a space between them (an eight-digit DPS), and the names
    // give way.
    _fitted_rows.reserve(_rows.size());
    // The maxima start from the titles, so a long translated title gets its room even above short
    // figures.
    int widest_damage = fm_num_sm.horizontalAdvance(qs(t("classic_col_dmg")));
    int widest_share = fm_num_sm.horizontalAdvance(qs(t("classic_col_ratio")));
    int widest_dps = fm_num_sm.horizontalAdvance(qs(t("classic_col_dps")));
    for (const Row& row : _rows) {
        FittedRow f{QString(), qs(fmt_km(row.dmg)), qs(format_fixed(row.ratio, 1)) + QStringLiteral("%"),
                    qs(format_grouped(row.dps, 0))};
        widest_damage = std::max(widest_damage, fm_num.horizontalAdvance(f.damage));
        widest_share = std::max(widest_share, fm_num_sm.horizontalAdvance(f.share));
        widest_dps = std::max(widest_dps, fm_num.horizontalAdvance(f.dps));
        _fitted_rows.push_back(std::move(f));
    }
    const double figure_gap = std::max(fm_num.horizontalAdvance(QLatin1Char(' ')),
                                       fm_num_sm.horizontalAdvance(QLatin1Char(' ')));
    _dps_right = col_x + _dmg_w + _ratio_w + _dps_w;
    // At the mini preset the DPS edge is 324 and the share edge normally 252. A DPS figure 80 wide
    // with a gap of 4 pulls the share edge to 240, and a share 50 wide then pulls the damage edge
    // from 196 to 186.
    _ratio_right = std::min(col_x + _dmg_w + _ratio_w, _dps_right - widest_dps - figure_gap);
    _dmg_right = std::min(col_x + _dmg_w, _ratio_right - widest_share - figure_gap);
    const double name_x = inner_x + _rank_w + 2 + _avatar_sz + 8;
    // Two limits apply: the preset's name width less the distance the damage column was pushed
    // left, and the room up to the widest damage figure less a gap. The second is the smaller when
    // the damage text itself outgrows its column.
    const double name_w = std::min(inner_w - _rank_w - 2 - _avatar_sz - 8 - _dmg_w - _ratio_w - _dps_w -
                                       (col_x + _dmg_w - _dmg_right),
                                   _dmg_right - widest_damage - figure_gap - name_x);
    for (size_t i = 0; i < _rows.size(); ++i) {
        FittedRow& f = _fitted_rows[i];
        f.name = fm_zh.elidedText(qs(display_char_name(_rows[i].name)), Qt::ElideRight, int_part(name_w));
        // The metrics must belong to the fonts paintEvent draws these texts with, or the right
        // edges would not line up.
        f.damage_x = right_aligned(_dmg_right, fm_num, f.damage);
        f.share_x = right_aligned(_ratio_right, fm_num_sm, f.share);
        f.dps_x = right_aligned(_dps_right, fm_num, f.dps);
    }
}

void ClassicOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    const double bi = _INSET;
    const double inner_x = bi + _pad;
    const double inner_w = w - 2 * (bi + _pad);

    if (uses_pictures(painter)) {
        painter.drawImage(QPointF(0, 0), _panel_picture(painter));
    } else {
        const QRectF r(0.5, 0.5, w - 1, h - 1);
        _draw_panel(painter, r, r.adjusted(bi, bi, -bi, -bi));
    }

    // The theme makes its fonts only at start-up: looked up at every paint.
    const QFont font_num = FONT_NUM.value_or(QFont());
    const QFont font_num_sm = FONT_NUM_SM.value_or(QFont());
    const QFont font_zh = FONT_ZH.value_or(QFont());
    if (_rows.empty()) {
        painter.setFont(font_zh);
        painter.setPen(TEXT_DIM);
        painter.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, qs(t("classic_waiting")));
        // Leaving before the header matches _calc_height, which reserves no header height when
        // there are no rows.
        return;
    }
    const QFontMetrics fm_num(font_num);
    const QFontMetrics fm_num_sm(font_num_sm);
    const QFontMetrics fm_zh(font_zh);

    painter.setFont(font_num_sm);
    painter.setPen(TEXT_DIM);
    const double hdr_mid = bi + _pad_v + _header_h / 2.0;
    const int bl_hdr = centred_baseline(hdr_mid, fm_num_sm);
    const double name_x = inner_x + _rank_w + 2 + _avatar_sz + 8;
    painter.drawText(int_part(name_x), bl_hdr, qs(t("classic_col_name")));
    // The titles share the right edges that _fit_rows stored, so they stay above their figures
    // when a column has moved.
    for (const auto& [key, right] :
         {std::pair{"classic_col_dmg", _dmg_right}, std::pair{"classic_col_ratio", _ratio_right},
          std::pair{"classic_col_dps", _dps_right}}) {
        const QString label = qs(t(key));
        painter.drawText(right_aligned(right, fm_num_sm, label), bl_hdr, label);
    }

    QColor separator = TEXT_DIM;
    separator.setAlpha(80);
    painter.setPen(QPen(separator, 0.5));
    const double sep_y = bi + _pad_v + _header_h - 1;
    painter.drawLine(int_part(inner_x), int_part(sep_y), int_part(inner_x + inner_w), int_part(sep_y));

    double y = bi + _pad_v + _header_h;
    // The bar may reach past the text area on both sides. At the mini preset a full bar is 308 +
    // 12 = 320 wide and runs from 10 to 330, still inside the panel's inner edge at 336.
    const double bar_w = inner_w + 2 * _bar_overshoot;
    // _fit_rows made one fitted row per row.
    const size_t shown = std::min(_rows.size(), _fitted_rows.size());
    for (size_t rank = 1; rank <= shown; ++rank) {
        const Row& row = _rows[rank - 1];
        const FittedRow& f = _fitted_rows[rank - 1];
        const double mid_y = y + _row_h / 2.0;
        const QColor colour = char_color(row.name);

        // The cap keeps a share above 100 within the row. A bar of one pixel or less is skipped,
        // which also covers a share of zero.
        const double fill = bar_w * std::min(row.ratio / 100, 1.0);
        if (fill > 1) {
            QColor bar = colour;
            bar.setAlpha(70);
            painter.setPen(Qt::NoPen);
            painter.setBrush(bar);
            // Two pixels are left free above and below, so neighbouring bars are four apart. The
            // bar comes first in the row because the texts and the badge lie on top of it.
            painter.drawRoundedRect(QRectF(inner_x - _bar_overshoot, y + 2, fill, _row_h - 4), 3, 3);
        }

        painter.setFont(font_num_sm);
        painter.setPen(TEXT_DIM);
        const int bl_sm = centred_baseline(mid_y, fm_num_sm);
        painter.drawText(int_part(inner_x + 2), bl_sm, QString::number(static_cast<qulonglong>(rank)));

        const double av_x = inner_x + _rank_w + 2;
        // Both presets give whole numbers here, which lets _draw_badge use its picture: the first
        // mini row has av_x 34 and av_y 28 + 15 - 11 = 32.
        const double av_y = mid_y - _avatar_sz / 2.0;
        _draw_badge(painter, row.name, av_x, av_y);

        painter.setFont(font_zh);
        painter.setPen(TEXT_BRIGHT);
        painter.drawText(int_part(av_x + _avatar_sz + 8), centred_baseline(mid_y, fm_zh), f.name);

        // Damage and DPS use the larger number font and so need a baseline of their own; the share
        // is in the small font and reuses the rank's.
        const int bl_num = centred_baseline(mid_y, fm_num);
        painter.setFont(font_num);
        painter.setPen(TEXT_BRIGHT);
        painter.drawText(f.damage_x, bl_num, f.damage);

        painter.setFont(font_num_sm);
        painter.setPen(TEXT_DIM);
        painter.drawText(f.share_x, bl_sm, f.share);

        painter.setFont(font_num);
        painter.setPen(ACCENT);
        painter.drawText(f.dps_x, bl_num, f.dps);

        // The step equals the row height _calc_height counts with, so the last row ends at the
        // bottom padding.
        y += _row_h;
    }
}

}  // namespace vyx
