/*
 * Turns the report files found in the given folders into display and search entries, reading at
 * most a bounded head and a short tail of each. scan_report_index drives the rest: it takes the
 * stamp from the file name, reads the head once, and hands that same text to the session lookup,
 * the upload check and the name extraction. Each of these steps fails on its own, leaving its part
 * of the entry blank while the entry is still added. No state is kept between calls.
 */
#include "gui_qt/reports/report_index.h"

#include "engine/base/file_io.h"
#include "engine/combat/characters.h"
#include "engine/json/json.h"
#include "engine/reports/report_scan.h"
#include "engine/reports/report_session.h"
#include "engine/reports/session_labels.h"

#include <QStringList>

#include <algorithm>

namespace vyx {

namespace {

constexpr std::string_view kPrefix = "fields_";
constexpr std::string_view kSuffix = ".json";
constexpr size_t kTailBytes = 1024;

// Takes a plain char, so a UTF-8 byte that is negative as a char is simply not a space;
// std::isspace would need a cast first.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// `"([^"]+)"\s*:\s*\{` at pos (a quote): past the match and the name.
bool match_key_object(std::string_view text, size_t pos, size_t& end, std::string_view& name) {
    // The name ends at the next quote, even one escaped with a backslash. On failure end and name
    // stay unset, so callers may use them only after true.
    const size_t close = text.find('"', pos + 1);
    if (close == std::string_view::npos || close == pos + 1) return false;
    size_t at = close + 1;
    while (at < text.size() && is_space(text[at])) ++at;
    if (at >= text.size() || text[at] != ':') return false;
    ++at;
    while (at < text.size() && is_space(text[at])) ++at;
    if (at >= text.size() || text[at] != '{') return false;
    name = text.substr(pos + 1, close - pos - 1);
    end = at + 1;
    return true;
}

// The first REPORT_HEAD_CHARS characters, read in pieces: a report's head
// is mostly ASCII, so most files need a quarter of the worst case.
std::string read_head(const std::filesystem::path& path) {
    RegularFileReader in(path);
    if (!in.is_open()) return {};
    // UTF-8 takes up to 4 bytes a character, so this covers the longest head plus one byte to show
    // that more follows. With 65536 characters the limit is 262145: three pieces of 65537 and a
    // last one of 65534.
    constexpr size_t kLimit = REPORT_HEAD_CHARS * 4 + 1;
    constexpr size_t kPiece = REPORT_HEAD_CHARS + 1;
    std::string bytes;
    for (;;) {
        const size_t old_size = bytes.size();
        const size_t want = std::min(kPiece, kLimit - old_size);
        bytes.resize(old_size + want);
        const long long got = in.read(bytes.data() + old_size, want);
        // A read error drops the pieces already read too, so the caller sees an empty head.
        if (got < 0) return {};
        bytes.resize(old_size + static_cast<size_t>(got));
        const bool at_end = static_cast<size_t>(got) < want || bytes.size() >= kLimit;
        const std::optional<std::string_view> head = report_head(bytes);
        // Done when the characters ran out before the bytes did (a pair
        // "\r\n" or a sequence cut at the piece's end needs more).
        if (head && head->size() < bytes.size()) return std::string(*head);
        // At the end of the file or at the limit more bytes cannot help, so a head that fills all
        // the bytes is accepted here.
        if (at_end) return head ? std::string(*head) : std::string();
    }
}

}  // namespace

QString stamp_time_label(const QString& stamp) {
    // The minutes end at index 12, hence 13 characters: "20240131_154502" gives "01/31 15:45", and
    // the seconds are not shown.
    if (stamp.size() < 13) return stamp;
    return stamp.mid(4, 2) + "/" + stamp.mid(6, 2) + " " + stamp.mid(9, 2) + ":" + stamp.mid(11, 2);
}

std::vector<std::string> head_char_names(std::string_view head) {
    static constexpr std::string_view kKey = "\"char_stats\"";
    std::vector<std::string> names;
    const size_t key = head.find(kKey);
    if (key == std::string_view::npos) return names;
    const size_t brace = head.find('{', key + kKey.size());
    if (brace == std::string_view::npos) return names;
    json::ParseOptions options;
    // The head goes on after the object's closing brace, and without this option that text would
    // count against the parse.
    options.stop_after_value = true;
    json::ParseResult parsed = json::parse(head.substr(brace), options);
    if (parsed && parsed.value->is_object()) {
        for (const auto& [name, value] : *parsed.value->as_object()) names.push_back(name);
        return names;
    }
    size_t segment_end = head.find("\"hits\": [", key);
    if (segment_end == std::string_view::npos) segment_end = head.size();
    const std::string_view segment = head.substr(key, segment_end - key);
    // The segment starts at "char_stats" itself, so the first match is that key and not a name.
    bool first = true;
    for (size_t pos = segment.find('"'); pos != std::string_view::npos;) {
        size_t end = 0;
        std::string_view name;
        if (match_key_object(segment, pos, end, name)) {
            if (!first) names.emplace_back(name);
            first = false;
            // Resumes just inside the matched brace, which is why nested keys are found as well.
            pos = segment.find('"', end);
        } else {
            // Moves on by one quote only, so a closing quote is also tried as an opening one. In
            // `"x": 1, "Bob": {` the tries at both quotes of x fail and the third finds Bob.
            pos = segment.find('"', pos + 1);
        }
    }
    return names;
}

bool report_marked_uploaded(const std::filesystem::path& path, std::string_view head) {
    static constexpr std::string_view kMark = "\"uploaded_at\"";
    if (head.find(kMark) != std::string_view::npos) return true;
    RegularFileReader in(path);
    // Seeking back 1024 bytes needs a file at least that long. A readable shorter file fits in the
    // head whole, so the search above has already covered it.
    if (!in.is_open() || in.size() < kTailBytes || !in.seek(in.size() - kTailBytes)) return false;
    std::string tail(kTailBytes, '\0');
    const long long got = in.read(tail.data(), tail.size());
    if (got < 0) return false;
    tail.resize(static_cast<size_t>(got));
    return tail.find(kMark) != std::string::npos;
}

ReportIndex scan_report_index(const std::vector<std::filesystem::path>& folders,
                              const std::filesystem::path& mob_icon_dir, std::string_view locale) {
    // A listing that failed part-way counts as failed.
    const std::vector<ListedReportFile> listed =
        list_named_report_files(folders, kPrefix, kSuffix, PartialListing::drop_folder);

    const std::filesystem::path fallback = mob_icon_dir / "none_256.png";
    ReportIndex index;
    for (const auto& [name, path] : listed) {
        ReportIndexEntry entry;
        const QString stamp = QString::fromStdString(
            name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
        const QString time_label = stamp_time_label(stamp);
        // An unreadable file gives an empty head: no session and no names, but the time label from
        // its name remains.
        const std::string head = read_head(path);

        std::optional<json::Object> session;
        if (const auto object_text = find_session_object(head)) {
            json::ParseResult parsed = json::parse(*object_text);
            if (parsed && parsed.value->is_object()) session = std::move(*parsed.value->as_object());
        }
        // An empty session object is treated like a missing one: time label alone and the fallback
        // icon.
        const bool has_session = session && !session->empty();
        const QString session_label =
            has_session ? QString::fromStdString(build_session_label(*session, locale)) : QString();
        entry.label = session_label.isEmpty() ? time_label : time_label + "  " + session_label;
        if (!session_label.isEmpty()) {
            const QString name = QString::fromStdString(resolve_session_name(*session, locale)).trimmed();
            // indexOf finds an empty string at 0, so an empty name is ruled out first and
            // name_length stays 0.
            const qsizetype at = name.isEmpty() ? -1 : session_label.indexOf(name);
            if (at >= 0) {
                // The 2 is the two spaces put after the time label. With an 11-character time
                // label and the name at 0 in the session label, name_start is 13.
                entry.name_start = time_label.size() + 2 + at;
                entry.name_length = name.size();
            }
        }

        std::optional<std::filesystem::path> icon;
        if (has_session) icon = get_session_icon_path(*session);
        // With the error code a failed check does not throw but counts as no icon, and icon_path
        // stays unset.
        std::error_code ec;
        if (!icon && std::filesystem::exists(fallback, ec)) icon = fallback;
        if (icon) entry.icon_path = QString::fromStdString(icon->string());

        entry.uploaded = report_marked_uploaded(path, head);

        QStringList parts;
        for (const std::string& char_name : head_char_names(head)) {
            parts << QString::fromStdString(char_name);
            const std::string shown = display_char_name(char_name);
            // Both forms go in when they differ, so a search finds either the name in the file or
            // the one displayed.
            if (shown != char_name) parts << QString::fromStdString(shown);
        }
        // Text matched against this must be lower-cased too. The date is present as the raw stamp,
        // so "0131" is found but "01/31" from the label is not.
        entry.searchable = (stamp + " " + session_label + " " + parts.join(' ')).toLower();
        entry.fpath = path;
        index.push_back(std::move(entry));
    }
    return index;
}

}  // namespace vyx
