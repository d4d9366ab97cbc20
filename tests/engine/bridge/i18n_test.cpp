/*
 * Checks the locale code that get_locale() gives by default.
 */
#include "engine/bridge/i18n.h"

#include <gtest/gtest.h>

namespace vyx {
namespace {

TEST(GetLocale, DefaultIsTraditionalChinese) { EXPECT_EQ(get_locale(), "zh_TW"); }

}  // namespace
}  // namespace vyx
