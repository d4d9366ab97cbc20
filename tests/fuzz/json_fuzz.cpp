// The JSON reader on arbitrary bytes: it must never crash, and whatever it
// accepts must survive a write and a second read unchanged, in both layouts.
#include "engine/json/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vyx::json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte also picks the mode, so both readings get explored.
    const bool stop_after_value = size > 0 && (data[0] & 1) != 0;
    const ParseResult result = parse(text, {.stop_after_value = stop_after_value, .max_depth = 64});
    if (!result) {
        if (result.error.empty() || result.end > size) {
            std::abort();
        }
        return 0;
    }
    if (result.end > size) {
        std::abort();
    }
    const WriteOptions layouts[] = {{}, {.indent = 2, .line_end = LineEnd::crlf}};
    for (const WriteOptions& options : layouts) {
        const std::string written = dump(*result.value, options);
        const ParseResult again = parse(written, {.max_depth = 64});
        if (!again || !(*again.value == *result.value) || dump(*again.value, options) != written) {
            std::abort();
        }
    }
    return 0;
}
