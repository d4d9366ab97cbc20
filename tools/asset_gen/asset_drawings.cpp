/*
 * Paints the program's pictures in code: emblem, icons, badges, avatars and backgrounds, each
 * returned as a QImage. Every drawing function makes an image, opens a QPainter on it, sets the
 * rendering hints through begin and paints from back to front, since later shapes cover earlier
 * ones. Positions and most line widths are fractions of the requested size, so one drawing serves
 * every resolution. The helpers leave their pen, brush and font set on the painter, so code after
 * them sets what it needs again. initials_of and colour_for turn a name into lettering and a
 * colour that fit the functions taking both.
 */
#include "tools/asset_gen/asset_drawings.h"

#include "tools/asset_gen/drawing_basics.h"

#include <QCryptographicHash>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>

namespace vyx::assets {
namespace {

const QColor kBorder(70, 72, 82);
const QColor kRed(220, 70, 70);
const QColor kGreen(80, 220, 120);

// Hints belong to the painter and not to the image, so every new painter needs this call before
// its first shape; otherwise curves and slanted lines come out jagged.
void begin(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Leaves its font and pen on the painter. A shape drawn afterwards would be outlined in the text
// colour unless the pen is set again.
void draw_centred_text(QPainter& painter, const QRectF& box, const QString& text, const QColor& colour,
                       qreal pixel_size, QFont::Weight weight = QFont::Bold) {
    // Qt puts another font in place of this one where it is not installed, so the lettering can
    // differ between machines.
    QFont font(QStringLiteral("DejaVu Sans"));
    // Pixels and not points, so the size does not depend on the image's resolution setting. The
    // cast cuts off the fraction and Qt wants a size above zero: a 3-pixel icon at 0.26 gives
    // 0.78, which would become 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(pixel_size)));
    font.setWeight(weight);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
}

// A dark disc with a thin rim: the common ground of the round icons.
void draw_disc(QPainter& painter, qreal size, const QColor& rim) {
    // The margin leaves room for the rim, half of which lies outside the ellipse. At size 100 the
    // disc runs from 4 to 96 and the 3.5-pixel rim reaches 1.75 further out, still inside the
    // image.
    const QRectF disc(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QRadialGradient fill(disc.center(), disc.width() / 2);
    fill.setColorAt(0.0, kCard.lighter(125));
    fill.setColorAt(1.0, kBg);
    painter.setBrush(fill);
    painter.setPen(QPen(rim, std::max(1.0, size * 0.035)));
    painter.drawEllipse(disc);
}

// Head and shoulders of a figure inside a square of side size.
void draw_figure(QPainter& painter, qreal size, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(size * 0.5, size * 0.36), size * 0.15, size * 0.15);
    QPainterPath body;
    body.moveTo(size * 0.22, size * 0.84);
    // The curve does not reach its control points: its top lies at (0.84 + 3 * 0.56 + 3 * 0.56 +
    // 0.84) / 8 = 0.63 of the size. The head ends at 0.36 + 0.15 = 0.51, which leaves a gap as the
    // neck.
    body.cubicTo(size * 0.22, size * 0.56, size * 0.78, size * 0.56, size * 0.78, size * 0.84);
    body.closeSubpath();
    painter.drawPath(body);
}

void draw_badge_circle(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour) {
    // An outline in the background colour makes the badge look cut out of the figure beneath it.
    // Half of the line lies outside, so the badge takes up 1.125 times its radius.
    painter.setPen(QPen(kBg, radius * 0.25));
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
}

}  // namespace

// Takes the first characters of up to two words: "Flame Dragon" gives "FD". Words that begin with
// a sign are passed over, so "(Old) King" gives "K".
QString initials_of(const QString& name) {
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString letters;
    for (const QString& word : words) {
        if (!word.isEmpty() && word.at(0).isLetterOrNumber()) letters += word.at(0).toUpper();
        if (letters.size() == 2) break;
    }
    // Reached when no word begins with a letter or digit: "***" gives "*". An empty name gives an
    // empty text.
    if (letters.isEmpty() && !name.isEmpty()) letters = name.left(1);
    return letters;
}

// Gives the same text the same colour in every run and on every machine, which Qt's own qHash does
// not promise because it may be seeded for each process.
QColor colour_for(const QString& text) {
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    // The casts matter because char may be signed, and a negative byte could make the hue
    // negative. Two bytes cover 0 to 65535, and the remainder brings that into the valid hues 0 to
    // 359: bytes 1 and 104 make 360, which becomes 0.
    const int hue = (static_cast<unsigned char>(hash[0]) * 256 + static_cast<unsigned char>(hash[1])) % 360;
    // Fixed saturation and brightness, so names differ in hue alone and none comes out too dark or
    // too pale.
    return QColor::fromHsv(hue, 150, 220);
}

QImage draw_emblem(int size) {
    QImage image = blank(size, size);
    // Declared after the image, here and in the other functions, so that it is destroyed first: a
    // QPainter must not outlive what it paints on.
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    const QRectF tile(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, kCard.lighter(130));
    fill.setColorAt(1.0, kBg);
    painter.setBrush(fill);
    painter.setPen(QPen(kAccent, std::max(1.0, s * 0.03)));
    painter.drawRoundedRect(tile, s * 0.2, s * 0.2);
    // Three rising bars, the tallest in the accent colour.
    const qreal bar_width = s * 0.16;
    const qreal base = s * 0.78;
    const qreal heights[] = {0.22, 0.36, 0.52};
    const QColor colours[] = {kDim, kBright, kAccent};
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // The bars start at 0.20, 0.42 and 0.64 of the size. The last one ends at 0.80, so the
        // margins left and right are equal.
        const qreal x = s * 0.2 + i * (bar_width + s * 0.06);
        painter.setBrush(colours[i]);
        // Bars stand on a common base line. As y grows downwards, each top is the base minus the
        // height: 0.78 - 0.52 = 0.26 for the tallest.
        painter.drawRoundedRect(QRectF(x, base - s * heights[i], bar_width, s * heights[i]), s * 0.03, s * 0.03);
    }
    return image;
}

QImage draw_arrow(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    QPen pen(kBright, std::max(1.5, s * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // An open line with its tip at x = 0.32, so the arrow points left. The round caps and joins
    // add half the pen width around these points.
    painter.drawPolyline(QPolygonF({QPointF(s * 0.62, s * 0.2), QPointF(s * 0.32, s * 0.5), QPointF(s * 0.62, s * 0.8)}));
    return image;
}

QImage draw_known(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    draw_figure(painter, s, kAccent);
    // Same place and radius as in draw_unknown, so the two icons can be swapped without the badge
    // moving.
    const QPointF centre(s * 0.76, s * 0.74);
    draw_badge_circle(painter, centre, s * 0.17, kGreen);
    QPen tick(kBg, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    // Points are offsets from the badge's centre. With half the pen width the tick reaches about
    // 0.11 of the size sideways, inside the radius of 0.17.
    painter.drawPolyline(QPolygonF({centre + QPointF(-s * 0.08, 0), centre + QPointF(-s * 0.02, s * 0.06),
                                    centre + QPointF(s * 0.08, -s * 0.06)}));
    return image;
}

QImage draw_unknown(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    draw_figure(painter, s, kDim);
    const QPointF centre(s * 0.76, s * 0.74);
    draw_badge_circle(painter, centre, s * 0.17, kBright);
    // The box is the square around the badge circle, twice 0.17 wide, so centring the sign in it
    // centres it on the badge.
    draw_centred_text(painter, QRectF(centre.x() - s * 0.17, centre.y() - s * 0.17, s * 0.34, s * 0.34),
                      QStringLiteral("?"), kBg, s * 0.26);
    return image;
}

QImage draw_help(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kBright, std::max(1.0, s * 0.08)));
    // Inset by 0.1 because half of the 0.08 pen lies outside the ellipse; the ring ends 0.06 from
    // the image's edge.
    painter.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    draw_centred_text(painter, QRectF(0, 0, s, s), QStringLiteral("?"), kBright, s * 0.56);
    return image;
}

QImage draw_community_badge(int width, int height) {
    QImage image = blank(width, height);
    QPainter painter(&image);
    begin(painter);
    const qreal w = width;
    const qreal h = height;
    // Horizontal measures use the height too, so a wider badge gets a longer pill and more room
    // for text while the bubble keeps its shape.
    const QRectF pill(h * 0.04, h * 0.04, w - h * 0.08, h * 0.92);
    painter.setBrush(kCard);
    painter.setPen(QPen(kBorder.lighter(130), std::max(1.0, h * 0.05)));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // A speech bubble with three dots.
    const QRectF bubble(h * 0.3, h * 0.24, h * 0.66, h * 0.44);
    QPainterPath path;
    path.addRoundedRect(bubble, h * 0.12, h * 0.12);
    // The tail starts one pixel above the bubble's lower edge, so the two outlines cross instead
    // of just touching, and simplified() below can merge them into one.
    path.moveTo(bubble.left() + h * 0.14, bubble.bottom() - 1);
    path.lineTo(bubble.left() + h * 0.12, bubble.bottom() + h * 0.16);
    path.lineTo(bubble.left() + h * 0.32, bubble.bottom() - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawPath(path.simplified());
    painter.setBrush(kBg);
    for (int i = 0; i < 3; ++i) {
        // The dots sit at 0.27, 0.50 and 0.73 of the bubble's width, evenly around its middle.
        painter.drawEllipse(QPointF(bubble.left() + bubble.width() * (0.27 + 0.23 * i), bubble.center().y()),
                            h * 0.045, h * 0.045);
    }
    // Starts to the right of the bubble, which ends at 0.96 h, and stops 0.2 h before the right
    // edge. For 200 by 40 that is from 44 to 192; the width has to exceed 1.3 times the height for
    // the text to have any room.
    draw_centred_text(painter, QRectF(h * 1.1, 0, w - h * 1.3, h), QStringLiteral("COMMUNITY"), kBright, h * 0.42);
    return image;
}

QImage draw_high_risk(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    draw_disc(painter, s, kRed);
    QPainterPath triangle;
    triangle.moveTo(s * 0.5, s * 0.22);
    triangle.lineTo(s * 0.78, s * 0.72);
    triangle.lineTo(s * 0.22, s * 0.72);
    triangle.closeSubpath();
    painter.setPen(QPen(kRed, s * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(kAccent);
    painter.drawPath(triangle);
    // The box is centred at 0.54 of the height, below the triangle's middle at 0.47, because the
    // triangle is wide enough for the sign only in its lower part.
    draw_centred_text(painter, QRectF(s * 0.3, s * 0.36, s * 0.4, s * 0.36), QStringLiteral("!"), kBg, s * 0.3);
    return image;
}

QImage draw_rails(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    const QColor teal(79, 209, 217);
    draw_disc(painter, s, teal);
    // Set after the disc, so the rim is not clipped itself. The rails start at 0.95, below the
    // clip circle's edge at 0.92, and so run right up to the rim without painting over it.
    painter.setClipPath([&] {
        QPainterPath clip;
        clip.addEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        return clip;
    }());
    // Two rails meeting at the horizon, with sleepers closing in.
    painter.setPen(QPen(teal, s * 0.04, Qt::SolidLine, Qt::RoundCap));
    const QPointF vanish(s * 0.5, s * 0.3);
    painter.drawLine(QPointF(s * 0.22, s * 0.95), vanish + QPointF(-s * 0.02, 0));
    painter.drawLine(QPointF(s * 0.78, s * 0.95), vanish + QPointF(s * 0.02, 0));
    painter.setPen(QPen(kDim, s * 0.025));
    for (int i = 0; i < 5; ++i) {
        // Perspective by a constant ratio: t is 1, 0.68, 0.46 and so on, and scales both the
        // distance from the horizon and the length. The first sleeper lies at 0.9 with a half
        // length of 0.33, the second at 0.708 with 0.234.
        const qreal t = std::pow(0.68, i);
        const qreal y = vanish.y() + (s * 0.9 - vanish.y()) * t;
        const qreal half = (s * 0.3) * t + s * 0.03;
        painter.drawLine(QPointF(s * 0.5 - half, y), QPointF(s * 0.5 + half, y));
    }
    painter.setClipping(false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    // Painted last to cover the two rail ends, which stop slightly apart at the horizon.
    painter.drawEllipse(vanish, s * 0.05, s * 0.05);
    return image;
}

QImage draw_boss_icon(int size, const QString& initials, const QColor& colour) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    draw_disc(painter, s, colour);
    QPolygonF hexagon;
    for (int i = 0; i < 6; ++i) {
        // The quarter turn back puts the first corner at the top, at (0.5, 0.2), since y grows
        // downwards; without it a corner would point to the right.
        const qreal angle = M_PI / 3.0 * i - M_PI / 2.0;
        hexagon << QPointF(s * 0.5 + s * 0.3 * std::cos(angle), s * 0.5 + s * 0.3 * std::sin(angle));
    }
    painter.setPen(QPen(colour, s * 0.03));
    // One colour in three strengths: full for the outlines, much darker for this fill and lighter
    // for the initials, which keeps them readable whatever colour is passed in.
    painter.setBrush(colour.darker(260));
    painter.drawPolygon(hexagon);
    draw_centred_text(painter, QRectF(0, 0, s, s), initials, colour.lighter(130), s * 0.26);
    return image;
}

QImage draw_no_session(int size) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    // Same disc as the boss icon but with a neutral rim and a dash, so it fits the same place when
    // there is no boss to show.
    draw_disc(painter, s, kBorder);
    painter.setPen(QPen(kDim, s * 0.05, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(s * 0.34, s * 0.5), QPointF(s * 0.66, s * 0.5));
    return image;
}

QImage draw_avatar(int size, const QString& initials, const QColor& colour) {
    QImage image = blank(size, size);
    QPainter painter(&image);
    begin(painter);
    const qreal s = size;
    const QRectF disc(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
    // The bright spot sits up and left of the middle, like light from above. The rim's farthest
    // point is about 0.65 of the size away, inside the radius of 0.7, so the shading still changes
    // at the edge.
    QRadialGradient fill(QPointF(s * 0.4, s * 0.35), s * 0.7);
    fill.setColorAt(0.0, colour.lighter(115));
    fill.setColorAt(1.0, colour.darker(200));
    painter.setBrush(fill);
    painter.setPen(QPen(colour.lighter(140), std::max(1.0, s * 0.03)));
    painter.drawEllipse(disc);
    draw_centred_text(painter, disc, initials, QColor(255, 255, 255, 235), s * 0.42);
    return image;
}

QImage draw_full_body(int width, int height, const QString& initials, const QColor& colour) {
    QImage image = blank(width, height);
    QPainter painter(&image);
    begin(painter);
    const qreal w = width;
    const qreal h = height;
    // Spans the full height, and the one brush serves head and body, so the shading runs through
    // both as a single figure.
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0.0, colour.lighter(120));
    body.setColorAt(1.0, colour.darker(220));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    // Head, torso and legs of a standing figure.
    painter.drawEllipse(QPointF(w * 0.5, h * 0.14), w * 0.13, w * 0.13);
    QPainterPath figure;
    figure.moveTo(w * 0.26, h * 0.3);
    figure.cubicTo(w * 0.4, h * 0.25, w * 0.6, h * 0.25, w * 0.74, h * 0.3);
    figure.lineTo(w * 0.68, h * 0.58);
    figure.lineTo(w * 0.64, h * 0.97);
    figure.lineTo(w * 0.53, h * 0.97);
    // The point between the legs. The outline goes down the right side and up the left, with x
    // values mirrored around 0.5.
    figure.lineTo(w * 0.5, h * 0.62);
    figure.lineTo(w * 0.47, h * 0.97);
    figure.lineTo(w * 0.36, h * 0.97);
    figure.lineTo(w * 0.32, h * 0.58);
    figure.closeSubpath();
    painter.drawPath(figure);
    draw_centred_text(painter, QRectF(0, h * 0.34, w, h * 0.14), initials, QColor(255, 255, 255, 200), w * 0.16);
    return image;
}

QImage draw_hero_background(int width, int height, const QColor& colour) {
    QImage image = blank(width, height);
    QPainter painter(&image);
    begin(painter);
    QLinearGradient fill(0, 0, width, height);
    fill.setColorAt(0.0, kBg);
    fill.setColorAt(0.55, colour.darker(300));
    fill.setColorAt(1.0, colour.darker(160));
    painter.fillRect(image.rect(), fill);
    // The given colour is rebuilt with a low alpha, so the stripes tint the gradient instead of
    // covering it.
    painter.setPen(QPen(QColor(colour.red(), colour.green(), colour.blue(), 60), height * 0.02));
    for (int i = 0; i < 6; ++i) {
        // The stripes start at 0.35 to 0.95 of the width and lean right, so the left third stays
        // plain. Ends beyond the right edge are simply cut off by the image.
        const qreal x = width * (0.35 + 0.12 * i);
        painter.drawLine(QPointF(x, height), QPointF(x + height * 0.6, 0));
    }
    return image;
}

QImage draw_announcement_background(int width, int height) {
    // A new QImage holds undefined pixels. No clearing is needed because the first fillRect covers
    // the whole area with opaque colours; that fill has to stay first and opaque.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    begin(painter);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0.0, QColor(30, 32, 44));
    fill.setColorAt(0.6, QColor(24, 25, 31));
    fill.setColorAt(1.0, QColor(18, 19, 23));
    painter.fillRect(image.rect(), fill);
    QRadialGradient glow(QPointF(width * 0.8, height * 0.12), width * 0.7);
    glow.setColorAt(0.0, QColor(252, 190, 92, 70));
    // Same red, green and blue as the centre with alpha 0, so the glow fades out without shifting
    // towards another colour. Beyond the radius the last stop goes on and leaves the base
    // untouched.
    glow.setColorAt(1.0, QColor(252, 190, 92, 0));
    painter.fillRect(image.rect(), glow);
    painter.setPen(QPen(QColor(252, 190, 92, 28), width * 0.006));
    for (int i = 0; i < 7; ++i) {
        const qreal y = height * (0.08 + 0.05 * i);
        // Ends at 1.05 of the width, past the image, so no line end is visible on the right. Each
        // line rises by a fifth of the height on its way there.
        painter.drawLine(QPointF(width * 0.3, y + height * 0.2), QPointF(width * 1.05, y));
    }
    return image;
}

}  // namespace vyx::assets
