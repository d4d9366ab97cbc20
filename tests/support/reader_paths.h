#pragma once
// Each way the JSON reader can read a text, to run a check on every one of
// them on every machine (the AVX2 one only where the processor has it).
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/json/json_structure.h"

namespace vyx::test {

inline std::vector<json::ReaderPath> reader_paths() {
    std::vector<json::ReaderPath> paths{json::ReaderPath::bytes, json::ReaderPath::blocks};
    if (json::avx2_available()) paths.push_back(json::ReaderPath::blocks_avx2);
    return paths;
}

inline const char* path_name(json::ReaderPath path) {
    switch (path) {
        case json::ReaderPath::bytes: return "bytes";
        case json::ReaderPath::blocks: return "blocks";
        case json::ReaderPath::blocks_avx2: return "blocks_avx2";
    }
    return "?";
}

// The path a long text should take unforced, judged apart from the
// reader: the processor asked directly, the environment's switch read here.
inline json::ReaderPath expected_long_text_path() {
    const char* asked = std::getenv("VYX_JSON_PATH");
    const std::string_view path = asked != nullptr ? asked : "";
    if (path == "bytes") return json::ReaderPath::bytes;
    if (path == "blocks") return json::ReaderPath::blocks;
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2") ? json::ReaderPath::blocks_avx2 : json::ReaderPath::blocks;
#else
    return json::ReaderPath::blocks;
#endif
}

// The path forced for every text while it lives.
class ForcedReaderPath {
public:
    explicit ForcedReaderPath(json::ReaderPath path) { json::force_reader_path(path); }
    ~ForcedReaderPath() { json::automatic_reader_path(); }
    ForcedReaderPath(const ForcedReaderPath&) = delete;
    ForcedReaderPath& operator=(const ForcedReaderPath&) = delete;
};

}  // namespace vyx::test
