// The gacha page scan on arbitrary payloads: it must never fail, and a hit
// must keep the scan's and the layouts' promises. The records then go
// through what every reader of them does (their JSON form, the statistics,
// the tick text).
#include "engine/gacha/gacha_scan.h"
#include "engine/gacha/gacha_stats.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void check_text(const std::string& text) {
    // At most 255 characters, each byte of 0x80 or more as U+FFFD.
    check(text.size() <= 3 * 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto hit = vyx::scan_lottery(std::span<const uint8_t>(data, size));
    if (size < 92) {
        check(!hit);
    }
    if (!hit) {
        return 0;
    }
    check(hit->decoded.size() == size - 32);
    check(hit->decoded.back() == 0);
    check(hit->declared >= 0 && hit->declared <= 50);
    check(hit->records.size() <= 50);
    if (hit->records.empty()) {
        check(!hit->chunk);
    } else {
        check(hit->declared >= static_cast<int64_t>(hit->records.size()));
    }
    if (hit->chunk) {
        check(*hit->chunk >= 0 && *hit->chunk <= 65535);
    }
    bool fork = false;
    for (size_t i = 0; i < hit->records.size(); ++i) {
        const vyx::GachaRecord& record = hit->records[i];
        // One page, one layout.
        check(i == 0 ? true : record.is_fork() == fork);
        fork = record.is_fork();
        check(record.file_members.empty());
        check_text(record.pool);
        if (record.is_fork()) {
            check_text(record.item);
        } else {
            check(record.step >= -1 && record.step <= 100);
            check(!record.rewards.empty() && record.rewards.size() <= 10);
            check_text(record.tile);
            for (const auto& reward : record.rewards) {
                check_text(reward);
            }
        }
        const std::string text = vyx::json::dump(record.to_value());
        auto parsed = vyx::json::parse(text);
        check(parsed && *parsed.value == record.to_value());
        check(!vyx::ticks_to_utc_str(record.ticks).empty());
    }
    const vyx::GachaStats stats = vyx::aggregate(hit->records);
    check(stats.all.rolls + stats.all.gifts + stats.all.comps == static_cast<int64_t>(hit->records.size()));
    (void)stats.to_value();
    return 0;
}
