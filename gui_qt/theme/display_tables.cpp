/*
 * Reads two JSON files into a DisplayTables and answers look-ups from it. load_display_tables runs
 * both loaders, which gather their problem lines in one list that is printed at the end.
 * display_tables keeps the program-wide set in a function static, so the files are read at the
 * first look-up. The look-ups ending in _in work on the tables they are given, and their plain
 * counterparts pass the shared set. A failed look-up gives a default colour or the handle text,
 * not an error.
 */
#include "gui_qt/theme/display_tables.h"

#include "engine/base/console.h"
#include "engine/base/paths.h"
#include "engine/json/json_file.h"
#include "engine/settings/i18n.h"
#include "engine/settings/locale_util.h"

#include <initializer_list>
#include <optional>
#include <vector>

namespace vyx {
namespace {

// A text member, or fallback when absent or not a text.
std::string text_or(const json::Value& object, std::string_view key, std::string_view fallback) {
    const json::Value* value = object.find(key);
    // as_string gives null for a value that is not a text, so absent and mistyped members end in
    // the same fallback.
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    return text != nullptr ? *text : std::string(fallback);
}

// The file's top-level object; nullopt when missing (silently) or unusable
// (with a line in problems).
std::optional<json::Object> read_object(const std::filesystem::path& path, std::vector<std::string>& problems) {
    json::DataFile file = json::read_data_file(path);
    switch (file.status) {
        case json::DataFile::Status::missing:
            return std::nullopt;
        case json::DataFile::Status::unreadable:
            problems.push_back("[theme] cannot read " + path.string());
            return std::nullopt;
        case json::DataFile::Status::invalid:
            problems.push_back("[theme] " + path.string() + " is not valid JSON: " + file.error);
            return std::nullopt;
        case json::DataFile::Status::ok:
            break;
    }
    if (!file.value->is_object()) {
        problems.push_back("[theme] " + path.string() + " is not a JSON object");
        return std::nullopt;
    }
    // The object is moved out of the local file value, which spares a copy of the whole tree.
    return std::move(*file.value->as_object());
}

// Fills target from an object of texts; members that are not texts are
// left out.
void copy_texts(const json::Value* source, NameTable& target, bool& skipped) {
    // An absent member is normal and not reported; only a wrong shape sets skipped.
    if (source == nullptr) return;
    if (!source->is_object()) {
        skipped = true;
        return;
    }
    for (const auto& [name, value] : *source->as_object()) {
        if (const std::string* text = value.as_string()) {
            target[name] = *text;
        } else {
            skipped = true;
        }
    }
}

void load_characters(const std::filesystem::path& path, DisplayTables& tables, std::vector<std::string>& problems) {
    auto file = read_object(path, problems);
    if (!file) return;
    // One flag serves the whole file, so any number of bad entries gives a single problem line.
    bool skipped = false;
    if (const json::Value* characters = file->find("characters"); characters != nullptr) {
        if (!characters->is_object()) {
            skipped = true;
        } else {
            for (const auto& [id, entry] : *characters->as_object()) {
                if (!entry.is_object()) {
                    skipped = true;
                    continue;
                }
                const std::string color = text_or(entry, "color", "#ccc");
                const std::string name_zh = text_or(entry, "name_zh", "");
                const std::string name_en = text_or(entry, "name_en", "");
                // Files a value under both names so that a look-up works with either. Equal names
                // are written once, and an entry without names adds nothing. When two characters
                // share a name, the later one replaces the earlier.
                const auto file_under_names = [&](NameTable& table, const std::string& value) {
                    if (!name_zh.empty()) table[name_zh] = value;
                    if (!name_en.empty() && name_en != name_zh) table[name_en] = value;
                };
                // An entry without a colour is stored as "#ccc", the same colour char_color_in
                // gives for an unknown name.
                file_under_names(tables.char_colors, color);
                const std::string avatar = text_or(entry, "avatar", "");
                if (!avatar.empty()) {
                    tables.char_avatars[text_or(entry, "codename", "")] = avatar;
                    file_under_names(tables.char_name_avatars, avatar);
                }
            }
        }
    }
    // Read separately from the characters member, so a wrong shape there does not stop the picture
    // tables from filling.
    copy_texts(file->find("full_body"), tables.char_full_body, skipped);
    copy_texts(file->find("hero_bg"), tables.char_hero_bg, skipped);
    if (skipped) problems.push_back("[theme] " + path.string() + ": entries of an unexpected shape were skipped");
}

void load_skill_names(const std::filesystem::path& path, DisplayTables& tables, std::vector<std::string>& problems) {
    auto file = read_object(path, problems);
    if (!file) return;
    // Entries are moved in whatever their shape; ge_display_name_in checks the shape at look-up.
    for (auto& [handle, entry] : *file) tables.ge_handles[handle] = std::move(entry);
}

// The first non-empty text among the name object's members keys.
std::string first_name(const json::Object& names, std::initializer_list<std::string_view> keys) {
    // The order of keys is the order of preference; an empty text counts as absent and the search
    // goes on.
    for (std::string_view key : keys) {
        const json::Value* value = names.find(key);
        const std::string* text = value != nullptr ? value->as_string() : nullptr;
        if (text != nullptr && !text->empty()) return *text;
    }
    return "";
}

}  // namespace

DisplayTables load_display_tables(const std::filesystem::path& data_dir) {
    DisplayTables tables;
    std::vector<std::string> problems;
    load_characters(data_dir / "characters.json", tables, problems);
    // Runs even when the character file failed, since each loader fills tables of its own.
    load_skill_names(data_dir / "ge_handles.json", tables, problems);
    for (const std::string& line : problems) console_line(line);
    return tables;
}

const DisplayTables& display_tables() {
    // Initialised once, with other threads waiting until it is done; changes to the files after
    // that are not seen while the program runs.
    static const DisplayTables tables = load_display_tables(data_dir());
    return tables;
}

const NameTable& CHAR_COLORS() { return display_tables().char_colors; }
const NameTable& CHAR_AVATARS() { return display_tables().char_avatars; }
const NameTable& CHAR_NAME_AVATARS() { return display_tables().char_name_avatars; }
const NameTable& CHAR_FULL_BODY() { return display_tables().char_full_body; }
const NameTable& CHAR_HERO_BG() { return display_tables().char_hero_bg; }
const std::unordered_map<std::string, json::Value>& GE_HANDLES() { return display_tables().ge_handles; }

std::string_view _LOCALE_TO_GE_KEY(std::string_view locale) {
    if (locale == "zh_TW" || locale == "zh_CN") return "zh_TW";
    return "en";
}

QColor char_color_in(const DisplayTables& tables, std::string_view name) {
    const auto it = tables.char_colors.find(std::string(name));
    // One branch is a stored string and the other a temporary, so the result is a temporary copy,
    // which the reference keeps alive until the function ends.
    const std::string& text = it != tables.char_colors.end() ? it->second : std::string("#ccc");
    return QColor(QString::fromStdString(text));
}

QColor char_color(std::string_view name) { return char_color_in(display_tables(), name); }

std::string ge_display_name_in(const DisplayTables& tables, std::string_view handle_str, std::string_view locale) {
    const auto it = tables.ge_handles.find(std::string(handle_str));
    if (it == tables.ge_handles.end()) return std::string(handle_str);
    const json::Object* entry = it->second.as_object();
    // An entry that is not an object, or an empty one, is treated like an unknown handle.
    if (entry == nullptr || entry->empty()) return std::string(handle_str);

    const json::Value* names_value = entry->find("name");
    const json::Object* names = names_value != nullptr ? names_value->as_object() : nullptr;
    if (names != nullptr && !names->empty()) {
        const std::string_view key = _LOCALE_TO_GE_KEY(locale);
        // For "en" the order is en, zh_TW, en, and for "zh_CN" it is zh_TW, zh_TW, en. The
        // repeated key is harmless, because a key that gave nothing the first time gives nothing
        // again.
        const std::string name = first_name(*names, {key, "zh_TW", "en"});
        if (!name.empty()) return locale == "zh_CN" && key == "zh_TW" ? t2s(name) : name;
    }
    // Reached when there is no name object or when the names tried are absent, empty or not texts.
    // The identifier is returned without conversion, whatever the locale.
    const json::Value* skill = entry->find("skill");
    const std::string* skill_text = skill != nullptr ? skill->as_string() : nullptr;
    if (skill_text != nullptr && !skill_text->empty()) return *skill_text;
    return std::string(handle_str);
}

// The tables hold the names as read and the language is chosen here, so a locale change needs no
// reload.
std::string ge_display_name(std::string_view handle_str) {
    return ge_display_name_in(display_tables(), handle_str, get_locale());
}

}  // namespace vyx
