#pragma once
// The user-interface locale.
#include <string_view>

namespace vyx {

// The current locale code: "zh_TW" (default), "zh_CN" or "en". Reads one
// atomic value; any thread; never fails.
std::string_view get_locale();

}  // namespace vyx
