#pragma once
// Shared pieces of the report window tests: a QApplication, a fixture base
// directory with a small character table and the session markers, report
// files written as the program writes them.
#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vyx::test {

// The folder the run's tables were read from.
std::filesystem::path reports_fixture_base();

// A report in the writer's layout: session (a JSON text or empty), the
// char_stats names (with "MOB" as the writer puts it), the hits' elapsed
// times, total damage text, and more top-level members after the hits.
std::string report_text(const std::string& session, const std::vector<std::string>& names,
                        const std::vector<double>& elapsed = {}, const std::string& total_f0 = "1000.0",
                        const std::string& tail_members = "", int version = 4);

// Runs the event loop until done() or the time-out (then false).
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vyx::test
