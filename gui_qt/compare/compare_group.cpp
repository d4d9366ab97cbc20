/*
 * Keeps one source, live updates or a saved report, in step across the ranking, detail and
 * timeline panels and the two totals the side exposes. The combo index decides the source:
 * choosing an entry either clears everything for live use or loads a report into the members and
 * the panels. The loaded data doubles as the mode flag, since a click in the ranking is answered
 * from it and does nothing without it. Rebuilding the list is silent, so whoever rebuilds it must
 * also reset the panels if they still show a report.
 */
#include "gui_qt/compare/compare_group.h"

#include "engine/reports/load_report.h"
#include "engine/settings/i18n.h"
#include "gui_qt/compare/compare_sources.h"
#include "gui_qt/panels/detail_panel.h"
#include "gui_qt/panels/ecg_panel.h"
#include "gui_qt/panels/paint_util.h"
#include "gui_qt/panels/rank_panel.h"
#include "gui_qt/panels/report_hits.h"
#include "gui_qt/theme/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace vyx {

namespace {

const char* const kComboStyle =
    "QComboBox { background: rgb(28,29,34); color: #d2d4dc; border: 1px solid rgba(60,62,70,180); "
    "padding: 2px 8px; border-radius: 3px; }"
    "QComboBox::drop-down { border: none; width: 20px; }"
    "QComboBox QAbstractItemView { background: rgb(35,36,41); color: #d2d4dc; "
    "selection-background-color: rgb(50,52,60); border: 1px solid rgba(60,62,70,180); }";

// A number member of an object value; 0 when any level is absent.
double number_at(const json::Value* value) { return value != nullptr ? value->as_number().value_or(0.0) : 0.0; }

}  // namespace

_CompareGroup::_CompareGroup(QString label, std::optional<std::vector<std::filesystem::path>> report_folders)
    : QWidget(nullptr), _label(std::move(label)), _report_folders(std::move(report_folders)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(3);
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: rgba(60,62,70,100); }"));
    // The panels are created without a parent; adding them to the splitter or the right-hand
    // layout gives them one, so Qt's parent chain deletes them with this widget.
    _rank = new RankPanel();
    _detail = new DetailPanel();
    _ecg = new EcgPanel();
    auto* right = new QWidget();
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    right_layout->addWidget(_detail, 1);
    right_layout->addWidget(_ecg, 0);
    splitter->addWidget(_rank);
    splitter->addWidget(right);
    splitter->setSizes({180, 280});
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    layout->addWidget(splitter, 1);

    auto* source_row = new QHBoxLayout();
    source_row->setContentsMargins(8, 3, 8, 3);
    source_row->setSpacing(0);
    _combo = new QComboBox(this);
    _combo->setFont(theme_font(FONT_NUM_SM));
    _combo->setFixedHeight(26);
    _combo->setMinimumWidth(280);
    _combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _combo->setIconSize(QSize(20, 20));
    _combo->setStyleSheet(QString::fromLatin1(kComboStyle));
    connect(_combo, &QComboBox::currentIndexChanged, this, &_CompareGroup::_on_combo_changed);
    source_row->addWidget(_combo);
    source_row->addStretch();
    layout->addLayout(source_row);

    connect(_rank, &RankPanel::char_selected, this, &_CompareGroup::_on_char_selected);
    // The combo is already connected here, but the refresh blocks its signals, so filling the list
    // loads nothing and emits nothing during construction.
    _refresh_combo();
}

// False when no data is held and also when the data is an empty object. A value that is not an
// object counts as loaded.
bool _CompareGroup::_report_loaded() const {
    if (!_loaded_data) return false;
    const json::Object* object = _loaded_data->as_object();
    return object == nullptr || !object->empty();
}

// Rebuilds the combo and _report_paths together, as they are matched by position only. It leaves
// the live item selected without clearing the panels or the loaded report.
void _CompareGroup::_refresh_combo() {
    // Unblocked on every way out, so the list never stays deaf.
    const QSignalBlocker blocker(_combo);
    _combo->clear();
    _combo->addItem(_label + u' ' + QString::fromStdString(t("report_live")));
    _report_paths.clear();
    const std::vector<std::filesystem::path> folders =
        _report_folders ? *_report_folders : std::vector<std::filesystem::path>{REPORTS_DIR(), LEGACY_CAPTURES_DIR()};
    for (CompareSource& source : list_compare_sources(folders, get_locale())) {
        if (source.icon) {
            _combo->addItem(QIcon(to_qstring(*source.icon)), source.label);
        } else {
            _combo->addItem(source.label);
        }
        // One path is pushed for each item added, with or without an icon; skipping either would
        // shift every later report to the wrong file.
        _report_paths.push_back(std::move(source.path));
    }
    _combo->setCurrentIndex(0);
}

// Index 0 and the -1 of a combo without a selection both mean live. Index 3 loads
// _report_paths[2]; an index past the paths is ignored.
void _CompareGroup::_on_combo_changed(int index) {
    if (index <= 0) {
        _load_live();
        return;
    }
    const size_t position = static_cast<size_t>(index - 1);
    if (position < _report_paths.size()) _load_report(_report_paths[position]);
}

void _CompareGroup::_load_live() {
    _loaded_data.reset();
    _loaded_char_stats.reset();
    _loaded_hits.clear();
    _total_f0 = 0.0;
    _dps = 0.0;
    _rank->reset();
    _detail->clear();
    _ecg->clear();
    emit stats_changed();
}

// A failed load returns before any member changes, so the earlier data, panels and totals stay and
// nothing is emitted.
void _CompareGroup::_load_report(const std::filesystem::path& filepath) {
    std::optional<LoadedReport> result = load_report(filepath);
    if (!result) return;
    _loaded_hits = report_hit_records(result->hits);
    _loaded_data = std::move(result->data);
    // Copied, not moved, because the ranking and the first character's details below still read
    // result->char_stats.
    _loaded_char_stats = result->char_stats;
    _total_f0 = result->total_f0;
    _dps = result->dps;
    // The file's own figure, as saved; not counted again.
    const double header_hps = number_at(_loaded_data->find("hps"));
    _rank->update_data(result->char_stats, result->group_order, result->total_f0, result->dps, result->duration,
                       header_hps);
    if (!result->group_order.empty()) {
        const std::string& name = result->group_order.front();
        _rank->set_selected(name);
        const CharStats* entry = result->char_stats.find(name);
        // The character's rate is read from the raw file under char_stats, name, hps; a missing
        // level gives 0.
        const json::Value* file_stats = _loaded_data->find("char_stats");
        const json::Value* file_entry = file_stats != nullptr ? file_stats->find(name) : nullptr;
        const double char_hps = number_at(file_entry != nullptr ? file_entry->find("hps") : nullptr);
        _detail->show_char(name, entry != nullptr ? &entry->skills : nullptr, char_hps);
        // Needs _loaded_data and _loaded_hits set above, since the store is built from those
        // members.
        _ecg->update_hits(_build_hit_store());
    } else {
        _detail->clear();
        _ecg->clear();
    }
    emit stats_changed();
}

// Rates are hits divided by duration: characters with 30 and 50 hits over 20 seconds give 4.0 for
// the side, and 1.5 for the first alone. A duration of zero or less gives 0 instead of a division.
void _CompareGroup::feed_live(const CharStatsMap& char_stats, const std::vector<std::string>& group_order,
                              double total_f0, double dps, double duration, const HitStore& hit_store) {
    if (_combo->currentIndex() != 0) return;
    _total_f0 = total_f0;
    _dps = dps;
    int64_t hits = 0;
    for (const auto& [name, entry] : char_stats) hits += entry.hits;
    const double live_hps = duration > 0 ? static_cast<double>(hits) / duration : 0.0;
    _rank->update_data(char_stats, group_order, total_f0, dps, duration, live_hps);
    if (const std::optional<std::string>& selected = _rank->selected(); selected) {
        // If the selected character is not in this update, the detail panel is left as it was.
        if (const CharStats* entry = char_stats.find(*selected)) {
            const double char_hps = duration > 0 ? static_cast<double>(entry->hits) / duration : 0.0;
            _detail->show_char(*selected, &entry->skills, char_hps);
        }
    }
    _ecg->update_hits(hit_store);
    emit stats_changed();
}

// Without a loaded report this does nothing; on the live item the next feed_live reads the
// selection from the ranking and fills the details.
void _CompareGroup::_on_char_selected(const QString& qname) {
    if (!_report_loaded()) return;
    const std::string name = qname.toStdString();
    const CharStats* entry = _loaded_char_stats ? _loaded_char_stats->find(name) : nullptr;
    const json::Value* file_stats = _loaded_data->find("char_stats");
    const json::Value* file_entry = file_stats != nullptr ? file_stats->find(name) : nullptr;
    const double char_hps = number_at(file_entry != nullptr ? file_entry->find("hps") : nullptr);
    _detail->show_char(name, entry != nullptr ? &entry->skills : nullptr, char_hps);
    _ecg->update_hits(_build_hit_store());
}

// Groups the loaded hits by character name. Hits are appended in list order, so each character's
// hits keep the file's order.
HitStore _CompareGroup::_build_hit_store() const {
    HitStore store;
    if (!_report_loaded()) return store;
    for (const HitPtr& hit : _loaded_hits) store[hit_char_name(*hit)].push_back(hit);
    return store;
}

void _CompareGroup::share_columns_with(_CompareGroup& other) {
    _rank->share_columns_with(*other._rank);
    _detail->share_columns_with(*other._detail);
}

void _CompareGroup::refresh() {
    // The refresh raises no index signal, so the live reset has to be called explicitly.
    _refresh_combo();
    _load_live();
}

void _CompareGroup::refresh_locale() {
    _rank->refresh_locale();
    _detail->refresh_locale();
    // Read before the list is rebuilt and the data reset. A side already on live keeps its panels
    // and totals, and no stats_changed is emitted for it here.
    const bool showed_report = _loaded_data.has_value();
    _refresh_combo();
    // The list now selects the live item; the panels follow it.
    if (showed_report) _load_live();
}

}  // namespace vyx
