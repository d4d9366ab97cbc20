#include "support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

#include "engine/base/clock.h"
#include "engine/base/console.h"

namespace vyx::test {
namespace {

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
        if (std::filesystem::create_directory(path_)) {
            break;
        }
    }
    if (const char* env = std::getenv("VYX_BASE_DIR")) {
        previous_ = env;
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

std::filesystem::path source_dir() { return VYX_SOURCE_DIR; }

}  // namespace vyx::test
