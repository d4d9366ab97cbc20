/*
 * Keeps at most one QTranslator installed in the application. _load runs from the constructor and
 * again from the locale subscription, and removes the old translator before it looks for a new
 * one, so a locale without a catalogue ends with none installed.
 */
#include "gui_qt/texts/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vyx {

QtTranslations::QtTranslations() : _subscription([this] { _load(); }) { _load(); }

QtTranslations::~QtTranslations() {
    if (_translator) QCoreApplication::removeTranslator(_translator.get());
}

QString QtTranslations::catalogue(std::string_view locale) {
    if (locale == "zh_TW" || locale == "zh_CN") return QStringLiteral("qtbase_") + QString::fromLatin1(locale.data(), static_cast<qsizetype>(locale.size()));
    return {};
}

void QtTranslations::_load() {
    if (_translator) {
        QCoreApplication::removeTranslator(_translator.get());
        _translator.reset();
    }
    const QString name = catalogue(get_locale());
    if (name.isEmpty()) return;
    auto translator = std::make_unique<QTranslator>();
    // A missing catalogue leaves Qt's English texts.
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return;
    QCoreApplication::installTranslator(translator.get());
    // Stored only after a successful load, so installed() stays false when the catalogue is
    // missing.
    _translator = std::move(translator);
}

}  // namespace vyx
