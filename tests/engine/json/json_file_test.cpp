// The shared data-file reader: a leading byte-order mark is skipped (Windows
// editors write one), only regular files are read, and each failure says
// which it is.
#include "engine/json/json_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "support/test_support.h"

namespace vyx::json {
namespace {

using Status = DataFile::Status;

TEST(ReadDataFile, ContentsAndFailures) {
    const struct {
        const char* name;
        std::string bytes;
        Status status;
        const char* value;  // dump of the value when ok
    } cases[] = {
        {"plain", "{\"a\": [1, \"戰\"]}", Status::ok, "{\"a\": [1, \"戰\"]}"},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", Status::ok, "{\"a\": 1}"},
        {"byte-order mark before a list", "\xEF\xBB\xBF[]", Status::ok, "[]"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", Status::invalid, ""},
        {"byte-order mark alone", "\xEF\xBB\xBF", Status::invalid, ""},
        {"part of a mark", "\xEF\xBB{}", Status::invalid, ""},
        {"empty", "", Status::invalid, ""},
        {"broken", "{\"a\": ", Status::invalid, ""},
    };
    for (const auto& c : cases) {
        test::TempBaseDir base;
        base.write("data/file.json", c.bytes);
        const DataFile file = read_data_file(base.path() / "data" / "file.json");
        EXPECT_EQ(file.status, c.status) << c.name;
        ASSERT_EQ(file.value.has_value(), c.status == Status::ok) << c.name;
        if (file.value) {
            EXPECT_EQ(dump(*file.value), c.value) << c.name;
            EXPECT_EQ(read_json_file(base.path() / "data" / "file.json"), file.value) << c.name;
        } else {
            EXPECT_FALSE(file.error.empty()) << c.name;
        }
    }
}

TEST(ReadDataFile, MissingFolderAndFifo) {
    test::TempBaseDir base;
    EXPECT_EQ(read_data_file(base.path() / "absent.json").status, Status::missing);
    std::filesystem::create_directory(base.path() / "folder.json");
    EXPECT_EQ(read_data_file(base.path() / "folder.json").status, Status::unreadable);
    // A FIFO would block a plain open until some writer comes.
    const auto fifo = base.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] { return read_data_file(fifo).status; });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_EQ(read.get(), Status::unreadable);
    EXPECT_FALSE(read_json_file(fifo));
}

// Reports are not data files: their reader still refuses a byte-order mark.
TEST(ReadDataFile, TheParserItselfStillRefusesAMark) { EXPECT_FALSE(parse("\xEF\xBB\xBF{}")); }

}  // namespace
}  // namespace vyx::json
