// Widget test mains load the theme fonts after the QApplication exists; they
// must go again before it does, or the QFonts outlive the font database.
#pragma once

#include "gui_qt/theme/theme.h"

namespace vyx::test {

inline void release_fonts() {
    FONT_NUM.reset();
    FONT_NUM_SM.reset();
    FONT_ZH.reset();
    FONT_TITLE.reset();
}

}  // namespace vyx::test
