#pragma once
// What the end-to-end test stands on: two network namespaces joined by a
// veth pair (made and removed by the test, nothing outside them touched),
// sockets opened inside either of them, child processes started without a
// shell, a private Xvfb, and the packets of one fight.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/bitstream.h"
#include "support/test_support.h"

namespace vyx::test {

// argv[0] is looked up in PATH; no shell. The exit code, or -1 when the
// program could not be started or did not exit normally.
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr);

// A client and a server namespace and the veth pair between them:
// client side 10.77.0.1/24 on client_if, server side 10.77.0.2/24.
class NetnsPair {
public:
    static constexpr const char* CLIENT_IP = "10.77.0.1";
    static constexpr const char* SERVER_IP = "10.77.0.2";

    NetnsPair();
    // Deletes both namespaces (the veth pair goes with them).
    ~NetnsPair();
    NetnsPair(const NetnsPair&) = delete;
    NetnsPair& operator=(const NetnsPair&) = delete;

    // Empty when everything was set up, else what failed.
    const std::string& error() const { return error_; }
    const std::string& client() const { return client_; }
    const std::string& server() const { return server_; }
    const std::string& client_if() const { return client_if_; }

    // Runs one command (an "ip" line, say); on failure error() tells it.
    bool step(const std::vector<std::string>& argv);

private:

    std::string client_;
    std::string server_;
    std::string client_if_;
    std::string server_if_;
    std::string error_;
    bool client_made_ = false;
    bool server_made_ = false;
};

// A socket made inside the named namespace (it stays there, whichever
// thread uses it); -1 on failure.
int socket_in(const std::string& netns, int type);

// fd bound to ip:port (0: any port).
bool bind_to(int fd, const std::string& ip, uint16_t port);
bool connect_to(int fd, const std::string& ip, uint16_t port);
bool send_to(int fd, const std::string& ip, uint16_t port, const Bytes& payload);
// A connection taken from a listening fd within the time; -1 when none came.
int accept_within(int listener, std::chrono::milliseconds timeout);
// One datagram's sender, the datagram itself dropped; false when none came
// in time.
bool receive_from(int fd, std::chrono::milliseconds timeout, std::string* ip, uint16_t* port);

// A tun device of that name made inside the namespace; it lives while the
// descriptor is open. -1 on failure.
int tun_in(const std::string& netns, const std::string& name);

// The user-space end of a VPN between two tun devices: every packet one of
// them hands out is written into the other, on a thread of its own, until
// the relay goes. The descriptors stay the caller's.
class TunRelay {
public:
    TunRelay(int first, int second);
    ~TunRelay();
    TunRelay(const TunRelay&) = delete;
    TunRelay& operator=(const TunRelay&) = delete;

private:
    int first_;
    int second_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// A child process: argv[0] is the name it runs under, program the file run.
// netns: the namespace it enters first (empty: this one). keep_fds stay open
// in it. stdout and stderr go to output (or /dev/null).
struct ChildSpec {
    std::string program;
    std::vector<std::string> argv;
    std::vector<std::string> env;  // "NAME=value"; the whole environment
    std::string netns;
    std::vector<int> keep_fds;
    std::filesystem::path output;
};
pid_t start_child(const ChildSpec& spec);
// Waits up to timeout for the child; its exit code, or nullopt when it is
// still running (or ended by a signal: then -signal).
std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout);
void kill_child(pid_t pid);


// Polls path until its text holds needle or the time is up.
bool wait_for_text(const std::filesystem::path& path, const std::string& needle, std::chrono::milliseconds timeout);
std::string read_text(const std::filesystem::path& path);

// The fight's tables, written under base: characters 1001 and 1002, the
// dragon's markers and its stage table.
void write_fight_tables(const std::filesystem::path& base);
// Server payloads: the dragon's spawn marker (stage 3) and its exit marker.
Bytes spawn_payload();
Bytes exit_payload();
// A client payload of 500 bytes with one damage record.
Bytes hit_payload(const std::string& char_id, float damage, float hp, uint32_t seed);

}  // namespace vyx::test
