#pragma once
// Every single-byte change of a text: each byte replaced by each of
// `bytes`, removed, or doubled. The nearly-right texts on which a fast
// reading is held to the reader's verdict.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyx::test {

inline std::vector<std::string> single_byte_changes(const std::string& text, std::string_view bytes) {
    std::vector<std::string> changed;
    for (size_t at = 0; at < text.size(); ++at) {
        for (char byte : bytes) {
            std::string replaced = text;
            replaced[at] = byte;
            changed.push_back(std::move(replaced));
        }
        changed.push_back(text.substr(0, at) + text.substr(at + 1));
        changed.push_back(text.substr(0, at + 1) + text.substr(at));
    }
    return changed;
}

}  // namespace vyx::test
