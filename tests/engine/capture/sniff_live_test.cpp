// Live capture on this machine's "lo" through libpcap. Capturing needs
// CAP_NET_RAW and CAP_NET_ADMIN (root); without them these tests skip.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "engine/capture/sniff_engine.h"
#include "sniff_test_helpers.h"

namespace vyx {
namespace {

using namespace std::chrono_literals;

// A UDP or TCP socket on 127.0.0.1, closed with the object.
class LoopbackSocket {
public:
    // A failed socket() leaves fd_ at -1. The calls on it then fail too, so bind_any() returns 0
    // and the tests stop at their port check.
    explicit LoopbackSocket(int type) : fd_(::socket(AF_INET, type, 0)) {}
    ~LoopbackSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time, by then perhaps in use for something
    // else.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    // Binds to 127.0.0.1 on a free port; returns the port, 0 on failure.
    uint16_t bind_any() {
        // Port 0 lets the kernel pick a free port, which getsockname() then reads back.
        sockaddr_in address = loopback(0);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            return 0;
        }
        socklen_t size = sizeof(address);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.sin_port);
    }
    // True only when the kernel took the whole text as one datagram; it says nothing about
    // delivery.
    bool send_to(uint16_t port, const std::string& text) {
        sockaddr_in address = loopback(port);
        return ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ==
               static_cast<ssize_t>(text.size());
    }
    bool connect_to(uint16_t port) {
        sockaddr_in address = loopback(port);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    bool send(const std::string& text) { return ::send(fd_, text.data(), text.size(), 0) > 0; }
    // The descriptor stays owned by this object; callers must not close it.
    int fd() const { return fd_; }

private:
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    int fd_;
};

// Counts this process's threads as the kernel lists them, one directory for each thread,
// independently of the engine's own count. Returns 0 when the list cannot be opened.
size_t process_thread_count() {
    size_t count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            // Skips "." and "..", which are not threads.
            if (entry->d_name[0] != '.') {
                ++count;
            }
        }
        ::closedir(tasks);
    }
    return count;
}

// Looks for a packet whose payload equals the text exactly. The first match fills source if one is
// given; without a match source stays as it was.
bool seen_payload(const std::vector<test::PacketLog::Seen>& seen, const std::string& text, std::string* source = nullptr) {
    for (const auto& packet : seen) {
        if (packet.payload == test::bytes_of(text)) {
            if (source != nullptr) {
                *source = packet.source;
            }
            return true;
        }
    }
    return false;
}

// Runs a program without a shell in the calling thread's network namespace;
// true when it exits with 0.
bool run_quietly(std::vector<std::string> argv) {
    const pid_t child = ::fork();
    // The child either becomes the program or leaves through _exit(127). It must never return from
    // here, or a second copy of the test process would carry on with the tests.
    if (child == 0) {
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        // execvp() finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // The check for child > 0 has to come first: after a failed fork, waitpid(-1) would wait for
    // any child at all. A program ended by a signal counts as failed.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using Clock = std::chrono::steady_clock;

// Captures for real, but keeps the fixture's fake detection, so a test decides which device the
// engine opens by setting the detection result before start().
class SniffLiveTest : public test::SniffFixture {
protected:
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running, so the tests can rely on the
        // engine built below.
        if (::geteuid() != 0) {
            GTEST_SKIP() << "live capture on lo needs root (CAP_NET_RAW and CAP_NET_ADMIN); run the tests as root";
        }
        // The real capture library, with detection that names lo.
        SniffEnvironment environment = detection.environment(backend);
        environment.backend = pcap_capture_backend();
        // Without known servers the candidate gets the plain port filter, which lets all UDP
        // through; the tests can therefore use any free UDP port.
        detection.set("100", test::result_of({test::direct_candidate("lo", {}, "127.0.0.1")}));
        // A thread joined by the test before stays listed for a moment.
        test::eventually([] { return process_thread_count() == 1; }, 1000ms);
        // The baseline is taken before the engine exists, so any thread the engine starts counts
        // as extra.
        threads_before = process_thread_count();
        engine = std::make_unique<SniffEngine>(packets.callback(), statuses.callback(), GAME_EXE, GAME_PORT,
                                               std::move(environment));
    }

    // A probe on its own thread (setup runs first on that thread); its count
    // and how long it took, or nullopt when it had not ended within limit.
    // A probe that never ends keeps the engine: it is left to the process.
    std::optional<std::pair<int, Clock::duration>> timed_probe(std::function<bool()> setup, const std::string& device,
                                                               double timeout_s, std::chrono::milliseconds limit) {
        // The thread's lambda holds its own share of the promise. If the wait below gives up, the
        // detached thread can still set its result after this function has returned.
        auto result = std::make_shared<std::promise<std::pair<int, Clock::duration>>>();
        std::future<std::pair<int, Clock::duration>> done = result->get_future();
        // A plain pointer is captured instead of the fixture's member, because a detached prober
        // may outlive the fixture.
        SniffEngine* probing = engine.get();
        std::thread prober([=] {
            if (!setup()) {
                // -2 marks a failed setup, apart from the probe's own -1 and its counts from 0 up.
                result->set_value({-2, {}});
                return;
            }
            // The clock starts after the setup, so the duration covers the probe alone, while
            // limit covers both.
            const auto begun = Clock::now();
            const int count = probing->probe_interface(device, false, 0, timeout_s);
            result->set_value({count, Clock::now() - begun});
        });
        if (done.wait_for(limit) != std::future_status::ready) {
            // Destroying a thread that is still joinable would end the whole test process.
            prober.detach();
            (void)engine.release();
            return std::nullopt;
        }
        prober.join();
        return done.get();
    }

    size_t threads_before = 0;
    // The process id keeps these payloads apart from other traffic on lo, which the capture sees
    // as well.
    const std::string tag = "vyx-live-" + std::to_string(::getpid()) + "-";
};

TEST_F(SniffLiveTest, DatagramsToLocalhostReachTheCallbackThroughTheFilter) {
    engine->start();
    // start() returns only after both states were pushed, so no waiting is needed here.
    ASSERT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "monitoring"}));
    const std::vector<std::string> lines = console.lines();
    ASSERT_NE(std::find(lines.begin(), lines.end(), "[SNIFF] 介面: lo, BPF: tcp port 30031 or udp"), lines.end());

    LoopbackSocket receiver(SOCK_DGRAM);
    const uint16_t udp_port = receiver.bind_any();
    ASSERT_NE(udp_port, 0);
    // TCP on another port does not pass the filter.
    LoopbackSocket listener(SOCK_STREAM);
    const uint16_t tcp_port = listener.bind_any();
    ASSERT_NE(tcp_port, 0);
    // Nothing ever accepts the connection; the listen queue is enough for connect() and the later
    // send() to succeed.
    ASSERT_EQ(::listen(listener.fd(), 1), 0);
    LoopbackSocket client(SOCK_STREAM);
    ASSERT_TRUE(client.connect_to(tcp_port));

    LoopbackSocket sender(SOCK_DGRAM);
    const std::vector<std::string> texts = {tag + "one", tag + "two", tag + "three"};
    // Every round sends all the texts again, so a datagram missed while the capture is getting
    // going does not fail the test. Rounds repeat for up to 3 s.
    const bool all_seen = test::eventually(
        [&] {
            for (const auto& text : texts) {
                sender.send_to(udp_port, text);
            }
            // The TCP text goes out in every round too, so its absence below is down to the filter
            // and not to its never having been sent.
            client.send(tag + "tcp");
            std::this_thread::sleep_for(20ms);
            const auto seen = packets.seen();
            return std::all_of(texts.begin(), texts.end(), [&](const auto& text) { return seen_payload(seen, text); });
        },
        3000ms);
    ASSERT_TRUE(all_seen) << "no datagram came through the lo capture";
    const auto seen = packets.seen();
    for (const auto& text : texts) {
        std::string source;
        ASSERT_TRUE(seen_payload(seen, text, &source));
        EXPECT_EQ(source, "127.0.0.1");
    }
    EXPECT_FALSE(seen_payload(seen, tag + "tcp"));
    // Covers every captured packet, not just the tagged ones.
    for (const auto& packet : seen) {
        EXPECT_TRUE(packet.has_ipv4);
    }
    // This is the address given with the lo candidate in SetUp().
    EXPECT_EQ(engine->local_ip(), "127.0.0.1");
}

TEST_F(SniffLiveTest, AProbeCountsTrafficAndAMissingDeviceIsMinusOne) {
    LoopbackSocket receiver(SOCK_DGRAM);
    const uint16_t port = receiver.bind_any();
    ASSERT_NE(port, 0);
    std::atomic<bool> sending{true};
    std::thread sender_thread([&] {
        LoopbackSocket sender(SOCK_DGRAM);
        // 200 rounds of 10 ms make at least 2 s, longer than the 1 s probe, so traffic flows
        // throughout; the bound also ends the thread without the flag.
        for (int i = 0; sending && i < 200; ++i) {
            sender.send_to(port, tag + "probe");
            std::this_thread::sleep_for(10ms);
        }
    });
    const int count = engine->probe_interface("lo", false, 0, 1.0);
    sending = false;
    sender_thread.join();
    // The exact number depends on timing and on other traffic on lo, so only a count above zero is
    // required.
    EXPECT_GT(count, 0);
    EXPECT_EQ(engine->probe_interface("vyx-no-such0", false, 0, 1.0), -1);
    EXPECT_TRUE(statuses.pushed.empty());
}

// A veth pair in a network namespace of the probing thread alone: nothing
// else sends on it, and it goes away with the thread.
bool private_silent_device() {
    // unshare() moves just the calling thread, so it must come first: the ip commands are forked
    // from this thread and act in its new namespace. Both ends have to be up before the pair has a
    // link. False at any step makes the tests skip.
    return ::unshare(CLONE_NEWNET) == 0 &&
           run_quietly({"ip", "link", "add", "vyxq0", "type", "veth", "peer", "name", "vyxq1"}) &&
           run_quietly({"ip", "link", "set", "vyxq0", "up"}) && run_quietly({"ip", "link", "set", "vyxq1", "up"});
}

TEST_F(SniffLiveTest, AProbeOfASilentDeviceEndsAtItsDeadline) {
    // The setup must run on the probing thread, since vyxq0 exists only in that thread's
    // namespace. The 6 s limit tells a probe that hangs from one that is merely late.
    const auto probed = timed_probe(private_silent_device, "vyxq0", 1.0, 6000ms);
    ASSERT_TRUE(probed.has_value()) << "the probe of a silent device did not end";
    if (probed->first == -2) {
        GTEST_SKIP() << "no veth pair in a private network namespace here";
    }
    EXPECT_EQ(probed->first, 0);
    // The probe may not give up before its 1 s, and with no frame to wake it, it may overrun by
    // less than another second.
    EXPECT_GE(probed->second, 1000ms);
    EXPECT_LT(probed->second, 2000ms);
}

TEST_F(SniffLiveTest, StoppingACaptureOnASilentDeviceIsPrompt) {
    // Replaces the lo result from SetUp(); it has to be set before start() for the engine to open
    // vyxq0.
    detection.set("100", test::result_of({test::direct_candidate("vyxq0", {}, "10.1.2.3")}));
    auto outcome = std::make_shared<std::promise<std::optional<Clock::duration>>>();
    std::future<std::optional<Clock::duration>> done = outcome->get_future();
    SniffEngine* capturing = engine.get();
    // The engine opens its capture on the thread that starts it, in that
    // thread's namespace.
    std::thread owner([=] {
        // An empty value means that no device could be made. It is told apart from the time-out
        // below, where no value arrives at all.
        if (!private_silent_device()) {
            outcome->set_value(std::nullopt);
            return;
        }
        capturing->start();
        // Gives the capture time to settle into waiting for frames, so that stop() has to
        // interrupt an idle read.
        std::this_thread::sleep_for(300ms);
        const auto begun = Clock::now();
        capturing->stop();
        outcome->set_value(Clock::now() - begun);
    });
    if (done.wait_for(6000ms) != std::future_status::ready) {
        owner.detach();
        (void)engine.release();
        FAIL() << "stopping a capture on a silent device did not end";
    }
    // Joining first means the owner thread has finished with the engine before its statuses and
    // threads are examined.
    owner.join();
    const std::optional<Clock::duration> took = done.get();
    if (!took) {
        GTEST_SKIP() << "no veth pair in a private network namespace here";
    }
    EXPECT_EQ(statuses.states(), (std::vector<std::string>{"detecting", "monitoring", "stopped"}));
    EXPECT_LT(*took, 500ms);
    EXPECT_EQ(engine->live_thread_count(), 0u);
    // The end of the read caused by stop() must not be logged as a capture error.
    EXPECT_TRUE(test::lines_with(console.lines(), "Sniff error").empty());
}

TEST_F(SniffLiveTest, AProbeEndsAtItsDeadlineAfterTheTrafficStops) {
    LoopbackSocket receiver(SOCK_DGRAM);
    const uint16_t port = receiver.bind_any();
    ASSERT_NE(port, 0);
    std::thread sender_thread([&] {
        LoopbackSocket sender(SOCK_DGRAM);
        // 20 rounds of 10 ms are over after roughly 0.2 s, which leaves most of the 1 s probe
        // silent. The deadline must hold even when no further frame arrives to trigger a check of
        // the time.
        for (int i = 0; i < 20; ++i) {
            sender.send_to(port, tag + "burst");
            std::this_thread::sleep_for(10ms);
        }
    });
    const auto probed = timed_probe([] { return true; }, "lo", 1.0, 6000ms);
    // Joined before the assertions, because a failing ASSERT returns at once and would destroy a
    // thread that is still joinable.
    sender_thread.join();
    ASSERT_TRUE(probed.has_value()) << "the probe did not end once the traffic stopped";
    EXPECT_GT(probed->first, 0);
    EXPECT_GE(probed->second, 1000ms);
    EXPECT_LT(probed->second, 2000ms);
}

TEST_F(SniffLiveTest, StopIsPromptAndLeavesNoThread) {
    engine->start();
    ASSERT_EQ(statuses.states().back(), "monitoring");
    // Shows that the running capture is visible in the process's thread count; without this the
    // equality at the end would prove little.
    ASSERT_GT(process_thread_count(), threads_before);
    // Let the capture settle into a quiet read time-out.
    std::this_thread::sleep_for(150ms);
    const auto begun = std::chrono::steady_clock::now();
    engine->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 500ms);
    EXPECT_EQ(statuses.states().back(), "stopped");
    EXPECT_EQ(engine->live_thread_count(), 0u);
    // Checks the kernel's list as well, so a thread the engine no longer counts would still be
    // noticed.
    EXPECT_EQ(process_thread_count(), threads_before);
}

TEST_F(SniffLiveTest, SwitchingDevicesLeavesOneCaptureRunning) {
    engine->start();
    // Two switches in a row on the same device, first to port 7000 and then back to the game port,
    // each replacing a running capture.
    engine->select_candidate_manual("lo", false, 7000);
    engine->select_candidate_manual("lo");
    // Replaced captures may take a moment to wind down, so the count is polled for up to 1 s, with
    // check_health() run before each reading.
    EXPECT_TRUE(test::eventually([&] {
        engine->check_health();
        return engine->live_thread_count() == 1;
    }, 1000ms));
    engine->stop();
    // A capture left over from one of the switches would keep the count above the baseline.
    EXPECT_EQ(process_thread_count(), threads_before);
}

}  // namespace
}  // namespace vyx
