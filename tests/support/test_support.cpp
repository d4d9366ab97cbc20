/*
 * Fixtures here swap process-wide state in their constructors and put it back or clear it in their
 * destructors: an environment variable, the console sink and the clock sources. Nested TempBaseDir
 * objects restore the outer folder, but the end of an inner ConsoleCapture or FakeClock also ends
 * the outer one's effect. The rest runs a child X server, finds programs, scans includes and frees
 * readers stuck on FIFOs.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/base/console.h"

namespace vyx::test {
namespace {

// Global because the clock sources are plain functions with no object to read from; atomic so that
// threads may read while a test moves the time.
std::atomic<double> g_monotonic{0.0};
std::atomic<double> g_wall{0.0};

double fake_monotonic() { return g_monotonic.load(); }
double fake_wall() { return g_wall.load(); }
std::tm fake_local() {
    std::time_t seconds = static_cast<std::time_t>(g_wall.load());
    std::tm result{};
    gmtime_r(&seconds, &result);
    return result;
}

}  // namespace

TempBaseDir::TempBaseDir() {
    std::random_device random;
    auto root = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = root / ("vyx-test-" + std::to_string(random()));
        // False means the name is already taken, so another number is tried; other failures throw
        // and end the loop.
        if (std::filesystem::create_directory(path_)) {
            break;
        }
    }
    if (const char* env = std::getenv("VYX_BASE_DIR")) {
        previous_ = env;
        // Tells a variable that was set but empty from one that was not set, which must be unset
        // again.
        had_previous_ = true;
    }
    ::setenv("VYX_BASE_DIR", path_.c_str(), 1);
}

TempBaseDir::~TempBaseDir() {
    if (had_previous_) {
        ::setenv("VYX_BASE_DIR", previous_.c_str(), 1);
    } else {
        ::unsetenv("VYX_BASE_DIR");
    }
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempBaseDir::write(const std::filesystem::path& relative, const std::string& bytes) const {
    auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << bytes;
}

ConsoleCapture::ConsoleCapture() {
    // The sink keeps a pointer to this object, so the destructor replaces it before the lines and
    // mutex go.
    set_console_sink([this](std::string_view line) {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.emplace_back(line);
    });
}

ConsoleCapture::~ConsoleCapture() { set_console_sink({}); }

std::vector<std::string> ConsoleCapture::lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
}

FakeClock::FakeClock(double monotonic_s, double wall_s) {
    // The times are stored before the sources are switched, so the first reading through them
    // already sees the new values.
    g_monotonic = monotonic_s;
    g_wall = wall_s;
    set_monotonic_source(&fake_monotonic);
    set_wall_source(&fake_wall);
    set_local_time_source(&fake_local);
}

FakeClock::~FakeClock() {
    set_monotonic_source(nullptr);
    set_wall_source(nullptr);
    set_local_time_source(nullptr);
}

void FakeClock::set_monotonic(double seconds) { g_monotonic = seconds; }
void FakeClock::advance(double seconds) { g_monotonic = g_monotonic.load() + seconds; }
void FakeClock::set_wall(double seconds) { g_wall = seconds; }
double FakeClock::monotonic() { return g_monotonic.load(); }

std::optional<std::string> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) {
            colon = dirs.size();
        }
        const std::string dir = dirs.substr(start, colon - start);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        // At the last entry colon is dirs.size(), so start becomes one more and the loop ends.
        // Empty entries are skipped, not taken as the current folder.
        start = colon + 1;
    }
    return std::nullopt;
}

std::string private_pid_namespace_missing() {
    const char* marked = std::getenv("VYX_PRIVATE_PID_NAMESPACE");
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self", ec);
    // /proc/self names the reader's pid as the mounted /proc counts it. It equals getpid() only
    // when that /proc belongs to this pid namespace, so the marker alone is not enough.
    if (marked != nullptr && std::string_view(marked) == "1" && !ec && self == std::to_string(::getpid())) {
        return {};
    }
    return "needs a private pid namespace, so that no other HTGame.exe on the machine is taken for its stand-in: "
           "run it through ctest as root (or as root under build/tests/vyx_test_pid_namespace)";
}

PrivateXServer::PrivateXServer(const char* screen) {
    const auto program = find_program("Xvfb");
    if (!program) {
        unavailable_ = "Xvfb is not installed (scripts/deps.sh installs the xvfb package)";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        unavailable_ = "cannot make a pipe for Xvfb";
        return;
    }
    // Both pipe ends close on exec, so Xvfb inherits only descriptor 3. dup2 clears that flag on a
    // new copy but does nothing if the end is already 3, hence the fcntl.
    pid_ = ::fork();
    if (pid_ == 0) {
        // The display number comes back on this descriptor; keep it open.
        ::dup2(fds[1], 3);
        ::fcntl(3, F_SETFD, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl(program->c_str(), "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polling in 200 ms slices keeps the deadline checked. The parent has closed its write end, so
    // an Xvfb that exits early gives a read of 0 and ends the wait at once. The number may come in
    // pieces: "9" then "9\n" gives ":99".
    while (pid_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 200) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    const size_t end = number.find('\n');
    if (end == std::string::npos) {
        unavailable_ = "Xvfb did not start";
        return;
    }
    number.resize(end);
    display_.assign(1, ':');
    display_.append(number);
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::filesystem::path source_dir() { return VYX_SOURCE_DIR; }

std::vector<SourceInclude> project_includes(const std::filesystem::path& file) {
    std::vector<SourceInclude> includes;
    const std::string ext = file.extension().string();
    if (ext != ".h" && ext != ".cpp") return includes;
    // Needs two folders of lowercase letters or underscores: "engine/base/clock.h" gives engine
    // and base, while "support/test_support.h" has one folder and does not match.
    static const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/([a-z_]+)/)re");
    const std::string path = std::filesystem::relative(file, source_dir()).string();
    std::ifstream in(file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch match;
        if (std::regex_search(line, match, include)) {
            includes.push_back({match[1].str(), match[2].str(), path + ":" + std::to_string(number)});
        }
    }
    return includes;
}

bool ends_despite_fifos(const std::function<void()>& work, const std::vector<std::filesystem::path>& fifos,
                        int limit_s) {
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(limit_s)) == std::future_status::ready) return true;
    // The future from std::async blocks in its destructor until work ends, so returning now would
    // hang on a stuck reader.
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        for (const auto& fifo : fifos) {
            // Without a reader a non-blocking open for writing fails at once; with one waiting it
            // succeeds, and the close then gives that reader end of file. Repeated because work
            // may open a FIFO later or more than once.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    return false;
}

}  // namespace vyx::test
