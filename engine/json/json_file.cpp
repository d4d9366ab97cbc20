#include "engine/json/json_file.h"

#include "engine/base/file_io.h"

namespace vyx::json {

std::optional<Value> read_json_file(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    if (!bytes) {
        return std::nullopt;
    }
    ParseResult parsed = parse(*bytes);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(parsed.value);
}

}  // namespace vyx::json
