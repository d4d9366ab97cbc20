/*
 * Runs the report drawer: it lists the saved reports, filters them by a search text, announces the
 * chosen path and uploads one report at a time. refresh_list starts an index build on a detached
 * thread; its result returns through the relay to _on_index_built, and _apply_filter refills the
 * list and its parallel path vector. An upload is read and prepared on the GUI thread, needs
 * consent, is sent on another thread and ends in _on_upload_done. The threads hold the relay and
 * not the widget, so the drawer may be destroyed while they run.
 */
#include "gui_qt/reports/report_sidebar.h"

#include "engine/base/console.h"
#include "engine/reports/report_marker.h"
#include "engine/settings/i18n.h"
#include "gui_qt/reports/report_upload.h"
#include "gui_qt/texts/control_text.h"
#include "gui_qt/theme/press_feedback.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "engine/base/file_io.h"

namespace vyx {

namespace {

QString tr_key(std::string_view key) { return QString::fromStdString(t(key)); }

// The last owner may be a worker thread, while a QObject has to be destroyed in its own thread, so
// the deleter only posts the deletion there.
std::shared_ptr<SidebarRelay> make_relay() {
    return std::shared_ptr<SidebarRelay>(new SidebarRelay, [](SidebarRelay* relay) { relay->deleteLater(); });
}

// Where an item's text names the session.
constexpr int kNameStartRole = Qt::UserRole + 1;
// Both roles stay unset on a row without a session name; they then read as 0, and a length of 0
// makes _fit_list_label leave the text alone.
constexpr int kNameLengthRole = Qt::UserRole + 2;

// Draws each row with its session name shortened to the row's text width
// (the style would cut the end, the stage numeral with it); the whole text
// is the row's tool tip when it was shortened.
class ListLabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The item is drawn through the style directly, because the base class's paint would fill the
    // option from the index again and bring the full text back.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem shown = visible_part(option, index);
        shown.text = fitted(shown, index);
        const QWidget* widget = shown.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event != nullptr && event->type() == QEvent::ToolTip && index.isValid()) {
            const QStyleOptionViewItem shown = visible_part(option, index);
            // Fitting the text again is the test for a shortened row, so the tip agrees with what
            // paint drew; a row that fits goes to the base class.
            if (fitted(shown, index) != shown.text) {
                QToolTip::showText(event->globalPos(), shown.text, view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    // The row as far as the list shows it: rows as wide as the longest text
    // reach past the viewport, which never scrolls sideways.
    QStyleOptionViewItem visible_part(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QStyleOptionViewItem shown(option);
        initStyleOption(&shown, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(shown.widget)) {
            // A row spanning 0 to 499 in a viewport 220 px wide is cut to end at 219, since
            // QRect's right edge is its last pixel; fitted to the full row, the text would run out
            // of sight.
            shown.rect.setRight(std::min(shown.rect.right(), view->viewport()->rect().right()));
        }
        return shown;
    }

    static QString fitted(const QStyleOptionViewItem& shown, const QModelIndex& index) {
        const QWidget* widget = shown.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        // The style draws inside the text rectangle less a focus margin on each side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &shown, widget) + 1;
        // With a focus margin of 2 the loss is 3 px a side, so a text rectangle of 200 px leaves
        // 194. A larger figure here would let the style elide the text a second time, at its end.
        const int width = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget).width() - 2 * margin;
        return _fit_list_label(shown.text, index.data(kNameStartRole).toLongLong(),
                               index.data(kNameLengthRole).toLongLong(), shown.fontMetrics, width);
    }
};

// The search box shows its placeholder, the hint of what can be searched,
// whole: its font steps down from FONT_ZH, half a point at a time to 8 pt
// at least, until the hint fits (the English hint is longer than the box).
class SearchBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    void fit_hint() {
        if (!FONT_ZH) return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        // The text's room: the contents less Qt's own 2 px on each side.
        const int room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width() - 4;
        // Starts from the full-size font and not from the current one, so that a wider box or a
        // shorter hint lets the text grow back.
        QFont font = *FONT_ZH;
        // From 10 pt the steps are 9.5, 9, 8.5 and 8, where it stops even if the hint is still too
        // long.
        while (QFontMetrics(font).horizontalAdvance(placeholderText()) > room && font.pointSizeF() > 8)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        // Set only on a change, since a new font can alter the layout and lead back here through
        // resizeEvent.
        if (font != this->font()) setFont(font);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        fit_hint();
    }
};

}  // namespace

// Only the session name is shortened, in its middle; what stands before and after it stays whole,
// so the result can still exceed width when those parts alone are too wide.
QString _fit_list_label(const QString& text, qsizetype name_start, qsizetype name_length,
                        const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // Without a name range that lies inside the text there is nothing to shorten, and the text
    // goes back too long as it is.
    if (name_length <= 0 || name_start < 0 || name_start + name_length > text.size()) return text;
    const QString head = text.left(name_start);
    const QString name = text.mid(name_start, name_length);
    const QString tail = text.mid(name_start + name_length);
    // For a width of 200 with a head of 40 and a tail of 30, the name gets 130. The room may be
    // negative, hence the clamp in the loop.
    int room = width - metrics.horizontalAdvance(head) - metrics.horizontalAdvance(tail);
    while (true) {
        QString middle = metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 0));
        // Too little room can elide the name to nothing; the ellipsis still shows that a name
        // stood there.
        if (middle.isEmpty()) middle = QStringLiteral("…");
        const QString candidate = head + middle + tail;
        // Parts measured apart may differ from the whole by a pixel or two.
        const int over = metrics.horizontalAdvance(candidate) - width;
        // If 130 px for the name gives a candidate of 202 in a width of 200, over is 2 and the
        // next try allows 128. The loop goes on only while over is positive, so room shrinks at
        // each turn until the text fits, the room is used up or the name is a bare ellipsis.
        if (over <= 0 || room <= 0 || middle == QStringLiteral("…")) return candidate;
        room -= over;
    }
}

QIcon _get_list_icon(const QString& path) {
    static QHash<QString, QIcon> cache;  // _ICON_CACHE: GUI thread only, never emptied
    if (auto it = cache.constFind(path); it != cache.constEnd()) return *it;
    QPixmap pixmap(path);
    QIcon icon;
    // A picture that cannot be loaded is cached as an empty icon as well, so later refills of the
    // list do not try the file again.
    if (!pixmap.isNull()) {
        icon = QIcon(pixmap.scaled(_ICON_SIZE, _ICON_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    cache.insert(path, icon);
    return icon;
}

void _mark_uploaded(const std::filesystem::path& filepath) { mark_report_uploaded(filepath); }

ReportSidebar::ReportSidebar(IdentityStore* identity, QWidget* parent)
    : QWidget(parent), _identity(identity), _relay(make_relay()) {
    // A queued signal copies its arguments by meta type, so the type is registered before the
    // first emission; the static does it once per process.
    static const int registered = qRegisterMetaType<vyx::ReportIndexDelivery>();
    (void)registered;
    _build_ui();
    // A worker's result passes from the relay's signal to the drawer's own signal and from there
    // to the slot. The change of thread happens at the relay's connections, so these slots run on
    // the GUI thread.
    connect(this, &ReportSidebar::_index_ready, this, &ReportSidebar::_on_index_built);
    connect(this, &ReportSidebar::_upload_done, this, &ReportSidebar::_on_upload_done);
    // Worker emissions come through the relay; queued to this thread, and
    // dropped with this drawer.
    connect(_relay.get(), &SidebarRelay::index_ready, this, &ReportSidebar::_index_ready);
    connect(_relay.get(), &SidebarRelay::upload_done, this, &ReportSidebar::_upload_done);
    // Bound to this object, so the first build is not started if the drawer is gone by then.
    QTimer::singleShot(500, this, &ReportSidebar::refresh_list);
}

// Running workers are neither stopped nor awaited; each keeps the relay alive through its own
// shared pointer.
ReportSidebar::~ReportSidebar() = default;

QString ReportSidebar::_btn_qss() {
    return QStringLiteral("QPushButton { background: rgb(35,36,41); color: %1; border: 1px solid %2;"
                          " border-radius: 3px; padding: 4px 0px; }"
                          "QPushButton:hover { color: %3; border-color: %1; }")
        .arg(TEXT_DIM.name(), BG_BORDER.name(), TEXT_BRIGHT.name());
}

void ReportSidebar::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    _title_label = new QLabel(tr_key("sb_title"), this);
    if (FONT_ZH) _title_label->setFont(*FONT_ZH);
    _title_label->setStyleSheet(QStringLiteral("background: transparent; color: %1; padding: 2px;")
                                    .arg(TEXT_BRIGHT.name()));
    layout->addWidget(_title_label);

    const QString qss = _btn_qss();
    // Each entry gives the address of a member pointer with its text key and slot, so the loop
    // sets the member while it makes the button. The address is needed because the members hold no
    // button yet.
    auto make_row = [&](std::initializer_list<std::pair<QPushButton**, std::pair<const char*, void (ReportSidebar::*)()>>>
                            buttons) {
        auto* row = new QHBoxLayout();
        row->setSpacing(3);
        std::vector<QPushButton*> made;
        for (const auto& [slot, spec] : buttons) {
            *slot = new QPushButton(control_tr(spec.first), this);
            connect(*slot, &QPushButton::clicked, this, spec.second);
            made.push_back(*slot);
        }
        for (QPushButton* button : made) {
            if (FONT_ZH) button->setFont(*FONT_ZH);
            button->setStyleSheet(qss);
            button->setCursor(Qt::PointingHandCursor);
            press_feedback(button);
            row->addWidget(button);
        }
        layout->addLayout(row);
    };
    make_row({{&_btn_back, {"sb_back", &ReportSidebar::_on_back}},
              {&_btn_refresh, {"sb_refresh", &ReportSidebar::refresh_list}},
              {&_btn_manage, {"sb_manage", &ReportSidebar::_open_manage}}});
    make_row({{&_btn_upload, {"sb_upload", &ReportSidebar::_upload}},
              {&_btn_dashboard, {"sb_dashboard", &ReportSidebar::_open_dashboard}},
              {&_btn_platform, {"sb_platform", &ReportSidebar::_open_platform_menu}}});

    _search = new SearchBox(this);
    _search->setPlaceholderText(tr_key("sb_search_hint"));
    if (FONT_ZH) _search->setFont(*FONT_ZH);
    _search->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(35,36,41); color: %1; border: 1px solid %2;"
                                          " border-radius: 3px; padding: 3px 6px; }")
                               .arg(TEXT_BRIGHT.name(), BG_BORDER.name()));
    // _apply_filter uses _list, which is made further down, so the search text must not change
    // before that.
    connect(_search, &QLineEdit::textChanged, this, [this] { _apply_filter(); });
    layout->addWidget(_search);

    _list = new QListWidget(this);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (FONT_NUM_SM) _list->setFont(*FONT_NUM_SM);
    _list->setIconSize(QSize(_ICON_SIZE, _ICON_SIZE));
    _list->setStyleSheet(QStringLiteral("QListWidget { background: rgb(28, 29, 34); color: %1; border: 1px solid %2;"
                                        " border-radius: 3px; outline: none; }"
                                        "QListWidget::item { padding: 3px 4px; border: none; }"
                                        "QListWidget::item:selected { background: rgba(252, 190, 92, 40); color: %1; }"
                                        "QListWidget::item:hover { background: rgba(255, 255, 255, 12); }")
                             .arg(TEXT_BRIGHT.name(), BG_BORDER.name()));
    // A view does not take ownership of its delegate; the list is passed as the parent so that the
    // two are deleted together.
    _list->setItemDelegate(new ListLabelDelegate(_list));
    connect(_list, &QListWidget::currentRowChanged, this, &ReportSidebar::_on_item_selected);
    layout->addWidget(_list, 1);
}

// An opener may be left empty, since the button handlers test it before the call.
void ReportSidebar::set_openers(ReportSidebarOpeners openers) { _openers = std::move(openers); }

void ReportSidebar::show_live() {
    _list->blockSignals(true);
    _list->setCurrentRow(-1);
    _list->clearSelection();
    _list->blockSignals(false);
    // The empty path says that no report is shown. It is sent by hand because _on_item_selected
    // announces nothing for row -1, so clearing the list would not be enough.
    emit report_changed(std::filesystem::path());
}

void ReportSidebar::refresh_locale() {
    _title_label->setText(tr_key("sb_title"));
    _btn_back->setText(control_tr("sb_back"));
    _btn_refresh->setText(control_tr("sb_refresh"));
    _btn_manage->setText(control_tr("sb_manage"));
    _btn_upload->setText(control_tr("sb_upload"));
    _btn_dashboard->setText(control_tr("sb_dashboard"));
    _btn_platform->setText(control_tr("sb_platform"));
    _search->setPlaceholderText(tr_key("sb_search_hint"));
    // A new hint brings no resize with it, so the font is fitted here. The cast holds because
    // _build_ui makes _search as a SearchBox.
    static_cast<SearchBox*>(_search)->fit_hint();
    // The rows' labels come from a scan made in one locale, so a new language needs a new build
    // and not just a new filter pass.
    refresh_list();
}

// ---- index

void ReportSidebar::refresh_list() {
    // At most one build runs at a time. Three refreshes during a build start no thread; they set
    // the same flag and lead to a single further build, started by _on_index_built.
    ++_refresh_count;
    quint64 generation = 0;
    {
        std::lock_guard lock(_index_lock);
        if (_index_building) {
            // A report saved while the running build lists the folders must
            // still be listed: one more build follows this one.
            _refresh_pending = true;
            return;
        }
        // The flag and the number change under one lock, so a result is compared with the number
        // of the build that the flag stands for.
        _index_building = true;
        generation = ++_index_generation;
    }
    try {
        // The thread gets the number and a share of the relay, no pointer to the drawer. The lock
        // is already released, which lets the handler below take it again.
        std::thread(&ReportSidebar::_build_index_worker, generation, _relay).detach();
    } catch (const std::system_error& error) {
        // No thread: no build runs, so a later refresh may try again.
        console_line(std::string("[SIDEBAR] 索引建立異常: ") + error.what());
        std::lock_guard lock(_index_lock);
        _index_building = false;
    }
}

ReportIndex ReportSidebar::_scan_reports() {
    // The folders and the locale are looked up at each build, so a change of language shows with
    // the next one.
    return scan_report_index({REPORTS_DIR(), LEGACY_CAPTURES_DIR()}, MOB_ICON_DIR(), get_locale());
}

void ReportSidebar::_build_index_worker(quint64 generation, std::shared_ptr<SidebarRelay> relay) {
    ReportIndexDelivery delivery;
    delivery.generation = generation;
    try {
        delivery.entries = _scan_reports();
    } catch (const std::exception& error) {
        console_line(std::string("[SIDEBAR] 索引建立異常: ") + error.what());
        // A failed build still delivers, with an empty list: the building flag is cleared by the
        // arriving result, and without one later refreshes would only set the pending flag.
        delivery.entries.clear();
    } catch (...) {
        // An exception that left the thread's function would end the process, so those that are no
        // std::exception are caught too.
        console_line("[SIDEBAR] 索引建立異常: unknown error");
        delivery.entries.clear();
    }
    emit relay->index_ready(delivery);
}

void ReportSidebar::_on_index_built(const ReportIndexDelivery& delivery) {
    bool again = false;
    {
        std::lock_guard lock(_index_lock);
        if (delivery.generation != _index_generation) return;  // an older build's result
        _index_building = false;
        // The request is taken and cleared under the lock, but acted on after its release, because
        // refresh_list takes the same lock.
        again = _refresh_pending;
        _refresh_pending = false;
    }
    // This result is shown before a follow-up build starts, so the list does not wait for a second
    // scan.
    _report_index = delivery.entries;
    _apply_filter();
    if (again) refresh_list();
}

// ---- list and search

void ReportSidebar::_apply_filter() {
    // The comparison below is case-sensitive and lowers only the keyword, so it relies on
    // searchable being held in lower case.
    const QString keyword = _search->text().trimmed().toLower();
    // These pointers lead into _report_index, which must not change before the list is filled.
    std::vector<const ReportIndexEntry*> matches;
    matches.reserve(_report_index.size());
    for (const ReportIndexEntry& entry : _report_index) {
        if (keyword.isEmpty() || entry.searchable.contains(keyword)) matches.push_back(&entry);
    }
    const int limit = keyword.isEmpty() ? _DISPLAY_LIMIT : _SEARCH_DISPLAY_LIMIT;

    // Signals stay blocked while the items and _listbox_paths are out of step; a row change
    // announced in between could be looked up under the wrong path.
    _list->blockSignals(true);
    _list->clear();
    _listbox_paths.clear();
    const int total = static_cast<int>(matches.size());
    for (int i = 0; i < total && i < limit; ++i) {
        const ReportIndexEntry& entry = *matches[static_cast<size_t>(i)];
        const QString mark = entry.uploaded ? QStringLiteral("✓ ") : QString();
        auto* item = new QListWidgetItem(mark + entry.label);
        if (entry.name_length > 0) {
            // The mark shifts the name: with "✓ ", two characters, a name starting at 6 in the
            // label starts at 8 in the item's text.
            item->setData(kNameStartRole, mark.size() + entry.name_start);
            item->setData(kNameLengthRole, entry.name_length);
        }
        if (entry.icon_path && !entry.icon_path->isEmpty()) item->setIcon(_get_list_icon(*entry.icon_path));
        if (entry.uploaded) item->setForeground(TEXT_DIM);
        _list->addItem(item);
        // Element i of _listbox_paths belongs to row i, so each added item needs its path at the
        // same moment.
        _listbox_paths.push_back(entry.fpath);
    }
    // If the limit were 100, 130 matches would give 100 rows and a hint that names the other 30.
    if (total > limit) {
        auto* hint = new QListWidgetItem(tr_key("sb_more").replace("{count}", QString::number(total - limit)));
        hint->setFlags(hint->flags() & ~Qt::ItemIsSelectable);
        hint->setForeground(TEXT_DIM);
        _list->addItem(hint);
        // The hint row gets an empty path, which keeps rows and paths aligned and is read as no
        // report by _on_item_selected and _selected_filepath.
        _listbox_paths.emplace_back();
    }
    _list->blockSignals(false);
}

void ReportSidebar::_on_item_selected(int row) {
    // Row -1 means that no row is current.
    if (row < 0 || row >= static_cast<int>(_listbox_paths.size())) return;
    const std::filesystem::path& path = _listbox_paths[static_cast<size_t>(row)];
    if (!path.empty()) emit report_changed(path);
}

std::optional<std::filesystem::path> ReportSidebar::_selected_filepath() const {
    const int row = _list->currentRow();
    if (row < 0 || row >= static_cast<int>(_listbox_paths.size())) return std::nullopt;
    const std::filesystem::path& path = _listbox_paths[static_cast<size_t>(row)];
    if (path.empty()) return std::nullopt;
    // Returned as a copy, since a refill of the list clears the vector it comes from while an
    // upload may still need the path.
    return path;
}

void ReportSidebar::_on_back() { show_live(); }

// ---- actions

void ReportSidebar::_open_manage() {
    if (_openers.report_manage) _openers.report_manage();
}

void ReportSidebar::_open_dashboard() {
    if (_openers.dashboard) _openers.dashboard();
}

void ReportSidebar::_notify(const QString& text, bool warning) {
    // Made on the heap and shown without blocking: the caller goes on at once, and the box deletes
    // itself when closed.
    auto* box = new QMessageBox(window());
    box->setWindowTitle(tr_key("sb_title"));
    box->setIcon(warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setText(text);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    apply_dark_titlebar(box);
    box->show();
    box->raise();
    box->activateWindow();
}

void ReportSidebar::_open_platform_menu() {
    // With one opener set the dialog still shows both buttons; the other one then only closes it.
    if (!_openers.rankings && !_openers.sponsor_analytics) return;
    QDialog dialog(window());
    dialog.setWindowTitle(tr_key("sb_platform"));
    dialog.setFixedWidth(240);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    apply_dark_titlebar(&dialog);
    dialog.setStyleSheet(QStringLiteral("QDialog { background: rgb(35,36,41); }"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    const QString qss = QStringLiteral("QPushButton { background: rgb(42,43,50); color: ") + TEXT_BRIGHT.name() +
                        "; border: 1px solid " + BG_BORDER.name() +
                        "; border-radius: 4px; padding: 8px 12px; }QPushButton:hover { color: " + ACCENT.name() +
                        "; border-color: " + ACCENT.name() + "; }";
    const std::pair<const char*, std::function<void()>> choices[] = {
        {"rm_btn_rankings", _openers.rankings},
        {"tray_sponsor_analytics", _openers.sponsor_analytics},
    };
    for (const auto& [key, action] : choices) {
        auto* button = new QPushButton(control_tr(key), &dialog);
        if (FONT_ZH) button->setFont(*FONT_ZH);
        button->setStyleSheet(qss);
        button->setCursor(Qt::PointingHandCursor);
        press_feedback(button);
        // The dialog may be captured by reference because the connection ends with it; the action
        // is copied and does not depend on _openers at the time of the click.
        connect(button, &QPushButton::clicked, &dialog, [&dialog, action = action] {
            // accept hides the dialog, but exec returns only after this handler, so the action
            // runs before _open_platform_menu ends.
            dialog.accept();
            if (action) action();
        });
        layout->addWidget(button);
    }
    dialog.exec();
}

void ReportSidebar::_upload() {
    // A second click is ignored until _on_upload_done clears the flag.
    if (_uploading) return;
    const std::optional<std::filesystem::path> fpath = _selected_filepath();
    if (!fpath || fpath->empty()) {
        _notify(tr_key("sb_no_selection"));
        return;
    }
    const ReportUploadIdentity identity = report_upload_identity(_identity);
    // Checked before the file is read, so a missing device id costs no parsing and gets its own
    // message.
    if (identity.device_id.empty()) {
        _notify(tr_key("rm_upload_no_device"), true);
        return;
    }
    // Stays empty both when the file cannot be read and when it is no valid JSON; the two end in
    // the same notice.
    std::optional<json::Value> report;
    if (const std::optional<std::string> bytes = read_file(*fpath)) {
        json::ParseResult parsed = json::parse(*bytes);
        if (parsed) report = std::move(parsed.value);
    }
    // A failure is worded by where it failed, as the report manager words it;
    // the detail goes to the console.
    const auto failed_here = [this] {
        _notify(QStringLiteral("✗ ") + tr_key("sb_upload_fail") + ": " +
                    QString::fromStdString(upload_failure_text(UploadFailure::here)),
                true);
    };
    if (!report) {
        failed_here();
        return;
    }
    std::optional<json::Value> payload;
    // Catches std::exception and not only ReportShapeError, so that running out of memory also
    // ends in the notice instead of leaving the slot.
    try {
        payload = build_report_payload(*report, identity);
    } catch (const std::exception& error) {
        // Values of the wrong kind: this report cannot be uploaded.
        console_line("[!] Upload failed: " + fpath->filename().string() + " — " + error.what());
        failed_here();
        return;
    }
    // Only the payload is used from here on, so the parsed report is freed before the question and
    // the upload.
    report.reset();
    // No payload means that the report is not eligible; this is told as information, not as a
    // failed upload.
    if (!payload) {
        _notify(tr_key("rm_upload_no_eligible"));
        return;
    }
    // One report to upload, none excluded. A refusal leaves nothing to undo, because the busy flag
    // is set only after it.
    if (!ask_upload_consent(1, 0, identity, window())) return;
    // Set before the thread starts, since the upload may finish before the thread's constructor
    // has returned here.
    _uploading = true;
    _btn_upload->setEnabled(false);
    try {
        std::thread([path = *fpath, payload = std::move(*payload), relay = _relay] {
            const ReportUploadResult result = upload_report_payload(payload);
            if (result.success) {
                // Marked before the signal is sent, so the refresh that _on_upload_done starts
                // finds the mark already handled.
                _mark_uploaded(path);
                emit relay->upload_done(true, QString::fromStdString(result.message));
                return;
            }
            // A failure reaches the drawer as its words.
            console_line("[!] Upload failed: " + path.filename().string() + " — " + result.message);
            emit relay->upload_done(false, QString::fromStdString(upload_failure_text(upload_failure_place(result))));
        }).detach();
    } catch (const std::system_error& error) {
        console_line(std::string("[!] Upload failed: ") + error.what());
        // No thread means that no signal will come, so the slot is called directly; otherwise the
        // button would stay disabled.
        _on_upload_done(false, QString::fromStdString(upload_failure_text(UploadFailure::here)));
    }
}

void ReportSidebar::_on_upload_done(bool success, const QString& msg) {
    // Reset for either outcome before anything is shown, so that a failed upload can be tried
    // again.
    _uploading = false;
    _btn_upload->setEnabled(true);
    if (success) {
        // A duplicate is a success too: the list is rebuilt for it as for a new upload, and only
        // the wording of the notice differs. A build already running makes this refresh follow it.
        refresh_list();
        if (msg == "duplicate") {
            _notify(QStringLiteral("⟳ ") + tr_key("sb_upload_dup"));
        } else {
            _notify(QStringLiteral("✓ ") + tr_key("sb_upload_ok"));
        }
    } else {
        _notify(QStringLiteral("✗ ") + tr_key("sb_upload_fail") + ": " + msg, true);
    }
}

}  // namespace vyx
