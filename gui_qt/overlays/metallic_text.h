#pragma once
// The card overlay's two looks for numbers: metallic vector text (a soft
// shadow down and to the right, a thin dark rim and a light-to-dark
// gradient, all from one base colour) and bitmap digits from a folder of
// digit images.
//
// Neither drawing routine saves or restores the painter: afterwards its font
// is the one given, and _draw_metallic leaves the pen off and the gradient
// brush set; callers set their own pen, brush and font before drawing on.
// Both draw with the painter's render hints and opacity. GUI thread, inside
// a paint event.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <array>
#include <filesystem>

class QPainter;

namespace vyx {

// Each channel moved toward 255 by factor (0..1), capped at 255; opaque.
QColor _lighten(const QColor& color, double factor);
// Each channel scaled by 1 - factor; opaque.
QColor _darken(const QColor& color, double factor);

// Draws text with its baseline's left end at (x, y): two shadow layers, the
// outline when stroke_width > 0, then the gradient fill. Returns the
// horizontal advance of text in font (shadow and outline not counted).
int _draw_metallic(QPainter& painter, double x, double y, const QString& text, const QFont& font,
                   const QColor& base_color, double stroke_width = 0.8);

// Digit glyphs "<prefix>_0.png" .. "<prefix>_9.png" of one folder, scaled to
// one height; neighbouring digits overlap by kern x height.
class _SpriteFont {
public:
    // The prefix comes from the first name, in sorted order, that ends in
    // "_0.png". A folder that cannot be listed, a folder without such a
    // name, or a digit image that is missing or unreadable leaves those
    // digits without a glyph: they are drawn as text.
    _SpriteFont(const std::filesystem::path& folder, int height, double kern = 0.38);

    // Draws text from x, glyphs centred on mid_y, commas skipped (the digits
    // either side still overlap), other characters and digits without a
    // glyph as text in font and color on the centred baseline. Returns the
    // distance covered.
    double draw(QPainter& painter, double x, double mid_y, const QString& text, const QFont& font,
                const QColor& color) const;

    int height() const { return _h; }
    int kern() const { return _kern; }
    // The glyph of a digit 0..9; null when it has none.
    const QPixmap& glyph(int digit) const { return _digits[static_cast<size_t>(digit)]; }

private:
    int _h = 0;
    std::array<QPixmap, 10> _digits;
    int _kern = 0;
};

}  // namespace vyx
