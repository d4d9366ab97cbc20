#pragma once
// Character and skill display tables: every view colours a character the
// same way, shows the same avatar and pictures for it, and names skills
// instead of showing their handles.
//
// Filled from data/characters.json and data/ge_handles.json at first use
// (thread-safe) and never changed afterwards, so any thread may read them.
// A missing file leaves its tables at their initial content silently; a
// broken or mis-shaped one does too, with one "[theme]" console line.
#include <QColor>

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/json/json.h"

namespace vyx {

using NameTable = std::unordered_map<std::string, std::string>;

struct DisplayTables {
    // Character name (name_zh, and name_en where it differs) -> colour text.
    // Starts with "MOB" -> "#f55" (hits without a character).
    NameTable char_colors{{"MOB", "#f55"}};
    // Codename -> avatar file name in ASSETS_DIR/char.
    NameTable char_avatars;
    // Character name -> avatar file name.
    NameTable char_name_avatars;
    // Character name -> full-body picture in ASSETS_DIR/char/full_body.
    NameTable char_full_body;
    // Character name -> hero background path relative to ASSETS_DIR/char.
    NameTable char_hero_bg;
    // Skill handle text -> its entry of ge_handles.json.
    std::unordered_map<std::string, json::Value> ge_handles;
};

// Reads the two files of data_dir into a fresh set of tables.
DisplayTables load_display_tables(const std::filesystem::path& data_dir);

// The program's tables over data_dir(), loaded once at first use.
const DisplayTables& display_tables();
const NameTable& CHAR_COLORS();
const NameTable& CHAR_AVATARS();
const NameTable& CHAR_NAME_AVATARS();
const NameTable& CHAR_FULL_BODY();
const NameTable& CHAR_HERO_BG();
const std::unordered_map<std::string, json::Value>& GE_HANDLES();

// The name key of ge_handles.json used for a locale: "zh_TW" and "zh_CN"
// read "zh_TW", everything else "en".
std::string_view _LOCALE_TO_GE_KEY(std::string_view locale);

// The colour of a character name, "#ccc" for names the table lacks; the
// text is parsed as QColor parses it and not checked (an unparsable text
// gives an invalid colour).
QColor char_color(std::string_view name);
QColor char_color_in(const DisplayTables& tables, std::string_view name);

// The name a skill is shown under in the current locale: the localized name
// (Simplified through t2s for zh_CN), then the skill's identifier, then the
// handle text itself. Reads get_locale() on every call.
std::string ge_display_name(std::string_view handle_str);
std::string ge_display_name_in(const DisplayTables& tables, std::string_view handle_str, std::string_view locale);

}  // namespace vyx
