#pragma once
// Reading a whole JSON file.
#include <filesystem>
#include <optional>

#include "engine/json/json.h"

namespace vyx::json {

// The file's value; nullopt when it is missing, unreadable or not valid JSON
// (a byte-order mark included). Never throws.
std::optional<Value> read_json_file(const std::filesystem::path& path);

}  // namespace vyx::json
