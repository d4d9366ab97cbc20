// Gallery entries of the cultivation guide: the window for a fixture
// character (the first by name: breakthrough, bond gift and skill tables,
// header materials and bosses), and the empty guide an unusable data file
// gives. The fixture uses the shipped material ids, so the binary shows the
// drawn icons beside it.
#include "tools/gallery/gallery.h"

#include "engine/json/json.h"
#include "engine/cultivation/cultivation_texts.h"
#include "gui_qt/cultivation/cultivation_dialog.h"

#include <QToolButton>

namespace vyx::gallery {
namespace {

// One fixture holds the cases the guide has to lay out: character 1001 has a level 0 with no
// materials and gold 0, skill levels that jump from 1 to 4 to 7, and levels with and without
// require_breakthrough, while 1003 and 1002 carry only a breakthrough list and stand out of id
// order. Efficiency is stored, not computed here, and equals bond divided by price: 300 / 12000 =
// 0.025, 60 / 1500 = 0.04, 20 / 350 = 0.05714. huge_texts searches this text literally, so a
// change of spacing or numbers must be carried over to its pairs.
constexpr std::string_view kFixture = R"({
  "characters": {
    "1001": {
      "codename": "yunxiao", "avatar": "yunxiao.png", "name_zh": "雲霄", "name_en": "Yunxiao",
      "breakthrough": [
        {"level": 0, "max_char_level": 20, "materials": [], "gold": 0},
        {"level": 1, "max_char_level": 30, "materials": [{"id": "OrdinaryMon_Skyfeather_lv1", "count": 4}, {"id": "Growth_Crystal", "count": 2}], "gold": 5000},
        {"level": 2, "max_char_level": 40, "materials": [{"id": "OrdinaryMon_Skyfeather_lv2", "count": 6}, {"id": "Growth_Crystal", "count": 6}, {"id": "Worldboss_ThunderWyrm", "count": 2}], "gold": 40000},
        {"level": 3, "max_char_level": 50, "materials": [{"id": "OrdinaryMon_Skyfeather_lv3", "count": 8}, {"id": "Growth_Crystal", "count": 14}, {"id": "Worldboss_ThunderWyrm", "count": 6}], "gold": 1500000}
      ],
      "bond_top3": [
        {"item_id": "Gift_StarlitMusicBox", "name_zh": "星夜音樂盒", "name_cn": "星夜音乐盒", "name_en": "Starlit Music Box", "tag": "speed", "bond": 300, "price": 12000, "currency": "甲殼幣", "efficiency": 0.025},
        {"item_id": "Gift_JasmineTea", "name_zh": "茉莉花茶", "name_cn": "茉莉花茶", "name_en": "Jasmine Tea", "tag": "balanced", "bond": 60, "price": 1500, "currency": "甲殼幣", "efficiency": 0.04},
        {"item_id": "Gift_OsmanthusCake", "name_zh": "桂花糕", "name_cn": "桂花糕", "name_en": "Osmanthus Cake", "tag": "cheap", "bond": 20, "price": 350, "currency": "甲殼幣", "efficiency": 0.05714}
      ],
      "skills": {
        "skill": {"levels": [
          {"level": 1, "materials": [{"id": "SkillUp_Gale_lv1", "count": 2}], "gold": 1500},
          {"level": 4, "require_breakthrough": 1, "materials": [{"id": "SkillUp_Gale_lv2", "count": 3}], "gold": 12000},
          {"level": 7, "require_breakthrough": 3, "materials": [{"id": "SkillUp_Gale_lv3", "count": 4}, {"id": "weeklyclone_ClocktowerWarden", "count": 2}], "gold": 80000}
        ]},
        "melee": {"levels": [
          {"level": 1, "materials": [{"id": "SkillUp_Gale_lv1", "count": 2}], "gold": 1500},
          {"level": 2, "materials": [{"id": "SkillUp_Gale_lv1", "count": 3}], "gold": 3000}
        ]},
        "passive_1": {"levels": [
          {"level": 1, "require_breakthrough": 2, "materials": [{"id": "SkillUp_Gale_lv2", "count": 5}], "gold": 30000}
        ]}
      },
      "boss_materials": ["weeklyclone_ClocktowerWarden", "Worldboss_ThunderWyrm"]
    },
    "1003": {
      "codename": "lynn", "avatar": "lynn.png", "name_zh": "琳恩", "name_en": "Lynn",
      "breakthrough": [{"level": 1, "max_char_level": 30, "materials": [{"id": "Growth_Crystal", "count": 2}], "gold": 5000}]
    },
    "1002": {
      "codename": "zel", "avatar": "zel.png", "name_zh": "澤爾", "name_en": "Zel",
      "breakthrough": [{"level": 1, "max_char_level": 30, "materials": [{"id": "OrdinaryMon_Emberhorn_lv1", "count": 4}], "gold": 5000}]
    }
  },
  "materials": {
    "OrdinaryMon_Skyfeather_lv1": {"name_zh": "天羽殘片", "name_cn": "天羽残片", "name_en": "Skyfeather Fragment"},
    "OrdinaryMon_Skyfeather_lv2": {"name_zh": "天羽結晶", "name_cn": "天羽结晶", "name_en": "Skyfeather Crystal"},
    "OrdinaryMon_Skyfeather_lv3": {"name_zh": "天羽核心", "name_cn": "天羽核心", "name_en": "Skyfeather Core"},
    "SkillUp_Gale_lv1": {"name_zh": "疾風·入門", "name_cn": "疾风·入门", "name_en": "Gale Primer"},
    "SkillUp_Gale_lv2": {"name_zh": "疾風·精要", "name_cn": "疾风·精要", "name_en": "Gale Digest"},
    "SkillUp_Gale_lv3": {"name_zh": "疾風·奧義", "name_cn": "疾风·奥义", "name_en": "Gale Mastery"},
    "Worldboss_ThunderWyrm": {"name_zh": "雷鳴龍鱗", "name_cn": "雷鸣龙鳞", "name_en": "Thunder Wyrm Scale"},
    "weeklyclone_ClocktowerWarden": {"name_zh": "守衛齒輪", "name_cn": "守卫齿轮", "name_en": "Warden's Cog"},
    "Growth_Crystal": {"name_zh": "成長結晶", "name_cn": "成长结晶", "name_en": "Growth Crystal"}
  },
  "boss_icons": {"Worldboss_ThunderWyrm": "boss_thunder_wyrm.png", "weeklyclone_ClocktowerWarden": "boss_clocktower_warden.png"}
})";

// Keyed by the item_id of the gifts in bond_top3. Gift_OsmanthusCake has no entry, so the guide
// also holds a gift without a source.
constexpr std::string_view kGiftSources = R"({
  "Gift_StarlitMusicBox": {"source_zh": "星港商會", "source_cn": "星港商会", "source_en": "Starport Guild Shop"},
  "Gift_JasmineTea": {"source_zh": "街角茶館", "source_cn": "街角茶馆", "source_en": "Corner Teahouse"}
})";

// The guide's widest texts: gold and prices of 9 to 12 digits, counts of
// four, the longest material, gift and shop names of the shipped tables.
std::string huge_texts(std::string text) {
    // Each pair is an exact piece of JSON and its replacement, colon and space included. A pair
    // that matches nothing is passed over silently, so after an edit of the fixture the huge
    // window could show ordinary values again. The closing brace in the "count": 6} pair ties it
    // to the whole number 6; it hits three materials, two at breakthrough level 2 and one at level
    // 3. Bond and price grow but the stored efficiency does not, so that gift still reads 0.025.
    const std::pair<std::string_view, std::string_view> changes[] = {
        {R"("gold": 1500000)", R"("gold": 123456789012)"},
        {R"("gold": 80000)", R"("gold": 98765432109)"},
        {R"("gold": 40000)", R"("gold": 987654321)"},
        {R"("count": 14)", R"("count": 9999)"},
        {R"("count": 6})", R"("count": 8888})"},
        {R"("price": 12000)", R"("price": 987654321)"},
        {R"("bond": 300)", R"("bond": 99999)"},
        {R"("name_en": "Thunder Wyrm Scale")", R"("name_en": "Witch's Mirror Shard")"},
        {R"("source_en": "Corner Teahouse")", R"("source_en": "Amusement Park Gift Shop")"},
        {R"("source_zh": "街角茶館")", R"("source_zh": "遊樂園禮品店")"},
        {R"("source_cn": "街角茶馆")", R"("source_cn": "游乐园礼品店")"},
    };
    // Both fixture texts run through the whole list: the source_ pairs match only in kGiftSources,
    // the others only in kFixture. The search resumes behind the inserted text, at + to.size(), so
    // a replacement that contained its own search text could not make the loop run forever.
    for (const auto& [from, to] : changes) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// Takes the two JSON texts through json::parse and parse_guide_data, with no file read. A failure
// at either stage comes back as an empty guide with an error text, the same form make_broken_guide
// builds by hand; success has an empty error.
cultivation::GuideLoad fixture_guide(bool huge = false) {
    json::ParseResult guide = json::parse(huge ? huge_texts(std::string(kFixture)) : std::string(kFixture));
    json::ParseResult sources = json::parse(huge ? huge_texts(std::string(kGiftSources)) : std::string(kGiftSources));
    // This test has to come before the next statement, which dereferences both values. Both error
    // texts are joined because either parse may be the one that failed.
    if (!guide || !guide.value->is_object() || !sources) return {{}, "gallery fixture: " + guide.error + sources.error};
    // The gift sources are a text of their own, but parse_guide_data gets a single object, so they
    // are hung into the guide under this key before the call. Set afterwards, they would not reach
    // the parsed data.
    guide.value->as_object()->set("_gift_sources", std::move(*sources.value));
    cultivation::GuideParse parsed = cultivation::parse_guide_data(*guide.value->as_object());
    if (!parsed.data) return {{}, parsed.error};
    return {std::move(*parsed.data), {}};
}

// Opens on the first name; the fixture character is chosen as a click would.
std::unique_ptr<QWidget> make_guide(bool huge = false) {
    // Held in a local first, because the character's name must be read from it before the dialog
    // takes it over.
    cultivation::GuideLoad guide = fixture_guide(huge);
    const cultivation::CultivationCharacter* yunxiao = guide.data.find_character("1001");
    // Copied into a QString here since yunxiao points into guide.data, which is moved into the
    // dialog on the next line; the pointer must not be used after that.
    const QString name = yunxiao != nullptr ? QString::fromStdString(cultivation::_char_display_name(*yunxiao)) : QString();
    auto dialog = std::make_unique<CultivationDialog>(std::move(guide));
    // The character is found by the tooltip of its button, which must equal the display name
    // exactly. The window's own click handling then does the selection, so nothing of the dialog's
    // inner state is set from here.
    for (QToolButton* button : dialog->findChildren<QToolButton*>()) {
        if (button->toolTip() == name) button->click();
    }
    return dialog;
}

// No file is read: the message is a fixed sample handed over with an empty guide, so the entry
// looks the same whatever data is installed.
std::unique_ptr<QWidget> make_broken_guide() {
    return std::make_unique<CultivationDialog>(
        cultivation::GuideLoad{{}, "data/cultivation.json is not valid JSON: unexpected end of input at byte 17"});
}

}  // namespace

// Only registers the entries; each window is built when its function is called. make_guide is
// wrapped in lambdas because its default argument does not carry over to a function pointer, while
// make_broken_guide has no parameters and can be passed directly.
void add_cultivation_entries(std::vector<Entry>& list) {
    list.push_back({"cultivation_guide", "CultivationDialog: a fixture character's breakthrough, gifts and skills",
                    [] { return make_guide(); }});
    // The same call as for the entry above. The lambda sets no language, so the English one must
    // already be in force when it runs, as the display name is looked up at that moment too.
    list.push_back({"cultivation_guide_en", "CultivationDialog in English: the gift badges read whole",
                    [] { return make_guide(); }});
    // The true sends both fixture texts through huge_texts before they are parsed.
    list.push_back({"cultivation_guide_huge", "CultivationDialog: gold of 12 digits, the longest names",
                    [] { return make_guide(true); }});
    list.push_back({"cultivation_guide_huge_en", "CultivationDialog in English: gold of 12 digits, the longest names",
                    [] { return make_guide(true); }});
    list.push_back({"cultivation_guide_broken", "CultivationDialog: the empty guide of an unusable data file",
                    make_broken_guide});
}

}  // namespace vyx::gallery
