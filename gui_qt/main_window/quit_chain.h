#pragma once
// The program's quit: a fixed list of steps (windows, hotkeys, bridge,
// core, tray, event loop) that must all run, in order, whatever one of
// them does, so the loop always ends even when the final save fails.
#include <functional>
#include <string>
#include <vector>

namespace vyx {

struct QuitStep {
    std::string name;  // for the console line of a failed step
    std::function<void()> run;
};

// Runs every step in order; a step that throws is reported as one
// "[!] <name>: <reason>" line and the next one runs. Returns how many failed.
int run_quit_steps(const std::vector<QuitStep>& steps);

}  // namespace vyx
