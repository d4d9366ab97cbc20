#pragma once
// The console: every diagnostic line of the program goes through here, so
// tests can collect the lines instead of reading stdout. Never call it while
// holding a lock of the engine: collect lines, release, then print.
#include <functional>
#include <string>
#include <string_view>

namespace vyx {

using ConsoleSink = std::function<void(std::string_view line)>;

// Writes one line (a line end is added). Any thread; lines of concurrent
// callers never interleave.
void console_line(std::string_view line);

// Replaces the sink (tests); an empty function restores stdout.
void set_console_sink(ConsoleSink sink);

}  // namespace vyx
