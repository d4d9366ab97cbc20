#pragma once
// Shared by the guide's widget tests: the avatar table made by main before
// any table is read, data and picture writers, and widget look-ups.
#include "engine/cultivation/cultivation_data.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>
#include <string_view>

class QLabel;
class QTableWidget;

namespace vyx::test {

// The theme's avatar table of the whole run (from main's characters.json):
// codenames "yunxiao" -> yunxiao.png, "zel" -> zel.png, "broken" ->
// broken.png, "lynn" -> lynn.png. Which of the files exist is up to each
// test's own base directory.
inline constexpr std::string_view AVATAR_CODENAMES[] = {"yunxiao", "zel", "broken", "lynn"};

void write_png(const std::filesystem::path& path, int width, int height, QColor colour);

// The guide's records of a cultivation.json text (and a gift-sources text),
// through the real shape checks; fails the test on a shape error.
cultivation::GuideData guide_of(std::string_view cultivation_json, std::string_view gifts_json = "{}");

// Runs the posted deletions (deleteLater) of the event loop.
void flush_deletions();

// The card layout's widgets, in layout order.
QList<QWidget*> layout_widgets(QWidget& card);
// Texts of the labels among those widgets.
QStringList label_texts(const QList<QWidget*>& widgets);
// The one table among them, or nullptr.
QTableWidget* table_in(const QList<QWidget*>& widgets);
// The labels of a cell widget, in layout order.
QList<QLabel*> cell_labels(QWidget* cell);

// The height a card gives a table of rows rows.
int expected_table_height(QTableWidget& table, int rows);

// Switches the locale for a scope and restores the previous one.
class LocaleScope {
public:
    explicit LocaleScope(std::string_view locale);
    ~LocaleScope();
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    std::string previous_;
};

}  // namespace vyx::test
