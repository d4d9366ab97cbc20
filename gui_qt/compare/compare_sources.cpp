/*
 * Turns report folders into the entries a side can choose from. The listing supplies names and
 * paths; each name is cut into a date and time, and the session read from that path adds a label
 * and an icon where it has them. A report without a readable session still gets an entry with its
 * date and time alone. Nothing is cached, so each call lists the folders and reads the sessions
 * again.
 */
#include "gui_qt/compare/compare_sources.h"

#include "engine/reports/report_scan.h"
#include "engine/reports/report_session.h"
#include "engine/reports/session_labels.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace vyx {

namespace {

constexpr std::string_view kPrefix = "fields_";
constexpr std::string_view kSuffix = ".json";

// Characters [begin, end) of text, as many as it has.
QString piece(const QList<uint>& text, qsizetype begin, qsizetype end) {
    // With 8 characters, piece(text, 9, 11) lowers end to 8, begin is past it and the result is
    // empty, so nothing beyond the list is read.
    end = std::min(end, text.size());
    if (begin >= end) return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData() + begin), end - begin);
}

}  // namespace

QString compare_stamp_label(std::string_view file_name) {
    std::string_view stamp = file_name;
    // The affixes are counted off, not compared, so the name must already carry them. Both cuts
    // are capped because removing more than a view holds is undefined.
    stamp.remove_prefix(std::min(stamp.size(), kPrefix.size()));
    stamp.remove_suffix(std::min(stamp.size(), kSuffix.size()));
    // Code points rather than UTF-16 units, so a character that needs a surrogate pair takes one
    // position and is not split.
    const QList<uint> chars = QString::fromUtf8(stamp.data(), static_cast<qsizetype>(stamp.size())).toUcs4();
    // For "20250314_213005" the date is positions 0 to 7 and the time 9 to 14; position 8, the
    // "_", is skipped.
    return piece(chars, 0, 4) + u'-' + piece(chars, 4, 6) + u'-' + piece(chars, 6, 8) + u' ' + piece(chars, 9, 11) +
           u':' + piece(chars, 11, 13) + u':' + piece(chars, 13, 15);
}

std::vector<CompareSource> list_compare_sources(const std::vector<std::filesystem::path>& folders,
                                                std::string_view locale) {
    std::vector<CompareSource> sources;
    for (ListedReportFile& listed : list_named_report_files(folders, kPrefix, kSuffix, PartialListing::keep_read)) {
        // Checked before the session is read, so names past the limit cost no file access.
        if (sources.size() >= COMPARE_SOURCE_LIMIT) break;
        CompareSource source;
        source.label = compare_stamp_label(listed.name);
        const std::optional<json::Object> session = read_report_session(listed.path);
        if (session && !session->empty()) {
            const std::string session_label = build_session_label(*session, locale);
            if (!session_label.empty()) source.label += QStringLiteral("  |  ") + QString::fromStdString(session_label);
            source.icon = get_session_icon_path(*session);
        }
        // Moved out last, because the session read above still needs the path.
        source.path = std::move(listed.path);
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace vyx
