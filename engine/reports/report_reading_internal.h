#pragma once
// What only the tests use to check the report readers against the generic
// reader: the same results read by json::parse whole.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json.h"
#include "engine/reports/load_report.h"

namespace vyx {

// load_report with the text read by json::parse whole and the report
// counted from that value: its rows have no span; the hits are kept as
// values, with the loader's changes (the name re-resolved, a mark set).
struct WholeReport {
    LoadedReport report;
    std::vector<json::Object> hits;
};
std::optional<WholeReport> _load_report_whole(const std::filesystem::path& filepath);

// The same two for a file of these bytes, read from memory (for a fuzz
// target).
std::optional<LoadedReport> _load_report_text(std::string_view bytes);
std::optional<WholeReport> _load_report_whole_text(std::string_view bytes);

// The loader's CP950 decoding: the text as UTF-8, as iconv gives it over
// the whole text, or nullopt where iconv refuses it.
std::optional<std::string> _decode_cp950(std::string_view bytes);

// A loaded hit as the generic reader gives it, with the loader's changes,
// read from its span of the report's text.
json::Object _loaded_hit(const LoadedReport& report, std::string_view text, size_t index);

// json::parse as it is, for a folder scan to read each file whole (the
// summary pass's oracle).
json::ParseResult parse_report_whole(std::string_view bytes);

// How many hits both passes have taken by their shape in this run, so a
// test can tell the shortcut is taken on the writer's own output.
size_t _hits_taken_by_shape();

}  // namespace vyx
