#pragma once
// Whole-file reading and the one writer of the program: every file is written
// to a temporary file beside its target and renamed over it, so a crash never
// leaves a torn file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vyx {

// The file's bytes, or nullopt when it is missing or cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

struct WriteResult {
    bool ok = false;
    std::string error;  // the reason when !ok, naming the path
};

// Writes bytes to path through "<name>.tmp-<pid>" beside it and a rename.
// mode_0600 creates the file readable by its owner only (files holding a
// token or an identity). Never throws.
WriteResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes, bool mode_0600 = false);

}  // namespace vyx
