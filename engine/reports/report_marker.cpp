/*
 * Stamps a saved report with its upload time by splicing the JSON text instead of writing it anew,
 * so bytes outside the edit stay as they were. A full parse comes first, because the skipping
 * helpers check no grammar and rely on the text being valid. The top-level members are then walked
 * by position: an existing mark gets a new value, otherwise a member is added at the end. The file
 * version reads, edits and replaces the report, turning any failure into false.
 */
#include "engine/reports/report_marker.h"

#include "engine/base/file_io.h"
#include "engine/json/json.h"

#include <ctime>

namespace vyx {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skip_space(std::string_view text, size_t pos) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    return pos;
}

// Past the string starting at the quote at pos, or npos.
size_t skip_string(std::string_view text, size_t pos) {
    for (++pos; pos < text.size(); ++pos) {
        // The character after a backslash is passed over unseen, so an escaped quote does not end
        // the string.
        if (text[pos] == '\\') {
            ++pos;
        } else if (text[pos] == '"') {
            return pos + 1;
        }
    }
    return std::string_view::npos;
}

// Past the value starting at pos (the text is known to be valid JSON).
size_t skip_value(std::string_view text, size_t pos) {
    if (pos >= text.size()) return std::string_view::npos;
    if (text[pos] == '"') return skip_string(text, pos);
    if (text[pos] == '{' || text[pos] == '[') {
        // One counter serves both bracket kinds, as valid text nests them properly: {"a":[1]} goes
        // 1, 2, 1, 0. Strings are jumped whole, so brackets inside them do not count.
        int depth = 0;
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == '"') {
                pos = skip_string(text, pos);
                if (pos == std::string_view::npos) return pos;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') {
                if (--depth == 0) return pos + 1;
            }
            ++pos;
        }
        return std::string_view::npos;
    }
    // A number or literal has no closing mark; it ends at a delimiter or white space, which stays
    // outside the value.
    while (pos < text.size() && text[pos] != ',' && text[pos] != '}' && text[pos] != ']' && !is_space(text[pos])) {
        ++pos;
    }
    return pos;
}

}  // namespace

std::string local_stamp_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &local);
    return buffer;
}

std::optional<std::string> with_upload_mark(std::string_view text, std::string_view stamp) {
    json::ParseResult parsed = json::parse(text);
    if (!parsed || !parsed.value->is_object()) return std::nullopt;
    std::string quoted;
    json::append_quoted(quoted, stamp);

    const size_t open = skip_space(text, 0);
    size_t pos = skip_space(text, open + 1);
    size_t last_value_end = std::string_view::npos;
    while (pos < text.size() && text[pos] == '"') {
        const size_t key_end = skip_string(text, pos);
        // The key is decoded before comparing, so a name spelled with escapes still matches.
        json::ParseResult key = json::parse(text.substr(pos, key_end - pos));
        const size_t value_start = skip_space(text, skip_space(text, key_end) + 1);
        const size_t value_end = skip_value(text, value_start);
        if (key && key.value->as_string() != nullptr && *key.value->as_string() == "uploaded_at") {
            // The reader keeps the last of repeated keys; so does this edit.
            size_t next = skip_space(text, value_end);
            bool later = false;
            // Looks ahead for a repeat of the key. In {"uploaded_at":1,"uploaded_at":2} the first
            // is left alone and the outer loop goes on to replace the 2.
            for (size_t scan = next; scan < text.size() && text[scan] == ',';) {
                const size_t k = skip_space(text, scan + 1);
                const size_t ke = skip_string(text, k);
                json::ParseResult other = json::parse(text.substr(k, ke - k));
                if (other && *other.value->as_string() == "uploaded_at") later = true;
                const size_t vs = skip_space(text, skip_space(text, ke) + 1);
                scan = skip_space(text, skip_value(text, vs));
            }
            if (!later) {
                std::string out(text.substr(0, value_start));
                out += quoted;
                out.append(text.substr(value_end));
                return out;
            }
        }
        // Ends before any trailing white space, so an added member follows the last value directly
        // and the closing brace keeps its own line.
        last_value_end = value_end;
        pos = skip_space(text, value_end);
        if (pos < text.size() && text[pos] == ',') pos = skip_space(text, pos + 1);
    }
    // The first line break decides for the whole text; a text without one gets a plain LF.
    const bool crlf = [&] {
        const size_t newline = text.find('\n');
        return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r';
    }();
    const std::string line_end = crlf ? "\r\n" : "\n";
    const std::string member = "  \"uploaded_at\": " + quoted;
    std::string out;
    if (last_value_end == std::string_view::npos) {
        // An empty object: give it the writer's layout.
        const size_t close = text.find('}', open);
        // White space between the braces is dropped and replaced by the new lines.
        out.assign(text.substr(0, open + 1));
        out += line_end + member + line_end;
        out.append(text.substr(close));
        return out;
    }
    out.assign(text.substr(0, last_value_end));
    // {"a":1} becomes {"a":1, then a new line with the member, then the original closing brace.
    out += "," + line_end + member;
    out.append(text.substr(last_value_end));
    return out;
}

bool mark_report_uploaded(const std::filesystem::path& filepath, std::string_view stamp) {
    try {
        const std::optional<std::string> bytes = read_file(filepath);
        if (!bytes) return false;
        // An empty stamp means the current local time.
        const std::string now = stamp.empty() ? local_stamp_now() : std::string(stamp);
        const std::optional<std::string> marked = with_upload_mark(*bytes, now);
        if (!marked) return false;
        // The mark records the upload, not a new fight: the report keeps its
        // modification time, which orders the report manager's table.
        return write_file_atomic(filepath, *marked, FileAccess::usual, ModifiedTime::kept).ok;
    } catch (...) {
        return false;
    }
}

}  // namespace vyx
