// The store's files: loading gacha_records.json, setting aside one that gave
// nothing, and the evidence files of pages read only in part.
#include "engine/gacha/gacha_store.h"

#include <cmath>
#include <ctime>
#include <system_error>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/file_io.h"
#include "engine/base/paths.h"

namespace vyx {
namespace {

const json::Value* member(const json::Object& object, std::string_view key) { return object.find(key); }

// A missing member and one of another kind both give nullopt, so record_from rejects them alike.
std::optional<std::string> text_member(const json::Object& object, std::string_view key) {
    const json::Value* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return *value->as_string();
}

std::optional<int64_t> integer_member(const json::Object& object, std::string_view key) {
    const json::Value* value = member(object, key);
    return value != nullptr ? value->as_int64() : std::nullopt;
}

// A stored element as a record, or nullopt when it lacks a member of its
// shape or a member has the wrong kind (ticks and step must be integers of
// 64 bits, rewards a list of texts).
std::optional<GachaRecord> record_from(const json::Value& element) {
    const json::Object* object = element.as_object();
    if (object == nullptr) {
        return std::nullopt;
    }
    GachaRecord record;
    auto pool = text_member(*object, "pool");
    auto ticks = integer_member(*object, "ticks");
    if (!pool || !ticks) {
        return std::nullopt;
    }
    record.pool = std::move(*pool);
    record.ticks = *ticks;
    auto type = text_member(*object, "type");
    // A missing or non-text type does not equal "fork", so the element is read as a character-pool
    // record and its type becomes empty.
    if (type == "fork") {
        auto item = text_member(*object, "item");
        if (!item) {
            return std::nullopt;
        }
        record.type = "fork";
        record.item = std::move(*item);
    } else {
        auto step = integer_member(*object, "step");
        auto tile = text_member(*object, "tile");
        const json::Value* rewards = member(*object, "rewards");
        if (!step || !tile || rewards == nullptr || !rewards->is_array()) {
            return std::nullopt;
        }
        // One reward that is no text rejects the whole record rather than shortening the list,
        // which is part of the record's identity.
        for (const json::Value& reward : *rewards->as_array()) {
            if (!reward.is_string()) {
                return std::nullopt;
            }
            record.rewards.push_back(*reward.as_string());
        }
        record.type = type.value_or("");
        record.step = *step;
        record.tile = std::move(*tile);
    }
    record.file_members = *object;
    return record;
}

// strftime returns 0 when the result does not fit into the buffer, which gives an empty text; the
// format used in this file yields 15 characters.
std::string strftime_text(const std::tm& time, const char* format) {
    char text[64];
    const size_t length = std::strftime(text, sizeof text, format, &time);
    return std::string(text, length);
}

// The six-digit microseconds of the wall clock now.
std::string microseconds_now() {
    const double wall = wall_s();
    // The fraction of the second, scaled and cut: 12.0625 gives 62500 and the text "062500".
    double micros = std::floor((wall - std::floor(wall)) * 1e6);
    // Written as a negation so that NaN, for which >= is false, also falls back to 0. The range
    // keeps the cast valid and the text at six digits.
    if (!(micros >= 0.0) || micros > 999999.0) {
        micros = 0.0;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%06d", static_cast<int>(micros));
    return text;
}

std::string hex_text(const std::vector<uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

// A second file within the same microsecond (a recording replayed at
// speed) gets a counter instead of taking the first one's name.
constexpr int MAX_NAME_TRIES = 100;

// With stem "a" and extension ".json", n = 0 gives "a.json" and n = 2 gives "a_2.json".
std::filesystem::path numbered(const std::filesystem::path& folder, const std::string& stem, int n,
                               const std::string& extension) {
    return folder / (n == 0 ? stem + extension : stem + "_" + std::to_string(n) + extension);
}

}  // namespace

// Fills the records and their counts from the store file. Runs in the constructor, before another
// thread can reach the store, so it takes no lock. Each check in the chain relies on the ones
// before it: the file is read only when regular, parsed only when read, and its members are looked
// at only when the top level is an object.
void GachaStore::_load() {
    std::error_code ec;
    const auto type = std::filesystem::status(_path, ec).type();
    if (type == std::filesystem::file_type::not_found) {
        // No file means nothing to keep, so the set-aside flag stays false and the first save
        // simply creates one.
        return;
    }
    std::string error;
    std::optional<json::Value> parsed;
    if (type != std::filesystem::file_type::regular) {
        // Never opened: a FIFO would block the start-up for good.
        error = ec ? _path.string() + ": " + ec.message() : _path.string() + ": not a regular file";
    } else if (auto bytes = read_file(_path); !bytes) {
        error = "cannot read " + _path.string();
    } else if (auto result = json::parse(*bytes); !result) {
        error = _path.string() + ": " + result.error;
    } else if (!result.value->is_object()) {
        error = _path.string() + ": the top level is not an object";
    } else if (const json::Value* records = result.value->find("records"); records != nullptr && !records->is_array()) {
        error = _path.string() + ": \"records\" is not a list";
    } else {
        parsed = std::move(result.value);
    }
    // A file that gave nothing is moved aside before the first save replaces it.
    _set_aside_pending = true;
    if (!parsed) {
        console_line("[gacha] 讀取失敗，從空庫開始: " + error);
        return;
    }
    if (const json::Value* records = parsed->find("records")) {
        for (const json::Value& element : *records->as_array()) {
            if (auto record = record_from(element)) {
                // Identical records in the file count as genuine: three of them give a count of 3,
                // and a later pass showing up to three adds nothing. The key is taken before the
                // record is moved away.
                ++_key_counts[_record_key(*record)];
                _records.push_back(std::move(*record));
            }
        }
    }
    // An object without "records", or a list with no usable element, is still set aside; one
    // loaded record is enough to clear the flag.
    _set_aside_pending = _records.empty();
}

// Called by _save while the flag is pending. Success, or finding no file, clears the flag so that
// the work is done once; failure leaves it set, so the next save tries again.
bool GachaStore::_set_aside_unread_file() {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(_path, ec))) {
        _set_aside_pending = false;
        return true;
    }
    // A second name for the old file: the store file itself stays until the
    // save's rename replaces it, so nothing is missing at any moment.
    const std::string base = _path.string() + ".unreadable-" + strftime_text(local_time_now(), "%Y%m%d_%H%M%S");
    // Tries the plain name, then the endings "-2" up to "-100"; a taken name leads to the next
    // one.
    for (int n = 1; n <= MAX_NAME_TRIES; ++n) {
        const std::filesystem::path target = n == 1 ? base : base + "-" + std::to_string(n);
        ExclusiveWriteResult linked = link_file_exclusive(_path, target);
        if (linked.ok) {
            _set_aside_pending = false;
            console_line("[gacha] 未能載入的紀錄檔已另存為: " + target.string());
            return true;
        }
        // The failure has another cause than a taken name, so a different name is not tried.
        if (!linked.exists) {
            console_line("[gacha] 紀錄檔另存失敗，不覆寫: " + linked.error);
            return false;
        }
    }
    console_line("[gacha] 紀錄檔另存失敗，不覆寫: no free name near " + base);
    return false;
}

void GachaStore::_dump_parse_fail(const GachaPageHit& hit) {
    if (_fail_dumps >= MAX_PARSE_FAIL_DUMPS) {
        return;
    }
    // Counted before anything is written, so failed attempts use up the limit too and an unusable
    // folder cannot flood the console.
    ++_fail_dumps;
    const std::filesystem::path folder = captures_dir();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        console_line("[gacha] 取證寫入失敗: " + folder.string() + ": " + ec.message());
        return;
    }
    json::Object evidence;
    evidence.set("declared", hit.declared);
    evidence.set("parsed", static_cast<int64_t>(hit.records.size()));
    evidence.set("chunk", hit.chunk ? json::Value(*hit.chunk) : json::Value());
    // Shows how far the parser got; null when no record was read.
    evidence.set("last_parsed_ticks", hit.records.empty() ? json::Value() : json::Value(hit.records.back().ticks));
    evidence.set("decoded_hex", hex_text(hit.decoded));
    json::WriteOptions options;
    options.indent = 1;
    const std::string text = json::dump(evidence, options);

    // Built once, so all tries share one time and differ only in the counter.
    const std::string stem = "gacha_parse_fail_" + strftime_text(local_time_now(), "%Y%m%d_%H%M%S") + "_" +
                             microseconds_now();
    for (int n = 0; n < MAX_NAME_TRIES; ++n) {
        const std::filesystem::path target = numbered(folder, stem, n, ".json");
        ExclusiveWriteResult written = write_file_exclusive(target, text);
        if (written.ok) {
            const std::filesystem::path shown = std::filesystem::absolute(target, ec);
            console_line("[gacha] 解析不完整 (" + std::to_string(hit.records.size()) + "/" +
                         std::to_string(hit.declared) + ")，取證: " + (ec ? target : shown).string());
            return;
        }
        if (!written.exists) {
            console_line("[gacha] 取證寫入失敗: " + written.error);
            return;
        }
    }
    console_line("[gacha] 取證寫入失敗: no free name for " + (folder / (stem + ".json")).string());
}

}  // namespace vyx
