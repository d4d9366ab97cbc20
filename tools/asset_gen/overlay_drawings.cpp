/*
 * Paints the overlay pictures with QPainter and hands them back in memory as pairs of file name
 * and image; nothing is written to disk here. overlay_pictures fixes the names and sizes and calls
 * the drawing functions, with add_digit_sheet running draw_digit ten times for each digit set. A
 * drawing function starts from a transparent canvas, sets the render hints and paints from back to
 * front, so later shapes cover earlier ones. Positions are fractions of the requested size, which
 * lets a picture be made at another size without touching its geometry.
 */
#include "tools/asset_gen/overlay_drawings.h"

#include "tools/asset_gen/drawing_basics.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace vyx::assets {
namespace {

const QColor kRed(230, 90, 80);
const QColor kBlue(110, 170, 250);
const QColor kGreen(110, 220, 150);

// Render hints belong to one painter, so each new painter needs this call before its first shape.
void begin(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont bold_font(qreal pixel_size) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // setPixelSize takes whole pixels and Qt rejects sizes of zero or less, hence the cast and the
    // floor of 1: 180 * 0.26 = 46.8 gives 46.
    font.setPixelSize(std::max(1, static_cast<int>(pixel_size)));
    font.setWeight(QFont::Black);
    return font;
}

QColor with_alpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// The idle badge's round backdrop: a dark disc with a soft accent rim.
QImage draw_badge_backdrop(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    const QPointF centre(s / 2, s / 2);
    QRadialGradient glow(centre, s / 2);
    // Stops are fractions of the gradient's radius, which is half the size. At 256 the glow starts
    // 102 pixels from the centre, peaks at 115 and is gone at 128. The disc painted afterwards has
    // a radius of about 107 and hides the glow's inner edge.
    glow.setColorAt(0.80, with_alpha(kAccent, 0));
    glow.setColorAt(0.90, with_alpha(kAccent, 90));
    glow.setColorAt(1.00, with_alpha(kAccent, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(0, 0, s, s));
    QRadialGradient fill(centre, s * 0.42);
    fill.setColorAt(0.0, kCard.lighter(140));
    fill.setColorAt(1.0, kBg);
    painter.setBrush(fill);
    painter.setPen(QPen(with_alpha(kAccent, 200), s * 0.02));
    painter.drawEllipse(centre, s * 0.42, s * 0.42);
    return image;
}

// The placeholder avatar: a dim figure and a question mark on a dark disc.
QImage draw_unknown_avatar(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCard);
    painter.drawEllipse(QRectF(0, 0, s, s));
    painter.setBrush(kDim.darker(130));
    painter.drawEllipse(QPointF(s * 0.5, s * 0.38), s * 0.17, s * 0.17);
    QPainterPath body;
    body.moveTo(s * 0.18, s * 0.95);
    // The curve does not reach its control points: its top lies at 0.25 * 0.95 + 0.75 * 0.58 =
    // 0.67 of the size, which leaves a gap below the head, whose lower edge is at 0.38 + 0.17 =
    // 0.55.
    body.cubicTo(s * 0.18, s * 0.58, s * 0.82, s * 0.58, s * 0.82, s * 0.95);
    body.closeSubpath();
    painter.drawPath(body);
    painter.setFont(bold_font(s * 0.26));
    painter.setPen(kBright);
    painter.drawText(QRectF(0, s * 0.2, s, s * 0.36), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

// The character-switch badge: two arrows chasing each other on an accent disc.
QImage draw_switch_badge(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    painter.setPen(QPen(kBg, s * 0.05));
    painter.setBrush(kAccent);
    painter.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    QPen arrow(kBg, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    painter.setBrush(Qt::NoBrush);
    const QRectF arc(s * 0.27, s * 0.27, s * 0.46, s * 0.46);
    // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. The arcs
    // cover 30 to 150 and 210 to 330 degrees, and the 60-degree gaps leave room for the arrow
    // heads.
    painter.drawArc(arc, 30 * 16, 120 * 16);
    painter.drawArc(arc, 210 * 16, 120 * 16);
    painter.setBrush(kBg);
    painter.setPen(Qt::NoPen);
    // Draws a triangle at the end of an arc. Sines are negated because y grows downwards while the
    // angles run counterclockwise. tip is the middle of the triangle's base, on the arc's radius
    // of 0.23; along is the direction of travel, so the point lies 0.12 of the size further on. A
    // turn of 1 points counterclockwise and -1 clockwise, which is why the calls below use 30 and
    // 210, the clockwise ends of the two arcs.
    const auto head = [&](qreal angle_deg, qreal turn) {
        const qreal a = angle_deg * std::numbers::pi / 180;
        const QPointF tip(s * 0.5 + std::cos(a) * s * 0.23, s * 0.5 - std::sin(a) * s * 0.23);
        const QPointF along(-std::sin(a) * turn, -std::cos(a) * turn);
        const QPointF out(std::cos(a), -std::sin(a));
        painter.drawPolygon(QPolygonF({tip + along * s * 0.12, tip + out * s * 0.1, tip - out * s * 0.1}));
    };
    head(30, -1);
    head(210, -1);
    return image;
}

// The halo that turns behind the avatar: accent spokes around an open
// centre (the avatar covers the inner 82 %).
QImage draw_halo(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    // With the origin at the centre, the rotate call in the loop turns each spoke around the
    // middle of the picture.
    painter.translate(s / 2, s / 2);
    painter.setPen(QPen(with_alpha(kAccent, 150), s * 0.012));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), s * 0.46, s * 0.46);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        painter.setBrush(with_alpha(i % 3 == 0 ? kAccent : kBright, i % 3 == 0 ? 230 : 120));
        // Spokes start at 0.49 of the size and grow inwards: long ones end at 0.42, short ones at
        // 0.45. Both stay outside the avatar's edge at 0.41, so a longer spoke would slip under
        // the avatar.
        const qreal length = i % 3 == 0 ? s * 0.07 : s * 0.04;
        painter.drawRoundedRect(QRectF(-s * 0.01, -s * 0.49, s * 0.02, length), s * 0.01, s * 0.01);
        // The rotation adds up over the loop: 24 steps of 15 degrees make one full turn, so the
        // count and the angle must change together.
        painter.rotate(15);
    }
    return image;
}

// The breathing ring around the avatar: a soft glow with a thin bright line.
QImage draw_avatar_ring(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    const QPointF centre(s / 2, s / 2);
    QRadialGradient glow(centre, s / 2);
    glow.setColorAt(0.70, with_alpha(kAccent, 0));
    // The glow peaks at 0.82 of the half size, which is 0.41 of the size and the radius of the
    // thin line below. Move both together, or the line leaves the brightest part of the glow.
    glow.setColorAt(0.82, with_alpha(kAccent, 150));
    glow.setColorAt(0.96, with_alpha(kAccent, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(0, 0, s, s));
    painter.setPen(QPen(with_alpha(kBright, 200), s * 0.008));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, s * 0.41, s * 0.41);
    return image;
}

// A row icon's ground: a rounded dark tile with a rim in the icon's colour.
void icon_ground(QPainter& painter, qreal s, const QColor& colour) {
    // The pen and brush set here stay on the painter, so a caller must set its own before drawing
    // the symbol, or the symbol takes the rim's pen and the tile's fill.
    painter.setPen(QPen(with_alpha(colour, 200), s * 0.05));
    painter.setBrush(kCard);
    painter.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.22, s * 0.22);
}

QImage draw_damage_icon(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    icon_ground(painter, s, kRed);
    // A burst: an eight-pointed star.
    QPolygonF star;
    // Sixteen corners, 22.5 degrees apart, alternate between the outer radius 0.3 and the inner
    // radius 0.13, which gives eight points. At 66 pixels the radii are 19.8 and 8.6.
    for (int i = 0; i < 16; ++i) {
        const qreal a = i * std::numbers::pi / 8;
        const qreal r = (i % 2 == 0 ? 0.3 : 0.13) * s;
        star << QPointF(s / 2 + std::cos(a) * r, s / 2 + std::sin(a) * r);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRed);
    painter.drawPolygon(star);
    return image;
}

QImage draw_hit_icon(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    icon_ground(painter, s, kBright);
    // A target: two rings and a dot.
    painter.setPen(QPen(kBright, s * 0.06));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.26, s * 0.26);
    painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.13, s * 0.13);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRed);
    painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.05, s * 0.05);
    return image;
}

QImage draw_dps_icon(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    icon_ground(painter, s, kAccent);
    // A lightning bolt.
    const QPolygonF bolt({QPointF(s * 0.56, s * 0.16), QPointF(s * 0.28, s * 0.54), QPointF(s * 0.47, s * 0.54),
                          QPointF(s * 0.40, s * 0.84), QPointF(s * 0.72, s * 0.44), QPointF(s * 0.53, s * 0.44)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawPolygon(bolt);
    return image;
}

QImage draw_hps_icon(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    icon_ground(painter, s, kGreen);
    // A pulse line.
    QPainterPath pulse;
    pulse.moveTo(s * 0.18, s * 0.55);
    pulse.lineTo(s * 0.36, s * 0.55);
    pulse.lineTo(s * 0.44, s * 0.28);
    pulse.lineTo(s * 0.55, s * 0.74);
    pulse.lineTo(s * 0.63, s * 0.48);
    pulse.lineTo(s * 0.82, s * 0.48);
    painter.setPen(QPen(kGreen, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath also fills an open path, so without this the tile's brush would fill the area
    // between the line and its closing edge.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pulse);
    return image;
}

QImage draw_clear_time_icon(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    icon_ground(painter, s, kBlue);
    // A clock face at ten past.
    painter.setPen(QPen(kBlue, s * 0.06));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.27, s * 0.27);
    painter.setPen(QPen(kBright, s * 0.06, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.31));
    painter.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.64, s * 0.56));
    return image;
}

// Adds ten pictures named by digit, such as fonts/numbers/grop1/gold_0.png up to gold_9.png.
void add_digit_sheet(std::vector<NamedPicture>& list, const std::string& folder, const std::string& prefix,
                     int width, int height, const QColor& light, const QColor& dark) {
    for (int digit = 0; digit <= 9; ++digit) {
        list.push_back({folder + "/" + prefix + "_" + std::to_string(digit) + ".png",
                        draw_digit(digit, width, height, light, dark)});
    }
}

}  // namespace

QImage draw_digit(int digit, int width, int height, const QColor& light, const QColor& dark) {
    QImage image = blank(width, height);
    QPainter painter(&image);
    begin(painter);
    const QFont font = bold_font(height * 0.8);
    const QString text = QString::number(digit);
    QPainterPath glyph;
    // The digit becomes an outline instead of drawn text so that it can be centred by its ink. The
    // text starts on a baseline at y 0 and lies mostly above it; the translation moves the middle
    // of the ink box to the middle of the canvas, whatever side bearings the font gives a narrow
    // digit such as 1.
    glyph.addText(0, 0, font, text);
    const QRectF ink = glyph.boundingRect();
    glyph.translate(width / 2.0 - ink.center().x(), height / 2.0 - ink.center().y());
    const QRectF placed = glyph.boundingRect();
    // A pen straddles the outline, so at height 60 the 4.8 pixel rim reaches 2.4 pixels outwards
    // and as far inwards. The gradient fill goes on second and covers the inner half; in the other
    // order the rim would thin the digit.
    painter.setPen(QPen(QColor(20, 21, 26, 230), height * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glyph);
    // The gradient uses canvas coordinates, so it runs over the moved box: light meets the top of
    // the ink and dark its bottom, not the edges of the canvas.
    QLinearGradient fill(placed.topLeft(), placed.bottomLeft());
    fill.setColorAt(0.0, light);
    fill.setColorAt(0.5, light.darker(115));
    fill.setColorAt(1.0, dark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(glyph);
    return image;
}

std::vector<NamedPicture> overlay_pictures() {
    std::vector<NamedPicture> list;
    list.push_back({"UI_YH_Common_Title_Bkg_01.png", draw_badge_backdrop(256)});
    list.push_back({"char/unknown.png", draw_unknown_avatar(180)});
    list.push_back({"char/switch.png", draw_switch_badge(64)});
    list.push_back({"char/head.png", draw_halo(220)});
    list.push_back({"YH_UI_juexingdi_Iteration_08.png", draw_avatar_ring(240)});
    list.push_back({"dmg1.png", draw_damage_icon(66)});
    list.push_back({"hit1.png", draw_hit_icon(66)});
    list.push_back({"dps1.png", draw_dps_icon(66)});
    list.push_back({"hps1.png", draw_hps_icon(66)});
    list.push_back({"ect1.png", draw_clear_time_icon(66)});
    // Glyphs about twice as wide as the digit: the overlap of 38 % of
    // the height keeps neighbours at a normal spacing.
    add_digit_sheet(list, "fonts/numbers/grop1", "gold", 56, 60, QColor(255, 240, 200), QColor(196, 128, 40));
    add_digit_sheet(list, "fonts/numbers/grop2", "silver", 56, 60, QColor(250, 251, 255), QColor(130, 136, 150));
    return list;
}

}  // namespace vyx::assets
