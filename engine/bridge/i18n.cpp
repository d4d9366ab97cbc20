#include "engine/bridge/i18n.h"

#include <atomic>

namespace vyx {

namespace {

constexpr std::string_view kCodes[] = {"zh_TW", "zh_CN", "en"};

// Index into kCodes; the GUI thread replaces it whole, any thread reads it.
std::atomic<int> g_current{0};

}  // namespace

std::string_view get_locale() {
    return kCodes[g_current.load(std::memory_order_acquire)];
}

}  // namespace vyx
