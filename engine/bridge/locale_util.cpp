#include "engine/bridge/locale_util.h"

#include <opencc/opencc.h>

#include <cstdlib>
#include <mutex>

namespace vyx {

namespace {

// One OpenCC converter for the run. OpenCC does not promise that one
// converter may be used by several threads at once, so every conversion
// takes the mutex; conversions are short and rare (start-up, names).
struct Converter {
    std::once_flag once;
    std::mutex mutex;
    opencc_t handle = reinterpret_cast<opencc_t>(-1);
    bool ok = false;
};

Converter& converter() {
    static Converter c;
    std::call_once(c.once, [] {
        c.handle = opencc_open("tw2sp.json");
        c.ok = c.handle != reinterpret_cast<opencc_t>(-1) && c.handle != nullptr;
    });
    return c;
}

}  // namespace

std::string t2s(std::string_view text) {
    if (text.empty()) return std::string{};
    Converter& c = converter();
    if (!c.ok) return std::string(text);
    std::lock_guard lock(c.mutex);
    char* out = opencc_convert_utf8(c.handle, text.data(), text.size());
    if (out == nullptr) return std::string(text);
    std::string result(out);
    opencc_convert_utf8_free(out);
    return result;
}

}  // namespace vyx
