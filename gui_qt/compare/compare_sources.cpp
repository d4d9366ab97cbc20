#include "gui_qt/compare/compare_sources.h"

#include "engine/reports/report_session.h"
#include "engine/reports/session_labels.h"

#include <QList>

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace vyx {

namespace {

constexpr std::string_view kPrefix = "fields_";
constexpr std::string_view kSuffix = ".json";

// Characters [begin, end) of text, as many as it has.
QString piece(const QList<uint>& text, qsizetype begin, qsizetype end) {
    end = std::min(end, text.size());
    if (begin >= end) return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData() + begin), end - begin);
}

}  // namespace

QString compare_stamp_label(std::string_view file_name) {
    std::string_view stamp = file_name;
    stamp.remove_prefix(std::min(stamp.size(), kPrefix.size()));
    stamp.remove_suffix(std::min(stamp.size(), kSuffix.size()));
    const QList<uint> chars = QString::fromUtf8(stamp.data(), static_cast<qsizetype>(stamp.size())).toUcs4();
    return piece(chars, 0, 4) + u'-' + piece(chars, 4, 6) + u'-' + piece(chars, 6, 8) + u' ' + piece(chars, 9, 11) +
           u':' + piece(chars, 11, 13) + u':' + piece(chars, 13, 15);
}

std::vector<CompareSource> list_compare_sources(const std::vector<std::filesystem::path>& folders,
                                                std::string_view locale) {
    std::vector<std::pair<std::string, std::filesystem::path>> found;
    for (const std::filesystem::path& folder : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        std::filesystem::directory_iterator it(folder, ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
            found.emplace_back(std::move(name), it->path());
        }
    }
    // Stable, so of equal names the earlier folder's stays first.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<CompareSource> sources;
    std::unordered_set<std::string> taken;
    for (auto& [name, path] : found) {
        if (!taken.insert(name).second) continue;
        if (sources.size() >= COMPARE_SOURCE_LIMIT) break;
        CompareSource source;
        source.label = compare_stamp_label(name);
        const std::optional<json::Object> session = read_report_session(path);
        if (session && !session->empty()) {
            const std::string session_label = build_session_label(*session, locale);
            if (!session_label.empty()) source.label += QStringLiteral("  |  ") + QString::fromStdString(session_label);
            source.icon = get_session_icon_path(*session);
        }
        source.path = std::move(path);
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace vyx
