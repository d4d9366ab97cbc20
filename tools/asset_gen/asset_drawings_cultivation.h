#pragma once
// Our own pictures for the cultivation guide: material and gift icons under
// assets/item, boss icons under assets/mob, all named by
// data/cultivation.json. Each drawing is a transparent ARGB image.
#include <QColor>
#include <QImage>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "engine/json/json.h"

namespace vyx::assets {

enum class MaterialKind { monster_drop = 1, skill_book, boss_drop, other };

// A material tile: a dark rounded square framed in its tier's colour (tier
// 1 green, 2 blue, 3 purple, 0 neutral), the kind's shape in colour and one
// pip per tier.
QImage draw_material_icon(int size, MaterialKind kind, const QColor& colour, int tier);
// A wrapped gift box in colour.
QImage draw_gift_icon(int size, const QColor& colour);
// The grey tile with a question mark shown for an id without a picture.
QImage draw_item_unknown(int size);

// The kind and tier read from a material id ("OrdinaryMon_X_lv2" -> a
// monster drop of tier 2; no "_lvN" suffix -> tier 0).
MaterialKind material_kind_of(const std::string& id);
int material_tier_of(const std::string& id);

// Every picture the guide's data names, as (path under the assets folder,
// image): "item/unknown.png", "item/<id>.png" for each material,
// "item/gift/<id>.png" for each bond gift, "mob/<file>" for each boss icon.
std::vector<std::pair<std::string, QImage>> cultivation_pictures(const json::Value& cultivation);

}  // namespace vyx::assets
