// The hotkey dialog in every locale: row labels, the longest combination and
// the recording prompt read whole, and the dialog keeps its size while rows
// record and change.
#include "gui_qt/menu/hotkey_dialog.h"

#include "engine/settings/i18n.h"
#include "menu_fixture.h"
#include "support/control_text_check.h"
#include "support/each_locale.h"
#include "support/text_layout_check.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyx {
namespace {

TEST(HotkeyDialogLayout, EveryTextReadsWholeAndTheSizeHoldsInEveryLocale) {
    test::in_each_locale([&](const std::string&) {
        test::LocaleGuard guard;
        test::TempBaseDir base;
        HotkeyDialog dialog;
        const QSize size = dialog.size();
        // The sizes it was drawn for are the least it takes.
        EXPECT_GE(size.width(), 420);
        EXPECT_GE(size.height(), 260);
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_THAT(test::lone_shortcut_markers(dialog), ::testing::IsEmpty());
        EXPECT_THAT(test::layout_problems(dialog, size), ::testing::IsEmpty());

        // The longest combination a row can hold, and the prompt of a row
        // that records.
        dialog._start_recording("overlay");
        QKeyEvent longest(QEvent::KeyPress, Qt::Key_Backspace, Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::sendEvent(&dialog, &longest);
        ASSERT_EQ(dialog.key_label("overlay")->text(), "ALT+CTRL+SHIFT+BACKSPACE");
        dialog._start_recording("main");
        ASSERT_EQ(dialog.key_label("main")->text(), QString::fromStdString(t("hotkey_recording")));
        EXPECT_THAT(test::layout_problems(dialog, size), ::testing::IsEmpty());
        EXPECT_EQ(dialog.size(), size);
    });
}

}  // namespace
}  // namespace vyx
