/*
 * Holds the interface texts and turns them into one lookup table per locale. kFixedTexts carries
 * each key with its Traditional Chinese and English text, and fixed_table copies one of these
 * columns into a JSON object. The Locales constructor derives the Simplified object from the
 * Traditional one, replaces its language-switch label and indexes the three objects as
 * LocaleTexts. LOCALES() does this on its first call and then hands out the same constant object,
 * so a lookup goes from code to table to text with no lock of its own. An unknown code or key
 * yields a null pointer.
 */
#include "engine/settings/locales.h"


#include "engine/settings/settings.h"

namespace vyx {

namespace {

// One row of the table below. There is no field for Simplified Chinese, because that text is
// derived from zh_tw; to change a Simplified wording, change zh_tw or add an override in the
// Locales constructor, as is done for lang_toggle. The views own nothing: they point at string
// literals, which live for the whole run and let the table be constexpr.
struct FixedText {
    // The name that callers pass to t(). A caller's misspelt key is no error at build or run time:
    // the lookup misses and t() returns the key, so the user sees something like "rm_clse" in
    // place of the text. Renaming a key therefore means changing its callers in the same step.
    std::string_view key;
    // Feeds two locales, zh_TW directly and zh_CN through auto_cn. Fields in braces need the same
    // names as in the English text, since t() returns them unfilled and whoever fills them does
    // not know the language: rm_scanning_count, for example, has {count} and {total} in both
    // columns.
    std::string_view zh_tw;
    // One language never stands in for another: t() looks in the current locale's table and then
    // falls back to the key itself. A new row therefore needs both columns written. Limits quoted
    // in a text, such as the 540 seconds and 50,000 damage of rm_upload_hint, are plain characters
    // that do not follow any setting.
    std::string_view en;
};

// Who runs the upload service and how to reach them. The deployer supplies
// the real values; the consent texts below are built from these.
#define VYX_OPERATOR_ZH "Vyx DPS Dizer 社群分析平台營運團隊"
// These are macros and not constants because the bodies place them between string literals. The
// compiler joins adjacent literals into one, but a string_view variable in that place would not
// compile. The English value starts with a lower-case "the" because both English bodies put it
// after "Collected by: ".
#define VYX_OPERATOR_EN "the Vyx DPS Dizer community analytics platform team"
// The braces and the "link:" prefix belong to the text. t() does not interpret them, so a window
// showing a consent body receives them as they stand and has to treat this marker differently from
// fields such as {count}. The four bodies below share the macro, so one edit reaches both consents
// in both languages.
#define VYX_CONTACT_LINK "{link:https://discord.gg/vyxdps}"
// Plain text without the link wrapper. Like the other three macros it is undefined after the last
// body: kFixedTexts can use the finished constants, but a row there cannot use the macros
// themselves.
#define VYX_CONTACT_MAIL "privacy@vyx-dps.example"

// The pieces are joined without any separator, so each line brings its own "\n" and a lone "\n"
// makes a blank line. The F6 is fixed text and is not read from the hotkey settings; if the
// default changes, this body and the English one both have to be edited.
constexpr std::string_view kHelpBodyZh =
    "Vyx DPS Dizer 使用說明\n"
    "\n"
    "■ 基本操作\n"
    "• 請以系統管理員身分執行本程式，遊戲封包會自動偵測。\n"
    "• DPS 浮窗即時顯示戰鬥統計；在浮窗上按右鍵，可從選單切換為經典浮窗。\n"
    "• 重置熱鍵（預設 F6）會儲存本場戰報並重置統計。\n"
    "\n"
    "■ 功能\n"
    "• 戰報管理：查看、上傳與刪除戰報。\n"
    "• 角色養成：突破材料、好感度送禮效率與技能升級。\n"
    "• 抽卡紀錄：自動從遊戲封包擷取，並提供統計。\n"
    "• 社群排行榜：上傳戰報後即可查看。\n"
    "• 個人數據中心、戰報比對與隊伍組成分析。";

// Follows kHelpBodyZh bullet by bullet, three under the basics and five under the features.
// Nothing checks that the two agree, so a bullet added to one has to be added to the other by
// hand; the Simplified help follows from the Chinese body.
constexpr std::string_view kHelpBodyEn =
    "Vyx DPS Dizer — How to Use\n"
    "\n"
    "■ Basics\n"
    "• Run the program as administrator; the game's packets are detected automatically.\n"
    "• The DPS overlay shows live combat statistics; its right-click menu switches to the classic overlay.\n"
    "• The reset hotkey (F6 by default) saves a report of the fight and resets the statistics.\n"
    "\n"
    "■ Features\n"
    "• Report Manager: view, upload and delete reports.\n"
    "• Character Growth Guide: ascension materials, bond gift efficiency and skill upgrades.\n"
    "• Gacha History: captured automatically from the game's packets, with statistics.\n"
    "• Community rankings: available once you have uploaded reports.\n"
    "• Personal Dashboard, report comparison and team composition analysis.";

// The seven numbered sections match those of the English body. Sections three and six are each one
// paragraph made of two literals: the first has no "\n" at its end, and Chinese needs no space at
// the joint. Section two speaks of an anonymous device identifier; the case of a linked account is
// told by the separate row consent_linked_account, so a change in what is sent concerns both
// texts.
constexpr std::string_view kConsentBodyZh =
    "戰報資料上傳同意書\n"
    "\n"
    "蒐集者：" VYX_OPERATOR_ZH "（以下稱「本平台」）\n"
    "\n"
    "一、蒐集目的\n"
    "本平台蒐集您上傳的戰報資料，用於：戰鬥統計與分析服務；社群數據研究與應用開發；AI 模型訓練與數據分析。\n"
    "\n"
    "二、蒐集之資料類別\n"
    "上傳的戰報包含：匿名裝置識別碼（於本機產生的隨機 UUID）；遊戲內角色名稱；戰鬥數值（傷害、命中次數、DPS 等）；隊伍組成與戰鬥時長。\n"
    "戰報不包含：真實姓名、帳號密碼、IP 位址或遊戲登入資料。\n"
    "\n"
    "三、利用期間、地區、對象及方式\n"
    "期間：本平台營運期間，或至您請求刪除為止。地區：本平台伺服器所在地區。對象：本平台及其社群使用者（僅限統計結果）。"
    "方式：於社群分析平台公開統計結果、彙總分析、作為 AI 訓練資料，以及遊戲數據研究。\n"
    "\n"
    "四、您的權利\n"
    "依個人資料保護法，您得請求查詢或閱覽、製給複製本、補充或更正、停止蒐集處理利用，或刪除您的資料。聯絡管道：\n"
    "Discord 社群：" VYX_CONTACT_LINK "\n"
    "電子郵件：" VYX_CONTACT_MAIL "\n"
    "\n"
    "五、不同意之影響\n"
    "若您不同意，本工具不會上傳任何戰報，其他所有功能均不受影響。\n"
    "\n"
    "六、免責聲明\n"
    "本工具以被動方式監聽封包，不修改任何遊戲檔案或記憶體。統計結果的準確度取決於擷取到的封包，不保證完全正確。"
    "因使用本工具與遊戲營運商發生的爭議或帳號處分，由使用者自行承擔。\n"
    "\n"
    "七、同意書版本\n"
    "本同意書版本為 1.0。內容修訂時，將再次顯示新版本徵求您的同意。";

// Says the same as kConsentBodyZh, section for section, and names the version again as plain text,
// so a revision has to raise the number in both bodies. Where two literals form one paragraph, the
// first ends in a space: without it, "(statistics only)." would run straight into "Use:", and "not
// guaranteed." into "Any dispute".
constexpr std::string_view kConsentBodyEn =
    "Combat Report Upload Consent\n"
    "\n"
    "Collected by: " VYX_OPERATOR_EN " (\"the Platform\")\n"
    "\n"
    "1. Purposes of collection\n"
    "The Platform collects the combat reports you upload for: combat statistics and analysis services; community data research and application development; AI model training and data analysis.\n"
    "\n"
    "2. Data collected\n"
    "An uploaded report holds: an anonymous device identifier (a random UUID made on your machine); in-game character names; combat values such as damage, hit count and DPS; team composition and combat duration.\n"
    "A report does not hold: your real name, account passwords, IP addresses or game login data.\n"
    "\n"
    "3. Period, region, recipients and use\n"
    "Period: while the Platform operates, or until you ask for deletion. Region: where the Platform's servers are located. Recipients: the Platform and its community users (statistics only). "
    "Use: public statistics on the community analytics platform, aggregate analysis, AI training data and game-data research.\n"
    "\n"
    "4. Your rights\n"
    "Under personal-data law you may ask to inquire into or review your data, receive copies, have it corrected, have its processing stopped, or have it deleted. Contact:\n"
    "Discord community: " VYX_CONTACT_LINK "\n"
    "E-mail: " VYX_CONTACT_MAIL "\n"
    "\n"
    "5. If you do not consent\n"
    "No report is uploaded; every other function of the tool works as before.\n"
    "\n"
    "6. Disclaimer\n"
    "The tool captures packets passively and modifies no game file or memory. The accuracy of the statistics depends on the captured packets and is not guaranteed. "
    "Any dispute with the game operator, or any account penalty, arising from the use of the tool is the user's own responsibility.\n"
    "\n"
    "7. Consent version\n"
    "This is version 1.0 of the consent. A revised text will be shown to you for agreement again.";

// Close to the report consent but not a copy with other nouns. Section four, on upload timing,
// exists only for gacha records, so the rights, the refusal, the disclaimer and the version move
// from sections four to seven to sections five to eight. Take care when carrying an edit from one
// consent to the other by number. The version in section eight is this text's own, so the two
// consents can be revised separately.
constexpr std::string_view kGachaConsentBodyZh =
    "抽卡紀錄資料上傳同意書\n"
    "\n"
    "蒐集者：" VYX_OPERATOR_ZH "（以下稱「本平台」）\n"
    "\n"
    "一、蒐集目的\n"
    "本平台蒐集您的抽卡紀錄，用於：抽卡紀錄統計與保存；社群出貨率統計與遊戲數據研究；AI 模型訓練與數據分析。\n"
    "\n"
    "二、蒐集之資料類別\n"
    "上傳的資料包含：匿名裝置識別碼（於本機產生的隨機 UUID）；抽卡紀錄（時間戳記、骰子點數、獲得的物品或角色、卡池）。\n"
    "不包含：真實姓名、帳號密碼、IP 位址或遊戲登入資料。\n"
    "\n"
    "三、利用期間、地區、對象及方式\n"
    "期間：本平台營運期間，或至您請求刪除為止。地區：本平台伺服器所在地區。對象：本平台及其社群使用者（僅限統計結果）。"
    "方式：於社群分析平台公開出貨率統計、彙總分析、作為 AI 訓練資料，以及遊戲數據研究。\n"
    "\n"
    "四、上傳時機\n"
    "同意後，本機既有及日後新增的抽卡紀錄，將於社群統計服務上線後自動上傳。\n"
    "\n"
    "五、您的權利\n"
    "依個人資料保護法，您得請求查詢或閱覽、製給複製本、補充或更正、停止蒐集處理利用，或刪除您的資料。聯絡管道：\n"
    "Discord 社群：" VYX_CONTACT_LINK "\n"
    "電子郵件：" VYX_CONTACT_MAIL "\n"
    "\n"
    "六、不同意之影響\n"
    "若您不同意，抽卡統計視窗將無法使用；本機紀錄仍會持續保存，其他所有功能均不受影響。\n"
    "\n"
    "七、免責聲明\n"
    "本工具以被動方式監聽封包，不修改任何遊戲檔案或記憶體。紀錄的完整度取決於您在程式執行期間翻閱過哪些紀錄頁面，不保證完全正確。"
    "因使用本工具與遊戲營運商發生的爭議或帳號處分，由使用者自行承擔。\n"
    "\n"
    "八、同意書版本\n"
    "本同意書版本為 1.0。內容修訂時，將再次顯示新版本徵求您的同意。";

// Differs from the report consent in what a refusal costs: here the gacha statistics window stays
// unavailable, while there every other function keeps working. Agreement also covers records that
// already exist, as section 4 says. The row gacha_gate_desc tells the user the same terms in
// short, so a change of terms has to be made in both bodies and in that row.
constexpr std::string_view kGachaConsentBodyEn =
    "Gacha Record Upload Consent\n"
    "\n"
    "Collected by: " VYX_OPERATOR_EN " (\"the Platform\")\n"
    "\n"
    "1. Purposes of collection\n"
    "The Platform collects your gacha records for: gacha record statistics and keeping; community drop-rate statistics and game-data research; AI model training and data analysis.\n"
    "\n"
    "2. Data collected\n"
    "The upload holds: an anonymous device identifier (a random UUID made on your machine); your gacha records (time stamps, dice points, items or characters obtained, pools).\n"
    "It does not hold: your real name, account passwords, IP addresses or game login data.\n"
    "\n"
    "3. Period, region, recipients and use\n"
    "Period: while the Platform operates, or until you ask for deletion. Region: where the Platform's servers are located. Recipients: the Platform and its community users (statistics only). "
    "Use: public drop-rate statistics on the community analytics platform, aggregate analysis, AI training data and game-data research.\n"
    "\n"
    "4. Upload timing\n"
    "Once you agree, your existing and future local gacha records are uploaded automatically when the community statistics service is live.\n"
    "\n"
    "5. Your rights\n"
    "Under personal-data law you may ask to inquire into or review your data, receive copies, have it corrected, have its processing stopped, or have it deleted. Contact:\n"
    "Discord community: " VYX_CONTACT_LINK "\n"
    "E-mail: " VYX_CONTACT_MAIL "\n"
    "\n"
    "6. If you do not consent\n"
    "The gacha statistics window stays unavailable; your local records are still kept, and every other function works as before.\n"
    "\n"
    "7. Disclaimer\n"
    "The tool captures packets passively and modifies no game file or memory. How complete the records are depends on which history pages you opened while the program ran, and is not guaranteed. "
    "Any dispute with the game operator, or any account penalty, arising from the use of the tool is the user's own responsibility.\n"
    "\n"
    "8. Consent version\n"
    "This is version 1.0 of the consent. A revised text will be shown to you for agreement again.";

#undef VYX_OPERATOR_ZH
#undef VYX_OPERATOR_EN
#undef VYX_CONTACT_LINK
#undef VYX_CONTACT_MAIL

// Key, Traditional Chinese, English; in the order the windows show them.
constexpr FixedText kFixedTexts[] = {
    // Titles
    {"app_title", "Vyx DPS Dizer", "Vyx DPS Dizer"},
    {"ovl_title", "Vyx DPS", "Vyx DPS"},
    // Application menu
    {"tray_show_main", "主視窗", "Main Window"},
    {"tray_report_manage", "戰報管理", "Report Manager"},
    {"tray_hotkey", "熱鍵設定", "Hotkey Settings"},
    {"tray_iface", "選擇網卡", "Select Interface"},
    {"tray_classic_overlay", "經典浮窗", "Classic Overlay"},
    {"tray_classic_enable", "啟用", "Enable"},
    {"tray_classic_normal", "Normal", "Normal"},
    {"tray_classic_mini", "Mini", "Mini"},
    {"tray_dashboard", "個人數據中心", "Personal Dashboard"},
    {"tray_sponsor_analytics", "更多數據", "More Data"},
    {"tray_youtube_search", "影片搜尋", "Video Search"},
    {"tray_cultivation", "角色養成", "Character Growth Guide"},
    {"tray_gacha", "抽卡紀錄", "Gacha History"},
    {"tray_copy_device_id", "複製 Device ID", "Copy Device ID"},
    {"tray_help", "使用說明", "Help"},
    {"tray_announcement", "公告", "Announcement"},
    {"tray_discord", "Discord 社群", "Discord Community"},
    {"tray_show_discord_name", "排行榜顯示 Discord 名稱", "Show Discord Name on Rankings"},
    {"tray_dump", "匯出封包 DUMP", "Export Packet DUMP"},
    {"tray_diag", "匯出網卡診斷", "Export Network Diagnostics"},
    {"tray_check_update", "檢查更新", "Check for Updates"},
    {"lang_toggle", "切換為简体中文", "切換為繁體中文"},
    {"tray_quit", "退出", "Quit"},
    // Messages and dialogs of the application menu
    {"tray_diag_exported", "診斷報告已匯出:\n{path}", "Diagnostics exported:\n{path}"},
    {"tray_dump_empty", "無封包可匯出", "No packets to export"},
    {"tray_dump_exporting", "正在匯出 {count} 個封包...", "Exporting {count} packets..."},
    {"tray_dump_exported", "封包 Dump 已匯出:\n{path}", "Packet dump exported:\n{path}"},
    {"tray_dump_failed", "匯出失敗: {error}", "Export failed: {error}"},
    {"tray_copied", "已複製到剪貼簿", "Copied to clipboard"},
    {"open_url_failed", "無法開啟連結：找不到可用的瀏覽器或檔案管理員", "The link could not be opened: no web browser or file manager could be started"},
    {"rm_no_token", "需要先上傳至少一筆戰報才能查看", "Upload at least one report first to view"},
    {"help_title", "使用說明", "How to Use"},
    {"help_body", kHelpBodyZh, kHelpBodyEn},
    // About box of the main window header
    {"about_title", "關於 Vyx DPS Dizer", "About Vyx DPS Dizer"},
    {"about_desc", "被動封包監聽 DPS 統計浮窗\n不修改任何遊戲檔案或記憶體", "Passive packet sniffing DPS overlay\nDoes not modify any game files or memory"},
    {"about_discord", "Discord 社群", "Discord Community"},
    {"about_close", "關閉", "Close"},
    // Main window header bar
    {"pill_hit", "hit", "hit"},
    {"pill_dmg", "dmg", "dmg"},
    {"pill_dps", "/s", "/s"},
    {"pill_hps", "hps", "hps"},
    {"header_compare", "比對模式", "Compare"},
    {"header_reset", "重置", "Reset"},
    // Live panels
    {"detail_empty", "← 選擇角色查看技能細節", "← Select character to view skills"},
    {"detail_col_skill", "技能ID", "Skill ID"},
    {"detail_col_hits", "次數", "Hits"},
    {"detail_col_dmg", "傷害", "Damage"},
    {"detail_col_crit", "暴擊", "Crit%"},
    {"detail_col_share", "占比", "Share"},
    {"ecg_title", "心電圖", "ECG"},
    // Classic overlay
    {"classic_waiting", "等待戰鬥…", "Waiting for combat…"},
    {"classic_col_name", "名稱", "Name"},
    {"classic_col_dmg", "傷害", "Damage"},
    {"classic_col_ratio", "佔比", "Ratio"},
    {"classic_col_dps", "DPS", "DPS"},
    // Interface choice dialog
    {"iface_title", "選擇網路介面", "Select Network Interface"},
    {"iface_detect_fail", "自動偵測失敗 — 請手動選擇網卡", "Auto-detection failed — please select manually"},
    {"iface_probing", "正在探測各介面封包...", "Probing interfaces for packets..."},
    {"iface_packets", "{count} 個封包", "{count} packets"},
    {"iface_error", "錯誤", "error"},
    {"iface_no_packets", "無封包", "no packets"},
    {"iface_done_ok", "探測完成 — 選擇有封包的介面", "Probing done — select an interface with packets"},
    {"iface_done_fail", "所有介面均未偵測到封包（確認遊戲是否已啟動）", "No game packets detected on any interface (is the game running?)"},
    {"iface_lock", "鎖定此介面（停止自動輪替）", "Lock this interface (stop auto-rotation)"},
    {"iface_confirm", "確認選擇", "Confirm"},
    {"iface_retry", "重新偵測", "Re-detect"},
    {"iface_close", "關閉", "Close"},
    // Hotkey dialog
    {"hotkey_title", "快捷鍵設定", "Hotkey Settings"},
    {"hotkey_hint", "點擊「錄製」後按下組合鍵", "Click \"Record\" then press a key combo"},
    {"hotkey_overlay_label", "顯示/隱藏卡片", "Toggle Card"},
    {"hotkey_main_label", "顯示/隱藏主視窗", "Toggle Main Window"},
    {"hotkey_reset_label", "重置統計", "Reset Stats"},
    {"hotkey_record", "錄製", "Record"},
    {"hotkey_recording", "按下組合鍵...", "Press key combo..."},
    {"hotkey_taken", "此組合鍵已用於「{action}」，請換一組", "Already used by \"{action}\": press another combo"},
    {"hotkey_save", "儲存", "Save"},
    {"hotkey_cancel", "取消", "Cancel"},
    // Start-up announcement
    {"startup_greeting", "歡迎使用 Vyx DPS Dizer", "Welcome to Vyx DPS Dizer"},
    {"startup_changelog_header", "當前版本", "Current Version"},
    {"startup_update_btn", "檢查更新", "Check Update"},
    {"startup_enter", "進入", "Enter"},
    // Report upload consent
    {"consent_title", "戰報資料上傳同意書", "Combat Report Upload Consent"},
    {"consent_info", "即將上傳 {count} 筆戰報", "Uploading {count} report(s)"},
    {"consent_info_excluded", "即將上傳 {count} 筆戰報（{excluded} 筆不符條件已排除）", "Uploading {count} report(s) ({excluded} excluded due to criteria)"},
    {"consent_agree_label", "我已閱讀並理解上述內容，同意將戰報資料上傳至社群分析平台進行統計分析及相關應用。", "I have read and agree to upload combat report data to the community analytics platform for statistical analysis."},
    {"consent_btn_read", "閱讀聲明", "Read Terms"},
    {"consent_btn_upload", "上傳", "Upload"},
    {"consent_btn_cancel", "返回", "Cancel"},
    {"consent_body", kConsentBodyZh, kConsentBodyEn},
    {"consent_linked_account", "由於已連結帳號，該帳號的 ID 與權杖（若已設定）會隨資料一併上傳，因此此次上傳並非匿名。", "Because an account is linked, its id and token (where set) are sent with this data, so this upload is not anonymous."},
    // Report side drawer
    {"sb_title", "戰報列表", "Reports"},
    {"sb_back", "返回", "Live"},
    {"sb_refresh", "刷新", "Refresh"},
    {"sb_manage", "管理", "Manage"},
    {"sb_upload", "上傳", "Upload"},
    {"sb_dashboard", "個人中心", "Dashboard"},
    {"sb_platform", "數據平台", "Platform"},
    {"sb_search_hint", "搜尋戰報（關卡 / 角色 / 日期）", "Search reports (stage / character / date)"},
    {"sb_more", "  …還有 {count} 筆（用搜尋縮小範圍）", "  …{count} more (refine search)"},
    {"sb_no_selection", "請先選擇一筆戰報", "Select a report first"},
    {"sb_upload_ok", "上傳成功", "Upload complete"},
    {"sb_upload_dup", "此戰報已上傳過", "Already uploaded"},
    {"sb_upload_fail", "上傳失敗", "Upload failed"},
    {"rm_btn_rankings", "排行榜", "Rankings"},
    // Report manager
    {"rm_title", "戰報管理", "Report Manager"},
    {"rm_damage_filter", "傷害", "Damage"},
    {"rm_duration_filter", "時長", "Duration"},
    {"rm_filter", "篩選", "Filter"},
    {"rm_refresh", "刷新", "Refresh"},
    {"rm_upload_hint", "上傳條件：有效戰鬥時長 ≤ 540 秒，總傷害 ≥ 50,000", "Upload criteria: combat duration ≤ 540s, total damage ≥ 50,000"},
    {"rm_col_date", "日期", "Date"},
    {"rm_col_stage", "關卡", "Stage"},
    {"rm_col_chars", "角色", "Characters"},
    {"rm_col_damage", "傷害", "Damage"},
    {"rm_col_hits", "命中", "Hits"},
    {"rm_col_duration", "時長", "Duration"},
    {"rm_select_all", "全選", "Select All"},
    {"rm_deselect", "取消選擇", "Deselect"},
    {"rm_scanning", "掃描中...", "Scanning..."},
    {"rm_scanning_count", "掃描中... {count} / {total}", "Scanning... {count} / {total}"},
    {"rm_upload", "上傳所選", "Upload Selected"},
    {"rm_delete", "刪除", "Delete"},
    {"rm_open_folder", "開啟資料夾", "Open Folder"},
    {"rm_close", "關閉", "Close"},
    {"rm_status", "{total} 筆戰報 | 已選 {selected}", "{total} reports | {selected} selected"},
    {"rm_upload_ok", "成功", "success"},
    {"rm_upload_dup", "重複", "duplicate"},
    {"rm_upload_fail", "失敗", "failed"},
    {"rm_err_network", "無法連線，請檢查網路", "Connection failed, check your network"},
    {"rm_err_rate_limit", "上傳過於頻繁，請稍後再試", "Too many uploads, try again later"},
    {"rm_err_server", "伺服器暫時無法處理，請稍後再試", "Server temporarily unavailable, try later"},
    {"rm_err_invalid", "戰報資料不符伺服器要求", "Report data rejected by server"},
    {"rm_reading", "讀取中 {count} / {total}", "Reading {count} / {total}"},
    {"rm_err_local", "戰報無法在本機備妥上傳，未送出任何資料", "The report could not be prepared for upload here; nothing was sent"},
    {"rm_upload_no_device", "無裝置 ID", "No device ID available"},
    {"rm_upload_no_eligible", "無符合上傳條件的戰報", "No eligible reports to upload"},
    {"rm_delete_confirm", "永久刪除 {count} 筆戰報？", "Permanently delete {count} report(s)?"},
    // Comparison view
    {"report_live", "● 即時", "● Live"},
    {"compare_empty", "選擇兩份戰報以比較", "Select two reports to compare"},
    {"compare_up", "效率提升", "Efficiency Up"},
    {"compare_down", "效率下降", "Efficiency Down"},
    // Personal dashboard
    {"dashboard_title", "個人數據中心", "Personal Dashboard"},
    {"dashboard_scanning", "讀取戰報中...", "Reading reports..."},
    {"dashboard_scanning_count", "讀取戰報中... {count} / {total}", "Reading reports... {count} / {total}"},
    {"dashboard_tab_overview", "戰鬥總覽", "Battle Overview"},
    {"dashboard_tab_trend", "傷害成長曲線", "Damage Growth"},
    {"dashboard_tab_character", "出場次數統計", "Appearance Count"},
    {"dashboard_tab_progress", "副本成長曲線", "Stage Growth"},
    {"rm_btn_pairings", "更多數據", "More Data"},
    {"dashboard_max_damage", "最大傷害", "Max Damage"},
    {"dashboard_max_dps", "最大 DPS", "Max DPS"},
    {"dashboard_char_fights", "總場數", "Total Fights"},
    {"dashboard_char_history", "歷史傷害排行", "Damage History"},
    {"dashboard_char_recent", "近期戰報", "Recent Reports"},
    {"dashboard_col_date", "日期", "Date"},
    {"dashboard_col_mode", "模式", "Stage"},
    {"dashboard_col_damage", "傷害", "Damage"},
    {"dashboard_col_dps", "DPS", "DPS"},
    {"dashboard_col_duration", "時長", "Duration"},
    {"dashboard_trend_filter", "切換角色：", "Switch character:"},
    {"dashboard_fights_unit", "場", "fights"},
    {"dashboard_char_usage_title", "角色使用頻率", "Character Usage"},
    {"dashboard_mode_advvision", "危險委託", "High-Risk Commission"},
    {"dashboard_mode_weekly", "異象巡禮", "Weekly Pilgrimage"},
    {"dashboard_mode_anomaly_hunt", "異象追獵", "Anomaly Hunt"},
    {"dashboard_mode_abyss", "軌外之境", "Beyond the Rails"},
    {"dashboard_col_max_dmg", "最大傷害", "Best Damage"},
    {"dashboard_col_fights", "場次", "Fights"},
    // Cultivation guide
    {"cult_title", "角色養成", "Character Growth Guide"},
    {"cult_breakthrough", "角色突破材料", "Character Ascension Materials"},
    {"cult_bond", "好感度送禮推薦", "Bond Gift Recommendations"},
    {"cult_skills", "技能升級 / 突破材料", "Skill Upgrade / Breakthrough Materials"},
    {"cult_no_data", "暫無資料", "No data available"},
    {"cult_bt_level", "突破", "Ascension"},
    {"cult_bt_max_lv", "等級上限", "Max Level"},
    {"cult_bt_materials", "材料", "Materials"},
    {"cult_bt_gold", "甲殼幣", "Shell Credits"},
    {"cult_bond_item", "禮物", "Gift"},
    {"cult_bond_value", "好感度", "Bond"},
    {"cult_bond_price", "價格", "Price"},
    {"cult_bond_efficiency", "效率", "Efficiency"},
    {"cult_bond_tag", "策略", "Strategy"},
    {"cult_bond_source", "獲得處", "Source"},
    {"cult_bond_tag_speed", "速度最快", "Fastest"},
    {"cult_bond_tag_balanced", "性價比", "Balanced"},
    {"cult_bond_tag_cheap", "最省錢", "Cheapest"},
    {"cult_sk_type", "技能", "Skill"},
    {"cult_sk_level", "等級", "Level"},
    {"cult_sk_req", "需突破", "Req. Ascension"},
    {"cult_sk_materials", "材料", "Materials"},
    {"cult_sk_gold", "甲殼幣", "Shell Credits"},
    {"cult_skill_melee", "普攻", "Normal ATK"},
    {"cult_skill_e", "E 技能", "E Skill"},
    {"cult_skill_q", "Q 大招", "Q Ultimate"},
    {"cult_skill_qte", "QTE", "QTE"},
    {"cult_skill_passive1", "被動 1", "Passive 1"},
    {"cult_skill_passive2", "被動 2", "Passive 2"},
    {"cult_data_error", "養成資料無法讀取，指南暫時是空的：{error}", "The growth guide's data could not be read, so the guide is empty: {error}"},
    // Gacha window
    {"gacha_title", "抽卡紀錄", "Gacha History"},
    {"gacha_btn_community", "社群統計", "Community Stats"},
    {"gacha_tab_all", "全部", "All"},
    {"gacha_cat_char", "角色", "Character"},
    {"gacha_cat_weapon", "武器", "Weapon"},
    {"gacha_hint", "操作提示：開啟遊戲內抽卡紀錄並手動逐頁翻閱，工具將自動記錄。重複翻閱不會重複計入，隨時可重開紀錄介面補翻缺漏的頁面。", "How it works: open the in-game gacha history and flip through the pages manually — the tool records them automatically. Re-reading pages never double-counts; reopen the history UI anytime to fill in missed pages."},
    {"gacha_no_data", "尚無紀錄 — 請開啟遊戲內抽卡紀錄頁面並逐頁翻閱", "No records yet — open the in-game gacha history and flip through the pages"},
    {"gacha_status_line", "已記錄 {added} 筆新紀錄 · 重複略過 {dup} 筆", "{added} new records saved · {dup} duplicates skipped"},
    {"gacha_records_label", "紀錄", "Records"},
    {"gacha_total_rolls", "總骰數", "Total Rolls"},
    {"gacha_total_pulls", "總抽數", "Total Pulls"},
    {"gacha_gifts", "贈禮", "Gifts"},
    {"gacha_comps", "沉眠地", "Compensation"},
    {"gacha_s_rank_total", "S級總數", "S-Rank"},
    {"gacha_fashion_total", "時裝總數", "Fashion"},
    {"gacha_featured_total", "當期限定", "Featured"},
    {"gacha_range", "紀錄期間", "Period"},
    {"gacha_range_utc", "UTC（與遊戲內顯示一致）", "UTC (matches in-game display)"},
    {"gacha_grp_s_char", "S級角色", "S-Rank Characters"},
    {"gacha_grp_s_weapon", "S級武器", "S-Rank Weapons"},
    {"gacha_grp_fashion", "時裝", "Fashion"},
    {"gacha_grp_other", "其他", "Other"},
    {"gacha_grp_count", "總數", "Total"},
    {"gacha_grp_rate", "命中率", "Rate"},
    {"gacha_col_qty", "數量", "Qty"},
    {"gacha_col_hits", "命中數", "Hits"},
    {"gacha_col_share", "占比", "Share"},
    {"gacha_times_unit", "次", ""},
    {"gacha_pity_char", "S級角色命中距離", "S-Rank Character Distance"},
    {"gacha_pity_fashion", "S級時裝命中距離", "S-Rank Fashion Distance"},
    {"gacha_pity_weapon", "S級限定武器命中距離", "S-Rank Featured Weapon Distance"},
    {"gacha_pity_avg", "平均", "Avg"},
    {"gacha_gate_desc", "抽卡紀錄為免費功能，以匿名抽卡統計資料交換使用：\n\n同意後，工具會將本機累積的抽卡紀錄（含既有與未來新增）匿名上傳至社群分析平台，用於社群出貨率統計。\n\n本機紀錄無論是否同意都會持續保存，不會遺失。", "Gacha History is a free feature, offered in exchange for anonymous gacha statistics:\n\nOnce you agree, the tool will anonymously upload your locally accumulated gacha records (existing and future) to the community analytics platform for community drop-rate statistics.\n\nLocal records are always kept regardless of consent — nothing is lost."},
    {"gacha_gate_btn", "閱讀同意書並啟用", "Read Consent & Enable"},
    {"gacha_consent_title", "抽卡紀錄資料上傳同意書", "Gacha Record Upload Consent"},
    {"gacha_consent_agree_label", "我已閱讀並理解上述內容，同意將抽卡紀錄資料上傳至社群分析平台進行統計分析及相關應用。", "I have read and understood the above, and agree to upload my gacha records to the community analytics platform for statistical analysis and related applications."},
    {"gacha_consent_btn_ok", "同意並啟用", "Agree & Enable"},
    {"gacha_consent_body", kGachaConsentBodyZh, kGachaConsentBodyEn},
};

// The label of the language switch names the locale that comes next, in that locale's own
// language. zh_TW offers Simplified, en offers Traditional, and zh_CN has to offer English.
// Deriving this one from the Traditional row would offer Simplified to a user who already has it,
// so it is written out here. A change to the order of kCycle in i18n.cpp needs these labels
// changed too.
constexpr std::string_view kSimplifiedLangToggle = "Switch to English";

// Builds the object for one column. The parameter is a pointer to a member of FixedText, so the
// same loop serves both languages, and a further column would need no second loop, just another
// small function like the two at the end.
json::Object fixed_table(std::string_view FixedText::*field) {
    std::vector<json::Object::Member> members;
    members.reserve(std::size(kFixedTexts));
    for (const FixedText& entry : kFixedTexts) {
        // With &FixedText::en the row rm_close gives the member "rm_close" with "Close"; with
        // &FixedText::zh_tw it gives the same key with "關閉". Both objects therefore have the same
        // keys in the same order of insertion.
        members.emplace_back(std::string(entry.key), json::Value(entry.*field));
    }
    return json::Object::from_members(std::move(members));
}

}  // namespace

// Copies the texts out of the JSON object into entries_ and notes each position in index_. Nothing
// refers back to the argument for its text, which matters because the Locales constructor passes
// objects that are gone once it returns.
LocaleTexts::LocaleTexts(const json::Object& texts) {
    entries_.reserve(texts.size());
    for (const auto& [key, value] : texts) {
        const std::string* text = value.as_string();
        // A value that is not a string gets no entry at all, so looking it up later behaves like
        // an unknown key and t() shows the key.
        if (text == nullptr) continue;
        // Must come before the append: the current size is the position the new entry is about to
        // get. The first text is recorded as 0 and stored at 0; with the two lines swapped each
        // index would be one too high and the last would point past the end.
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, *text);
    }
}

// Returns a pointer into entries_, valid as long as this table exists and is not changed. Null
// means that the key is absent; an empty text would still come back as a pointer, so callers have
// to test the pointer and not the text. The index yields a position, and the text is the second
// half of the pair stored there.
const std::string* LocaleTexts::find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// Fills codes_ and tables_ in parallel: the table at a position belongs to the code at the same
// position, and find relies on that. A new locale needs its code and its table added at the same
// place in both. To be selectable it also has to appear in kCycle in i18n.cpp, since set_locale
// refuses a code that is missing from either.
Locales::Locales() {
    // Made first and kept in a variable because it is used twice, as the source of the Simplified
    // object and as the Traditional table itself.
    json::Object zh_tw = fixed_texts_zh_tw();
    json::Object zh_cn = auto_cn(zh_tw);
    // Has to follow auto_cn, which supplies the derived label that this replaces, and has to
    // precede the tables_ line for zh_cn, since LocaleTexts copies the texts and would not see a
    // later change to the object.
    zh_cn.set("lang_toggle", json::Value(kSimplifiedLangToggle));
    codes_ = {"zh_TW", "zh_CN", "en"};
    tables_.emplace_back(zh_tw);
    tables_.emplace_back(zh_cn);
    tables_.emplace_back(fixed_texts_en());
}

// A linear search over three codes; the position found selects the table. "en", for example, is
// found at 2 and gives the third table. The match is exact, so "zh-TW" or "EN" is unknown.
const LocaleTexts* Locales::find(std::string_view code) const {
    for (size_t i = 0; i < codes_.size(); ++i) {
        if (codes_[i] == code) return &tables_[i];
    }
    // t() checks for this null and answers with the key, so a missing table shows raw keys and
    // does not fail.
    return nullptr;
}

// The first call builds the three tables, including the Simplified conversion; later calls just
// return the reference. C++ guarantees that a function-local static is initialised once even when
// several threads arrive together, and the object is const afterwards, so concurrent lookups do
// not disturb each other. init_locale makes the first call at start, which keeps the cost out of
// the first text lookup.
const Locales& LOCALES() {
    // Never destroyed: worker threads may still look texts up while the
    // process ends.
    static const Locales* table = new Locales();
    return *table;
}

// Builds a fresh object on each call and caches nothing; the lasting copy is the one inside
// LOCALES(). Code that wants a single text should therefore go through t() and not through this
// function.
json::Object fixed_texts_zh_tw() { return fixed_table(&FixedText::zh_tw); }
// Reads the same rows as the function above, so the two objects cannot differ in their keys, only
// in their texts.
json::Object fixed_texts_en() { return fixed_table(&FixedText::en); }

}  // namespace vyx
