// vyx-replay [--local-ip ADDR] CAPTURE...
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/replay/replay.h"

// Hands the arguments to main_entry and returns its exit code; an exception that escapes becomes a
// stderr message instead of terminating the process.
int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        return vyx::replay::main_entry(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vyx-replay: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "vyx-replay: unknown failure\n");
    }
    // Reached only from the handlers, since the try block returns.
    return vyx::replay::EXIT_FAILED;
}
