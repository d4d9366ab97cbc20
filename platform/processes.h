#pragma once
// The running processes with their image names.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vyx::platform {

struct ProcessEntry {
    uint32_t pid = 0;
    std::string image_name;  // file name without a path, case as found

    friend bool operator==(const ProcessEntry&, const ProcessEntry&) = default;
};

// The numeric entries of proc_root in ascending order (empty when it cannot
// be read).
std::vector<uint32_t> list_pids(const std::filesystem::path& proc_root = "/proc");

// The last path component of argv[0] in a /proc/PID/cmdline image, split at
// '/' and at '\' (a Wine process shows "C:\Games\HTGame.exe"); empty when
// argv[0] is empty or ends in a separator.
std::string image_name_from_cmdline(std::string_view cmdline);

// One entry per process in ascending pid order: the image name from cmdline,
// else from comm (kernel threads, processes that cleared their argv). A
// process that ends while it is read is left out. Never throws. Any thread.
std::vector<ProcessEntry> read_processes(const std::filesystem::path& proc_root = "/proc");

}  // namespace vyx::platform
