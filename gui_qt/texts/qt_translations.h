#pragma once
// Qt's own texts (the stock dialog buttons such as Yes and No, the text
// fields' context menus) in the interface's language: Qt's translation
// catalogue for the current locale, installed at start-up and replaced at
// every locale change. English needs none. GUI thread only.
#include "engine/settings/i18n.h"

#include <QString>

#include <memory>
#include <string_view>

class QTranslator;

namespace vyx {

class QtTranslations {
public:
    // Installs the catalogue of the current locale and follows its changes.
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // The catalogue's file name without ".qm" ("qtbase_zh_TW"); empty for
    // English and for locales Qt has none for.
    static QString catalogue(std::string_view locale);
    // A catalogue is installed now.
    bool installed() const { return _translator != nullptr; }

private:
    void _load();

    std::unique_ptr<QTranslator> _translator;
    LocaleChangeSubscription _subscription;
};

}  // namespace vyx
