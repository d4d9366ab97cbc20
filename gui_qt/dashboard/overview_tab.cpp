/*
 * Builds the character view of the dashboard: a row of avatar buttons above a rebuilt area with a
 * hero frame and two fight tables. populate() stores a pointer to the data, makes the buttons and
 * selects the first character; that selection, like a later click, goes through _select_char(),
 * which records the name and calls _rebuild_content(). The rebuild discards the old widgets and
 * derives maxima, count and both orderings from the stored history, so populate() has to run
 * before anything appears. Long tables are filled in chunks through zero-delay timers, and
 * filling() reports whether a chunk is still due.
 */
#include "gui_qt/dashboard/overview_tab.h"

#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/combat/characters.h"
#include "engine/reports/session_labels.h"
#include "engine/settings/i18n.h"
#include "gui_qt/dashboard/dashboard_images.h"
#include "gui_qt/theme/game_card.h"
#include "gui_qt/theme/theme.h"

namespace vyx::dashboard {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString tr_key(const char* key) { return qs(t(key)); }

// Alpha 140 of 255 leaves the cards roughly 55% opaque, so the hero background shows through the
// ones laid over it.
constexpr QColor kCardOverHero{42, 43, 50, 140};

// Name of the dynamic property that _fill_rows() writes on its table after each chunk and
// filling() reads back. Both must use the same key.
const char* const kRowsPending = "_dashboard_rows_pending";

// The widget takes ownership of the effect. A widget holds one graphics effect at a time, so
// calling this on a card that already has one would replace it.
void add_shadow(QWidget* card) {
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 80));
    card->setGraphicsEffect(shadow);
}

QFont font_of(const char* family, int pt, bool bold = false) {
    QFont f(QString::fromUtf8(family));
    f.setPointSize(pt);
    f.setBold(bold);
    return f;
}

// Gives an empty string for a null or empty session, and callers pick their own fallback: the
// damage card then shows the date alone, the table cell a dash.
QString session_text(const SessionPtr& session) {
    if (!session || session->empty()) return {};
    return qs(build_session_label(*session, get_locale()));
}

}  // namespace

// Sets up the fixed skeleton only. The avatar row and the content area are separate nested
// layouts, so choosing another character can empty the content without touching the buttons.
_OverviewTab::_OverviewTab(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea;
    // The page follows the viewport's width. With the horizontal bar switched off as well, content
    // wider than the viewport could not be scrolled to, so what is added here has to shrink to
    // fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 6px; background: transparent; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,20); border-radius: 3px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }");
    auto* page = new QWidget;
    page->setStyleSheet("background: transparent;");
    _layout = new QVBoxLayout(page);
    _layout->setContentsMargins(16, 12, 16, 16);
    _layout->setSpacing(12);
    _avatar_row = new QHBoxLayout;
    _avatar_row->setSpacing(4);
    _avatar_row->setContentsMargins(0, 0, 0, 4);
    _content = new QVBoxLayout;
    _content->setSpacing(12);
    _layout->addLayout(_avatar_row);
    _layout->addLayout(_content);
    // The trailing stretch takes up spare height, which keeps the avatar row and content at the
    // top when they are shorter than the viewport.
    _layout->addStretch();
    scroll->setWidget(page);
    outer->addWidget(scroll);
}

// Both variants keep a 2px border, transparent when idle, so hovering or selecting changes the
// colour without shifting the button's contents. The 20px radius is half of the 40px button size,
// which makes it a circle.
QString _OverviewTab::_btn_style(bool active) {
    if (active)
        return QString("QToolButton { background: %1; border: 2px solid %1; border-radius: 20px; }").arg(ACCENT.name());
    return QString(
               "QToolButton { background: %1; border: 2px solid transparent; border-radius: 20px; }"
               "QToolButton:hover { border: 2px solid %2; }")
        .arg(CARD_BG.name(), ACCENT.name());
}

// Keeps the address of data, not a copy, and later clicks read through it. The caller must keep
// the object alive and in place until the next populate() or the end of this tab. The selection
// returns to the first character on each call.
void _OverviewTab::populate(const _DashboardData& data) {
    _data = &data;
    // Deletion is deferred to the event loop, so the list is cleared at once to keep
    // _select_char() from restyling buttons that are about to go.
    for (auto& [name, button] : _char_buttons) button->deleteLater();
    _char_buttons.clear();
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The stretch at the end of the row is an item with no widget. The buttons were already
    // scheduled for deletion above; a repeated deleteLater() still deletes an object once.
    while (_avatar_row->count() != 0) {
        QLayoutItem* item = _avatar_row->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Hidden now because the widget survives until the event loop runs, and would
            // otherwise stay painted beside its replacement.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const _CharMax& m : data.char_maxes) {
        const std::string name = m.char_name;
        auto* button = new QToolButton;
        button->setFixedSize(40, 40);
        button->setCheckable(true);
        QString display = qs(display_char_name(name));
        button->setToolTip(display);
        // A 34px icon in a 40px button leaves 3px on each side, enough to clear the 2px border.
        // Without a picture the button shows the first two characters of the display name.
        if (std::optional<QPixmap> pix = _get_avatar_pixmap(name, 34)) {
            button->setIcon(QIcon(_round_pixmap(*pix)));
            button->setIconSize(QSize(34, 34));
        } else {
            button->setText(display.left(2));
        }
        button->setStyleSheet(_btn_style(false));
        // The name is captured by value, since the handler runs long after this loop's variables
        // are gone.
        connect(button, &QToolButton::clicked, this, [this, name] { _select_char(name); });
        _avatar_row->addWidget(button);
        _char_buttons.emplace_back(name, button);
    }
    _avatar_row->addStretch();
    // Selecting waits until the buttons are all registered, because _select_char() marks the
    // active one by walking _char_buttons.
    if (!data.char_maxes.empty()) {
        _select_char(data.char_maxes.front().char_name);
    } else {
        // With no characters the old selection and its widgets are dropped, leaving the content
        // area blank.
        _active_char.reset();
        _clear_layout(_content);
    }
}

// Sets the checked state of the whole row by hand, so exactly the matching button is lit. A
// checkable button toggles itself when clicked, and clicking the active one again would leave it
// unchecked without this. setChecked() does not emit clicked, so the handler is not re-entered.
void _OverviewTab::_select_char(const std::string& char_name) {
    _active_char = char_name;
    for (auto& [name, button] : _char_buttons) {
        bool active = name == char_name;
        button->setChecked(active);
        button->setStyleSheet(_btn_style(active));
    }
    _rebuild_content();
}

// Clears first and checks afterwards, so a missing selection or missing data ends with an empty
// area instead of the previous character's widgets.
void _OverviewTab::_rebuild_content() {
    _clear_layout(_content);
    if (!_data || !_active_char || _active_char->empty()) return;
    // These point into the stored data and are used only during this call. The tables copy the
    // fights they show, so nothing built here holds on to the pointers.
    std::vector<const _CharFight*> fights;
    if (const auto* list = _data->char_fight_history.find(*_active_char))
        for (const auto& f : *list) fights.push_back(&f);

    auto* hero = new _HeroFrame;
    hero->set_background(*_active_char);
    auto* hero_layout = new QHBoxLayout(hero);
    hero_layout->setContentsMargins(16, 16, 16, 16);
    hero_layout->setSpacing(16);
    // A character without a full-body picture gets no label, and the card column, added with
    // stretch 1, takes the full width of the frame.
    if (std::optional<QPixmap> full = _get_char_full_pixmap(*_active_char, _HERO_IMG_H)) {
        auto* label = new QLabel;
        label->setPixmap(*full);
        label->setFixedSize(full->width(), full->height());
        label->setStyleSheet("background: transparent; border: none;");
        hero_layout->addWidget(label, 0, Qt::AlignTop);
    }
    auto* cards = new QVBoxLayout;
    cards->setSpacing(12);
    double max_damage = 0.0;
    double max_dps = 0.0;
    const _CharFight* best = nullptr;
    // The first fight is accepted whatever its damage, so best is null only when there are no
    // fights. The strict comparison keeps the earlier fight on a tie: 500, 800, 800 selects the
    // second. The DPS maximum is tracked separately and may come from a different fight than the
    // best damage.
    for (const _CharFight* f : fights) {
        if (!best || f->damage > max_damage) {
            best = f;
            max_damage = f->damage;
        }
        max_dps = std::max(max_dps, f->dps);
    }
    if (!best) max_damage = 0.0;
    cards->addWidget(_build_damage_card(max_damage, best));
    cards->addWidget(_build_stat_card(tr_key("dashboard_max_dps"), new _NumberLabel(max_dps)));
    cards->addWidget(_build_stat_card(tr_key("dashboard_char_fights"), new QLabel(QString::number(fights.size()))));
    cards->addStretch();
    hero_layout->addLayout(cards, 1);
    _content->addWidget(hero);

    // Sorting works on a copy of the pointer list, leaving the history order intact for the second
    // table. Being stable, the sort keeps equal damages in history order, so the top row is the
    // same fight the damage card names.
    std::vector<const _CharFight*> by_damage = fights;
    std::stable_sort(by_damage.begin(), by_damage.end(),
                     [](const _CharFight* a, const _CharFight* b) { return a->damage > b->damage; });
    _content->addWidget(_build_fight_table(tr_key("dashboard_char_history"), by_damage));
    std::vector<const _CharFight*> recent = fights;
    std::stable_sort(recent.begin(), recent.end(),
                     [](const _CharFight* a, const _CharFight* b) { return a->timestamp > b->timestamp; });
    // The cut has to follow the sort. From 37 fights it leaves the ten with the greatest
    // timestamps; a list of ten or fewer stays whole.
    if (recent.size() > 10) recent.resize(10);
    _content->addWidget(_build_fight_table(tr_key("dashboard_char_recent"), recent));
}

// A null fight means the character has none: the card then shows the number without the line
// naming mode and date. The card is created without a parent and gets one when the caller adds it
// to a layout.
GameCard* _OverviewTab::_build_damage_card(double damage, const _CharFight* fight) {
    const int inset = GameCard::_INSET;
    auto* card = new GameCard(nullptr, std::nullopt, kCardOverHero);
    card->setObjectName("dashboard_damage_card");
    // The inset is added once per edge, here and in the margins, so the usable area keeps its size
    // if GameCard::_INSET changes. The height is a minimum because the optional date line may need
    // more.
    card->setMinimumHeight(130 + 2 * inset);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Gives the labels inside a transparent background. The value and date labels set only colour
    // and border themselves and depend on this rule, while the caption overrides it with its dark
    // pill.
    card->setStyleSheet("QLabel { background: transparent; border: none; }");
    add_shadow(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(inset + 20, inset + 14, inset + 20, inset + 14);
    layout->setSpacing(4);
    auto* caption = new QLabel(tr_key("dashboard_max_damage"));
    caption->setFont(font_of("Microsoft JhengHei UI", 10));
    caption->setStyleSheet(QString("color: %1; background: rgba(0,0,0,90); border: none; border-radius: 10px; "
                                   "padding: 2px 10px;")
                               .arg(ACCENT.name()));
    caption->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout->addWidget(caption);
    auto* value = new _NumberLabel(damage);
    value->setObjectName("dashboard_damage_value");
    value->setFont(font_of("JetBrains Mono", 28, true));
    value->setStyleSheet(QString("color: %1; border: none;").arg(TEXT_BRIGHT.name()));
    // A zero offset spreads the blur evenly around the digits as a halo. It sits on the label
    // because the card's single effect slot already holds the shadow.
    auto* glow = new QGraphicsDropShadowEffect(value);
    glow->setBlurRadius(24);
    glow->setOffset(0, 0);
    glow->setColor(QColor(252, 190, 92, 160));
    value->setGraphicsEffect(glow);
    layout->addWidget(value);
    if (fight) {
        QString mode = session_text(fight->session);
        QString date = qs(_fmt_ts(fight->timestamp));
        // With a mode label the text reads mode, spaced middle dot, date; without one the
        // separator is left out too.
        auto* line = new QLabel(mode.isEmpty() ? date : mode + QString::fromUtf8("  \u00b7  ") + date);
        line->setObjectName("dashboard_damage_line");
        line->setFont(font_of("Microsoft JhengHei UI", 9));
        line->setStyleSheet(QString("color: %1; border: none;").arg(TEXT_DIM.name()));
        layout->addWidget(line);
    }
    layout->addStretch();
    return card;
}

// Accepts any QLabel, which lets the DPS card pass a _NumberLabel and the fight count a plain
// label. Name, font and style are set here, so whatever the caller set for those is overwritten.
GameCard* _OverviewTab::_build_stat_card(const QString& title, QLabel* val) {
    const int inset = GameCard::_INSET;
    auto* card = new GameCard(nullptr, std::nullopt, kCardOverHero);
    card->setFixedHeight(70 + 2 * inset);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(inset + 16, inset + 10, inset + 16, inset + 10);
    layout->setSpacing(2);
    auto* caption = new QLabel(title);
    caption->setFont(font_of("Microsoft JhengHei UI", 9));
    caption->setStyleSheet(QString("color: %1; background: rgba(0,0,0,90); border: 1px solid transparent; "
                                   "border-radius: 10px; padding: 2px 10px;")
                               .arg(TEXT_DIM.name()));
    caption->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout->addWidget(caption);
    val->setObjectName("dashboard_stat_value");
    val->setFont(font_of("JetBrains Mono", 18, true));
    val->setStyleSheet(QString("color: %1; background: transparent; border: none;").arg(TEXT_BRIGHT.name()));
    layout->addWidget(val);
    return card;
}

// Lists the fights in the order given, so sorting and trimming are the caller's job. The pointers
// need to be valid only until this returns.
GameCard* _OverviewTab::_build_fight_table(const QString& title, const std::vector<const _CharFight*>& fights) {
    const int inset = GameCard::_INSET;
    auto* card = new GameCard;
    add_shadow(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(inset + 12, inset + 12, inset + 12, inset + 12);
    layout->setSpacing(8);
    auto* caption = new QLabel(title);
    caption->setFont(font_of("Microsoft JhengHei UI", 10, true));
    caption->setStyleSheet(QString("color: %1; border: none;").arg(ACCENT.name()));
    layout->addWidget(caption);
    const int n = static_cast<int>(fights.size());
    QTableWidget* table = _make_table(n, 5,
                                      {tr_key("dashboard_col_damage"), tr_key("dashboard_col_dps"),
                                       tr_key("dashboard_col_mode"), tr_key("dashboard_col_duration"),
                                       tr_key("dashboard_col_date")});
    QHeaderView* header = table->horizontalHeader();
    // The zero for column 2 is never applied, since that column stretches. The other four take 130
    // + 100 + 70 + 100 = 400 pixels and the mode column gets the rest.
    const int widths[] = {130, 100, 0, 70, 100};
    for (int c = 0; c < 5; ++c) {
        if (c == 2) {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        // Widths must be in place before the rows are filled, because _fill_rows() reads the
        // damage and DPS column widths back for its number cells.
        table->setColumnWidth(c, widths[c]);
        table->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Grows by 32 pixels per row until the cap: 3 rows give 136 and 6 give 232, while 7 would give
    // 264 and are held at 260, from where the table scrolls. An empty table keeps 40.
    table->setFixedHeight(std::min(32 * n + 40, 260));
    table->setIconSize(QSize(20, 20));
    // The rows in view are set at once; the rest follow a chunk per
    // event-loop turn, since a thousand rows hold the GUI thread longer than
    // a frame. The chunks copy the fights, so they outlive a newer result,
    // and die with the table.
    auto rows = std::make_shared<std::vector<_CharFight>>();
    rows->reserve(fights.size());
    for (const _CharFight* f : fights) rows->push_back(*f);
    // Shared by the chunks of this table, so an icon loaded for an early row is found again by
    // later ones.
    auto icons = std::make_shared<std::map<std::filesystem::path, QIcon>>();
    _fill_rows(table, rows, icons, 0);
    layout->addWidget(table);
    return card;
}

// Looks through tables at any depth below this tab. A table that never had the property yields an
// invalid value, which reads as false.
bool _OverviewTab::filling() const {
    for (const QTableWidget* table : findChildren<QTableWidget*>())
        if (table->property(kRowsPending).toBool()) return true;
    return false;
}

// Fills one chunk starting at from, then schedules itself for the next. Progress lives entirely in
// the arguments, which lets this be static and several tables fill independently.
void _OverviewTab::_fill_rows(QTableWidget* table, std::shared_ptr<const std::vector<_CharFight>> fights,
                              std::shared_ptr<std::map<std::filesystem::path, QIcon>> icons, int from) {
    const int n = static_cast<int>(fights->size());
    // With 400 rows and 150 per step the calls cover 0-149, 150-299 and 300-399. For an empty list
    // end is 0, so the loop is skipped and no timer is started.
    const int end = std::min(n, from + _ROWS_PER_STEP);
    QFont mono = font_of("JetBrains Mono", 10);
    for (int row = from; row < end; ++row) {
        const _CharFight& f = (*fights)[static_cast<size_t>(row)];
        table->setItem(row, 0, _number_item(f.damage, mono, table->columnWidth(0)));
        table->setItem(row, 1, _number_item(f.dps, mono, table->columnWidth(1)));
        QString label = session_text(f.session);
        auto* stage = new QTableWidgetItem(label.isEmpty() ? QString::fromUtf8("\u2014") : label);
        stage->setTextAlignment(Qt::AlignCenter);
        if (f.session && !f.session->empty())
            if (auto path = get_session_icon_path(*f.session)) {
                // One icon per file, shared by its rows: a file is decoded once per table.
                auto it = icons->find(*path);
                if (it == icons->end()) it = icons->emplace(*path, QIcon(to_qstring(*path))).first;
                stage->setIcon(it->second);
            }
        table->setItem(row, 2, stage);
        auto* dur = new QTableWidgetItem(qs(_fmt_duration(f.duration)));
        dur->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dur->setForeground(TEXT_DIM);
        table->setItem(row, 3, dur);
        auto* date = new QTableWidgetItem(qs(_fmt_ts(f.timestamp)));
        date->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        date->setForeground(TEXT_DIM);
        table->setItem(row, 4, date);
    }
    // Written after each chunk, including a first one that covers everything, so the flag turns
    // false exactly when the last row is set.
    table->setProperty(kRowsPending, end < n);
    // The table is the timer's context object, so Qt drops the pending call if the table is
    // destroyed first. The captures are moved along from chunk to chunk, which needs the mutable
    // lambda, and the last chunk releases the copied fights and the icons.
    if (end < n)
        QTimer::singleShot(0, table, [table, fights = std::move(fights), icons = std::move(icons), end]() mutable {
            _fill_rows(table, std::move(fights), std::move(icons), end);
        });
}

}  // namespace vyx::dashboard
