#pragma once
// vyx-replay: runs recorded traffic through the whole back end. Every frame
// of the given pcap or pcapng savefiles goes through the capture dissection
// and the core's packet callback, with the core's clocks following the
// frames' capture time stamps, and session transitions are handled as the
// main window handles them, so the reports written are those a live capture
// of the same traffic would have written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyx::replay {

inline constexpr std::string_view USAGE = "usage: vyx-replay [--local-ip ADDR] CAPTURE...";

// Exit codes of the tool.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;      // a report not written, a packet failed in the core, an internal failure
inline constexpr int EXIT_BAD_INPUT = 2;   // usage error or unreadable capture

struct Options {
    // Stands for the capture engine's detected local address; without it
    // the core learns the address from the traffic.
    std::optional<std::string> local_ip;
    std::vector<std::filesystem::path> captures;
};

struct Arguments {
    std::optional<Options> options;  // nullopt: see error, or help
    bool wants_help = false;
    std::string error;               // a usage error, one line
};

// Parses the arguments after the program name.
Arguments parse_arguments(const std::vector<std::string>& args);

struct Result {
    int exit_code = EXIT_OK;
    uint64_t packets = 0;                        // frames handed to the core
    std::vector<std::filesystem::path> reports;  // report files written, in order
    uint64_t packet_failures = 0;                // packets the core failed to process (hits lost)
    std::string error;                           // one line, set with a non-zero exit code
};

// The exit code and error line of a finished run: unreadable input first
// (EXIT_BAD_INPUT, its error kept), else failed saves and packets the core
// failed to process, with their counts (EXIT_FAILED).
void settle(Result& result, int failed_saves);

// Replays the captures in order through a new VyxCore under the program's
// base directory rules (VYX_BASE_DIR), printing the core's console lines.
// Every capture is opened and checked before the first frame is replayed,
// so an unreadable one leaves nothing written. A capture that fails part
// way ends the input there: what was replayed is still saved at the end.
// Replaces the process's clock sources while it runs and restores the
// system clocks afterwards: one replay per process at a time.
Result run(const Options& options);

// The whole tool: parse, run, print the last line
// "replayed N packets, M reports". Returns the exit code.
int main_entry(const std::vector<std::string>& args);

}  // namespace vyx::replay
