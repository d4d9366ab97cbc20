// The windows' folders form one stack too: every include of another folder
// and every gui library a folder links point to a folder below its own, and
// nothing in gui_qt reaches the program's entry or the tools.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vyx::test {
namespace {

// Higher stands above; a folder may use only folders of a lower level.
const std::map<std::string, int>& levels() {
    static const std::map<std::string, int> table = {
        {"dashboard", 6}, {"gacha", 6},  // pop up the application menu
        {"menu", 5},                     // shows, refreshes and shuts down the windows
        {"main_window", 4},
        {"reports", 3},  // the drawer and the manager
        {"compare", 2}, {"online", 2},
        {"panels", 1}, {"overlays", 1}, {"cultivation", 1}, {"skill_ranking", 1}, {"desktop", 1},
        {"theme", 0}, {"texts", 0},  // the shared rooms
    };
    return table;
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "<where> uses <folder>" unless folder stands below room.
void check_below(const std::string& room, const std::string& folder, const std::string& where,
                 std::vector<std::string>& problems) {
    if (folder == room) return;
    const auto other = levels().find(folder);
    if (other == levels().end() || other->second >= levels().at(room)) {
        problems.push_back(where + " uses gui_qt/" + folder + " (not below gui_qt/" + room + ")");
    }
}

TEST(GuiLayout, EveryIncludeAndLinkPointsToAFolderBelowItsOwn) {
    const std::filesystem::path gui = source_dir() / "gui_qt";
    const std::regex link(R"re(\bvyx_gui_([a-z_]+))re");
    std::vector<std::string> problems;
    size_t files = 0;
    for (const auto& folder : std::filesystem::directory_iterator(gui)) {
        if (!folder.is_directory()) continue;
        const std::string room = folder.path().filename().string();
        if (!levels().contains(room)) {
            problems.push_back("gui_qt/" + room + " has no level in this test's table");
            continue;
        }
        const std::string cmake = read_all(folder.path() / "CMakeLists.txt");
        for (std::sregex_iterator it(cmake.begin(), cmake.end(), link), end; it != end; ++it) {
            if ((*it)[1] != "library") check_below(room, (*it)[1], "gui_qt/" + room + "/CMakeLists.txt", problems);
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            files += ext == ".h" || ext == ".cpp";
            for (const SourceInclude& used : project_includes(entry.path())) {
                if (used.top == "main" || used.top == "tools") {
                    problems.push_back(used.where + " includes " + used.top + "/ (above the windows)");
                } else if (used.top == "gui_qt") {
                    check_below(room, used.folder, used.where, problems);
                }
            }
        }
    }
    EXPECT_GT(files, 100u);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

}  // namespace
}  // namespace vyx::test
