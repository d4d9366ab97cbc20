// The whole program on a live network, as root, in each of the ways a
// player's game reaches its server: directly, through a local accelerator on
// loopback (datagrams from the adapter's address, or from loopback as well),
// through a VPN tunnel, and with a first-ranked candidate that sees nothing.
// A client and a server namespace are joined by a veth pair; in the
// client namespace a stand-in game process named HTGame.exe holds a TCP
// connection towards the server's port 30031, and the program runs there
// under a private Xvfb with a temporary base directory, its service
// addresses pointing at the test's own HTTP server on the client namespace's
// loopback. The start-up announcement is answered as a user would, with the
// Return key on its enter button. The program must find the game, capture
// where its traffic shows (moving on by itself when that place stays
// silent), follow the spawn marker, the hits and the exit marker of one
// fight, and write exactly that fight's report; then SIGTERM ends it with 0.
// The direct road is also taken with the game under Wine, whose server
// holds a copy of the game's socket. After the direct road a second run
// closes the announcement with Escape: the program ends with 0 and writes
// nothing. Each case runs in a private pid namespace, so that the program
// finds only this test's stand-in game (tests/support/pid_namespace_main.cpp).
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include "announcement_gate_helpers.h"
#include "engine/json/json.h"
#include "netns_helpers.h"
#include "support/http_test_server.h"
#include "support/test_support.h"

namespace vyx::test {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t GAME_TCP_PORT = 30031;
constexpr uint16_t CLIENT_UDP_PORT = 50001;
constexpr uint16_t SERVER_UDP_PORT = 7777;

// Closes a descriptor, kills a child, when the test leaves early.
struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};
struct Child {
    pid_t pid = -1;
    ~Child() { kill_child(pid); }
};

std::vector<std::filesystem::path> reports_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    return files;
}

std::string dump_of(const json::Value* value) { return value != nullptr ? json::dump(*value) : "(absent)"; }

constexpr const char* kAnnouncement =
    R"({"announcement": {"greeting": "e2e greeting", "changelog": ["e2e line"]}})";

// The update and statistics services, on 127.0.0.1 inside the namespace the
// program runs in.
std::unique_ptr<LocalHttpServer> services_in(const std::string& netns) {
    const int fd = socket_in(netns, SOCK_STREAM);
    if (fd < 0) return nullptr;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (!bind_to(fd, "127.0.0.1", 0) || ::listen(fd, 16) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto server = std::make_unique<LocalHttpServer>(fd);
    HttpReply reply;
    reply.body = kAnnouncement;
    server->set_reply(reply);
    return server;
}

constexpr uint16_t RELAY_TCP_PORT = 47000;
constexpr uint16_t RELAY_UDP_PORT = 47001;
// The game's datagram socket behind an accelerator that relays over loopback.
constexpr uint16_t LOOPBACK_GAME_UDP_PORT = 50000;
constexpr const char* VPN_CLIENT_IP = "10.78.0.1";
constexpr const char* VPN_SERVER_IP = "10.78.0.2";
constexpr const char* VPN_IFACE = "wg-vyx";

// The ways a player's game reaches its server.
enum class Road {
    direct,       // straight over the client's adapter
    accelerator,  // through a local accelerator on loopback, datagrams too
    loopback_accelerator,  // the same, the game's datagram socket on 127.0.0.1:
                           // every packet on lo is 127.0.0.1 <-> 127.0.0.1
    vpn,          // through a tunnel interface named as a VPN's
    wrong_first,  // TCP through a local accelerator, datagrams straight out:
                  // the first candidate (loopback) stays silent
};

struct RoadCase {
    const char* name;
    Road road;
    const char* accelerator_image;  // the relay's image name on the roads through one
    const char* accelerator_label;  // what the detection calls it
    bool escape_run;                // then a second run closes the announcement with Escape
    bool under_wine;                // the game runs under Wine, whose server holds its sockets too
};

const RoadCase kRoads[] = {
    {"Direct", Road::direct, nullptr, nullptr, true, false},
    {"DirectUnderWine", Road::direct, nullptr, nullptr, false, true},
    {"LocalAccelerator", Road::accelerator, "UU.exe", "UU加速器", false, false},
    {"LoopbackAccelerator", Road::loopback_accelerator, "UU.exe", "UU加速器", false, false},
    {"VpnTunnel", Road::vpn, nullptr, nullptr, false, false},
    {"WrongFirstCandidate", Road::wrong_first, "GearUP.exe", "GearUP Booster", false, false},
};

void PrintTo(const RoadCase& road, std::ostream* out) { *out << road.name; }

// Everything one road sets up and expects: where its traffic goes, what
// stands between the game and its server, and what the console says of
// its capture.
struct Plan {
    std::string game_tcp_ip;  // what the game connects to
    uint16_t game_tcp_port = GAME_TCP_PORT;
    std::string server_ip;  // where the server listens and answers
    std::string client_udp_ip;
    uint16_t client_udp_port = CLIENT_UDP_PORT;
    std::string udp_ip;  // where the game's datagrams go
    uint16_t udp_port = SERVER_UDP_PORT;
    bool tunnel = false;                  // a VPN's tunnel carries the client's default route
    std::vector<std::string> relay_argv;  // the local accelerator (argv[0] its image name); empty: none
    const char* game_image = "HTGame.exe";
    bool wine_server = false;  // a Wine server, started before the game, holds a copy of its socket
    // The game's datagram socket is a socket of the game's own, which the
    // test's sender shares (SO_REUSEPORT).
    bool game_owns_udp_socket = false;
    std::string first_capture;   // the start's "介面" line
    std::string first_mode;      // the start's "模式" line
    std::string first_candidate;  // the detection's line of candidate 0
    std::string rotation;        // the line of the move off a silent first candidate; empty: none
    bool escape_run = false;     // then a second run closes the announcement with Escape
};

Plan plan_for(const RoadCase& road, const NetnsPair& net) {
    Plan plan;
    plan.server_ip = NetnsPair::SERVER_IP;
    plan.game_tcp_ip = NetnsPair::SERVER_IP;
    plan.client_udp_ip = NetnsPair::CLIENT_IP;
    plan.udp_ip = NetnsPair::SERVER_IP;
    plan.escape_run = road.escape_run;
    if (road.under_wine) {
        plan.game_image = "C:\\Games\\HTGame\\HTGame.exe";
        plan.wine_server = true;
    }
    const std::string relay_port = std::to_string(RELAY_TCP_PORT);
    if (road.accelerator_image != nullptr) {
        plan.relay_argv = {road.accelerator_image, relay_port, NetnsPair::SERVER_IP, std::to_string(GAME_TCP_PORT)};
        plan.first_candidate =
            "  ✅ [0] proxy:" + relay_port + " (" + road.accelerator_label + ", 1 連線, servers: -)";
    }
    switch (road.road) {
        case Road::direct:
            plan.first_capture = "[SNIFF] 介面: " + net.client_if() + ", BPF: (host 10.77.0.2) or udp";
            plan.first_mode = "[SNIFF] 模式: 直連 (介面: " + net.client_if() + ", servers: 10.77.0.2)";
            plan.first_candidate = "  ✅ [0] direct:30031 (direct, 1 連線, servers: 10.77.0.2)";
            break;
        case Road::loopback_accelerator:
            // The relay hands the game a loopback address for its datagrams
            // too: only the game's own UDP port tells its side on loopback.
            plan.client_udp_ip = "127.0.0.1";
            plan.client_udp_port = LOOPBACK_GAME_UDP_PORT;
            plan.game_owns_udp_socket = true;
            [[fallthrough]];
        case Road::accelerator:
            // A local relay on 127.0.0.1, datagrams too; the game's datagram
            // socket keeps its adapter's address, so the game's side is told
            // apart on loopback.
            plan.udp_ip = "127.0.0.1";
            plan.udp_port = RELAY_UDP_PORT;
            plan.relay_argv.push_back(std::to_string(RELAY_UDP_PORT));
            plan.relay_argv.push_back(std::to_string(SERVER_UDP_PORT));
            [[fallthrough]];
        case Road::wrong_first:
            plan.game_tcp_ip = "127.0.0.1";
            plan.game_tcp_port = RELAY_TCP_PORT;
            plan.first_capture = "[SNIFF] 介面: lo, BPF: tcp port " + relay_port + " or udp";
            plan.first_mode = "[SNIFF] 模式: 加速器代理 port " + relay_port + " (" + road.accelerator_label + ", 1 條連線)";
            break;
        case Road::vpn:
            plan.tunnel = true;
            plan.server_ip = VPN_SERVER_IP;
            plan.game_tcp_ip = VPN_SERVER_IP;
            plan.client_udp_ip = VPN_CLIENT_IP;
            plan.udp_ip = VPN_SERVER_IP;
            plan.first_capture = std::string("[SNIFF] 介面: ") + VPN_IFACE + ", BPF: (host " + VPN_SERVER_IP + ") or udp";
            plan.first_mode =
                std::string("[SNIFF] 模式: 直連 (介面: ") + VPN_IFACE + ", servers: " + VPN_SERVER_IP + ")";
            plan.first_candidate = std::string("  ✅ [0] direct:30031 (direct, 1 連線, servers: ") + VPN_SERVER_IP + ")";
            break;
    }
    if (road.road == Road::wrong_first) {
        // Nothing comes on loopback: the datagrams go straight out.
        plan.rotation = "[SNIFF] 🔄 候選項輪替: proxy:" + relay_port + " → direct:30031 (direct)";
    }
    return plan;
}

// Why the machine cannot take the plan's road; empty when it can.
std::string road_unavailable(const Plan& plan) {
    if (plan.tunnel && !std::filesystem::exists("/dev/net/tun")) return "no /dev/net/tun: the VPN road needs a tun device";
    return {};
}

// The tunnel of the VPN road: wg-vyx in the client namespace carries the
// default route, its peer in the server namespace, and the test's relay
// between them plays the VPN program.
struct Tunnel {
    Fd client;
    Fd server;
    std::unique_ptr<TunRelay> relay;
};

// The plan's tunnel, if it has one; what failed, or empty.
std::string make_tunnel(NetnsPair& net, const Plan& plan, Tunnel& tunnel) {
    if (!plan.tunnel) return {};
    tunnel.client.fd = tun_in(net.client(), VPN_IFACE);
    tunnel.server.fd = tun_in(net.server(), "vyxtun");
    if (tunnel.client.fd < 0 || tunnel.server.fd < 0) return "no tun device (is /dev/net/tun there?)";
    const bool made =
        net.step({"ip", "-n", net.client(), "addr", "add", VPN_CLIENT_IP, "peer", VPN_SERVER_IP, "dev", VPN_IFACE}) &&
        net.step({"ip", "-n", net.server(), "addr", "add", VPN_SERVER_IP, "peer", VPN_CLIENT_IP, "dev", "vyxtun"}) &&
        net.step({"ip", "-n", net.client(), "link", "set", VPN_IFACE, "up"}) &&
        net.step({"ip", "-n", net.server(), "link", "set", "vyxtun", "up"}) &&
        net.step({"ip", "-n", net.client(), "route", "add", "default", "dev", VPN_IFACE});
    if (!made) return net.error();
    tunnel.relay = std::make_unique<TunRelay>(tunnel.client.fd, tunnel.server.fd);
    return {};
}

// The plan's accelerator, if it has one: a process of its own under the
// accelerator's image name, owning the loopback listener the game connects
// to, ready once its log says so. What failed, or empty.
std::string start_relay(const NetnsPair& net, const Plan& plan, const std::filesystem::path& log, Child& relay) {
    if (plan.relay_argv.empty()) return {};
    relay.pid = start_child({VYX_RELAY_BINARY, plan.relay_argv, {}, net.client(), {}, log});
    if (relay.pid <= 0) return "the relay did not start";
    if (!wait_for_text(log, "ready", 10s)) return "the relay is not ready: " + read_text(log);
    return {};
}

// Under Wine (where the plan says so) the Wine server, started before the
// game, keeps a copy of the game's socket. false when it did not start.
bool start_wine_server(const Plan& plan, const std::string& sleep_program, int game_socket, Child& server) {
    if (!plan.wine_server) return true;
    server.pid = start_child({sleep_program, {"/usr/lib/wine/wineserver64", "600"}, {}, "", {game_socket}, {}});
    return server.pid > 0;
}

// Lets a second datagram socket bind the same address and port.
bool share_port(int fd) {
    const int one = 1;
    return fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) == 0;
}

// The game's own datagram socket where the plan gives it one (bound to the
// address and port the test's sender shares); -1 elsewhere, or on failure.
int game_udp_socket(const NetnsPair& net, const Plan& plan, bool* failed) {
    *failed = false;
    if (!plan.game_owns_udp_socket) return -1;
    const int fd = socket_in(net.client(), SOCK_DGRAM);
    *failed = !share_port(fd) || !bind_to(fd, plan.client_udp_ip, plan.client_udp_port);
    return fd;
}

// Waits for the plan's move off a silent first candidate, if it has one:
// within the silence rule's 10 seconds and one heartbeat of the capture's
// start the capture moves to the next candidate, the adapter.
void expect_rotation(const Plan& plan, const std::filesystem::path& log,
                     std::chrono::steady_clock::time_point capture_started) {
    if (plan.rotation.empty()) return;
    ASSERT_TRUE(wait_for_text(log, plan.rotation, 20s)) << read_text(log);
    // The engine's own clock says 10 or 11 seconds; the wall clock here
    // starts a little after the capture and allows a loaded machine's late
    // heartbeat.
    const auto waited = std::chrono::steady_clock::now() - capture_started;
    EXPECT_GE(waited, 9s) << read_text(log);
    EXPECT_LE(waited, 11750ms) << read_text(log);
    // Printed once the adapter's capture runs.
    ASSERT_TRUE(wait_for_text(log, "無封包，自動切換至下一個候選項", 5s)) << read_text(log);
    const std::string text = read_text(log);
    EXPECT_TRUE(text.find("[SNIFF] ⚠️ 10s 無封包，自動切換至下一個候選項") != std::string::npos ||
                text.find("[SNIFF] ⚠️ 11s 無封包，自動切換至下一個候選項") != std::string::npos)
        << text;
    EXPECT_NE(text.find("[SNIFF] pcap_stats", text.find(plan.rotation)), std::string::npos) << text;
}

// The report of the one fight: its totals, session and characters.
void expect_the_fights_report(const std::filesystem::path& file) {
    const json::ParseResult parsed = json::parse(read_text(file));
    ASSERT_TRUE(parsed) << parsed.error;
    const json::Value& report = *parsed.value;
    EXPECT_EQ(dump_of(report.find("version")), "4");
    EXPECT_EQ(dump_of(report.find("hit_count")), "4");
    EXPECT_EQ(dump_of(report.find("total_f0")), "6000.0");
    const json::Value* session = report.find("session");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(dump_of(session->find("mode")), "\"advvision\"");
    EXPECT_EQ(dump_of(session->find("marker")), "\"AdvVision_Dragon_A\"");
    EXPECT_EQ(dump_of(session->find("stage")), "3");
    EXPECT_EQ(dump_of(session->find("end_reason")), "\"advvision_exit\"");
    const json::Value* stats = report.find("char_stats");
    ASSERT_NE(stats, nullptr);
    const struct {
        const char* name;
        const char* hits;
        const char* total;
    } expected[] = {{"雲霄", "2", "3600.0"}, {"澤爾", "1", "2400.0"}, {"MOB", "1", "700.0"}};
    ASSERT_NE(stats->as_object(), nullptr);
    ASSERT_EQ(stats->as_object()->size(), std::size(expected)) << json::dump(*stats);
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(stats->as_object()->at(i).first, expected[i].name);
        const json::Value* entry = stats->find(expected[i].name);
        ASSERT_NE(entry, nullptr) << expected[i].name;
        EXPECT_EQ(dump_of(entry->find("hits")), expected[i].hits) << expected[i].name;
        EXPECT_EQ(dump_of(entry->find("total_f0")), expected[i].total) << expected[i].name;
    }
    const json::Value* hit_list = report.find("hits");
    ASSERT_NE(hit_list, nullptr);
    ASSERT_NE(hit_list->as_array(), nullptr);
    EXPECT_EQ(hit_list->as_array()->size(), 4u);
}

class NetnsEndToEnd : public ::testing::TestWithParam<RoadCase> {};

TEST_P(NetnsEndToEnd, OneFightOneReport) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the test makes network namespaces and the program captures packets";
    }
    if (const std::string missing = private_pid_namespace_missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!find_program("ip")) GTEST_SKIP() << "ip (iproute2) is not installed; scripts/deps.sh installs it";
    const std::optional<std::string> sleep_program = find_program("sleep");
    ASSERT_TRUE(sleep_program);
    PrivateXServer xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb could not be started; scripts/deps.sh installs xvfb";

    NetnsPair net;
    ASSERT_TRUE(net.error().empty()) << net.error();
    const Plan plan = plan_for(GetParam(), net);
    if (const std::string missing = road_unavailable(plan); !missing.empty()) GTEST_SKIP() << missing;
    Tunnel tunnel;
    const std::string no_tunnel = make_tunnel(net, plan, tunnel);
    ASSERT_TRUE(no_tunnel.empty()) << no_tunnel;
    TempBaseDir outside;

    // The game server's state port.
    Fd listener{socket_in(net.server(), SOCK_STREAM)};
    ASSERT_GE(listener.fd, 0);
    ASSERT_TRUE(bind_to(listener.fd, plan.server_ip, GAME_TCP_PORT));
    ASSERT_EQ(::listen(listener.fd, 4), 0);

    Child relay;
    const std::filesystem::path relay_log = outside.path() / "relay.log";
    const std::string no_relay = start_relay(net, plan, relay_log, relay);
    ASSERT_TRUE(no_relay.empty()) << no_relay;

    // The game's connection, through the relay where there is one.
    Fd game_socket{socket_in(net.client(), SOCK_STREAM)};
    ASSERT_GE(game_socket.fd, 0);
    ASSERT_TRUE(connect_to(game_socket.fd, plan.game_tcp_ip, plan.game_tcp_port));
    Fd accepted{accept_within(listener.fd, 10s)};
    ASSERT_GE(accepted.fd, 0) << read_text(relay_log);

    Child wine_server;
    ASSERT_TRUE(start_wine_server(plan, *sleep_program, game_socket.fd, wine_server));
    // Where the game owns its datagram socket, this process sends the
    // game's datagrams from a second socket on the same address and port
    // (the detection names the lowest pid holding a socket, so a shared one
    // would be ours).
    bool no_udp_socket = false;
    Fd game_udp{game_udp_socket(net, plan, &no_udp_socket)};
    ASSERT_FALSE(no_udp_socket);
    std::vector<int> game_fds = {game_socket.fd};
    if (game_udp.fd >= 0) game_fds.push_back(game_udp.fd);
    // The stand-in game: a process whose image name is HTGame.exe owning its
    // sockets (this process lets go of its copies).
    Child game{start_child({*sleep_program, {plan.game_image, "600"}, {}, "", game_fds, {}})};
    ASSERT_GT(game.pid, 0);
    game_socket.close();
    game_udp.close();

    XKeyboard keyboard(xvfb.display());
    if (!keyboard.unavailable().empty()) GTEST_SKIP() << keyboard.unavailable();
    std::unique_ptr<LocalHttpServer> services = services_in(net.client());
    ASSERT_TRUE(services && services->running());

    TempBaseDir base;
    write_fight_tables(base.path());
    std::filesystem::create_symlink(std::filesystem::path(VYX_PROGRAM_BINARY).parent_path() / "assets",
                                    base.path() / "assets");
    base.write("settings.json", "{\"announcement_url\": \"" + services->origin() +
                                    "/latest.json\", \"analytics_url\": \"" + services->origin() + "\"}");
    // The session's own folders (runtime, home, logs) lie outside the
    // program's base directory, so the second run can show it wrote nothing.
    const std::filesystem::path runtime = outside.path() / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    const char* path_variable = std::getenv("PATH");
    const auto run = [&](const std::filesystem::path& log) {
        return start_child({VYX_PROGRAM_BINARY,
                            {VYX_PROGRAM_BINARY},
                            {"VYX_BASE_DIR=" + base.path().string(), "DISPLAY=" + xvfb.display(),
                             "XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + outside.path().string(),
                             std::string("PATH=") + (path_variable != nullptr ? path_variable : "/usr/bin:/bin")},
                            net.client(),
                            {},
                            log});
    };
    const std::filesystem::path log = outside.path() / "program.log";
    Child program{run(log)};
    ASSERT_GT(program.pid, 0);

    // The announcement waits for the user, after one fetch from the test's
    // server; Return presses its enter button.
    const unsigned long announcement = keyboard.wait_for_window("Vyx DPS Dizer", 30s);
    ASSERT_NE(announcement, 0u) << read_text(log);
    ASSERT_TRUE(services->wait_for_requests(1, 5000));
    EXPECT_EQ(services->requests()[0].method, "GET");
    EXPECT_EQ(services->requests()[0].target, "/latest.json");
    EXPECT_EQ(services->requests()[0].header("User-Agent"), "Vyx-DPS-Dizer/5.10");
    EXPECT_EQ(read_text(log).find("[Announcement]"), std::string::npos) << read_text(log);
    ASSERT_TRUE(keyboard.type_key(announcement, XK_Return));

    // Detection on the GUI thread finds the game's connection and ranks the
    // place where its traffic shows first.
    ASSERT_TRUE(wait_for_text(log, plan.first_capture, 30s)) << read_text(log);
    const auto capture_started = std::chrono::steady_clock::now();
    EXPECT_NE(read_text(log).find(plan.first_mode), std::string::npos) << read_text(log);
    EXPECT_NE(read_text(log).find(plan.first_candidate), std::string::npos) << read_text(log);
    // Then the capture handle is opened (with or without statistics).
    ASSERT_TRUE(wait_for_text(log, "[SNIFF] pcap_stats", 10s)) << read_text(log);
    expect_rotation(plan, log, capture_started);
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(300ms);

    Fd server_udp{socket_in(net.server(), SOCK_DGRAM)};
    Fd client_udp{socket_in(net.client(), SOCK_DGRAM)};
    ASSERT_TRUE(bind_to(server_udp.fd, plan.server_ip, SERVER_UDP_PORT));
    ASSERT_TRUE(share_port(client_udp.fd));  // with the game's own socket, where it has one
    ASSERT_TRUE(bind_to(client_udp.fd, plan.client_udp_ip, plan.client_udp_port));
    const auto to_server = [&](const Bytes& payload) {
        return send_to(client_udp.fd, plan.udp_ip, plan.udp_port, payload);
    };

    // The game speaks first, as over any NAT; the server answers where the
    // datagram came from (the relay's own port on the accelerator's road).
    ASSERT_TRUE(to_server(Bytes(32, 0x5a)));
    std::string peer_ip;
    uint16_t peer_port = 0;
    ASSERT_TRUE(receive_from(server_udp.fd, 5s, &peer_ip, &peer_port)) << read_text(relay_log);
    ASSERT_TRUE(send_to(server_udp.fd, peer_ip, peer_port, spawn_payload()));
    ASSERT_TRUE(wait_for_text(log, "[SESSION] ✅ Start: advvision", 10s)) << read_text(log);
    // The main window resets the core when the bridge delivers the start.
    std::this_thread::sleep_for(700ms);

    const struct {
        const char* char_id;
        float damage;
        float hp;
    } hits[] = {{"1001", 1600.0f, 50000.0f}, {"1001", 2000.0f, 48000.0f}, {"1002", 2400.0f, 46000.0f},
                {"None", 700.0f, 0.0f}};
    uint32_t seed = 1;
    for (const auto& hit : hits) {
        ASSERT_TRUE(to_server(hit_payload(hit.char_id, hit.damage, hit.hp, seed++)));
        std::this_thread::sleep_for(150ms);
    }
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(send_to(server_udp.fd, peer_ip, peer_port, exit_payload()));
    ASSERT_TRUE(wait_for_text(log, "[+] 戰報", 10s)) << read_text(log);
    // Only the silent first candidate is ever given up, and nothing resets.
    const std::string console = read_text(log);
    EXPECT_EQ(console.find("候選項輪替") != std::string::npos, !plan.rotation.empty()) << console;
    EXPECT_EQ(console.find("所有候選項已嘗試"), std::string::npos) << console;
    EXPECT_EQ(console.find("用戶觸發重置"), std::string::npos) << console;

    const std::filesystem::path reports = base.path() / "reports";
    std::vector<std::filesystem::path> files = reports_in(reports);
    ASSERT_EQ(files.size(), 1u) << read_text(log);
    expect_the_fights_report(files.front());

    // Ended as a session logout would: the quit runs, nothing more is
    // saved (the fight after the exit marker is empty) and the code is 0.
    ASSERT_EQ(::kill(program.pid, SIGTERM), 0);
    const std::optional<int> code = wait_child(program.pid, 20s);
    ASSERT_TRUE(code) << "the program did not end\n" << read_text(log);
    program.pid = -1;
    EXPECT_EQ(*code, 0) << read_text(log);
    EXPECT_EQ(reports_in(reports).size(), 1u);
    // The first start made the device id.
    const json::ParseResult settings = json::parse(read_text(base.path() / "settings.json"));
    ASSERT_TRUE(settings) << settings.error;
    const json::Value* device_id = settings.value->find("device_id");
    ASSERT_NE(device_id, nullptr);
    ASSERT_NE(device_id->as_string(), nullptr);
    EXPECT_EQ(device_id->as_string()->size(), 36u);
    if (!plan.escape_run) return;

    // Second run: Escape on the announcement ends the program with 0
    // before anything else exists, and nothing in its folder changes.
    const auto before = folder_snapshot(base.path());
    const std::filesystem::path second_log = outside.path() / "second.log";
    Child second{run(second_log)};
    ASSERT_GT(second.pid, 0);
    const unsigned long second_announcement = keyboard.wait_for_window("Vyx DPS Dizer", 30s);
    ASSERT_NE(second_announcement, 0u) << read_text(second_log);
    ASSERT_TRUE(services->wait_for_requests(2, 5000));
    ASSERT_TRUE(keyboard.type_key(second_announcement, XK_Escape));
    const std::optional<int> second_code = wait_child(second.pid, 20s);
    ASSERT_TRUE(second_code) << "the program did not end\n" << read_text(second_log);
    second.pid = -1;
    EXPECT_EQ(*second_code, 0) << read_text(second_log);
    EXPECT_EQ(folder_snapshot(base.path()), before);
    EXPECT_EQ(read_text(second_log).find("[SNIFF]"), std::string::npos) << read_text(second_log);
    EXPECT_EQ(services->request_count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Roads, NetnsEndToEnd, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vyx::test
