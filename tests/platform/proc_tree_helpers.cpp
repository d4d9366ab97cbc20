/*
 * Builds throwaway /proc trees on disk and prints addresses and TCP table lines in the kernel's
 * layout, so that readers taking a root path can run against chosen input. Table text is made with
 * the kernel_* functions first and then stored through write(). A tree lasts as long as its
 * ProcTree object.
 */
#include "proc_tree_helpers.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vyx::test {
namespace {

std::string words_hex(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i += 4) {
        uint32_t word = 0;
        std::memcpy(&word, bytes + i, 4);
        char hex[9] = {};
        std::snprintf(hex, sizeof hex, "%08X", word);
        text += hex;
    }
    return text;
}

}  // namespace

ProcTree::ProcTree() {
    std::random_device random;
    for (;;) {
        root_ = std::filesystem::temp_directory_path() / ("vyx-proc-" + std::to_string(random()));
        // False means the folder already exists, so another number is drawn and two trees never
        // share a folder.
        if (std::filesystem::create_directory(root_)) {
            break;
        }
    }
}

ProcTree::~ProcTree() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

void ProcTree::write(const std::filesystem::path& relative, std::string_view bytes) const {
    auto full = root_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    // The explicit length keeps NUL bytes, which cmdline files contain.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ProcTree::socket_link(uint32_t pid, int fd, uint64_t inode) const {
    auto folder = root_ / std::to_string(pid) / "fd";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("socket:[" + std::to_string(inode) + "]", folder / std::to_string(fd));
}

std::string kernel_ipv4(std::string_view dotted) {
    uint8_t bytes[4] = {};
    // inet_pton needs a terminating NUL, which a string_view does not promise, hence the copy.
    if (inet_pton(AF_INET, std::string(dotted).c_str(), bytes) != 1) {
        throw std::invalid_argument("bad IPv4 text");
    }
    return words_hex(bytes, 4);
}

std::string kernel_ipv6(std::string_view text) {
    uint8_t bytes[16] = {};
    if (inet_pton(AF_INET6, std::string(text).c_str(), bytes) != 1) {
        throw std::invalid_argument("bad IPv6 text");
    }
    return words_hex(bytes, 16);
}

// Ports are printed as plain numbers, without the byte swap of the addresses: 30031 becomes 754F.
std::string kernel_tcp_line(int slot, const std::string& local, int local_port, const std::string& remote,
                            int remote_port, unsigned kernel_state, uint64_t inode) {
    char line[512] = {};
    std::snprintf(line, sizeof line,
                  "%4d: %s:%04X %s:%04X %02X 00000000:00000000 00:00000000 00000000  1000        0 %llu 1 "
                  "0000000000000000 20 4 30 10 -1\n",
                  slot, local.c_str(), static_cast<unsigned>(local_port), remote.c_str(),
                  static_cast<unsigned>(remote_port), kernel_state, static_cast<unsigned long long>(inode));
    return line;
}

}  // namespace vyx::test
