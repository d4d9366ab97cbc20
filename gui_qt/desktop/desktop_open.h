#pragma once
// The one way an address (a web page, a folder) reaches the desktop: the
// desktop's opener, xdg-open found on PATH, started as a child with the
// address as its only argument and its output discarded, so a link's text
// (a connect link carries the user's token) never reaches a console or a
// log. GUI thread; never waits for the opener.
class QUrl;
class QWidget;

namespace vyx {

// false when there is no opener on PATH. Whenever no page could be opened
// (no opener, it could not be started, or it failed) the user is told in a
// window over parent (the active window when none), named
// DESKTOP_OPEN_FAILED_BOX.
bool desktop_open(const QUrl& url, QWidget* parent = nullptr);

inline constexpr const char* DESKTOP_OPEN_FAILED_BOX = "desktop_open_failed";
// The object name of a running opener (a QProcess child of the application).
inline constexpr const char* DESKTOP_OPENER_PROCESS = "desktop_opener";

}  // namespace vyx
