#pragma once
// The text of a caught failure, for the console lines of thread bodies and
// guarded callbacks.
#include <exception>
#include <string>

namespace vyx {

// what() of a std::exception, else "unknown error".
std::string failure_text(std::exception_ptr failure);

}  // namespace vyx
