// The file writer: whole-or-absent writes, no-replace commits and their
// failures as values.
#include "engine/base/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/test_support.h"

namespace vyx::test {
namespace {

size_t files_in(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

TEST(ReadFile, WholeFilesIntoAFreshStringOrAReusedBuffer) {
    TempBaseDir base;
    const std::string large(200000, 'x');
    base.write("r/large.json", large);
    base.write("r/small.json", "{}");
    base.write("r/empty.json", "");
    ::mkfifo((base.path() / "r" / "fifo.json").c_str(), 0600);
    const auto folder = base.path() / "r";
    EXPECT_EQ(read_file(folder / "large.json"), large);
    EXPECT_EQ(read_file(folder / "empty.json"), "");
    std::vector<char> buffer;
    EXPECT_EQ(read_file_into(folder / "large.json", buffer), large);
    const char* room = buffer.data();
    // A smaller file after it: its own bytes only, in the same room.
    EXPECT_EQ(read_file_into(folder / "small.json", buffer), "{}");
    EXPECT_EQ(buffer.data(), room);
    EXPECT_EQ(read_file_into(folder / "empty.json", buffer), "");
    for (const char* name : {"missing.json", "fifo.json", ""}) {
        EXPECT_EQ(read_file(folder / name), std::nullopt) << name;
        EXPECT_EQ(read_file_into(folder / name, buffer), std::nullopt) << name;
    }
}

TEST(StagedFile, ATakenNameLeavesTheDataForAnotherName) {
    TempBaseDir base;
    base.write("out/taken.json", "earlier");
    const auto folder = base.path() / "out";
    {
        StagedFile staged(folder);
        ASSERT_TRUE(staged.append("later"));
        ExclusiveWriteResult taken = staged.commit_exclusive(folder / "taken.json");
        EXPECT_FALSE(taken.ok);
        EXPECT_TRUE(taken.exists);
        ExclusiveWriteResult other = staged.commit_exclusive(folder / "free.json");
        EXPECT_TRUE(other.ok) << other.error;
        EXPECT_FALSE(other.exists);
    }
    EXPECT_EQ(read_file(folder / "taken.json").value_or(""), "earlier");
    EXPECT_EQ(read_file(folder / "free.json").value_or(""), "later");
    EXPECT_EQ(files_in(folder), 2u);  // no staged file left behind
}

TEST(StagedFile, FailuresCarryTheirReason) {
    TempBaseDir base;
    struct Case {
        const char* name;
        std::filesystem::path folder;
    };
    const Case cases[] = {
        {"missing folder", base.path() / "missing"},
        {"folder is a file", base.path() / "plain"},
    };
    base.write("plain", "x");
    for (const auto& c : cases) {
        StagedFile staged(c.folder);
        EXPECT_FALSE(staged.append("data")) << c.name;
        EXPECT_FALSE(staged.error().empty()) << c.name;
        ExclusiveWriteResult result = staged.commit_exclusive(c.folder / "target.json");
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.exists) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
    }
}

TEST(WriteFileAtomic, ReplacesWholeAndReportsFailures) {
    TempBaseDir base;
    const auto path = base.path() / "file.json";
    ASSERT_TRUE(write_file_atomic(path, "first").ok);
    ASSERT_TRUE(write_file_atomic(path, "second").ok);
    EXPECT_EQ(read_file(path).value_or(""), "second");
    EXPECT_EQ(files_in(base.path()), 1u);
    WriteResult failed = write_file_atomic(base.path() / "missing" / "file.json", "x");
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
}

// The process umask is applied like any file creation would, and token files
// stay private whatever it is.
TEST(WriteFileAtomic, ModesFollowTheUmaskAndPrivateFilesStayPrivate) {
    TempBaseDir base;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(write_file_atomic(base.path() / "plain.json", "{}").ok);
    ASSERT_TRUE(write_file_atomic(base.path() / "private.json", "{}", true).ok);
    struct stat plain{};
    struct stat secret{};
    ASSERT_EQ(::stat((base.path() / "plain.json").c_str(), &plain), 0);
    ASSERT_EQ(::stat((base.path() / "private.json").c_str(), &secret), 0);
    EXPECT_EQ(plain.st_mode & 0777, 0644u & ~mask);
    EXPECT_EQ(secret.st_mode & 0777, 0600u & ~mask);
}

}  // namespace
}  // namespace vyx::test
