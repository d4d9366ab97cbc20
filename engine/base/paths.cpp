/*
 * Resolves the base directory afresh for each folder request and appends fixed names, without
 * checking that the folders exist.
 */
#include "engine/base/paths.h"

#include <cstdlib>
#include <system_error>

namespace vyx {

std::filesystem::path base_dir() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("VYX_BASE_DIR"); env != nullptr && env[0] != '\0') {
        return std::filesystem::path(env);
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link, the working directory stands in.
    if (ec) {
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

std::filesystem::path data_dir() { return base_dir() / "data"; }
std::filesystem::path assets_dir() { return base_dir() / "assets"; }
std::filesystem::path reports_dir() { return base_dir() / "reports"; }
std::filesystem::path captures_dir() { return base_dir() / "workspace" / "captures"; }

}  // namespace vyx
