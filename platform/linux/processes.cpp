/*
 * Turns the numeric folders of a proc root into pid and image name pairs. list_pids yields the
 * pids in ascending order and read_processes keeps that order while it opens each folder, so the
 * first match a caller meets has the lowest pid.
 */
#include "platform/processes.h"

#include <algorithm>
#include <system_error>

#include "platform/linux/proc_text.h"

namespace vyx::platform {

std::vector<uint32_t> list_pids(const std::filesystem::path& proc_root) {
    std::vector<uint32_t> pids;
    std::error_code ec;
    std::filesystem::directory_iterator it(proc_root, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The kernel writes pids without leading zeros; another name would
        // not lead back to its folder through the pid.
        if (name.empty() || name[0] == '0' ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        // Digits alone can still be too large: 4294967296 overflows 32 bits, parses to nullopt and
        // is left out.
        if (auto pid = detail::parse_unsigned<uint32_t>(name, 10)) {
            pids.push_back(*pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::string image_name_from_cmdline(std::string_view cmdline) {
    std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));
    // Both separators count, so /usr/bin/foo gives foo and C:\games\a.exe, as Wine programs show
    // it, gives a.exe.
    size_t separator = argv0.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        argv0.remove_prefix(separator + 1);
    }
    return std::string(argv0);
}

std::vector<ProcessEntry> read_processes(const std::filesystem::path& proc_root) {
    std::vector<ProcessEntry> processes;
    for (uint32_t pid : list_pids(proc_root)) {
        auto folder = proc_root / std::to_string(pid);
        std::string image;
        if (auto cmdline = detail::read_whole_file(folder / "cmdline")) {
            image = image_name_from_cmdline(*cmdline);
        }
        // Kernel threads and zombies have an empty command line, as does an argv0 that ends in a
        // separator; comm names them instead, followed by a newline that is cut off.
        if (image.empty()) {
            auto comm = detail::read_whole_file(folder / "comm");
            if (!comm) {
                continue;  // ended while we walked
            }
            image = comm->substr(0, comm->find('\n'));
        }
        if (!image.empty()) {
            processes.push_back({pid, std::move(image)});
        }
    }
    return processes;
}

}  // namespace vyx::platform
