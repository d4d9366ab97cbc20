#pragma once
// GachaStore: the one owner of the user's gacha history. It merges the
// history pages that the capture thread meets into a deduplicated record
// store, kept in memory and in gacha_records.json in the base directory,
// writes evidence files for pages read only in part, and hands out detached
// copies of the records.
//
// Merging: the game sends a page each time the user pages through the
// history, and identical records can be genuine (a ten-pull gives eleven
// records in one second). So within one paging pass the occurrences of each
// record are counted, and the store keeps, per record, the most occurrences
// seen in any one pass. A pass ends after PASS_GAP_SECONDS without a page,
// or when the paging batch number goes back (the history was reopened).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gacha/gacha_records.h"
#include "engine/gacha/gacha_scan.h"
#include "engine/json/json.h"

namespace vyx {

class FileLock;

inline constexpr double PASS_GAP_SECONDS = 300.0;
// Evidence files one store writes at most (attempts count).
inline constexpr int MAX_PARSE_FAIL_DUMPS = 20;

// The default store file: gacha_records.json in the base directory.
std::filesystem::path gacha_records_path();

// The result of one page that yielded records.
struct GachaEvent {
    int64_t added = 0;       // records of the page appended to the store
    int64_t duplicates = 0;  // records of the page not appended
    int64_t total = 0;       // records in the store after the merge

    json::Value to_value() const;  // {"added", "duplicates", "total"}
    friend bool operator==(const GachaEvent&, const GachaEvent&) = default;
};

// A record's identity: (ticks, "fork", item, pool) for a weapon-pool record,
// (ticks, step, tile, rewards, pool) for a character-pool record. Texts are
// compared whole (they may hold NULs); extra members of a loaded record take
// no part.
struct GachaRecordKey {
    int64_t ticks = 0;
    bool is_fork = false;
    int64_t step = 0;
    std::string tile;
    std::vector<std::string> rewards;
    std::string item;
    std::string pool;

    friend bool operator==(const GachaRecordKey&, const GachaRecordKey&) = default;
};

struct GachaRecordKeyHash {
    size_t operator()(const GachaRecordKey& key) const;
};

GachaRecordKey _record_key(const GachaRecord& record);

class GachaStore {
public:
    // nullopt or an empty path: gacha_records_path(). Loads the file; a file
    // that exists but cannot be read, or gives no record, is set aside under
    // a dated name before the first save. Takes the file's advisory lock
    // (path + ".lock") for the store's life; when another process holds it,
    // says so in one console line and never writes the file.
    explicit GachaStore(std::optional<std::filesystem::path> path = std::nullopt);
    ~GachaStore();
    GachaStore(const GachaStore&) = delete;
    GachaStore& operator=(const GachaStore&) = delete;

    // Capture thread only, one call at a time. Merges the gacha page of one
    // server payload and saves the store when records were added (on this
    // thread, outside the lock). nullopt when the payload holds no page or
    // the page yielded no record; a page read only in part also writes an
    // evidence file. now: seconds of a monotonic clock (nullopt: the
    // program's monotonic clock).
    std::optional<GachaEvent> process_packet(std::span<const uint8_t> data, std::optional<double> now = std::nullopt);

    // Copies of all records sorted by ticks (equal ticks in store order),
    // owned by the caller. Any thread; waits only for an in-memory merge.
    std::vector<GachaRecord> snapshot() const;

    const std::filesystem::path& path() const { return _path; }
    // False when another process owns the store file: this store never
    // writes it.
    bool owns_file() const { return _may_write; }

private:
    using KeyCounts = std::unordered_map<GachaRecordKey, int64_t, GachaRecordKeyHash>;

    void _load();
    void _save(std::vector<GachaRecord> copy);
    void _dump_parse_fail(const GachaPageHit& hit);
    // Moves an unread store file to a dated name; false when it could not
    // be moved (the save must not replace it then).
    bool _set_aside_unread_file();

    std::filesystem::path _path;
    mutable std::mutex _lock;
    // Guarded by _lock.
    std::vector<GachaRecord> _records;
    KeyCounts _key_counts;
    KeyCounts _pass_counts;
    double _pass_last = -2 * PASS_GAP_SECONDS;
    std::optional<int> _pass_chunk;
    // The capture thread's alone (and the constructor's).
    int _fail_dumps = 0;
    bool _set_aside_pending = false;
    bool _may_write = true;
    std::unique_ptr<FileLock> _file_lock;
};

}  // namespace vyx
