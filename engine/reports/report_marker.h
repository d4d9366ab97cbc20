#pragma once
// The upload mark of a report file: the top-level key "uploaded_at" holding
// the local time of a successful upload. The file is changed in that one
// value only; every other byte (numbers, NaN tokens, line ends) stays as the
// writer left it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vyx {

// The local time now as "%Y%m%d_%H%M%S".
std::string local_stamp_now();

// The report text with "uploaded_at" set to stamp: its value replaced in
// place when the top-level object has the key, else appended as the last
// member on a line of its own in the file's line end (CR LF when the file's
// first line ends so). nullopt when the text is not one JSON object.
std::optional<std::string> with_upload_mark(std::string_view text, std::string_view stamp);

// Reads the report, sets the mark and writes the file back through a staged
// file beside it and a rename, keeping the file's modification time. Silent;
// false on any failure (missing, unreadable, not a JSON object, not
// written), the file then unchanged.
bool mark_report_uploaded(const std::filesystem::path& filepath, std::string_view stamp = {});

}  // namespace vyx
