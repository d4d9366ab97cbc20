#pragma once
// Seams for tests: a temporary base directory, a collected console and a
// hand-driven clock.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vyx::test {

// Points VYX_BASE_DIR at a fresh temporary folder for the fixture's life.
class TempBaseDir {
public:
    TempBaseDir();
    ~TempBaseDir();
    TempBaseDir(const TempBaseDir&) = delete;
    TempBaseDir& operator=(const TempBaseDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file under the base directory, creating its folders.
    void write(const std::filesystem::path& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
    std::string previous_;
    bool had_previous_ = false;
};

// Collects console lines for the fixture's life.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Replaces the monotonic, wall and local-time clocks for the fixture's life.
// Times are set by hand; local time is wall time taken as UTC.
class FakeClock {
public:
    FakeClock(double monotonic_s = 1000.0, double wall_s = 1750000000.0);
    ~FakeClock();
    static void set_monotonic(double seconds);
    static void advance(double seconds);
    static void set_wall(double seconds);
    static double monotonic();
};

// Source-tree paths (fixtures, data).
std::filesystem::path source_dir();

}  // namespace vyx::test
