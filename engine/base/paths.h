#pragma once
// The program's base directory and the folders under it. Every path of the
// program is relative to it: the executable's folder, unless the environment
// variable VYX_BASE_DIR names another (tests, run.sh). Read on every call, so
// a test may point it elsewhere before the first use of a table.
#include <filesystem>

namespace vyx {

std::filesystem::path base_dir();
std::filesystem::path data_dir();     // base/data, read-only tables
std::filesystem::path assets_dir();   // base/assets
std::filesystem::path reports_dir();  // base/reports
std::filesystem::path captures_dir(); // base/workspace/captures

}  // namespace vyx
