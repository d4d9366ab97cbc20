#pragma once
// Links in the online services' texts open in the default browser only
// when they are http or https; any other scheme (file, javascript, a local
// program's handler) is ignored.
class QUrl;

namespace vyx {

// Whether the address was handed to the browser.
bool open_web_link(const QUrl& url);

}  // namespace vyx
