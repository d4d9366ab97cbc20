/*
 * Converts Chinese text through an OpenCC handle that is opened on first use. convert and
 * is_identity both call make, which opens the handle at most once, and then take the mutex that
 * guards it. If opening fails the handle stays null and texts pass through unchanged, so callers
 * need no error path. t2s shares one such converter for the whole process.
 */
#include "engine/settings/locale_util.h"

#include <opencc/opencc.h>

namespace vyx {

ChineseConverter::ChineseConverter(std::string config) : config_(std::move(config)) {}

ChineseConverter::~ChineseConverter() {
    if (handle_ != nullptr) opencc_close(handle_);
}

// Must be called without mutex_ held: it locks the mutex itself, and a std::mutex cannot be locked
// twice by one thread. Opening happens before the lock, so is_made() does not wait for it.
void ChineseConverter::make() {
    std::call_once(once_, [this] {
        opencc_t handle = opencc_open(config_.c_str());
        std::lock_guard lock(mutex_);
        // opencc_open answers (opencc_t)-1 on failure.
        if (handle != nullptr && handle != reinterpret_cast<opencc_t>(-1)) handle_ = handle;
        // Set after a failure too, since it records the attempt and not its success.
        made_ = true;
    });
}

std::string ChineseConverter::convert(std::string_view text) {
    if (text.empty()) return std::string{};
    make();
    std::lock_guard lock(mutex_);
    if (handle_ == nullptr) return std::string(text);
    // OpenCC reads C strings: convert the pieces between NUL bytes so that
    // nothing after one is lost.
    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    for (;;) {
        const size_t nul = text.find('\0', start);
        // Without a further NUL the count is npos, which takes the rest. "ab\0cd" gives the pieces
        // "ab" and "cd", with the NUL put back between them.
        const std::string_view piece = text.substr(start, nul == std::string_view::npos ? nul : nul - start);
        if (!piece.empty()) {
            char* out = opencc_convert_utf8(handle_, piece.data(), piece.size());
            // One failed piece gives up the whole conversion, so the caller never gets a
            // half-converted text.
            if (out == nullptr) return std::string(text);
            result += out;
            opencc_convert_utf8_free(out);
        }
        if (nul == std::string_view::npos) break;
        result += '\0';
        start = nul + 1;
    }
    return result;
}

bool ChineseConverter::is_made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

bool ChineseConverter::is_identity() {
    make();
    std::lock_guard lock(mutex_);
    return handle_ == nullptr;
}

std::string t2s(std::string_view text) {
    if (text.empty()) return std::string{};
    // Never destroyed: worker threads may still convert while the process ends.
    static ChineseConverter* converter = new ChineseConverter("tw2sp.json");
    return converter->convert(text);
}

}  // namespace vyx
