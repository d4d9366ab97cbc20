#pragma once
// SIGINT and SIGTERM (Ctrl+C in the terminal, a session logout, kill) run
// the program's quit on the GUI thread, so the running fight is saved and
// the loop ends as from the menu. A second signal ends the process at once.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vyx {

class QuitSignals : public QObject {
    Q_OBJECT

public:
    // One per process, made on the GUI thread after the application.
    explicit QuitSignals(std::function<void()> on_quit);
    ~QuitSignals() override;

    // Whether the handlers are in place (false when the pipe could not be made).
    bool installed() const { return _notifier != nullptr; }

private:
    void _on_signal();

    std::function<void()> _on_quit;
    QSocketNotifier* _notifier = nullptr;
};

}  // namespace vyx
