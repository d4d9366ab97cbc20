// The JSON reader on arbitrary bytes: it must never crash; whatever it
// accepts must survive a write and a second read unchanged, in both
// layouts; and each way it can read (byte by byte, token to token over the
// plain or the AVX2 masks), reading every value or skipping them, gives
// the same verdict, end and failure text.
#include "engine/json/json.h"
#include "engine/json/json_events.h"
#include "engine/json/json_structure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vyx::json;

void check_paths(std::string_view text, const ParseOptions& options, const ParseResult& expected) {
    const std::string expected_text = expected ? dump(*expected.value) : std::string();
    for (const ReaderPath path : {ReaderPath::bytes, ReaderPath::blocks, ReaderPath::blocks_avx2}) {
        force_reader_path(path);
        const ParseResult again = parse(text, options);
        SkipAll skip;
        const ReadOutcome skipped = read_events(text, skip, options);
        automatic_reader_path();
        if (again.value.has_value() != expected.value.has_value() || again.end != expected.end ||
            again.error != expected.error || (again && dump(*again.value) != expected_text)) {
            std::abort();
        }
        if (skipped.ok != expected.value.has_value() || skipped.end != expected.end || skipped.error != expected.error) {
            std::abort();
        }
        // What is accepted the token path accepts itself.
        const ReaderPath taken = path == ReaderPath::blocks_avx2 && !avx2_available() ? ReaderPath::blocks : path;
        if (skipped.ok && !options.stop_after_value && skipped.path != taken) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte also picks the mode, so both readings get explored.
    const bool stop_after_value = size > 0 && (data[0] & 1) != 0;
    const ParseOptions options{.stop_after_value = stop_after_value, .max_depth = 64};
    force_reader_path(ReaderPath::bytes);
    const ParseResult result = parse(text, options);
    automatic_reader_path();
    check_paths(text, options, result);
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
