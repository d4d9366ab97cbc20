#include "engine/settings/settings.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/file_io.h"
#include "engine/base/paths.h"
#include "engine/settings/locale_util.h"

namespace vyx {

namespace {

enum class FileState : uint8_t { unset, missing, object, unusable };

struct Loaded {
    FileState state = FileState::unset;
    json::Object members;
    std::string reason;  // why an unusable file cannot be taken
};

// Reads and parses the settings file. "unusable" covers every file that
// exists but cannot be taken as an object; only a regular file is opened (a
// FIFO of that name would block the read for good).
Loaded load() {
    const auto path = settings_path();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return {FileState::missing, {}, {}};
    if (ec) return {FileState::unusable, {}, "cannot be examined: " + ec.message()};
    if (!std::filesystem::is_regular_file(status)) return {FileState::unusable, {}, "not a regular file"};
    auto bytes = read_file(path);
    if (!bytes) return {FileState::unusable, {}, "cannot be read"};
    auto parsed = json::parse(*bytes);
    if (!parsed) return {FileState::unusable, {}, "not valid JSON: " + parsed.error};
    json::Object* object = parsed.value->as_object();
    if (object == nullptr) return {FileState::unusable, {}, "not a JSON object"};
    return {FileState::object, std::move(*object), {}};
}

std::string name_of(const std::filesystem::path& path) { return path.filename().string(); }

// Gives the unusable file a dated name of its own beside it (a hard link, so
// settings.json itself stays until the new file replaces it and nothing is
// ever missing). nullopt with the reason when it cannot be done.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& path, std::string& error) {
    const std::tm now = local_time_now();
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &now);
    const std::string base = path.string() + ".unreadable-" + stamp;
    constexpr int kMaxAttempts = 100;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::link(path.c_str(), aside.c_str()) == 0) return std::filesystem::path(aside);
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return std::nullopt;
        }
    }
    error = "no free name near " + name_of(base);
    return std::nullopt;
}

}  // namespace

std::filesystem::path settings_path() { return base_dir() / "settings.json"; }

bool report_unusable_settings() {
    try {
        const Loaded loaded = load();
        if (loaded.state != FileState::unusable) return false;
        console_line("[SETTINGS] " + settings_path().string() + " is unusable (" + loaded.reason +
                     "): every setting reads as its default; the next change keeps it under a dated name and "
                     "starts a new file");
        return true;
    } catch (...) {
        return false;
    }
}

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
    std::vector<std::string> lines;
    try {
        Loaded loaded = load();
        const auto path = settings_path();
        if (loaded.state == FileState::unusable) {
            std::string error;
            const auto aside = set_aside(path, error);
            if (!aside) {
                lines.push_back("[SETTINGS] cannot keep the unusable " + path.string() + " aside (" + error +
                                "): the change of \"" + std::string(key) + "\" is not saved");
            } else {
                lines.push_back("[SETTINGS] the unusable settings file is kept as " + aside->string() +
                                "; a new " + name_of(path) + " is written");
                loaded.members = json::Object();
                loaded.state = FileState::missing;
            }
        }
        if (loaded.state != FileState::unusable) {
            loaded.members.set(key, std::move(value));
            json::WriteOptions options;
            options.indent = 4;
            options.line_end = json::LineEnd::lf;
            // The writer replaces bytes that are not UTF-8 (a name from
            // outside), so the file stays readable.
            const std::string text = json::dump(json::Value(std::move(loaded.members)), options);
            // It will hold the identity record's token: owner-only.
            (void)write_file_atomic(path, text, FileAccess::owner_only);
        }
    } catch (...) {
        // A write that cannot be made is dropped; the caller keeps what it applied.
    }
    for (const auto& line : lines) console_line(line);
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
