/*
 * Turns fixture text into guide records, writes single-colour PNG files and reads back what a card
 * has put in its layout. The look-ups chain: layout_widgets lists the widgets a card's layout
 * holds directly, and label_texts and table_in filter that list, so deeper children are not found.
 * A fixture that does not parse is recorded as a test failure while the caller still gets empty
 * records.
 */
#include "cultivation_fixture.h"

#include "engine/json/json.h"
#include "engine/settings/i18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace vyx::test {

void write_png(const std::filesystem::path& path, int width, int height, QColor colour) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
}

cultivation::GuideData guide_of(std::string_view cultivation_json, std::string_view gifts_json) {
    json::ParseResult parsed = json::parse(cultivation_json);
    json::ParseResult gifts = json::parse(gifts_json);
    if (!parsed || !parsed.value->is_object() || !gifts) {
        ADD_FAILURE() << "fixture is not JSON: " << parsed.error << gifts.error;
        return {};
    }
    // The gift table travels inside the guide's root object, so it has to be set before that
    // object is parsed.
    parsed.value->as_object()->set("_gift_sources", *gifts.value);
    cultivation::GuideParse guide = cultivation::parse_guide_data(*parsed.value->as_object());
    if (!guide.data) {
        ADD_FAILURE() << guide.error;
        return {};
    }
    return std::move(*guide.data);
}

void flush_deletions() {
    // processEvents() alone may leave DeferredDelete events queued, so they are sent first; the
    // null receiver means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QList<QWidget*> layout_widgets(QWidget& card) {
    QList<QWidget*> widgets;
    QLayout* layout = card.layout();
    for (int i = 0; layout != nullptr && i < layout->count(); ++i) {
        // Spacers and nested layouts have no widget and are skipped.
        if (QWidget* widget = layout->itemAt(i)->widget()) widgets << widget;
    }
    return widgets;
}

QStringList label_texts(const QList<QWidget*>& widgets) {
    QStringList texts;
    for (QWidget* widget : widgets) {
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    }
    return texts;
}

QTableWidget* table_in(const QList<QWidget*>& widgets) {
    for (QWidget* widget : widgets) {
        if (auto* table = qobject_cast<QTableWidget*>(widget)) return table;
    }
    return nullptr;
}

QList<QLabel*> cell_labels(QWidget* cell) {
    QList<QLabel*> labels;
    QLayout* layout = cell != nullptr ? cell->layout() : nullptr;
    for (int i = 0; layout != nullptr && i < layout->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) labels << label;
    }
    return labels;
}

int expected_table_height(QTableWidget& table, int rows) {
    const int header = table.horizontalHeader()->height();
    // A header of height 0 counts as 30, so 7 rows then give 30 + 224 + 4 = 258.
    return (header == 0 ? 30 : header) + rows * 32 + 4;
}

// The old locale is read in the initialiser, before the body changes it.
LocaleScope::LocaleScope(std::string_view locale) : previous_(get_locale()) { set_locale(locale); }
LocaleScope::~LocaleScope() { set_locale(previous_); }

}  // namespace vyx::test
