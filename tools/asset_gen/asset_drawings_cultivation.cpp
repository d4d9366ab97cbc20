/*
 * Paints the material, gift and placeholder icons of the cultivation guide and pairs them with
 * their paths. cultivation_pictures walks the guide's JSON and ties the rest together: string
 * tests turn a material id into a kind, a tier and a colour, and draw_material_icon layers tile,
 * shape and pips from those three values. Shapes are laid out as fractions of the icon size, so
 * one set of numbers serves any size. The painting helpers set their own pen and brush, so they
 * can follow one another on a shared painter. The images are only returned in memory, not saved.
 */
#include "tools/asset_gen/asset_drawings_cultivation.h"

#include "tools/asset_gen/asset_drawings.h"
#include "tools/asset_gen/drawing_basics.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <set>

namespace vyx::assets {
namespace {

const QColor kTile(30, 31, 37);
const QColor kNeutral(110, 112, 122);

// The assets:: prefix is needed: in this unnamed namespace a plain blank(size, size) would find
// only this one-argument overload and not compile.
QImage blank(int size) {
    return assets::blank(size, size);
}

void begin(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

// Tiers outside 1 to 3 share the neutral grey: 0 for an id without a tier, but also 4 and 5, which
// material_tier_of can return.
QColor tier_colour(int tier) {
    switch (tier) {
        case 1: return QColor(100, 200, 120);
        case 2: return QColor(90, 160, 255);
        case 3: return QColor(185, 115, 245);
        default: return kNeutral;
    }
}

void draw_tile(QPainter& painter, qreal size, const QColor& frame) {
    // The margin leaves room for the frame, since a pen is centred on the outline: at size 128 the
    // tile starts at 6.4 and the 5.76 wide pen reaches out to about 3.5.
    const QRectF tile(size * 0.05, size * 0.05, size * 0.9, size * 0.9);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0.0, kTile.lighter(135));
    fill.setColorAt(1.0, kTile);
    painter.setBrush(fill);
    painter.setPen(QPen(frame, std::max(1.0, size * 0.045)));
    painter.drawRoundedRect(tile, size * 0.16, size * 0.16);
}

// A cluster of three crystal shards.
void draw_shards(QPainter& painter, qreal size, const QColor& colour) {
    const auto shard = [&](qreal cx, qreal base, qreal height, qreal width, const QColor& fill) {
        QPolygonF shape;
        shape << QPointF(cx, base - height) << QPointF(cx + width / 2, base - height * 0.7)
              << QPointF(cx + width / 2, base) << QPointF(cx - width / 2, base)
              << QPointF(cx - width / 2, base - height * 0.7);
        painter.setBrush(fill);
        painter.setPen(QPen(fill.darker(160), std::max(1.0, size * 0.02)));
        painter.drawPolygon(shape);
    };
    // The side shards come first because the middle one overlaps both (it starts at 0.39 of the
    // width, the left one ends at 0.43) and has to lie on top.
    shard(size * 0.34, size * 0.74, size * 0.36, size * 0.18, colour.darker(125));
    shard(size * 0.66, size * 0.74, size * 0.32, size * 0.17, colour.darker(110));
    shard(size * 0.5, size * 0.76, size * 0.52, size * 0.22, colour);
}

// A closed book with a bookmark.
void draw_book(QPainter& painter, qreal size, const QColor& colour) {
    const QRectF cover(size * 0.28, size * 0.2, size * 0.44, size * 0.56);
    painter.setPen(QPen(colour.darker(170), std::max(1.0, size * 0.02)));
    painter.setBrush(colour);
    painter.drawRoundedRect(cover, size * 0.04, size * 0.04);
    painter.setBrush(QColor(235, 230, 215));
    painter.drawRect(QRectF(size * 0.3, size * 0.7, size * 0.4, size * 0.05));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.lighter(150));
    painter.drawRect(QRectF(size * 0.36, size * 0.28, size * 0.28, size * 0.05));
    // Painted last because it crosses the light band. Its middle point at 0.36 lies above the
    // corners at 0.4, which cuts the notch into the lower end.
    QPolygonF mark;
    mark << QPointF(size * 0.58, size * 0.2) << QPointF(size * 0.66, size * 0.2) << QPointF(size * 0.66, size * 0.4)
         << QPointF(size * 0.62, size * 0.36) << QPointF(size * 0.58, size * 0.4);
    painter.setBrush(QColor(220, 70, 70));
    painter.drawPolygon(mark);
}

// A cut gem with a spark.
void draw_gem(QPainter& painter, qreal size, const QColor& colour) {
    QPolygonF gem;
    gem << QPointF(size * 0.3, size * 0.38) << QPointF(size * 0.4, size * 0.24) << QPointF(size * 0.6, size * 0.24)
        << QPointF(size * 0.7, size * 0.38) << QPointF(size * 0.5, size * 0.76);
    painter.setPen(QPen(colour.darker(170), std::max(1.0, size * 0.02)));
    painter.setBrush(colour);
    painter.drawPolygon(gem);
    painter.setPen(QPen(colour.lighter(150), std::max(1.0, size * 0.015)));
    painter.drawLine(QPointF(size * 0.3, size * 0.38), QPointF(size * 0.7, size * 0.38));
    painter.drawLine(QPointF(size * 0.45, size * 0.38), QPointF(size * 0.5, size * 0.76));
    painter.drawLine(QPointF(size * 0.55, size * 0.38), QPointF(size * 0.5, size * 0.76));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 250, 230));
    painter.drawEllipse(QPointF(size * 0.72, size * 0.24), size * 0.04, size * 0.04);
}

void draw_orb(QPainter& painter, qreal size, const QColor& colour) {
    // The gradient's centre lies up and left of the circle's own, which puts the highlight on that
    // side; past the gradient's radius the dark end colour continues to the rim.
    QRadialGradient fill(QPointF(size * 0.44, size * 0.42), size * 0.26);
    fill.setColorAt(0.0, colour.lighter(160));
    fill.setColorAt(1.0, colour.darker(130));
    painter.setPen(QPen(colour.darker(170), std::max(1.0, size * 0.02)));
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(size * 0.5, size * 0.48), size * 0.24, size * 0.24);
}

void draw_pips(QPainter& painter, qreal size, int tier, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal radius = size * 0.035;
    const qreal step = radius * 3;
    // Half the row's length is taken off the middle, so the row stays centred for any count: at
    // size 128 and tier 3 the step is 13.44 and the pips sit at 50.56, 64 and 77.44.
    const qreal first = size * 0.5 - step * (tier - 1) / 2.0;
    for (int i = 0; i < tier; ++i) painter.drawEllipse(QPointF(first + i * step, size * 0.85), radius, radius);
}

// A missing key and a value that is not a string both give an empty text, so the caller needs just
// one test.
std::string text_of(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    return text != nullptr ? *text : std::string();
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// The id without its "_lvN" tier, for a colour shared by the tiers.
std::string base_of(const std::string& id) {
    // Cuts at the last "_lv" whatever follows it: "OrdinaryMon_X_lv1" and "OrdinaryMon_X_lv2" both
    // give "OrdinaryMon_X".
    const size_t cut = id.rfind("_lv");
    return cut == std::string::npos ? id : id.substr(0, cut);
}

}  // namespace

// The tests are case-sensitive and the first match wins. The first two look anywhere in the id,
// the boss ones only at its start.
MaterialKind material_kind_of(const std::string& id) {
    if (id.find("OrdinaryMon") != std::string::npos) return MaterialKind::monster_drop;
    if (id.find("SkillUp") != std::string::npos) return MaterialKind::skill_book;
    if (id.starts_with("Worldboss") || id.starts_with("weeklyclone")) return MaterialKind::boss_drop;
    return MaterialKind::other;
}

int material_tier_of(const std::string& id) {
    const size_t cut = id.rfind("_lv");
    if (cut == std::string::npos || cut + 3 >= id.size()) return 0;
    int tier = 0;
    for (size_t i = cut + 3; i < id.size(); ++i) {
        // One character that is not a digit makes the whole tier 0. The test on tier runs before
        // the multiplication, so the number stays below 100 and cannot overflow: "_lv12" reads as
        // 12 and is capped to 5 below, while "_lv123" stops at its third digit and gives 0.
        if (id[i] < '0' || id[i] > '9' || tier > 9) return 0;
        tier = tier * 10 + (id[i] - '0');
    }
    return std::min(tier, 5);
}

QImage draw_material_icon(int size, MaterialKind kind, const QColor& colour, int tier) {
    QImage image = blank(size);
    QPainter painter(&image);
    begin(painter);
    // Boss drops take a gold frame whatever their tier; the pips reuse the frame's colour, so the
    // two change together.
    const QColor frame = kind == MaterialKind::boss_drop ? QColor(252, 190, 92) : tier_colour(tier);
    draw_tile(painter, size, frame);
    switch (kind) {
        case MaterialKind::monster_drop: draw_shards(painter, size, colour); break;
        case MaterialKind::skill_book: draw_book(painter, size, colour); break;
        case MaterialKind::boss_drop: draw_gem(painter, size, colour); break;
        case MaterialKind::other: draw_orb(painter, size, colour); break;
    }
    // The tier is used as given here; the limit of five pips comes from material_tier_of, not from
    // this function.
    if (tier > 0) draw_pips(painter, size, tier, frame);
    return image;
}

QImage draw_gift_icon(int size, const QColor& colour) {
    QImage image = blank(size);
    QPainter painter(&image);
    begin(painter);
    draw_tile(painter, size, QColor(240, 150, 190));
    const QRectF box(size * 0.26, size * 0.42, size * 0.48, size * 0.36);
    // The lid reaches 0.02 below the top of the box and is painted after it, so no gap shows
    // between them.
    const QRectF lid(size * 0.22, size * 0.32, size * 0.56, size * 0.12);
    painter.setPen(QPen(colour.darker(170), std::max(1.0, size * 0.02)));
    painter.setBrush(colour);
    painter.drawRect(box);
    painter.setBrush(colour.lighter(115));
    painter.drawRect(lid);
    const QColor ribbon(252, 212, 92);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ribbon);
    painter.drawRect(QRectF(size * 0.46, size * 0.32, size * 0.08, size * 0.46));
    painter.setPen(QPen(ribbon, std::max(1.0, size * 0.04)));
    painter.setBrush(Qt::NoBrush);
    // The loops are outlines resting on the lid: centre 0.27 plus half height 0.05 gives its top
    // edge at 0.32.
    painter.drawEllipse(QPointF(size * 0.42, size * 0.27), size * 0.07, size * 0.05);
    painter.drawEllipse(QPointF(size * 0.58, size * 0.27), size * 0.07, size * 0.05);
    return image;
}

QImage draw_item_unknown(int size) {
    QImage image = blank(size);
    QPainter painter(&image);
    begin(painter);
    draw_tile(painter, size, kNeutral);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Qt accepts only pixel sizes above zero; at size 1 the half would be cut to 0, hence the
    // floor.
    font.setPixelSize(std::max(1, static_cast<int>(size * 0.5)));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(kNeutral.lighter(140));
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

std::vector<std::pair<std::string, QImage>> cultivation_pictures(const json::Value& cultivation) {
    constexpr int kSize = 128;
    std::vector<std::pair<std::string, QImage>> pictures;
    pictures.emplace_back("item/unknown.png", draw_item_unknown(kSize));
    if (const json::Value* materials = cultivation.find("materials"); materials != nullptr && materials->is_object()) {
        for (const auto& [id, names] : *materials->as_object()) {
            pictures.emplace_back("item/" + id + ".png",
                                  draw_material_icon(kSize, material_kind_of(id), colour_for(q(base_of(id))),
                                                     material_tier_of(id)));
        }
    }
    // Characters can share a gift and the path depends on the item id alone, so the set keeps a
    // path from being listed twice.
    std::set<std::string> gifts;
    if (const json::Value* characters = cultivation.find("characters");
        characters != nullptr && characters->is_object()) {
        for (const auto& [cid, record] : *characters->as_object()) {
            const json::Value* list = record.find("bond_top3");
            if (list == nullptr || !list->is_array()) continue;
            for (const json::Value& gift : *list->as_array()) {
                const std::string item = text_of(gift, "item_id");
                if (!item.empty() && gifts.insert(item).second) {
                    pictures.emplace_back("item/gift/" + item + ".png", draw_gift_icon(kSize, colour_for(q(item))));
                }
            }
        }
    }
    if (const json::Value* bosses = cultivation.find("boss_icons"); bosses != nullptr && bosses->is_object()) {
        std::set<std::string> drawn;
        for (const auto& [id, file] : *bosses->as_object()) {
            const std::string* name = file.as_string();
            // Several entries may name one file; insert reports false for a name already drawn.
            // Values that are empty or not text never reach the set.
            if (name == nullptr || name->empty() || !drawn.insert(*name).second) continue;
            // "boss_thunder_wyrm.png" -> "thunder wyrm" -> "TW".
            QString words = q(*name).section(QLatin1Char('.'), 0, 0);
            if (words.startsWith(QStringLiteral("boss_"))) words = words.mid(5);
            words.replace(QLatin1Char('_'), QLatin1Char(' '));
            // The path keeps the file name unchanged; only the initials and the colour come from
            // the trimmed words.
            pictures.emplace_back("mob/" + *name, draw_boss_icon(kSize, initials_of(words), colour_for(words)));
        }
    }
    return pictures;
}

}  // namespace vyx::assets
