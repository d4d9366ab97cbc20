/*
 * Doubles the ampersands in a copy of the text; control_tr translates first, so those inside
 * translations are covered too.
 */
#include "gui_qt/texts/control_text.h"

#include "engine/settings/i18n.h"

namespace vyx {

QString control_text(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return shown;
}

QString control_tr(std::string_view key) { return control_text(QString::fromStdString(t(key))); }

}  // namespace vyx
