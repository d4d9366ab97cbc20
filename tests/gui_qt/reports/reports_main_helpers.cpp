// One QApplication for the run and the fixture base directory, made before
// any table is read.
#include "reports_fixture.h"

#include "engine/combat/characters.h"
#include "engine/reports/session_labels.h"
#include "engine/settings/i18n.h"
#include "gui_qt/theme/theme.h"
#include "support/gui_fonts.h"
#include "support/test_support.h"
#include "support/widget_test_main.h"

#include <fstream>
#include <sstream>

namespace vyx::test {
namespace {

// Empty until before_app sets it; reports_fixture_base() hands out a copy, so it gives a useful
// path only once the run has started.
std::filesystem::path g_base;

const char* CHARACTERS_JSON = R"({
  "characters": {
    "1001": {"name_zh": "雲霄", "name_en": "Yunxiao", "codename": "yunxiao"},
    "1002": {"name_zh": "澤爾", "name_en": "Zel", "codename": "zel"}
  }
})";

// emplace() must come first, since it makes the directory that g_base and both writes use. The
// markers are copied from the source tree, so the tests see the real list; if that file can't be
// opened, the stream yields nothing and an empty file is written.
void before_app(WidgetTestRun& run) {
    g_base = run.base_dir.emplace().path();
    run.base_dir->write("data/characters.json", CHARACTERS_JSON);
    std::ifstream markers(source_dir() / "data" / "session_markers.json", std::ios::binary);
    run.base_dir->write("data/session_markers.json", std::string(std::istreambuf_iterator<char>(markers), {}));
}

// The tables returned here are dropped; the calls count only for what they do on being called.
void with_app(WidgetTestRun&) {
    init_locale();
    load_fonts();
    character_table();
    session_labels().name_map();
    session_labels().icon_map();
}

}  // namespace

std::filesystem::path reports_fixture_base() { return g_base; }

// Session, names, total_f0 and tail_members go in as they are, with no escaping or checks, so a
// caller can also write odd values. tail_members follows the closing bracket of the hits directly
// and has to bring its own leading comma.
std::string report_text(const std::string& session, const std::vector<std::string>& names,
                        const std::vector<double>& elapsed, const std::string& total_f0,
                        const std::string& tail_members, int version) {
    std::string text = "{\n  \"version\": " + std::to_string(version) +
                       ",\n  \"tool\": \"vyx_main\",\n  \"timestamp\": \"20250105_213045\",\n  \"duration\": 1.0,\n"
                       "  \"hit_count\": " + std::to_string(elapsed.size()) + ",\n  \"total_f0\": " + total_f0 +
                       ",\n  \"hps\": 0.0,\n  \"ect\": null,\n";
    if (!session.empty()) text += "  \"session\": " + session + ",\n";
    text += "  \"char_stats\": {";
    for (size_t i = 0; i < names.size(); ++i) {
        text += std::string(i ? "," : "") + "\n    \"" + names[i] +
                "\": {\n      \"hits\": 1,\n      \"total_f0\": 1.0,\n      \"char_id\": \"1001\",\n"
                "      \"skills\": {\n        \"4660\": {\n          \"hits\": 1,\n          \"total\": 1.0\n"
                "        }\n      },\n      \"hps\": 0.0\n    }";
    }
    // With no names the braces close on the same line, as "{},", and the empty hits list below
    // does likewise.
    text += names.empty() ? "},\n" : "\n  },\n";
    text += "  \"hits\": [";
    for (size_t i = 0; i < elapsed.size(); ++i) {
        std::ostringstream e;
        // Default stream precision keeps six significant digits: 1.0 is written as 1, and
        // 1234.5678 as 1234.57.
        e << elapsed[i];
        text += std::string(i ? "," : "") + "\n    {\n      \"char_id\": \"1001\",\n      \"char_name\": \"雲霄\",\n"
                "      \"F0\": {\n        \"int\": 600000,\n        \"f32\": 600000.0\n      },\n"
                "      \"ge_handle\": 4660,\n      \"elapsed\": " + e.str() + "\n    }";
    }
    text += elapsed.empty() ? "]" : "\n  ]";
    text += tail_members + "\n}";
    return text;
}

}  // namespace vyx::test

int main(int argc, char** argv) {
    return vyx::test::run_widget_tests(
        argc, argv,
        {.before_app = vyx::test::before_app, .with_app = vyx::test::with_app, .after = vyx::test::release_fonts});
}
