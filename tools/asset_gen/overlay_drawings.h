#pragma once
// Our own pictures for the two in-game overlays: the card's idle badge
// backdrop, the avatar placeholder, switch badge, halo and ring, the five
// value-row icons and the two sets of digit glyphs, under the file names the
// overlays load (relative to the assets folder).
#include <QImage>

#include <string>
#include <vector>

namespace vyx::assets {

struct NamedPicture {
    std::string name;  // relative to the assets folder
    QImage image;
};

std::vector<NamedPicture> overlay_pictures();

// One digit glyph 0..9 of a sheet: the digit centred with wide side margins
// (neighbouring glyphs overlap by about 38 % of their height), filled with a
// vertical gradient from light to dark over a dark rim.
QImage draw_digit(int digit, int width, int height, const QColor& light, const QColor& dark);

}  // namespace vyx::assets
