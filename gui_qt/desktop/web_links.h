#pragma once
// Addresses and programs the menu hands to the desktop: the statistics web
// site's connect link, the check every web address passes before it
// reaches the system's opener, and the choice between a sibling program
// and its fall-back script in the program folder.
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

// The statistics web site when the setting "stats_site_url" holds an http
// or https address (trailing slashes dropped), else this default. Read
// from the settings file on each call.
inline constexpr std::string_view DEFAULT_STATS_SITE_URL = "https://stats.vyx-dps.example";
std::string STATS_SITE_URL();

// UTF-8 bytes percent-encoded: only ASCII letters, digits and "-._~" stay;
// every other byte (the slash included) becomes "%" and two upper-case
// hexadecimal digits.
std::string percent_encode(std::string_view text);

// STATS_SITE_URL() + "/connect?token=" + the encoded token + "&redirect=" +
// page ("/rankings", "/compositions"). The token makes it a secret: it is
// never printed.
std::string connect_link(std::string_view token, std::string_view page);

// The address as a URL when it is an absolute http or https address with a
// host; nullopt for anything else (other schemes, relative text, text that
// begins with "-" and would read as an option to the opener).
std::optional<QUrl> web_address(std::string_view text);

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
