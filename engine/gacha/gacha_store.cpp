/*
 * Merges scanned history pages into the record list and rewrites the whole store file after a page
 * that added something. process_packet counts each record's occurrences in the current paging pass
 * and appends those beyond what the store already holds. It passes a copy of the list to _save
 * once the lock is released. The lock guards the records and both count maps, while the file flags
 * are changed without it, by the constructor and the capture thread.
 */
#include "engine/gacha/gacha_store.h"

#include <algorithm>
#include <functional>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/file_io.h"
#include "engine/base/paths.h"

namespace vyx {
namespace {

void combine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

void sort_by_ticks(std::vector<GachaRecord>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const GachaRecord& a, const GachaRecord& b) { return a.ticks < b.ticks; });
}

}  // namespace

std::filesystem::path gacha_records_path() { return base_dir() / "gacha_records.json"; }

json::Value GachaEvent::to_value() const {
    return json::Object{{"added", added}, {"duplicates", duplicates}, {"total", total}};
}

// Covers the same fields as the key's equality, so equal keys hash alike; the number of rewards
// goes in ahead of their texts.
size_t GachaRecordKeyHash::operator()(const GachaRecordKey& key) const {
    const std::hash<std::string> text_hash;
    size_t seed = std::hash<int64_t>()(key.ticks);
    combine(seed, key.is_fork ? 1 : 2);
    combine(seed, std::hash<int64_t>()(key.step));
    combine(seed, text_hash(key.tile));
    combine(seed, key.rewards.size());
    for (const auto& reward : key.rewards) {
        combine(seed, text_hash(reward));
    }
    combine(seed, text_hash(key.item));
    combine(seed, text_hash(key.pool));
    return seed;
}

GachaRecordKey _record_key(const GachaRecord& record) {
    GachaRecordKey key;
    key.ticks = record.ticks;
    key.pool = record.pool;
    // Fields of the other shape keep their defaults, so they cannot tell two records of one shape
    // apart.
    if (record.is_fork()) {
        key.is_fork = true;
        key.item = record.item;
    } else {
        key.step = record.step;
        key.tile = record.tile;
        key.rewards = record.rewards;
    }
    return key;
}

GachaStore::GachaStore(std::optional<std::filesystem::path> path)
    : _path(path && !path->empty() ? std::move(*path) : gacha_records_path()) {
    // The lock before the load: what is loaded is then the file this store
    // alone may replace.
    std::filesystem::path lock_path = _path;
    lock_path += ".lock";
    _file_lock = std::make_unique<FileLock>(lock_path);
    if (_file_lock->held_elsewhere()) {
        _may_write = false;
        console_line("[gacha] 紀錄檔已由另一個執行中的程式使用，本次不寫入: " + _path.string());
    }
    _load();
}

// Defined here because the header only forward-declares FileLock, and the unique_ptr needs the
// full type to delete it.
GachaStore::~GachaStore() = default;

std::optional<GachaEvent> GachaStore::process_packet(std::span<const uint8_t> data, std::optional<double> now) {
    std::optional<GachaPageHit> hit = scan_lottery(data);
    if (!hit) {
        return std::nullopt;
    }
    const double at = now ? *now : monotonic_s();
    // Runs before the merge, which moves records out of hit, and before the empty check, so an
    // incomplete page that gave no record still leaves evidence.
    if (hit->is_incomplete()) {
        _dump_parse_fail(*hit);
    }
    if (hit->records.empty()) {
        // The idle gap counts from the last packet that brought records.
        return std::nullopt;
    }

    int64_t added = 0;
    int64_t total = 0;
    std::optional<std::vector<GachaRecord>> copy;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Batch 3 followed by 1 starts a new pass; an equal number, or a page without one, does
        // not.
        const bool chunk_went_back = hit->chunk && _pass_chunk && *hit->chunk < *_pass_chunk;
        if (at - _pass_last > PASS_GAP_SECONDS || chunk_went_back) {
            _pass_counts.clear();
            _pass_chunk.reset();
        }
        _pass_last = at;
        if (hit->chunk) {
            _pass_chunk = hit->chunk;
        }
        for (GachaRecord& record : hit->records) {
            GachaRecordKey key = _record_key(record);
            const int64_t in_pass = ++_pass_counts[key];
            // A key is in _key_counts only while records hold it; a first
            // occurrence in a pass always exceeds an absent count.
            auto stored = _key_counts.find(key);
            if (stored != _key_counts.end() && in_pass <= stored->second) {
                continue;
            }
            if (stored == _key_counts.end()) {
                _key_counts.emplace(std::move(key), in_pass);
            } else {
                // in_pass is one above the old count here, so the count keeps matching the records
                // held. With 2 stored, a pass showing 3 skips two, appends the third and sets 3.
                stored->second = in_pass;
            }
            _records.push_back(std::move(record));
            ++added;
        }
        total = static_cast<int64_t>(_records.size());
        if (added > 0) {
            copy = _records;
        }
    }
    if (copy) {
        _save(std::move(*copy));
    }
    // Moving records out left the vector's size as it was, so a page of 10 with 3 added reports 7
    // duplicates.
    return GachaEvent{added, static_cast<int64_t>(hit->records.size()) - added, total};
}

std::vector<GachaRecord> GachaStore::snapshot() const {
    std::vector<GachaRecord> copy;
    {
        std::lock_guard<std::mutex> guard(_lock);
        copy = _records;
    }
    sort_by_ticks(copy);
    return copy;
}

void GachaStore::_save(std::vector<GachaRecord> copy) {
    if (!_may_write) {
        return;
    }
    // If the unread file could not be kept under another name, it is left in place; the records
    // stay in memory and the next save tries again.
    if (_set_aside_pending && !_set_aside_unread_file()) {
        return;
    }
    sort_by_ticks(copy);
    std::string text;
    {
        json::WriteOptions options;
        options.indent = 2;
        json::Writer writer(text, options);
        writer.begin_object();
        writer.key("version");
        writer.integer(int64_t{1});
        writer.key("records");
        writer.begin_array();
        for (const GachaRecord& record : copy) {
            writer.value(record.to_value());
        }
        writer.end_array();
        writer.end_object();
    }
    std::filesystem::path temp = _path;
    temp += ".tmp";
    WriteResult written = replace_file_durably(_path, temp, text);
    if (!written.ok) {
        // The records are still in memory, and the next save writes the whole list again.
        console_line("[gacha] 存檔失敗: " + written.error);
    }
}

}  // namespace vyx
