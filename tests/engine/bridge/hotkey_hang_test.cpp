// The hotkey manager over the real X11 hotkeys when the X server hangs: a
// server on 127.0.0.1 that takes the connection and never answers holds the
// hotkey thread inside its connect, and start, stop and the manager's end
// still come back within their bounds (2 s for the registration, 1 s for
// the stop), so quit cannot hang on it.
#include "engine/bridge/hotkey_manager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge_test_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Listens on 127.0.0.1:6000+display, keeps every connection open and sends
// nothing back.
class SilentXServer {
public:
    SilentXServer() {
        for (int display = 70; display < 100 && listener_ < 0; ++display) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + display));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
                listener_ = fd;
                display_ = "127.0.0.1:" + std::to_string(display);
            } else {
                ::close(fd);
            }
        }
        if (listener_ >= 0) {
            acceptor_ = std::thread([this] {
                while (true) {
                    const int client = ::accept(listener_, nullptr, nullptr);
                    if (client < 0) return;
                    if (stopping_) {
                        ::close(client);
                        return;
                    }
                    clients_.push_back(client);
                    ++accepted_;
                }
            });
        }
    }
    ~SilentXServer() {
        if (listener_ < 0) return;
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        // The hotkey thread's connect now fails, and the thread ends.
        for (int client : clients_) ::close(client);
    }
    std::optional<std::string> display() const {
        return listener_ >= 0 ? std::optional<std::string>(display_) : std::nullopt;
    }
    int accepted() const { return accepted_.load(); }

private:
    int listener_ = -1;
    std::string display_;
    std::thread acceptor_;
    std::vector<int> clients_;  // the acceptor's until it ends
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
};

class ScopedDisplay {
public:
    explicit ScopedDisplay(const std::string& display) {
        if (const char* old = std::getenv("DISPLAY")) old_ = old;
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~ScopedDisplay() {
        if (old_) {
            ::setenv("DISPLAY", old_->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST(HotkeyHungDisplay, StartStopAndTheEndComeBackWithinTheirBounds) {
    test::ensure_qt_app();
    test::TempBaseDir base;
    test::ConsoleCapture console;
    SilentXServer server;
    const std::optional<std::string> display = server.display();
    if (!display) GTEST_SKIP() << "no free port for a silent X server on 127.0.0.1";
    ScopedDisplay pointed(*display);
    {
        HotkeyManager manager;
        const auto begun = Clock::now();
        manager.start({{"hotkey_overlay", [] {}}, {"hotkey_main", [] {}}, {"hotkey_reset", [] {}}});
        const auto started = Clock::now();
        EXPECT_EQ(server.accepted(), 1) << "the hotkey thread never connected";
        // The registration waits 2 s for a thread that cannot report ready.
        EXPECT_LT(started - begun, 3500ms);

        // The quit chain's stop abandons the stuck thread after its 1 s wait;
        // the entry point's second stop and the manager's end do not wait again.
        const auto stopping = Clock::now();
        manager.stop();
        EXPECT_LT(Clock::now() - stopping, 2000ms);
        const auto again = Clock::now();
        manager.stop();
        EXPECT_LT(Clock::now() - again, 100ms);
    }
}

}  // namespace
}  // namespace vyx
