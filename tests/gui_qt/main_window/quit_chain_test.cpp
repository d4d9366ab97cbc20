// The quit chain runs every step in order whatever one of them does.
#include "gui_qt/main_window/quit_chain.h"

#include "support/test_support.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Runs a list of named steps in which two throw and one holds no function. Each exception is
// caught, printed under its step's name and counted, and the next step still runs.
TEST(QuitChain, AFailingStepDoesNotStopTheOthers) {
    std::vector<std::string> ran;
    test::ConsoleCapture console;
    const int failed = run_quit_steps({
        {"main window", [&] { ran.push_back("main window"); }},
        {"core", [&] {
             ran.push_back("core");
             throw std::runtime_error("report not written");
         }},
        {"odd", [&] {
             ran.push_back("odd");
             throw 7;
         }},
        {"empty", {}},
        {"tray", [&] { ran.push_back("tray"); }},
        {"event loop", [&] { ran.push_back("event loop"); }},
    });
    // The empty step is skipped without a message and is not a failure. The thrown 7 is no
    // std::exception, so it has no text to print.
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"main window", "core", "odd", "tray", "event loop"}));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"[!] core: report not written", "[!] odd: unknown error"}));
}

}  // namespace
}  // namespace vyx
