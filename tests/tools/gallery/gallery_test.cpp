/*
 * Checks the gallery from two sides: in process, by rendering the entries' widgets and reading
 * pixels of the images, and from outside, by running the gallery binary and looking at its exit
 * code, its output and the PNG files it leaves. The names given to the binary come from entries()
 * as well, so both sides work on the same list. run_gallery starts the process, waits for it and
 * returns what it left as a GalleryRun.
 */
#include "tools/gallery/gallery.h"

#include "gui_qt/theme/theme.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <set>

#include <gtest/gtest.h>

namespace vyx::gallery {
namespace {

QStringList entry_names() {
    QStringList names;
    for (const Entry& entry : entries()) names << QString::fromStdString(entry.name);
    return names;
}

TEST(GalleryEntries, NamesAreUniqueAndCoverTheTheme) {
    const QStringList names = entry_names();
    // A set drops repeats, so it comes out smaller than the list when two entries share a name.
    // Such entries would also share one PNG, since the binary's files are named after the entry.
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()).size(), static_cast<size_t>(names.size()));
    for (const char* required : {"game_card", "controls", "menu", "message_box", "session_labels"}) {
        EXPECT_TRUE(names.contains(QString::fromUtf8(required))) << required;
    }
}

TEST(GalleryEntries, EveryEntryRendersWithItsAlpha) {
    for (const Entry& entry : entries()) {
        std::unique_ptr<QWidget> widget = entry.make();
        const QImage image = render(*widget);
        ASSERT_FALSE(image.isNull()) << entry.name;
        EXPECT_GT(image.width(), 20) << entry.name;
        EXPECT_GT(image.height(), 20) << entry.name;
        EXPECT_TRUE(image.hasAlphaChannel()) << entry.name;
        // Something was painted.
        bool painted = false;
        // An image can have an alpha channel and a fair size and still be wholly transparent.
        // Every third pixel in both directions is searched for an alpha above 0, and both loops
        // stop at the first one found.
        for (int y = 0; y < image.height() && !painted; y += 3) {
            for (int x = 0; x < image.width() && !painted; x += 3) painted = qAlpha(image.pixel(x, y)) > 0;
        }
        EXPECT_TRUE(painted) << entry.name;
    }
}

TEST(GalleryEntries, CardsLeaveTheirCornersTransparent) {
    for (const Entry& entry : entries()) {
        if (entry.name != "game_card" && entry.name != "session_labels") continue;
        std::unique_ptr<QWidget> widget = entry.make();
        const QImage image = render(*widget);
        // Two opposite corners are enough to notice a rectangular background painted under the
        // card, which would fill both.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << entry.name;
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0) << entry.name;
    }
}

// The binary, run headless as a reviewer or a build machine would.
struct GalleryRun {
    // Stays -1 when the binary does not start, crashes or runs out of time, so it matches neither
    // the 0 nor the 2 the tests expect.
    int exit_code = -1;
    QString out;
    QString err;
};

GalleryRun run_gallery(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The test main sets this variable for its own process. It is taken out here so that the
    // binary has to find its program directory without it.
    environment.remove(QStringLiteral("VYX_BASE_DIR"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VYX_GALLERY_BINARY), arguments);
    GalleryRun run;
    // After 60 seconds, or when the start failed, the defaults go back with no output. The
    // destructor of QProcess kills a process that is still running.
    if (!process.waitForFinished(60000)) return run;
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(GalleryBinary, ListsItsNamesWhenGivenNone) {
    QTemporaryDir out;
    const GalleryRun listing = run_gallery({out.path()});
    EXPECT_EQ(listing.exit_code, 0) << listing.err.toStdString();
    for (const QString& name : entry_names()) EXPECT_TRUE(listing.out.contains(name)) << name.toStdString();
    // A directory without names only lists what can be asked for, with exit code 0, and leaves the
    // directory empty. No directory at all is a usage error, with exit code 2.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());

    const GalleryRun usage = run_gallery({});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("usage: vyx-gallery OUT_DIR [NAME...]")));
}

TEST(GalleryBinary, WritesNonEmptyPngsWithAlphaHeadless) {
    QTemporaryDir out;
    const QString dir = out.filePath(QStringLiteral("shots"));  // made by the gallery
    const QStringList names = entry_names();
    const GalleryRun run = run_gallery(QStringList{dir} + names);
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    for (const QString& name : names) {
        const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
        EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
        QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_TRUE(image.hasAlphaChannel()) << path.toStdString();
    }
    // The same corner as in the rendering test, now after a trip through the PNG file: the
    // transparency has to survive saving and loading.
    const QImage card(QDir(dir).filePath(QStringLiteral("game_card.png")));
    EXPECT_EQ(qAlpha(card.pixel(0, 0)), 0);
}

TEST(GalleryBinary, UnknownNameFailsButTheOthersAreWritten) {
    QTemporaryDir out;
    // The unknown name stands first, so game_card.png can only be there if the run went on after
    // the error. The exit code still tells of it.
    const GalleryRun run = run_gallery({out.path(), QStringLiteral("no_such_widget"), QStringLiteral("game_card")});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("[gallery] unknown widget: no_such_widget")));
    EXPECT_TRUE(QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("game_card.png"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("no_such_widget.png"))));
}

}  // namespace
}  // namespace vyx::gallery
