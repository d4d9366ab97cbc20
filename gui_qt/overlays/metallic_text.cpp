#include "gui_qt/overlays/metallic_text.h"

#include "gui_qt/overlays/overlay_arith.h"
#include "gui_qt/theme/theme.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <string>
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

int _draw_metallic(QPainter& painter, double x, double y, const QString& text, const QFont& font,
                   const QColor& base_color, double stroke_width) {
    painter.setFont(font);
    const QFontMetrics metrics(font);
    QPainterPath glyphs;
    glyphs.addText(QPointF(x, y), font, text);
    const QRectF bounds = glyphs.boundingRect();

    painter.setPen(Qt::NoPen);
    for (int i = 2; i >= 1; --i) {
        const double r = i / 2.0;
        painter.setBrush(QColor(0, 0, 0, std::max(1, int_part(45 * r * 0.5))));
        QPainterPath shadow;
        for (int dx = -i; dx <= i; ++dx) {
            for (int dy = -i; dy <= i; ++dy) {
                if (dx * dx + dy * dy <= i * i) shadow.addPath(glyphs.translated(r + 0.5 * dx, r + 0.5 * dy));
            }
        }
        painter.drawPath(shadow);
    }

    if (stroke_width > 0) {
        QColor rim = _darken(base_color, 0.55);
        rim.setAlpha(200);
        painter.setPen(QPen(rim, stroke_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glyphs);
    }

    QLinearGradient gradient(bounds.left(), bounds.top(), bounds.left(), bounds.bottom());
    gradient.setColorAt(0.0, _lighten(base_color, 0.4));
    gradient.setColorAt(0.55, base_color);
    gradient.setColorAt(1.0, _darken(base_color, 0.35));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(gradient));
    painter.drawPath(glyphs);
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
