/*
 * Turns item ids and character codenames into ready-scaled pictures and goes to the disk once per
 * (name, size) pair. Both lookups take the same path: return the cached entry when the pair is
 * known, otherwise resolve a file, load and scale it, and store the outcome even when it is a
 * failure. The two caches are function-local statics, created on first use and emptied together by
 * _clear_image_caches.
 */
#include "gui_qt/cultivation/cultivation_images.h"

#include "gui_qt/theme/display_tables.h"

#include <QImage>

#include <map>
#include <system_error>

namespace vyx::cultivation {

namespace {

namespace fs = std::filesystem;

std::map<std::pair<std::string, int>, QIcon>& item_icon_cache() {
    static std::map<std::pair<std::string, int>, QIcon> cache;
    return cache;
}

// The optional is part of the cached value: an entry holding nullopt means the avatar was looked
// for and not found, while a missing entry means it was not tried yet.
std::map<std::pair<std::string, int>, std::optional<QPixmap>>& avatar_cache() {
    static std::map<std::pair<std::string, int>, std::optional<QPixmap>> cache;
    return cache;
}

// Names are compared as listed, so an id never reaches outside the folder
// and letter case counts. Symbolic links to folders are not followed (no
// loops).
std::optional<fs::path> find_file(const fs::path& folder, const std::string& file_name) {
    std::error_code ec;
    std::vector<fs::path> sub_folders;
    // A missing or unreadable folder sets ec, which ends the loop instead of throwing, so such a
    // folder counts as empty.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        if (entry.is_directory(kind)) {
            // is_directory follows links, so a link to a folder lands in this branch and is
            // dropped here: it is neither searched nor compared as a file.
            if (!entry.is_symlink(kind)) sub_folders.push_back(entry.path());
        } else if (entry.path().filename() == file_name) {
            return entry.path();
        }
    }
    for (const fs::path& sub_folder : sub_folders) {
        if (auto found = find_file(sub_folder, file_name)) return found;
    }
    return std::nullopt;
}

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

fs::path ITEM_DIR() { return ASSETS_DIR() / "item"; }
fs::path CHAR_DIR() { return ASSETS_DIR() / "char"; }

std::optional<QColor> tag_color(std::string_view tag) {
    for (const auto& [name, colour] : _TAG_COLORS) {
        if (name == tag) return colour;
    }
    return std::nullopt;
}

QIcon _get_item_icon(const std::string& mat_id, int size) {
    auto& cache = item_icon_cache();
    const auto key = std::make_pair(mat_id, size);
    if (const auto cached = cache.find(key); cached != cache.end()) return cached->second;
    // The fallback picture is cached under the requested id, so an unknown id walks the folder
    // tree once per size.
    const fs::path path = find_file(ITEM_DIR(), mat_id + ".png").value_or(ITEM_DIR() / "unknown.png");
    QIcon icon;
    const QImage image(to_qstring(path));
    if (!image.isNull()) {
        // The size is a bounding box: a 96 x 48 image asked for at 24 becomes 24 x 12.
        icon = QIcon(QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    cache.emplace(key, icon);
    return icon;
}

std::optional<QPixmap> _get_avatar_pixmap(const std::string& codename, int size) {
    auto& cache = avatar_cache();
    const auto key = std::make_pair(codename, size);
    if (const auto cached = cache.find(key); cached != cache.end()) return cached->second;
    std::optional<QPixmap> avatar;
    const NameTable& avatars = CHAR_AVATARS();
    // An empty file name has to be ruled out here: joined to CHAR_DIR it would name the folder
    // itself, which passes the existence test.
    if (const auto entry = avatars.find(codename); entry != avatars.end() && !entry->second.empty()) {
        const fs::path path = CHAR_DIR() / entry->second;
        if (file_exists(path)) {
            const QPixmap pixmap(to_qstring(path));
            if (!pixmap.isNull()) {
                avatar = pixmap.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        }
    }
    cache.emplace(key, avatar);
    return avatar;
}

// Pictures already handed out stay valid, since QIcon and QPixmap are shared values and not
// references into the maps.
void _clear_image_caches() {
    item_icon_cache().clear();
    avatar_cache().clear();
}

}  // namespace vyx::cultivation
