#pragma once
// The body of a widget test folder's main: one QApplication for the whole
// run, made after GoogleTest has taken its flags, on the offscreen platform
// unless one is chosen. `after` runs before the application goes (fonts
// must not outlive its font database).
#include <QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace vyx::test {

inline int run_widget_tests(int argc, char** argv, const std::function<void()>& after = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
        if (after) after();
    }
    return result;
}

}  // namespace vyx::test
