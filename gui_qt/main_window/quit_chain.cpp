/*
 * Runs a list of named callbacks to its end, turning whatever one throws into a console line and a
 * count.
 */
#include "gui_qt/main_window/quit_chain.h"

#include "engine/base/console.h"

#include <exception>

namespace vyx {

int run_quit_steps(const std::vector<QuitStep>& steps) {
    int failed = 0;
    for (const QuitStep& step : steps) {
        try {
            // Calling an empty std::function would throw and count as a failure, so it is skipped.
            if (step.run) step.run();
        } catch (const std::exception& error) {
            ++failed;
            console_line("[!] " + step.name + ": " + error.what());
        } catch (...) {
            ++failed;
            console_line("[!] " + step.name + ": unknown error");
        }
    }
    return failed;
}

}  // namespace vyx
