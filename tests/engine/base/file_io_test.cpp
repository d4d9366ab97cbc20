// The file writer: whole-or-absent writes, no-replace commits and their
// failures as values.
#include "engine/base/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/test_support.h"

namespace vyx::test {
namespace {

// Counts the direct entries of any kind, without descending into subfolders. The tests use it to
// notice temporary files left beside the target.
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
    // Kept to prove reuse: the smaller read that follows must return a view of its own two bytes
    // without moving the 200000-byte buffer to a new allocation.
    const char* room = buffer.data();
    // A smaller file after it: its own bytes only, in the same room.
    EXPECT_EQ(read_file_into(folder / "small.json", buffer), "{}");
    EXPECT_EQ(buffer.data(), room);
    EXPECT_EQ(read_file_into(folder / "empty.json", buffer), "");
    // The empty name makes the path the folder itself, so a directory is covered along with a
    // missing file and a FIFO. An ordinary blocking open of a FIFO for reading waits for a writer,
    // and none exists here, so the reads must also return without hanging.
    for (const char* name : {"missing.json", "fifo.json", ""}) {
        EXPECT_EQ(read_file(folder / name), std::nullopt) << name;
        EXPECT_EQ(read_file_into(folder / name, buffer), std::nullopt) << name;
    }
}

TEST(FileBytesMade, AppendsKeepEveryByteAsTheRoomGrows) {
    FileBytes bytes;
    bytes.append("");
    EXPECT_EQ(bytes.view(), "");
    std::string expected;
    // Far less than what follows, so the appends have to outgrow this reservation many times over.
    bytes.reserve_total(10);
    // From a few bytes past the size at which huge pages back the room.
    for (size_t i = 0; expected.size() < (size_t{9} << 20); ++i) {
        // Lengths climb from 0 by one byte at a time, so growth is met at varied fill levels, and
        // the changing letter exposes pieces that are lost or swapped. The loop ends with the
        // 4345th piece, of 4344 bytes, which brings the total to 9437340, just past 9 MiB
        // (9437184).
        const std::string piece(i % 5000, static_cast<char>('a' + i % 26));
        bytes.append(piece);
        expected += piece;
    }
    EXPECT_EQ(bytes.view(), expected);
}

TEST(StagedFile, ATakenNameLeavesTheDataForAnotherName) {
    TempBaseDir base;
    base.write("out/taken.json", "earlier");
    const auto folder = base.path() / "out";
    {
        // The inner scope destroys the staged file before the folder is counted, so its cleanup is
        // part of what the count checks.
        StagedFile staged(folder);
        ASSERT_TRUE(staged.append("later"));
        ExclusiveWriteResult taken = staged.commit_exclusive(folder / "taken.json");
        EXPECT_FALSE(taken.ok);
        EXPECT_TRUE(taken.exists);
        // The same object is committed again without another append: a refused commit must leave
        // the staged bytes usable.
        ExclusiveWriteResult other = staged.commit_exclusive(folder / "free.json");
        EXPECT_TRUE(other.ok) << other.error;
        EXPECT_FALSE(other.exists);
    }
    EXPECT_EQ(read_file(folder / "taken.json").value_or(""), "earlier");
    EXPECT_EQ(read_file(folder / "free.json").value_or(""), "later");
    EXPECT_EQ(files_in(folder), 2u);  // no staged file left behind
}

TEST(StagedFile, BytesRewrittenInPlaceBeforeAndAfterATakenName) {
    TempBaseDir base;
    base.write("out/taken.json", "earlier");
    const auto folder = base.path() / "out";
    {
        StagedFile staged(folder);
        ASSERT_TRUE(staged.append("name: 0001, body"));
        // Offset 6 is the first digit after "name: ", and the new text is as long as the old, so
        // the body behind it stays in place.
        ASSERT_TRUE(staged.overwrite(6, "0002"));
        EXPECT_TRUE(staged.commit_exclusive(folder / "taken.json").exists);
        // Closed by the try: reopened for the rewrite, flushed by the next.
        ASSERT_TRUE(staged.overwrite(6, "0003")) << staged.error();
        ExclusiveWriteResult other = staged.commit_exclusive(folder / "free.json");
        EXPECT_TRUE(other.ok) << other.error;
    }
    EXPECT_EQ(read_file(folder / "taken.json").value_or(""), "earlier");
    EXPECT_EQ(read_file(folder / "free.json").value_or(""), "name: 0003, body");
    EXPECT_EQ(files_in(folder), 2u);
}

TEST(StagedFile, FailuresCarryTheirReason) {
    TempBaseDir base;
    struct Case {
        const char* name;
        std::filesystem::path folder;
    };
    // Only paths are built here; the file named plain is written after the table but before the
    // loop opens anything.
    const Case cases[] = {
        {"missing folder", base.path() / "missing"},
        {"folder is a file", base.path() / "plain"},
    };
    base.write("plain", "x");
    for (const auto& c : cases) {
        // The constructor has no result to check, so an unusable folder is first seen when append
        // returns false, with the reason in error().
        StagedFile staged(c.folder);
        EXPECT_FALSE(staged.append("data")) << c.name;
        EXPECT_FALSE(staged.error().empty()) << c.name;
        // Committing after a failed append must still give an ordinary failure result, and exists
        // stays false because the cause is not a taken name.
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
    // One entry means that neither write left a temporary file behind.
    EXPECT_EQ(files_in(base.path()), 1u);
    // The parent folder is not created on demand; a missing one is a reported failure.
    WriteResult failed = write_file_atomic(base.path() / "missing" / "file.json", "x");
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
}

// The process umask is applied like any file creation would, and token files
// stay private whatever it is.
TEST(WriteFileAtomic, ModesFollowTheUmaskAndPrivateFilesStayPrivate) {
    TempBaseDir base;
    // The umask can only be read by setting it, so it is swapped for 0 and put straight back. It
    // belongs to the whole process, so nothing should create files between the two calls.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(write_file_atomic(base.path() / "plain.json", "{}").ok);
    ASSERT_TRUE(write_file_atomic(base.path() / "private.json", "{}", FileAccess::owner_only).ok);
    // The struct keyword is required because the function stat has the same name as the type.
    struct stat plain{};
    struct stat secret{};
    ASSERT_EQ(::stat((base.path() / "plain.json").c_str(), &plain), 0);
    ASSERT_EQ(::stat((base.path() / "private.json").c_str(), &secret), 0);
    // With a umask of 022 this is 0644, and with 077 it is 0600; the private file below is 0600
    // under both.
    EXPECT_EQ(plain.st_mode & 0777, 0644u & ~mask);
    EXPECT_EQ(secret.st_mode & 0777, 0600u & ~mask);
}

// Every writer that replaces a file keeps the replaced file's permission
// bits: a private file must not become readable by all through a rewrite
// (a report marked as uploaded, the settings file, the gacha store).
TEST(ReplacingWriters, KeepThePermissionBitsOfTheReplacedFile) {
    using Writer = std::function<bool(const std::filesystem::path&)>;
    // Each entry pairs a way of replacing a file with the mask of old mode bits that may survive.
    // For the owner-only writer an old 0640 becomes 0640 & 0600 = 0600, while 0400 stays 0400 and
    // gains no write bit.
    const struct {
        const char* name;
        Writer write;
        mode_t kept;  // the bits of the old mode the new file keeps
    } writers[] = {
        {"write_file_atomic", [](const auto& path) { return write_file_atomic(path, "new").ok; }, 0777},
        // A token file never opens up to others, whatever it had.
        {"write_file_atomic owner-only",
         [](const auto& path) { return write_file_atomic(path, "new", FileAccess::owner_only).ok; }, 0600},
        {"StagedFile::commit_replace",
         [](const auto& path) {
             // Staged in the target's own folder, so that the commit can stay within one file
             // system.
             StagedFile staged(path.parent_path());
             return staged.append("new") && staged.commit_replace(path).ok;
         },
         0777},
        {"replace_file_durably",
         [](const auto& path) {
             std::filesystem::path temp = path;
             temp += ".tmp";
             return replace_file_durably(path, temp, "new").ok;
         },
         0777},
        {"replace_file_durably over a stale temp",
         [](const auto& path) {
             std::filesystem::path temp = path;
             temp += ".tmp";
             // The chmod comes after the write because the umask could strip bits at creation. The
             // leftover is thus surely 0666, and that mode must not carry over to the target.
             if (!write_file_atomic(temp, "stale").ok || ::chmod(temp.c_str(), 0666) != 0) return false;
             return replace_file_durably(path, temp, "new").ok;
         },
         0777},
    };
    // 0400 covers a target that its owner may not write: the writer has to replace the directory
    // entry and cannot open the old file for writing.
    for (const mode_t mode : {0600u, 0640u, 0644u, 0664u, 0400u}) {
        for (const auto& writer : writers) {
            // A fresh folder for each pair keeps the modes and leftovers of one writer from
            // affecting the next.
            TempBaseDir base;
            const auto path = base.path() / "file.json";
            ASSERT_TRUE(write_file_atomic(path, "old").ok);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            ASSERT_TRUE(writer.write(path)) << writer.name;
            EXPECT_EQ(read_file(path).value_or(""), "new") << writer.name;
            struct stat info{};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            // No umask appears in the expected value: a replaced file at 0664 stays 0664 even
            // where the umask would remove the group's write bit from a new file.
            EXPECT_EQ(info.st_mode & 0777, mode & writer.kept) << writer.name << " over " << std::oct << mode;
        }
    }
}

// A file that replaces none takes its access's mode less the umask, however
// it is staged and committed.
TEST(StagedWriters, NewFilesTakeTheModeOfTheirAccess) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    using Writer = std::function<bool(const std::filesystem::path&)>;
    // Builds a writer for one mix of access and commit kind. The inner lambda copies both
    // parameters because it is called after this one has returned.
    const auto staged = [](FileAccess access, bool exclusive) -> Writer {
        return [=](const std::filesystem::path& path) {
            StagedFile::Options options;
            // The access is handed over at construction, before any byte is written.
            options.access = access;
            StagedFile file(path.parent_path(), options);
            if (!file.append("new")) return false;
            return exclusive ? file.commit_exclusive(path).ok : file.commit_replace(path).ok;
        };
    };
    const struct {
        const char* name;
        Writer write;
        mode_t mode;
    } writers[] = {
        {"write_file_atomic", [](const auto& path) { return write_file_atomic(path, "new").ok; }, 0644},
        {"write_file_atomic owner-only",
         [](const auto& path) { return write_file_atomic(path, "new", FileAccess::owner_only).ok; }, 0600},
        {"write_file_exclusive", [](const auto& path) { return write_file_exclusive(path, "new").ok; }, 0644},
        {"staged, replacing", staged(FileAccess::usual, false), 0644},
        {"staged owner-only, replacing", staged(FileAccess::owner_only, false), 0600},
        {"staged owner-only, exclusive", staged(FileAccess::owner_only, true), 0600},
    };
    for (const auto& writer : writers) {
        TempBaseDir base;
        const auto path = base.path() / "file.json";
        ASSERT_TRUE(writer.write(path)) << writer.name;
        EXPECT_EQ(read_file(path).value_or(""), "new") << writer.name;
        struct stat info{};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // Here the umask does count, since there is no old file to copy from: 0644 under a umask
        // of 027 gives 0640.
        EXPECT_EQ(info.st_mode & 0777, writer.mode & ~mask) << writer.name;
        EXPECT_EQ(files_in(base.path()), 1u) << writer.name << ": the staged file is gone";
    }
}

// A first file gets the writer's usual mode, whatever a stale temp had.
TEST(ReplacingWriters, NewFilesKeepTheirUsualModes) {
    TempBaseDir base;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const auto path = base.path() / "store.json";
    std::filesystem::path temp = path;
    temp += ".tmp";
    // Only the temporary file exists at this point, open to all after the chmod. If its mode were
    // reused, store.json would end up as 0666.
    ASSERT_TRUE(write_file_atomic(temp, "stale").ok);
    ASSERT_EQ(::chmod(temp.c_str(), 0666), 0);
    ASSERT_TRUE(replace_file_durably(path, temp, "new").ok);
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u & ~mask);
}

}  // namespace
}  // namespace vyx::test
