// vyx-asset-gen ASSETS_DIR DATA_DIR: draws every picture the program names
// into ASSETS_DIR, from the character and session-marker tables of DATA_DIR
// (avatars and pictures for each character, an icon for each session icon
// the markers name). Run by the build; needs no display.
// The cultivation guide's material, gift and boss icons come from its data file.
#include "tools/asset_gen/asset_drawings.h"
#include "tools/asset_gen/asset_drawings_cultivation.h"
#include "tools/asset_gen/asset_drawings_gacha.h"
#include "tools/asset_gen/overlay_drawings.h"

#include "engine/base/file_io.h"
#include "engine/json/json.h"
#include "engine/json/json_file.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace {

using namespace vyx;
namespace fs = std::filesystem;

// A failed save is reported and counted but does not end the run, so one bad name in a data file
// costs one picture. main turns a nonzero failed count into the exit status.
struct Writer {
    fs::path root;
    int written = 0;
    int failed = 0;

    // A relative name from a data file, kept inside root.
    std::optional<fs::path> inside(const std::string& relative) const {
        // Normalising first folds inner ".." parts, so checking the first component is enough:
        // "mob/../../x.png" becomes "../x.png" and is refused, while "mob/../x.png" becomes
        // "x.png" and stays in root. This works on the text alone and does not look at the disk.
        const fs::path path = fs::path(relative).lexically_normal();
        if (relative.empty() || path.is_absolute() || path.empty() || *path.begin() == "..") return std::nullopt;
        return root / path;
    }

    // The picture is encoded in memory before the disk is touched, so an encoding error leaves an
    // existing file as it was. The format argument decides the encoding; the extension in the name
    // is not looked at.
    void save(const std::string& relative, const QImage& image, const char* format = "png") {
        const auto target = inside(relative);
        if (!target) {
            std::fprintf(stderr, "[asset-gen] skipped a name outside the assets folder: %s\n", relative.c_str());
            ++failed;
            return;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (!writer.write(image)) {
            std::fprintf(stderr, "[asset-gen] cannot encode %s: %s\n", relative.c_str(),
                         writer.errorString().toUtf8().constData());
            ++failed;
            return;
        }
        std::error_code ec;
        // The error_code overload does not throw when the folder cannot be made; whether the save
        // worked is judged by the write result below.
        fs::create_directories(target->parent_path(), ec);
        // The length is passed explicitly because encoded pictures can contain zero bytes.
        const WriteResult result = write_file_atomic(*target, std::string_view(bytes.constData(), bytes.size()));
        if (!result.ok) {
            std::fprintf(stderr, "[asset-gen] %s\n", result.error.c_str());
            ++failed;
            return;
        }
        ++written;
    }
};

// Only an invalid file is reported here. Any other empty result passes without a message, and main
// then skips the pictures that depend on that table.
std::optional<json::Value> read_json(const fs::path& path) {
    json::DataFile file = json::read_data_file(path);
    if (file.status == json::DataFile::Status::invalid) {
        std::fprintf(stderr, "[asset-gen] %s: %s\n", path.string().c_str(), file.error.c_str());
    }
    return std::move(file.value);
}

// A missing key and a value that is not a string both give an empty string, which the callers read
// as "not given".
std::string text_of(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    return text != nullptr ? *text : std::string();
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// The names high_risk.png and Beyond_the_Rails.png are repeated in draw_session_icons, which must
// not draw over these two pictures; change both places together.
void draw_fixed(Writer& out) {
    const QImage emblem = assets::draw_emblem(256);
    out.save("UI_icon_noitems.png", emblem);
    out.save("app_icon.ico", assets::draw_emblem(64), "ico");
    out.save("arrow.png", assets::draw_arrow(32));
    out.save("known.png", assets::draw_known(64));
    out.save("unknown.png", assets::draw_unknown(64));
    out.save("tooltip.png", assets::draw_help(64));
    // The header shows it at 80 x 16.
    out.save("Discord-Logo-Blurple.png", assets::draw_community_badge(400, 80));
    out.save("mob/high_risk.png", assets::draw_high_risk(128));
    out.save("mob/Beyond_the_Rails.png", assets::draw_rails(128));
    out.save("mob/none_256.png", assets::draw_no_session(256));
    out.save("announcement_bg_01.png", assets::draw_announcement_background(880, 1240));
    for (const assets::NamedPicture& picture : assets::overlay_pictures()) out.save(picture.name, picture.image);
}

// Works in two steps: the characters section fills by_name and saves the avatars, then full_body
// and hero_bg look their names up in that map. A section that is absent or not an object is
// skipped.
void draw_characters(Writer& out, const json::Value& file) {
    // Character name -> (initials, colour), for the pictures keyed by name.
    std::map<std::string, std::pair<QString, QColor>> by_name;
    if (const json::Value* characters = file.find("characters"); characters != nullptr && characters->is_object()) {
        for (const auto& [id, entry] : *characters->as_object()) {
            QColor colour(q(text_of(entry, "color")));
            if (!colour.isValid()) colour = QColor(204, 204, 204);
            const std::string name_en = text_of(entry, "name_en");
            const std::string name_zh = text_of(entry, "name_zh");
            const QString initials = assets::initials_of(q(!name_en.empty() ? name_en : name_zh));
            // Both names lead to the same look, so the picture tables may be keyed by either one.
            // A later character with the same name replaces the earlier entry.
            if (!name_zh.empty()) by_name[name_zh] = {initials, colour};
            if (!name_en.empty()) by_name[name_en] = {initials, colour};
            const std::string avatar = text_of(entry, "avatar");
            if (!avatar.empty()) out.save("char/" + avatar, assets::draw_avatar(128, initials, colour));
        }
    }
    // A name that no character carries still gets a picture: its own initials on the same grey as
    // a character without a valid colour.
    const auto look = [&](const std::string& name) {
        const auto it = by_name.find(name);
        return it != by_name.end() ? it->second : std::make_pair(assets::initials_of(q(name)), QColor(204, 204, 204));
    };
    if (const json::Value* full_body = file.find("full_body"); full_body != nullptr && full_body->is_object()) {
        for (const auto& [name, picture] : *full_body->as_object()) {
            if (const std::string* file_name = picture.as_string()) {
                const auto [initials, colour] = look(name);
                out.save("char/full_body/" + *file_name, assets::draw_full_body(300, 600, initials, colour));
            }
        }
    }
    if (const json::Value* hero_bg = file.find("hero_bg"); hero_bg != nullptr && hero_bg->is_object()) {
        for (const auto& [name, picture] : *hero_bg->as_object()) {
            if (const std::string* path = picture.as_string()) {
                out.save("char/" + *path, assets::draw_hero_background(960, 360, look(name).second));
            }
        }
    }
}

void draw_session_icons(Writer& out, const json::Value& markers) {
    // Seeded with the names draw_fixed has already saved, so a marker that uses one of them keeps
    // its special picture instead of a generic boss icon.
    std::set<std::string> drawn = {"high_risk.png", "Beyond_the_Rails.png"};
    const auto draw = [&](const json::Value& record) {
        const std::string icon = text_of(record, "icon");
        // insert reports false for a name seen before, so an icon shared by several records is
        // drawn once, with the letters of the first record that names it.
        if (icon.empty() || !drawn.insert(icon).second) return;
        const std::string name = text_of(record, "name_en");
        // The colour comes from the icon's file name, not from the label, so rewording name_en
        // changes the letters but leaves the colour alone.
        out.save("mob/" + icon, assets::draw_boss_icon(128, assets::initials_of(q(name.empty() ? icon : name)),
                                                       assets::colour_for(q(icon))));
    };
    for (std::string_view section : {"advvision", "weekly", "anomaly_hunt"}) {
        const json::Value* records = markers.find(section);
        if (records == nullptr || !records->is_array()) continue;
        for (const json::Value& record : *records->as_array()) draw(record);
    }
    if (const json::Value* routes = markers.find("abyss_routes"); routes != nullptr && routes->is_object()) {
        for (const auto& [route, record] : *routes->as_object()) draw(record);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vyx-asset-gen ASSETS_DIR DATA_DIR\n");
        return 2;
    }
    // Has to happen before QGuiApplication is constructed, because that is when Qt picks its
    // platform plugin. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    Writer out{fs::absolute(argv[1])};
    const fs::path data = argv[2];
    draw_fixed(out);
    if (auto characters = read_json(data / "characters.json")) draw_characters(out, *characters);
    if (auto markers = read_json(data / "session_markers.json")) draw_session_icons(out, *markers);
    if (auto cultivation = read_json(data / "cultivation.json")) {
        for (const auto& [name, image] : assets::cultivation_pictures(*cultivation)) out.save(name, image);
    }
    if (auto gacha_items = read_json(data / "gacha_items.json")) {
        for (const auto& [name, image] : assets::gacha_pictures(*gacha_items)) out.save(name, image);
    }

    std::printf("[asset-gen] %d pictures in %s\n", out.written, out.root.string().c_str());
    // One failed save is enough for status 1, even though the other pictures were written; 2 is
    // kept for wrong usage.
    return out.failed == 0 ? 0 : 1;
}
