/*
 * Checks the upload consent dialog, the terms window it opens, and the functions that turn consent
 * texts into HTML and add the sentence about a linked account. Widgets take their texts from the
 * locale when they are built, so a test sets the locale first and builds a new dialog for each
 * one. The locale is process-wide, and the tests that switch it put zh_TW back when they are done.
 * Where a dialog runs modally, the action that ends it is queued on a timer beforehand, since
 * exec() returns only once the dialog has ended.
 */
#include "gui_qt/online/upload_consent_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "engine/settings/i18n.h"

namespace vyx {
namespace {

// The part about excluded reports appears only for a count above zero: 2 adds it, while 0 and -1
// both give the short line.
TEST(UploadConsent, InfoLineByExcludedCount) {
    const struct {
        int eligible;
        int excluded;
        const char* zh;
        const char* en;
    } cases[] = {
        {1, 0, "即將上傳 1 筆戰報", "Uploading 1 report(s)"},
        {12, 0, "即將上傳 12 筆戰報", "Uploading 12 report(s)"},
        {3, 2, "即將上傳 3 筆戰報（2 筆不符條件已排除）", "Uploading 3 report(s) (2 excluded due to criteria)"},
        {3, -1, "即將上傳 3 筆戰報", "Uploading 3 report(s)"},
    };
    for (const auto& c : cases) {
        set_locale("zh_TW");
        // The temporary dialog lives until the end of the full expression, long enough for its
        // label to be read and copied into a string.
        EXPECT_EQ(UploadConsentDialog(c.eligible, c.excluded)._info()->text().toStdString(), c.zh);
        set_locale("en");
        EXPECT_EQ(UploadConsentDialog(c.eligible, c.excluded)._info()->text().toStdString(), c.en);
    }
    set_locale("zh_TW");
    // Left out, the excluded count behaves like 0.
    EXPECT_EQ(UploadConsentDialog(4)._info()->text(), QStringLiteral("即將上傳 4 筆戰報"));
}

TEST(UploadConsent, WindowAndButtons) {
    set_locale("en");
    UploadConsentDialog dialog(2);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Combat Report Upload Consent"));
    EXPECT_EQ(dialog.minimumWidth(), 500);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog._read_button()->text(), QStringLiteral("Read Terms"));
    EXPECT_EQ(dialog._upload_button()->text(), QStringLiteral("Upload"));
    EXPECT_EQ(dialog._cancel_button()->text(), QStringLiteral("Cancel"));
    // The box itself has no text. The wording sits in a label beside it, because a check box
    // cannot wrap its text, and the label has to pass its clicks on to the box.
    EXPECT_EQ(dialog._agree_box()->text(), QString());
    EXPECT_EQ(dialog._agree_text()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(dialog._agree_text()->wordWrap());
    EXPECT_EQ(dialog._upload_button()->styleSheet(), UploadConsentDialog::_btn_accent_qss());
    EXPECT_TRUE(UploadConsentDialog::_dialog_qss().contains(QStringLiteral("background: #232429")));
    // The button style is built from the colour passed in, so the accent colour has to turn up in
    // the result.
    EXPECT_TRUE(UploadConsentDialog::_btn_qss(_ACCENT).contains(QStringLiteral("color: #fcbe5c")));
    EXPECT_EQ(_BORDER, QStringLiteral("#3c3e46"));
    // Read Terms at the left, then Upload and Cancel at the right.
    dialog.show();
    // The layout places the buttons when the dialog is shown; before that their x() would say
    // nothing about the order.
    EXPECT_LT(dialog._read_button()->x(), dialog._upload_button()->x());
    EXPECT_LT(dialog._upload_button()->x(), dialog._cancel_button()->x());
    set_locale("zh_TW");
}

// The tick is the only gate to uploading: the button has to follow the box in both directions,
// whether the box is clicked itself or through its label.
TEST(UploadConsent, UploadIsEnabledExactlyWhileTicked) {
    UploadConsentDialog dialog(1);
    dialog.show();
    EXPECT_FALSE(dialog._agree_box()->isChecked());
    EXPECT_FALSE(dialog._upload_button()->isEnabled());
    dialog._agree_box()->click();
    EXPECT_TRUE(dialog._upload_button()->isEnabled());
    dialog._agree_box()->click();
    EXPECT_FALSE(dialog._upload_button()->isEnabled());
    // Any button on the label toggles the box.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // Two clicks have left the box unticked, so the three rounds take it to ticked, unticked
        // and ticked again. It is therefore ticked when the next dialog is built below, which
        // makes that check meaningful.
        const bool before = dialog._agree_box()->isChecked();
        // Press and release are both sent, so the label may react to either one, but a label that
        // toggled on both would end where it began and fail.
        QTest::mousePress(dialog._agree_text(), button);
        QTest::mouseRelease(dialog._agree_text(), button);
        EXPECT_EQ(dialog._agree_box()->isChecked(), !before) << button;
        EXPECT_EQ(dialog._upload_button()->isEnabled(), !before) << button;
    }
    // Every new dialog starts unticked, whatever was answered before.
    UploadConsentDialog next(1);
    EXPECT_FALSE(next._agree_box()->isChecked());
    EXPECT_FALSE(next._upload_button()->isEnabled());
}

TEST(UploadConsent, OnlyUploadAccepts) {
    const struct {
        const char* name;
        // Whether the box is ticked before the dialog runs. The cancelling cases tick it to show
        // that a tick alone never counts as consent.
        bool tick;
        std::function<void(UploadConsentDialog&)> act;
        int result;
    } cases[] = {
        {"upload", true, [](UploadConsentDialog& d) { d._upload_button()->click(); }, QDialog::Accepted},
        {"upload while unticked", false,
         [](UploadConsentDialog& d) {
             // Clicking a disabled button does nothing in Qt, so this case has to end the dialog
             // itself in the next step.
             d._upload_button()->click();
             d.reject();
         },
         QDialog::Rejected},
        {"ticked then Escape", true, [](UploadConsentDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         QDialog::Rejected},
        {"cancel", true, [](UploadConsentDialog& d) { d._cancel_button()->click(); }, QDialog::Rejected},
        {"close", true, [](UploadConsentDialog& d) { d.close(); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        UploadConsentDialog dialog(1);
        if (c.tick) dialog._agree_box()->click();
        // Runs as soon as exec() starts its event loop. The timer below is the fallback: its -1
        // equals no expected result, so a dialog that stays open gives a failure after 3 s and not
        // a hang.
        QTimer::singleShot(0, &dialog, [&] { c.act(dialog); });
        QTimer::singleShot(3000, &dialog, [&] { dialog.done(-1); });
        EXPECT_EQ(dialog.exec(), c.result) << c.name;
    }
}

// Read Terms opens the text window modally over the dialog; closing it
// leaves the box as it was.
TEST(UploadConsent, TermsWindowChangesNothing) {
    for (bool ticked : {false, true}) {
        UploadConsentDialog dialog(1);
        dialog.show();
        if (ticked) dialog._agree_box()->click();
        ConsentTextDialog* seen = nullptr;
        // Queued before the click on Read Terms, because that click does not return until the
        // terms window is closed. The lambda runs inside the terms window's own event loop and
        // closes it from there.
        QTimer::singleShot(50, &dialog, [&] {
            // The cast gives null if the modal window on top is of another type, and the assert
            // further down then reports that the terms window never came up.
            seen = qobject_cast<ConsentTextDialog*>(QApplication::activeModalWidget());
            if (seen != nullptr) seen->_close_button()->click();
        });
        dialog._read_button()->click();
        // The pointer is only compared with null here, since the window it pointed to may already
        // be gone.
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(dialog._agree_box()->isChecked(), ticked);
        EXPECT_EQ(dialog._upload_button()->isEnabled(), ticked);
    }
}

TEST(ConsentText, WindowWithTheTextOfItsKeys) {
    set_locale("en");
    ConsentTextDialog terms;
    EXPECT_EQ(terms.windowTitle(), QStringLiteral("Combat Report Upload Consent"));
    EXPECT_EQ(terms.size(), QSize(560, 640));
    // Equal limits fix the size of the window.
    EXPECT_EQ(terms.minimumSize(), terms.maximumSize());
    EXPECT_TRUE(terms.isModal());
    EXPECT_EQ(terms._close_button()->text(), QStringLiteral("Close"));
    EXPECT_FALSE(terms._text_browser()->openExternalLinks());
    EXPECT_TRUE(terms._text_browser()->toPlainText().contains(QStringLiteral("version 1.0")));
    // The community link marker became a link.
    EXPECT_TRUE(terms._text_browser()->toHtml().contains(QStringLiteral("href=\"https://discord.gg/vyxdps\"")));
    // A marker left in the visible text would mean that it was not recognized as a link.
    EXPECT_FALSE(terms._text_browser()->toPlainText().contains(QStringLiteral("{link:")));

    // The same window serves other consents: the body and title keys are parameters, and without
    // them it shows the combat report terms.
    ConsentTextDialog gacha(nullptr, "gacha_consent_body", "gacha_consent_title");
    EXPECT_EQ(gacha.windowTitle(), QStringLiteral("Gacha Record Upload Consent"));
    EXPECT_FALSE(gacha._text_browser()->toPlainText().isEmpty());

    // A key the table lacks shows the key itself.
    ConsentTextDialog missing(nullptr, "no_such_body", "no_such_title");
    EXPECT_EQ(missing.windowTitle(), QStringLiteral("no_such_title"));
    EXPECT_EQ(missing._text_browser()->toPlainText(), QStringLiteral("no_such_body"));
    set_locale("zh_TW");

    // Closing by any means returns without a tick anywhere.
    ConsentTextDialog closing;
    QTimer::singleShot(0, &closing, [&] { closing._close_button()->click(); });
    // The close button accepts and Escape rejects, so the result tells only how the window was
    // closed and says nothing about consent.
    EXPECT_EQ(closing.exec(), QDialog::Accepted);
    ConsentTextDialog escaping;
    QTimer::singleShot(0, &escaping, [&] { QTest::keyClick(&escaping, Qt::Key_Escape); });
    EXPECT_EQ(escaping.exec(), QDialog::Rejected);
}

// The consents call the upload anonymous; when a linked account's id or
// token goes along (the payload then carries them), the dialog and its
// terms say so in one added sentence, beside the terms' line on the device
// identifier, in every locale.
TEST(UploadConsent, SaysWhenALinkedAccountGoesAlong) {
    // Either the id or the token is enough on its own to count as linked.
    const struct {
        std::optional<std::string> discord_id;
        std::optional<std::string> analytics_token;
        bool linked;
    } identities[] = {
        {std::nullopt, std::nullopt, false}, {"", "", false},   {"4711", std::nullopt, true},
        {std::nullopt, "tok", true},         {"4711", "tok", true},
    };
    for (const auto& c : identities) {
        EXPECT_EQ(carries_linked_account(c.discord_id, c.analytics_token), c.linked)
            << c.discord_id.value_or("-") << " " << c.analytics_token.value_or("-");
    }
    // Collects the sentence of each locale; the size check after the loop fails if two locales
    // share the same wording.
    std::set<QString> sentences;
    for (const char* locale : {"zh_TW", "zh_CN", "en"}) {
        SCOPED_TRACE(locale);
        set_locale(locale);
        const QString sentence = QString::fromStdString(t("consent_linked_account"));
        // The lookup returns the key itself when the table lacks it, so a difference proves that
        // the locale has a translation.
        EXPECT_NE(sentence, QStringLiteral("consent_linked_account"));
        sentences.insert(sentence);
        // Without the linked flag the label is not created at all, rather than created and hidden.
        EXPECT_EQ(UploadConsentDialog(1)._linked_account(), nullptr);
        UploadConsentDialog dialog(2, 1, nullptr, true);
        ASSERT_NE(dialog._linked_account(), nullptr);
        EXPECT_EQ(dialog._linked_account()->text(), sentence);
        for (const char* body : {"consent_body", "gacha_consent_body"}) {
            SCOPED_TRACE(body);
            const QString plain = ConsentTextDialog(nullptr, body, "consent_title")._text_browser()->toPlainText();
            EXPECT_FALSE(plain.contains(sentence));
            const QString text = ConsentTextDialog(nullptr, body, "consent_title", true)._text_browser()->toPlainText();
            // Finds the end of the line that mentions the UUID by searching for the first newline
            // after that word. With no newline to be found the result is -1, which the assert
            // below stops.
            const qsizetype device_line_end = text.indexOf(QLatin1Char('\n'), text.indexOf(QStringLiteral("UUID")));
            ASSERT_GT(device_line_end, 0);
            // The sentence has to start right after that newline, so it forms the very next line
            // with no blank line between.
            EXPECT_EQ(text.indexOf(sentence), device_line_end + 1);
            EXPECT_EQ(text.count(sentence), 1);
        }
    }
    EXPECT_EQ(sentences.size(), 3u);
    // A text without the identifier's line gets the sentence at its end.
    set_locale("en");
    // The fallback sets the sentence off with a blank line, unlike the case above where it follows
    // directly.
    EXPECT_EQ(with_linked_account_note(QStringLiteral("terms")),
              QStringLiteral("terms\n\n") + QString::fromStdString(t("consent_linked_account")));
    set_locale("zh_TW");
}

TEST(ConsentText, MarkersBecomeEscapedAnchorsAndNewlinesBreaks) {
    const struct {
        const char* body;
        const char* html;
    } cases[] = {
        {"plain\nlines", "plain<br>lines"},
        {"a {link:https://x.example/p} b {link:http://y.example} c",
         "a <a href=\"https://x.example/p\">https://x.example/p</a> b <a href=\"http://y.example\">http://y.example</a> c"},
        {"{link:ftp://x.example}", "{link:ftp://x.example}"},
        {"{link:https://}", "{link:https://}"},
        {"{link:HTTPS://x.example}", "{link:HTTPS://x.example}"},
        {"{link:https://x.example/\"onmouseover=\"alert(1)}",
         "<a href=\"https://x.example/&quot;onmouseover=&quot;alert(1)\">https://x.example/&quot;onmouseover=&quot;alert(1)</a>"},
        {"{link:https://x.example/<b>}", "<a href=\"https://x.example/&lt;b&gt;\">https://x.example/&lt;b&gt;</a>"},
        {"<b>bold</b>\n{link:https://a.example}\n", "<b>bold</b><br><a href=\"https://a.example\">https://a.example</a><br>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(consent_text_html(QString::fromUtf8(c.body)).toStdString(), c.html) << c.body;
    }
}

// The consent texts may carry their own HTML. The tags vanish from the plain text because the
// browser rendered them, and the newline survives because it had become a line break.
TEST(ConsentText, MarkupInATextIsRendered) {
    QTextBrowser browser;
    browser.setHtml(consent_text_html(QStringLiteral("<b>bold</b>\nnext")));
    EXPECT_EQ(browser.toPlainText(), QStringLiteral("bold\nnext"));
}

}  // namespace
}  // namespace vyx
