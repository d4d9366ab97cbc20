// The durable replace through a named temporary file, the exclusive second
// name and the advisory file lock.
#include "engine/base/file_io.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vyx::test {
namespace {

// The temporary name is already taken by a longer file. The target must end up as exactly "new",
// which shows that none of the 100 stale bytes survive, and the temporary name must be gone
// afterwards.
TEST(ReplaceFileDurably, ReplacesThroughItsTemporaryFile) {
    TempBaseDir base;
    base.write("store.json", "old");
    base.write("store.json.tmp", std::string(100, 'x'));  // left by an earlier crash
    const auto path = base.path() / "store.json";
    WriteResult written = replace_file_durably(path, base.path() / "store.json.tmp", "new");
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(read_file(path).value_or(""), "new");
    EXPECT_FALSE(std::filesystem::exists(base.path() / "store.json.tmp"));
}

TEST(ReplaceFileDurably, AFailureLeavesTheTargetAndNamesTheStep) {
    TempBaseDir base;
    base.write("store.json", "old");
    // A directory under the temporary name makes creating that file fail, so the call stops before
    // it reaches the target.
    std::filesystem::create_directory(base.path() / "store.json.tmp");
    WriteResult written = replace_file_durably(base.path() / "store.json", base.path() / "store.json.tmp", "new");
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(written.error.starts_with("cannot create " + (base.path() / "store.json.tmp").string())) << written.error;
    EXPECT_EQ(read_file(base.path() / "store.json").value_or(""), "old");
}

// The source keeps its name in both outcomes, so after a successful link both names read the same
// content.
TEST(LinkFileExclusive, NeverTakesAnExistingName) {
    TempBaseDir base;
    base.write("a", "first");
    base.write("b", "second");
    ExclusiveWriteResult taken = link_file_exclusive(base.path() / "a", base.path() / "b");
    EXPECT_FALSE(taken.ok);
    EXPECT_TRUE(taken.exists);
    EXPECT_EQ(read_file(base.path() / "b").value_or(""), "second");
    ExclusiveWriteResult free = link_file_exclusive(base.path() / "a", base.path() / "c");
    EXPECT_TRUE(free.ok) << free.error;
    EXPECT_EQ(read_file(base.path() / "a").value_or(""), "first");
    EXPECT_EQ(read_file(base.path() / "c").value_or(""), "first");
    // A missing source must not be reported as a taken name: exists stays false and the reason is
    // in error.
    ExclusiveWriteResult missing = link_file_exclusive(base.path() / "none", base.path() / "d");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.exists);
    EXPECT_FALSE(missing.error.empty());
}

TEST(FileLock, OneHolderAtATime) {
    TempBaseDir base;
    const auto path = base.path() / "store.lock";
    // Held by pointer so that the lock can be released in the middle of the test, while second is
    // still alive.
    auto first = std::make_unique<FileLock>(path);
    EXPECT_TRUE(first->locked());
    // Both objects live in one process, so the lock has to conflict between separate FileLock
    // objects and not just between processes.
    FileLock second(path);
    EXPECT_FALSE(second.locked());
    EXPECT_TRUE(second.held_elsewhere());
    first.reset();
    FileLock third(path);
    EXPECT_TRUE(third.locked());
    // The parent folders do not exist, so the lock file cannot be opened. That is a third outcome,
    // neither locked nor held elsewhere, and callers tell it apart by the error text.
    FileLock unopenable(base.path() / "no" / "such" / "folder.lock");
    EXPECT_FALSE(unopenable.locked());
    EXPECT_FALSE(unopenable.held_elsewhere());
    EXPECT_FALSE(unopenable.error().empty());
}

}  // namespace
}  // namespace vyx::test
