#pragma once
// iconv's own answer over a whole text, the oracle the CP950 decoding is
// held to (tests, the fuzz target, the load benchmark's CP950 report).
#include <optional>
#include <string>
#include <string_view>

#include <iconv.h>

namespace vyx::test {

// bytes converted from one encoding to another; nullopt where iconv has no
// such conversion, refuses a sequence or the text ends inside a character.
inline std::optional<std::string> iconv_whole(std::string_view bytes, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* at = out.data();
    size_t out_left = out.size();
    const size_t rc = iconv(cd, &in, &in_left, &at, &out_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace vyx::test
