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

using test::OpenerOnPath;

constexpr const char* kToken = "tOkEn-5813-secret";
const QString kLink = QStringLiteral("https://stats.example/connect?token=%1&redirect=/compositions").arg(kToken);

// Qt's own messages for the test's life.
QStringList* g_messages = nullptr;
void collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (g_messages != nullptr) *g_messages << text;
}
struct QtMessages {
    QtMessages() {
        g_messages = &list;
        previous = qInstallMessageHandler(collect);
    }
    ~QtMessages() {
        qInstallMessageHandler(previous);
        g_messages = nullptr;
    }
    QStringList list;
    QtMessageHandler previous = nullptr;
};

std::vector<QMessageBox*> failure_boxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->objectName() == QLatin1String(DESKTOP_OPEN_FAILED_BOX) && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

void close_boxes() {
    for (QMessageBox* box : failure_boxes()) box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DesktopOpen, EveryFailureIsToldInAWindowAndNothingPrintsTheAddress) {
    const struct {
        const char* name;
        OpenerOnPath::Kind kind;
        bool started;  // desktop_open's answer
    } cases[] = {
        {"no opener on PATH", OpenerOnPath::Kind::none, false},
        {"an opener that cannot start", OpenerOnPath::Kind::cannot_start, true},
        {"an opener that fails", OpenerOnPath::Kind::fails, true},
    };
    for (const auto& c : cases) {
        OpenerOnPath opener(c.kind);
        QtMessages messages;
        test::OutputCapture output;
        QWidget owner;
        owner.show();
        EXPECT_EQ(desktop_open(QUrl(kLink), &owner), c.started) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([] { return failure_boxes().size() == 1; }, 5000)) << c.name;
        const std::string printed = output.text();
        ASSERT_EQ(failure_boxes().size(), 1u) << c.name;
        QMessageBox* box = failure_boxes().front();
        EXPECT_EQ(box->text().toStdString(), t("open_url_failed")) << c.name;
        EXPECT_EQ(box->parentWidget(), &owner) << c.name;
        EXPECT_FALSE(box->isModal()) << c.name;
        EXPECT_EQ(printed.find(kToken), std::string::npos) << c.name << ": " << printed;
        EXPECT_EQ(printed.find("stats.example"), std::string::npos) << c.name << ": " << printed;
        for (const QString& message : messages.list) {
            EXPECT_FALSE(message.contains(QLatin1String(kToken))) << c.name << ": " << message.toStdString();
        }
        close_boxes();
    }
}

TEST(DesktopOpen, TheAddressIsTheOpenersOnlyArgumentAndItsOutputIsDropped) {
    OpenerOnPath opener(OpenerOnPath::Kind::records);
    QtMessages messages;
    test::OutputCapture output;
    const QString folder = QStringLiteral("/tmp/vyx reports/fields ü");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(desktop_open(QUrl(kLink)));
    // Never waits for the opener.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.calls().size() == 1; }, 5000));
    EXPECT_TRUE(desktop_open(QUrl::fromLocalFile(folder)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.calls().size() == 2; }, 5000));
    // The opener is reaped (and nothing told) once it ends.
    QTest::qWait(200);
    const std::string printed = output.text();
    const std::vector<std::vector<std::string>> calls = opener.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::vector<std::string>{kLink.toStdString()});
    EXPECT_EQ(calls[1], std::vector<std::string>{folder.toStdString()});
    EXPECT_TRUE(failure_boxes().empty());
    EXPECT_EQ(printed.find(kToken), std::string::npos) << printed;
    EXPECT_EQ(printed.find("opening"), std::string::npos) << printed;
    EXPECT_TRUE(messages.list.isEmpty()) << messages.list.join('\n').toStdString();
}

}  // namespace
}  // namespace vyx
