#pragma once
// The character table: character id (decimal text) to its entry in
// data/characters.json, and the internal and display names of characters.
// The internal name of a character is its Traditional Chinese name_zh; hits
// without a character ("None") count as "MOB".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/json/json.h"

namespace vyx {

class CharacterTable {
public:
    CharacterTable() = default;
    // Reads the file's "characters" object (a leading byte-order mark is
    // skipped). A missing, broken or mis-shaped file gives an empty table and
    // one console line. Entries that are not objects are skipped, each with a
    // line.
    static CharacterTable load(const std::filesystem::path& path);

    // id -> entry, in file order.
    const json::Object& entries() const { return entries_; }

    // "MOB" for nullopt or "None"; the entry's name_zh; else the id itself.
    std::string resolve(std::optional<std::string_view> char_id) const;
    // The name in the current locale ("en": name_en, "zh_CN": Simplified);
    // "MOB" and names the table lacks come back unchanged.
    std::string display(std::string_view internal_name) const;

private:
    struct DisplayPair {
        std::string zh;
        std::string en;
    };
    json::Object entries_;
    // name_zh -> display texts, built once so display() is one lookup.
    std::unordered_map<std::string, DisplayPair> display_;
};

// The program's table, read from data_dir()/characters.json on first use
// (thread-safe), unchanged afterwards.
const CharacterTable& character_table();
const json::Object& CHARACTERS();

std::string resolve_char_name(std::optional<std::string_view> char_id);
std::string resolve_char_name(int64_t char_id);
std::string display_char_name(std::string_view internal_name);

}  // namespace vyx
