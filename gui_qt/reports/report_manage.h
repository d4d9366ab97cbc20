#pragma once
// Vyx DPS Dizer — Report Manage Dialog: every report of the reports folder
// in a table with check boxes, filtered by damage and combat duration,
// sortable by column, with batch upload and batch delete of the checked
// reports. The manager's upload logic lives here and, for the batch's
// reading step, beside its rows, which are made without a window
// (report_rows.h).
//
// Scans and the batch upload run on threads of their own and reach the
// window only through a relay object; the window may close (it deletes
// itself) while they run. Only the newest scan's result is applied.
#include <QDialog>
#include <QIcon>
#include <QSpinBox>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/json/json.h"
#include "gui_qt/reports/report_rows.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace vyx {

class IdentityStore;

struct ReportScanDelivery {
    quint64 generation = 0;
    ReportEntryList entries;
};

// Digits with a comma between groups of three ("-1,234").
std::string group_digits(std::string_view digits);
// Seconds rounded half to even, then "s".
std::string duration_text(double seconds);

// One hint for a batch's failure messages, each taken for the place it
// names (upload_failure_place).
std::string _friendly_error(const std::set<std::string>& raw_errors);

// A bound: whole numbers of any size (a double, so that no report's value
// lies beyond its reach). It takes whatever is typed, up to the largest
// finite double, and keeps it, at least as wide as asked and wider
// whenever its text needs it, so that a long bound is seen whole.
class _BoundSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit _BoundSpinBox(QWidget* parent = nullptr);
    void set_least_width(int width);

private:
    void _fit_text();

    int _least_width = 0;
};

// An upper bound: from its open value on (the folder's largest, never below
// a floor) the bound is open and hides nothing, not even a value past every
// finite one.
class _MaxResetSpinBox : public _BoundSpinBox {
    Q_OBJECT

public:
    using _BoundSpinBox::_BoundSpinBox;
    // An emptied text stands for the open value.
    void fixup(QString& input) const override;
    // Whether number lies above the bound.
    bool excludes(double number) const { return value() < _open_value && number > value(); }
    double open_value() const { return _open_value; }
    // Sets the open value to the largest finite value rounded up, never
    // below floor; a box standing at its open value moves to the new one,
    // a bound typed above it stays as typed.
    void reach(double largest, double floor);

private:
    double _open_value = 0.0;
};

class ManageRelay : public QObject {
    Q_OBJECT

signals:
    void scan_done(const vyx::ReportScanDelivery& delivery);
    void batch_read_progress(quint64 generation, int read);
    void batch_ready(const vyx::ReportBatchDelivery& delivery);
    void scan_progress(quint64 generation, int done, int total);
    void upload_progress(int index, int total, bool success, const QString& message);
    void upload_done(int ok, int dup, int fail, const QString& errors);
};

class ReportManageDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReportManageDialog(IdentityStore* identity, QWidget* parent = nullptr);
    ~ReportManageDialog() override;

    // The upper bounds' least open values; a scan raises them to the
    // folder's largest damage and duration.
    static constexpr int kMaxDamageFloor = 99999999;
    static constexpr int kMaxDurationFloor = 99999;

    // The reports folder of this window.
    static std::string _reports_dir();

    // Internals, reached by the tests.
    void _refresh_locale();
    void _on_scan_done(const vyx::ReportScanDelivery& delivery);
    void _fit_upper_bounds();
    // The status line during a scan: the files read so far of all.
    void _on_scan_progress(quint64 generation, int done, int total);
    void _apply_filter();
    void _refresh();
    void _populate_table(const ReportEntryList& entries);
    // The stage column as wide as its texts while that leaves the
    // characters their title's width, else narrower (its texts elided; a
    // stage's and a party's whole text is in its cell's tool tip).
    void _fit_stage_column();
    // The widths the columns' texts ask for, kept for _fit_stage_column:
    // measured once per fill, not at each resize.
    void _measure_columns();
    int _stage_wanted = 0;
    int _others_wanted = 0;  // the other columns, the characters at their title's width
    // The stage column's icon of a session icon file, made once per file.
    const QIcon& _session_icon(const std::filesystem::path& path);
    void _select_all();
    void _deselect_all();
    std::vector<int> _get_checked_indices() const;
    void _on_item_changed(QTableWidgetItem* item);
    void _update_status();
    void _on_header_clicked(int col);
    void _open_reports_folder();
    void _delete_selected();
    void _upload_selected();
    // The bar while a batch's total files are read: "Reading n / N".
    void _show_reading_bar(int total);
    void _on_batch_read_progress(quint64 generation, int read);
    void _on_batch_ready(const vyx::ReportBatchDelivery& delivery);
    void _on_upload_progress(int index, int total, bool success, const QString& message);
    void _on_upload_done(int ok, int dup, int fail, const QString& errors);
    static QString _input_qss();
    static QString _btn_qss();
    static QString _btn_accent_qss();
    static QString _btn_danger_qss();
    static QString _table_qss();

    IdentityStore* _identity = nullptr;
    ReportEntryList _entries;
    ReportEntryList _filtered;
    bool _uploading = false;
    int _sort_col = -1;
    bool _sort_asc = true;
    quint64 _scan_generation = 0;
    quint64 _batch_generation = 0;
    quint64 _scan_shown = 0;  // the last scan whose result is in the table
    std::unordered_map<std::string, QIcon> _session_icons;

    QLabel* _lbl_damage = nullptr;
    _BoundSpinBox* _spin_min_dmg = nullptr;
    _MaxResetSpinBox* _spin_max_dmg = nullptr;
    QLabel* _lbl_duration = nullptr;
    _BoundSpinBox* _spin_min_dur = nullptr;
    _MaxResetSpinBox* _spin_max_dur = nullptr;
    QPushButton* _btn_filter = nullptr;
    QPushButton* _btn_refresh = nullptr;
    QTableWidget* _table = nullptr;
    QProgressBar* _progress = nullptr;
    QLabel* _result_bubble = nullptr;
    QLabel* _hint = nullptr;
    QPushButton* _btn_select_all = nullptr;
    QPushButton* _btn_deselect = nullptr;
    QLabel* _status = nullptr;
    QPushButton* _btn_upload = nullptr;
    QPushButton* _btn_delete = nullptr;
    QPushButton* _btn_open_folder = nullptr;
    QPushButton* _btn_close = nullptr;

signals:
    void _scan_done(const vyx::ReportScanDelivery& delivery);
    void _upload_progress(int index, int total, bool success, const QString& message);
    void _upload_done(int ok, int dup, int fail, const QString& errors);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_ui();
    void _start_scan();
    QLabel* _label(const QString& text);
    std::shared_ptr<ManageRelay> _relay;
};

}  // namespace vyx

Q_DECLARE_METATYPE(vyx::ReportScanDelivery)
Q_DECLARE_METATYPE(vyx::ReportBatchDelivery)
