// The card's value rows with wide values: no value runs under the next
// column's icon or into the next value. The figures are locale-free. Painted
// through the layout check, the metallic figures as their glyph outlines.
#include "gui_qt/overlays/vyx_overlay.h"

#include "overlay_fixture.h"
#include "support/text_layout_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyx {
namespace {

using A = VyxOverlayAccess;
using ::testing::IsEmpty;

// Adds nothing to CardTest; the class gives these tests a suite name of their own.
class CardLayoutTest : public test::CardTest {};

TEST_F(CardLayoutTest, WideValuesKeepTheirColumnsApart) {
    struct Case {
        const char* name;
        int64_t hits;
        double damage;
        std::optional<double> ect;
        double hps;
        double dps;
    };
    const Case cases[] = {
        {"the long fight, a clear time past the hour", 48992, 354856177, 3600, 27.2, 197146},
        {"minutes of two digits", 48992, 354856177, 754, 27.2, 197146},
        {"hits per second that touch the next icon", 48992, 354856177, 754, 90.0, 197146},
        {"hits per second above 100", 48992, 354856177, 754, 123.4, 197146},
        {"12-digit figures", 999999999999, 999999999999, 3599, 9999.9, 999999999999},
        {"no clear time", 12, 1234, std::nullopt, 0.5, 41},
    };
    // The hit supplies a current character. It also starts the opening and the shake, so both are
    // overwritten to judge the layout of an open card at rest.
    world.hit(test::YUNXIAO, 0.0);
    A::state(card) = VyxOverlay::STATE_COMBAT;
    A::dmg_shake_t(card) = 0.0;
    card.resize(476, 146);
    for (const Case& c : cases) {
        A::char_hits(card) = c.hits;
        A::char_damage(card) = c.damage;
        A::ect(card) = c.ect;
        A::hps(card) = c.hps;
        A::dps(card) = c.dps;
        // The figures are written past the usual update, so the fit has to be asked for by hand
        // once all of them are set.
        A::fit_values(card);
        EXPECT_THAT(test::layout_problems(card, card.size(), {.shapes_are_text = true}), IsEmpty()) << c.name;
    }
}

// The clear time runs through texts of different widths: a dash, 0:05, 9:54, 10:27, 59:59 and
// >60:00. The texts of the two rates must come out the same beside each of them, or the figures
// would change their form during a fight merely because the clock gained or lost a digit.
TEST_F(CardLayoutTest, TheRatesKeepTheirFormWhileTheClockRunsDown) {
    struct Case {
        const char* name;
        double hps;
        double dps;
    };
    // Each near where the clock's width decided the DPS's form.
    const Case cases[] = {
        {"a seven-digit DPS", 27.2, 3338441},
        {"a six-digit DPS beside wide hits per second", 1234.5, 333844},
        {"a short DPS", 2.5, 41},
    };
    card.resize(476, 146);
    for (const Case& c : cases) {
        A::hps(card) = c.hps;
        A::dps(card) = c.dps;
        std::vector<std::pair<std::string, std::string>> forms;
        for (const std::optional<double> ect : {std::optional<double>(), std::optional<double>(5.0),
                                                 std::optional<double>(594.0), std::optional<double>(627.0),
                                                 std::optional<double>(3599.0), std::optional<double>(3600.0)}) {
            A::ect(card) = ect;
            A::fit_values(card);
            forms.emplace_back(A::hps_text(card).toStdString(), A::dps_text(card).toStdString());
        }
        // The reference is the first pair, fitted without a clear time; comparing with it covers
        // all the clock widths without fixing which form is chosen.
        for (const auto& form : forms) {
            EXPECT_EQ(form, forms.front()) << c.name;
        }
    }
}

}  // namespace
}  // namespace vyx
