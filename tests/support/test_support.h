#pragma once
// Seams for tests: a temporary base directory, a collected console and a
// hand-driven clock.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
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

// The full path of a program on PATH (and the sbin folders), or nullopt.
std::optional<std::string> find_program(const std::string& name);

// A private X server for one test: Xvfb on a display it picks itself
// (-displayfd), no TCP; killed and reaped when the object goes.
class PrivateXServer {
public:
    explicit PrivateXServer(const char* screen = "1280x1024x24");
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N" while it runs, else empty.
    const std::string& display() const { return display_; }
    // Empty when it runs; otherwise why it does not (for GTEST_SKIP).
    const std::string& unavailable() const { return unavailable_; }

private:
    int pid_ = -1;
    std::string display_;
    std::string unavailable_;
};

// The program takes the first process named HTGame.exe on the machine, so a
// test that runs a stand-in of that name runs in a private pid namespace
// with its own /proc (ctest starts it through vyx_test_pid_namespace, as
// root) and sees only its own processes. Empty there; elsewhere why not,
// for GTEST_SKIP.
std::string private_pid_namespace_missing();

// Source-tree paths (fixtures, data).
std::filesystem::path source_dir();

// An include of the project's own "top/folder/..." form in a source file,
// and where it stands ("path:line", the path from the source tree).
struct SourceInclude {
    std::string top;
    std::string folder;
    std::string where;
};
// Such includes of a .h or .cpp file, for the layout tests; none for any
// other file.
std::vector<SourceInclude> project_includes(const std::filesystem::path& file);

// Runs work on a thread of its own; true when it ended within limit_s.
// Otherwise the FIFOs are opened for writing and closed until it ends, so a
// reader stuck on one of them comes loose and the test can fail cleanly.
bool ends_despite_fifos(const std::function<void()>& work, const std::vector<std::filesystem::path>& fifos,
                        int limit_s = 10);

}  // namespace vyx::test
