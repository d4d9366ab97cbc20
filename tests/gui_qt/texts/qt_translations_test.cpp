// Qt's stock dialog buttons follow the interface's language.
#include "gui_qt/texts/qt_translations.h"

#include "engine/settings/i18n.h"
#include "support/test_support.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vyx {
namespace {

// Each call builds a new box, so the text shows which translation is in force at that moment.
// QStringLiteral("&Yes") is Qt's untranslated English source text.
QString yes_button_text() {
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
    return box.button(QDialogButtonBox::Yes)->text();
}

TEST(QtTranslations, StockButtonsSpeakTheLocaleAndFollowItsChanges) {
    test::TempBaseDir base;  // set_locale stores the choice
    set_locale("zh_TW");
    // The object has to outlive the switches below, since the checks show it loading and dropping
    // translations as the locale changes.
    const QtTranslations translations;
    EXPECT_TRUE(translations.installed());
    const QString traditional = yes_button_text();
    EXPECT_NE(traditional, QStringLiteral("&Yes"));
    EXPECT_TRUE(traditional.contains(QChar(0x662F))) << traditional.toStdString();  // 是

    // English needs no translation because Qt's source texts are English already, so nothing stays
    // installed.
    set_locale("en");
    EXPECT_FALSE(translations.installed());
    EXPECT_EQ(yes_button_text(), QStringLiteral("&Yes"));

    set_locale("zh_CN");
    EXPECT_TRUE(translations.installed());
    EXPECT_TRUE(yes_button_text().contains(QChar(0x662F))) << yes_button_text().toStdString();
    set_locale("zh_TW");
}

TEST(QtTranslations, GoneWithTheObject) {
    test::TempBaseDir base;
    set_locale("zh_CN");
    { const QtTranslations translations; }
    // The locale is still zh_CN here, so only the object's destruction can have brought the
    // English text back.
    EXPECT_EQ(yes_button_text(), QStringLiteral("&Yes"));
    set_locale("zh_TW");
}

}  // namespace
}  // namespace vyx
