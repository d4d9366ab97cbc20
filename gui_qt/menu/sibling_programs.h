#pragma once
// The programs beside this one that the menu starts: the choice between a
// sibling program and its fall-back script in the program folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

// A sibling program: its executable, and the script that stands in for it
// when the executable is missing, both relative to the program folder.
struct SiblingProgram {
    std::string_view executable;
    bool executable_must_be_file;  // false: anything at the path counts
    std::string_view script;
    bool script_must_be_file;
};
inline constexpr SiblingProgram UPDATER{"Vyx_Updater.exe", false, "updater_app/main", false};
inline constexpr SiblingProgram VIDEO_SEARCH{"Orvane_YouTube.exe", true, "addons/youtube_player", true};

// What to start: an absolute program path and its arguments.
struct SiblingLaunch {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    friend bool operator==(const SiblingLaunch&, const SiblingLaunch&) = default;
};

// The executable when it passes its test; else the script, handed as the
// only argument to script_runtime, when it passes its own; else nullopt
// (also for a script without a runtime).
std::optional<SiblingLaunch> choose_sibling_program(const std::filesystem::path& program_dir,
                                                    const SiblingProgram& which,
                                                    const std::optional<std::filesystem::path>& script_runtime);

// The runtime of the fall-back scripts: python3 from PATH as an absolute
// path, or nullopt.
std::optional<std::filesystem::path> script_runtime();

}  // namespace vyx
