/*
 * Lists the saved reports of one folder in a table, where the user can filter, sort, tick, delete
 * or upload them. Slow work (scanning the folder, reading a batch, sending it) runs on detached
 * threads that hold a shared relay object and no pointer to the window; results return as queued
 * signals and are handled on the window's thread. A scan fills _entries, the filter derives
 * _filtered from it, and the table shows _filtered row for row. Scans and batches carry generation
 * numbers, so late answers are dropped. An upload goes through reading, consent and sending, with
 * _uploading set throughout.
 */
#include "gui_qt/reports/report_manage.h"

#include "engine/base/console.h"
#include "engine/base/paths.h"
#include "engine/combat/characters.h"
#include "engine/reports/report_marker.h"
#include "engine/reports/session_labels.h"
#include "engine/settings/i18n.h"
#include "gui_qt/desktop/desktop_open.h"
#include "gui_qt/reports/report_upload.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>

namespace vyx {

namespace {

QString tr_key(std::string_view key) { return QString::fromStdString(t(key)); }
QString qs(const std::string& text) { return QString::fromStdString(text); }

// Each colour name is formed on the first call and then kept for the life of the program, so the
// style sheet builders can ask for it freely.
const QString& c_bg() { static const QString v = BG.name(); return v; }
const QString& c_card() { static const QString v = QStringLiteral("#2a2b32"); return v; }
const QString& c_text() { static const QString v = TEXT_BRIGHT.name(); return v; }
const QString& c_dim() { static const QString v = TEXT_DIM.name(); return v; }
const QString& c_border() { static const QString v = BG_BORDER.name(); return v; }
const QString& c_accent() { static const QString v = ACCENT.name(); return v; }

// Worker threads share the relay, so the last reference may be dropped on one of them. A QObject
// must not be deleted from a foreign thread while events may be pending for it, hence deleteLater,
// which leaves the deletion to the event loop of the relay's own thread.
std::shared_ptr<ManageRelay> make_relay() {
    return std::shared_ptr<ManageRelay>(new ManageRelay, [](ManageRelay* relay) { relay->deleteLater(); });
}

}  // namespace

// ---- numbers as text

std::string group_digits(std::string_view digits) {
    std::string sign;
    // The sign is set aside first, or it would count as a digit: "-123456" would come out as
    // "-,123,456".
    if (!digits.empty() && digits.front() == '-') {
        sign = "-";
        digits.remove_prefix(1);
    }
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return sign + out;
}

// Whole seconds with an "s" behind them. Halves go to the even neighbour under the default
// rounding mode, so 2.5 gives "2s" and 3.5 gives "4s". Infinity and NaN take their spelling from
// the JSON formatter.
std::string duration_text(double seconds) {
    std::string text;
    if (std::isfinite(seconds)) {
        // The largest double has 309 digits before the point, so 400 bytes hold any finite value
        // with its sign and terminator.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", std::nearbyint(seconds));  // ties to even
        text = buffer;
        // A small negative such as -0.3 rounds to negative zero, which prints as "-0"; the sign is
        // dropped so that it reads "0s".
        if (text == "-0") text.erase(0, 1);
    } else {
        text = json::format_double(seconds);
    }
    text.push_back('s');
    return text;
}

// Maps each raw message to the place of its failure first. The set keeps one of each place, so
// several messages with the same cause add a single place to the hint.
std::string _friendly_error(const std::set<std::string>& raw_errors) {
    std::set<UploadFailure> places;
    for (const std::string& message : raw_errors) places.insert(upload_failure_place({false, message}));
    return upload_failure_hint(places);
}

_BoundSpinBox::_BoundSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(0);
    // Typed digits are never cut to fit a range.
    setRange(0, std::numeric_limits<double>::max());
    // Typing changes the text; the end of an edit and a value set from
    // outside write it anew (quietly).
    connect(this, &QDoubleSpinBox::textChanged, this, &_BoundSpinBox::_fit_text);
    connect(this, &QDoubleSpinBox::valueChanged, this, &_BoundSpinBox::_fit_text);
    connect(this, &QDoubleSpinBox::editingFinished, this, &_BoundSpinBox::_fit_text);
}

// The width is stored before the fit, since _fit_text takes it as its lower limit.
void _BoundSpinBox::set_least_width(int width) {
    _least_width = width;
    _fit_text();
}

// Sets the width to the text plus its surroundings, but not below _least_width. With a least width
// of 110, surroundings of 19 and a text 120 wide the box becomes 139; when the text shrinks to 60
// it goes back to 110.
void _BoundSpinBox::_fit_text() {
    // The frame and padding around the edit field, the edit's own margins
    // (2 px a side) and the cursor.
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    const int around = std::max(0, width() - field.width()) + 5;
    setFixedWidth(std::max(_least_width, fontMetrics().horizontalAdvance(text()) + around));
}

// Moves the "no limit" value of an upper bound to fit the reports at hand. A box that still stands
// at the old open value follows to the new one, up or down; a bound the user has typed stays as it
// is.
void _MaxResetSpinBox::reach(double largest, double floor) {
    // This must be read before _open_value changes, as the comparison is with the old open value.
    const bool open = value() == _open_value;
    // Rounding up gives a whole number, which a box without decimals can hold exactly, so the
    // equality test above works next time. It also keeps the bound from falling below the largest
    // report: 1234.2 gives 1235. A largest value that is not finite falls back to the floor.
    _open_value = std::isfinite(largest) ? std::max(floor, std::ceil(largest)) : floor;
    if (open) setValue(_open_value);
}

// Qt calls this when an edit ends with text that is not acceptable. If nothing but prefix, suffix,
// commas and spaces is left, the user has cleared the box, and it returns to the open value; other
// text goes to the base class.
void _MaxResetSpinBox::fixup(QString& input) const {
    QString text = input;
    if (!suffix().isEmpty()) text.remove(suffix());
    if (!prefix().isEmpty()) text.remove(prefix());
    text.remove(',');
    text.remove(' ');
    if (text.trimmed().isEmpty()) {
        // fixup is const in Qt's interface, yet clearing the box has to change its value, so the
        // constness is cast away here.
        auto* self = const_cast<_MaxResetSpinBox*>(this);
        self->setValue(_open_value);
        // The text is handed back complete with prefix and suffix, so that it matches the value
        // just set.
        input = prefix() + textFromValue(_open_value) + suffix();
        return;
    }
    QDoubleSpinBox::fixup(input);
}

// ---- window

std::string ReportManageDialog::_reports_dir() { return (base_dir() / "reports").string(); }

// Builds the widgets first, then the connections, and starts the scan last. _start_scan may call
// _on_scan_done directly when no thread can be made, and that needs the table, the spin boxes and
// the status label in place.
ReportManageDialog::ReportManageDialog(IdentityStore* identity, QWidget* parent)
    : QDialog(parent), _identity(identity), _relay(make_relay()) {
    // Queued signals copy their arguments between threads, which needs the types known to Qt's
    // meta-type system. The static makes this happen once, however many windows are opened.
    static const int registered =
        qRegisterMetaType<vyx::ReportScanDelivery>() + qRegisterMetaType<vyx::ReportBatchDelivery>();
    (void)registered;
    // Closing the window deletes it, so it has to live on the heap. Qt then cuts the relay's
    // connections to it, and a worker that is still running emits to nobody.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr_key("rm_title"));
    setMinimumSize(900, 520);
    resize(980, 580);
    apply_dark_titlebar(this);
    setStyleSheet("QDialog { background: " + c_bg() + "; }");
    _build_ui();
    connect(this, &ReportManageDialog::_scan_done, this, &ReportManageDialog::_on_scan_done);
    connect(this, &ReportManageDialog::_upload_progress, this, &ReportManageDialog::_on_upload_progress);
    connect(this, &ReportManageDialog::_upload_done, this, &ReportManageDialog::_on_upload_done);
    // The relay's signals are emitted on worker threads while the window lives on the GUI thread,
    // so Qt queues them. The slots therefore touch the widgets on the right thread and need no
    // lock.
    connect(_relay.get(), &ManageRelay::scan_done, this, &ReportManageDialog::_scan_done);
    connect(_relay.get(), &ManageRelay::scan_progress, this, &ReportManageDialog::_on_scan_progress);
    connect(_relay.get(), &ManageRelay::upload_progress, this, &ReportManageDialog::_upload_progress);
    connect(_relay.get(), &ManageRelay::upload_done, this, &ReportManageDialog::_upload_done);
    connect(_relay.get(), &ManageRelay::batch_read_progress, this, &ReportManageDialog::_on_batch_read_progress);
    connect(_relay.get(), &ManageRelay::batch_ready, this, &ReportManageDialog::_on_batch_ready);
    _start_scan();
}

ReportManageDialog::~ReportManageDialog() = default;

QLabel* ReportManageDialog::_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet("color: " + c_text() + ";");
    return label;
}

QString ReportManageDialog::_input_qss() {
    return "QSpinBox, QDoubleSpinBox { background: " + c_card() + "; color: " + c_text() +
           "; border: 1px solid " + c_border() + "; border-radius: 3px; padding: 3px 6px; }";
}
QString ReportManageDialog::_btn_qss() {
    return "QPushButton { background: " + c_card() + "; color: " + c_text() + "; border: 1px solid " + c_border() +
           "; border-radius: 4px; padding: 6px 14px; }QPushButton:hover { border-color: " + c_accent() + "; }";
}
QString ReportManageDialog::_btn_accent_qss() {
    return "QPushButton { background: " + c_accent() + "; color: " + c_bg() +
           "; border: none; border-radius: 4px; padding: 6px 14px; font-weight: bold; }"
           "QPushButton:hover { opacity: 0.9; }QPushButton:disabled { background: " +
           c_border() + "; color: " + c_dim() + "; }";
}
QString ReportManageDialog::_btn_danger_qss() {
    return "QPushButton { background: #5c2020; color: " + c_text() +
           "; border: none; border-radius: 4px; padding: 6px 14px; }QPushButton:hover { background: #7a2a2a; }";
}
QString ReportManageDialog::_table_qss() {
    return "\n            QTableWidget {\n                background: " + c_bg() + ";\n                color: " +
           c_text() + ";\n                gridline-color: " + c_border() + ";\n                border: 1px solid " +
           c_border() + ";\n            }\n            QTableWidget::item {\n                padding: 3px 6px;\n"
           // With a border of its own the sheet draws the whole item, so the
           // base style draws no second, unstyled check box beside the theme's.
           "                border: none;\n            }\n            QTableWidget::item:selected {\n                background: " + c_card() +
           ";\n            }\n            QHeaderView::section {\n                background: " + c_card() +
           ";\n                color: " + c_dim() + ";\n                border: 1px solid " + c_border() +
           ";\n                padding: 4px 6px;\n            }\n        ";
}

// Creates the widgets from top to bottom. Most are made without a parent; adding them to a layout
// of this dialog makes the dialog their owner, so nothing here is deleted by hand.
void ReportManageDialog::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* filter_row = new QHBoxLayout();
    filter_row->setSpacing(6);
    _lbl_damage = _label(tr_key("rm_damage_filter"));
    filter_row->addWidget(_lbl_damage);
    // Every bound takes whatever is typed: nothing is cut to a range.
    auto setup_spin = [](_BoundSpinBox* spin, bool groups, const QString& suffix, int width) {
        spin->setGroupSeparatorShown(groups);
        if (!suffix.isEmpty()) spin->setSuffix(suffix);
        // Without arrow buttons the whole width is left for the digits. The suffix, separators and
        // style are set before set_least_width, because the fit measures the text and frame they
        // produce.
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setStyleSheet(_input_qss());
        spin->set_least_width(width);
    };
    _spin_min_dmg = new _BoundSpinBox();
    setup_spin(_spin_min_dmg, true, {}, 110);
    filter_row->addWidget(_spin_min_dmg);
    filter_row->addWidget(_label("~"));
    _spin_max_dmg = new _MaxResetSpinBox();
    // The upper bounds start out with an empty list's limits, the floors; _fit_upper_bounds raises
    // them when a scan brings larger reports.
    _spin_max_dmg->reach(0, kMaxDamageFloor);
    setup_spin(_spin_max_dmg, true, {}, 110);
    filter_row->addWidget(_spin_max_dmg);
    filter_row->addSpacing(12);
    _lbl_duration = _label(tr_key("rm_duration_filter"));
    filter_row->addWidget(_lbl_duration);
    _spin_min_dur = new _BoundSpinBox();
    setup_spin(_spin_min_dur, false, "s", 70);
    filter_row->addWidget(_spin_min_dur);
    filter_row->addWidget(_label("~"));
    _spin_max_dur = new _MaxResetSpinBox();
    _spin_max_dur->reach(0, kMaxDurationFloor);
    setup_spin(_spin_max_dur, false, "s", 70);
    filter_row->addWidget(_spin_max_dur);
    filter_row->addStretch();
    _btn_filter = new QPushButton(control_tr("rm_filter"));
    _btn_filter->setStyleSheet(_btn_qss());
    connect(_btn_filter, &QPushButton::clicked, this, &ReportManageDialog::_apply_filter);
    filter_row->addWidget(_btn_filter);
    _btn_refresh = new QPushButton(control_tr("rm_refresh"));
    _btn_refresh->setStyleSheet(_btn_qss());
    connect(_btn_refresh, &QPushButton::clicked, this, &ReportManageDialog::_refresh);
    filter_row->addWidget(_btn_refresh);
    layout->addLayout(filter_row);

    _table = new QTableWidget(0, 7);
    _table->setHorizontalHeaderLabels({"", tr_key("rm_col_date"), tr_key("rm_col_stage"), tr_key("rm_col_chars"),
                                       tr_key("rm_col_damage"), tr_key("rm_col_hits"), tr_key("rm_col_duration")});
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->verticalHeader()->setVisible(false);
    _table->setAlternatingRowColors(true);
    {
        // The sheet sets no alternate colour; the default light one would
        // put dim text on near-white rows.
        QPalette palette = _table->palette();
        palette.setColor(QPalette::AlternateBase, QColor(40, 41, 47));
        _table->setPalette(palette);
    }
    _table->setIconSize(QSize(24, 24));
    _table->setStyleSheet(_table_qss());
    QHeaderView* header = _table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    _table->setColumnWidth(0, 30);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // The character column takes whatever width the others leave. Column 2 begins at its natural
    // size and may be held narrower by _fit_stage_column.
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    for (int col = 4; col <= 6; ++col) header->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    connect(header, &QHeaderView::sectionClicked, this, &ReportManageDialog::_on_header_clicked);
    connect(_table, &QTableWidget::itemChanged, this, &ReportManageDialog::_on_item_changed);
    // The viewport's size, not the dialog's, decides how much room the columns have, and it also
    // changes when a scroll bar appears; eventFilter watches it for that reason.
    _table->viewport()->installEventFilter(this);
    layout->addWidget(_table, 1);

    _progress = new QProgressBar();
    _progress->setVisible(false);
    _progress->setStyleSheet("QProgressBar { border: 1px solid " + c_border() + "; border-radius: 3px; background: " +
                             c_bg() + "; text-align: center; color: " + c_text() +
                             "; }QProgressBar::chunk { background: " + c_accent() + "; }");
    layout->addWidget(_progress);

    _result_bubble = new QLabel();
    _result_bubble->setVisible(false);
    _result_bubble->setTextFormat(Qt::RichText);
    _result_bubble->setAlignment(Qt::AlignCenter);
    _result_bubble->setStyleSheet("QLabel { background: " + c_card() + "; color: " + c_text() +
                                  "; border: 1px solid " + c_border() + "; border-radius: 6px; padding: 6px 12px; }");
    layout->addWidget(_result_bubble);

    _hint = new QLabel(tr_key("rm_upload_hint"));
    _hint->setStyleSheet("color: " + c_dim() + "; font-size: 11px;");
    layout->addWidget(_hint);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(8);
    // Makes a button, stores it in the given member and appends it to the row. The slot's type is
    // left open because one button connects to a QDialog method. Call order is the order on
    // screen, with the status label stretching between the two groups.
    auto button = [&](QPushButton*& slot, const char* key, const QString& qss, auto method) {
        slot = new QPushButton(control_tr(key));
        slot->setStyleSheet(qss);
        connect(slot, &QPushButton::clicked, this, method);
        bottom->addWidget(slot);
    };
    button(_btn_select_all, "rm_select_all", _btn_qss(), &ReportManageDialog::_select_all);
    button(_btn_deselect, "rm_deselect", _btn_qss(), &ReportManageDialog::_deselect_all);
    _status = new QLabel(tr_key("rm_scanning"));
    _status->setStyleSheet("color: " + c_dim() + ";");
    bottom->addWidget(_status, 1);
    button(_btn_upload, "rm_upload", _btn_accent_qss(), &ReportManageDialog::_upload_selected);
    button(_btn_delete, "rm_delete", _btn_danger_qss(), &ReportManageDialog::_delete_selected);
    button(_btn_open_folder, "rm_open_folder", _btn_qss(), &ReportManageDialog::_open_reports_folder);
    button(_btn_close, "rm_close", _btn_qss(), &QDialog::close);
    layout->addLayout(bottom);

    for (QPushButton* b : {_btn_filter, _btn_refresh, _btn_select_all, _btn_deselect, _btn_upload, _btn_delete,
                           _btn_open_folder, _btn_close}) {
        press_feedback(b);
    }
}

// Sets the fixed texts again in the current language. The status line is left to the caller, as
// its text depends on what the window is doing.
void ReportManageDialog::_refresh_locale() {
    setWindowTitle(tr_key("rm_title"));
    _lbl_damage->setText(tr_key("rm_damage_filter"));
    _lbl_duration->setText(tr_key("rm_duration_filter"));
    _btn_filter->setText(control_tr("rm_filter"));
    _btn_refresh->setText(control_tr("rm_refresh"));
    _hint->setText(tr_key("rm_upload_hint"));
    _btn_select_all->setText(control_tr("rm_select_all"));
    _btn_deselect->setText(control_tr("rm_deselect"));
    _btn_upload->setText(control_tr("rm_upload"));
    _btn_delete->setText(control_tr("rm_delete"));
    _btn_open_folder->setText(control_tr("rm_open_folder"));
    _btn_close->setText(control_tr("rm_close"));
    _table->setHorizontalHeaderLabels({"", tr_key("rm_col_date"), tr_key("rm_col_stage"), tr_key("rm_col_chars"),
                                       tr_key("rm_col_damage"), tr_key("rm_col_hits"), tr_key("rm_col_duration")});
    // New header texts have new widths, so the columns are measured again before the stage column
    // is fitted to those numbers.
    _measure_columns();
    _fit_stage_column();
}

// ---- scan and filter

void ReportManageDialog::_start_scan() {
    const quint64 generation = ++_scan_generation;
    try {
        std::thread([generation, folder = _reports_dir(), relay = _relay] {
            ReportScanDelivery delivery;
            delivery.generation = generation;
            // A few status updates a second are enough to show it moving.
            auto last_told = std::chrono::steady_clock::now();
            const auto tell = [&](size_t done, size_t total) {
                const auto now = std::chrono::steady_clock::now();
                // The 100 ms limit holds only for intermediate steps. A call with done equal to
                // total passes, however soon it follows the last, so the count ends on its final
                // number.
                if (done < total && now - last_told < std::chrono::milliseconds(100)) return;
                last_told = now;
                emit relay->scan_progress(generation, static_cast<int>(done), static_cast<int>(total));
            };
            try {
                // An exception leaving a thread's function would end the program, so a failed scan
                // is delivered as an empty list instead.
                delivery.entries = scan_report_folder(folder, tell);
            } catch (...) {
                delivery.entries.clear();
            }
            emit relay->scan_done(delivery);
        }).detach();
    } catch (const std::system_error&) {
        _on_scan_done(ReportScanDelivery{generation, {}});  // no thread: an empty list and the status line
    }
}

void ReportManageDialog::_on_scan_progress(quint64 generation, int done, int total) {
    // The second test stops a count from writing over the status line once the list of that same
    // scan is on show.
    if (generation != _scan_generation || generation == _scan_shown) return;
    _status->setText(tr_key("rm_scanning_count")
                         .replace("{count}", QString::number(done))
                         .replace("{total}", QString::number(total)));
}

void ReportManageDialog::_on_scan_done(const ReportScanDelivery& delivery) {
    if (delivery.generation != _scan_generation) return;  // a newer scan is on its way
    _scan_shown = delivery.generation;
    _entries = delivery.entries;
    // The open bounds are raised before the filter runs; otherwise a new report larger than all
    // earlier ones would be hidden by the old limit.
    _fit_upper_bounds();
    _apply_filter();
}

// Takes the largest finite damage and duration as the open upper bounds. Infinities are left out
// here because reach answers one with the floor, and a single such report would then hide the size
// of all the finite ones. An empty list yields the floors.
void ReportManageDialog::_fit_upper_bounds() {
    double damage = 0.0;
    double duration = 0.0;
    for (const ReportEntryPtr& entry : _entries) {
        if (std::isfinite(entry->total_f0)) damage = std::max(damage, entry->total_f0);
        if (std::isfinite(entry->duration)) duration = std::max(duration, entry->duration);
    }
    _spin_max_dmg->reach(damage, kMaxDamageFloor);
    _spin_max_dur->reach(duration, kMaxDurationFloor);
}

// Rebuilds _filtered from all of _entries, in their order, and fills the table anew, which also
// clears the ticks. Lower bounds are inclusive: with a minimum of 1000 a report of exactly 1000
// stays. NaN compares as not less than anything, so the lower bounds let it through.
void ReportManageDialog::_apply_filter() {
    const double min_dmg = _spin_min_dmg->value();
    const double min_dur = _spin_min_dur->value();
    ReportEntryList kept;
    for (const ReportEntryPtr& entry : _entries) {
        // A value past 2^53 is the nearest double to its digits; rounding
        // keeps order, so a bound at or above the digits never hides it.
        if (entry->total_f0 < min_dmg || _spin_max_dmg->excludes(entry->total_f0)) continue;
        if (entry->duration < min_dur || _spin_max_dur->excludes(entry->duration)) continue;
        kept.push_back(entry);
    }
    _filtered = std::move(kept);
    _populate_table(_filtered);
}

void ReportManageDialog::_refresh() {
    // A batch under way works on entries shared with the list, and a new scan would replace that
    // list, so none is started from here until the upload ends.
    if (_uploading) return;
    _refresh_locale();
    _status->setText(tr_key("rm_scanning"));
    _result_bubble->setVisible(false);
    _start_scan();
}

// ---- table

void ReportManageDialog::_populate_table(const ReportEntryList& entries_in) {
    const ReportEntryList entries = entries_in;  // the argument may be _filtered itself
    // With the table's signals blocked, filling cells does not run _on_item_changed and its
    // recount of ticks; the status line is brought up to date once at the end.
    const QSignalBlocker quiet(_table);
    // Going down to zero rows deletes the old items, so no tick or colour is carried over to
    // another report.
    _table->setRowCount(0);
    _table->setRowCount(static_cast<int>(entries.size()));
    const QColor dim(c_dim());
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const _ReportEntry& entry = *entries[static_cast<size_t>(row)];
        auto* check = new QTableWidgetItem();
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(Qt::Unchecked);
        _table->setItem(row, 0, check);

        const QString stamp = qs(entry.timestamp);
        // Cuts month, day, hour and minute out by position: "abcd0315_1425" becomes "03/15 14:25".
        // The last cut ends at index 12, hence the 13 characters; a shorter stamp is shown as it
        // is.
        QString date = stamp.size() >= 13 ? stamp.mid(4, 2) + "/" + stamp.mid(6, 2) + " " + stamp.mid(9, 2) + ":" +
                                                stamp.mid(11, 2)
                                          : stamp;
        auto* date_item = new QTableWidgetItem();
        // The flag is atomic because the upload thread sets it on the same shared entry.
        if (entry.uploaded.load()) {
            date = QStringLiteral("✓ ") + date;
            date_item->setForeground(dim);
        }
        date_item->setText(date);
        _table->setItem(row, 1, date_item);

        auto* stage = new QTableWidgetItem(entry.session_label.empty() ? QStringLiteral("—") : qs(entry.session_label));
        if (entry.session_label.empty()) {
            stage->setForeground(dim);
        } else {
            stage->setToolTip(stage->text());
            if (const auto icon = get_session_icon_path(entry.session)) stage->setIcon(_session_icon(*icon));
        }
        _table->setItem(row, 2, stage);

        QStringList names;
        for (const std::string& name : entry.char_names) names << qs(display_char_name(name));
        auto* characters = new QTableWidgetItem(names.join(", "));
        characters->setToolTip(characters->text());
        _table->setItem(row, 3, characters);

        // Damage and hits are shown from their stored digits rather than from the numbers used for
        // filtering and sorting, so long values appear without a double's rounding.
        const std::pair<int, std::string> numbers[] = {{4, group_digits(entry.total_f0_digits)},
                                                       {5, group_digits(entry.hit_count_digits)},
                                                       {6, duration_text(entry.duration)}};
        for (const auto& [col, text] : numbers) {
            auto* item = new QTableWidgetItem(qs(text));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            _table->setItem(row, col, item);
        }
    }
    _measure_columns();
    _fit_stage_column();
    _update_status();
}

// Stores the width the stage column would like and the sum the other columns need. The stretching
// column 3 counts with its header's width alone, as that is the least it should keep. It has to
// run after each change of rows or header texts and before _fit_stage_column.
void ReportManageDialog::_measure_columns() {
    QHeaderView* header = _table->horizontalHeader();
    // What ResizeToContents gives (the view's hint is public on its base).
    const QAbstractItemView* view = _table;
    const auto wanted = [&](int column) {
        return std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
    };
    _stage_wanted = wanted(2);
    _others_wanted = _table->columnWidth(0) + header->sectionSizeHint(3);
    for (const int column : {1, 4, 5, 6}) _others_wanted += wanted(column);
}

// Gives the stage column its natural width when there is room and caps it when there is not. With
// a viewport of 900 and 500 for the others, the room is 400: a wish of 350 is granted, one of 450
// is cut to 400.
void ReportManageDialog::_fit_stage_column() {
    QHeaderView* header = _table->horizontalHeader();
    const int room = _table->viewport()->width() - _others_wanted;
    if (_stage_wanted <= room) {
        header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        return;
    }
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    // In a very narrow window the room can be tiny or negative; the header's own width is the
    // lower limit.
    header->resizeSection(2, std::max(room, header->sectionSizeHint(2)));
}

bool ReportManageDialog::eventFilter(QObject* watched, QEvent* event) {
    // Uses the widths already measured, so dragging the window's edge does not measure the rows
    // again. The event is passed on, not consumed, since the table still has to handle it.
    if (watched == _table->viewport() && event->type() == QEvent::Resize) _fit_stage_column();
    return QDialog::eventFilter(watched, event);
}

const QIcon& ReportManageDialog::_session_icon(const std::filesystem::path& path) {
    // An icon made from a file reads the whole picture at once: one per
    // file, however many rows show it.
    auto [it, added] = _session_icons.try_emplace(path.string());
    if (added) it->second = QIcon(QString::fromStdString(path.string()));
    return it->second;
}

// Returns the ticked rows in ascending order. The numbers are valid only until the table is next
// filled, so callers that wait for an answer turn them into entries first.
std::vector<int> ReportManageDialog::_get_checked_indices() const {
    std::vector<int> rows;
    for (int row = 0; row < _table->rowCount(); ++row) {
        const QTableWidgetItem* item = _table->item(row, 0);
        if (item != nullptr && item->checkState() == Qt::Checked) rows.push_back(row);
    }
    return rows;
}

void ReportManageDialog::_select_all() {
    for (int row = 0; row < _table->rowCount(); ++row) {
        QTableWidgetItem* item = _table->item(row, 0);
        if (item == nullptr || row >= static_cast<int>(_filtered.size())) continue;
        // Reports already uploaded are left as they are; the user can still tick one by hand.
        if (!_filtered[static_cast<size_t>(row)]->uploaded.load()) item->setCheckState(Qt::Checked);
    }
    // Needed even though ticks report themselves: when no box changed state, no signal came and
    // the line may still show something else.
    _update_status();
}

void ReportManageDialog::_deselect_all() {
    for (int row = 0; row < _table->rowCount(); ++row) {
        if (QTableWidgetItem* item = _table->item(row, 0)) item->setCheckState(Qt::Unchecked);
    }
    _update_status();
}

void ReportManageDialog::_on_item_changed(QTableWidgetItem* item) {
    if (item != nullptr && item->column() == 0) _update_status();
}

void ReportManageDialog::_update_status() {
    // The total counts the reports that pass the filter, not all that were scanned.
    _status->setText(tr_key("rm_status")
                         .replace("{total}", QString::number(_filtered.size()))
                         .replace("{selected}", QString::number(_get_checked_indices().size())));
}

// The first column's header works as a tick-all switch: it clears when each row is ticked and
// otherwise ticks. Another column sorts by itself, ascending on the first click and reversed on
// each further click.
void ReportManageDialog::_on_header_clicked(int col) {
    if (col == 0) {
        bool all = true;
        for (int row = 0; row < _table->rowCount(); ++row) {
            const QTableWidgetItem* item = _table->item(row, 0);
            if (item != nullptr && item->checkState() != Qt::Checked) all = false;
        }
        if (all) {
            _deselect_all();
        } else {
            _select_all();
        }
        return;
    }
    if (col < 1 || col > 6) return;
    if (col == _sort_col) {
        _sort_asc = !_sort_asc;
    } else {
        _sort_col = col;
        _sort_asc = true;
    }
    // Joins the names as stored, without the conversion to display names that the table cells go
    // through.
    auto joined = [](const _ReportEntry& e) {
        std::string text;
        for (size_t i = 0; i < e.char_names.size(); ++i) text += (i ? ", " : "") + e.char_names[i];
        return text;
    };
    // Code-point order of UTF-8 texts is their byte order.
    auto less = [&](const ReportEntryPtr& a, const ReportEntryPtr& b) {
        switch (col) {
            case 1: return a->timestamp < b->timestamp;
            case 2: return a->session_label < b->session_label;
            case 3: return joined(*a) < joined(*b);
            case 4: return a->total_f0 < b->total_f0;
            case 5: return a->hit_count < b->hit_count;
            default: return a->duration < b->duration;
        }
    };
    // A stable sort keeps the former order among equal rows, so sorting by duration and then by
    // stage leaves each stage's reports in order of duration.
    if (_sort_asc) {
        std::stable_sort(_filtered.begin(), _filtered.end(), less);
    } else {
        // Descending swaps the arguments instead of negating the result: a negated "less" would
        // call equal rows smaller than each other, which std::stable_sort does not allow.
        std::stable_sort(_filtered.begin(), _filtered.end(),
                         [&](const ReportEntryPtr& a, const ReportEntryPtr& b) { return less(b, a); });
    }
    _populate_table(_filtered);
}

void ReportManageDialog::_open_reports_folder() {
    std::error_code ec;
    // An existing folder is no error here, so this only matters when none has been made yet. If it
    // can't be created, nothing is opened.
    std::filesystem::create_directories(_reports_dir(), ec);
    if (ec) return;
    desktop_open(QUrl::fromLocalFile(QString::fromStdString(_reports_dir())), this);
}

// Deletes the ticked files after a confirmation and takes out of the list just those that are
// really gone; a file that fails a check or can't be removed stays listed.
void ReportManageDialog::_delete_selected() {
    const std::vector<int> rows = _get_checked_indices();
    if (rows.empty()) return;
    // The entries checked now: a scan delivered while the box is open must
    // not change what is deleted.
    ReportEntryList chosen;
    for (int row : rows) {
        if (row < static_cast<int>(_filtered.size())) chosen.push_back(_filtered[static_cast<size_t>(row)]);
    }
    QMessageBox box(this);
    box.setWindowTitle(tr_key("rm_title"));
    box.setIcon(QMessageBox::Warning);
    box.setText(tr_key("rm_delete_confirm").replace("{count}", QString::number(rows.size())));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter on the open box means No, so a stray key press deletes nothing.
    box.setDefaultButton(QMessageBox::No);
    apply_dark_titlebar(&box);
    if (box.exec() != QMessageBox::Yes) return;

    const std::filesystem::path folder = _reports_dir();
    std::set<std::string> removed;
    for (const ReportEntryPtr& entry : chosen) {
        const std::filesystem::path path = entry->filepath;
        std::error_code ec;
        // Only a regular "*.json" file directly in the reports folder; a
        // link or a folder is never followed or removed.
        const auto status = std::filesystem::symlink_status(path, ec);
        if (ec || !std::filesystem::is_regular_file(status)) continue;
        // The parent is compared as a path with the reports folder itself, so a file in a
        // subfolder is passed over.
        if (path.parent_path() != folder || !path.filename().string().ends_with(".json")) continue;
        if (std::filesystem::remove(path, ec) && !ec) removed.insert(entry->filepath);
    }
    // Entries are matched by file path, not by pointer: a scan delivered during the question has
    // put new entry objects into _entries, and these have to go as well.
    std::erase_if(_entries, [&](const ReportEntryPtr& entry) { return removed.count(entry->filepath) > 0; });
    _apply_filter();
}

// ---- batch upload

void ReportManageDialog::_upload_selected() {
    if (_uploading) return;
    const std::vector<int> rows = _get_checked_indices();
    if (rows.empty()) return;
    auto message = [this](QMessageBox::Icon icon, const char* key) {
        QMessageBox box(this);
        box.setIcon(icon);
        box.setWindowTitle(tr_key("rm_title"));
        box.setText(tr_key(key));
        apply_dark_titlebar(&box);
        box.exec();
    };
    const ReportUploadIdentity identity = report_upload_identity(_identity);
    if (identity.device_id.empty()) {
        message(QMessageBox::Warning, "rm_upload_no_device");
        return;
    }
    // The reports checked now, read on a worker: a hundred large files would
    // hold the window for seconds. The bar counts the files read.
    ReportEntryList chosen;
    for (int row : rows) {
        if (row < static_cast<int>(_filtered.size())) chosen.push_back(_filtered[static_cast<size_t>(row)]);
    }
    const quint64 generation = ++_batch_generation;
    // Set before the thread starts and kept until the batch ends or is refused, so a second upload
    // and a refresh are turned away in between.
    _uploading = true;
    _btn_upload->setEnabled(false);
    _show_reading_bar(static_cast<int>(rows.size()));
    try {
        std::thread([generation, chosen = std::move(chosen), identity, relay = _relay] {
            ReportBatchDelivery delivery;
            try {
                delivery = read_report_batch(chosen, identity, [&](int read) {
                    emit relay->batch_read_progress(generation, read);
                });
            } catch (...) {
                // An empty delivery has no items, so _on_batch_ready answers it with the "no
                // eligible reports" message and frees the button.
                delivery = {};  // no memory: nothing eligible
            }
            // The number is written after the reading because both assignments above replace the
            // whole delivery.
            delivery.generation = generation;
            emit relay->batch_ready(delivery);
        }).detach();
    } catch (const std::system_error& error) {
        // Without a thread no signal will come, so the closing step is called directly; it resets
        // the state and shows the system's error text under zero counts.
        _on_upload_done(0, 0, 0, QString::fromUtf8(error.what()));
    }
}

void ReportManageDialog::_show_reading_bar(int total) {
    // The bar says what it counts: no upload starts before the consent.
    _progress->setFormat(tr_key("rm_reading").replace("{count}", "%v").replace("{total}", "%m"));
    _progress->setRange(0, total);
    _progress->setValue(0);
    _progress->setVisible(true);
}

void ReportManageDialog::_on_batch_read_progress(quint64 generation, int read) {
    if (generation == _batch_generation) _progress->setValue(read);
}

// Second stage: takes the batch that was read, asks for consent and only then starts the sending
// thread. Each way out before that goes through back_to_idle, or the upload button would stay
// disabled.
void ReportManageDialog::_on_batch_ready(const ReportBatchDelivery& delivery) {
    if (delivery.generation != _batch_generation || !_uploading) return;
    auto back_to_idle = [this] {
        _uploading = false;
        _btn_upload->setEnabled(true);
        _progress->setVisible(false);
    };
    // back_to_idle runs before the message box, so the bar is already gone while the message is on
    // screen.
    if (delivery.eligible == 0 || !delivery.items) {
        back_to_idle();
        QMessageBox box(this);
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(tr_key("rm_title"));
        box.setText(tr_key("rm_upload_no_eligible"));
        apply_dark_titlebar(&box);
        box.exec();
        return;
    }
    // The bar is set to count the uploads, none of them made yet, and stays
    // hidden while the question is asked: the upload begins on the answer.
    _progress->setVisible(false);
    _progress->setRange(0, static_cast<int>(delivery.items->size()));
    _progress->setValue(0);
    // The identity does not change while the program runs.
    if (!ask_upload_consent(delivery.eligible, delivery.excluded, report_upload_identity(_identity), this)) {
        back_to_idle();
        return;
    }
    _progress->setFormat(QStringLiteral("%p%"));
    _progress->setVisible(true);
    // The delivery is const, but the list it points to is not, so the payloads can be moved out
    // without copying. The size was taken for the bar before this.
    std::vector<ReportBatchItem> batch = std::move(*delivery.items);
    _result_bubble->setVisible(false);
    // The window may close meanwhile: the worker goes on with the files and
    // the shared entries and reaches nothing of the window.
    try {
        std::thread([batch = std::move(batch), relay = _relay] {
            int ok = 0;
            int dup = 0;
            int fail = 0;
            std::set<UploadFailure> errors;  // where the failures failed
            const int total = static_cast<int>(batch.size());
            for (int i = 0; i < total; ++i) {
                const ReportBatchItem& item = batch[static_cast<size_t>(i)];
                ReportUploadResult result;
                // An item whose report gave no payload still passes through the loop and counts as
                // a failure, so ok, dup and fail add up to the total. Of four items with one
                // duplicate and one without payload, two sent make 2, 1 and 1.
                if (item.payload) {
                    result = upload_report_payload(*item.payload);
                } else {
                    result = {false, item.error, UploadFailure::here};  // never sent
                }
                if (result.success) {
                    // The server already having a report counts as success: it gets its own tally
                    // but is marked as uploaded just like a new one.
                    if (result.message == "duplicate") {
                        ++dup;
                    } else {
                        ++ok;
                    }
                    // Marked twice: the flag on the shared entry lets the table show the tick mark
                    // when it is next filled, and mark_report_uploaded records it by the file's
                    // path.
                    item.entry->uploaded = true;
                    mark_report_uploaded(item.entry->filepath);
                } else {
                    ++fail;
                    console_line("[!] Upload failed: " + item.entry->filename + " — " + result.message);
                    errors.insert(upload_failure_place(result));
                }
                emit relay->upload_progress(i, total, result.success, QString::fromStdString(result.message));
            }
            emit relay->upload_done(ok, dup, fail, QString::fromStdString(upload_failure_hint(errors)));
        }).detach();
    } catch (const std::system_error& error) {
        _on_upload_done(0, 0, 0, QString::fromUtf8(error.what()));
    }
}

// The worker counts from zero and signals after each item, so index 3 of 4 puts the bar at 4, its
// end.
void ReportManageDialog::_on_upload_progress(int index, int, bool, const QString&) { _progress->setValue(index + 1); }

// Ends a batch, whether it was sent or its thread could not start. It unlocks the button and fills
// the table again, so that the worker's uploaded flags become visible and the ticks are cleared.
void ReportManageDialog::_on_upload_done(int ok, int dup, int fail, const QString& errors) {
    _uploading = false;
    _btn_upload->setEnabled(true);
    _progress->setVisible(false);
    _populate_table(_filtered);
    QString html = QStringLiteral("<span style=\"color:#6bcf6b\">✓ ") + QString::number(ok) + " " +
                   tr_key("rm_upload_ok").toHtmlEscaped() +
                   QStringLiteral("</span>&nbsp;&nbsp;&nbsp;<span style=\"color:#e8c94a\">⟳ ") + QString::number(dup) +
                   " " + tr_key("rm_upload_dup").toHtmlEscaped() +
                   QStringLiteral("</span>&nbsp;&nbsp;&nbsp;<span style=\"color:#e87070\">✗ ") +
                   QString::number(fail) + " " + tr_key("rm_upload_fail").toHtmlEscaped() + "</span>";
    if (!errors.isEmpty()) {
        // The label shows rich text, so the error text is escaped; a "<" in it would otherwise be
        // read as markup.
        html += "<br><span style=\"color:" + c_dim() + "; font-size: 11px;\">" + errors.toHtmlEscaped() + "</span>";
    }
    _result_bubble->setText(html);
    _result_bubble->setVisible(true);
}

}  // namespace vyx
