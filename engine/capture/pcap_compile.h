#pragma once
// pcap_compile behind one lock: the filter compiler of older libpcap
// releases keeps global state, and probes compile on several threads at once.
#include <pcap/pcap.h>

namespace vyx {

// pcap_compile with optimisation and an unknown netmask; its result.
int compile_filter(pcap_t* handle, bpf_program* program, const char* filter);

}  // namespace vyx
