// The header bar: pill texts, the status dot, the breathing tick, the row
// of controls, the language box, the compare style, the menu popup and the
// about dialog.
#include "gui_qt/main_window/header_bar.h"

#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/theme/theme.h"
#include "main_window_fixture.h"
#include "support/desktop_opener.h"
#include "support/each_locale.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Drives a real header bar through its setters, clicks and locale switches, and checks what comes
// out as texts, pixels, geometry, signals and stored settings. Numbers enter through update_stats
// and are read back either in full or as the possibly shortened forms painted at the current
// width. Width is the link between pills and controls: the pills give way so that the row of
// controls keeps its place. The locale and the settings file are shared by the whole process, so
// tests that change them use the fixture, which puts both back. A locale switch reaches the header
// through refresh_locale, which tests call directly or from a change callback.
std::vector<QString> pills(const HeaderBar& header) {
    std::vector<QString> texts;
    for (const auto& [value, label] : header.pill_texts()) texts.push_back(value + QLatin1Char(' ') + label);
    return texts;
}

// Every locale test leaves the default locale behind.
class HeaderLocaleTest : public ::testing::Test {
protected:
    // The file is removed last, so nothing that the switch back to the default locale may store is
    // left for the next test. Removing a file that does not exist is no error here.
    void TearDown() override {
        set_locale("zh_TW");
        std::filesystem::remove(settings_path());
    }
};

TEST(HeaderBarPills, StartAtZero) {
    HeaderBar header;
    EXPECT_EQ(header.height(), 36);
    EXPECT_EQ(pills(header), (std::vector<QString>{"0 hit", "0 dmg", "0 /s", "0.0 hps"}));
    EXPECT_FALSE(header.sniffer_active());
}

TEST(HeaderBarPills, ValueTexts) {
    struct Case {
        int64_t hits;
        double total;
        double dps;
        double hps;
        std::vector<QString> expected;
    };
    // Damage and rate are rounded to whole numbers, hps to one decimal, so 1234567.6 becomes
    // 1234568 and 1234.56 becomes 1234.6. The full texts have no thousands separators.
    const Case cases[] = {
        {12, 123.5, 2.5, 0.25, {"12 hit", "124 dmg", "2 /s", "0.2 hps"}},  // halves to even
        {3, 2.5, 3.5, 0.35, {"3 hit", "2 dmg", "4 /s", "0.3 hps"}},       // 0.35 lies below the tie
        {1234567, 98765432.4, 1234567.6, 1234.56, {"1234567 hit", "98765432 dmg", "1234568 /s", "1234.6 hps"}},
    };
    // One header serves all the cases, so each update must fully replace the values before it.
    HeaderBar header;
    for (const Case& c : cases) {
        header.update_stats(c.hits, c.total, c.dps, c.hps);
        EXPECT_EQ(pills(header), c.expected);
    }
}

TEST(HeaderBarPills, ThreeValuesResetHpsToZero) {
    HeaderBar header;
    header.update_stats(5, 50.0, 5.0, 2.5);
    // The fourth value is left out. It must count as zero rather than keep the 2.5 from the call
    // before.
    header.update_stats(0, 0.0, 0.0);
    EXPECT_EQ(header.hps(), 0.0);
    EXPECT_EQ(pills(header), (std::vector<QString>{"0 hit", "0 dmg", "0 /s", "0.0 hps"}));
}

// Where the full values fit (a wide header).
TEST(HeaderBarPills, LongNumbersWidenThePillsButNothingMovesAside) {
    HeaderBar header;
    header.resize(1400, 36);
    // grab renders the widget without showing it, so both pictures come from the same size and
    // differ only by the numbers.
    const QImage narrow = header.grab().toImage();
    header.update_stats(123456789, 123456789012.0, 0.0, 0.0);
    const QImage wide = header.grab().toImage();
    // The third pill starts further right once the first two hold long numbers.
    auto first_fill_after = [](const QImage& image, int from) {
        for (int x = from; x < image.width(); ++x) {
            if (image.pixelColor(x, 12) != image.pixelColor(from - 1, 12)) return x;
        }
        return -1;
    };
    EXPECT_GT(first_fill_after(wide, 120), first_fill_after(narrow, 120));
}

// Where the last pill ends, measured the way the pills are painted: from
// x 24, each "value label" advance plus 12, 6 px apart.
int painted_pills_end(const HeaderBar& header) {
    // Must be the font the pills are painted with, or the sum drifts from the picture; the default
    // font stands in when the theme's font is not set.
    const QFontMetrics metrics(FONT_NUM_SM.value_or(QFont()));
    int x = 24;
    // Takes the shown texts, not the full ones, because shortened pills take less room.
    for (const auto& [value, label] : header.shown_pill_texts()) {
        x += metrics.horizontalAdvance(value + QLatin1Char(' ') + label) + 12 + 6;
    }
    // The loop adds a gap after every pill, so the last one is taken off again. Advances of 40 and
    // 50 give 24 + 58 + 68 = 150, and the last pill ends at 144.
    return x - 6;
}

// At the narrowest width the header allows, in every locale and with any
// numbers, the first control starts right of the last pill and the controls
// neither overlap nor leave the header.
TEST_F(HeaderLocaleTest, ControlsNeverCoverThePills) {
    HeaderBar header;
    // Shown because a hidden widget puts off its resize events, and the positions read below
    // depend on them.
    header.show();
    // The last row has the largest int64_t as its hit count, the longest text that field can
    // produce.
    const struct {
        int64_t hits;
        double total;
        double dps;
        double hps;
    } numbers[] = {
        {0, 0.0, 0.0, 0.0},
        {123456, 98765432.0, 1234567.0, 88.8},
        {9223372036854775807, 1e15, 1e12, 1e6},
    };
    test::in_each_locale([&](const std::string& locale) {
        // Labels change width with the language, so they are refreshed before anything is
        // measured.
        header.refresh_locale();
        for (const auto& n : numbers) {
            header.update_stats(n.hits, n.total, n.dps, n.hps);
            // Events are handled before and after the resize: first whatever the new texts and
            // numbers have queued, then the layout at the clamped width.
            QApplication::processEvents();
            header.resize(1, HeaderBar::kHeight);  // clamped to the minimum
            QApplication::processEvents();
            const std::string where = std::string(locale) + " " + std::to_string(n.hits);
            const int pills_end = painted_pills_end(header);
            // Compares the header's own figure with the independent sum above; the checks that
            // follow rest on it.
            EXPECT_EQ(header.pills_end(), pills_end) << where;
            EXPECT_EQ(header.width(), header.minimumSizeHint().width()) << where;
            const std::vector<QWidget*> controls = {header.btn_reset(),  header.btn_compare(), header.btn_about(),
                                                    header.lang_combo(), header.btn_discord(), header.btn_menu()};
            // The first control keeps the gap the pills keep between themselves.
            EXPECT_GE(controls[0]->x(), pills_end + 6) << where;
            // Walks the row from left to right, with left as the last pixel column already taken.
            // A QRect's right() is x + width - 1, so a control at 100 that is 20 wide ends at 119,
            // and a neighbour at 120 just passes.
            int left = pills_end;
            for (QWidget* control : controls) {
                EXPECT_GT(control->x(), left) << where << " " << control->metaObject()->className();
                left = control->geometry().right();
            }
            // The 8 px are the layout's right margin.
            EXPECT_LE(left, header.width() - 8) << where;
        }
    });
}

// The header reserves the pills' widest compact values: no number ever
// makes it ask for more room.
TEST(HeaderBarLayout, MinimumWidthIgnoresTheNumbers) {
    HeaderBar header;
    // Attached before the first update, so a signal from either call is counted.
    QSignalSpy changed(&header, &HeaderBar::minimum_width_changed);
    const int before = header.minimumSizeHint().width();
    header.update_stats(123456789, 123456789012.0, 1234567.0, 12.5);
    header.update_stats(9223372036854775807, 1e15, 1e12, 1e6);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(header.minimumSizeHint().width(), before);
}

// Full values where they fit before the controls; else the pills that save
// the most go compact, the full values in the pills' tool tip.
TEST_F(HeaderLocaleTest, PillsGoCompactWhereTheFullValuesDoNotFit) {
    HeaderBar header;
    header.show();
    header.update_stats(48992, 354856177.0, 197146.0, 27.2);
    // The full texts do not depend on the width, which makes them the yardstick for what is shown
    // in both the wide and the narrow state.
    const auto full = header.pill_texts();
    header.resize(1400, HeaderBar::kHeight);
    QApplication::processEvents();
    EXPECT_EQ(header.shown_pill_texts(), full);
    test::in_each_locale([&](const std::string& locale) {
        header.refresh_locale();
        header.resize(1, HeaderBar::kHeight);  // clamped to the minimum
        QApplication::processEvents();
        const auto shown = header.shown_pill_texts();
        // At the minimum width at least one pill has to be shortened in each locale; otherwise the
        // checks below would prove nothing about the compact forms.
        EXPECT_NE(shown, header.pill_texts()) << locale;
        EXPECT_LE(header.pills_end() + 6, header.btn_reset()->x()) << locale;
        // Each value whole, compact or shortest.
        const std::vector<QString> forms[] = {{"48992", "49.0K", "49K"},
                                              {"354856177", "354.86M", "355M"},
                                              {"197146", "197.1K", "197K"},
                                              {"27.2"}};
        // Which form a pill takes depends on the room the locale's labels leave, so each listed
        // form is accepted. The hps value has a single form and must stay as it is.
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_NE(std::find(forms[i].begin(), forms[i].end(), shown[i].first), forms[i].end())
                << locale << " " << shown[i].first.toStdString();
        }
        // The damage pill saves the most: shortened first.
        EXPECT_NE(shown[1].first, QStringLiteral("354856177")) << locale;
        // The help event is sent straight to the header, with no mouse or hover delay involved.
        // The point lies just right of x 24, where the first pill begins, yet the tip must contain
        // the damage value, so it covers more than the pill under the pointer.
        QHelpEvent help(QEvent::ToolTip, QPoint(30, 18), header.mapToGlobal(QPoint(30, 18)));
        QApplication::sendEvent(&header, &help);
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("354856177"))) << QToolTip::text().toStdString();
        QToolTip::hideText();
    });
}

// The dot's centre pixel: red while capture is not monitoring, green while it is.
TEST(HeaderBarDot, ColourFollowsCaptureState) {
    HeaderBar header;
    header.resize(400, 36);
    // Channels are compared with a margin of 40 instead of an exact colour, so the dot's shade may
    // vary as long as its hue is clear.
    const QColor red = header.grab().toImage().pixelColor(12, 18);
    EXPECT_GT(red.red(), red.green() + 40);
    header.set_sniffer_active(true);
    const QColor green = header.grab().toImage().pixelColor(12, 18);
    EXPECT_GT(green.green(), green.red() + 40);
}

TEST(HeaderBarTick, AdvancesAndWrapsPast200Pi) {
    HeaderBar header;
    // One tick comes before the loop, because the phase starts at 0.0 and the loop's condition
    // would end it at once.
    header.tick();
    EXPECT_DOUBLE_EQ(header.anim_phase(), 0.05);
    double before = header.anim_phase();
    int ticks = 1;
    // 200 pi is about 628.32, so at 0.05 a step the wrap comes near tick 12567; the limit of 20000
    // only keeps a phase that never wraps from looping forever.
    while (header.anim_phase() != 0.0 && ticks < 20000) {
        before = header.anim_phase();
        header.tick();
        ++ticks;
    }
    // The tick that passes 200 pi lands on 0.0 itself.
    EXPECT_EQ(header.anim_phase(), 0.0);
    // The last phase before the wrap must still be within the limit and one more step must exceed
    // it. This pins the wrap to the right tick: 628.30 is kept, 628.35 becomes 0.0.
    EXPECT_LE(before, 200 * std::numbers::pi);
    EXPECT_GT(before + 0.05, 200 * std::numbers::pi);
}

TEST(HeaderBarControls, RowAtTheRightInOrder) {
    HeaderBar header;
    auto* layout = qobject_cast<QHBoxLayout*>(header.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 8, 0));
    EXPECT_EQ(layout->spacing(), 6);
    // One spacer and six controls. The spacer comes first and pushes the controls to the right
    // edge, which is why control i is found at item i + 1 below.
    ASSERT_EQ(layout->count(), 7);
    EXPECT_NE(layout->itemAt(0)->spacerItem(), nullptr);
    const std::vector<QWidget*> controls = {header.btn_reset(),   header.btn_compare(), header.btn_about(),
                                            header.lang_combo(),  header.btn_discord(), header.btn_menu()};
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(layout->itemAt(static_cast<int>(i) + 1)->widget(), controls[i]) << i;
        EXPECT_EQ(controls[i]->cursor().shape(), Qt::PointingHandCursor) << i;
        EXPECT_EQ(controls[i]->maximumHeight(), 20) << i;
        EXPECT_TRUE(controls[i]->toolTip().isEmpty()) << i;
    }
    EXPECT_EQ(header.btn_reset()->text(), QString::fromStdString(t("header_reset")));
    EXPECT_EQ(header.btn_compare()->text(), QString::fromStdString(t("header_compare")));
    EXPECT_EQ(header.btn_about()->size(), QSize(20, 20));
    EXPECT_EQ(header.btn_menu()->size(), QSize(22, 20));
    EXPECT_EQ(header.btn_menu()->text(), QStringLiteral("⋮"));
    EXPECT_EQ(header.btn_discord()->iconSize(), QSize(80, 16));
    EXPECT_EQ(header.btn_about()->iconSize(), QSize(14, 14));
}

TEST(HeaderBarControls, ResetAndCompareEmitTheirSignals) {
    HeaderBar header;
    QSignalSpy reset(&header, &HeaderBar::reset_clicked);
    QSignalSpy compare(&header, &HeaderBar::compare_clicked);
    header.btn_reset()->click();
    // Two presses must give two signals; the mode itself is set separately through
    // set_compare_mode.
    header.btn_compare()->click();
    header.btn_compare()->click();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(compare.count(), 2);
}

TEST(HeaderBarControls, CompareStyleFollowsTheMode) {
    HeaderBar header;
    EXPECT_EQ(header.btn_compare()->styleSheet(), header.btn_reset()->styleSheet());
    header.set_compare_mode(true);
    // Setting the same mode again must not pile up: a single false afterwards brings back the
    // style shared with the reset button.
    header.set_compare_mode(true);
    EXPECT_TRUE(header.compare_mode());
    EXPECT_EQ(header.btn_compare()->styleSheet(), HeaderBar::compare_active_style());
    EXPECT_TRUE(HeaderBar::compare_active_style().contains("#fcbe5c"));
    EXPECT_TRUE(HeaderBar::compare_active_style().contains("rgba(252,190,92,15)"));
    header.set_compare_mode(false);
    EXPECT_EQ(header.btn_compare()->styleSheet(), header.btn_reset()->styleSheet());
    EXPECT_TRUE(HeaderBar::bordered_style().contains("#3c3e46"));
}

TEST(HeaderBarControls, MenuButtonPopsTheMenuBelowItself) {
    HeaderBar header;
    header.resize(700, 36);
    header.show();
    // Without a menu the press must do nothing, so no popup may be open afterwards.
    header.btn_menu()->click();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // The menu lives in the test and is declared after the header, so it is destroyed before the
    // header is.
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    header.set_menu(&menu);
    // The click returns while the menu is still open, so the button must pop it up without
    // blocking; otherwise the next checks would not be reached.
    header.btn_menu()->click();
    EXPECT_TRUE(menu.isVisible());
    // The button's lower left corner in screen coordinates, since a popup's position is global.
    const QPoint anchor = header.btn_menu()->mapToGlobal(QPoint(0, header.btn_menu()->height()));
    EXPECT_EQ(menu.pos(), anchor);
    menu.hide();
}

TEST(HeaderBarControls, CommunityButtonOpensTheLink) {
    // The recording opener has to be in place before the press, so that the press reaches it
    // rather than a real browser.
    test::OpenerOnPath opener(test::OpenerOnPath::Kind::records);
    HeaderBar header;
    header.btn_discord()->click();
    // The opener's record may appear only after click() has returned, so the test waits up to 5 s
    // and goes on as soon as one call is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.calls().size() == 1; }, 5000));
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{DISCORD_URL()}}));
}

TEST(HeaderBarAbout, OneDialogShownAgainOnEveryPress) {
    QWidget window;
    // The window becomes the header's parent and deletes it, so the header must be on the heap and
    // is never deleted here.
    auto* header = new HeaderBar();
    header->setParent(&window);
    header->btn_about()->click();
    // A QPointer turns null when its object is deleted, so the checks after the hundred presses
    // also notice a dialog that was destroyed and built anew.
    QPointer<QDialog> first = header->about_dialog();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_EQ(first->windowTitle(), QString::fromStdString(t("about_title")));
    EXPECT_EQ(first->size(), QSize(320, 220));
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);

    // The labels and the close button are found by object name, so these names have to stay in
    // step with the dialog.
    auto* title = first->findChild<QLabel*>("about_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Vyx DPS Dizer  v5.10"));
    auto* description = first->findChild<QLabel*>("about_desc");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text(), QString::fromStdString(t("about_desc")));
    auto* community = first->findChild<QLabel*>("about_discord");
    ASSERT_NE(community, nullptr);
    EXPECT_TRUE(community->openExternalLinks());
    const QString url = QString::fromStdString(DISCORD_URL());
    EXPECT_TRUE(community->text().contains("href=\"" + url + "\""));
    // The shown text is the link without its scheme.
    const QString shown = url.mid(url.lastIndexOf("//") + 2);
    EXPECT_TRUE(community->text().contains(">" + shown + "</a>"));

    auto* close = first->findChild<QPushButton*>("about_close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QString::fromStdString(t("about_close")));
    close->click();
    EXPECT_FALSE(first->isVisible());
    // Closing by the button counts as accepting the dialog, not as rejecting it.
    EXPECT_EQ(first->result(), QDialog::Accepted);

    // A hundred presses, shown or closed in between: still the one dialog.
    for (int press = 0; press < 100; ++press) {
        header->btn_about()->click();
        // Even presses are closed again and odd ones stay open, so the next press meets both a
        // hidden and a visible dialog. The last press is 99, which is odd, so the dialog ends up
        // visible.
        if (press % 2 == 0) first->findChild<QPushButton*>("about_close")->click();
    }
    EXPECT_EQ(header->about_dialog(), first.data());
    EXPECT_TRUE(first->isVisible());
    // The search goes through the whole tree below the window, so a second dialog parented to the
    // header would be counted too.
    EXPECT_EQ(window.findChildren<QDialog*>().size(), 1);
}

TEST_F(HeaderLocaleTest, AboutDialogShownAgainSpeaksTheCurrentLocale) {
    QWidget window;
    auto* header = new HeaderBar();
    header->setParent(&window);
    header->btn_about()->click();
    QDialog* dialog = header->about_dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>("about_close")->click();
    // The locale changes while the dialog is closed and nobody refreshes the header; the next
    // press alone must bring the texts up to date.
    set_locale("en");
    header->btn_about()->click();
    EXPECT_EQ(header->about_dialog(), dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("About Vyx DPS Dizer"));
    EXPECT_EQ(dialog->findChild<QPushButton*>("about_close")->text(), QStringLiteral("Close"));
    EXPECT_TRUE(dialog->findChild<QLabel*>("about_discord")->text().startsWith("Discord Community:  <a "));
    // An open dialog follows a locale switch at once.
    set_locale("zh_TW");
    // The header passes the refresh on to its dialog, which changes its texts without being
    // closed.
    header->refresh_locale();
    EXPECT_EQ(dialog->findChild<QPushButton*>("about_close")->text(), QStringLiteral("關閉"));
}

TEST_F(HeaderLocaleTest, StoredLocaleSelectsItsRowWithoutCallbacks) {
    update_setting("locale", "zh_CN");
    // Loads the stored choice and has to run before the header is built, because the box picks its
    // row during construction.
    init_locale();
    int callbacks = 0;
    // Subscribed after the locale is loaded but before the header exists, so only a switch set off
    // by filling or preselecting the box would be counted.
    LocaleChangeSubscription counting([&] { ++callbacks; });
    HeaderBar header;
    EXPECT_EQ(header.lang_combo()->currentText(), QStringLiteral("简体中文"));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(header.lang_combo()->count(), 3);
    // Each row's data holds the locale code behind the visible name. Later tests pick English as
    // row 2 and rely on this order.
    EXPECT_EQ(header.lang_combo()->itemData(2).toString(), QStringLiteral("en"));
}

TEST_F(HeaderLocaleTest, ChoosingTheCurrentLocalesRowChangesNothing) {
    HeaderBar header;
    // The locale moved on without the header being told (its box still
    // shows zh_TW); picking the row of the locale in force stores nothing.
    set_locale("en");
    // Removed after the switch, so a settings file found at the end can only come from picking the
    // row.
    std::filesystem::remove(settings_path());
    int callbacks = 0;
    LocaleChangeSubscription counting([&] { ++callbacks; });
    // For the box this is a real change of row, so its handler does run; it has to compare the row
    // with the locale in force, not with the row shown before.
    header.lang_combo()->setCurrentIndex(2);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
    EXPECT_EQ(header.lang_combo()->currentIndex(), 2);
}

TEST_F(HeaderLocaleTest, AnotherRowSwitchesOnceAndRelabels) {
    HeaderBar header;
    int callbacks = 0;
    // The application menu's callback refreshes the header in the program.
    LocaleChangeSubscription menu([&] {
        ++callbacks;
        header.refresh_locale();
    });
    header.lang_combo()->setCurrentIndex(2);
    EXPECT_EQ(get_locale(), "en");
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(header.btn_reset()->text(), QStringLiteral("Reset"));
    EXPECT_EQ(header.btn_compare()->text(), QStringLiteral("Compare"));
    EXPECT_EQ(header.lang_combo()->currentIndex(), 2);
    // The choice must also reach the settings, so that the next start finds it.
    EXPECT_EQ(*read_setting("locale").as_string(), "en");
}

TEST_F(HeaderLocaleTest, MenuLanguageActionMovesTheBoxWithoutASecondSwitch) {
    HeaderBar header;
    int callbacks = 0;
    LocaleChangeSubscription menu([&] {
        ++callbacks;
        header.refresh_locale();
    });
    // The opposite direction: the switch starts outside the box. The refresh moves the box to row
    // 1, and that move must not start a switch of its own, so the count stays at one.
    set_locale("zh_CN");
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(header.lang_combo()->currentIndex(), 1);
    EXPECT_EQ(header.btn_reset()->text(), QString::fromStdString(t("header_reset")));
}

TEST(HeaderBarLanguage, OutOfRangeIndexIsIgnored) {
    HeaderBar header;
    int callbacks = 0;
    LocaleChangeSubscription counting([&] { ++callbacks; });
    // On a combo box -1 clears the selection and reports a change with no valid row, so the
    // handler must check the range before it looks up a locale.
    header.lang_combo()->setCurrentIndex(-1);
    EXPECT_EQ(callbacks, 0);
    // This test does not use the fixture and expects the default locale, so it depends on the
    // locale tests having restored it.
    EXPECT_EQ(get_locale(), "zh_TW");
}

}  // namespace
}  // namespace vyx
