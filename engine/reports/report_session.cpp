/*
 * Gets a report's session without reading the whole file, and works out a missing stage from the
 * boss's HP. read_report_session reads a bounded block, report_head cuts it to whole characters,
 * find_session_object picks out the braces and the JSON parser has the last word on that text.
 * Apart from this, HpStageResolver builds a table from two data files at its first use, and
 * resolve_stage_in searches it. Failures on both paths end in an empty result rather than an
 * exception.
 */
#include "engine/reports/report_session.h"

#include <algorithm>
#include <cmath>

#include "engine/base/file_io.h"
#include "engine/base/paths.h"
#include "engine/json/json_file.h"
#include "engine/json/utf8_step.h"

namespace vyx {
namespace {

// Bytes of one UTF-8 character starting at text[pos], or 0 when the bytes
// there are not a whole, well-formed character: the JSON reader's rule.
size_t utf8_length(std::string_view text, size_t pos) {
    // ASCII is answered without the decoder. The caller must pass a pos inside the text, since the
    // byte is read unchecked.
    if (static_cast<unsigned char>(text[pos]) < 0x80) return 1;
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const json::detail::Utf8Step step = json::detail::utf8_step(begin + pos, begin + text.size());
    return step.valid ? step.length : 0;
}

// Bytes of one white-space character (as a regular expression's \s over
// text sees it) at text[pos], or 0.
size_t whitespace_length(std::string_view text, size_t pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F)) return 1;
    // No well-formed character of several bytes starts below 0xC2, so ASCII letters and stray
    // continuation bytes leave before the decoder runs.
    if (c < 0xC2) return 0;
    const size_t length = utf8_length(text, pos);
    // A malformed sequence has length 0 and so counts as no white space, which stops the skip
    // there.
    if (length < 2) return 0;
    const std::string_view ch = text.substr(pos, length);
    static constexpr std::string_view kWide[] = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    for (std::string_view space : kWide) {
        if (ch == space) return length;
    }
    return 0;
}

size_t skip_whitespace(std::string_view text, size_t pos) {
    while (pos < text.size()) {
        const size_t length = whitespace_length(text, pos);
        if (length == 0) break;
        pos += length;
    }
    return pos;
}

// A whole number given as an integer or as an integral double.
std::optional<int64_t> whole_number(const json::Value* value) {
    if (value == nullptr) return std::nullopt;
    if (auto integer = value->as_int64()) return integer;
    // The tests run before the cast because converting NaN, an infinity or a value beyond int64_t
    // is undefined; 9.0e18 lies below the limit of about 9.22e18. So 3.0 gives 3, while 3.5 gives
    // nullopt.
    if (const double* real = value->as_double(); real != nullptr && std::isfinite(*real) &&
                                                 std::floor(*real) == *real && std::fabs(*real) < 9.0e18) {
        return static_cast<int64_t>(*real);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> report_head(std::string_view bytes, size_t max_chars) {
    size_t pos = 0;
    // Stops at the character count or at the end of the bytes, so malformed bytes past the last
    // counted character do not matter.
    for (size_t chars = 0; chars < max_chars && pos < bytes.size(); ++chars) {
        size_t length = utf8_length(bytes, pos);
        if (length == 0) return std::nullopt;
        // The pair is two bytes but one character: for "a\r\nb" and max_chars 2 the head is the
        // first 3 bytes.
        if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') length = 2;
        pos += length;
    }
    return bytes.substr(0, pos);
}

std::optional<std::string_view> find_session_object(std::string_view head) {
    static constexpr std::string_view kKey = "\"session\"";
    // A match that no colon and opening brace follow, such as the word used as a string value, is
    // passed over and the search goes on one byte further.
    for (size_t at = head.find(kKey); at != std::string_view::npos; at = head.find(kKey, at + 1)) {
        size_t pos = skip_whitespace(head, at + kKey.size());
        if (pos >= head.size() || head[pos] != ':') continue;
        pos = skip_whitespace(head, pos + 1);
        if (pos >= head.size() || head[pos] != '{') continue;
        const size_t close = head.find('}', pos);
        // No closing brace after this one means none after any later one.
        if (close == std::string_view::npos) return std::nullopt;
        // Both braces are included: in "session":{"a":1} the braces stand at 10 and 16, which
        // gives 7 bytes.
        return head.substr(pos, close - pos + 1);
    }
    return std::nullopt;
}

std::optional<json::Object> read_report_session(const std::filesystem::path& filepath) {
    try {
        RegularFileReader in(filepath);
        if (!in.is_open()) return std::nullopt;
        // Four bytes per character at most, and one more for a "\r\n" that
        // the last character may be.
        std::string bytes(REPORT_HEAD_CHARS * 4 + 1, '\0');
        const long long got = in.read(bytes.data(), bytes.size());
        if (got < 0) return std::nullopt;
        // Cuts off the zero bytes that a shorter file leaves in the buffer; they would otherwise
        // count as characters of the head.
        bytes.resize(static_cast<size_t>(got));

        // A character cut in two by the buffer's end does no harm: the count of characters runs
        // out before it. The views taken from here on point into bytes, which must outlive the
        // parse.
        auto head = report_head(bytes);
        if (!head) return std::nullopt;
        auto object_text = find_session_object(*head);
        if (!object_text) return std::nullopt;
        json::ParseResult parsed = json::parse(*object_text);
        if (!parsed || !parsed.value->is_object()) return std::nullopt;
        return std::move(*parsed.value->as_object());
    } catch (...) {
        // A directory, a vanished file or memory: the report just has no
        // session to show.
        return std::nullopt;
    }
}

HpStageLookup _load_hp_stage_lookup(const std::filesystem::path& markers_file,
                                    const std::filesystem::path& mob_file) {
    HpStageLookup lookup;
    const auto markers = json::read_json_file(markers_file);
    if (!markers) return lookup;
    const auto mob = json::read_json_file(mob_file);
    if (!mob) return lookup;

    // Stands in for a missing or misshapen bosses map, so that each key lookup below simply finds
    // nothing.
    static const json::Object kNoBosses;
    const json::Value* bosses_value = mob->find("bosses");
    const json::Object* bosses =
        bosses_value != nullptr && bosses_value->is_object() ? bosses_value->as_object() : &kNoBosses;

    const json::Value* advvision = markers->find("advvision");
    if (advvision == nullptr) return lookup;
    const json::Array* records = advvision->as_array();
    if (records == nullptr) return lookup;

    for (const json::Value& record : *records) {
        const json::Value* prefix_value = record.find("prefix");
        const std::string* prefix = prefix_value != nullptr ? prefix_value->as_string() : nullptr;
        if (prefix == nullptr) return lookup;

        // Gathered over all the record's bosses and stored only at its end, so a record that
        // breaks off half way leaves no partial list in the lookup.
        std::vector<HpStage> stages;
        if (const json::Value* keys = record.find("hp_boss_keys"); keys != nullptr) {
            const json::Array* key_list = keys->as_array();
            if (key_list == nullptr) return lookup;
            for (const json::Value& key : *key_list) {
                const std::string* boss_key = key.as_string();
                const json::Value* boss = boss_key != nullptr ? bosses->find(*boss_key) : nullptr;
                // A key that names no boss, or an empty one, costs just that key; the returns
                // around it end the whole build.
                if (boss == nullptr || !boss->is_object() || boss->as_object()->empty()) continue;
                const json::Value* boss_stages = boss->find("stages");
                if (boss_stages == nullptr) continue;
                if (!boss_stages->is_array()) return lookup;
                for (const json::Value& row : *boss_stages->as_array()) {
                    const auto stage = whole_number(row.find("stage"));
                    const json::Value* hp_value = row.find("HPMaxBase");
                    const auto hp = hp_value != nullptr ? hp_value->as_number() : std::nullopt;
                    if (!stage || !hp) return lookup;
                    stages.push_back(HpStage{*stage, *hp});
                }
            }
        }
        if (!stages.empty()) {
            // The order decides results: resolve_stage_in takes the first row that fits, so the
            // lowest stage must come first.
            std::stable_sort(stages.begin(), stages.end(),
                             [](const HpStage& a, const HpStage& b) { return a.stage < b.stage; });
            // A later record with the same prefix replaces the earlier list.
            lookup[*prefix] = std::move(stages);
        }
    }
    return lookup;
}

std::optional<int64_t> resolve_stage_in(const HpStageLookup& lookup, const json::Object& session) {
    const json::Value* hp_value = session.find("hp_max_base");
    const auto hp = hp_value != nullptr ? hp_value->as_number() : std::nullopt;
    // An HP of 0 counts as not recorded, and no table row is tried against it.
    if (!hp || *hp == 0.0) return std::nullopt;
    const json::Value* key_value = session.find("boss_key");
    const std::string* key = key_value != nullptr ? key_value->as_string() : nullptr;
    if (key == nullptr || key->empty()) return std::nullopt;
    const auto it = lookup.find(*key);
    if (it == lookup.end()) return std::nullopt;
    for (const HpStage& row : it->second) {
        // The first fit wins, not the nearest: with stage 1 at 100 and stage 2 at 104, an HP of
        // 104 is 4 away from 100, within its 5, and gives stage 1.
        if (std::fabs(*hp - row.hp_max_base) <= row.hp_max_base * 0.05) return row.stage;
    }
    return std::nullopt;
}

// Only the paths are stored here; neither file is opened until lookup() is first called.
HpStageResolver::HpStageResolver(const std::filesystem::path& data_dir)
    : HpStageResolver(data_dir / "session_markers.json", data_dir / "modes" / "advvision" / "advvision_mob.json") {}

HpStageResolver::HpStageResolver(std::filesystem::path markers_file, std::filesystem::path mob_file)
    : markers_file_(std::move(markers_file)), mob_file_(std::move(mob_file)) {}

const HpStageLookup& HpStageResolver::lookup() const {
    // An exception that left this function would keep the flag unset and make the next caller
    // build again, so it is caught inside and a failed build is final.
    std::call_once(once_, [this] {
        try {
            lookup_ = _load_hp_stage_lookup(markers_file_, mob_file_);
        } catch (...) {
            // Out of memory while building: no stages for this run, as
            // with a broken data file.
        }
        // Outside the try block, so a build that failed is counted as well.
        builds_.fetch_add(1);
    });
    // Nothing writes the map after the call above, so the reference can be read without a lock for
    // as long as the resolver lives.
    return lookup_;
}

std::optional<int64_t> HpStageResolver::resolve(const json::Object& session) const {
    return resolve_stage_in(lookup(), session);
}

const HpStageResolver& hp_stage_resolver() {
    // A function's static is made once even when threads race to it, and data_dir() is asked at
    // that first call, not at program start.
    static const HpStageResolver resolver(data_dir());
    return resolver;
}

std::optional<int64_t> _resolve_stage_from_hp(const json::Object& session) {
    return hp_stage_resolver().resolve(session);
}

}  // namespace vyx
