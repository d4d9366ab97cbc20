#pragma once
// The gacha item catalogue: names, rarities, costume flags and icons of the
// raw ids that gacha records carry, from data/gacha_items.json and the icon
// folders assets/item/gacha (A rank) and assets/item/gacha/s_rank (S rank),
// and the window's small helpers over it: display names, row colours, the
// pool category and the upload consent.
//
// An id that is not empty and made only of the digits 0-9 is a character;
// every other id is an item. Item ids and pool keys are looked up lower-cased.
// The program's catalogue is read once, at first use, and never reloaded.
// GUI thread only (pixmaps; the picture cache has no lock).
#include <QColor>
#include <QPixmap>
#include <QString>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/gacha/gacha_stats.h"

namespace vyx {

// An entry of "items" or "pools"; absent fields stay nullopt.
struct GachaCatalogueEntry {
    std::optional<std::string> zh;
    std::optional<std::string> en;
    std::optional<std::string> icon;      // items: icon key to use instead of the id
    std::optional<std::string> rarity;    // items: "S", "A", "B"...
    std::optional<std::string> type;      // items: "fashion" marks a costume
    std::optional<std::string> featured;  // pools: the featured item id
    bool empty() const { return !zh && !en && !icon && !rarity && !type && !featured; }
};

using GachaEntryTable = std::unordered_map<std::string, GachaCatalogueEntry>;

// The five tables of gacha_items.json; all empty for a missing or broken file.
struct GachaItemsLoad {
    GachaEntryTable items;  // lower-cased id -> entry
    GachaEntryTable pools;  // lower-cased pool key -> entry
    std::set<std::string> char_rank_a;
    std::set<std::string> char_rank_s;
    std::unordered_map<std::string, std::string> rarity_colors;  // keys as stored
};

// Icon key (lower-cased file name without ".png" and one trailing "_256") ->
// (full path, rarity "A" or "S").
using GachaIconTable = std::unordered_map<std::string, std::pair<std::filesystem::path, std::string>>;

// Reads one catalogue file. Never fails; a file that is not valid JSON, not
// an object, whose items or pools is not an object, or whose rank lists are
// not arrays of texts gives five empty tables, silently. Entries that are not
// objects and fields that are not texts are skipped.
GachaItemsLoad _load_gacha_items(const std::filesystem::path& path);
// Lists gacha_dir (rarity "A"), then gacha_dir/s_rank (rarity "S"), not
// recursively, in name order; a later name with the same key wins.
GachaIconTable _scan_icon_dir(const std::filesystem::path& gacha_dir);

// The program's catalogue over data_dir() and assets_dir(), read at first use.
struct GachaCatalogue {
    GachaItemsLoad tables;
    GachaIconTable icons;
    std::filesystem::path unknown_icon;  // assets/item/unknown.png
    std::filesystem::path avatar_dir;    // assets/char
};
const GachaCatalogue& gacha_catalogue();

inline constexpr std::string_view _ITEM_PALETTE[] = {"#8a93a6", "#6f9d8a", "#a08a6f",
                                                     "#7e8ab0", "#9d6f8a", "#6f8a9d"};
inline constexpr std::string_view _CHAR_POOL_PREFIXES[] = {"cardpool_"};

bool is_char_id(std::string_view id);
std::string lower(std::string_view text);

// (icon path, rarity) of a non-character item, or nullopt.
const std::pair<std::filesystem::path, std::string>* _icon_entry(std::string_view item_id);
// "S", "A", the entry's own rarity text, or nullopt.
std::optional<std::string> _item_rarity(std::string_view item_id);
bool _is_fashion(std::string_view item_id);
// The item's icon (a character's avatar) fitted into size x size, the
// unknown icon for a missing file, a null pixmap when nothing loads. Cached
// per (id as given, size) for the whole run, misses included.
QPixmap _item_pixmap(std::string_view item_id, int size);
// The entry's name in the current locale (fallback when it has no zh).
std::string _localized(const GachaCatalogueEntry& entry, std::string_view fallback);

std::string display_item_name(std::string_view item_id);
std::string display_pool_name(std::string_view pool_id);
// The rarity's colour, else a character's theme colour, else the palette
// colour at index mod 6.
QColor _item_color(std::string_view item_id, size_t index);
// "char" when the lower-cased key starts with "cardpool_", else "weapon".
std::string _pool_category(std::string_view pool_key);

// Consent is given only when the setting gacha_upload_consent holds the JSON
// value true (a text such as "false" is no consent).
bool load_gacha_consent();
void save_gacha_consent(bool agreed);

}  // namespace vyx
