/*
 * Keeps the shared makers in a function-local static, built on first use.
 */
#include "gui_qt/menu/window_factories.h"

namespace vyx {

MenuWindowFactories& menu_window_factories() {
    static MenuWindowFactories factories;
    return factories;
}

}  // namespace vyx
