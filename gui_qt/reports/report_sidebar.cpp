#include "gui_qt/reports/report_sidebar.h"

#include "engine/bridge/i18n.h"
#include "gui_qt/theme/theme.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vyx {

namespace {

// fields_YYYYMMDD_HHMMSS.json of both report folders, newest name first.
std::vector<std::filesystem::path> report_files() {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : {REPORTS_DIR(), LEGACY_CAPTURES_DIR()}) {
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::end(it);
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with("fields_") && name.ends_with(".json")) files.push_back(it->path());
        }
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.filename().string() > b.filename().string(); });
    return files;
}

}  // namespace

ReportSidebar::ReportSidebar(IdentityStore*, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    _back = new QPushButton(this);
    _back->setCursor(Qt::PointingHandCursor);
    _back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                        " padding: 2px 6px; border-radius: 3px; }")
                             .arg(TEXT_DIM.name(), BG_BORDER.name()));
    connect(_back, &QPushButton::clicked, this, &ReportSidebar::show_live);
    layout->addWidget(_back);
    _list = new QListWidget(this);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; border: none; }")
                             .arg(TEXT_BRIGHT.name()));
    connect(_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr) emit report_changed(item->data(Qt::UserRole).toString());
    });
    layout->addWidget(_list);
    refresh_locale();
}

void ReportSidebar::refresh_list() {
    ++_refresh_count;
    const QString current = _list->currentItem() != nullptr ? _list->currentItem()->data(Qt::UserRole).toString()
                                                            : QString();
    const QSignalBlocker blocker(_list);
    _list->clear();
    for (const auto& path : report_files()) {
        auto* item = new QListWidgetItem(QString::fromStdString(path.stem().string()), _list);
        item->setData(Qt::UserRole, to_qstring(path));
        if (item->data(Qt::UserRole).toString() == current) _list->setCurrentItem(item);
    }
}

void ReportSidebar::show_live() {
    {
        const QSignalBlocker blocker(_list);
        _list->setCurrentRow(-1);
        _list->clearSelection();
    }
    emit report_changed(QString());
}

void ReportSidebar::refresh_locale() {
    _back->setText(QString::fromStdString(t("sb_back")));
    refresh_list();
}

void ReportSidebar::set_app_menu(AppMenu* app_menu) { _app_menu = app_menu; }

}  // namespace vyx
