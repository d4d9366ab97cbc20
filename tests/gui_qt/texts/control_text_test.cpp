// Control texts: every text of the translation table, put into a control
// through control_text, is drawn by Qt exactly as the plain text.
#include "gui_qt/texts/control_text.h"

#include "engine/settings/i18n.h"
#include "engine/settings/locales.h"
#include "support/test_support.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// text drawn as a control draws its label (shortcut markers read) and as a
// plain text (no markers), each into its own picture.
QImage drawn(const QString& text, int flags) {
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    const QSize size = metrics.size(flags, text).boundedTo(QSize(3000, 600)) + QSize(8, 8);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(4, 4), size), flags, text);
    return image;
}

TEST(ControlText, EveryTranslatedTextShowsWholeInAControlInEveryLocale) {
    int with_ampersand = 0;
    for (const std::string& code : LOCALES().codes()) {
        for (const auto& [key, text] : LOCALES().find(code)->entries()) {
            const QString plain = QString::fromStdString(text);
            const QString shown = control_text(plain);
            if (plain.contains('&')) ++with_ampersand;
            ASSERT_TRUE(drawn(shown, Qt::TextShowMnemonic) == drawn(plain, 0)) << code << " " << key;
            // No shortcut letter is taken from it either.
            ASSERT_TRUE(QKeySequence::mnemonic(shown).isEmpty()) << code << " " << key;
        }
    }
    EXPECT_GT(with_ampersand, 0);  // the table has such texts ("Read Consent & Enable")
}

TEST(ControlText, DoublesEveryAmpersandAndReadsTheCurrentLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"Save", "Save"}, {"A & B", "A && B"}, {"&&", "&&&&"}, {"&x&", "&&x&&"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(control_text(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    test::TempBaseDir base;  // the locale switch stores its choice
    set_locale("en");
    EXPECT_EQ(control_tr("gacha_gate_btn"), "Read Consent && Enable");
    QPushButton button(control_tr("gacha_consent_btn_ok"));
    EXPECT_EQ(button.shortcut(), QKeySequence());
    set_locale("zh_TW");
    EXPECT_EQ(control_tr("gacha_gate_btn"), QString::fromStdString(t("gacha_gate_btn")));
}

}  // namespace
}  // namespace vyx
