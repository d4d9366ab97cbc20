/*
 * Lists the network interfaces, probes them in the background for packets and passes the user's
 * choice to the capture engine. The constructor fills a shared ProbeShared and starts a detached
 * worker, which starts one thread per row; results come back as queued signals that repaint the
 * rows on the GUI thread. The threads own the shared state jointly with the dialog and may outlive
 * it, but they hold the engine by plain pointer, so the engine must outlive them. Confirming,
 * retrying and closing all mark the state stopped, which silences late results, and go through
 * close().
 */
#include "gui_qt/menu/interface_dialog.h"

#include "engine/base/console.h"
#include "engine/base/failure.h"
#include "engine/capture/net_detect.h"
#include "engine/settings/i18n.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>
#include <unordered_map>

namespace vyx {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString colour_sheet(const QColor& colour) { return QStringLiteral("color: %1;").arg(colour.name()); }

// A theme font that is not set gives Qt's default font.
QFont theme_font(const std::optional<QFont>& font) { return font.value_or(QFont()); }

const QString kListSheet = QStringLiteral(
    "QListWidget { background: rgb(28,29,34); color: #d2d4dc; border: 1px solid rgba(60,62,70,180); "
    "border-radius: 4px; }"
    "QListWidget::item { padding: 5px 8px; }"
    "QListWidget::item:selected { background: rgb(50,52,60); }"
    "QListWidget::item:hover { background: rgb(42,43,50); }");

const QString kConfirmSheet = QStringLiteral(
    "QPushButton:enabled { background: #fcbe5c; color: #232429; border: none; padding: 5px 14px; "
    "border-radius: 3px; font-weight: bold; }"
    "QPushButton:enabled:hover { background: #fdd07a; }"
    "QPushButton:disabled { background: rgb(40,41,46); color: #555; border: 1px solid rgba(60,62,70,180); "
    "padding: 5px 14px; border-radius: 3px; }");

const QString kQuietButtonSheet = QStringLiteral(
    "QPushButton { background: transparent; color: #8c8e96; border: 1px solid rgba(60,62,70,180); "
    "padding: 5px 14px; border-radius: 3px; }"
    "QPushButton:hover { color: #d2d4dc; }");

QString lock_check_sheet() {
    return QStringLiteral(
               "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %1; border-radius: 3px; "
               "background: #2a2b32;}"
               "QCheckBox::indicator:checked { background: %2; border-color: %2;}")
        .arg(BG_BORDER.name(), ACCENT.name());
}

QLabel* text_label(const QString& text, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setStyleSheet(colour_sheet(colour));
    return label;
}

QPushButton* button(const QString& text, const QString& sheet) {
    auto* b = new QPushButton(text);
    b->setFont(theme_font(FONT_ZH));
    b->setStyleSheet(sheet);
    press_feedback(b);
    return b;
}

// Probe and waiting threads alive, by the engine they use.
std::mutex g_threads_mutex;
// Holds only engines with threads alive: an entry is erased when its count returns to 0, so a
// missing entry means none.
std::unordered_map<const CaptureEngine*, int> g_threads;

void count_thread(const CaptureEngine* engine, int delta) {
    std::lock_guard<std::mutex> guard(g_threads_mutex);
    // A new engine's entry starts at 0: +1 makes it 1, and the matching -1 brings it to 0 and
    // removes it.
    if ((g_threads[engine] += delta) == 0) g_threads.erase(engine);
}

// Counts a thread from before it starts to the end of its body.
template <typename F>
void start_counted(const CaptureEngine* engine, F body) {
    // Counting before the thread exists leaves no moment at which a thread runs but is not
    // counted.
    count_thread(engine, 1);
    try {
        std::thread([engine, body = std::move(body)] {
            // The body has to deal with its own exceptions: one that left the thread function
            // would end the program.
            body();
            count_thread(engine, -1);
        }).detach();
    } catch (...) {
        // std::thread throws when the system cannot start a thread; the count is taken back, as no
        // body will run to do it.
        count_thread(engine, -1);
        throw;
    }
}

// An entry with no usable port (0 or less) is probed, shown and selected with GAME_PORT.
int row_port(const InterfaceEntry& entry) { return entry.port > 0 ? entry.port : GAME_PORT; }

// One probe: its count, or -1 when the capture failed in any way.
void probe_one(const std::shared_ptr<InterfaceDialog::ProbeShared>& shared, size_t index) {
    int count = -1;
    try {
        const InterfaceDialog::Row& row = shared->rows[index];
        // Runs without the lock, so that the probes go on side by side. Reading the row is fine,
        // as the rows are complete before the first thread starts and are not changed later.
        count = shared->engine->probe_interface(row.name, row.pppoe, row.port, InterfaceDialog::PROBE_TIMEOUT_S);
    } catch (...) {
        count = -1;
    }
    // Held through the emit as well: the destructor clears the dialog pointer under this mutex, so
    // the dialog cannot go away between the check and the signal.
    std::lock_guard<std::mutex> guard(shared->mutex);
    shared->counts[index] = count;
    shared->done[index] = true;
    shared->finished_one.notify_all();
    if (!shared->stopped && shared->dialog != nullptr) emit shared->dialog->_probe_updated(static_cast<int>(index), count);
}

// Starts every probe at once, then waits for them in row order, each wait
// at most PROBE_WAIT_S; a probe that outlives its wait is left running.
void probe_worker(const std::shared_ptr<InterfaceDialog::ProbeShared>& shared) {
    try {
        for (size_t i = 0; i < shared->rows.size(); ++i) start_counted(shared->engine, [shared, i] { probe_one(shared, i); });
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (size_t i = 0; i < shared->rows.size(); ++i) {
            // Each row's time starts when its turn comes, so four rows that never answer hold the
            // worker for four times PROBE_WAIT_S.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(InterfaceDialog::PROBE_WAIT_S);
            // Waiting releases the mutex, which the probes need to store their results. The
            // predicate ignores wake-ups meant for other rows and returns at once for a row that
            // is already done.
            shared->finished_one.wait_until(lock, deadline, [&] { return bool(shared->done[i]); });
        }
        bool found_any = false;
        // A row that is still running counts as not found, and so do 0 and the -1 of a failed
        // probe. A late probe can still update its own row after this verdict.
        for (size_t i = 0; i < shared->rows.size(); ++i) found_any = found_any || (shared->done[i] && shared->counts[i] > 0);
        if (!shared->stopped && shared->dialog != nullptr) emit shared->dialog->_probe_finished(found_any);
    } catch (...) {
        // A thread that cannot start leaves its rows showing "..."; the
        // dialog stays usable.
        console_line("[!] interface probe: " + failure_text(std::current_exception()));
    }
}

}  // namespace

int InterfaceDialog::running_probe_threads(const CaptureEngine& engine) {
    std::lock_guard<std::mutex> guard(g_threads_mutex);
    const auto found = g_threads.find(&engine);
    return found == g_threads.end() ? 0 : found->second;
}

// The text before a result is in. For "eth0" on port 7000 with no address and no PPPoE it is "
// ...  eth0 :7000    " followed by the description.
QString InterfaceDialog::row_text(const InterfaceEntry& entry, int port) {
    QString text = QStringLiteral("  ...  ") + qs(entry.name);
    if (!entry.ip.empty()) text += QStringLiteral(" (") + qs(entry.ip) + QStringLiteral(")");
    if (entry.pppoe) text += QStringLiteral(" [PPPoE]");
    text += QStringLiteral(" :") + QString::number(port);
    text += QStringLiteral("    ") + qs(entry.description);
    return text;
}

// Above 0 is a packet count, -1 a failed probe, and the rest (0) a probe that saw nothing. The
// result takes the place of the description, and the address is dropped, as a Row carries neither.
QString InterfaceDialog::probed_row_text(const Row& row, int count) {
    QString prefix;
    QString result;
    if (count > 0) {
        prefix = QStringLiteral("  \u2714  ");
        result = qs(t("iface_packets")).replace(QStringLiteral("{count}"), QString::number(count));
    } else if (count == -1) {
        prefix = QStringLiteral("  \u2718  ");
        result = qs(t("iface_error"));
    } else {
        prefix = QStringLiteral("  \u25CB  ");
        result = qs(t("iface_no_packets"));
    }
    QString text = prefix + qs(row.name);
    if (row.pppoe) text += QStringLiteral(" [PPPoE]");
    return text + QStringLiteral(" :") + QString::number(row.port) + QStringLiteral("    ") + result;
}

// The window has no parent, so no other widget deletes it. The engine is kept by reference and
// must outlive both the dialog and its probe threads.
InterfaceDialog::InterfaceDialog(std::vector<InterfaceEntry> iface_list, CaptureEngine& engine,
                                 std::function<void()> on_selected, std::function<void()> on_retry,
                                 std::function<void()> on_left)
    : QWidget(nullptr),
      _iface_list(std::move(iface_list)),
      _engine(engine),
      _on_selected(std::move(on_selected)),
      _on_retry(std::move(on_retry)),
      _on_left(std::move(on_left)),
      _shared(std::make_shared<ProbeShared>()) {
    _shared->engine = &_engine;
    _shared->dialog = this;

    setWindowTitle(qs(t("iface_title")));
    setFixedSize(580, 400);
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Dialog);
    apply_dark_titlebar(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BG);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(text_label(qs(t("iface_detect_fail")), theme_font(FONT_TITLE), TEXT_BRIGHT));
    _hint = text_label(qs(t("iface_probing")), theme_font(FONT_NUM_SM), TEXT_DIM);
    layout->addWidget(_hint);

    _list = new QListWidget;
    _list->setFont(theme_font(FONT_NUM_SM));
    _list->setStyleSheet(kListSheet);
    layout->addWidget(_list, 1);
    for (const InterfaceEntry& entry : _iface_list) {
        const int port = row_port(entry);
        // One index serves the list items, rows, counts and done flags alike, so the list must
        // keep this order and must not be sorted.
        _shared->rows.push_back(Row{entry.name, entry.pppoe, port});
        auto* item = new QListWidgetItem(row_text(entry, port));
        item->setForeground(TEXT_DIM);
        _list->addItem(item);
    }
    // Sized before any probe starts, because the probes write to their slot by index.
    _shared->done.assign(_shared->rows.size(), false);
    _shared->counts.assign(_shared->rows.size(), 0);

    auto* lock_row = new QHBoxLayout;
    lock_row->setSpacing(8);
    _lock_check = new QCheckBox;
    _lock_check->setStyleSheet(lock_check_sheet());
    press_feedback(_lock_check);
    lock_row->addWidget(_lock_check, 0, Qt::AlignVCenter);
    _lock_label = text_label(qs(t("iface_lock")), theme_font(FONT_NUM_SM), TEXT_DIM);
    _lock_label->setCursor(Qt::PointingHandCursor);
    // The label is separate from the check box; the filter lets a click on the text toggle the box
    // too.
    _lock_label->installEventFilter(this);
    lock_row->addWidget(_lock_label, 1);
    layout->addLayout(lock_row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _select_btn = button(control_tr("iface_confirm"), kConfirmSheet);
    // Nothing is selected at first; a click on a row enables the button.
    _select_btn->setEnabled(false);
    connect(_select_btn, &QPushButton::clicked, this, &InterfaceDialog::_on_select);
    connect(_list, &QListWidget::itemClicked, _select_btn, [this] { _select_btn->setEnabled(true); });
    buttons->addWidget(_select_btn);
    _retry_btn = button(control_tr("iface_retry"), kQuietButtonSheet);
    connect(_retry_btn, &QPushButton::clicked, this, &InterfaceDialog::_do_retry);
    buttons->addWidget(_retry_btn);
    _close_btn = button(control_tr("iface_close"), kQuietButtonSheet);
    connect(_close_btn, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(_close_btn);
    layout->addLayout(buttons);

    // Queued on purpose: the signals are emitted on probe threads with the shared mutex held, and
    // this way the slots run later, on the GUI thread and outside that lock.
    connect(this, &InterfaceDialog::_probe_updated, this, &InterfaceDialog::_on_probe_update, Qt::QueuedConnection);
    connect(this, &InterfaceDialog::_probe_finished, this, &InterfaceDialog::_on_probe_done, Qt::QueuedConnection);
    // Comes last, since the threads may emit at once and need the rows, the result slots and the
    // connections in place.
    _start_probe();
}

InterfaceDialog::~InterfaceDialog() {
    // After this no thread emits on the dialog; what is queued already is
    // dropped with it.
    _shared->stopped = true;
    // Waits for an emit in progress, but not for the probes themselves, which finish on their own
    // with the shared state they own.
    std::lock_guard<std::mutex> guard(_shared->mutex);
    _shared->dialog = nullptr;
}

void InterfaceDialog::_start_probe() {
    if (_shared->rows.empty()) return;
    try {
        // The thread captures the shared state and not the dialog, which may be gone before the
        // worker ends.
        start_counted(&_engine, [shared = _shared] { probe_worker(shared); });
    } catch (...) {
        // Only the probing is lost: the rows can still be selected and confirmed.
        console_line("[!] interface probe: " + failure_text(std::current_exception()));
    }
}

void InterfaceDialog::_on_probe_update(int idx, int count) {
    // An update queued before the stop can still arrive afterwards and is dropped here.
    if (stopped() || idx < 0 || idx >= _list->count() || static_cast<size_t>(idx) >= _shared->rows.size()) return;
    QListWidgetItem* item = _list->item(idx);
    item->setText(probed_row_text(_shared->rows[static_cast<size_t>(idx)], count));
    item->setForeground(count > 0 ? GREEN : count == -1 ? RED : TEXT_DIM);
}

void InterfaceDialog::_on_probe_done(bool found_any) {
    if (stopped()) return;
    _hint->setText(qs(t(found_any ? "iface_done_ok" : "iface_done_fail")));
    _hint->setStyleSheet(colour_sheet(found_any ? GREEN : RED));
}

// The engine gets the choice before _on_selected runs, so the callback finds it already made. The
// callback must not delete the dialog directly, as close() is still called on it.
void InterfaceDialog::_on_select() {
    const QList<QListWidgetItem*> selected = _list->selectedItems();
    if (selected.isEmpty()) return;
    const int row = _list->row(selected.front());
    if (row < 0 || static_cast<size_t>(row) >= _shared->rows.size()) return;
    const Row& chosen = _shared->rows[static_cast<size_t>(row)];
    _engine.select_candidate_manual(chosen.name, chosen.pppoe, chosen.port, _lock_check->isChecked());
    // Set before close(), so that closeEvent does not report the dialog as left without a choice.
    _chosen = true;
    _stop();
    if (_on_selected) _on_selected();
    close();
}

// _chosen stays false here, so the close() that follows also leads to _on_left, after _on_retry
// has run.
void InterfaceDialog::_do_retry() {
    _stop();
    if (_on_retry) _on_retry();
    close();
}

// Does not interrupt running probes; it only keeps their results from being emitted or shown.
void InterfaceDialog::_stop() { _shared->stopped = true; }

void InterfaceDialog::closeEvent(QCloseEvent* event) {
    _stop();
    QWidget::closeEvent(event);
    if (!_chosen && !_left_told) {
        // Set before the callback, so that a second close, even one made from inside it, does not
        // call it again.
        _left_told = true;
        if (_on_left) _on_left();
    }
}

// A plain QWidget, unlike QDialog, does not close on Escape by itself, so the cancel key is
// handled here.
void InterfaceDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool InterfaceDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _lock_label && event->type() == QEvent::MouseButtonPress) {
        _lock_check->toggle();
        // The press is used up here and does not go on to the label.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vyx
