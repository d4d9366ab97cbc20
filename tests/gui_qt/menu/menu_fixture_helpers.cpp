// One QApplication for the whole run (offscreen unless a platform is
// chosen), and the fakes and rig of menu_fixture.h.
#include "menu_fixture.h"

#include "engine/settings/i18n.h"
#include "gui_qt/menu/interface_dialog.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/widget_test_main.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QThread>

#include <stdexcept>

#include <gtest/gtest.h>

namespace vyx::test {

FakeMenuEngine::~FakeMenuEngine() {
    // Probe threads of a closed dialog may still be inside probe_interface.
    open_gate();
    wait_probes_idle();
}

// Reports both states before returning, on the caller's thread, so a test needs no wait for the
// engine itself.
void FakeMenuEngine::start() {
    push("detecting");
    push("monitoring");
}

// The count goes up before the hook runs, so a hook that throws still leaves the stop recorded,
// but "stopped" is then not reported.
void FakeMenuEngine::stop() {
    ++stops;
    if (on_stop) on_stop();
    push("stopped");
}

void FakeMenuEngine::push(const std::string& state, std::optional<std::vector<InterfaceEntry>> probed) {
    CaptureStatus status;
    status.state = state;
    status.probed_interfaces = std::move(probed);
    status_(status);
}

// Replaces an earlier script for the same name. A probe copies its script on entry, so one already
// running keeps its old answer.
void FakeMenuEngine::script(const std::string& name, ProbeScript answer) {
    std::lock_guard<std::mutex> guard(mutex_);
    scripts_[name] = answer;
}

// Nothing closes the gate again: once it is open, later gated probes pass straight through.
void FakeMenuEngine::open_gate() {
    std::lock_guard<std::mutex> guard(mutex_);
    gate_open_ = true;
    changed_.notify_all();
}

// Runs on several probe threads at once. The mutex guards the records, but both waits release it,
// so probes overlap as they would on real devices.
int FakeMenuEngine::probe_interface(const std::string& iface_name, bool pppoe, int port, double timeout_s) const {
    ProbeScript answer;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Recorded under the same lock as the running count, so whoever sees N calls knows that N
        // probes were counted in as well.
        calls_.push_back(ProbeCall{iface_name, pppoe, port, timeout_s});
        ++running_;
        if (running_ > max_running_) max_running_ = running_;
        // A name without a script keeps the default answer: count 0, at once.
        if (const auto found = scripts_.find(iface_name); found != scripts_.end()) answer = found->second;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is always false, so a notify from the gate or another probe cannot cut the
    // delay short. A script with both a delay and the gate waits for one after the other.
    if (answer.delay.count() > 0) changed_.wait_for(lock, answer.delay, [] { return false; });
    if (answer.wait_for_gate) changed_.wait(lock, [this] { return gate_open_; });
    // Counted out before the throw; otherwise a throwing probe would stay counted as running and
    // wait_probes_idle could never succeed.
    --running_;
    changed_.notify_all();
    if (answer.throws) throw std::runtime_error("capture library failed");
    return answer.count;
}

// Returns false when the limit passes first. One deadline covers both stages, so the time spent on
// the threads is taken from the wait for the running count.
bool FakeMenuEngine::wait_probes_idle(std::chrono::milliseconds limit) const {
    // Until every probe thread has ended, not only those inside a probe:
    // one that has not called yet would call a destroyed engine.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (InterfaceDialog::running_probe_threads(*this) > 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Covers probes that the dialog's thread count does not include, such as a direct call of
    // probe_interface.
    return changed_.wait_until(lock, deadline, [this] { return running_ == 0; });
}

// Returns a copy, so the caller can sort and compare it while probe threads go on adding calls.
std::vector<ProbeCall> FakeMenuEngine::probe_calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
}

void FakeDesktop::show_balloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                               int milliseconds) {
    // Notes whether the call came from the thread the application lives in, so a test can tell a
    // balloon raised on a worker thread.
    balloons.push_back(Balloon{title, text, icon, milliseconds, QThread::currentThread() == qApp->thread()});
}

// The attempt is recorded even when start_result is false, so a test can check what was tried in a
// failed start.
bool FakeDesktop::start_program(const QString& program, const QStringList& arguments, const QString& working_dir) {
    programs.push_back(StartedProgram{program, arguments, working_dir});
    return start_result;
}

class FakeHotkeySession final : public platform::HotkeySession {
public:
    // Keeps a plain reference, so the platform has to outlive its sessions.
    explicit FakeHotkeySession(FakeHotkeyPlatform& platform) : platform_(platform) {}
    bool open() override { return true; }
    bool grab(int, unsigned, unsigned) override { return true; }
    // Blocks like a real hotkey loop but never reports a key. The predicate also covers a stop
    // requested before run begins, which would otherwise be missed.
    void run(const std::function<void(int)>&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stop_; });
    }
    void release_all() override {}
    void request_stop() override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // A repeated request ends here, so a session adds one stop at most and calls the hook
            // at most once.
            if (stop_) return;
            stop_ = true;
        }
        ++platform_.stops_;
        // Called outside the mutex, so the hook may request the stop again without a deadlock.
        if (platform_.on_stop) platform_.on_stop();
        changed_.notify_all();
    }

private:
    FakeHotkeyPlatform& platform_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
};

std::unique_ptr<platform::HotkeySession> FakeHotkeyPlatform::make_session() {
    ++sessions_;
    return std::make_unique<FakeHotkeySession>(*this);
}

MenuRig::MenuRig()
    : core([this](CaptureEngine::PacketCallback packet, CaptureEngine::StatusCallback status) {
          // Ownership goes back to the core and the rig keeps only a plain pointer. The engine
          // member is declared before the core, so its null initialiser has already run and cannot
          // wipe what is stored here.
          auto made = std::make_unique<FakeMenuEngine>(std::move(packet), std::move(status));
          engine = made.get();
          return made;
      }),
      bridge(core),
      main_win(core, bridge),
      overlay(core, bridge),
      classic_overlay(core, bridge) {}

MenuRig::~MenuRig() {
    // The menu goes first because it holds plain pointers to the rig's other parts, the hotkey
    // manager among them. The engine is still alive below, since members are destroyed only after
    // this body.
    menu.reset();
    if (hotkeys) hotkeys->stop();
    engine->open_gate();
    engine->wait_probes_idle();
}

AppMenu& MenuRig::make_menu() {
    // Built here and not with the rig, so it comes after the test's own setup. Call make_menu once
    // per rig: another call would replace the store that the first menu still points to.
    identity.emplace();
    menu = std::make_unique<AppMenu>(AppMenuParts{
        .identity = &*identity,
        .core = &core,
        .bridge = &bridge,
        .main_win = &main_win,
        .overlay = &overlay,
        .classic_overlay = &classic_overlay,
        .tray = &tray,
        .app = qApp,
        .desktop = &desktop,
        .end_process = [this](int code) { ended.push_back(code); },
    });
    // Both overlays share the one QMenu, which stays owned by the menu object.
    overlay.set_context_menu(menu->qmenu());
    classic_overlay.set_context_menu(menu->qmenu());
    return *menu;
}

HotkeyManager& MenuRig::give_hotkey_manager() {
    hotkeys = std::make_unique<HotkeyManager>(hotkey_platform);
    hotkeys->start({});
    // The manager is handed over only if the menu already exists, and make_menu does not catch up
    // on it, so make the menu first when it needs hotkeys.
    if (menu) menu->set_hotkey_manager(hotkeys.get());
    return *hotkeys;
}

// Calls itself for submenus. Open, a separator and a submenu Tools holding Reset give "Open",
// "---", "Tools>", "Reset", "<".
std::vector<std::string> menu_texts(const QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            texts.push_back("---");
        } else if (action->menu() != nullptr) {
            texts.push_back(action->text().toStdString() + ">");
            for (const std::string& inner : menu_texts(action->menu())) texts.push_back(inner);
            texts.push_back("<");
        } else {
            texts.push_back(action->text().toStdString());
        }
    }
    return texts;
}

// The condition is checked before the clock, so one that already holds returns true without
// running any events. Call it on the GUI thread: results queued by other threads arrive only
// through processEvents.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The null receiver means any object. A plain processEvents outside a running event loop leaves
// these events queued, so they are sent by type.
void run_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The frame is 42 filler bytes followed by the payload, so a size of 10 gives a frame of 52 bytes.
// The packet is filled in after both buffers have their final contents.
OwnedFrame frame_with_payload(size_t size, uint32_t src_ip) {
    OwnedFrame owned;
    owned.payload.assign(size, 0x5A);
    owned.frame.assign(42, 0xEE);
    owned.frame.insert(owned.frame.end(), owned.payload.begin(), owned.payload.end());
    owned.packet.has_ipv4 = true;
    owned.packet.has_payload = true;
    owned.packet.src_ip = src_ip;
    owned.packet.payload = owned.payload;
    owned.packet.frame = owned.frame;
    return owned;
}

// Sets a fixed locale and does not remember the one before, so nested guards do not restore each
// other's.
LocaleGuard::~LocaleGuard() { set_locale("zh_TW"); }

}  // namespace vyx::test

namespace {

void before_app(vyx::test::WidgetTestRun& run) { run.base_dir.emplace(); }

void with_app(vyx::test::WidgetTestRun&) {
    // Tests close their windows again and again, and by default closing the last one would ask the
    // application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    vyx::init_locale();
    vyx::load_fonts();
}

}  // namespace

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(argc, argv,
                                       {.before_app = before_app, .with_app = with_app, .after = vyx::test::release_fonts});
}
