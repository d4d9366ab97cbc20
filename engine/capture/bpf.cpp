/*
 * Builds the capture filter texts and compiles them with libpcap. The choice of text depends on
 * the candidate's type, and the PPPoE wrapping is applied last. Compilation goes through
 * compile_filter, which lets one thread in at a time.
 */
#include "engine/capture/bpf.h"

#include <mutex>

#include "engine/capture/pcap_compile.h"

namespace vyx {

// Without the parentheses "pppoes and" would bind to the first term only and leave "or udp"
// outside.
std::string pppoe_form(const std::string& filter) { return "pppoes and (" + filter + ")"; }

std::string port_filter(int port, bool pppoe) {
    std::string filter = "tcp port " + std::to_string(port) + " or udp";
    return pppoe ? pppoe_form(filter) : filter;
}

std::string build_bpf(const CandidateTarget& candidate, int game_port, bool pppoe) {
    std::string filter;
    // A direct candidate without known servers falls through to the game_port filter.
    if (candidate.type == "direct" && !candidate.game_server_ips.empty()) {
        std::string hosts;
        for (const auto& ip : candidate.game_server_ips) {
            if (!hosts.empty()) {
                hosts += " or ";
            }
            hosts += "host " + ip;
        }
        filter = "(" + hosts + ") or udp";
    } else if (candidate.type == "proxy") {
        filter = port_filter(candidate.port);
    } else {
        filter = port_filter(game_port);
    }
    // The port_filter calls above leave pppoe at false, so the wrapping happens once.
    return pppoe ? pppoe_form(filter) : filter;
}

int compile_filter(pcap_t* handle, bpf_program* program, const char* filter) {
    // The lock is shared by the whole process because pcap_compile is not thread-safe in every
    // libpcap release.
    static std::mutex compile_lock;
    std::lock_guard<std::mutex> guard(compile_lock);
    return pcap_compile(handle, program, filter, 1, PCAP_NETMASK_UNKNOWN);
}

std::optional<std::string> bpf_compile_error(const std::string& filter, int link_type) {
    pcap_t* dead = pcap_open_dead(link_type, 65535);
    if (dead == nullptr) {
        return "pcap_open_dead failed";
    }
    bpf_program program{};
    std::optional<std::string> error;
    if (compile_filter(dead, &program, filter.c_str()) != 0) {
        // The message lives inside the handle, so it is copied before pcap_close.
        error = pcap_geterr(dead);
    } else {
        pcap_freecode(&program);
    }
    pcap_close(dead);
    return error;
}

}  // namespace vyx
