#pragma once
// Reading a whole JSON data file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/json/json.h"

namespace vyx::json {

struct DataFile {
    enum class Status : uint8_t { ok, missing, unreadable, invalid };
    Status status = Status::missing;
    std::optional<Value> value;  // set exactly when ok
    std::string error;           // the reader's reason when invalid
};

// A data file (ours, or one edited by hand): a leading UTF-8 byte-order
// mark is skipped, since Windows editors write one. Only a regular file is
// read; anything else at the path is unreadable. Never throws.
DataFile read_data_file(const std::filesystem::path& path);

// read_data_file's value; nullopt when the file is missing, unreadable or
// not valid JSON.
std::optional<Value> read_json_file(const std::filesystem::path& path);

}  // namespace vyx::json
