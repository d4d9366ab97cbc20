/*
 * Looks at the disk afresh on each call; an existence check that fails counts as no file.
 */
#include "settings_test_helpers.h"

#include <filesystem>

#include "engine/base/file_io.h"
#include "engine/settings/settings.h"

namespace vyx::test {

std::optional<std::string> settings_bytes() {
    std::error_code ec;
    if (!std::filesystem::exists(settings_path(), ec)) return std::nullopt;
    return read_file(settings_path());
}

}  // namespace vyx::test
