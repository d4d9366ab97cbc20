#pragma once
// The report drawer's index of report files: one entry per file name of the
// reports folder and the legacy captures folder, newest name first, made
// from each file's head (first 65536 characters) and tail (last 1024 bytes)
// without parsing a whole report. Any thread; makes no Qt image.
#include <QMetaType>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

struct ReportIndexEntry {
    std::filesystem::path fpath;      // folder joined with the file name, its bytes as listed
    QString label;                    // time label, then two spaces and the session label (U+FFFD
                                      // for a name's bytes that are not UTF-8)
    std::optional<QString> icon_path; // session icon, else the fallback icon when it exists
    QString searchable;               // stamp, session label and names, lower case
    bool uploaded = false;            // "uploaded_at" in the head or the last 1024 bytes
    // Where label holds the session's name: the part a narrow list may
    // shorten, as the time before it and the stage after it tell fights apart.
    qsizetype name_start = 0;
    qsizetype name_length = 0;        // 0: no name in the label
};
using ReportIndex = std::vector<ReportIndexEntry>;

// One index build's result, tagged with the build's number.
struct ReportIndexDelivery {
    quint64 generation = 0;
    ReportIndex entries;
};

// "MMDD" of a stamp of 13 or more characters as "MM/DD hh:mm"; a shorter
// stamp is its own label.
QString stamp_time_label(const QString& stamp);

// The keys of the head's `char_stats` object in file order: parsed from its
// first '{', or, when it is cut off or broken, every `"name": {` between
// "char_stats" and the first `"hits": [` (nested keys included) but the
// first. Empty without "char_stats".
std::vector<std::string> head_char_names(std::string_view head);

// Whether `"uploaded_at"` is in head or in the file's last 1024 bytes (a
// shorter file or a read error: false).
bool report_marked_uploaded(const std::filesystem::path& path, std::string_view head);

// The index of the report files in folders (in that order; a missing or
// unlistable folder is skipped), labelled in locale. A file that cannot be
// read still gets an entry without names.
ReportIndex scan_report_index(const std::vector<std::filesystem::path>& folders,
                              const std::filesystem::path& mob_icon_dir, std::string_view locale);

}  // namespace vyx

Q_DECLARE_METATYPE(vyx::ReportIndexDelivery)
