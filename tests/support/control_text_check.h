// Control texts that Qt reads with shortcut markers (buttons, check boxes,
// menu entries and titles, tab titles, group box titles, labels with a
// buddy): a lone "&" in one would be hidden and make a shortcut, so the
// program doubles every "&" it puts there.
#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace vyx::test {

// Whether text holds an "&" that is not part of "&&".
bool has_lone_shortcut_marker(const QString& text);

// "<class or object name>: <text>" for every control text of top and its
// descendants (their actions and menus included) with a lone "&".
std::vector<std::string> lone_shortcut_markers(QWidget& top);

}  // namespace vyx::test
