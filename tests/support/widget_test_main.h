#pragma once
// The one main of the widget test folders: one QApplication for the whole
// run, made after GoogleTest has taken its flags, on the offscreen platform
// unless one is chosen. A folder's own needs go in its setup's hooks.
#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/test_support.h"

namespace vyx::test {

// What the hooks of one run share.
struct WidgetTestRun {
    // A base directory for the whole run, made by a hook; it goes after the
    // application does.
    std::optional<TempBaseDir> base_dir;
};

struct WidgetTestSetup {
    // Before the application: the files that tables read when they are
    // first used, tests registered by hand.
    std::function<void(WidgetTestRun&)> before_app = {};
    // With the application, before the tests: pictures, the locale, fonts,
    // tables read once.
    std::function<void(WidgetTestRun&)> with_app = {};
    // After the tests, before the application goes: fonts must not outlive
    // its font database.
    std::function<void()> after = {};
};

inline int run_widget_tests(int argc, char** argv, const WidgetTestSetup& setup = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    WidgetTestRun run;
    if (setup.before_app) setup.before_app(run);
    int result = 0;
    {
        QApplication app(argc, argv);
        if (setup.with_app) setup.with_app(run);
        result = RUN_ALL_TESTS();
        if (setup.after) setup.after();
    }
    return result;
}

}  // namespace vyx::test
