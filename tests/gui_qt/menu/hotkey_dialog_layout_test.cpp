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

#include <QCoreApplication>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyx {
namespace {

// A fresh dialog in each locale, in a base folder of its own.
void in_every_locale(const std::function<void(HotkeyDialog&)>& check) {
    test::in_each_locale([&](const std::string&) {
        test::TempBaseDir base;
        HotkeyDialog dialog;
        check(dialog);
    });
}

TEST(HotkeyDialogLayout, EveryTextReadsWholeAndTheSizeHoldsInEveryLocale) {
    in_every_locale([](HotkeyDialog& dialog) {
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

// The refusal of a taken combination shows under the rows in room kept for
// it: no row, key or button moves or shrinks, and the refusal reads whole.
TEST(HotkeyDialogLayout, TheRefusalTakesNoRoomFromTheRows) {
    in_every_locale([](HotkeyDialog& dialog) {
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        QCoreApplication::processEvents();
        const QSize size = dialog.size();
        std::vector<std::pair<QWidget*, QRect>> at_rest;
        for (QWidget* child : dialog.findChildren<QWidget*>()) {
            if (child != dialog.message_label() && child->isVisible()) at_rest.emplace_back(child, child->geometry());
        }
        ASSERT_GE(at_rest.size(), 14u);  // three rows of four, two buttons, the heading and the hint

        dialog._start_recording("main");
        QKeyEvent taken(QEvent::KeyPress, Qt::Key_D, Qt::AltModifier);  // the card's combination
        dialog._handle_key(&taken);
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog.message_label()->isVisible());
        EXPECT_EQ(dialog.size(), size);
        for (const auto& [child, geometry] : at_rest) {
            EXPECT_EQ(child->geometry(), geometry) << child->metaObject()->className() << " "
                                                   << child->property("text").toString().toStdString();
        }
        const QRect message = dialog.message_label()->geometry();
        EXPECT_GE(message.height(), dialog.message_label()->heightForWidth(message.width()));
        EXPECT_THAT(test::layout_problems(dialog, size), ::testing::IsEmpty());
        dialog.hide();
    });
}

}  // namespace
}  // namespace vyx
