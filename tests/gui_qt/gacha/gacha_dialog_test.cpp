// The gacha window over a real core and bridge in a base directory of its
// own: the consent gate with the settings file and a fake uploader, refresh
// on gacha events (tab order and selection), the status line, the language
// combo and locale changes, and the end of both subscriptions however the
// window ends.
#include "gui_qt/gacha/gacha_dialog.h"

#include "engine/settings/settings.h"
#include "engine/core/vyx_core.h"
#include "engine/gacha/gacha_store.h"
#include "engine/online/identity_store.h"
#include "engine/online/upload_payload.h"
#include "gacha_fixture.h"
#include "gui_qt/gacha/category_bar.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/gacha/gacha_consent_dialog.h"
#include "gui_qt/gacha/gacha_uploader.h"
#include "gui_qt/gacha/pool_tab.h"
#include "support/test_support.h"
#include "support/gacha_test_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using test::pull;
using test::roll;

// What one call of the fake uploader was given: the number of records in the store at that moment
// and the identity sent along.
struct Upload {
    size_t records = 0;
    UploadIdentity identity;
};

// Each test writes settings, makes the core and opens a window on it. page() puts records into the
// store without telling the window, and deliver() tells the window without touching the store, so
// a test can do either alone.
class GachaDialogTest : public ::testing::Test {
protected:
    GachaDialogTest() {
        // The uploader is one shared function for the whole process. It is saved here and put back
        // by the destructor, as the fake captures this fixture and must not outlive it.
        saved_uploader = gacha_uploader();
        gacha_uploader() = [this](const GachaStore& store, const UploadIdentity& identity) {
            uploads.push_back({store.snapshot().size(), identity});
        };
    }
    ~GachaDialogTest() override { gacha_uploader() = saved_uploader; }

    // Without consent the key is left out altogether, as in settings that were never asked about
    // it.
    void consent(bool agreed) { base.write("settings.json", agreed ? R"({"gacha_upload_consent": true})" : "{}"); }

    void make_core() {
        core = std::make_unique<VyxCore>();
        bridge = std::make_unique<VyxBridge>(*core);
    }

    // One page of records into the store, as the capture thread would.
    GachaEvent page(const std::vector<GachaRecord>& records) {
        // The first record decides the payload form for the whole page, so records must not be
        // empty and must not mix fork and character pulls.
        const bool fork = records.front().is_fork();
        const Bytes bytes = fork ? test::fork_page_payload(records, next_chunk) : test::page_payload(records, next_chunk);
        ++next_chunk;
        // Each page gets its own chunk number and a later time, so two pages of one test are not
        // taken for the same packet.
        now += 1000.0;
        const std::optional<GachaEvent> event = core->gacha_store().process_packet(bytes, now);
        // A refused page fails the test but does not stop it; the caller then gets an empty event.
        EXPECT_TRUE(event.has_value());
        return event.value_or(GachaEvent{});
    }

    void deliver(const GachaEvent& evt) {
        BridgeEvent event;
        // The event only points to evt, which has to live until _emit returns.
        event.gacha_event = &evt;
        bridge->_emit("gacha_event", event);
    }

    static std::vector<std::string> tab_texts(QTabWidget* tabs) {
        std::vector<std::string> texts;
        for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i).toStdString());
        return texts;
    }

    test::TempBaseDir base;
    std::unique_ptr<VyxCore> core;
    // Declared after the core it is built on, so it is destroyed before it.
    std::unique_ptr<VyxBridge> bridge;
    std::vector<Upload> uploads;
    GachaUploader saved_uploader;
    uint16_t next_chunk = 1;
    double now = 0.0;
};

TEST_F(GachaDialogTest, GatePageUntilConsentThenOneUpload) {
    consent(false);
    make_core();
    page({roll(3, "x", {"1001"}, "cardpool_Star", test::T0)});
    IdentityStore identity;
    GachaDialog dialog(*core, *bridge, &identity);
    EXPECT_EQ(dialog._stack_()->currentIndex(), 0);
    EXPECT_TRUE(dialog._char_pool_keys_().empty());  // nothing read yet

    // An event on the gate page changes nothing.
    deliver(GachaEvent{1, 0, 1});
    // The event reports one added record, yet the session count stays at 0.
    EXPECT_EQ(dialog._sess_added_(), 0);
    EXPECT_TRUE(dialog._status_()->isHidden());
    EXPECT_TRUE(dialog._char_pool_keys_().empty());

    int runs = 0;
    // Takes the place of the modal dialog: the first run refuses, the second agrees.
    dialog._run_consent = [&](QWidget*) {
        ++runs;
        return runs == 1 ? int(QDialog::Rejected) : int(QDialog::Accepted);
    };
    dialog._gate_btn_()->click();
    EXPECT_EQ(dialog._stack_()->currentIndex(), 0);
    EXPECT_FALSE(load_gacha_consent());
    EXPECT_TRUE(uploads.empty());

    // Written after the window and the identity were built, so the name choice seen in the upload
    // must have been read when consent was given. The text holds no consent, so the stored one
    // comes from the click.
    base.write("settings.json", R"({"show_discord_name": true, "device_id": "dev-9"})");
    dialog._gate_btn_()->click();
    EXPECT_EQ(dialog._stack_()->currentIndex(), 1);
    EXPECT_TRUE(load_gacha_consent());
    EXPECT_EQ(dialog._char_pool_keys_(), (std::vector<std::string>{"cardpool_Star"}));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].records, 1u);
    EXPECT_EQ(uploads[0].identity.device_id, identity.device_id());
    EXPECT_TRUE(uploads[0].identity.show_discord_name);
}

// The gate and the consent call the upload anonymous: with a linked
// account's id or token in the identity (sent with the records) both say
// so, in the current locale.
TEST_F(GachaDialogTest, GateAndConsentSayWhenALinkedAccountGoesAlong) {
    make_core();
    const struct {
        const char* settings;
        bool linked;
    } cases[] = {
        {"{}", false},
        {R"({"discord_id": ""})", false},
        {R"({"discord_id": "4711"})", true},
        {R"({"analytics_token": "tok"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        base.write("settings.json", c.settings);
        // Built anew after the settings are written, so that it starts from this case's account.
        IdentityStore identity;
        GachaDialog dialog(*core, *bridge, &identity);
        const QString sentence = QString::fromStdString(t("consent_linked_account"));
        EXPECT_EQ(dialog._gate_desc_()->text().contains(sentence), c.linked);
        EXPECT_TRUE(dialog._gate_desc_()->text().startsWith(QString::fromStdString(t("gacha_gate_desc"))));
        bool said = false;
        bool seen = false;
        // The real consent dialog opens here and blocks the click below, so the look at it is
        // queued to run inside its event loop.
        QTimer::singleShot(0, [&] {
            if (auto* consent = qobject_cast<GachaConsentDialog*>(QApplication::activeModalWidget())) {
                seen = true;
                said = consent->_linked_account_() != nullptr && consent->_linked_account_()->text() == sentence;
                // Refusing keeps the window on the gate page, whose text is checked again in
                // another locale.
                consent->reject();
            }
        });
        dialog._gate_btn_()->click();
        // Without this, the cases with no linked account would pass even if the dialog had not
        // opened.
        EXPECT_TRUE(seen);
        EXPECT_EQ(said, c.linked);
        set_locale("en");
        EXPECT_EQ(dialog._gate_desc_()->text().contains(QString::fromStdString(t("consent_linked_account"))),
                  c.linked);
        // The locale outlives the window and would carry over into the next case.
        set_locale("zh_TW");
    }
}

TEST_F(GachaDialogTest, ConsentWithoutIdentityStartsNoUpload) {
    consent(false);
    make_core();
    GachaDialog dialog(*core, *bridge);
    // No identity was passed to the window, so accepting opens the history but leaves nothing to
    // upload under.
    dialog._run_consent = [](QWidget*) { return int(QDialog::Accepted); };
    dialog._open_consent();
    EXPECT_EQ(dialog._stack_()->currentIndex(), 1);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(GachaDialogTest, StoredConsentOpensFilledWithoutUpload) {
    consent(true);
    make_core();
    // Keys differing only in letter case stay separate pools, each with its own tab. Capitals come
    // before small letters by code point, so CARDPOOL_a leads and cardpool_B precedes cardpool_b.
    page({roll(1, "x", {"1001"}, "cardpool_b", test::T0), roll(1, "x", {"1002"}, "cardpool_B", test::T0 + 1),
          roll(1, "x", {"1002"}, "CARDPOOL_a", test::T0 + 2)});
    page({pull("fork_Kite", "ForkLottery_A", test::T0 + 10), pull("fork_Lance", "ForkLottery_B", test::T0 + 20),
          pull("fork_Lance", "ForkLottery_C", test::T0 + 10)});
    IdentityStore identity;
    test::LocaleScope locale("en");
    GachaDialog dialog(*core, *bridge, &identity);
    EXPECT_EQ(dialog._stack_()->currentIndex(), 1);
    EXPECT_TRUE(uploads.empty());
    // Character pools by code point, weapon pools newest first (ties in first-seen order).
    EXPECT_EQ(dialog._char_pool_keys_(), (std::vector<std::string>{"CARDPOOL_a", "cardpool_B", "cardpool_b"}));
    // B has the newest record at T0 + 20. A and C tie at T0 + 10, and A was stored first.
    EXPECT_EQ(dialog._weapon_pool_keys_(), (std::vector<std::string>{"ForkLottery_B", "ForkLottery_A", "ForkLottery_C"}));
    // ForkLottery_C has no catalogue name, so its tab shows the key itself.
    EXPECT_EQ(tab_texts(dialog._weapon_tabs_()), (std::vector<std::string>{"Pool B", "Pool A", "ForkLottery_C"}));
    // Every weapon page gets the totals over all weapon pools.
    auto* weapon_a = qobject_cast<_PoolTab*>(dialog._weapon_tabs_()->widget(1));
    ASSERT_NE(weapon_a, nullptr);
    const auto& groups = weapon_a->_table_()->_groups_();
    ASSERT_FALSE(groups.empty());
    // Pool A holds a single pull of its own, which would give 1/1. The three pulls over all weapon
    // pools make it 1/3.
    EXPECT_EQ(groups[0].summary, "Total 1  \u00b7  Rate 1/3 (33.3%)");
    // The category bar switches the stack.
    dialog._cat_bar_()->_buttons()[2]->click();
    EXPECT_EQ(dialog._cat_stack_()->currentWidget(), dialog._weapon_tabs_());
    dialog._cat_bar_()->_buttons()[1]->click();
    EXPECT_EQ(dialog._cat_stack_()->currentWidget(), dialog._char_tabs_());
}

TEST_F(GachaDialogTest, EventsRefreshKeepingSelectionAndCountTheStatusLine) {
    consent(true);
    make_core();
    page({roll(1, "x", {"1001"}, "cardpool_b", test::T0), roll(1, "x", {"1001"}, "cardpool_c", test::T0 + 1)});
    page({pull("fork_Kite", "ForkLottery_A", test::T0 + 10), pull("fork_Lance", "ForkLottery_B", test::T0 + 20)});
    test::LocaleScope locale("en");
    GachaDialog dialog(*core, *bridge);
    dialog._char_tabs_()->setCurrentIndex(1);  // cardpool_c
    dialog._weapon_tabs_()->setCurrentIndex(0);  // ForkLottery_B, the newest
    // Turns null when the page is deleted, which shows below that the tabs were rebuilt.
    QPointer<QWidget> old_char_page = dialog._char_tabs_()->widget(0);

    // A new character pool sorting first, and ForkLottery_A gets the newest record.
    GachaEvent first = page({roll(1, "x", {"1002"}, "cardpool_a", test::T0 + 30)});
    deliver(first);
    EXPECT_EQ(dialog._char_pool_keys_(), (std::vector<std::string>{"cardpool_a", "cardpool_b", "cardpool_c"}));
    // cardpool_a went in at the front and moved cardpool_c from 1 to 2, so the selection follows
    // the pool key and not the index.
    EXPECT_EQ(dialog._char_tabs_()->currentIndex(), 2);
    EXPECT_EQ(dialog._status_()->text().toStdString(), "1 new records saved \u00b7 0 duplicates skipped");
    // An event that added records shows the line in this colour; one that brought only duplicates
    // gets the other colour checked further down.
    EXPECT_TRUE(dialog._status_()->styleSheet().contains("#fcbe5c"));
    EXPECT_FALSE(dialog._status_()->isHidden());
    // The old pages are deleted later, through the event loop, and still exist until it is
    // flushed.
    test::flush_deletions();
    EXPECT_TRUE(old_char_page.isNull());

    QPointer<QWidget> kept_char_page = dialog._char_tabs_()->widget(0);
    GachaEvent second = page({pull("fork_Kite", "ForkLottery_A", test::T0 + 40)});
    deliver(second);
    EXPECT_EQ(dialog._weapon_pool_keys_(), (std::vector<std::string>{"ForkLottery_A", "ForkLottery_B"}));
    // A's record at T0 + 40 overtakes B's at T0 + 20, which moves B from 0 to 1.
    EXPECT_EQ(dialog._weapon_tabs_()->currentIndex(), 1);  // ForkLottery_B stays selected
    // The same page object is still there, so an event for weapon pools does not rebuild the
    // character tabs.
    EXPECT_EQ(dialog._char_tabs_()->widget(0), kept_char_page.data());  // untouched
    EXPECT_EQ(dialog._char_tabs_()->currentIndex(), 2);

    deliver(GachaEvent{0, 5, 9});
    // The line shows sums for the session: 1 + 1 + 0 added and 0 + 0 + 5 duplicates.
    EXPECT_EQ(dialog._status_()->text().toStdString(), "2 new records saved \u00b7 5 duplicates skipped");
    EXPECT_TRUE(dialog._status_()->styleSheet().contains("#8c8e96"));
    EXPECT_EQ(dialog._sess_added_(), 2);
    EXPECT_EQ(dialog._sess_dup_(), 5);
}

TEST_F(GachaDialogTest, LanguageComboAndLocaleChanges) {
    consent(true);
    make_core();
    page({pull("fork_Kite", "ForkLottery_A", test::T0)});
    test::LocaleScope locale("en");
    GachaDialog dialog(*core, *bridge);
    EXPECT_EQ(dialog._lang_combo_()->currentIndex(), 2);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Gacha History"));
    int changes = 0;
    LocaleChangeSubscription counter([&] { ++changes; });
    dialog._on_lang_changed(2);  // the locale in use: no change
    // 7 and -1 name no entry of the combo, and Qt itself reports -1 when nothing is selected.
    dialog._on_lang_changed(7);
    dialog._on_lang_changed(-1);
    EXPECT_EQ(changes, 0);

    set_locale("zh_TW");  // as the application menu would
    // Moving the combo to match the new locale must not set the locale again, which would count as
    // a second change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dialog._lang_combo_()->currentIndex(), 0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("抽卡紀錄"));
    EXPECT_EQ(tab_texts(dialog._weapon_tabs_()), (std::vector<std::string>{"甲池"}));
    EXPECT_EQ(dialog._cat_bar_()->_buttons()[0]->text(), QStringLiteral("全部"));

    // Goes through the combo's own signal, unlike the direct calls above.
    dialog._lang_combo_()->setCurrentIndex(2);  // the user picks English
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(get_locale(), "en");
    EXPECT_EQ(tab_texts(dialog._weapon_tabs_()), (std::vector<std::string>{"Pool A"}));
}

TEST_F(GachaDialogTest, GatePageFollowsTheLocaleMenuButtonWithoutMenu) {
    consent(false);
    make_core();
    test::LocaleScope locale("zh_CN");
    GachaDialog dialog(*core, *bridge);
    EXPECT_EQ(dialog._lang_combo_()->currentIndex(), 1);
    dialog._btn_menu_()->click();  // no application menu: nothing happens
    set_locale("en");
    EXPECT_EQ(dialog._gate_btn_()->text(), QStringLiteral("Read Consent && Enable"));  // shows "&" whole
    EXPECT_TRUE(dialog._char_pool_keys_().empty());  // the gate page refreshes no data
}

TEST_F(GachaDialogTest, NoEventOrLocaleChangeReachesAClosedWindow) {
    consent(true);
    make_core();
    test::LocaleScope locale("en");
    // Escape skips the close event, so ending the subscriptions there alone would miss the first
    // turn.
    for (const bool by_escape : {true, false}) {
        QPointer<GachaDialog> dialog = new GachaDialog(*core, *bridge);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        if (by_escape) {
            QTest::keyClick(dialog.data(), Qt::Key_Escape);  // done(): no close event
        } else {
            dialog->close();
        }
        // Deletion on close is deferred, so the window is gone only after the flush.
        test::flush_deletions();
        ASSERT_TRUE(dialog.isNull()) << by_escape;
        // A subscription left behind would now call into the deleted window.
        set_locale("zh_TW");
        set_locale("en");
        // Both turns share one store. The time differs by turn so that the second record is new
        // and not a duplicate of the first.
        deliver(page({roll(1, "x", {"1001"}, "cardpool_Z", test::T0 + (by_escape ? 1 : 2))}));
    }
}

}  // namespace
}  // namespace vyx
