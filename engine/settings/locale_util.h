#pragma once
// Traditional to Simplified Chinese.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace vyx {

// The text converted by OpenCC with the "tw2sp.json" configuration (Taiwan
// standard to Simplified, with phrases). The converter is made once, on the
// first non-empty text; when it cannot be made every text is returned
// unchanged for the rest of the run. The empty text is returned as it is.
// Any thread; never fails.
std::string t2s(std::string_view text);

// One converter over an OpenCC configuration file, as t2s uses it. Made on the
// first non-empty text; when OpenCC cannot make it the identity serves from
// then on and it is not tried again. Any thread: conversions are serialised,
// since OpenCC does not promise that a converter may be shared.
class ChineseConverter {
public:
    explicit ChineseConverter(std::string config);
    ~ChineseConverter();
    ChineseConverter(const ChineseConverter&) = delete;
    ChineseConverter& operator=(const ChineseConverter&) = delete;

    std::string convert(std::string_view text);
    // Whether the first non-empty text has made (or failed to make) it.
    bool is_made() const;
    // Whether conversions are the identity (OpenCC could not be made).
    // Makes the converter first.
    bool is_identity();

private:
    void make();

    std::string config_;
    std::once_flag once_;
    mutable std::mutex mutex_;
    void* handle_ = nullptr;  // opencc_t, null when identity
    bool made_ = false;
};

}  // namespace vyx
