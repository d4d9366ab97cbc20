/*
 * Builds the icon list of the gacha catalogue, where an item's lower-case key decides how its
 * picture looks and where it goes. gacha_pictures takes the key from the item's icon text, or else
 * its id, and derives the S-rank flag, shape, colour and path from it. draw_gacha_icon knows
 * nothing of keys: it paints the tile, the shape and, for S rank, the star, in that order, so
 * later layers cover earlier ones. Keys must be lowered before they reach the helpers, which
 * compare them with lower-case text.
 */
#include "tools/asset_gen/asset_drawings_gacha.h"

#include "tools/asset_gen/drawing_basics.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <set>

namespace vyx::assets {
namespace {

// Changes ASCII letters only; other bytes, such as those of accented UTF-8 letters, pass through
// untouched.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Icon keys whose pictures lie in the S-rank folder (their rarity comes from there).
const std::set<std::string> kSRankKeys = {"fork_kite", "fork_ember", "fashion_yunxiao_starlit"};
// Items without a picture of their own.
const std::set<std::string> kNoPicture = {"star_coin"};

// The prefixes are tested before the words inside the key, so a key such as "fork_dice" would
// count as a weapon.
GachaIconKind kind_of(const std::string& key) {
    if (key.rfind("fork_", 0) == 0) return GachaIconKind::weapon;
    if (key.rfind("fashion_", 0) == 0) return GachaIconKind::costume;
    if (key.find("chequer") != std::string::npos || key.find("dice") != std::string::npos) return GachaIconKind::die;
    return GachaIconKind::crystal;
}

QColor colour_of(const std::string& key, bool s_rank) {
    // S rank goes before the metal names, and those before the kind: a silver key gets the silver
    // colour whatever its shape.
    if (s_rank) return QColor(253, 181, 11);
    if (key.find("silver") != std::string::npos) return QColor(190, 196, 210);
    if (key.find("gold") != std::string::npos) return QColor(240, 200, 90);
    switch (kind_of(key)) {
        case GachaIconKind::weapon: return QColor(176, 131, 240);
        case GachaIconKind::costume: return QColor(224, 120, 170);
        case GachaIconKind::die: return QColor(120, 170, 240);
        case GachaIconKind::crystal: return QColor(91, 155, 240);
    }
    return QColor(160, 160, 170);
}

}  // namespace

QImage draw_gacha_icon(int size, GachaIconKind kind, const QColor& colour, bool s_rank) {
    QImage image = blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Tile: dark rounded square, framed gold for S rank, in the colour otherwise.
    p.setPen(QPen(s_rank ? QColor(253, 181, 11) : colour.darker(130), s * 0.05));
    p.setBrush(QColor(34, 36, 44));
    p.drawRoundedRect(QRectF(s * 0.05, s * 0.05, s * 0.9, s * 0.9), s * 0.16, s * 0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    switch (kind) {
        case GachaIconKind::weapon: {
            QPainterPath blade;
            blade.moveTo(s * 0.72, s * 0.18);
            blade.lineTo(s * 0.80, s * 0.26);
            blade.lineTo(s * 0.42, s * 0.64);
            blade.lineTo(s * 0.34, s * 0.56);
            blade.closeSubpath();
            p.drawPath(blade);
            p.setBrush(colour.darker(140));
            p.drawRect(QRectF(s * 0.24, s * 0.60, s * 0.20, s * 0.07));
            // save and restore confine the turn to this one rectangle; without them the S-rank
            // star below would be moved and turned too. Shifting the origin first makes the
            // rectangle turn about its own middle, and 45 degrees lines it up with the blade.
            p.save();
            p.translate(s * 0.30, s * 0.70);
            p.rotate(45);
            p.drawRect(QRectF(-s * 0.04, -s * 0.12, s * 0.08, s * 0.24));
            p.restore();
            break;
        }
        case GachaIconKind::costume: {
            QPainterPath gown;
            gown.moveTo(s * 0.40, s * 0.22);
            gown.lineTo(s * 0.60, s * 0.22);
            gown.lineTo(s * 0.58, s * 0.42);
            gown.lineTo(s * 0.76, s * 0.80);
            gown.lineTo(s * 0.24, s * 0.80);
            gown.lineTo(s * 0.42, s * 0.42);
            gown.closeSubpath();
            p.drawPath(gown);
            p.setBrush(colour.lighter(130));
            p.drawRect(QRectF(s * 0.40, s * 0.40, s * 0.20, s * 0.05));
            break;
        }
        case GachaIconKind::die: {
            p.drawRoundedRect(QRectF(s * 0.24, s * 0.24, s * 0.52, s * 0.52), s * 0.08, s * 0.08);
            // The pips take the tile's dark colour and so look like holes. Their places are
            // fractions, scaled by the size in the loop.
            p.setBrush(QColor(34, 36, 44));
            const qreal r = s * 0.05;
            for (const QPointF& pip : {QPointF(0.36, 0.36), QPointF(0.5, 0.5), QPointF(0.64, 0.64), QPointF(0.64, 0.36),
                                       QPointF(0.36, 0.64)}) {
                p.drawEllipse(QPointF(pip.x() * s, pip.y() * s), r, r);
            }
            break;
        }
        case GachaIconKind::crystal: {
            QPainterPath gem;
            gem.moveTo(s * 0.5, s * 0.18);
            gem.lineTo(s * 0.74, s * 0.42);
            gem.lineTo(s * 0.5, s * 0.82);
            gem.lineTo(s * 0.26, s * 0.42);
            gem.closeSubpath();
            p.drawPath(gem);
            p.setBrush(colour.lighter(140));
            // A lighter sliver right of the middle that shares the gem's top and bottom points, so
            // the two outlines have to change together.
            QPainterPath facet;
            facet.moveTo(s * 0.5, s * 0.18);
            facet.lineTo(s * 0.60, s * 0.42);
            facet.lineTo(s * 0.5, s * 0.82);
            facet.closeSubpath();
            p.drawPath(facet);
            break;
        }
    }
    if (s_rank) {
        // A small star in the corner marks the top rank.
        p.setBrush(QColor(253, 181, 11));
        QPainterPath star;
        const QPointF c(s * 0.80, s * 0.80);
        // Ten points, 36 degrees apart, alternate between the outer and the inner radius. The
        // start at -90 degrees points up because y grows downwards: point 0 lies at (0.80, 0.69)
        // of the size, point 1 at about (0.83, 0.76).
        for (int i = 0; i < 10; ++i) {
            const qreal radius = (i % 2 == 0 ? 0.11 : 0.05) * s;
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            const QPointF point(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
            if (i == 0) star.moveTo(point);
            else star.lineTo(point);
        }
        star.closeSubpath();
        p.drawPath(star);
    }
    return image;
}

std::vector<std::pair<std::string, QImage>> gacha_pictures(const json::Value& gacha_items) {
    std::vector<std::pair<std::string, QImage>> pictures;
    const json::Value* items = gacha_items.find("items");
    if (items == nullptr || !items->is_object()) return pictures;
    std::set<std::string> drawn;
    for (const auto& [id, entry] : *items->as_object()) {
        const json::Value* icon = entry.find("icon");
        const std::string* icon_text = icon != nullptr ? icon->as_string() : nullptr;
        const std::string key = lower(icon_text != nullptr && !icon_text->empty() ? *icon_text : id);
        // The exclusion looks at the id, not the key, and runs first, so an excluded item does not
        // enter its key into the set and another item with the same key is still drawn. Items
        // sharing a key yield one picture.
        if (kNoPicture.count(lower(id)) != 0 || !drawn.insert(key).second) continue;
        const bool s_rank = kSRankKeys.count(key) != 0;
        const std::string folder = s_rank ? "item/gacha/s_rank/" : "item/gacha/";
        // An item with the icon "Fashion_Yunxiao_Starlit" ends up as a gold gown at
        // "item/gacha/s_rank/fashion_yunxiao_starlit.png".
        pictures.emplace_back(folder + key + ".png", draw_gacha_icon(64, kind_of(key), colour_of(key, s_rank), s_rank));
    }
    return pictures;
}

}  // namespace vyx::assets
