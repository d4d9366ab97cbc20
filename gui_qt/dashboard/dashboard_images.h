#pragma once
// Pictures and small layout helpers shared by the dashboard's tabs:
// avatars and full-body portraits from process-wide caches (misses kept as
// well as hits), circle cut, edge fade, the table factory and layout
// emptying. GUI thread only.
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

class QFontMetrics;
class QLayout;
class QTableWidget;
class QTableWidgetItem;

namespace vyx::dashboard {

std::filesystem::path CHAR_DIR();       // ASSETS_DIR / char
std::filesystem::path CHAR_FULL_DIR();  // CHAR_DIR / full_body
inline constexpr int _AVATAR_SIZE = 28;
inline constexpr int _AVATAR_SM = 20;
inline constexpr int _HERO_IMG_H = 420;

// The avatar of a character name scaled to size x size (stretched), or
// nullopt; one file read per (name, size) for the whole run.
std::optional<QPixmap> _get_avatar_pixmap(const std::string& char_name, int size = _AVATAR_SIZE);
std::optional<QIcon> _get_avatar_icon(const std::string& char_name, int size = _AVATAR_SIZE);
// pix cut to the inscribed circle of a square as wide as pix.
QPixmap _round_pixmap(const QPixmap& pix);
// The full-body portrait at height, right and bottom edges faded; cached.
std::optional<QPixmap> _get_char_full_pixmap(const std::string& char_name, int height = _HERO_IMG_H);
// A copy whose right and bottom bands fade to transparent (widths <= 0 skip).
QPixmap _apply_edge_fade(const QPixmap& pixmap, int fade_right = 50, int fade_bottom = 30);
// Takes every item out from the front; widgets are deleted later, nested
// layouts emptied the same way.
void _clear_layout(QLayout* layout);
// A read-only, selection-less table in the theme's table style (set when
// the table is first shown).
QTableWidget* _make_table(int rows, int cols, const QStringList& headers);

// A figure's text in `width` pixels of `metrics`: grouped ("1,234,567")
// while that fits, else the short K/M form ("33.60e18"), which always fits
// a figure's column.
QString _fitted_number(double value, const QFontMetrics& metrics, int width);
// A right-aligned table cell of a figure in a column `column_width` wide,
// in `font`: grouped while that fits, else short with the grouped figure
// on hover.
QTableWidgetItem* _number_item(double value, const QFont& font, int column_width);

// A label of one figure: grouped while that fits its width, else short with
// the grouped figure on hover. It asks for no more room than the short
// form, so a huge figure never widens its window.
class _NumberLabel : public QLabel {
    Q_OBJECT

public:
    explicit _NumberLabel(double value, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize _hint_for(const QString& text) const;
    void _fit();
    double _value;
};

// How often a picture file was read by the caches (tests).
int picture_file_reads();

// The background picture path of a character, when something exists there.
std::optional<std::filesystem::path> _get_hero_bg_path(const std::string& char_name);

// The overview's rounded panel: the character's background picture scaled
// to cover it under a black veil, or a plain card-coloured panel.
class _HeroFrame : public QFrame {
    Q_OBJECT

public:
    explicit _HeroFrame(QWidget* parent = nullptr);
    void set_background(const std::string& char_name);
    bool has_background() const { return _bg_pix.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QPixmap> _bg_pix;
};

}  // namespace vyx::dashboard
