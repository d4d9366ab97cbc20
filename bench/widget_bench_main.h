#pragma once
// The main of the benchmarks that build widgets: offscreen unless
// QT_QPA_PLATFORM names a platform, the build's program folder as the base
// directory where one is given (its data, assets and fonts, so widgets
// paint as the program's do), and the program's locale and fonts where the
// widgets read them.
#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"

namespace vyx::bench {

struct WidgetBenchSetup {
    const char* program_dir = nullptr;  // VYX_BASE_DIR unless the environment names one
    bool locale_and_fonts = true;
};

inline int run_widget_benchmarks(int argc, char** argv, const WidgetBenchSetup& setup = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (setup.program_dir != nullptr && qEnvironmentVariableIsEmpty("VYX_BASE_DIR")) {
        ::setenv("VYX_BASE_DIR", setup.program_dir, 1);
    }
    QApplication app(argc, argv);
    if (setup.locale_and_fonts) {
        init_locale();
        load_fonts();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vyx::bench
