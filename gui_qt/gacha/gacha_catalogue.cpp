/*
 * Loads item and pool tables plus an icon index, and answers questions about single ids from them.
 * gacha_catalogue() reads everything on its first call and keeps it; the lookup functions go
 * through it and share the rule that a digits-only id is a character. Names, colours and pictures
 * each try their sources in a fixed order and fall back to the raw id, a palette colour or the
 * unknown icon. Table keys are lower-cased both when stored and when looked up, and the two sides
 * must stay alike.
 */
#include "gui_qt/gacha/gacha_catalogue.h"

#include "engine/base/paths.h"
#include "engine/combat/characters.h"
#include "engine/json/json_file.h"
#include "engine/settings/i18n.h"
#include "engine/settings/locale_util.h"
#include "engine/settings/settings.h"
#include "gui_qt/menu/gacha_auto_upload.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace vyx {
namespace fs = std::filesystem;

namespace {

// An absent field and one that is not a text both give nullopt.
std::optional<std::string> text_field(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    if (text == nullptr) return std::nullopt;
    return *text;
}

// False when the member is present but not an object.
bool read_entries(const json::Object& top, std::string_view key, GachaEntryTable& out) {
    const json::Value* value = top.find(key);
    // A missing member is no error; its table just stays empty.
    if (value == nullptr) return true;
    const json::Object* object = value->as_object();
    if (object == nullptr) return false;
    for (const auto& [id, entry_value] : *object) {
        const json::Object* entry = entry_value.as_object();
        if (entry == nullptr) continue;
        GachaCatalogueEntry parsed;
        parsed.zh = text_field(*entry, "zh");
        parsed.en = text_field(*entry, "en");
        parsed.icon = text_field(*entry, "icon");
        parsed.rarity = text_field(*entry, "rarity");
        parsed.type = text_field(*entry, "type");
        parsed.featured = text_field(*entry, "featured");
        // Ids that differ only in letter case share one slot, and the one visited later replaces
        // the other.
        out[lower(id)] = std::move(parsed);
    }
    return true;
}

// Elements that are not texts are skipped; only a member that is not an array fails the load. Ids
// are stored as written, since _item_rarity() looks here for digits-only ids alone.
bool read_id_set(const json::Object& top, std::string_view key, std::set<std::string>& out) {
    const json::Value* value = top.find(key);
    if (value == nullptr) return true;
    const json::Array* array = value->as_array();
    if (array == nullptr) return false;
    for (const json::Value& element : *array) {
        if (const std::string* text = element.as_string()) out.insert(*text);
    }
    return true;
}

// Only the text is lower-cased, so the suffix must be given in lower case.
bool ends_with_ci(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && lower(text.substr(text.size() - suffix.size())) == suffix;
}

void scan_folder(const fs::path& folder, const std::string& rarity, GachaIconTable& table) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened adds no icons and leaves the table as it was.
    if (ec) return;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : it) names.push_back(entry.path().filename().string());
    // A fixed order, so which of two names with one key wins does not depend
    // on the file system.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!ends_with_ci(name, ".png")) continue;
        std::string base = name.substr(0, name.size() - 4);
        // "Sword_256.PNG" becomes "Sword_256", then "Sword", and is stored as "sword". With
        // "Sword.png" beside it both get that key; "." sorts before "_", so the _256 picture comes
        // later and wins. The "_256" test is case-sensitive, unlike the one for ".png".
        if (base.size() >= 4 && base.compare(base.size() - 4, 4, "_256") == 0) base.resize(base.size() - 4);
        table[lower(base)] = {folder / name, rarity};
    }
}

}  // namespace

bool is_char_id(std::string_view id) {
    // The empty check is needed because all_of is true for an empty range.
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Changes ASCII letters only, so the result does not depend on the C locale and the bytes of
// multi-byte UTF-8 characters stay intact.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

GachaItemsLoad _load_gacha_items(const fs::path& path) {
    std::optional<json::Value> value = json::read_json_file(path);
    if (!value || !value->is_object()) return {};
    const json::Object& top = *value->as_object();
    GachaItemsLoad load;
    // A failure in any of the four drops the tables already filled, so callers never see half a
    // catalogue.
    if (!read_entries(top, "items", load.items) || !read_entries(top, "pools", load.pools) ||
        !read_id_set(top, "char_rank_a_ids", load.char_rank_a) || !read_id_set(top, "char_rank_s", load.char_rank_s)) {
        return {};
    }
    // Colours are optional: a wrong type here costs only the colours, and _item_color() then uses
    // its fallbacks.
    if (const json::Value* colours = top.find("rarity_colors"); colours != nullptr && colours->is_object()) {
        for (const auto& [rarity, colour] : *colours->as_object()) {
            if (const std::string* text = colour.as_string()) load.rarity_colors[rarity] = *text;
        }
    }
    return load;
}

GachaIconTable _scan_icon_dir(const fs::path& gacha_dir) {
    GachaIconTable table;
    scan_folder(gacha_dir, "A", table);
    // Scanned second, so an icon key present in both folders ends up with rank S.
    scan_folder(gacha_dir / "s_rank", "S", table);
    return table;
}

const GachaCatalogue& gacha_catalogue() {
    // Built once and constant afterwards, which is why item_entry() and _icon_entry() can return
    // pointers into its tables.
    static const GachaCatalogue catalogue = [] {
        GachaCatalogue made;
        made.tables = _load_gacha_items(data_dir() / "gacha_items.json");
        const fs::path assets = assets_dir();
        made.unknown_icon = assets / "item" / "unknown.png";
        made.avatar_dir = assets / "char";
        made.icons = _scan_icon_dir(assets / "item" / "gacha");
        return made;
    }();
    return catalogue;
}

namespace {

const GachaCatalogueEntry* item_entry(std::string_view item_id) {
    const GachaEntryTable& items = gacha_catalogue().tables.items;
    const auto it = items.find(lower(item_id));
    return it != items.end() ? &it->second : nullptr;
}

}  // namespace

const std::pair<fs::path, std::string>* _icon_entry(std::string_view item_id) {
    const GachaCatalogueEntry* entry = item_entry(item_id);
    // The entry's own icon key comes first; without an entry, or with an absent or empty key, the
    // id itself is the key.
    const std::string key = entry != nullptr && entry->icon && !entry->icon->empty() ? *entry->icon : std::string(item_id);
    const GachaIconTable& icons = gacha_catalogue().icons;
    const auto it = icons.find(lower(key));
    return it != icons.end() ? &it->second : nullptr;
}

// A character is looked up in the rank sets only, S before A, so an id listed in both is "S". An
// item takes its entry's rarity and, when that is absent or empty, the rank of the folder its icon
// was found in.
std::optional<std::string> _item_rarity(std::string_view item_id) {
    const GachaItemsLoad& tables = gacha_catalogue().tables;
    if (is_char_id(item_id)) {
        const std::string id(item_id);
        if (tables.char_rank_s.count(id) != 0) return "S";
        if (tables.char_rank_a.count(id) != 0) return "A";
        return std::nullopt;
    }
    if (const GachaCatalogueEntry* entry = item_entry(item_id); entry != nullptr && entry->rarity && !entry->rarity->empty()) {
        return *entry->rarity;
    }
    if (const auto* icon = _icon_entry(item_id)) return icon->second;
    return std::nullopt;
}

bool _is_fashion(std::string_view item_id) {
    if (const GachaCatalogueEntry* entry = item_entry(item_id); entry != nullptr && entry->type == "fashion") return true;
    // The prefix alone is enough, in any letter case: "Fashion_01" counts without an entry in the
    // table.
    return lower(item_id).rfind("fashion_", 0) == 0;
}

QPixmap _item_pixmap(std::string_view item_id, int size) {
    static std::map<std::pair<std::string, int>, QPixmap> cache;
    // The key uses the id as given, so two spellings of one item are cached separately.
    const auto key = std::make_pair(std::string(item_id), size);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    const GachaCatalogue& catalogue = gacha_catalogue();
    fs::path path;
    if (is_char_id(item_id)) {
        const NameTable& avatars = CHAR_NAME_AVATARS();
        const auto it = avatars.find(resolve_char_name(item_id));
        // A character without an avatar name leaves the path empty, which leads to the unknown
        // icon below.
        if (it != avatars.end() && !it->second.empty()) path = catalogue.avatar_dir / it->second;
    } else if (const auto* icon = _icon_entry(item_id)) {
        path = icon->first;
    }
    std::error_code ec;
    // The error_code form reports a file system error as false instead of throwing, so an
    // unreadable path also ends at the unknown icon.
    if (path.empty() || !fs::is_regular_file(path, ec)) path = catalogue.unknown_icon;
    QPixmap result;
    QPixmap loaded(to_qstring(path));
    // The ratio is kept, so the result can be smaller than the square: a 200 x 100 picture at size
    // 50 becomes 50 x 25.
    if (!loaded.isNull()) result = loaded.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cache.emplace(key, result);
    return result;
}

// For "en" an absent or empty English name falls back to zh, and an absent zh to the fallback
// text. The zh_CN text is made from zh by t2s(); other locales get zh unchanged.
std::string _localized(const GachaCatalogueEntry& entry, std::string_view fallback) {
    const std::string zh = entry.zh ? *entry.zh : std::string(fallback);
    const std::string_view locale = get_locale();
    if (locale == "en") return entry.en && !entry.en->empty() ? *entry.en : zh;
    if (locale == "zh_CN") return t2s(zh);
    return zh;
}

std::string display_item_name(std::string_view item_id) {
    if (is_char_id(item_id)) return display_char_name(resolve_char_name(item_id));
    // An entry with no fields at all is treated like a missing one, and the raw id is shown.
    if (const GachaCatalogueEntry* entry = item_entry(item_id); entry != nullptr && !entry->empty()) {
        return _localized(*entry, item_id);
    }
    return std::string(item_id);
}

std::string display_pool_name(std::string_view pool_id) {
    const GachaEntryTable& pools = gacha_catalogue().tables.pools;
    if (const auto it = pools.find(lower(pool_id)); it != pools.end() && !it->second.empty()) {
        return _localized(it->second, pool_id);
    }
    return std::string(pool_id);
}

QColor _item_color(std::string_view item_id, size_t index) {
    const auto& colours = gacha_catalogue().tables.rarity_colors;
    if (const std::optional<std::string> rarity = _item_rarity(item_id)) {
        // A rarity without a colour in the table does not end the search; the character colour and
        // the palette still follow.
        if (const auto it = colours.find(*rarity); it != colours.end()) return QColor(QString::fromStdString(it->second));
    }
    // The length is passed because a string_view does not promise a terminating zero; each palette
    // text is "#" and six digits, so 7. Index 8 gives 8 % 6 = 2, "#a08a6f".
    const QColor palette(QString::fromLatin1(_ITEM_PALETTE[index % 6].data(), 7));
    if (is_char_id(item_id)) {
        const NameTable& char_colours = CHAR_COLORS();
        if (const auto it = char_colours.find(resolve_char_name(item_id)); it != char_colours.end()) {
            return QColor(QString::fromStdString(it->second));
        }
    }
    return palette;
}

std::string _pool_category(std::string_view pool_key) {
    const std::string key = lower(pool_key);
    for (std::string_view prefix : _CHAR_POOL_PREFIXES) {
        // rfind() with position 0 can match only at the start, so a prefix further inside the key
        // does not count.
        if (key.rfind(prefix, 0) == 0) return "char";
    }
    return "weapon";
}

// The menu asks the same before its automatic uploads.
bool load_gacha_consent() { return gacha_upload_consent_given(); }

// Stored as a JSON boolean, the only kind of value that load_gacha_consent() can accept as
// consent.
void save_gacha_consent(bool agreed) { update_setting("gacha_upload_consent", agreed); }

}  // namespace vyx
