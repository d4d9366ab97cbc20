// The overlays on a real X server (a private Xvfb): placed over a stand-in
// game window whose process is named HTGame.exe, the idle card takes a
// synthetic click itself, and once click-through is on the same kind of
// click reaches the game window below. The checks run in a child process of
// this program on Qt's xcb platform (the rest of the tests run offscreen).
#include "gui_qt/main_window/overlay_placement.h"
#include "platform/game_window.h"

#include "overlay_fixture.h"
#include "x11_input.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vyx::test {
namespace {

using O = VyxOverlay;
using A = VyxOverlayAccess;

constexpr const char* CHILD_VARIABLE = "VYX_OVERLAY_X11_CHILD";

// The stand-in game: this program again under the name HTGame.exe, its
// output on a pipe.
class StandInGame {
public:
    StandInGame(int left, int top, int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string numbers[] = {std::to_string(left), std::to_string(top), std::to_string(width),
                                           std::to_string(height)};
            const char* args[] = {"HTGame.exe",        "--stand-in-game",   numbers[0].c_str(), numbers[1].c_str(),
                                  numbers[2].c_str(), numbers[3].c_str(), nullptr};
            ::execv("/proc/self/exe", const_cast<char* const*>(args));
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~StandInGame() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    pid_t pid() const { return pid_; }

    // The lines printed since the last call, waiting limit for more.
    std::vector<std::string> lines(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            char chunk[256];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got > 0) {
                buffer_.append(chunk, static_cast<size_t>(got));
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd wait{out_, POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left.count()));
        }
        std::vector<std::string> complete;
        size_t start = 0;
        for (size_t end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n', start)) {
            complete.push_back(buffer_.substr(start, end - start));
            start = end + 1;
        }
        buffer_.erase(0, start);
        return complete;
    }

    bool wait_ready() {
        for (int i = 0; i < 50; ++i) {
            for (const std::string& line : lines(std::chrono::milliseconds(100))) {
                if (line == "ready") return true;
            }
        }
        return false;
    }

    int presses(std::chrono::milliseconds limit, std::string* last = nullptr) {
        int count = 0;
        for (const std::string& line : lines(limit)) {
            if (line.starts_with("press ")) {
                ++count;
                if (last != nullptr) *last = line;
            }
        }
        return count;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool pump_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(OverlayOnX11, PlacedOverTheGameAndClickThroughReachesTheGame) {
    // The placement looks the game up by its image name machine-wide.
    if (const std::string missing = private_pid_namespace_missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::optional<std::string> xvfb_program = find_program("Xvfb");
    if (!xvfb_program) GTEST_SKIP() << "Xvfb is not installed; scripts/deps.sh installs xvfb";
    PrivateXServer xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << xvfb.unavailable();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(CHILD_VARIABLE), QStringLiteral("1"));
    environment.remove(QStringLiteral("VYX_BASE_DIR"));
    // Qt's xcb platform keeps a D-Bus connection whose buffer the sanitizer
    // build reports at exit; it is not ours.
    QTemporaryDir scratch;
    const QString suppressions = scratch.filePath(QStringLiteral("lsan.supp"));
    std::ofstream(suppressions.toStdString()) << "leak:libdbus-1.so\n";
    QString lsan = environment.value(QStringLiteral("LSAN_OPTIONS"));
    if (!lsan.isEmpty()) lsan += QLatin1Char(':');
    environment.insert(QStringLiteral("LSAN_OPTIONS"), lsan + QStringLiteral("suppressions=") + suppressions);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=OverlayOnX11Child.*")});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(120000);
    const std::string output = child.readAll().toStdString();
    ASSERT_TRUE(finished) << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

// The child's tests, registered only in the child.
void card_over_the_game() {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SyntheticMouse mouse;
    if (!mouse.ready()) GTEST_SKIP() << "libXtst (XTest) is not installed (scripts/deps.sh installs libxtst-dev)";

    StandInGame game(100, 50, 1280, 720);
    ASSERT_GT(game.pid(), 0);
    ASSERT_TRUE(game.wait_ready());

    // The stand-in's window is looked up by its process, which must be ours.
    std::optional<platform::WindowRect> rect;
    for (int waited_s = 0; waited_s < 90; ++waited_s) {
        rect = _find_game_window_rect();
        if (rect || platform::find_process_pid(GAME_WINDOW_IMAGE) == static_cast<uint32_t>(game.pid())) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, (platform::WindowRect{100, 50, 1380, 770}));
    const QPoint position = overlay_position(rect, current_screens());
    EXPECT_EQ(position, QPoint(120, 482));

    OverlayWorld world;
    VyxOverlay overlay(world.fake, *world.bridge);
    A::timer(overlay).stop();
    overlay.move(position);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    pump(200);
    EXPECT_EQ(overlay.frameGeometry().topLeft(), position);
    // The X server has the card's window where start-up put it, above the game.
    bool found = false;
    for (const platform::TopLevelWindow& window : platform::list_top_level_windows()) {
        if (window.window == static_cast<uint32_t>(overlay.winId())) {
            found = true;
            EXPECT_EQ(window.rect.left, 120);
            EXPECT_EQ(window.rect.top, 482);
            EXPECT_TRUE(window.visible);
        }
    }
    EXPECT_TRUE(found);

    // Idle: the badge takes the click (a preview opens), the game gets none.
    mouse.click(150, 510);
    EXPECT_TRUE(pump_until([&] { return A::state(overlay) == O::STATE_COMBAT; }, 3000));
    EXPECT_TRUE(A::preview_active(overlay));
    EXPECT_EQ(game.presses(std::chrono::milliseconds(300)), 0);
    mouse.click(150, 510);
    EXPECT_TRUE(pump_until([&] { return A::state(overlay) == O::STATE_IDLE; }, 3000));
    EXPECT_EQ(game.presses(std::chrono::milliseconds(300)), 0);

    // A fight: the card opens and lets every click through to the game.
    overlay._tick();
    world.hit(YUNXIAO, 1.0);
    for (int i = 0; i < 40 && A::state(overlay) != O::STATE_COMBAT; ++i) overlay._tick();
    ASSERT_EQ(A::state(overlay), O::STATE_COMBAT);
    EXPECT_TRUE(A::click_through(overlay));
    ASSERT_NE(overlay.windowHandle(), nullptr);
    EXPECT_TRUE(overlay.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    pump(300);
    EXPECT_EQ(overlay.size(), QSize(476, 146));
    mouse.click(300, 540);
    std::string press;
    EXPECT_EQ(game.presses(std::chrono::milliseconds(1500), &press), 1);
    EXPECT_EQ(press, "press 300 540");
    pump(200);
    EXPECT_EQ(A::state(overlay), O::STATE_COMBAT) << "the card saw nothing of the click";
    EXPECT_FALSE(A::preview_active(overlay));

    // Hidden and shown again, it stays click-through.
    overlay.hide();
    pump(100);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    pump(300);
    mouse.click(310, 545);
    EXPECT_EQ(game.presses(std::chrono::milliseconds(1500), &press), 1);
    EXPECT_EQ(press, "press 310 545");

    // A saved fight freezes the card: it takes the mouse again.
    world.session(SessionAction::save_and_end);
    EXPECT_FALSE(A::click_through(overlay));
    pump(300);
    mouse.click(300, 540);
    EXPECT_TRUE(pump_until([&] { return A::state(overlay) == O::STATE_IDLE; }, 3000)) << "the click returns it to idle";
    EXPECT_EQ(game.presses(std::chrono::milliseconds(300)), 0);
}

void classic_over_the_game() {
    SyntheticMouse mouse;
    if (!mouse.ready()) GTEST_SKIP() << "libXtst (XTest) is not installed";
    StandInGame game(100, 50, 1280, 720);
    ASSERT_TRUE(game.wait_ready());

    OverlayWorld world;
    ClassicOverlay overlay(world.fake, *world.bridge);
    ClassicOverlayAccess::timer(overlay).stop();
    overlay.move(120, 482);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    pump(200);
    // Waiting: the panel takes the click itself.
    mouse.click(140, 500);
    EXPECT_EQ(game.presses(std::chrono::milliseconds(300)), 0);
    // A character hit: click-through at once.
    world.hit(YUNXIAO, 1.0);
    EXPECT_TRUE(ClassicOverlayAccess::click_through(overlay));
    pump(300);
    std::string press;
    mouse.click(140, 500);
    EXPECT_EQ(game.presses(std::chrono::milliseconds(1500), &press), 1);
    EXPECT_EQ(press, "press 140 500");
}

class ChildTest : public ::testing::Test {
public:
    explicit ChildTest(void (*body)()) : body_(body) {}
    void TestBody() override { body_(); }

private:
    void (*body_)();
};

}  // namespace

void register_x11_child_tests() {
    if (qEnvironmentVariableIsEmpty(CHILD_VARIABLE)) return;
    ::testing::RegisterTest("OverlayOnX11Child", "CardOverTheGame", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildTest(card_over_the_game); });
    ::testing::RegisterTest("OverlayOnX11Child", "ClassicOverTheGame", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildTest(classic_over_the_game); });
}

}  // namespace vyx::test
