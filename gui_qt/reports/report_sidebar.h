#pragma once
// The report drawer at the main window's right edge: a title, two rows of
// buttons (live, refresh, manage; upload, dashboard, platform), a search
// box and the list of saved reports. Choosing a row sends its path (the
// file's name as listed, whatever its bytes), the live button an empty
// path, through report_changed.
//
// The report index is built on a background thread, one build at a time; a
// refresh asked for meanwhile runs once after it. Uploads run on a thread
// of their own. Workers reach the drawer only through a relay object, so a
// drawer destroyed while they run is never called.
#include <QIcon>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "gui_qt/reports/report_index.h"
#include "gui_qt/reports/report_sidebar_openers.h"

class QFontMetrics;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vyx {

class IdentityStore;

// The open drawer's width in pixels.
inline constexpr int SIDEBAR_WIDTH = 250;
// Edge of a list icon.
inline constexpr int _ICON_SIZE = 18;

// The icon file scaled to fit 18 x 18, loaded once per path and run (an
// unreadable file gives, and keeps, an empty icon). GUI thread.
QIcon _get_list_icon(const QString& path);

// Sets "uploaded_at" in the report file to the local time now, changing no
// other byte; silent on any failure. Any thread.
void _mark_uploaded(const std::filesystem::path& filepath);

// text as it fits width in metrics: whole when it fits, else with the
// name_length characters from name_start (the session's name) shortened in
// their middle with "…", so the time before and the stage after stay whole.
QString _fit_list_label(const QString& text, qsizetype name_start, qsizetype name_length,
                        const QFontMetrics& metrics, int width);

class SidebarRelay;

class ReportSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int _DISPLAY_LIMIT = 50;
    static constexpr int _SEARCH_DISPLAY_LIMIT = 100;

    explicit ReportSidebar(IdentityStore* identity = nullptr, QWidget* parent = nullptr);
    ~ReportSidebar() override;

    // What the manage, dashboard and platform buttons open.
    void set_openers(ReportSidebarOpeners openers);
    // Starts an index build, or, while one runs, asks for one more after it.
    void refresh_list();
    // Clears the current row without signals, then emits an empty report_changed.
    void show_live();
    // Re-labels the drawer, then refresh_list.
    void refresh_locale();

    // The index of the report folders (static: no drawer state).
    static ReportIndex _scan_reports();
    static QString _btn_qss();

    QListWidget* list() const { return _list; }
    // How often refresh_list was called (tests).
    int refresh_count() const { return _refresh_count; }

    // Internals, reached by the tests.
    // The index thread's body: scans and emits through the relay, and
    // touches no drawer.
    static void _build_index_worker(quint64 generation, std::shared_ptr<SidebarRelay> relay);
    void _on_index_built(const vyx::ReportIndexDelivery& delivery);
    void _apply_filter();
    void _on_item_selected(int row);
    std::optional<std::filesystem::path> _selected_filepath() const;
    void _on_back();
    void _open_manage();
    void _open_dashboard();
    void _notify(const QString& text, bool warning = false);
    void _open_platform_menu();
    void _upload();
    // msg: the service's answer on success, the failure's words otherwise.
    void _on_upload_done(bool success, const QString& msg);

    IdentityStore* _identity = nullptr;
    ReportSidebarOpeners _openers;
    ReportIndex _report_index;
    bool _index_building = false;
    bool _refresh_pending = false;
    quint64 _index_generation = 0;
    std::mutex _index_lock;
    std::vector<std::filesystem::path> _listbox_paths;  // empty for the hint row
    bool _uploading = false;
    int _refresh_count = 0;

    QLabel* _title_label = nullptr;
    QPushButton* _btn_back = nullptr;
    QPushButton* _btn_refresh = nullptr;
    QPushButton* _btn_manage = nullptr;
    QPushButton* _btn_upload = nullptr;
    QPushButton* _btn_dashboard = nullptr;
    QPushButton* _btn_platform = nullptr;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;

signals:
    // The chosen report's path, or an empty path for the live fight.
    void report_changed(const std::filesystem::path& filepath);
    void _index_ready(const vyx::ReportIndexDelivery& delivery);
    void _upload_done(bool success, const QString& msg);

private:
    void _build_ui();
    std::shared_ptr<SidebarRelay> _relay;
};

// Lives on the GUI thread, owned jointly by the drawer and its workers; the
// drawer's connections to it end with the drawer.
class SidebarRelay : public QObject {
    Q_OBJECT

signals:
    void index_ready(const vyx::ReportIndexDelivery& delivery);
    void upload_done(bool success, const QString& msg);
};

}  // namespace vyx
