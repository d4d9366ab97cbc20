#pragma once
// Texts for controls that read "&" as a shortcut marker: buttons, check
// boxes, menu entries and titles, tab titles, group box titles and labels
// with a buddy. No control of ours has a shortcut letter, so every "&" is
// doubled and shows as itself ("Read Consent & Enable" stays whole).
#include <QString>

#include <string_view>

namespace vyx {

// text with every "&" doubled.
QString control_text(const QString& text);
// control_text of the translation of key in the current locale.
QString control_tr(std::string_view key);

}  // namespace vyx
