#pragma once
// GachaStore: the deduplicated store of gacha records seen in server pages,
// kept in gacha_records.json in the base directory.
//
// XXX: page recognition and the record layouts are not built yet: the store
// knows its file's presence only, recognises no page and holds no record.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/json/json.h"

namespace vyx {

// The result of one recognised gacha page.
struct GachaEvent {
    int64_t added = 0;       // records of the page new to the store
    int64_t duplicates = 0;  // records of the page already stored
    int64_t total = 0;       // records in the store after the merge

    json::Value to_value() const;  // {"added", "duplicates", "total"}
    friend bool operator==(const GachaEvent&, const GachaEvent&) = default;
};

class GachaStore {
public:
    // nullopt: gacha_records.json in the base directory.
    explicit GachaStore(std::optional<std::filesystem::path> path = std::nullopt);

    // Capture thread, every server payload longer than 64 bytes. nullopt when
    // the payload holds no gacha page that yields a record.
    std::optional<GachaEvent> process_packet(std::span<const uint8_t> payload);

    // Copies of all records sorted by time. Any thread.
    std::vector<json::Value> snapshot() const;

    const std::filesystem::path& path() const { return _path; }
    bool file_present() const { return _file_present; }

private:
    std::filesystem::path _path;
    bool _file_present = false;
    mutable std::mutex _lock;
    std::vector<json::Value> _records;
};

}  // namespace vyx
