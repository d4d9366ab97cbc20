#pragma once
// Traditional to Simplified Chinese.
#include <string>
#include <string_view>

namespace vyx {

// The text converted by OpenCC with the "tw2sp.json" configuration (Taiwan
// standard to Simplified, with phrases). The converter is made once, on first
// use; when it cannot be made every text is returned unchanged. The empty
// text is returned as it is. Any thread; never fails.
std::string t2s(std::string_view text);

}  // namespace vyx
