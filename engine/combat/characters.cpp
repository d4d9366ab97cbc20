/*
 * Loads the character table from JSON and turns character ids into internal names, and internal
 * names into text for the current locale. Loading fills two maps: the entries by id, which
 * resolve() searches, and the display texts by name_zh, which display() searches with the name
 * resolve() gave. The free functions at the end run both steps on one shared table that is loaded
 * on first use.
 */
#include "engine/combat/characters.h"

#include "engine/base/console.h"
#include "engine/base/paths.h"
#include "engine/json/json_file.h"
#include "engine/settings/i18n.h"
#include "engine/settings/locale_util.h"

namespace vyx {
namespace {

const std::string* string_member(const json::Value& entry, std::string_view key) {
    const json::Value* value = entry.find(key);
    return value != nullptr ? value->as_string() : nullptr;
}

}  // namespace

CharacterTable CharacterTable::load(const std::filesystem::path& path) {
    CharacterTable table;
    std::vector<std::string> problems;
    json::DataFile file = json::read_data_file(path);
    if (file.status == json::DataFile::Status::missing) {
        problems.push_back("[!] character table not found, characters show as ids: " + path.string());
    } else {
        // The checks run from the outside in, and the first that fails gives the message. An
        // object without a "characters" member leaves the table empty and adds no message.
        const json::Value* characters = file.value ? file.value->find("characters") : nullptr;
        if (!file.value) {
            problems.push_back("[!] character table unreadable, characters show as ids: " + path.string() +
                               (file.error.empty() ? "" : ": " + file.error));
        } else if (!file.value->is_object()) {
            problems.push_back("[!] character table is not an object, characters show as ids: " + path.string());
        } else if (characters != nullptr && !characters->is_object()) {
            problems.push_back("[!] character table's \"characters\" is not an object: " + path.string());
        } else if (characters != nullptr) {
            for (const auto& [id, entry] : *characters->as_object()) {
                if (!entry.is_object()) {
                    problems.push_back("[!] character table: entry " + id + " is not an object, skipped");
                    continue;
                }
                table.entries_.set(id, entry);
            }
        }
    }

    for (const auto& [id, entry] : table.entries_) {
        const std::string* zh = string_member(entry, "name_zh");
        // An entry without a Chinese name gets no display texts, as there is no internal name to
        // file it under.
        if (zh == nullptr || zh->empty()) {
            continue;
        }
        const std::string* en = string_member(entry, "name_en");
        // A missing English name falls back to the Chinese one. The key is the name, not the id,
        // so when two ids share a name_zh the later entry's texts replace the earlier ones.
        table.display_[*zh] = DisplayPair{*zh, en != nullptr ? *en : *zh};
    }

    for (const auto& line : problems) {
        console_line(line);
    }
    return table;
}

std::string CharacterTable::resolve(std::optional<std::string_view> char_id) const {
    if (!char_id || *char_id == "None") {
        return "MOB";
    }
    const json::Value* entry = entries_.find(*char_id);
    // as_object() can be dereferenced here because load() keeps only entries that are objects.
    if (entry != nullptr && !entry->as_object()->empty()) {
        if (const std::string* zh = string_member(*entry, "name_zh")) {
            return *zh;
        }
    }
    // Unknown ids, empty entries and entries without a usable name_zh count
    // under the id itself.
    return std::string(*char_id);
}

std::string CharacterTable::display(std::string_view internal_name) const {
    if (internal_name == "MOB") {
        return "MOB";
    }
    auto found = display_.find(std::string(internal_name));
    // This is also the way out for ids that resolve() returned for want of a name: they are shown
    // as they are.
    if (found == display_.end()) {
        return std::string(internal_name);
    }
    std::string_view locale = get_locale();
    if (locale == "en") {
        return found->second.en;
    }
    if (locale == "zh_CN") {
        return t2s(found->second.zh);
    }
    return found->second.zh;
}

const CharacterTable& character_table() {
    static const CharacterTable table = CharacterTable::load(data_dir() / "characters.json");
    return table;
}

const json::Object& CHARACTERS() { return character_table().entries(); }

std::string resolve_char_name(std::optional<std::string_view> char_id) { return character_table().resolve(char_id); }

// The table's keys are text, so the number is turned into decimal first: 1041 is looked up as
// "1041". A number can therefore never resolve to "MOB" by way of "None".
std::string resolve_char_name(int64_t char_id) { return character_table().resolve(std::to_string(char_id)); }

std::string display_char_name(std::string_view internal_name) { return character_table().display(internal_name); }

}  // namespace vyx
