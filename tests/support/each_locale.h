#pragma once
// Runs a test body once in each of the program's locales.
#include <functional>
#include <string>

namespace vyx::test {

// body(locale) for each locale in the program's cycle order (zh_TW, zh_CN,
// en), with that locale set and named in every failure inside; the locale
// as it was comes back afterwards. A fatal failure ends that locale's run.
void in_each_locale(const std::function<void(const std::string& locale)>& body);

}  // namespace vyx::test
