#pragma once
// InterfaceDialog: the user's own choice of capture interface. It lists the
// interfaces it is given, probes all of them at once (a 3-second capture
// each with the game's filter) and shows how many packets each saw; Confirm
// hands the chosen row, its PPPoE flag, its port and the optional lock to
// the capture engine, Re-detect hands control back to the opener, Close (or
// Escape, or the window's close) only closes. Every way out but Confirm
// also tells the opener that the window was left without a choice.
//
// Threads: one waiting thread and one probe thread per row, all detached.
// They share only ProbeShared with the dialog (rows, stop flag, results,
// the engine) and reach the dialog only through its two signals, emitted
// under the shared lock while the dialog still exists; its destructor takes
// the same lock and cuts the link, so a dialog closed and deleted while
// probes run is never touched. The engine must outlive the probes (the
// core's engine lives until the process ends).
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/capture/capture_engine.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace vyx {

class InterfaceDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr double PROBE_TIMEOUT_S = 3.0;
    static constexpr double PROBE_WAIT_S = 5.0;  // the longest the finish waits for one probe

    // One row: fixed after construction.
    struct Row {
        std::string name;
        bool pppoe = false;
        int port = 0;  // the entry's port, or the game port when it has none
    };

    // What the threads share with the dialog.
    struct ProbeShared {
        const CaptureEngine* engine = nullptr;
        std::vector<Row> rows;
        std::atomic<bool> stopped{false};
        std::mutex mutex;
        std::condition_variable finished_one;
        std::vector<bool> done;     // per row, under mutex
        std::vector<int> counts;    // per row, under mutex
        InterfaceDialog* dialog = nullptr;  // under mutex; null once the dialog is gone
    };

    // Builds the window and starts probing; the caller shows it. Each
    // callable may be empty. on_left runs once, when the window closes
    // without Confirm having handed a row to the engine (Close, Escape, the
    // window's close, and Re-detect after on_retry).
    InterfaceDialog(std::vector<InterfaceEntry> iface_list, CaptureEngine& engine,
                    std::function<void()> on_selected = {}, std::function<void()> on_retry = {},
                    std::function<void()> on_left = {});
    ~InterfaceDialog() override;

    // GUI-thread receivers of the two signals; also called by tests and the
    // gallery.
    void _on_probe_update(int idx, int count);
    void _on_probe_done(bool found_any);
    // The buttons.
    void _on_select();
    void _do_retry();

    // Probe and waiting threads over engine not yet ended, counted from
    // before each starts to after its last use of the engine (whoever ends
    // an engine waits for 0).
    static int running_probe_threads(const CaptureEngine& engine);

    bool stopped() const { return _shared->stopped.load(); }
    const std::vector<Row>& rows() const { return _shared->rows; }
    QLabel* hint() const { return _hint; }
    QListWidget* list() const { return _list; }
    QCheckBox* lock_check() const { return _lock_check; }
    QLabel* lock_label() const { return _lock_label; }
    QPushButton* select_button() const { return _select_btn; }
    QPushButton* retry_button() const { return _retry_btn; }
    QPushButton* close_button() const { return _close_btn; }

    // The row text before its probe reports, and after it with its count.
    static QString row_text(const InterfaceEntry& entry, int port);
    static QString probed_row_text(const Row& row, int count);

signals:
    void _probe_updated(int idx, int count);
    void _probe_finished(bool found_any);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes, as in Qt's own dialogs.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _start_probe();
    void _stop();

    std::vector<InterfaceEntry> _iface_list;
    CaptureEngine& _engine;
    std::function<void()> _on_selected;
    std::function<void()> _on_retry;
    std::function<void()> _on_left;
    bool _chosen = false;     // Confirm handed a row to the engine
    bool _left_told = false;  // on_left has run
    std::shared_ptr<ProbeShared> _shared;

    QLabel* _hint = nullptr;
    QListWidget* _list = nullptr;
    QCheckBox* _lock_check = nullptr;
    QLabel* _lock_label = nullptr;
    QPushButton* _select_btn = nullptr;
    QPushButton* _retry_btn = nullptr;
    QPushButton* _close_btn = nullptr;
};

}  // namespace vyx
