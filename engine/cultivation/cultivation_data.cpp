/*
 * Turns two JSON files of the data folder into the guide's records in two stages. The first reads
 * cultivation.json, then bond_gift_sources.json, and grafts the gifts of the second under the key
 * _gift_sources, so the next stage needs one object only. That stage walks the object with Reader
 * cursors, each of which knows the path of the value it stands on. The first unusable shape throws
 * BadShape, which parse_guide_data turns into an error text, so a failure in either stage gives no
 * partial guide. An absent cultivation.json is no failure and ends as an empty guide.
 */
#include "engine/cultivation/cultivation_data.h"

#include "engine/base/console.h"
#include "engine/base/paths.h"
#include "engine/cultivation/cultivation_texts.h"
#include "engine/json/json_file.h"

#include <algorithm>
#include <stdexcept>

namespace vyx::cultivation {

std::filesystem::path DATA_DIR() { return base_dir() / "data"; }

const CultivationCharacter* GuideData::find_character(std::string_view id) const {
    // The index is keyed by std::string and its default hash takes no string_view, hence the
    // temporary string.
    const auto it = character_index.find(std::string(id));
    // The pointer leads into characters and holds only until that vector grows, is reassigned or
    // is destroyed.
    return it != character_index.end() ? &characters[it->second] : nullptr;
}

namespace {

namespace fs = std::filesystem;

// The file's top-level object; nullopt with the reason when it exists but
// is unusable, nullopt with no reason when it is absent. A leading
// byte-order mark is accepted, as for every data file of the program.
std::optional<json::Object> read_object(const fs::path& path, std::string& error) {
    json::DataFile file = json::read_data_file(path);
    switch (file.status) {
        // Leaves error as it was, so the caller must pass in an empty string to be able to tell an
        // absent file from an unusable one.
        case json::DataFile::Status::missing:
            return std::nullopt;
        case json::DataFile::Status::unreadable:
            error = "cannot read " + path.string();
            return std::nullopt;
        case json::DataFile::Status::invalid:
            error = path.string() + " is not valid JSON: " + file.error;
            return std::nullopt;
        case json::DataFile::Status::ok:
            break;
    }
    if (!file.value->is_object()) {
        error = path.string() + " is not a JSON object";
        return std::nullopt;
    }
    return std::move(*file.value->as_object());
}

// A shape the guide cannot show; what() says where.
struct BadShape : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Walks one value with the path that names it in messages.
class Reader {
public:
    // value may be null, which stands for a member that was not found. It is not owned: the JSON
    // tree must outlive the Reader and the references its getters return.
    Reader(const json::Value* value, std::string path) : value_(value), path_(std::move(path)) {}

    // Absent and null read as missing.
    bool present() const { return value_ != nullptr && !value_->is_null(); }
    const std::string& path() const { return path_; }

    // A null value gives another null Reader, so look-ups can be chained without checks. The
    // complaint comes from the first strict getter, such as text(), and then names the full path.
    Reader member(std::string_view key) const {
        return Reader(value_ != nullptr ? value_->find(key) : nullptr, path_ + "." + std::string(key));
    }

    const json::Object& object() const {
        if (!present()) fail("is missing");
        if (!value_->is_object()) fail("is not an object");
        return *value_->as_object();
    }
    const json::Array& array() const {
        if (!present()) fail("is missing");
        if (!value_->is_array()) fail("is not a list");
        return *value_->as_array();
    }
    // Empty when missing.
    const json::Array& array_or_empty() const {
        // Static because a reference to it is returned, which has to outlive the call.
        static const json::Array empty;
        return present() ? array() : empty;
    }
    // False only for absent or null. Any other value that is not an object throws through
    // object(), so a table of the wrong type is reported instead of being taken for an absent one.
    bool object_present() const {
        if (!present()) return false;
        (void)object();
        return true;
    }
    std::string text() const {
        if (!present()) fail("is missing");
        if (!value_->is_string()) fail("is not a text");
        return *value_->as_string();
    }
    std::string text_or_empty() const { return present() ? text() : std::string(); }
    int64_t integer() const {
        if (!present()) fail("is missing");
        const json::Integer* integer = value_->as_integer();
        // An integer that to_int64 cannot deliver ends in the same message as a value that is no
        // integer.
        const std::optional<int64_t> small = integer != nullptr ? integer->to_int64() : std::nullopt;
        if (!small) fail("is not an integer");
        return *small;
    }
    int64_t integer_or(int64_t fallback) const { return present() ? integer() : fallback; }
    // Hands back the JSON value rather than a double, which would lose the difference between
    // integer and fraction that the texts of bond and price go by.
    const json::Value& number() const {
        if (!present()) fail("is missing");
        if (!value_->is_number()) fail("is not a number");
        return *value_;
    }
    // The dereference relies on number() having thrown for anything but a number.
    double number_or(double fallback) const { return present() ? *number().as_number() : fallback; }

    // Joins path and complaint, as in "cultivation.json.characters.x.avatar is not a text". As it
    // never returns, the getters can dereference right after their checks.
    [[noreturn]] void fail(std::string_view what) const { throw BadShape(path_ + " " + std::string(what)); }

private:
    const json::Value* value_;
    std::string path_;
};

// The index counts from zero: "levels" and 2 give "levels[2]".
std::string indexed(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

// count is required where the list is shown, not where only ids are read.
std::vector<MaterialEntry> read_materials(const Reader& list, bool needs_count) {
    std::vector<MaterialEntry> entries;
    // The list must be there, though it may be empty. A caller that allows it to be absent has to
    // ask present() first, as read_skill does.
    const json::Array& items = list.array();
    entries.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Reader entry(&items[i], indexed(list.path(), i));
        (void)entry.object();
        // Where the count is optional, one of the wrong type still throws, because integer_or
        // falls back only on absent or null.
        entries.push_back({entry.member("id").text(),
                           needs_count ? entry.member("count").integer() : entry.member("count").integer_or(0)});
    }
    return entries;
}

BreakthroughLevel read_breakthrough_level(const Reader& level) {
    (void)level.object();
    BreakthroughLevel out;
    out.materials = read_materials(level.member("materials"), true);
    // Without materials the three figures are not looked at and stay 0. The level is still
    // returned and stored, so positions in breakthrough match those in the file.
    if (!out.materials.empty()) {
        out.level = level.member("level").integer();
        out.max_char_level = level.member("max_char_level").integer();
        out.gold = level.member("gold").integer();
    }
    return out;
}

// A shown type needs every step whole; another only needs readable ids.
SkillRecord read_skill(const Reader& skill, bool shown) {
    (void)skill.object();
    SkillRecord out;
    const Reader levels = skill.member("levels");
    // A shown type without levels throws here; another type simply gets no steps.
    const json::Array& steps = shown ? levels.array() : levels.array_or_empty();
    for (size_t i = 0; i < steps.size(); ++i) {
        const Reader step(&steps[i], indexed(levels.path(), i));
        (void)step.object();
        SkillStep read;
        if (shown) {
            read.level = step.member("level").integer();
            read.require_breakthrough = step.member("require_breakthrough").integer_or(0);
            read.materials = read_materials(step.member("materials"), true);
            read.gold = step.member("gold").integer();
        } else if (step.member("materials").present()) {
            read.materials = read_materials(step.member("materials"), false);
        }
        // Pushed even when a step of a type not shown had no materials, so step positions match
        // the file for both kinds.
        out.levels.push_back(std::move(read));
    }
    return out;
}

// Only item_id, bond and price are required. An absent name stays empty, and gift_display_name
// then falls back to another language or to the item id.
BondGift read_gift(const Reader& gift) {
    (void)gift.object();
    BondGift out;
    out.item_id = gift.member("item_id").text();
    out.name_zh = gift.member("name_zh").text_or_empty();
    out.name_cn = gift.member("name_cn").text_or_empty();
    out.name_en = gift.member("name_en").text_or_empty();
    out.tag = gift.member("tag").text_or_empty();
    out.bond = gift.member("bond").number();
    out.price = gift.member("price").number();
    out.currency = gift.member("currency").text_or_empty();
    // An absent efficiency cannot be told from a written 0 afterwards; both are stored as 0.0.
    out.efficiency = gift.member("efficiency").number_or(0.0);
    return out;
}

// _SKILL_ORDER also decides how strictly a type is read: adding a type there makes level,
// materials and gold required in each of its steps.
bool is_shown_type(std::string_view type) {
    return std::find(_SKILL_ORDER.begin(), _SKILL_ORDER.end(), type) != _SKILL_ORDER.end();
}

// nullopt for a character the guide does not list; its other keys are
// then not read.
std::optional<CultivationCharacter> read_character(const std::string& id, const Reader& record) {
    (void)record.object();
    // avatar, breakthrough and skills are read before the decision to skip, so a wrong type in one
    // of them rejects the whole guide, even for a character that would not have been listed.
    const std::string avatar = record.member("avatar").text_or_empty();
    const Reader breakthrough = record.member("breakthrough");
    const Reader skills = record.member("skills");
    const bool has_breakthrough = !breakthrough.array_or_empty().empty();
    // The order matters: object() throws on a missing value, so object_present() has to come
    // first.
    const bool has_skills = skills.object_present() && !skills.object().empty();
    // An avatar with an empty breakthrough list and one skill type is listed; an avatar with both
    // empty is not.
    if (avatar.empty() || (!has_breakthrough && !has_skills)) return std::nullopt;

    CultivationCharacter out;
    out.id = id;
    out.avatar = avatar;
    out.codename = record.member("codename").text_or_empty();
    out.name_zh = record.member("name_zh").text_or_empty();
    out.name_en = record.member("name_en").text_or_empty();
    const json::Array& levels = breakthrough.array_or_empty();
    for (size_t i = 0; i < levels.size(); ++i) {
        out.breakthrough.push_back(read_breakthrough_level(Reader(&levels[i], indexed(breakthrough.path(), i))));
    }
    if (has_skills) {
        for (const auto& [type, skill] : skills.object()) {
            out.skills.emplace_back(type, read_skill(Reader(&skill, skills.path() + "." + type), is_shown_type(type)));
        }
    }
    const Reader gifts = record.member("bond_top3");
    const json::Array& gift_list = gifts.array_or_empty();
    for (size_t i = 0; i < gift_list.size(); ++i) {
        out.bond_top3.push_back(read_gift(Reader(&gift_list[i], indexed(gifts.path(), i))));
    }
    const Reader bosses = record.member("boss_materials");
    const json::Array& boss_list = bosses.array_or_empty();
    for (size_t i = 0; i < boss_list.size(); ++i) {
        // Every entry must be a text. A null entry counts as missing and throws.
        out.boss_materials.push_back(Reader(&boss_list[i], indexed(bosses.path(), i)).text());
    }
    return out;
}

GuideData read_guide(const json::Object& loaded) {
    // Readers walk json::Value, so the object is wrapped in one. The Readers made from top point
    // into root, which therefore has to live until the end of the function.
    const json::Value root(loaded);
    const Reader top(&root, "cultivation.json");
    GuideData out;

    if (const Reader characters = top.member("characters"); characters.object_present()) {
        for (const auto& [id, record] : characters.object()) {
            std::optional<CultivationCharacter> character = read_character(id, Reader(&record, characters.path() + "." + id));
            if (!character) continue;
            // The size before the push is the position the character is about to get, so this line
            // must stay ahead of the next. Skipped characters leave no gap in the numbering.
            out.character_index[id] = out.characters.size();
            out.characters.push_back(std::move(*character));
        }
    }
    if (const Reader materials = top.member("materials"); materials.object_present()) {
        for (const auto& [id, entry] : materials.object()) {
            const Reader names(&entry, materials.path() + "." + id);
            (void)names.object();
            // Filled by position, in the order zh, cn, en of MaterialNames. All three are strings,
            // so a swap would compile unnoticed.
            out.materials[id] = {names.member("name_zh").text_or_empty(), names.member("name_cn").text_or_empty(),
                                 names.member("name_en").text_or_empty()};
        }
    }
    if (const Reader icons = top.member("boss_icons"); icons.object_present()) {
        for (const auto& [id, file] : icons.object()) {
            // A null entry still gets its key, with an empty file name.
            out.boss_icons[id] = Reader(&file, icons.path() + "." + id).text_or_empty();
        }
    }
    // Starts from loaded instead of top so that messages name the file and member the gifts came
    // from, not the key they were grafted under.
    const Reader sources(loaded.find("_gift_sources"), "bond_gift_sources.json.gifts");
    if (sources.object_present()) {
        for (const auto& [id, entry] : sources.object()) {
            const Reader source(&entry, sources.path() + "." + id);
            (void)source.object();
            out.gift_sources[id] = {source.member("source_zh").text_or_empty(),
                                    source.member("source_cn").text_or_empty(),
                                    source.member("source_en").text_or_empty()};
        }
    }
    return out;
}

}  // namespace

CultivationLoad _load_cultivation_data() {
    CultivationLoad result;
    std::optional<json::Object> data = read_object(DATA_DIR() / "cultivation.json", result.error);
    if (!data) {
        // An empty error means the file is absent: data is then set to two empty tables, which
        // read_guide turns into an empty guide. With an error, data stays nullopt.
        if (result.error.empty()) result.data = json::Object{{"characters", json::Object{}}, {"materials", json::Object{}}};
        return result;
    }
    // Stands in when the second file or its gifts member is absent. A gifts member that is null
    // replaces it, and read_guide passes over that as well.
    json::Value gifts = json::Object{};
    std::optional<json::Object> sources = read_object(DATA_DIR() / "bond_gift_sources.json", result.error);
    // Tests error and not sources, because an absent second file also gives nullopt and is
    // allowed.
    if (!result.error.empty()) return result;
    if (sources) {
        if (json::Value* member = sources->find("gifts")) gifts = std::move(*member);
    }
    data->set("_gift_sources", std::move(gifts));
    result.data = std::move(data);
    return result;
}

GuideParse parse_guide_data(const json::Object& loaded) {
    GuideParse result;
    try {
        // read_guide fills a local record and returns it only when complete, so a throw leaves
        // result.data unset.
        result.data = read_guide(loaded);
    } catch (const BadShape& e) {
        result.error = e.what();
    }
    return result;
}

GuideLoad load_guide_data() {
    GuideLoad result;
    CultivationLoad loaded = _load_cultivation_data();
    // Also taken when cultivation.json is absent, so a missing guide prints no console line.
    if (loaded.data) {
        GuideParse parsed = parse_guide_data(*loaded.data);
        if (parsed.data) {
            result.data = std::move(*parsed.data);
            return result;
        }
        result.error = std::move(parsed.error);
    } else {
        result.error = std::move(loaded.error);
    }
    // Reached only after a failure, since the good path has returned above.
    console_line("[cultivation] " + result.error);
    return result;
}

}  // namespace vyx::cultivation
