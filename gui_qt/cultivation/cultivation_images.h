#pragma once
// The cultivation guide's pictures and shared look: item and material
// icons (searched by file name under the assets' item folder), character
// avatars by codename, and the guide's sizes and colours.
//
// Both caches live for the whole run, misses included, so a picture added
// while the program runs shows after a restart. GUI thread only.
#include "gui_qt/theme/theme.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vyx::cultivation {

// Under the theme's ASSETS_DIR, read on every call like the base directory.
std::filesystem::path ITEM_DIR();  // item and material icons, sub-folders included
std::filesystem::path CHAR_DIR();  // avatars and portraits

inline constexpr QColor _GOLD{252, 212, 92};
inline constexpr int _ITEM_ICON_SIZE = 24;
inline constexpr int _AVATAR_SIZE = 36;
inline constexpr int _AVATAR_NAV_SIZE = 40;

// Bond gift strategy tag -> badge colour.
inline constexpr std::array<std::pair<std::string_view, QColor>, 3> _TAG_COLORS = {{
    {"speed", ACCENT},
    {"balanced", QColor(80, 220, 120)},
    {"cheap", QColor(100, 180, 255)},
}};
// The colour of a tag; nullopt for one the table lacks.
std::optional<QColor> tag_color(std::string_view tag);

// The icon of an item id fitted into size x size, keeping its shape: the
// first "<id>.png" (exact name) found walking ITEM_DIR depth first (the
// folder's own files before its sub-folders, sub-folders in listing order),
// else ITEM_DIR/unknown.png; a null icon when neither loads. Cached by
// (id, size).
QIcon _get_item_icon(const std::string& mat_id, int size = _ITEM_ICON_SIZE);

// The avatar of a codename (the theme's CHAR_AVATARS file in CHAR_DIR)
// scaled to exactly size x size; nullopt when there is none or it does not
// load. Cached by (codename, size).
std::optional<QPixmap> _get_avatar_pixmap(const std::string& codename, int size = _AVATAR_SIZE);

// Forgets both caches (tests that change the assets between cases).
void _clear_image_caches();

}  // namespace vyx::cultivation
