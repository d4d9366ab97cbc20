#pragma once
// Shared by the menu tests: a capture engine whose interfaces, probes and
// manual choice the test scripts and records, a desktop that records
// balloons and started programs (the web pages are recorded where every
// page opens), a hotkey platform that
// records registrations, and a rig of everything start-up hands the menu,
// each test in a fresh base directory.
#include <QApplication>
#include <QSystemTrayIcon>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/bridge/hotkey_manager.h"
#include "engine/bridge/vyx_bridge.h"
#include "engine/core/vyx_core.h"
#include "engine/online/identity_store.h"
#include "gui_qt/main_window/main_window.h"
#include "gui_qt/menu/app_menu.h"
#include "gui_qt/menu/menu_desktop.h"
#include "support/desktop_opener.h"
#include "gui_qt/overlays/classic_overlay.h"
#include "gui_qt/overlays/vyx_overlay.h"
#include "platform/hotkeys.h"
#include "support/test_support.h"

namespace vyx::test {

// How one device answers a probe: a count after a delay, or after the gate
// opens; throwing stands for a capture library that fails outright.
struct ProbeScript {
    int count = 0;
    std::chrono::milliseconds delay{0};
    bool wait_for_gate = false;
    bool throws = false;
};

struct ProbeCall {
    std::string name;
    bool pppoe = false;
    int port = 0;
    double timeout_s = 0.0;
    friend bool operator==(const ProbeCall&, const ProbeCall&) = default;
};

struct ManualChoice {
    std::string name;
    bool pppoe = false;
    int port = 0;
    bool lock = false;
    friend bool operator==(const ManualChoice&, const ManualChoice&) = default;
};

class FakeMenuEngine final : public CaptureEngine {
public:
    FakeMenuEngine(PacketCallback packet, StatusCallback status) : packet_(std::move(packet)), status_(std::move(status)) {}
    ~FakeMenuEngine() override;

    void start() override;
    void stop() override;
    void check_health() override {}
    std::optional<std::string> local_ip() const override { return std::nullopt; }
    void update_packet_time() override {}

    void reset() override { ++resets; }
    std::vector<InterfaceEntry> list_all_interfaces() const override { return interfaces; }
    int probe_interface(const std::string& iface_name, bool pppoe, int port, double timeout_s) const override;
    void select_candidate_manual(const std::string& iface_name, bool pppoe, int port, bool lock) override {
        choices.push_back(ManualChoice{iface_name, pppoe, port, lock});
    }

    // A status change as the engine reports it (through the core).
    void push(const std::string& state, std::optional<std::vector<InterfaceEntry>> probed = std::nullopt);
    void deliver(const Packet& packet) { packet_(packet); }

    void script(const std::string& name, ProbeScript answer);
    void open_gate();
    // Waits until every probe that began has returned.
    bool wait_probes_idle(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;
    std::vector<ProbeCall> probe_calls() const;
    int max_parallel_probes() const { return max_running_.load(); }

    std::vector<InterfaceEntry> interfaces;
    std::vector<ManualChoice> choices;
    int resets = 0;
    int stops = 0;
    // Called at the start of stop() (quit order, failing steps).
    std::function<void()> on_stop;

private:
    PacketCallback packet_;
    StatusCallback status_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, ProbeScript> scripts_;
    bool gate_open_ = false;
    mutable std::vector<ProbeCall> calls_;
    mutable int running_ = 0;
    mutable std::atomic<int> max_running_{0};
};

// One recorded balloon.
struct Balloon {
    QString title;
    QString text;
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    int ms = 0;
    bool on_gui_thread = false;
};

struct StartedProgram {
    QString program;
    QStringList arguments;
    QString working_dir;
};

class FakeDesktop final : public MenuDesktop {
public:
    void show_balloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                      int milliseconds) override;
    bool start_program(const QString& program, const QStringList& arguments, const QString& working_dir) override;

    std::vector<Balloon> balloons;
    std::vector<StartedProgram> programs;
    bool start_result = true;
};

// Hotkey sessions that accept every grab and record starts and stops.
class FakeHotkeyPlatform final : public platform::HotkeyPlatform {
public:
    std::unique_ptr<platform::HotkeySession> make_session() override;
    int sessions() const { return sessions_.load(); }
    int stops() const { return stops_.load(); }
    // Called when a session's stop is requested (quit order).
    std::function<void()> on_stop;

private:
    friend class FakeHotkeySession;
    std::atomic<int> sessions_{0};
    std::atomic<int> stops_{0};
};

// Everything start-up gives the menu, over a core whose engine is the fake.
// The menu itself is made by make_menu, after the test has written the
// settings it needs.
struct MenuRig {
    MenuRig();
    ~MenuRig();

    AppMenu& make_menu();
    // Starts a hotkey manager over the fake platform and hands it to the menu.
    HotkeyManager& give_hotkey_manager();
    // Events queued by the core reach the subscribers now.
    void poll() { bridge._poll(); }

    TempBaseDir base;
    ConsoleCapture console;
    FakeMenuEngine* engine = nullptr;
    VyxCore core;
    VyxBridge bridge;
    VyxMainWindow main_win;
    VyxOverlay overlay;
    ClassicOverlay classic_overlay;
    QSystemTrayIcon tray;
    FakeDesktop desktop;
    RecordedWebLinks links;  // the web pages the menu opens
    std::optional<IdentityStore> identity;
    std::vector<int> ended;  // codes handed to end_process
    std::shared_ptr<FakeHotkeyPlatform> hotkey_platform = std::make_shared<FakeHotkeyPlatform>();
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<AppMenu> menu;
};

// The texts of a menu's actions in order: "---" for a separator, a submenu
// as "title>" followed by its own entries and "<".
std::vector<std::string> menu_texts(const QMenu* menu);

// Runs the event loop until done() or the limit.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
// Deletes what close() scheduled for deletion.
void run_deferred_deletes();

// A packet with a payload, as the capture thread hands it to the core.
struct OwnedFrame {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> frame;
    Packet packet;
};
OwnedFrame frame_with_payload(size_t size, uint32_t src_ip = 0xC0A80102);

// Sets the locale back to zh_TW when the test ends.
struct LocaleGuard {
    ~LocaleGuard();
};

}  // namespace vyx::test
