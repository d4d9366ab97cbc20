/*
 * Walks a widget tree and collects the control texts that hold an undoubled "&". Each widget's
 * type decides which text is read, and its actions are followed into their menus. One set of
 * visited widgets is shared by the whole walk, so the actions of a menu reached by two ways are
 * reported once.
 */
#include "support/control_text_check.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QWidget>

#include <set>

namespace vyx::test {

bool has_lone_shortcut_marker(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            // Steps over the second half of a pair: "&&&" is one pair and then a lone marker.
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

namespace {

QString name_of(const QObject& object) {
    return object.objectName().isEmpty() ? QString::fromLatin1(object.metaObject()->className()) : object.objectName();
}

void check(std::vector<std::string>& found, const QObject& owner, const QString& text) {
    if (has_lone_shortcut_marker(text)) found.push_back((name_of(owner) + ": " + text).toStdString());
}

void check_actions(std::vector<std::string>& found, const QWidget& widget, std::set<const QWidget*>& seen) {
    for (QAction* action : widget.actions()) {
        check(found, *action, action->text());
        // A menu already in the set is not entered again, which also ends the recursion if menus
        // lead back to each other.
        if (QMenu* menu = action->menu(); menu != nullptr && seen.insert(menu).second) check_actions(found, *menu, seen);
    }
}

}  // namespace

std::vector<std::string> lone_shortcut_markers(QWidget& top) {
    std::vector<std::string> found;
    std::set<const QWidget*> seen;
    QList<QWidget*> widgets = top.findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on.
    widgets.prepend(&top);
    for (QWidget* widget : widgets) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) check(found, *button, button->text());
        if (auto* bar = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < bar->count(); ++i) check(found, *bar, bar->tabText(i));
        }
        if (auto* box = qobject_cast<QGroupBox*>(widget)) check(found, *box, box->title());
        if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->buddy() != nullptr) {
            check(found, *label, label->text());
        }
        if (seen.insert(widget).second) check_actions(found, *widget, seen);
    }
    return found;
}

}  // namespace vyx::test
