// The engine's rooms form one stack: every include of another room points
// to a room below its own, and nothing in the engine reaches the windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vyx::test {
namespace {

// Higher stands above; a room may include only rooms of a lower level.
const std::map<std::string, int>& levels() {
    static const std::map<std::string, int> table = {
        {"bridge", 6},                                           // over the core
        {"core", 5},     {"dashboard", 5}, {"online", 5},        // the format's writer and readers
        {"reports", 4},                                          // the report format
        {"capture", 3},  {"combat", 3},  {"gacha", 3},  {"session", 3}, {"cultivation", 3},
        {"hits", 2},     {"settings", 2}, {"skill_ranking", 2},  // shared records, locale
        {"json", 1},
        {"base", 0},
    };
    return table;
}

TEST(EngineLayout, EveryIncludePointsToARoomBelowItsOwn) {
    const std::filesystem::path engine = source_dir() / "engine";
    std::vector<std::string> problems;
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(engine)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        ++files;
        const std::string room = entry.path().parent_path().filename().string();
        const auto own = levels().find(room);
        if (own == levels().end()) {
            problems.push_back("engine/" + room + " has no level in this test's table");
            continue;
        }
        for (const SourceInclude& used : project_includes(entry.path())) {
            const std::string where = used.where + " includes " + used.top + "/" + used.folder;
            if (used.top == "gui_qt" || used.top == "main" || used.top == "tools") {
                problems.push_back(where + " (above the engine)");
                continue;
            }
            if (used.top != "engine" || used.folder == room) continue;
            const auto other = levels().find(used.folder);
            if (other == levels().end() || other->second >= own->second) {
                problems.push_back(where + " (not below engine/" + room + ")");
            }
        }
    }
    EXPECT_GT(files, 100u);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

}  // namespace
}  // namespace vyx::test
