/*
 * Rethrows the failure to let the catch clauses sort it by type; it must not be null.
 */
#include "engine/base/failure.h"

namespace vyx {

std::string failure_text(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace vyx
