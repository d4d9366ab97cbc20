/*
 * Runs a body under each locale code in turn, then sets the earlier locale again.
 */
#include "support/each_locale.h"

#include "engine/settings/i18n.h"
#include "engine/settings/locales.h"

#include <gtest/gtest.h>

namespace vyx::test {

void in_each_locale(const std::function<void(const std::string& locale)>& body) {
    // Read before the loop, which changes the current locale.
    const std::string previous(get_locale());
    for (const std::string& locale : LOCALES().codes()) {
        SCOPED_TRACE("locale " + locale);
        set_locale(locale);
        body(locale);
    }
    set_locale(previous);
}

}  // namespace vyx::test
