/*
 * Turns character names into pictures and figures into text that fits its space. A name passes
 * through a display table to a file name, then to a path under the assets folder and a loaded
 * pixmap. The outcome is stored in a static map even when nothing was found, so repeated requests
 * do not touch the disk. Figures are offered in grouped and compact form and measured in the font
 * that will draw them, both for table cells and for the label that refits itself. The remaining
 * code builds tables, empties layouts and paints the hero panel.
 */
#include "gui_qt/dashboard/dashboard_images.h"

#include "engine/base/format.h"
#include "engine/dashboard/dashboard_data.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QLayoutItem>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>

#include <cmath>
#include <map>
#include <system_error>

#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/text_fit.h"
#include "gui_qt/theme/theme.h"

namespace vyx::dashboard {
namespace {

// The size is part of the key because the scaled pixmap is what gets stored: one name at 20 and at
// 28 makes two entries and two file reads.
std::map<std::pair<std::string, int>, std::optional<QPixmap>>& avatar_cache() {
    static std::map<std::pair<std::string, int>, std::optional<QPixmap>> cache;
    return cache;
}
// The int is the portrait's height; the stored pixmap is already scaled and faded.
std::map<std::pair<std::string, int>, std::optional<QPixmap>>& full_cache() {
    static std::map<std::pair<std::string, int>, std::optional<QPixmap>> cache;
    return cache;
}
// Keyed by name alone, since the picture is kept at its file size and paintEvent scales it to the
// panel.
std::map<std::string, std::optional<QPixmap>>& hero_bg_cache() {
    static std::map<std::string, std::optional<QPixmap>> cache;
    return cache;
}
int g_reads = 0;

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool path_exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

// A file Qt cannot decode gives a null pixmap rather than an error. It becomes nullopt here, so
// callers test for one kind of miss, and the read is counted either way.
std::optional<QPixmap> load(const std::filesystem::path& p) {
    ++g_reads;
    QPixmap pix(to_qstring(p));
    if (pix.isNull()) return std::nullopt;
    return pix;
}

// An entry with an empty file name counts as no entry: joined to the folder it would name the
// folder itself, which passes the existence check. The pointer refers into the table, so it must
// not outlive it.
const std::string* table_entry(const NameTable& table, const std::string& name) {
    auto it = table.find(name);
    return it == table.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

std::filesystem::path CHAR_DIR() { return ASSETS_DIR() / "char"; }
std::filesystem::path CHAR_FULL_DIR() { return CHAR_DIR() / "full_body"; }
int picture_file_reads() { return g_reads; }

std::optional<QPixmap> _get_avatar_pixmap(const std::string& char_name, int size) {
    auto key = std::make_pair(char_name, size);
    auto& cache = avatar_cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::optional<QPixmap> result;
    if (const std::string* file = table_entry(CHAR_NAME_AVATARS(), char_name)) {
        std::filesystem::path path = CHAR_DIR() / *file;
        if (path_exists(path)) {
            result = load(path);
            if (result) *result = result->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    // Reached by misses too: an unknown name, an absent file or an undecodable picture is stored
    // as nullopt, so a file added during the run is not noticed.
    cache.emplace(key, result);
    return result;
}

std::optional<QIcon> _get_avatar_icon(const std::string& char_name, int size) {
    std::optional<QPixmap> pix = _get_avatar_pixmap(char_name, size);
    if (!pix) return std::nullopt;
    return QIcon(*pix);
}

// Only the width is read, so a pixmap taller than wide loses what lies below the square.
QPixmap _round_pixmap(const QPixmap& pix) {
    int s = pix.width();
    QPixmap out(s, s);
    // A new QPixmap has undefined content; without this the corners outside the circle would hold
    // leftovers.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addEllipse(0, 0, s, s);
    p.setClipPath(path);
    p.drawPixmap(0, 0, pix);
    p.end();
    return out;
}

std::optional<QPixmap> _get_char_full_pixmap(const std::string& char_name, int height) {
    auto key = std::make_pair(char_name, height);
    auto& cache = full_cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::optional<QPixmap> result;
    if (const std::string* file = table_entry(CHAR_FULL_BODY(), char_name)) {
        std::filesystem::path path = CHAR_FULL_DIR() / *file;
        if (path_exists(path)) {
            result = load(path);
            // Scaling comes first so that the fade bands are measured in final pixels; the other
            // way round they would shrink or grow with the picture.
            if (result) result = _apply_edge_fade(result->scaledToHeight(height, Qt::SmoothTransformation));
        }
    }
    cache.emplace(key, result);
    return result;
}

QPixmap _apply_edge_fade(const QPixmap& pixmap, int fade_right, int fade_bottom) {
    int w = pixmap.width();
    int h = pixmap.height();
    QPixmap out(w, h);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, pixmap);
    // DestinationOut ignores the source's colour and removes as much of the picture as the
    // source's alpha says. Alpha 0 leaves a pixel alone, 255 erases it, and the middle of a band
    // keeps about half. Where the two bands cross, both apply: half of a half leaves a quarter.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    if (fade_right > 0) {
        QLinearGradient g(w - fade_right, 0, w, 0);
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 255));
        p.fillRect(w - fade_right, 0, fade_right, h, QBrush(g));
    }
    if (fade_bottom > 0) {
        QLinearGradient g(0, h - fade_bottom, 0, h);
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 255));
        p.fillRect(0, h - fade_bottom, w, fade_bottom, QBrush(g));
    }
    p.end();
    return out;
}

void _clear_layout(QLayout* layout) {
    if (!layout) return;
    while (layout->count() != 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Hidden at once so a taken-out widget never paints over the
            // rebuilt content before the event loop deletes it.
            w->hide();
            // Deferred because the call may come from a handler of this very widget, which has to
            // outlive its own signal.
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            _clear_layout(inner);
        }
        // Deleting a widget's item does not delete the widget, hence the separate deleteLater. For
        // a nested layout the item is the layout itself, so it must be emptied before this.
        delete item;
    }
}

namespace {

// Gives a table the theme's table sheet just before it is first shown:
// restyling a table costs a few milliseconds, and most of the dashboard's
// tables sit on pages that are not shown when the window opens.
class TableStyleOnShow : public QObject {
public:
    // The table is the parent, so a filter whose table is never shown is deleted with it.
    explicit TableStyleOnShow(QTableWidget* table) : QObject(table) { table->installEventFilter(this); }
    // Works once: at the first Show it detaches itself, styles the table unless a sheet was
    // already set, and asks for its own deletion. That has to be deferred, as this method is still
    // running on the object. Returning false lets the table handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* table = static_cast<QTableWidget*>(watched);
            table->removeEventFilter(this);
            // The header's own area under the transparent sections would
            // otherwise show the light default palette on pages without a
            // transparent background rule of their own.
            if (table->styleSheet().isEmpty())
                table->setStyleSheet(table_style() + "QHeaderView { background: transparent; }");
            deleteLater();
        }
        return false;
    }
};

}  // namespace

// The table is returned without a parent, so the caller has to place it in a layout or give it
// one.
QTableWidget* _make_table(int rows, int cols, const QStringList& headers) {
    auto* table = new QTableWidget(rows, cols);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setShowGrid(false);
    table->setIconSize(QSize(_AVATAR_SM, _AVATAR_SM));
    table->verticalHeader()->setDefaultSectionSize(32);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    new TableStyleOnShow(table);
    return table;
}

// The forms stand in order of preference. Pass the metrics of the font that will draw the text, or
// the measured width will not match.
QString _fitted_number(double value, const QFontMetrics& metrics, int width) {
    const QString forms[] = {QString::fromStdString(fmt_int_grouped(value)),
                             QString::fromStdString(format_compact(value))};
    return first_fitting(forms, width, [&](const QString& text) { return metrics.horizontalAdvance(text); });
}

QTableWidgetItem* _number_item(double value, const QFont& font, int column_width) {
    // The cell's text room: the column less the item's padding and the
    // style's text margins.
    const int room = column_width - 2 * TABLE_ITEM_PADDING_X - 6;
    // Measured once, when the cell is made: a column resized later keeps the form chosen here.
    const QString text = _fitted_number(value, QFontMetrics(font), room);
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setFont(font);
    if (const QString grouped = QString::fromStdString(fmt_int_grouped(value)); text != grouped) item->setToolTip(grouped);
    return item;
}

// Starts with the grouped text; the first resizeEvent brings the real width and picks the form.
_NumberLabel::_NumberLabel(double value, QWidget* parent) : QLabel(parent), _value(value) {
    setText(QString::fromStdString(fmt_int_grouped(value)));
}

// Measures the text passed in, not the one on show. If the hint followed the shown text, a label
// once shortened would ask for less room and might never grow back.
QSize _NumberLabel::_hint_for(const QString& text) const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize _NumberLabel::minimumSizeHint() const { return _hint_for(QString::fromStdString(format_compact(_value))); }

QSize _NumberLabel::sizeHint() const {
    // Keeps the preferred size from falling below the minimum should the compact text be the wider
    // one.
    return _hint_for(QString::fromStdString(fmt_int_grouped(_value))).expandedTo(minimumSizeHint());
}

void _NumberLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _fit();
}

void _NumberLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font or style alters the text's width while the label may keep its size, so no resize
    // event can be relied on.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _fit();
}

void _NumberLabel::_fit() {
    const QString grouped = QString::fromStdString(fmt_int_grouped(_value));
    const QString fitted = _fitted_number(_value, fontMetrics(), contentsRect().width());
    // Setting a label's text can request a new layout, so an unchanged text is left alone; this
    // keeps resizeEvent from triggering itself again.
    if (fitted != text()) setText(fitted);
    setToolTip(fitted == grouped ? QString() : grouped);
}

std::optional<std::filesystem::path> _get_hero_bg_path(const std::string& char_name) {
    const std::string* entry = table_entry(CHAR_HERO_BG(), char_name);
    if (!entry) return std::nullopt;
    std::filesystem::path path = CHAR_DIR() / *entry;
    if (!path_exists(path)) return std::nullopt;
    return path;
}

_HeroFrame::_HeroFrame(QWidget* parent) : QFrame(parent) {
    // Without a selector the rule also reaches child widgets, which therefore stay transparent
    // over the painted panel.
    setStyleSheet("background: transparent; border: none;");
}

// A name without a picture replaces the previous background with none, and that miss is cached as
// well.
void _HeroFrame::set_background(const std::string& char_name) {
    auto& cache = hero_bg_cache();
    if (auto it = cache.find(char_name); it != cache.end()) {
        _bg_pix = it->second;
    } else {
        std::optional<std::filesystem::path> path = _get_hero_bg_path(char_name);
        _bg_pix = path ? load(*path) : std::nullopt;
        cache.emplace(char_name, _bg_pix);
    }
    update();
}

void _HeroFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    int w = width();
    int h = height();
    QPainterPath clip;
    clip.addRoundedRect(0, 0, w, h, 10, 10);
    p.setClipPath(clip);
    if (_bg_pix && _bg_pix->width() > 0 && _bg_pix->height() > 0) {
        int pw = _bg_pix->width();
        int ph = _bg_pix->height();
        // The larger ratio makes the picture cover the panel in both directions. A 400x300 picture
        // in an 800x300 panel has ratios 2 and 1, so it becomes 800x600; sy is then 150 and the
        // middle 300 rows are drawn.
        double scale = std::max(static_cast<double>(w) / pw, static_cast<double>(h) / ph);
        int sw = static_cast<int>(pw * scale);
        int sh = static_cast<int>(ph * scale);
        QPixmap scaled = _bg_pix->scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int sx = static_cast<int>(std::floor((sw - w) / 2.0));
        int sy = static_cast<int>(std::floor((sh - h) / 2.0));
        p.drawPixmap(0, 0, scaled, sx, sy, w, h);
        // Alpha 130 of 255 leaves about 49% of the picture's brightness.
        p.fillRect(0, 0, w, h, QColor(0, 0, 0, 130));
    } else {
        p.fillRect(0, 0, w, h, CARD_BG);
    }
    p.end();
}

}  // namespace vyx::dashboard
