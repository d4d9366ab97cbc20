#pragma once
// The saved reports a side of the comparison offers: the newest report
// files of the report folders by file name, each labelled with its date and
// time and, when its head holds a session, the session's label and icon.
// Reads only the listed files' heads. Any thread; makes no Qt image.
#include <QString>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

// Reports listed at most.
inline constexpr size_t COMPARE_SOURCE_LIMIT = 30;

struct CompareSource {
    std::filesystem::path path;                // the folder joined with the file name
    QString label;                             // date and time, then "  |  " and the session label
    std::optional<std::filesystem::path> icon; // the session's icon when its file exists
};

// "fields_20250314_213005.json" -> "2025-03-14 21:30:05": the characters
// between the "fields_" prefix and the ".json" ending, cut at fixed
// positions (counted in characters); a name too short for a piece gives an
// empty piece.
QString compare_stamp_label(std::string_view file_name);

// Entries named "fields_*.json" (case-sensitive; subfolders are not
// entered) of folders, visited in order; a folder that is missing or cannot
// be listed adds nothing (a listing that fails midway keeps what it read).
// Greatest file name first; of equal names only the first folder's is
// kept; at most COMPARE_SOURCE_LIMIT. Session labels in locale.
std::vector<CompareSource> list_compare_sources(const std::vector<std::filesystem::path>& folders,
                                                std::string_view locale);

}  // namespace vyx
