#include "gui_qt/overlays/metallic_text.h"

#include "gui_qt/overlays/overlay_arith.h"
#include "gui_qt/theme/theme.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <system_error>
#include <vector>

namespace vyx {

using overlay_arith::floor_div;
using overlay_arith::int_part;

QColor _lighten(const QColor& color, double factor) {
    const auto channel = [factor](int c) { return std::min(255, int_part(c + (255 - c) * factor)); };
    return QColor(channel(color.red()), channel(color.green()), channel(color.blue()));
}

QColor _darken(const QColor& color, double factor) {
    const auto channel = [factor](int c) { return int_part(c * (1.0 - factor)); };
    return QColor(channel(color.red()), channel(color.green()), channel(color.blue()));
}

namespace {

// The four passes of metallic text, in drawing order.
enum class Pass { outer_shadow, inner_shadow, outline, fill };
constexpr Pass PASSES[] = {Pass::outer_shadow, Pass::inner_shadow, Pass::outline, Pass::fill};

QLinearGradient fill_gradient(const QRectF& bounds, const QColor& base) {
    QLinearGradient gradient(bounds.left(), bounds.top(), bounds.left(), bounds.bottom());
    gradient.setColorAt(0.0, _lighten(base, 0.4));
    gradient.setColorAt(0.55, base);
    gradient.setColorAt(1.0, _darken(base, 0.35));
    return gradient;
}

void draw_pass(QPainter& painter, Pass pass, const QPainterPath& glyphs, const QColor& base, double stroke_width) {
    switch (pass) {
        case Pass::outer_shadow:
        case Pass::inner_shadow: {
            // A disc of copies on the half-pixel grid about (r, r): radius
            // 1 px about (1, 1), then 0.5 px about (0.5, 0.5).
            const int i = pass == Pass::outer_shadow ? 2 : 1;
            const double r = i / 2.0;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, std::max(1, int_part(45 * r * 0.5))));
            QPainterPath shadow;
            for (int dx = -i; dx <= i; ++dx) {
                for (int dy = -i; dy <= i; ++dy) {
                    if (dx * dx + dy * dy <= i * i) shadow.addPath(glyphs.translated(r + 0.5 * dx, r + 0.5 * dy));
                }
            }
            painter.drawPath(shadow);
            return;
        }
        case Pass::outline: {
            if (stroke_width <= 0) return;
            QColor rim = _darken(base, 0.55);
            rim.setAlpha(200);
            painter.setPen(QPen(rim, stroke_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(glyphs);
            return;
        }
        case Pass::fill:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QBrush(fill_gradient(glyphs.boundingRect(), base)));
            painter.drawPath(glyphs);
            return;
    }
}

// Filling 18 copies of a glyph outline for the shadow costs about a
// millisecond per short text, and the card shows seven of them 30 times a
// second while they change at most five times a second. So each text is
// rendered once into one picture per pass (the passes stay apart, so a
// painter opacity still applies to each of them, as when drawn directly)
// and blitted from then on. The picture is placed on the device's pixel
// grid, the text in it at the position's quarter pixel (at most an eighth
// of a pixel from where it was asked for).
constexpr int kSubpixelSteps = 4;
// Glyph positions within a text are whole 64ths of a pixel (the font
// engine's fixed point): at that step a glyph's picture holds the same
// pixels as the whole text's. The odd-even shadows change visibly with a
// shift of a 16th.
constexpr int kGlyphSteps = 64;
constexpr int kMarginPx = 3;  // shadow reach (2 px) and antialiasing
constexpr size_t kCacheEntries = 96;

struct MetallicKey {
    QString text;
    QString font;
    QRgb colour = 0;
    double stroke_width = 0.0;
    int sub_x = 0;
    int sub_y = 0;
    double ratio = 1.0;
    bool antialiased = true;
    friend bool operator==(const MetallicKey&, const MetallicKey&) = default;
};

struct MetallicKeyHash {
    size_t operator()(const MetallicKey& key) const {
        return qHashMulti(0, key.text, key.font, key.colour, key.stroke_width, key.sub_x, key.sub_y, key.ratio,
                          key.antialiased);
    }
};

struct MetallicPicture {
    QPoint device_offset;  // of the pictures' top-left corner from the pixel the glyph origin falls in
    QImage passes[4];      // device pixels, in PASSES order; null when the pass draws nothing
    QImage merged;         // all passes, for a painter at full opacity
    QRectF bounds;         // glyph bounds, logical, relative to the glyph origin
};

class MetallicCache {
public:
    const MetallicPicture* find(const MetallicKey& key) {
        const auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second.second);
        return &it->second.first;
    }
    const MetallicPicture& insert(const MetallicKey& key, MetallicPicture picture) {
        if (entries_.size() >= kCacheEntries) {
            entries_.erase(order_.back());
            order_.pop_back();
        }
        order_.push_front(key);
        return entries_.emplace(key, std::make_pair(std::move(picture), order_.begin())).first->second.first;
    }

private:
    std::list<MetallicKey> order_;  // most recently used first
    std::unordered_map<MetallicKey, std::pair<MetallicPicture, std::list<MetallicKey>::iterator>, MetallicKeyHash>
        entries_;
};

MetallicCache& metallic_cache() {
    static MetallicCache cache;  // GUI thread only
    return cache;
}

// The shadow passes of a new text are the costly part: 13 and 5 copies of
// every glyph outline. They are put together from pictures of single
// glyphs, made once per glyph and quarter-pixel position, as long as the
// shadows of neighbouring glyphs do not meet: the copies are filled with the
// odd-even rule, so where they meet the picture of the whole text differs,
// and that text's pass is drawn whole.
struct GlyphShadowKey {
    QString font;  // of the glyph run: a fallback font numbers its glyphs its own way
    quint32 glyph = 0;
    int sub_x = 0;
    int sub_y = 0;
    double ratio = 1.0;
    bool antialiased = true;
    int pass = 0;
    friend bool operator==(const GlyphShadowKey&, const GlyphShadowKey&) = default;
};

struct GlyphShadowKeyHash {
    size_t operator()(const GlyphShadowKey& key) const {
        return qHashMulti(0, key.font, key.glyph, key.sub_x, key.sub_y, key.ratio, key.antialiased, key.pass);
    }
};

struct GlyphShadow {
    QPoint device_offset;  // from the pixel the glyph origin falls in
    QImage image;          // device pixels; null for a glyph without outline
};

constexpr size_t kGlyphShadowEntries = 4096;

const GlyphShadow& glyph_shadow(const GlyphShadowKey& key, const QRawFont& font) {
    static std::unordered_map<GlyphShadowKey, GlyphShadow, GlyphShadowKeyHash> shadows;  // GUI thread only
    if (const auto found = shadows.find(key); found != shadows.end()) return found->second;
    if (shadows.size() >= kGlyphShadowEntries) shadows.clear();
    GlyphShadow shadow;
    const QPainterPath outline = font.pathForGlyph(key.glyph).translated(
        static_cast<double>(key.sub_x) / kGlyphSteps / key.ratio, static_cast<double>(key.sub_y) / kGlyphSteps / key.ratio);
    if (!outline.isEmpty()) {
        const QRectF bounds = outline.boundingRect();
        const QRect device = QRectF(bounds.topLeft() * key.ratio, bounds.bottomRight() * key.ratio)
                                 .toAlignedRect()
                                 .adjusted(-kMarginPx, -kMarginPx, kMarginPx, kMarginPx);
        shadow.device_offset = device.topLeft();
        shadow.image = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.image.fill(Qt::transparent);
        QPainter painter(&shadow.image);
        painter.setRenderHint(QPainter::Antialiasing, key.antialiased);
        painter.translate(-device.left(), -device.top());
        painter.scale(key.ratio, key.ratio);
        draw_pass(painter, key.pass == 0 ? Pass::outer_shadow : Pass::inner_shadow, outline, Qt::black, 0);
    }
    return shadows.emplace(key, std::move(shadow)).first->second;
}

// A quarter-pixel position in device pixels: its pixel and quarter.
struct DevicePosition {
    QPoint pixel;
    int sub_x = 0;
    int sub_y = 0;
};

DevicePosition device_position(QPointF device, int steps = kSubpixelSteps) {
    DevicePosition at{QPoint(static_cast<int>(std::floor(device.x())), static_cast<int>(std::floor(device.y())))};
    at.sub_x = static_cast<int>(std::lround((device.x() - at.pixel.x()) * steps));
    at.sub_y = static_cast<int>(std::lround((device.y() - at.pixel.y()) * steps));
    if (at.sub_x == steps) {
        at.sub_x = 0;
        at.pixel.rx() += 1;
    }
    if (at.sub_y == steps) {
        at.sub_y = 0;
        at.pixel.ry() += 1;
    }
    return at;
}


// The shadow pass of key's text into pass (device pixels, its top-left at
// device_offset from the text's pixel), glyph by glyph. False when the
// text's glyphs cannot be had or their shadows meet (pass is then left
// half drawn).
bool glyph_shadows(QImage& pass, QPoint device_offset, const MetallicKey& key, const QFont& font, int shadow_pass) {
    QTextLayout layout(key.text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return false;
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (runs.isEmpty()) return false;
    const QPointF origin(static_cast<double>(key.sub_x) / kSubpixelSteps, static_cast<double>(key.sub_y) / kSubpixelSteps);
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        const QString raw_key = raw.familyName() + QLatin1Char('/') + raw.styleName() + QLatin1Char('/') +
                                QString::number(raw.pixelSize()) + QLatin1Char('/') + QString::number(raw.weight());
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            // The baseline of the layout's one line is at its ascent.
            const QPointF logical = positions[i] - QPointF(0, line.ascent());
            const DevicePosition at = device_position(origin + logical * key.ratio, kGlyphSteps);
            const GlyphShadow& shadow = glyph_shadow(
                {raw_key, glyphs[i], at.sub_x, at.sub_y, key.ratio, key.antialiased, shadow_pass}, raw);
            if (shadow.image.isNull()) continue;
            const QPoint corner = at.pixel + shadow.device_offset - device_offset;
            for (int row = 0; row < shadow.image.height(); ++row) {
                const int y = corner.y() + row;
                const QRgb* source = reinterpret_cast<const QRgb*>(shadow.image.constScanLine(row));
                QRgb* target = y >= 0 && y < pass.height() ? reinterpret_cast<QRgb*>(pass.scanLine(y)) : nullptr;
                for (int column = 0; column < shadow.image.width(); ++column) {
                    if (source[column] == 0) continue;
                    const int x = corner.x() + column;
                    if (target == nullptr || x < 0 || x >= pass.width() || target[x] != 0) return false;
                    target[x] = source[column];
                }
            }
        }
    }
    return true;
}

MetallicPicture render_picture(const MetallicKey& key, const QFont& font, const QColor& base) {
    const double sub_x = static_cast<double>(key.sub_x) / kSubpixelSteps / key.ratio;
    const double sub_y = static_cast<double>(key.sub_y) / kSubpixelSteps / key.ratio;
    QPainterPath glyphs;
    glyphs.addText(QPointF(sub_x, sub_y), font, key.text);
    MetallicPicture picture;
    const QRectF bounds = glyphs.boundingRect();
    picture.bounds = bounds.translated(-sub_x, -sub_y);
    const QRect device = QRectF(bounds.topLeft() * key.ratio, bounds.bottomRight() * key.ratio)
                             .toAlignedRect()
                             .adjusted(-kMarginPx, -kMarginPx, kMarginPx, kMarginPx);
    picture.device_offset = device.topLeft();
    picture.merged = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
    picture.merged.fill(Qt::transparent);
    for (size_t i = 0; i < 4; ++i) {
        if (PASSES[i] == Pass::outline && key.stroke_width <= 0) continue;
        QImage& pass = picture.passes[i];
        pass = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
        pass.fill(Qt::transparent);
        const bool shadow = PASSES[i] == Pass::outer_shadow || PASSES[i] == Pass::inner_shadow;
        if (!shadow || !glyph_shadows(pass, device.topLeft(), key, font, PASSES[i] == Pass::outer_shadow ? 0 : 1)) {
            pass.fill(Qt::transparent);
            QPainter painter(&pass);
            painter.setRenderHint(QPainter::Antialiasing, key.antialiased);
            painter.translate(-device.left(), -device.top());
            painter.scale(key.ratio, key.ratio);
            draw_pass(painter, PASSES[i], glyphs, base, key.stroke_width);
        }
        QPainter merge(&picture.merged);
        merge.drawImage(0, 0, pass);
    }
    for (QImage& pass : picture.passes) pass.setDevicePixelRatio(key.ratio);
    picture.merged.setDevicePixelRatio(key.ratio);
    return picture;
}

}  // namespace

int _draw_metallic(QPainter& painter, double x, double y, const QString& text, const QFont& font,
                   const QColor& base_color, double stroke_width) {
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform& transform = painter.transform();
    // Other devices (pictures, printers, recordings) and painters turned or
    // scaled get the passes drawn directly.
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || transform.type() > QTransform::TxTranslate ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        QPainterPath glyphs;
        glyphs.addText(QPointF(x, y), font, text);
        for (const Pass pass : PASSES) draw_pass(painter, pass, glyphs, base_color, stroke_width);
        return metrics.horizontalAdvance(text);
    }

    const double ratio = painter.device()->devicePixelRatioF();
    const DevicePosition position = device_position(transform.map(QPointF(x, y)) * ratio);
    const MetallicKey key{text,           font.key(), base_color.rgba(), stroke_width, position.sub_x,
                          position.sub_y, ratio,      painter.testRenderHint(QPainter::Antialiasing)};
    MetallicCache& cache = metallic_cache();
    const MetallicPicture* picture = cache.find(key);
    if (picture == nullptr) picture = &cache.insert(key, render_picture(key, font, base_color));

    // Back from device pixels into the painter's coordinates.
    const QPointF at = QPointF(position.pixel + picture->device_offset) / ratio - QPointF(transform.dx(), transform.dy());
    if (painter.opacity() >= 1.0) {
        painter.drawImage(at, picture->merged);
    } else {
        for (const QImage& pass : picture->passes) {
            if (!pass.isNull()) painter.drawImage(at, pass);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(fill_gradient(picture->bounds.translated(x, y), base_color)));
    return metrics.horizontalAdvance(text);
}

_SpriteFont::_SpriteFont(const std::filesystem::path& folder, int height, double kern) : _h(height) {
    // Sorted, so the same folder gives the same prefix on every machine.
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string prefix;
    for (const std::string& name : names) {
        if (name.size() >= 6 && name.ends_with("_0.png")) {
            prefix = name.substr(0, name.size() - 6);
            break;
        }
    }
    if (!prefix.empty()) {
        for (int digit = 0; digit <= 9; ++digit) {
            const QPixmap image(to_qstring(folder / (prefix + "_" + std::to_string(digit) + ".png")));
            if (!image.isNull()) {
                _digits[static_cast<size_t>(digit)] = image.scaledToHeight(height, Qt::SmoothTransformation);
            }
        }
    }
    _kern = -int_part(height * kern);
}

double _SpriteFont::draw(QPainter& painter, double x, double mid_y, const QString& text, const QFont& font,
                         const QColor& color) const {
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const double glyph_top = mid_y - _h / 2.0;
    const int baseline = int_part(mid_y + static_cast<double>(floor_div(metrics.ascent() - metrics.descent(), 2)));
    double pen_x = x;
    bool prev_digit = false;
    for (const char32_t code : text.toUcs4()) {
        if (code == U',') continue;
        const bool is_digit = code >= U'0' && code <= U'9';
        if (is_digit && !_digits[code - U'0'].isNull()) {
            const QPixmap& glyph = _digits[code - U'0'];
            if (prev_digit) pen_x += _kern;
            painter.drawPixmap(int_part(pen_x), int_part(glyph_top), glyph);
            pen_x += glyph.width();
            prev_digit = true;
            continue;
        }
        const QString character = QString::fromUcs4(&code, 1);
        painter.setPen(color);
        painter.drawText(int_part(pen_x), baseline, character);
        pen_x += metrics.horizontalAdvance(character);
        prev_digit = false;
    }
    return pen_x - x;
}

}  // namespace vyx
