#pragma once
// Settings and locale: the settings file, the interface locale with its
// translation tables, and Traditional to Simplified conversion.
//
// The one settings file, settings.json in the base directory: a flat JSON
// object read and written one key at a time. Nothing is cached; every call
// goes to the file. Callers run on the GUI thread (no lock is taken).
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/json/json.h"

namespace vyx {

// base_dir() / "settings.json".
std::filesystem::path settings_path();

// The value stored under key, or default_value when the file is missing,
// unreadable, not valid JSON (a byte-order mark included), not an object, or
// lacks the key. A stored JSON null is returned as null, not as the default.
// Never fails.
json::Value read_setting(std::string_view key, json::Value default_value = nullptr);

// Sets one member (in place when present, appended when new) and rewrites the
// whole file: four-space indent, one member per line, raw UTF-8 (bytes that
// are not UTF-8 become U+FFFD), LF, no final line end, mode 0600, through a
// temporary file and a rename. A file that exists but cannot be used (not a
// regular file, unreadable, not JSON, not an object) is first kept byte for
// byte under "settings.json.unreadable-" + local "%Y%m%d_%H%M%S" (and "-N"
// when taken), with a console line, and a new file holds only this member;
// when it cannot be kept aside the write is dropped with a console line.
// Never fails outward.
void update_setting(std::string_view key, json::Value value);

// At start-up: one console line when the settings file exists but cannot be
// used (every setting then reads as its default). True when it printed.
bool report_unusable_settings();

// The stored "locale", or "zh_TW" when it is absent, empty, false, null, 0 or
// not a text. Not checked against the known locales.
std::string read_locale();
void save_locale(std::string_view locale);

// A new table with the same members in the same order; text values are
// converted by t2s, every other value is taken over as it is. Only the top
// level is walked.
json::Object auto_cn(const json::Object& table);

}  // namespace vyx
