#include "engine/gacha/gacha_store.h"

#include <system_error>

#include "engine/base/paths.h"

namespace vyx {

json::Value GachaEvent::to_value() const {
    return json::Object{{"added", added}, {"duplicates", duplicates}, {"total", total}};
}

GachaStore::GachaStore(std::optional<std::filesystem::path> path)
    : _path(path ? std::move(*path) : base_dir() / "gacha_records.json") {
    std::error_code ec;
    _file_present = std::filesystem::exists(_path, ec);
}

std::optional<GachaEvent> GachaStore::process_packet(std::span<const uint8_t>) { return std::nullopt; }

std::vector<json::Value> GachaStore::snapshot() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _records;
}

}  // namespace vyx
