// Gallery entries of the online services: the start-up announcement with
// a served announcement file and with the built-in changelog, the report
// upload consent and the consent text windows.
#include "tools/gallery/gallery.h"

#include "engine/json/json.h"
#include "gui_qt/online/announcement_dialog.h"
#include "gui_qt/online/upload_consent_dialog.h"

namespace vyx::gallery {
namespace {

// Sample of a served file that covers the uneven cases: the changelog lists contain an empty line
// and a bare link, while the changelog_cn list is shorter and has neither, and there is no
// greeting of its own for it.
json::Object served_announcement() {
    json::ParseResult parsed = json::parse(R"({"announcement": {
        "greeting": "歡迎回來！本次更新帶來新的浮窗與抽卡統計。",
        "greeting_en": "Welcome back! This release brings a new overlay and gacha statistics.",
        "changelog": ["新增經典浮窗迷你尺寸", "修正戰報上傳逾時", "", "https://example.com/notes/5.10"],
        "changelog_en": ["Classic overlay: mini size", "Fixed report upload time-outs", "", "https://example.com/notes/5.10"],
        "changelog_cn": ["新增经典浮窗迷你尺寸", "修正战报上传逾时"]}})");
    // The parse result is tested before its value is touched, and the object is copied out because
    // the result dies with this function. If the text fails to parse or its root is not an object,
    // an empty object comes back. That is the same input as the announcement_fallback entry, so a
    // slip in the JSON above shows up as two entries built alike and not as an error.
    return parsed && parsed.value->as_object() != nullptr ? *parsed.value->as_object() : json::Object{};
}

}  // namespace

// Each lambda creates its dialog when the entry is built, so every picture starts from a fresh
// dialog. The _en entries pass the same arguments as their counterparts, which keeps the two
// languages comparable.
void add_online_entries(std::vector<Entry>& list) {
    list.push_back({"announcement", "start-up announcement with a served greeting and changelog",
                    [] { return std::make_unique<AnnouncementDialog>(served_announcement()); }});
    // The empty object stands for a fetch that delivered nothing, so the dialog has no served text
    // to show.
    list.push_back({"announcement_fallback", "start-up announcement after a failed fetch (built-in changelog)",
                    [] { return std::make_unique<AnnouncementDialog>(json::Object{}); }});
    list.push_back({"upload_consent", "report upload consent: 3 reports, 2 excluded, not yet agreed",
                    [] { return std::make_unique<UploadConsentDialog>(3, 2); }});
    list.push_back({"upload_consent_batch", "report upload consent of a large batch: 123 456 reports, 98 765 excluded",
                    [] { return std::make_unique<UploadConsentDialog>(123456, 98765); }});
    list.push_back({"upload_consent_batch_en", "report upload consent in English of the same batch",
                    [] { return std::make_unique<UploadConsentDialog>(123456, 98765); }});
    // The nullptr is spelled out only to reach the fourth argument, which switches on the
    // linked-account form. The counts stay at 3 and 2, so that this entry differs from
    // upload_consent in the flag alone.
    list.push_back({"upload_consent_linked", "report upload consent with a linked account's id and token sent along",
                    [] { return std::make_unique<UploadConsentDialog>(3, 2, nullptr, true); }});
    list.push_back({"upload_consent_linked_en", "report upload consent in English with a linked account",
                    [] { return std::make_unique<UploadConsentDialog>(3, 2, nullptr, true); }});
    list.push_back({"consent_text", "report upload consent text", [] { return std::make_unique<ConsentTextDialog>(); }});
    // Body and title are named here because the linked flag comes after them in the argument list;
    // the plain consent_text entry leaves all of them to their defaults.
    list.push_back({"consent_text_linked", "report upload consent text with a linked account", [] {
                        return std::make_unique<ConsentTextDialog>(nullptr, "consent_body", "consent_title", true);
                    }});
    list.push_back({"consent_text_linked_en", "report upload consent text in English with a linked account", [] {
                        return std::make_unique<ConsentTextDialog>(nullptr, "consent_body", "consent_title", true);
                    }});
    // The same dialog class with another body and title; the linked flag is left at its default.
    list.push_back({"gacha_consent_text", "gacha upload consent text", [] {
                        return std::make_unique<ConsentTextDialog>(nullptr, "gacha_consent_body",
                                                                   "gacha_consent_title");
                    }});
}

}  // namespace vyx::gallery
