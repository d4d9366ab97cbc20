// The gacha window's and the consent dialog's control texts show an "&" of
// the translation table as itself ("Read Consent & Enable") in every locale.
#include "gui_qt/gacha/gacha_consent_dialog.h"
#include "gui_qt/gacha/gacha_dialog.h"

#include "engine/settings/i18n.h"
#include "engine/core/vyx_core.h"
#include "engine/bridge/vyx_bridge.h"
#include "gacha_fixture.h"
#include "support/control_text_check.h"
#include "support/each_locale.h"
#include "support/test_support.h"
#include "support/text_layout_check.h"

#include <QStackedWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyx {
namespace {

// Whether the window paints text exactly as one of its texts.
bool paints(QWidget& window, const QString& text) {
    for (const test::DrawnMark& mark : test::collect_texts(window)) {
        if (mark.text == text) return true;
    }
    return false;
}

TEST(GachaControlTexts, GateAndConsentButtonsShowTheirAmpersandInEveryLocale) {
    test::TempBaseDir base;
    base.write("settings.json", "{}");  // no consent yet: the gate page
    VyxCore core;
    VyxBridge bridge(core);
    test::in_each_locale([&](const std::string&) {
        GachaDialog window(core, bridge);
        window.resize(window.minimumSize().expandedTo(QSize(900, 640)));
        ASSERT_EQ(window._stack_()->currentIndex(), 0);
        EXPECT_THAT(test::lone_shortcut_markers(window), ::testing::IsEmpty());
        EXPECT_TRUE(paints(window, QString::fromStdString(t("gacha_gate_btn"))));

        GachaConsentDialog consent;
        EXPECT_THAT(test::lone_shortcut_markers(consent), ::testing::IsEmpty());
        EXPECT_TRUE(paints(consent, QString::fromStdString(t("gacha_consent_btn_ok"))));
    });
    // A locale switch on the open window relabels through the same rule.
    test::LocaleScope chinese("zh_TW");
    GachaDialog window(core, bridge);
    set_locale("en");
    EXPECT_TRUE(paints(window, "Read Consent & Enable"));
    EXPECT_THAT(test::lone_shortcut_markers(window), ::testing::IsEmpty());
}

}  // namespace
}  // namespace vyx
