// The desktop opener: the address goes to xdg-open as its only argument,
// the opener's output is dropped, nothing prints the address, and a page
// that could not be opened is told in a window.
#include "gui_qt/desktop/desktop_open.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/settings/i18n.h"
#include "support/desktop_opener.h"

namespace vyx {
namespace {

using test::not_opened_boxes;
using test::OpenerOnPath;

// A marker found nowhere else, so one search of the output shows whether any part of the address
// with the token was printed.
constexpr const char* kToken = "tOkEn-5813-secret";
const QString kLink = QStringLiteral("https://stats.example/connect?token=%1&redirect=/compositions").arg(kToken);

TEST(DesktopOpen, EveryFailureIsToldInAWindowAndNothingPrintsTheAddress) {
    const struct {
        const char* name;
        OpenerOnPath::Kind kind;
        // Only a missing opener is known at once. One that cannot start or that fails still gives
        // true, and its failure shows up later.
        bool started;  // desktop_open's answer
    } cases[] = {
        {"no opener on PATH", OpenerOnPath::Kind::none, false},
        {"an opener that cannot start", OpenerOnPath::Kind::cannot_start, true},
        {"an opener that fails", OpenerOnPath::Kind::fails, true},
    };
    for (const auto& c : cases) {
        OpenerOnPath opener(c.kind);
        test::QtMessageCapture qt;
        test::OutputCapture output;
        QWidget owner;
        owner.show();
        EXPECT_EQ(desktop_open(QUrl(kLink), &owner), c.started) << c.name;
        // Waiting runs the event loop, which the late failures need before their box can appear.
        EXPECT_TRUE(QTest::qWaitFor([] { return not_opened_boxes().size() == 1; }, 5000)) << c.name;
        // Read once the box is up, so that it holds what was printed on the way to the failure.
        const std::string printed = output.text();
        ASSERT_EQ(not_opened_boxes().size(), 1u) << c.name;
        QMessageBox* box = not_opened_boxes().front();
        EXPECT_EQ(box->text().toStdString(), t("open_url_failed")) << c.name;
        EXPECT_EQ(box->parentWidget(), &owner) << c.name;
        // A modal box would block the rest of the application over a page that did not open.
        EXPECT_FALSE(box->isModal()) << c.name;
        EXPECT_EQ(printed.find(kToken), std::string::npos) << c.name << ": " << printed;
        EXPECT_EQ(printed.find("stats.example"), std::string::npos) << c.name << ": " << printed;
        for (const QString& message : qt.messages) {
            EXPECT_FALSE(message.contains(QLatin1String(kToken))) << c.name << ": " << message.toStdString();
        }
        // The next case waits for exactly one box, so this one has to be gone by then.
        test::close_not_opened_boxes();
    }
}

TEST(DesktopOpen, TheAddressIsTheOpenersOnlyArgumentAndItsOutputIsDropped) {
    OpenerOnPath opener(OpenerOnPath::Kind::records);
    test::QtMessageCapture qt;
    test::OutputCapture output;
    // The space and the non-ASCII letter show that the path is neither split into several
    // arguments nor percent-encoded.
    const QString folder = QStringLiteral("/tmp/vyx reports/fields ü");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(desktop_open(QUrl(kLink)));
    // Never waits for the opener.
    EXPECT_LT(clock.elapsed(), 1000);
    // The second address is sent only after the first call is recorded. Two openers running side
    // by side could record in either order, and the checks on calls[0] and calls[1] rely on it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.calls().size() == 1; }, 5000));
    EXPECT_TRUE(desktop_open(QUrl::fromLocalFile(folder)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.calls().size() == 2; }, 5000));
    // The opener is reaped (and nothing told) once it ends.
    QTest::qWait(200);
    const std::string printed = output.text();
    const std::vector<std::vector<std::string>> calls = opener.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The link holds an ampersand, at which a shell would cut the command. Arriving whole as one
    // argument, it cannot have gone through one unquoted.
    EXPECT_EQ(calls[0], std::vector<std::string>{kLink.toStdString()});
    // A local file URL reaches the opener as a plain path, without the file scheme.
    EXPECT_EQ(calls[1], std::vector<std::string>{folder.toStdString()});
    EXPECT_TRUE(not_opened_boxes().empty());
    EXPECT_EQ(printed.find(kToken), std::string::npos) << printed;
    EXPECT_EQ(printed.find("opening"), std::string::npos) << printed;
    // The messages are printed joined on failure, as the count alone would not tell which one
    // came.
    EXPECT_TRUE(qt.messages.isEmpty()) << qt.messages.join('\n').toStdString();
}

}  // namespace
}  // namespace vyx
