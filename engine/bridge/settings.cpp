#include "engine/bridge/settings.h"

#include <system_error>
#include <vector>

#include "engine/base/file_io.h"
#include "engine/base/paths.h"
#include "engine/bridge/locale_util.h"

namespace vyx {

namespace {

enum class FileState : uint8_t { unset, missing, object, unusable };

struct Loaded {
    FileState state = FileState::unset;
    json::Object members;
};

// Reads and parses the settings file. "unusable" covers every file that
// exists but cannot be taken as an object: writes must then leave it alone.
Loaded load() {
    const auto path = settings_path();
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (ec) return {FileState::unusable, {}};
    if (!exists) return {FileState::missing, {}};
    auto bytes = read_file(path);
    if (!bytes) return {FileState::unusable, {}};
    auto parsed = json::parse(*bytes);
    if (!parsed) return {FileState::unusable, {}};
    json::Object* object = parsed.value->as_object();
    if (object == nullptr) return {FileState::unusable, {}};
    return {FileState::object, std::move(*object)};
}

}  // namespace

std::filesystem::path settings_path() { return base_dir() / "settings.json"; }

json::Value read_setting(std::string_view key, json::Value default_value) {
    try {
        Loaded loaded = load();
        if (loaded.state != FileState::object) return default_value;
        const json::Value* found = loaded.members.find(key);
        return found != nullptr ? *found : default_value;
    } catch (...) {
        return default_value;
    }
}

void update_setting(std::string_view key, json::Value value) {
    try {
        Loaded loaded = load();
        if (loaded.state == FileState::unusable) return;
        loaded.members.set(key, std::move(value));
        json::WriteOptions options;
        options.indent = 4;
        options.line_end = json::LineEnd::lf;
        const std::string text = json::dump(json::Value(std::move(loaded.members)), options);
        // It will hold the identity record's token: owner-only.
        (void)write_file_atomic(settings_path(), text, /*mode_0600=*/true);
    } catch (...) {
        // A write that cannot be made is dropped; the caller keeps what it applied.
    }
}

std::string read_locale() {
    // Empty, null, false, 0 and every other non-text value mean the default.
    const json::Value stored = read_setting("locale", "zh_TW");
    const std::string* text = stored.as_string();
    return text != nullptr && !text->empty() ? *text : "zh_TW";
}

void save_locale(std::string_view locale) { update_setting("locale", json::Value(locale)); }

json::Object auto_cn(const json::Object& table) {
    std::vector<json::Object::Member> members;
    members.reserve(table.size());
    for (const auto& [key, value] : table) {
        if (const std::string* text = value.as_string()) {
            members.emplace_back(key, json::Value(t2s(*text)));
        } else {
            members.emplace_back(key, value);
        }
    }
    return json::Object::from_members(std::move(members));
}

}  // namespace vyx
