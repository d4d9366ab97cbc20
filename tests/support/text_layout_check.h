// One layout check for every window: paint a widget tree through a recording
// paint device and report texts drawn over texts or over pictures, texts cut
// by their box (the painter's clip) or by a widget's edge, and a top-level
// window whose size changed. Texts ending in "…" were elided on purpose and
// may fill their box, but must keep some letters or digits.
#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace vyx::test {

struct DrawnMark {
    enum Kind { glyphs, picture, outline };  // a text, a pixmap or image, a filled path
    Kind kind = glyphs;
    QString text;  // the drawn string; empty for pictures and shapes
    // In the painted top widget's coordinates: the ink of a text, the target
    // of a picture, the bounds of a shape.
    QRectF rect;
    QRectF clip;  // the painter's clip when it was drawn; null for none
    // The drawing widget's part that its ancestors leave visible.
    QRectF visible;
    // Inside a scroll area's viewport, whose edge cuts rows on purpose along
    // the directions the user can scroll it (a scroll bar not switched off,
    // with something to scroll); across the others a cut text is lost.
    bool scrolled = false;
    bool scrolls_across = false;  // some viewport around it scrolls sideways
    bool scrolls_down = false;    // some viewport around it scrolls up and down
    // `visible`, but not cut by a viewport along the directions it scrolls:
    // what scrolling can bring into view.
    QRectF reachable;
    QString widget;  // object name, or class name, of the drawing widget
    // A space's advance in the text's font; 0 for pictures and shapes.
    double space = 0;
};

struct LayoutOptions {
    // Two texts on one line closer than this, or than a space's width in
    // the narrower of their fonts, run together.
    double min_gap = 2.0;
    // Filled outlines count as texts: the overlays draw their metallic
    // figures as glyph outlines on a recording device. Overlapping outlines
    // drawn one after the other (shadow, rim, face) are one mark.
    bool shapes_are_text = false;
    // The letters or digits an elided text keeps at least; fewer say
    // nothing ("…", "A…").
    int least_kept = 2;
};

// Every text, picture and shape the widget tree paints, in painting order.
// Flushes pending layout first.
std::vector<DrawnMark> collect_marks(QWidget& top);
// The texts of collect_marks alone.
std::vector<DrawnMark> collect_texts(QWidget& top);

// Human-readable problems: overlaps, texts run together, cut texts.
std::vector<std::string> layout_problems(const std::vector<DrawnMark>& marks, const LayoutOptions& options = {});
// The same on a painted tree, plus a size other than `expected_size` (when
// valid) and a minimum size that would push the window past it.
std::vector<std::string> layout_problems(QWidget& top, QSize expected_size = {}, const LayoutOptions& options = {});

}  // namespace vyx::test
