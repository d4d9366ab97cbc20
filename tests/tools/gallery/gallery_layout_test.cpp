// Every gallery entry, in every locale, through the layout check: each
// window the gallery shows, filled with its fixture's names and values,
// reads whole and keeps its size once shown.
#include "tools/gallery/gallery.h"

#include "support/each_locale.h"
#include "support/text_layout_check.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vyx::gallery {
namespace {

TEST(GalleryLayout, EveryEntryReadsWholeInEveryLocale) {
    test::in_each_locale([](const std::string& locale) {
        for (const Entry& entry : entries()) {
            // An English entry shows its texts in English whatever the locale.
            if (entry.name.ends_with("_en") && locale != "en") continue;
            SCOPED_TRACE(entry.name);
            std::unique_ptr<QWidget> widget = entry.make();
            widget->setAttribute(Qt::WA_DontShowOnScreen);
            widget->show();
            QCoreApplication::processEvents();
            // The card draws its metallic figures as outlines.
            const test::LayoutOptions options{.shapes_are_text = entry.name.starts_with("overlay_card")};
            EXPECT_THAT(test::layout_problems(*widget, widget->size(), options), ::testing::IsEmpty());
            widget->hide();
        }
    });
}

}  // namespace
}  // namespace vyx::gallery
