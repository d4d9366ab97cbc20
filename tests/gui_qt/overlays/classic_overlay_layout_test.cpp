// The classic panel's rows with wide figures, in both sizes and in each
// locale: damage, share and DPS keep apart from one another and from the
// names. Painted through the layout check.
#include "gui_qt/overlays/classic_overlay.h"

#include "engine/settings/i18n.h"
#include "overlay_fixture.h"
#include "support/each_locale.h"
#include "support/text_layout_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyx {
namespace {

using C = ClassicOverlayAccess;
using ::testing::IsEmpty;

class ClassicLayoutTest : public test::ClassicTest {
protected:
    void TearDown() override { set_locale("zh_TW"); }
};

TEST_F(ClassicLayoutTest, WideFiguresKeepTheirColumnsApart) {
    struct Case {
        const char* name;
        double damage;
        double share;
        double dps;
    };
    const Case cases[] = {
        {"an eight-digit DPS", 842150000.0, 51.3, 10026839.0},
        {"a share beside an eight-digit DPS", 2032000000.0, 37.8, 33867337.0},
        {"the share of a whole fight", 842150000.0, 100.0, 10026839.0},
        {"nine-digit DPS, damage past a billion", 98765432100.0, 99.9, 123456789.0},
        {"small figures", 999.0, 0.4, 12.0},
    };
    test::in_each_locale([&](const std::string&) {
        for (const char* size : {"normal", "mini"}) {
            classic.set_size(size);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(size) + " " + c.name);
                C::set_rows(classic, {{test::YUNXIAO.name, c.damage, c.share, c.dps},
                                      {test::LYNN.name, c.damage / 3, c.share / 3, c.dps / 3}});
                classic.resize(C::panel_w(classic), classic._calc_height(2));
                EXPECT_THAT(test::layout_problems(classic, classic.size()), IsEmpty());
            }
        }
    });
}

}  // namespace
}  // namespace vyx
