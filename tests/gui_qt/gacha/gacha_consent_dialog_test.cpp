// The consent dialog: the agree box gates the accept button, the label
// toggles the box, reading the terms changes nothing, every other way out
// rejects, and the dialog stores nothing itself.
#include "gui_qt/gacha/gacha_consent_dialog.h"

#include "gacha_fixture.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/online/upload_consent_dialog.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

namespace vyx {
namespace {

TEST(GachaConsentDialog, AgreeBoxGatesAcceptAndLabelToggles) {
    // A base directory of its own keeps the settings of other tests, and any consent in them, away
    // from the dialog.
    test::TempBaseDir base;
    GachaConsentDialog dialog;
    EXPECT_FALSE(dialog._agree_check_()->isChecked());
    EXPECT_FALSE(dialog._btn_ok_()->isEnabled());
    dialog._agree_check_()->setChecked(true);
    EXPECT_TRUE(dialog._btn_ok_()->isEnabled());
    // Clearing the box has to disable the button again, or consent could be accepted after being
    // withdrawn.
    dialog._agree_check_()->setChecked(false);
    EXPECT_FALSE(dialog._btn_ok_()->isEnabled());
    // The label is a widget apart from the box, so its click has to reach the box and, through it,
    // the button.
    QTest::mouseClick(dialog._agree_label_(), Qt::LeftButton);
    EXPECT_TRUE(dialog._agree_check_()->isChecked());
    EXPECT_TRUE(dialog._btn_ok_()->isEnabled());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.isModal());
}

TEST(GachaConsentDialog, TermsLeaveTheBoxAndTheDialogAlone) {
    test::TempBaseDir base;
    GachaConsentDialog dialog;
    dialog.show();
    bool saw_terms = false;
    // The click on the read button does not return while the terms are open. The check is
    // therefore queued first and runs inside the event loop of the terms dialog.
    QTimer::singleShot(0, [&] {
        auto* terms = qobject_cast<ConsentTextDialog*>(QApplication::activeModalWidget());
        if (terms != nullptr) {
            saw_terms = true;
            EXPECT_EQ(terms->size(), QSize(560, 640));
            EXPECT_FALSE(terms->_text_browser()->toPlainText().isEmpty());
            // Closes the terms so that the click below returns. Accepting them is the stricter
            // case, as it must not count as agreeing.
            terms->accept();
        }
    });
    dialog._btn_read_()->click();
    EXPECT_TRUE(saw_terms);
    EXPECT_FALSE(dialog._agree_check_()->isChecked());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(load_gacha_consent());
}

TEST(GachaConsentDialog, EveryWayOutButAcceptRejects) {
    test::TempBaseDir base;
    const struct {
        const char* name;
        std::function<void(GachaConsentDialog&)> act;
        int result;
    } cases[] = {
        {"cancel", [](GachaConsentDialog& d) { d._btn_cancel_()->click(); }, QDialog::Rejected},
        {"escape", [](GachaConsentDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
        {"title bar close", [](GachaConsentDialog& d) { d.close(); }, QDialog::Rejected},
        {"accept",
         [](GachaConsentDialog& d) {
             // The button is disabled until the box is checked, and click() does nothing on a
             // disabled button, so exec() would not return.
             d._agree_check_()->setChecked(true);
             d._btn_ok_()->click();
         },
         QDialog::Accepted},
    };
    for (const auto& c : cases) {
        GachaConsentDialog dialog;
        int result = -1;
        // exec() blocks, so the action is queued beforehand and runs once the dialog's own event
        // loop has started.
        QTimer::singleShot(0, [&] { c.act(dialog); });
        result = dialog.exec();
        EXPECT_EQ(result, c.result) << c.name;
        // The cases share one base directory, so consent stored by any of them would show here.
        EXPECT_FALSE(load_gacha_consent()) << c.name;  // storing is the caller's step
    }
}

}  // namespace
}  // namespace vyx
