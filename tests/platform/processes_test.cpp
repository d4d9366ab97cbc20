/*
 * Checks how process ids and names are read from a /proc tree: first the name taken from a raw
 * command line, then whole trees, then the running machine. The tree tests use a stored fixture or
 * a ProcTree filled file by file, and compare complete lists, so an extra, missing or misplaced
 * process fails them.
 */
#include "platform/processes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proc_tree_helpers.h"
#include "support/test_support.h"

namespace vyx::platform {
namespace {

using namespace std::string_literals;

// The s suffix matters for inputs with an inner NUL: a plain literal would be cut at the first NUL
// when it becomes a std::string. A path ending in a separator has an empty last component, so
// "/usr/bin/" gives "" and not "bin".
TEST(ImageNameTest, LastComponentOfArgv0) {
    struct Case {
        std::string cmdline;
        std::string expected;
    };
    const Case cases[] = {
        {"/usr/bin/python3\0script.py\0"s, "python3"},
        {"C:\\Program Files\\Game\\HTGame.exe\0-dx12\0"s, "HTGame.exe"},  // Wine shows the Windows path
        {"Z:\\home\\player\\Game/Binaries\\HTGame.exe\0"s, "HTGame.exe"},  // both separators mixed
        {"HTGame.exe\0"s, "HTGame.exe"},
        {"bash", "bash"},                            // no terminating NUL
        {"./relative/tool\0/not/argv0\0"s, "tool"},  // only argv[0] counts
        {"nginx: master process\0"s, "nginx: master process"},
        {"", ""},
        {"\0\0"s, ""},
        {"/usr/bin/\0"s, ""},
        {"C:\\\0"s, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image_name_from_cmdline(c.cmdline), c.expected) << c.cmdline;
    }
}

TEST(ProcessesTest, ReadsTheWineMachineFixture) {
    auto root = test::source_dir() / "tests/fixtures/proc/wine_game";
    // Numeric order (2 before 10), "net" and "self" are no processes, 999 ended.
    EXPECT_EQ(list_pids(root), (std::vector<uint32_t>{2, 10, 77, 999, 4242, 4300, 4301}));
    // Pid 999 is in the id list above but not here, since an id alone does not make an entry. Two
    // processes with the same name both stay.
    const std::vector<ProcessEntry> expected = {
        {2, "kthreadd"}, {10, "rcu_sched"}, {77, "sshd"}, {4242, "HTGame.exe"}, {4300, "UU.exe"}, {4301, "UU.exe"},
    };
    EXPECT_EQ(read_processes(root), expected);
}

TEST(ProcessesTest, NameFallsBackToCommAndVanishedProcessesAreSkipped) {
    test::ProcTree tree;
    // An empty cmdline sends the reader to comm, whose final line end is not part of the name.
    tree.write("5/cmdline", "");
    tree.write("5/comm", "kworker/0:1\n");
    tree.write("6/cmdline", "/usr/bin/\0"s);  // argv[0] names a folder: comm instead
    tree.write("6/comm", "odd\n");
    tree.write("7/cmdline", "");               // no comm left: gone
    tree.write("8/status", "");                // neither file: gone
    tree.write("9/comm", "no-newline");
    tree.write("010/comm", "zero-padded");     // not a name the kernel makes
    tree.write("12a/comm", "not-a-pid");
    tree.write("99999999999/comm", "too-big");  // beyond 32 bits
    const std::vector<ProcessEntry> expected = {{5, "kworker/0:1"}, {6, "odd"}, {9, "no-newline"}};
    EXPECT_EQ(read_processes(tree.root()), expected);
    // A root that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(read_processes(tree.root() / "missing").empty());
}

TEST(ProcessesLiveTest, FindsThisProcessUnderItsExecutableName) {
    const uint32_t self = static_cast<uint32_t>(::getpid());
    auto processes = read_processes();
    auto it = std::find_if(processes.begin(), processes.end(), [&](const auto& p) { return p.pid == self; });
    ASSERT_NE(it, processes.end());
    std::string expected = program_invocation_name;
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    expected = expected.substr(expected.find_last_of('/') + 1);
    EXPECT_EQ(it->image_name, expected);
    EXPECT_TRUE(std::is_sorted(processes.begin(), processes.end(),
                               [](const auto& a, const auto& b) { return a.pid < b.pid; }));
}

}  // namespace
}  // namespace vyx::platform
