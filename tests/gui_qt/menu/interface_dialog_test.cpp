// The interface choice: rows before and after their probes over a fake
// engine (instant, slow, failing, overrunning), the status line, Confirm
// only after a click with the exact manual choice, the lock label,
// Re-detect, and closing or deleting the dialog while probes run.
#include "gui_qt/menu/interface_dialog.h"

#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"
#include "menu_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using namespace std::chrono_literals;
using test::FakeMenuEngine;
using test::ProbeScript;

// A fake engine of its own, outliving every probe thread of the test.
struct Probes {
    // Neither callback matters here: these tests only probe and choose, so the packet callback
    // stays empty and status changes are dropped.
    Probes() : engine({}, [](const CaptureStatus&) {}) {}
    // The gate has to open before the wait, because a probe held at the gate cannot return and the
    // wait would run to its limit. A dialog declared after this object in a test is destroyed
    // first, so its threads may still be inside the engine at this point.
    ~Probes() {
        engine.open_gate();
        engine.wait_probes_idle();
    }
    FakeMenuEngine engine;
};

// Takes the fields in the order the rows show them. A port of 0 stands for an entry without one.
InterfaceEntry entry(std::string name, std::string ip, bool pppoe, int port, std::string description) {
    InterfaceEntry e;
    e.name = std::move(name);
    e.ip = std::move(ip);
    e.pppoe = pppoe;
    e.port = port;
    e.description = std::move(description);
    return e;
}

// The index must name an existing row; QListWidget returns null for any other and the call would
// dereference it.
QString row(const InterfaceDialog& dialog, int index) { return dialog.list()->item(index)->text(); }
QColor colour(const InterfaceDialog& dialog, int index) {
    return dialog.list()->item(index)->foreground().color();
}

// Item views take mouse events on their viewport, and visualItemRect is in viewport coordinates,
// so the click is sent there and not to the list itself. This goes through the real click path,
// which setCurrentRow does not.
void click_row(InterfaceDialog& dialog, int index) {
    QListWidget* list = dialog.list();
    const QRect rect = list->visualItemRect(list->item(index));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

TEST(InterfaceDialogRows, TextsBeforeTheProbesReport) {
    Probes probes;
    // With the gate closed no probe can return, so the rows keep their waiting text for as long as
    // the checks need.
    probes.engine.script("eth0", ProbeScript{.wait_for_gate = true});
    probes.engine.script("ppp0", ProbeScript{.wait_for_gate = true});
    probes.engine.script("lo", ProbeScript{.wait_for_gate = true});
    // The last entry has port 0 while its description mentions 7890. Its row must show 30031, so
    // the port comes from the field or the default and not from the description text.
    InterfaceDialog dialog({entry("eth0", "192.168.1.5", false, 30031, "Intel(R) Ethernet"),
                            entry("ppp0", "", true, 30031, "Intel(R) Ethernet (PPPoE)"),
                            entry("lo", "127.0.0.1", false, 0, "代理 port 7890 (Clash)")},
                           probes.engine);
    ASSERT_EQ(dialog.list()->count(), 3);
    EXPECT_EQ(row(dialog, 0), QStringLiteral("  ...  eth0 (192.168.1.5) :30031    Intel(R) Ethernet"));
    EXPECT_EQ(row(dialog, 1), QStringLiteral("  ...  ppp0 [PPPoE] :30031    Intel(R) Ethernet (PPPoE)"));
    EXPECT_EQ(row(dialog, 2), QStringLiteral("  ...  lo (127.0.0.1) :30031    代理 port 7890 (Clash)"))
        << "a missing port is the game's";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(colour(dialog, i), TEXT_DIM);
    EXPECT_EQ(dialog.hint()->text().toStdString(), t("iface_probing"));
    EXPECT_EQ(dialog.windowTitle().toStdString(), t("iface_title"));
    EXPECT_EQ(dialog.size(), QSize(580, 400));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog.select_button()->isEnabled());
    EXPECT_FALSE(dialog.lock_check()->isChecked());

    // Every probe runs at once, with the row's flag and port and 3 s.
    ASSERT_TRUE(test::wait_until([&] { return probes.engine.probe_calls().size() == 3; }));
    // The engine records a call and counts it as running under one lock, and the closed gate lets
    // none finish. Three recorded calls therefore mean three were inside at the same moment;
    // probes run one after another would never get past the first.
    EXPECT_EQ(probes.engine.max_parallel_probes(), 3);
    auto calls = probes.engine.probe_calls();
    // The threads reach the engine in no fixed order, so the calls are sorted by name before
    // comparing.
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(calls, (std::vector<test::ProbeCall>{{"eth0", false, 30031, 3.0}, {"lo", false, 30031, 3.0},
                                                   {"ppp0", true, 30031, 3.0}}));
    dialog.close();
}

TEST(InterfaceDialogRows, ProbeResultsInstantSlowAndFailing) {
    // The expected texts below are English literals, so the locale is set before the dialog builds
    // its rows and the guard puts it back afterwards.
    test::LocaleGuard guard;
    set_locale("en");
    Probes probes;
    // One script for each kind of answer: a positive count, zero after a delay, -1 for an error,
    // an exception, and a negative count other than -1.
    probes.engine.script("eth0", ProbeScript{.count = 5});
    probes.engine.script("wlan0", ProbeScript{.count = 0, .delay = 300ms});
    probes.engine.script("ppp0", ProbeScript{.count = -1});
    probes.engine.script("tun0", ProbeScript{.throws = true});
    probes.engine.script("odd0", ProbeScript{.count = -2});
    InterfaceDialog dialog({entry("eth0", "192.168.1.5", false, 30031, "Ethernet"), entry("wlan0", "", false, 30031, "Wi-Fi"),
                            entry("ppp0", "", true, 30031, "Ethernet (PPPoE)"), entry("tun0", "10.8.0.2", false, 30031, "VPN"),
                            entry("odd0", "", false, 30031, "Odd")},
                           probes.engine);
    // The instant ones report first; the slow one still shows its dots.
    ASSERT_TRUE(test::wait_until([&] { return row(dialog, 0).startsWith(QStringLiteral("  \u2714")); }));
    ASSERT_TRUE(test::wait_until([&] { return row(dialog, 2).startsWith(QStringLiteral("  \u2718")); }));
    // Holds only while the 300 ms delay of wlan0 is still running, so it has to follow the two
    // instant rows directly.
    EXPECT_TRUE(row(dialog, 1).startsWith(QStringLiteral("  ...  ")));
    // The hint changes only when the whole round has finished, so after this wait the slow row and
    // the remaining ones have their final text too.
    ASSERT_TRUE(test::wait_until([&] { return dialog.hint()->text() != QStringLiteral("Probing interfaces for packets..."); }));

    EXPECT_EQ(row(dialog, 0), QStringLiteral("  \u2714  eth0 :30031    5 packets"));
    EXPECT_EQ(colour(dialog, 0), GREEN);
    EXPECT_EQ(row(dialog, 1), QStringLiteral("  \u25CB  wlan0 :30031    no packets"));
    EXPECT_EQ(colour(dialog, 1), TEXT_DIM);
    EXPECT_EQ(row(dialog, 2), QStringLiteral("  \u2718  ppp0 [PPPoE] :30031    error"));
    EXPECT_EQ(colour(dialog, 2), RED);
    EXPECT_EQ(row(dialog, 3), QStringLiteral("  \u2718  tun0 :30031    error")) << "a throwing probe is an error";
    EXPECT_EQ(row(dialog, 4), QStringLiteral("  \u25CB  odd0 :30031    no packets")) << "-2 reads like 0";
    // One row with packets is enough for the green ending, even though two other rows failed.
    EXPECT_EQ(dialog.hint()->text(), QStringLiteral("Probing done — select an interface with packets"));
    EXPECT_EQ(dialog.hint()->styleSheet(), QStringLiteral("color: %1;").arg(GREEN.name()));
    dialog.close();
}

TEST(InterfaceDialogRows, NoPacketsAnywhereEndsInRed) {
    Probes probes;
    probes.engine.script("ppp0", ProbeScript{.count = -1});
    // eth0 has no script, so the engine answers with the default count of 0. Together with the -1
    // of ppp0 that leaves no positive count.
    InterfaceDialog dialog({entry("eth0", "", false, 30031, ""), entry("ppp0", "", true, 30031, "")}, probes.engine);
    ASSERT_TRUE(test::wait_until([&] { return dialog.hint()->text().toStdString() != t("iface_probing"); }));
    EXPECT_EQ(dialog.hint()->text().toStdString(), t("iface_done_fail"));
    EXPECT_EQ(dialog.hint()->styleSheet(), QStringLiteral("color: %1;").arg(RED.name()));
    dialog.close();
}

TEST(InterfaceDialogRows, AnOverrunningProbeDelaysTheFinishByItsWaitOnly) {
    Probes probes;
    probes.engine.script("eth0", ProbeScript{.count = 0});
    // The fake ignores the 3 s timeout it is given and returns after 6.5 s, like a capture call
    // that does not honour its limit.
    probes.engine.script("slow0", ProbeScript{.count = 7, .delay = 6500ms});
    InterfaceDialog dialog({entry("eth0", "", false, 30031, ""), entry("slow0", "", false, 30031, "")}, probes.engine);
    const auto begun = std::chrono::steady_clock::now();
    // The finish is expected after 4.5 s or later, too close to the default limit of 5 s, so this
    // wait gets 8 s.
    ASSERT_TRUE(test::wait_until([&] { return dialog.hint()->text().toStdString() != t("iface_probing"); }, 8000ms));
    const auto waited = std::chrono::steady_clock::now() - begun;
    // The lower bound shows that the dialog gives a probe more than its 3 s timeout before giving
    // up on it. The upper bound lies below the 6.5 s delay, so the finish cannot have come from
    // the slow probe returning.
    EXPECT_GE(waited, 4500ms);
    EXPECT_LT(waited, 6400ms);
    EXPECT_EQ(dialog.hint()->text().toStdString(), t("iface_done_fail")) << "only the returned probes count";
    EXPECT_TRUE(row(dialog, 1).startsWith(QStringLiteral("  ...  ")));
    // The late probe still reports its row.
    ASSERT_TRUE(test::wait_until([&] { return row(dialog, 1).startsWith(QStringLiteral("  \u2714")); }, 4000ms));
    // The late 7 packets change their own row but not the verdict, which was settled when the wait
    // ended.
    EXPECT_EQ(dialog.hint()->text().toStdString(), t("iface_done_fail"));
    dialog.close();
}

TEST(InterfaceDialogRows, UpdatesForUnknownRowsAreIgnored) {
    Probes probes;
    // The gate keeps the real probe from changing row 0 between the two readings of its text.
    probes.engine.script("eth0", ProbeScript{.wait_for_gate = true});
    InterfaceDialog dialog({entry("eth0", "", false, 30031, "")}, probes.engine);
    const QString before = row(dialog, 0);
    // With one row, 1 is the first index past the end and -1 lies before the start, so both edges
    // of the range check are covered.
    dialog._on_probe_update(1, 9);
    dialog._on_probe_update(-1, 9);
    EXPECT_EQ(row(dialog, 0), before);
    dialog.close();
}

TEST(InterfaceDialogRows, AnEmptyListProbesNothing) {
    Probes probes;
    InterfaceDialog dialog({}, probes.engine);
    dialog.show();
    QCoreApplication::processEvents();
    // Gives a wrongly started probe thread time to reach the engine and its events time to be
    // queued before the checks.
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(probes.engine.probe_calls().empty());
    // With nothing to probe there is no finish either, so the hint keeps its first text.
    EXPECT_EQ(dialog.hint()->text().toStdString(), t("iface_probing"));
    EXPECT_FALSE(dialog.select_button()->isEnabled());
    // QPushButton ignores click() while it is disabled, so this must leave the engine without a
    // choice.
    dialog.select_button()->click();
    EXPECT_TRUE(probes.engine.choices.empty());
    dialog.close_button()->click();
    EXPECT_FALSE(dialog.isVisible());
}

// --- Choosing ---------------------------------------------------------------

struct ChoiceCase {
    // Printed with a failed check, to tell which case of the loop it belongs to.
    const char* name;
    // Index into the four entries that the test gives each dialog.
    int row;
    bool lock;
    // Compared as a whole, so a wrong name, PPPoE flag, port or lock each fails the case.
    test::ManualChoice expected;
};

TEST(InterfaceDialogChoice, ConfirmAfterAClickHandsTheRowToTheEngine) {
    // Rows 0 and 1 share the name eth0 and differ only in the PPPoE flag, so a lookup by name
    // alone would fail the twin case. The proxy row keeps its own port 7890, while the row with
    // port 0 must reach the engine as 30031.
    const ChoiceCase cases[] = {
        {"plain row", 0, false, {"eth0", false, 30031, false}},
        {"locked", 0, true, {"eth0", false, 30031, true}},
        {"pppoe twin", 1, false, {"eth0", true, 30031, false}},
        {"proxy row", 2, true, {"lo", false, 7890, true}},
        {"row without a port", 3, false, {"wlan0", false, 30031, false}},
    };
    for (const ChoiceCase& c : cases) {
        // A fresh engine for each case, so its list of choices can be compared with exactly one
        // entry.
        Probes probes;
        int selected_calls = 0;
        // On the heap because WA_DeleteOnClose makes Qt delete the dialog; one on the stack would
        // be destroyed twice.
        auto* dialog = new InterfaceDialog(
            {entry("eth0", "192.168.1.5", false, 30031, "Ethernet"), entry("eth0", "", true, 30031, "Ethernet (PPPoE)"),
             entry("lo", "127.0.0.1", false, 7890, "代理 port 7890"), entry("wlan0", "", false, 0, "Wi-Fi")},
            probes.engine, [&] { ++selected_calls; });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // QPointer turns null when the dialog is destroyed, which lets the end of the case check
        // the deletion without touching freed memory.
        QPointer<InterfaceDialog> guard = dialog;
        dialog->show();
        // Keyboard selection does not enable Confirm; a click does.
        dialog->list()->setCurrentRow(c.row);
        EXPECT_FALSE(dialog->select_button()->isEnabled()) << c.name;
        click_row(*dialog, c.row);
        ASSERT_TRUE(dialog->select_button()->isEnabled()) << c.name;
        // Makes sure the click landed on the intended row before the choice is judged.
        ASSERT_EQ(dialog->list()->currentRow(), c.row) << c.name;
        // Clicks the label and not the box, so the case also covers the label passing its click
        // on.
        if (c.lock) QTest::mouseClick(dialog->lock_label(), Qt::LeftButton);
        EXPECT_EQ(dialog->lock_check()->isChecked(), c.lock) << c.name;
        dialog->select_button()->click();
        EXPECT_EQ(probes.engine.choices, std::vector<test::ManualChoice>{c.expected}) << c.name;
        EXPECT_EQ(selected_calls, 1) << c.name;
        // Closing only schedules the deletion, and the test runs no event loop that would carry it
        // out. After this call the dialog pointer must not be used.
        test::run_deferred_deletes();
        EXPECT_EQ(guard, nullptr) << c.name << ": closed and deleted";
    }
}

TEST(InterfaceDialogChoice, ConfirmWithoutASelectionDoesNothing) {
    Probes probes;
    InterfaceDialog dialog({entry("eth0", "", false, 30031, "")}, probes.engine);
    dialog.show();
    click_row(dialog, 0);
    ASSERT_TRUE(dialog.select_button()->isEnabled());
    // Clearing the selection leaves the current row as it was, so Confirm has to go by the
    // selection. Going by the current row would still hand eth0 to the engine.
    dialog.list()->clearSelection();
    dialog.select_button()->click();
    EXPECT_TRUE(probes.engine.choices.empty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.select_button()->isEnabled()) << "stays enabled once clicked";
    // The lock label toggles the box both ways.
    QTest::mouseClick(dialog.lock_label(), Qt::LeftButton);
    // The second click undoes the first, so the box ends unchecked as it began.
    QTest::mouseClick(dialog.lock_label(), Qt::LeftButton);
    EXPECT_FALSE(dialog.lock_check()->isChecked());
    dialog.close();
}

TEST(InterfaceDialogChoice, ReDetectCallsItsActionOnceAndCloses) {
    {
        Probes probes;
        int retries = 0;
        // The empty third argument is the action for a confirmed choice; the fourth is the one for
        // Re-detect.
        InterfaceDialog dialog({entry("eth0", "", false, 30031, "")}, probes.engine, {}, [&] { ++retries; });
        dialog.show();
        dialog.retry_button()->click();
        EXPECT_EQ(retries, 1);
        EXPECT_FALSE(dialog.isVisible());
        // Re-detect also marks the dialog as stopped, which goes beyond hiding it.
        EXPECT_TRUE(dialog.stopped());
    }
    {
        Probes probes;
        // Without a Re-detect action the button must still close the dialog and not call an empty
        // function.
        InterfaceDialog dialog({entry("eth0", "", false, 30031, "")}, probes.engine);
        dialog.show();
        dialog.retry_button()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(probes.engine.choices.empty());
    }
}

// --- Closing while probes run -----------------------------------------------

TEST(InterfaceDialogLifetime, AClosedDialogChangesNoMore) {
    Probes probes;
    // The count of 4 would turn the row into a success if its report were still applied, so an
    // unchanged row proves that it was dropped.
    probes.engine.script("eth0", ProbeScript{.count = 4, .wait_for_gate = true});
    InterfaceDialog dialog({entry("eth0", "", false, 30031, "")}, probes.engine);
    dialog.show();
    const QString before = row(dialog, 0);
    // Closing comes before the gate opens, so the probe is certain to return to a dialog that has
    // already closed.
    dialog.close();
    probes.engine.open_gate();
    ASSERT_TRUE(probes.engine.wait_probes_idle());
    // An idle engine does not mean that the report has been queued yet. The pause and the event
    // pass give a late update its chance to arrive.
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    // Calls the finish handler directly, as a late finish would. A closed dialog must ignore even
    // a successful one and keep the probing hint.
    dialog._on_probe_done(true);
    EXPECT_EQ(row(dialog, 0), before);
    EXPECT_EQ(dialog.hint()->text().toStdString(), t("iface_probing"));
}

TEST(InterfaceDialogLifetime, DeletingTheDialogWhileProbesRunIsSafe) {
    Probes probes;
    // Scripts are looked up by name and stay in place, so they serve the dialogs of all five
    // rounds.
    for (const char* name : {"eth0", "eth1", "eth2", "eth3"}) probes.engine.script(name, ProbeScript{.count = 3, .wait_for_gate = true});
    for (int round = 0; round < 5; ++round) {
        auto* dialog = new InterfaceDialog({entry("eth0", "", false, 30031, ""), entry("eth1", "", false, 30031, ""),
                                            entry("eth2", "", false, 30031, ""), entry("eth3", "", false, 30031, "")},
                                           probes.engine);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<InterfaceDialog> guard = dialog;
        dialog->show();
        // The gate stays closed throughout, so calls add up over the rounds: 4 after the first, 8
        // after the second, 20 after the fifth. Waiting for the full number makes sure each dialog
        // is deleted with its four probes inside the engine.
        ASSERT_TRUE(test::wait_until([&] { return probes.engine.probe_calls().size() == 4u * (round + 1); }));
        dialog->close();
        test::run_deferred_deletes();
        ASSERT_EQ(guard, nullptr);
    }
    // Every probe returns into state no dialog owns any more.
    probes.engine.open_gate();
    ASSERT_TRUE(probes.engine.wait_probes_idle());
    // Leaves time for anything the returning threads still queue, so that it is delivered here and
    // not after the test.
    std::this_thread::sleep_for(100ms);
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace vyx
