#pragma once
// Our own pictures for the gacha window: one icon per item of
// data/gacha_items.json, under assets/item/gacha (A rank) or its s_rank
// folder (S rank), drawn by the kind its id names: a blade for weapons
// (fork_), a gown for costumes (Fashion_), a die for dice tickets
// (chequer), a crystal for the rest.
#include <QColor>
#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "engine/json/json.h"

namespace vyx::assets {

enum class GachaIconKind { weapon = 1, costume, die, crystal };

QImage draw_gacha_icon(int size, GachaIconKind kind, const QColor& colour, bool s_rank);

// (path under the assets folder, image) for every item of the catalogue
// that names or is an icon key; "Star_coin" is left without one on purpose
// (the window shows the unknown icon for it).
std::vector<std::pair<std::string, QImage>> gacha_pictures(const json::Value& gacha_items);

}  // namespace vyx::assets
