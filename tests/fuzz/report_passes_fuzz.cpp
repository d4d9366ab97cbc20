// Both report passes on arbitrary bytes, each way the JSON reader can read,
// against the generic reader read byte by byte: the loader gives the same
// report (the file's values, every hit's row, the statistics) or refuses
// alike, and the summary the same value cut to its hit list's ends, or the
// same failure text. The loader's CP950 decoding gives what iconv gives
// over the whole text, and a text it takes for no UTF-8 unread is one the
// reader refuses.
#include "engine/json/json.h"
#include "engine/json/json_structure.h"
#include "engine/reports/load_report.h"
#include "engine/reports/report_reading_internal.h"
#include "engine/reports/report_summary.h"
#include "tests/support/iconv_whole.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vyx;

// What of a loaded report can differ: all of it, as one text.
std::string fingerprint(const std::optional<LoadedReport>& report) {
    if (!report) return "none";
    std::string out = json::dump(report->data);
    for (const ReportHits::Hit& hit : report->hits) {
        json::Object row{{"name", hit.char_name == ReportHits::kNoText ? json::Value() : json::Value(*report->hits.text(hit.char_name))},
                         {"id", hit.char_id == ReportHits::kNoText ? json::Value() : json::Value(*report->hits.text(hit.char_id))},
                         {"handle", hit.ge_handle}, {"elapsed", hit.elapsed}, {"damage", hit.damage},
                         {"event", static_cast<int>(hit.event)}, {"name_set", hit.name_set}, {"event_set", hit.event_set}};
        out += json::dump(json::Value(std::move(row)));
    }
    for (const auto& [name, stats] : report->char_stats) {
        out += name + json::dump(json::Value(stats.total_f0)) + std::to_string(stats.hits);
        for (const auto& [key, skill] : stats.skills) {
            out += key + json::dump(json::Value(skill.total)) + std::to_string(skill.hits);
        }
    }
    out += json::dump(json::Value(report->total_f0)) + std::to_string(report->hit_count) +
           json::dump(json::Value(report->duration)) + json::dump(json::Value(report->dps)) +
           json::dump(json::Value(report->session));
    for (const std::string& name : report->group_order) out += name;
    return out;
}

std::string summary_text(const json::ParseResult& result) {
    return result ? json::dump(*result.value) + std::to_string(result.end) : result.error + std::to_string(result.end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json::force_reader_path(json::ReaderPath::bytes);
    std::optional<WholeReport> read_whole = _load_report_whole_text(text);
    const std::string whole = fingerprint(read_whole ? std::optional<LoadedReport>(std::move(read_whole->report)) : std::nullopt);
    json::ParseResult cut = json::parse(text);
    if (cut) keep_first_and_last_hit(*cut.value);
    const std::string summary = summary_text(cut);
    for (const json::ReaderPath path : {json::ReaderPath::bytes, json::ReaderPath::blocks, json::ReaderPath::blocks_avx2}) {
        json::force_reader_path(path);
        if (fingerprint(_load_report_text(text)) != whole) std::abort();
        if (summary_text(parse_report_summary(text)) != summary) std::abort();
    }
    json::automatic_reader_path();
    if (_decode_cp950(text) != vyx::test::iconv_whole(text, "CP950", "UTF-8")) std::abort();
    return 0;
}
