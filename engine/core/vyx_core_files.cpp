// VyxCore's file outputs: the report of a fight, the raw packet dump and the
// network diagnostic.
#include <chrono>
#include <ctime>
#include <optional>
#include <system_error>

#include "engine/base/clock.h"
#include "engine/base/console.h"
#include "engine/base/file_io.h"
#include "engine/base/paths.h"
#include "engine/capture/net_detect.h"
#include "engine/core/vyx_core.h"
#include "engine/json/rounding.h"
#include "engine/reports/report_file.h"

namespace vyx {
namespace {

// Same-second saves never share a name: a taken name moves to the next second.
constexpr int kMaxNameAttempts = 3600;

std::tm next_second(std::tm time) {
    // Calendar arithmetic on the broken-down fields, so a clock change
    // between saves cannot make a name repeat.
    std::time_t seconds = timegm(&time) + 1;
    std::tm result{};
    gmtime_r(&seconds, &result);
    return result;
}

std::string mode_label(const json::Object& meta) {
    const json::Value* mode = meta.find("mode");
    if (meta.empty() || mode == nullptr) {
        return "free";
    }
    if (const std::string* text = mode->as_string()) {
        return *text;
    }
    return json::dump(*mode);
}

void append_hex(std::string& out, const std::vector<uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    size_t at = out.size();
    out.resize(at + bytes.size() * 2);
    for (uint8_t byte : bytes) {
        out[at++] = digits[byte >> 4];
        out[at++] = digits[byte & 15];
    }
}

// A file being written is staged as ".staged-" and six characters beside its
// target (StagedFile). One older than this was left by a killed process; a
// younger one may be another instance's write in progress.
constexpr auto kStagedLeftoverAge = std::chrono::minutes(1);

bool is_staged_name(const std::string& name) {
    return name.size() == 14 && name.starts_with(".staged-");
}

void remove_staged_leftovers(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        // Only our own regular files; a link of that name is not followed.
        if (!is_staged_name(it->path().filename().string()) ||
            !std::filesystem::is_regular_file(it->symlink_status(entry_ec))) {
            continue;
        }
        const auto written = std::filesystem::last_write_time(it->path(), entry_ec);
        if (!entry_ec && now - written > kStagedLeftoverAge) {
            std::filesystem::remove(it->path(), entry_ec);
        }
    }
}

}  // namespace

void VyxCore::remove_staged_leftovers_of_folders() {
    // The folders the core writes: reports, dumps and diagnostics, the gacha store's.
    remove_staged_leftovers(reports_dir());
    remove_staged_leftovers(captures_dir());
    const std::filesystem::path store_folder = _gacha.path().parent_path();
    remove_staged_leftovers(store_folder.empty() ? std::filesystem::path(".") : store_folder);
}

void VyxCore::ensure_output_folders() {
    std::error_code ec;
    std::filesystem::create_directories(reports_dir(), ec);
    std::filesystem::create_directories(captures_dir(), ec);
}

FileResult VyxCore::save(std::optional<json::Object> session_meta) {
    const double now = monotonic_s();
    std::tm local = local_time_now();

    ReportContents contents;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (_combat.all_hits.empty()) {
            return FileResult{};
        }
        if (_combat.start_time) {
            contents.duration_s = now - *_combat.start_time;
        }
        contents.char_stats = _combat.char_stats;
        contents.fight_total_f0 = _combat.total_f0;
        contents.fight_hit_count = _combat.hit_count;
        contents.hits.assign(_combat.all_hits.begin(), _combat.all_hits.end());
    }
    // The tracker's lock is taken only after the core lock is released.
    contents.session = session_meta ? std::move(*session_meta) : _session.get_session_meta();

    auto fail = [](const std::string& reason) {
        console_line("[!] 戰報儲存失敗: " + reason);
        return FileResult{std::nullopt, reason};
    };
    ensure_output_folders();
    const std::filesystem::path folder = reports_dir();
    // Staged once, for the first name that looks free; a name taken meanwhile
    // by another writer sends the same data to the next free name, its time
    // rewritten in place, so the report's timestamp stays its name's.
    std::optional<StagedFile> staged;
    size_t timestamp_at = 0;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt, local = next_second(local)) {
        const std::string timestamp = timestamp_text(local);
        const std::filesystem::path path = folder / report_file_name(timestamp);
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            continue;
        }
        if (staged && timestamp.size() != contents.timestamp.size()) {
            staged.reset();  // a time of another width is staged anew
        }
        if (!staged) {
            contents.timestamp = timestamp;
            staged.emplace(folder);
            if (!write_report(contents, [&](std::string_view piece) { return staged->append(piece); },
                              &timestamp_at)) {
                return fail(staged->error());
            }
        } else if (timestamp != contents.timestamp) {
            if (!staged->overwrite(timestamp_at, timestamp)) {
                return fail(staged->error());
            }
            contents.timestamp = timestamp;
        }
        ExclusiveWriteResult written = staged->commit_exclusive(path);
        if (written.exists) {
            continue;  // taken meanwhile by another writer
        }
        if (!written.ok) {
            return fail(written.error);
        }
        console_line("[+] 戰報 (v4/" + mode_label(contents.session) + "): " + path.string());
        return FileResult{path, {}};
    }
    return fail("no free report name near " + timestamp_text(local_time_now()));
}

DumpResult VyxCore::export_packet_dump(const std::filesystem::path& path) const {
    // One consistent copy; the capture thread goes on appending meanwhile.
    std::vector<ExportEntry> entries = copy_export_buffer();
    // Streamed to the file in pieces: 10000 large frames as hex would be
    // more than a gigabyte of text.
    constexpr size_t piece_bytes = 1 << 20;
    StagedFile staged(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    std::string text;
    std::string hex;
    json::Writer writer(text);
    bool written = true;
    writer.begin_array();
    for (const auto& [received_s, frame] : entries) {
        writer.begin_object();
        writer.key("t");
        writer.number(round_half_even(received_s, 6));
        writer.key("size");
        writer.integer(static_cast<int64_t>(frame.size()));
        writer.key("hex");
        hex.clear();
        append_hex(hex, frame);
        writer.string(hex);
        writer.end_object();
        writer.flush();
        if (text.size() >= piece_bytes) {
            written = written && staged.append(text);
            text.clear();
        }
    }
    writer.end_array();
    writer.flush();
    written = written && staged.append(text);
    if (!written) {
        return DumpResult{0, staged.error()};
    }
    WriteResult replaced = staged.commit_replace(path);
    if (!replaced.ok) {
        return DumpResult{0, replaced.error};
    }
    return DumpResult{entries.size(), {}};
}

FileResult VyxCore::export_diagnostic() const {
    json::Object diag = vyx::export_diagnostic(live_capture_conf());
    std::optional<CaptureStatus> status = sniff_status();
    diag.set("sniff_status", status ? status->to_value() : json::Value(json::Object{}));
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        diag.set("local_ip", _local_ip ? json::Value(*_local_ip) : json::Value());
        diag.set("hit_count", _combat.hit_count);
    }
    diag.set("packet_count", static_cast<int64_t>(packet_dump_size()));

    json::WriteOptions options;
    options.indent = 2;
    options.line_end = json::LineEnd::crlf;
    const std::string text = json::dump(json::Value(std::move(diag)), options);
    ensure_output_folders();
    const std::filesystem::path path = captures_dir() / ("diag_" + timestamp_text(local_time_now()) + ".json");
    WriteResult written = write_file_atomic(path, text);
    if (!written.ok) {
        return FileResult{std::nullopt, written.error};
    }
    console_line("[+] 診斷報告: " + path.string());
    return FileResult{path, {}};
}

}  // namespace vyx
