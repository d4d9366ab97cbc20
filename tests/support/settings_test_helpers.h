#pragma once
// Shared by the settings tests and the tests of what is stored in the
// settings file (hotkeys): the file's bytes as the program left them.
#include <optional>
#include <string>

namespace vyx::test {

// The settings file's bytes, or nullopt when it does not exist.
std::optional<std::string> settings_bytes();

}  // namespace vyx::test
