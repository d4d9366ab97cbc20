#pragma once
// The report browser in the main window's drawer: the saved reports, one
// row each; choosing a row shows that report, the back button the live
// fight.
//
// XXX: a stand-in until the report browser lands: a plain list of the
// report files (newest name first) read on the GUI thread, without the
// index, search, labels, upload or manage actions.
#include <QString>
#include <QWidget>

class QListWidget;
class QPushButton;

namespace vyx {

class AppMenu;
class IdentityStore;

// The open drawer's width in pixels.
inline constexpr int SIDEBAR_WIDTH = 250;

class ReportSidebar : public QWidget {
    Q_OBJECT

public:
    ReportSidebar(IdentityStore* identity, QWidget* parent);

    // Reads the report folders again.
    void refresh_list();
    // Clears the selection without signals, then emits report_changed("").
    void show_live();
    void refresh_locale();
    void set_app_menu(AppMenu* app_menu);

    QListWidget* list() const { return _list; }
    int refresh_count() const { return _refresh_count; }
    AppMenu* app_menu() const { return _app_menu; }

signals:
    // The chosen report's path, or empty text for the live fight.
    void report_changed(const QString& filepath);

private:
    QPushButton* _back = nullptr;
    QListWidget* _list = nullptr;
    AppMenu* _app_menu = nullptr;
    int _refresh_count = 0;
};

}  // namespace vyx
