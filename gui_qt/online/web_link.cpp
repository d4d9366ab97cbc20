/*
 * Hands a URL to the desktop opener if it is valid, http or https and names a host, otherwise
 * returns false.
 */
#include "gui_qt/online/web_link.h"

#include "gui_qt/desktop/desktop_open.h"

#include <QUrl>

namespace vyx {

bool open_web_link(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return false;
    }
    return desktop_open(url);
}

}  // namespace vyx
