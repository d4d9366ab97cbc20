/*
 * Builds the two-namespace network, the processes and the fight packets that the end-to-end tests
 * run on. Network setup goes through the ip program, run by fork and exec, and a failed step
 * leaves its message in error(), to be checked before the pair is used. Sockets and tun devices
 * are opened on short-lived threads that switch namespace, so the calling thread stays where it
 * is, while child processes switch between fork and exec. Descriptors and pids are handed back
 * raw: the caller closes the former and reaps the latter through wait_child or kill_child.
 */
#include "netns_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "support/hit_fixture_helpers.h"

namespace vyx::test {

namespace {

// Builds the null-terminated array that the exec calls take. The pointers borrow from texts, so
// the strings must outlive the result and stay unchanged; the const_cast only satisfies the
// signature of exec.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Moves the calling thread, and it alone, into the namespace. Nothing here moves it back, so
// callers use a thread that ends right afterwards. The descriptor is needed only for the setns
// call itself.
bool enter_netns(const std::string& name) {
    const std::string path = "/run/netns/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

sockaddr_in address(const std::string& ip, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    return addr;
}

}  // namespace

// Blocks until the program has closed its output and exited. Stdout and stderr share one pipe, so
// output holds both in the order they were written. A failed exec shows up as exit code 127, not
// as -1.
int run_program(const std::vector<std::string>& argv, std::string* output) {
    const std::optional<std::string> program = find_program(argv.front());
    if (!program) return -1;
    int fds[2];
    // Both pipe ends close on exec, but the copies dup2 makes on 1 and 2 do not, so the program
    // keeps just those two.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        std::vector<char*> args = c_strings(argv);
        ::execv(program->c_str(), args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The output is drained before waitpid: a program that writes more than the pipe holds would
    // otherwise block forever while the parent waits for it. End of file comes only once the
    // parent's own write end is closed too.
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while (pid > 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    ::close(fds[0]);
    if (output != nullptr) *output = text;
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stops at the first step that fails and returns normally, without throwing, so the destructor
// still runs and removes whatever was made up to then.
NetnsPair::NetnsPair() {
    // Not the pid: every test runs as the same small pid of a namespace of
    // its own, while namespace names are machine-wide.
    char tag_text[9] = {};
    // Eight hex digits and the terminating NUL fill the nine bytes exactly.
    std::snprintf(tag_text, sizeof tag_text, "%08x", static_cast<unsigned>(std::random_device()()));
    const std::string tag = tag_text;
    client_ = "vyx-e2e-c-" + tag;
    server_ = "vyx-e2e-s-" + tag;
    // Interface names hold at most 15 characters.
    client_if_ = "vyxc" + tag.substr(0, 10);
    // Four letters plus the eight-digit tag make 12 characters, within the limit; substr would cut
    // only a tag longer than ten.
    server_if_ = "vyxs" + tag.substr(0, 10);
    if (!step({"ip", "netns", "add", client_})) return;
    client_made_ = true;
    if (!step({"ip", "netns", "add", server_})) return;
    server_made_ = true;
    // The pair is made inside the client namespace, so nothing outside the
    // two namespaces is ever touched.
    if (!step({"ip", "-n", client_, "link", "add", client_if_, "type", "veth", "peer", "name", server_if_, "netns",
               server_})) {
        return;
    }
    // The && chain ends at the first failure, so error_ keeps the message of the step that broke.
    step({"ip", "-n", client_, "addr", "add", std::string(CLIENT_IP) + "/24", "dev", client_if_}) &&
        step({"ip", "-n", server_, "addr", "add", std::string(SERVER_IP) + "/24", "dev", server_if_}) &&
        step({"ip", "-n", client_, "link", "set", client_if_, "up"}) &&
        step({"ip", "-n", server_, "link", "set", server_if_, "up"}) &&
        step({"ip", "-n", client_, "link", "set", "lo", "up"}) &&
        step({"ip", "-n", server_, "link", "set", "lo", "up"});
}

NetnsPair::~NetnsPair() {
    // The flags keep this from deleting a namespace that this object did not create.
    if (server_made_) run_program({"ip", "netns", "del", server_});
    if (client_made_) run_program({"ip", "netns", "del", client_});
}

// A failure replaces any earlier message, and a success leaves the old one standing. The text is
// the command joined by spaces, then a colon and what the program printed.
bool NetnsPair::step(const std::vector<std::string>& argv) {
    std::string output;
    if (run_program(argv, &output) == 0) return true;
    std::string command;
    for (const std::string& part : argv) command += (command.empty() ? "" : " ") + part;
    error_ = command + ": " + output;
    return false;
}

int socket_in(const std::string& netns, int type) {
    int fd = -1;
    // setns changes the calling thread only; the socket keeps its namespace.
    std::thread maker([&] {
        if (enter_netns(netns)) fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    });
    // The join comes before fd is read: the lambda writes it by reference from the other thread.
    maker.join();
    return fd;
}

bool bind_to(int fd, const std::string& ip, uint16_t port) {
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in addr = address(ip, port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool connect_to(int fd, const std::string& ip, uint16_t port) {
    const sockaddr_in addr = address(ip, port);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool send_to(int fd, const std::string& ip, uint16_t port, const Bytes& payload) {
    const sockaddr_in addr = address(ip, port);
    return ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) ==
           static_cast<ssize_t>(payload.size());
}

int accept_within(int listener, std::chrono::milliseconds timeout) {
    // Waiting in poll first puts a bound on an accept that could otherwise block without end.
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

bool receive_from(int fd, std::chrono::milliseconds timeout, std::string* ip, uint16_t* port) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return false;
    // A longer datagram is cut to this size, which does no harm since only the sender's address is
    // kept. An empty datagram counts as received.
    char datagram[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    if (::recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0) return false;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    *ip = text;
    *port = ntohs(from.sin_port);
    return true;
}

int tun_in(const std::string& netns, const std::string& name) {
    int fd = -1;
    // The device is made in the namespace of the thread that asks for it.
    std::thread maker([&] {
        if (!enter_netns(netns)) return;
        fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        ifreq request{};
        // IFF_TUN gives bare IP packets and IFF_NO_PI leaves out the extra header in front of
        // them, so what is read from one device can be written to another unchanged.
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        // Copying at most IFNAMSIZ - 1 bytes into the zeroed struct keeps the name NUL-terminated.
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        if (::ioctl(fd, TUNSETIFF, &request) != 0) {
            ::close(fd);
            fd = -1;
        }
    });
    maker.join();
    return fd;
}

// If the wake pipe cannot be made, no thread starts and nothing is relayed. Both descriptors must
// stay open until the destructor has returned, because the thread uses them until it is joined.
TunRelay::TunRelay(int first, int second) : first_(first), second_(second) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] {
        char packet[65536];
        for (;;) {
            pollfd fds[3] = {{first_, POLLIN, 0}, {second_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) continue;
            // The wake pipe is checked before the devices, so pending traffic cannot delay the
            // stop.
            if (fds[2].revents != 0) return;
            for (int side = 0; side < 2; ++side) {
                if ((fds[side].revents & POLLIN) == 0) continue;
                const ssize_t got = ::read(fds[side].fd, packet, sizeof packet);
                // A tun read yields one whole packet, and it is passed on in one write. A failed
                // write just loses that packet, as a network might.
                if (got > 0) (void)!::write(side == 0 ? second_ : first_, packet, static_cast<size_t>(got));
            }
        }
    });
}

TunRelay::~TunRelay() {
    // One byte ends the endless poll. The join must come before the pipe is closed, since the
    // thread still polls its read end.
    if (thread_.joinable()) {
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
    }
    for (int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

pid_t start_child(const ChildSpec& spec) {
    // Everything the child needs is made before fork: it only calls
    // async-signal-safe functions afterwards.
    std::vector<char*> args = c_strings(spec.argv);
    std::vector<char*> env = c_strings(spec.env);
    const std::string netns_path = spec.netns.empty() ? std::string() : "/run/netns/" + spec.netns;
    const std::string output = spec.output.empty() ? std::string("/dev/null") : spec.output.string();
    const pid_t pid = ::fork();
    // Covers the parent and a failed fork alike, so the caller may get -1; only the child goes on.
    if (pid != 0) return pid;
    if (!netns_path.empty()) {
        const int fd = ::open(netns_path.c_str(), O_RDONLY);
        // Exit code 126 means the namespace could not be entered, 127 that the exec failed.
        // Running on in the wrong namespace would falsify the test.
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
        ::close(fd);
    }
    // O_APPEND keeps what the file already holds, so several children can log to one path.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    // Clears close-on-exec in the child's copy of the descriptor table; the parent's flags stay as
    // they are.
    for (const int fd : spec.keep_fds) ::fcntl(fd, F_SETFD, 0);
    ::execve(spec.program.c_str(), args.data(), env.data());
    ::_exit(127);
}

// Polls every 20 ms. The child is checked before the deadline, so a zero timeout still tests once.
// A child ended by SIGKILL gives -9. Once a result is returned the pid is reaped and must not be
// waited for again.
std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void kill_child(pid_t pid) {
    // For kill, 0 means the caller's process group and -1 every process it may signal, so a failed
    // start_child must not get through.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A file that does not exist or cannot be opened reads as empty text, which lets wait_for_text
// poll before the child has created it.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool wait_for_text(const std::filesystem::path& path, const std::string& needle, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (read_text(path).find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look catches text written during the final sleep.
    return read_text(path).find(needle) != std::string::npos;
}

void write_fight_tables(const std::filesystem::path& base) {
    const std::pair<const char*, const char*> files[] = {
        {"data/characters.json", R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel"}
  }
})"},
        {"data/session_markers.json", R"({
  "advvision": [
    {"prefix": "AdvVision_Dragon", "name_zh": "炎龍", "name_en": "Flame Dragon", "hp_boss_keys": ["dragon"]}
  ],
  "weekly": [],
  "anomaly_hunt": [],
  "abyss": []
})"},
        {"data/modes/advvision/advvision_mob.json", R"({
  "bosses": {
    "dragon": {"stages": [{"stage": 3, "HPMaxBase": 120000}]}
  }
})"},
    };
    for (const auto& [relative, text] : files) {
        std::filesystem::create_directories((base / relative).parent_path());
        std::ofstream(base / relative, std::ios::binary) << text;
    }
}

Bytes spawn_payload() {
    const std::string marker = "AdvVision_Dragon_A";
    Bytes payload(200, 0);
    // The 18 characters fill bytes 40 to 57, byte 58 stays zero as the NUL, and the stage lands at
    // 40 + 18 + 1 = 59. Stage 3 is the one the dragon's table lists.
    std::copy(marker.begin(), marker.end(), payload.begin() + 40);
    payload[40 + marker.size() + 1] = 3;  // the stage byte after the NUL
    return payload;
}

// The marker is deliberately not byte-aligned: it starts at bit 256 + 3 + 160 = 419, which is
// shift 3, realigned byte 20. Its 20 characters end before bit 579, well inside the 1600 bits of
// the payload.
Bytes exit_payload() {
    Bytes payload(200, 0);
    // Realigned byte i of shift s is the packet's bits from 256 + s + 8i.
    BitWriter(payload).bytes(256 + 3 + 8 * 20, std::string_view("AdvVisionExitLoading"));
    return payload;
}

Bytes hit_payload(const std::string& char_id, float damage, float hp, uint32_t seed) {
    RecordSpec spec;
    spec.char_id = char_id;
    spec.f0_bits = float_bits(damage);
    spec.fields[0] = f32_field(hp, 12);
    return payload_with(spec, 500, seed);
}

}  // namespace vyx::test
