/*
 * Joins the kernel's socket tables with the processes that hold the sockets. Both files of a
 * protocol are parsed first into an IPv4 and an IPv6 list, then the inodes found there are looked
 * up in one walk over the fd folders, and last each line gets the pid found for its inode. The
 * inode is the only link between the two sources, and it is dropped once the rows are built.
 */
#include "platform/linux/socket_table.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/proc_text.h"
#include "platform/processes.h"

namespace vyx::platform::detail {
namespace {

// Columns of /proc/net/{tcp,udp}{,6}: sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
constexpr size_t LOCAL_COLUMN = 1;
constexpr size_t REMOTE_COLUMN = 2;
constexpr size_t STATE_COLUMN = 3;
constexpr size_t INODE_COLUMN = 9;

using AddressBytes = std::array<uint8_t, 16>;

// The bytes are in network order, as inet_ntop wants them. An IPv4 address fills the first four
// and leaves the rest zero.
struct Endpoint {
    AddressBytes bytes{};
    int port = 0;
};

// Carries the inode beside the public line until the owner is known.
struct ParsedLine {
    SocketLine line;
    uint64_t inode = 0;
};

// The kernel prints each 32-bit word of the address as the hex of its
// in-memory value, so the bytes come back by storing the word in host order.
std::optional<Endpoint> parse_endpoint(std::string_view field, size_t address_words) {
    size_t colon = field.find(':');
    // Each word takes eight hex digits, so the colon must be at 8 for IPv4 and at 32 for IPv6. A
    // missing colon gives npos and fails here too, which keeps the substr calls below in range.
    if (colon != address_words * 8) {
        return std::nullopt;
    }
    std::string_view port_text = field.substr(colon + 1);
    // Four hex digits reach FFFF at most, so the port stays within 0 to 65535. An empty port is
    // refused by parse_unsigned.
    if (port_text.size() > 4) {
        return std::nullopt;
    }
    auto port = parse_unsigned<uint32_t>(port_text, 16);
    if (!port) {
        return std::nullopt;
    }
    Endpoint endpoint;
    endpoint.port = static_cast<int>(*port);
    for (size_t word = 0; word < address_words; ++word) {
        auto value = parse_unsigned<uint32_t>(field.substr(word * 8, 8), 16);
        if (!value) {
            return std::nullopt;
        }
        // On a little-endian machine 0100007F parses to 0x0100007F and is stored as 7F 00 00 01,
        // which reads 127.0.0.1.
        std::memcpy(endpoint.bytes.data() + word * 4, &*value, 4);
    }
    return endpoint;
}

// Reads four bytes in network order from the pointer, which may be the start of an address or the
// tail of a mapped one.
std::string ipv4_text(const uint8_t* bytes) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, bytes, text, sizeof text);
    return text;
}

std::string ipv6_text(const AddressBytes& bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return text;
}

// A mapped address is ten zero bytes, two of 0xff and then the four IPv4 bytes, which is why
// parse_line reads those from offset 12.
bool is_ipv4_mapped(const AddressBytes& bytes) {
    static constexpr uint8_t PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes.data(), PREFIX, sizeof PREFIX) == 0;
}

// One line of either file; nullopt for the header and for anything short or
// malformed.
std::optional<ParsedLine> parse_line(std::string_view text, bool is_ipv6, bool& is_mapped,
                                     bool (*keeps_state)(unsigned)) {
    auto fields = split_fields(text);
    if (fields.size() <= INODE_COLUMN) {
        return std::nullopt;
    }
    const size_t words = is_ipv6 ? 4 : 1;
    auto local = parse_endpoint(fields[LOCAL_COLUMN], words);
    auto remote = parse_endpoint(fields[REMOTE_COLUMN], words);
    auto kernel_state =
        fields[STATE_COLUMN].size() <= 2 ? parse_unsigned<unsigned>(fields[STATE_COLUMN], 16) : std::nullopt;
    auto inode = parse_unsigned<uint64_t>(fields[INODE_COLUMN], 10);
    // The state filter comes last, so it runs only on a line that parsed in full, and the values
    // below can be dereferenced without another test.
    if (!local || !remote || !kernel_state || !inode || !keeps_state(*kernel_state)) {
        return std::nullopt;
    }
    ParsedLine parsed;
    parsed.inode = *inode;
    parsed.line.kernel_state = *kernel_state;
    parsed.line.local_port = local->port;
    parsed.line.remote_port = remote->port;
    // Both ends must be mapped. A listener on :: has the remote address :: as well, so it stays an
    // IPv6 line.
    is_mapped = is_ipv6 && is_ipv4_mapped(local->bytes) && is_ipv4_mapped(remote->bytes);
    if (!is_ipv6) {
        parsed.line.local_ip = ipv4_text(local->bytes.data());
        parsed.line.remote_ip = ipv4_text(remote->bytes.data());
    } else if (is_mapped) {
        parsed.line.local_ip = ipv4_text(local->bytes.data() + 12);
        parsed.line.remote_ip = ipv4_text(remote->bytes.data() + 12);
    } else {
        parsed.line.local_ip = ipv6_text(local->bytes);
        parsed.line.remote_ip = ipv6_text(remote->bytes);
    }
    return parsed;
}

void read_table_file(const std::filesystem::path& path, bool is_ipv6, bool (*keeps_state)(unsigned),
                     std::vector<ParsedLine>& ipv4_lines, std::vector<ParsedLine>& ipv6_lines) {
    auto text = read_whole_file(path);
    if (!text) {
        return;
    }
    for (std::string_view line : split_lines(*text)) {
        // parse_line sets this only for a line it accepts, so it starts afresh for each one.
        bool is_mapped = false;
        if (auto parsed = parse_line(line, is_ipv6, is_mapped, keeps_state)) {
            (is_ipv6 && !is_mapped ? ipv6_lines : ipv4_lines).push_back(std::move(*parsed));
        }
    }
}

// Wine's server keeps a copy of every socket of the Windows programs it runs
// (the game's and an accelerator's among them), and it usually started before
// them, so it holds the lower pid.
bool is_wine_server(const std::filesystem::path& proc_root, uint32_t pid) {
    // A process that ended or whose command line cannot be read counts as an ordinary one.
    auto cmdline = read_whole_file(proc_root / std::to_string(pid) / "cmdline");
    return cmdline && image_name_from_cmdline(*cmdline).starts_with("wineserver");
}

// Socket inode to the lowest pid holding it, a Wine server only when no other
// process does, for the inodes asked for. Folders we may not read (other
// users' processes without privileges) are skipped.
std::unordered_map<uint64_t, uint32_t> socket_owners(const std::filesystem::path& proc_root,
                                                     const std::unordered_set<uint64_t>& wanted) {
    struct Owner {
        uint32_t pid = 0;
        bool wine_server = false;
    };
    std::unordered_map<uint64_t, Owner> owners;
    if (wanted.empty()) {
        return {};
    }
    constexpr std::string_view PREFIX = "socket:[";
    // Counts the wanted inodes held by a process other than a Wine server. Once it equals the size
    // of wanted, the rest of the walk could change nothing.
    size_t settled = 0;  // owners that no later holder replaces
    // Ascending pids make the first holder met the lowest one, so an entry needs no comparison of
    // pids later.
    for (uint32_t pid : list_pids(proc_root)) {
        std::error_code ec;
        // A folder that cannot be opened sets ec, and the loop below is then not entered.
        std::filesystem::directory_iterator it(proc_root / std::to_string(pid) / "fd", ec);
        std::optional<bool> wine_server;  // read at this pid's first wanted socket
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::error_code link_ec;
            std::string target = std::filesystem::read_symlink(it->path(), link_ec).string();
            // The prefix has 8 characters, so at least one digit and the bracket make 10. For
            // socket:[12345], 14 characters long, the substr below takes 14 - 8 - 1 = 5 digits.
            if (link_ec || target.size() <= PREFIX.size() + 1 || !target.starts_with(PREFIX) || target.back() != ']') {
                continue;
            }
            std::string_view digits(target);
            digits = digits.substr(PREFIX.size(), digits.size() - PREFIX.size() - 1);
            auto inode = parse_unsigned<uint64_t>(digits, 10);
            if (!inode || !wanted.count(*inode)) {
                continue;
            }
            if (!wine_server) {
                wine_server = is_wine_server(proc_root, pid);
            }
            // try_emplace leaves an existing entry as it is, which keeps the lower pid.
            auto [owner, added] = owners.try_emplace(*inode, Owner{pid, *wine_server});
            // If a Wine server with pid 900 was recorded first, pid 950 replaces it, and pid 960
            // then finds an ordinary owner and changes nothing.
            if (!added && owner->second.wine_server && !*wine_server) {
                owner->second = Owner{pid, false};
            } else if (!added) {
                // This also catches a second descriptor of the same process for one socket.
                // Without it settled would count that inode twice and the walk could stop too
                // early.
                continue;
            }
            if (!*wine_server && ++settled == wanted.size()) {
                break;
            }
        }
        // The break above leaves only this process's fd folder; this one ends the walk over the
        // pids.
        if (settled == wanted.size()) {
            break;
        }
    }
    std::unordered_map<uint64_t, uint32_t> pids;
    for (const auto& [inode, owner] : owners) {
        pids.emplace(inode, owner.pid);
    }
    return pids;
}

}  // namespace

std::vector<SocketLine> read_socket_table(const std::filesystem::path& proc_root, std::string_view name,
                                          bool (*keeps_state)(unsigned)) {
    std::vector<ParsedLine> ipv4_lines;
    std::vector<ParsedLine> ipv6_lines;
    const std::string file(name);
    // The order matters: mapped lines of the second file are appended to ipv4_lines and must
    // follow those of the first.
    read_table_file(proc_root / "net" / file, false, keeps_state, ipv4_lines, ipv6_lines);
    read_table_file(proc_root / "net" / (file + "6"), true, keeps_state, ipv4_lines, ipv6_lines);

    std::unordered_set<uint64_t> wanted;
    for (const auto* lines : {&ipv4_lines, &ipv6_lines}) {
        for (const auto& parsed : *lines) {
            // Inode 0 means that no open file stands behind the line, as with TIME_WAIT sockets.
            // Many lines can share it, so it identifies no socket.
            if (parsed.inode != 0) {
                wanted.insert(parsed.inode);
            }
        }
    }
    auto owners = socket_owners(proc_root, wanted);

    std::vector<SocketLine> table;
    table.reserve(ipv4_lines.size() + ipv6_lines.size());
    for (auto* lines : {&ipv4_lines, &ipv6_lines}) {
        for (auto& parsed : *lines) {
            // A line without a known owner keeps pid 0 and still goes into the table.
            if (auto owner = owners.find(parsed.inode); parsed.inode != 0 && owner != owners.end()) {
                parsed.line.pid = owner->second;
            }
            table.push_back(std::move(parsed.line));
        }
    }
    return table;
}

}  // namespace vyx::platform::detail
