// Gallery entries of the gacha history window over a fixture store (the
// shipped catalogue's pools, items and characters, so the drawn icons show):
// the gate page before consent, the statistics over all pools, and a
// character pool page with its pity maps. The store and the consent live in
// a folder of their own; the program folder's store is never touched.
#include "tools/gallery/gallery.h"

#include "engine/base/paths.h"
#include "engine/bridge/vyx_bridge.h"
#include "engine/core/vyx_core.h"
#include "engine/gacha/gacha_records.h"
#include "engine/json/json.h"
#include "engine/online/identity_store.h"
#include "gui_qt/gacha/category_bar.h"
#include "gui_qt/gacha/gacha_catalogue.h"
#include "gui_qt/gacha/gacha_consent_dialog.h"
#include "gui_qt/gacha/gacha_dialog.h"
#include "gui_qt/theme/display_tables.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace vyx::gallery {
namespace {

constexpr int64_t T0 = 639168624000000000;  // 2026-06-12 12:00:00 UTC
constexpr int64_t MINUTE = 600000000;

// huge: besides, rewards of nine to twelve digits and a pool whose first
// S rank comes after 1234 rolls.
std::vector<GachaRecord> fixture_records(bool huge = false) {
    std::vector<GachaRecord> records;
    int64_t ticks = T0;
    if (huge) {
        records.push_back(GachaRecord::monopoly(6, "Star_coin", {"Star_coin,987654321098"}, "cardpool_Standard", ticks));
        records.push_back(
            GachaRecord::monopoly(5, "Dice_ticket_02", {"Dice_ticket_02,123456789"}, "cardpool_Standard", ticks));
        for (int roll = 1; roll <= 1234; ++roll) {
            records.push_back(GachaRecord::monopoly(1 + roll % 6, "Dice_ticket_01",
                                                    {roll == 1234 ? "1004" : "Star_coin,999999999"},
                                                    "cardpool_Standard", ticks));
            ticks += MINUTE;
        }
    }
    // Starlit Promise: S-rank Yunxiao at rolls 38 and 81, Nova at 120, the
    // costume at 64; dice tickets and coins between.
    for (int roll = 1; roll <= 130; ++roll) {
        std::vector<std::string> rewards;
        if (roll == 38 || roll == 81) rewards = {"1001"};
        else if (roll == 120) rewards = {"1005"};
        else if (roll == 64) rewards = {"Fashion_Yunxiao_Starlit"};
        else if (roll % 9 == 0) rewards = {"1002"};
        else if (roll % 7 == 0) rewards = {"Fashion_Zel_Uniform"};
        else if (roll % 3 == 0) rewards = {"Dice_ticket_02"};
        else if (roll % 2 == 0) rewards = {"Star_coin,500"};
        else rewards = {"Dice_ticket_01"};
        const std::string tile = rewards[0] == "Dice_ticket_02" ? "Dice_ticket_02,30" : rewards[0];
        records.push_back(GachaRecord::monopoly(1 + roll % 6, tile, rewards, "cardpool_Starlit", ticks));
        if (roll % 25 == 0) records.push_back(GachaRecord::monopoly(0, "Growth_Crystal", {"Growth_Crystal,5"}, "cardpool_Starlit", ticks));
        ticks += MINUTE;
    }
    for (int roll = 1; roll <= 40; ++roll) {
        records.push_back(GachaRecord::monopoly(1 + roll % 6, "Dice_ticket_01", {roll == 33 ? "1004" : "Dice_ticket_01"},
                                                "cardpool_Standard", ticks));
        ticks += MINUTE;
    }
    records.push_back(GachaRecord::monopoly(-1, "Star_coin", {"Star_coin,1000"}, "cardpool_Standard", ticks));
    // Two weapon pools in ten-pull batches: the featured weapons now and then.
    for (int batch = 0; batch < 8; ++batch) {
        const std::string pool = batch < 5 ? "ForkLottery_Kite" : "ForkLottery_Ember";
        for (int i = 0; i < 10; ++i) {
            std::string item = i % 4 == 0 ? "fork_Reed" : "fork_Lance";
            if ((batch == 2 && i == 6) || (batch == 4 && i == 1)) item = "fork_Kite";
            if (batch == 6 && i == 3) item = "fork_Ember";
            records.push_back(GachaRecord::fork(item, pool, ticks));
        }
        ticks += 10 * MINUTE;
    }
    return records;
}

// Sets VYX_BASE_DIR for a scope and puts the previous value back.
class BaseDirScope {
public:
    explicit BaseDirScope(const QString& path) : previous_(qgetenv("VYX_BASE_DIR")), had_(qEnvironmentVariableIsSet("VYX_BASE_DIR")) {
        qputenv("VYX_BASE_DIR", path.toUtf8());
    }
    ~BaseDirScope() {
        if (had_) qputenv("VYX_BASE_DIR", previous_);
        else qunsetenv("VYX_BASE_DIR");
    }

private:
    QByteArray previous_;
    bool had_;
};

struct Fixture {
    // linked: the identity holds a linked account, which the upload carries.
    explicit Fixture(bool consent, bool huge = false, bool linked = false) {
        // The shipped tables are read from the program folder first.
        (void)gacha_catalogue();
        (void)display_tables();
        const std::string folder_path = folder.path().toStdString();
        json::Array list;
        for (const GachaRecord& record : fixture_records(huge)) list.push_back(record.to_value());
        json::Object store;
        store.set("version", json::Value(int64_t{1}));
        store.set("records", json::Value(std::move(list)));
        std::ofstream(folder_path + "/gacha_records.json") << json::dump(json::Value(std::move(store)));
        std::ofstream(folder_path + "/settings.json")
            << (consent ? R"({"gacha_upload_consent": true})"
                        : linked ? R"({"discord_id": "123456789012345678", "analytics_token": "t-1"})" : "{}");
        // The core reads the shipped tables through data/ of the folder.
        std::error_code ec;
        std::filesystem::create_directory_symlink(data_dir(), folder_path + "/data", ec);
        // Until the window is built: the store and the consent it reads.
        scope.emplace(folder.path());
        core = std::make_unique<VyxCore>();
        bridge = std::make_unique<VyxBridge>(*core);
        if (linked) identity = std::make_unique<IdentityStore>();
    }
    QTemporaryDir folder;
    std::optional<BaseDirScope> scope;
    std::unique_ptr<VyxCore> core;
    std::unique_ptr<VyxBridge> bridge;
    std::unique_ptr<IdentityStore> identity;
};

class GalleryGacha : private Fixture, public GachaDialog {
public:
    GalleryGacha(bool consent, int category, bool huge = false, bool linked = false)
        : Fixture(consent, huge, linked), GachaDialog(*core, *bridge, identity.get()) {
        scope.reset();
        if (category > 0) _cat_bar_()->_buttons()[static_cast<size_t>(category)]->click();
        // The pool with the pity maps.
        const auto& keys = _char_pool_keys_();
        const auto starlit = std::find(keys.begin(), keys.end(), "cardpool_Starlit");
        if (starlit != keys.end()) _char_tabs_()->setCurrentIndex(static_cast<int>(starlit - keys.begin()));
    }
};

}  // namespace

void add_gacha_entries(std::vector<Entry>& list) {
    list.push_back({"gacha_gate", "GachaDialog: the gate page before consent",
                    [] { return std::make_unique<GalleryGacha>(false, 0); }});
    list.push_back({"gacha_gate_en", "GachaDialog in English: the gate button shows its \"&\"",
                    [] { return std::make_unique<GalleryGacha>(false, 0); }});
    list.push_back({"gacha_gate_linked", "GachaDialog: the gate page with a linked account sent along",
                    [] { return std::make_unique<GalleryGacha>(false, 0, false, true); }});
    list.push_back({"gacha_gate_linked_en", "GachaDialog in English: the gate page with a linked account",
                    [] { return std::make_unique<GalleryGacha>(false, 0, false, true); }});
    list.push_back({"gacha_consent_linked", "GachaConsentDialog with a linked account sent along",
                    [] { return std::make_unique<GachaConsentDialog>(nullptr, true); }});
    list.push_back({"gacha_consent_linked_en", "GachaConsentDialog in English with a linked account",
                    [] { return std::make_unique<GachaConsentDialog>(nullptr, true); }});
    list.push_back({"gacha_all", "GachaDialog: statistics over all pools of a fixture store",
                    [] { return std::make_unique<GalleryGacha>(true, 0); }});
    list.push_back({"gacha_char_pool", "GachaDialog: a character pool page with its pity maps",
                    [] { return std::make_unique<GalleryGacha>(true, 1); }});
    list.push_back({"gacha_all_huge", "GachaDialog: rewards of 9 to 12 digits, an S rank after 1234 rolls",
                    [] { return std::make_unique<GalleryGacha>(true, 0, true); }});
    list.push_back({"gacha_all_huge_en", "GachaDialog in English with the same store",
                    [] { return std::make_unique<GalleryGacha>(true, 0, true); }});
    list.push_back({"gacha_char_pool_huge_en", "GachaDialog in English: a character pool page of the same store",
                    [] { return std::make_unique<GalleryGacha>(true, 1, true); }});
}

}  // namespace vyx::gallery
