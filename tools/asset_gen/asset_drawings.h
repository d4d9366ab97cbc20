#pragma once
// Our own pictures for the program's assets folder: simple dark-theme
// shapes and initials, drawn with QPainter. Each function returns a
// transparent ARGB image of the given size.
#include <QColor>
#include <QImage>
#include <QString>

namespace vyx::assets {

// The program's emblem (window, tray and application icon): rising bars.
QImage draw_emblem(int size);
// A left-pointing arrow (the drawer button mirrors it for "right").
QImage draw_arrow(int size);
// Ranking tab icons: a figure with a tick (known characters) and a figure
// with a question mark (unknown ones, also the fallback avatar).
QImage draw_known(int size);
QImage draw_unknown(int size);
// The header's help icon: a question mark in a ring.
QImage draw_help(int size);
// A neutral community badge: a speech bubble and the word "COMMUNITY".
QImage draw_community_badge(int width, int height);

// Session icons: a warning triangle (the advvision default), a rail track
// (the abyss default), a boss emblem with initials, and the dim placeholder
// for a report without a session icon.
QImage draw_high_risk(int size);
QImage draw_rails(int size);
QImage draw_boss_icon(int size, const QString& initials, const QColor& colour);
QImage draw_no_session(int size);

// Character pictures in the character's colour: a round avatar with
// initials, a full-body silhouette, a hero background.
QImage draw_avatar(int size, const QString& initials, const QColor& colour);
QImage draw_full_body(int width, int height, const QString& initials, const QColor& colour);
QImage draw_hero_background(int width, int height, const QColor& colour);
// The start-up announcement's backdrop: a dark night gradient with faint
// accent streaks, opaque, meant to be scaled to cover the dialog.
QImage draw_announcement_background(int width, int height);

// One or two capital letters for a name ("Magma Colossus" -> "MC",
// "Yunxiao" -> "Y"); the first character for other scripts.
QString initials_of(const QString& name);
// A stable colour for a text (boss icons without a colour of their own).
QColor colour_for(const QString& text);

}  // namespace vyx::assets
