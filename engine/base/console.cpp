/*
 * Hands each line to the installed sink, or to stdout without one, under a mutex that is not
 * recursive and is held during the sink's call, so a sink must not call either function here.
 */
#include "engine/base/console.h"

#include <cstdio>
#include <mutex>

namespace vyx {
namespace {

std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}

ConsoleSink& sink() {
    static ConsoleSink current;
    return current;
}

}  // namespace

void console_line(std::string_view line) {
    std::lock_guard<std::mutex> guard(sink_mutex());
    if (sink()) {
        sink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void set_console_sink(ConsoleSink new_sink) {
    std::lock_guard<std::mutex> guard(sink_mutex());
    sink() = std::move(new_sink);
}

}  // namespace vyx
