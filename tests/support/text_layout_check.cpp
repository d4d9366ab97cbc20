#include "support/text_layout_check.h"

#include "support/paint_recording.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QHeaderView>
#include <QLayout>
#include <QPainterPath>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vyx::test {
namespace {

// Ink may reach this far past its box: side bearings and antialiasing.
constexpr double TOLERANCE = 1.0;

QString widget_name(const QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("?");
    if (!widget->objectName().isEmpty()) return widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className());
}

// rect without its edges along the directions the mark's viewports scroll.
QRectF opened(QRectF rect, const DrawnMark& mark) {
    constexpr double far = 1e9;
    if (mark.scrolls_across) {
        rect.setLeft(-far);
        rect.setRight(far);
    }
    if (mark.scrolls_down) {
        rect.setTop(-far);
        rect.setBottom(far);
    }
    return rect;
}

// The marks of one painting, in painting order.
class MarkListener : public PaintListener {
public:
    explicit MarkListener(QWidget& top) : _top(top) {}

    std::vector<DrawnMark> marks;

    void text(const QString& text, QPointF, QRectF ink, bool continues, const PaintState& state) override {
        if (continues && !marks.empty()) {
            DrawnMark& last = marks.back();
            last.text += text;
            if (!ink.isEmpty()) last.rect = last.rect.isEmpty() ? ink : last.rect.united(ink);
            return;
        }
        // A leading blank piece still starts the string.
        _add(DrawnMark::glyphs, text, ink, state);
        // A space of the string's font, in device units: the least gap to a neighbour.
        const QFontMetricsF metrics = state.widget != nullptr ? QFontMetricsF(state.font, state.widget)
                                                              : QFontMetricsF(state.font);
        marks.back().space = state.transform.m11() * metrics.horizontalAdvance(QLatin1Char(' '));
    }
    void picture(const QRectF& target, QSize, const PaintState& state) override {
        _add(DrawnMark::picture, {}, target, state);
    }
    void shape(const QPainterPath& path, bool polyline, const PaintState& state) override {
        if (polyline || state.brush.style() == Qt::NoBrush) return;
        _add(DrawnMark::outline, {}, path.boundingRect(), state);
    }

private:
    void _add(DrawnMark::Kind kind, const QString& text, const QRectF& rect, const PaintState& state) {
        DrawnMark mark;
        mark.kind = kind;
        mark.text = text;
        mark.rect = rect;
        mark.clip = state.clip;
        QWidget* widget = state.widget;
        mark.widget = widget_name(widget);
        mark.visible = QRectF(QPointF(0, 0), QSizeF(_top.size()));
        mark.reachable = QRectF(QPointF(-1e9, -1e9), QPointF(1e9, 1e9));
        if (widget != nullptr && (widget == &_top || _top.isAncestorOf(widget))) {
            const auto scrolls = [](const QScrollBar* bar, Qt::ScrollBarPolicy policy) {
                return policy != Qt::ScrollBarAlwaysOff && bar != nullptr && bar->maximum() > bar->minimum();
            };
            // Walking outwards: past a viewport that scrolls one way, no
            // widget around it cuts that way either.
            for (QWidget* w = widget; w != nullptr && w != &_top; w = w->parentWidget()) {
                const QRectF rect(QPointF(w->mapTo(&_top, QPoint(0, 0))), QSizeF(w->size()));
                mark.visible &= rect;
                auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
                if (area != nullptr && area->viewport() == w) {
                    mark.scrolled = true;
                    mark.scrolls_across |= scrolls(area->horizontalScrollBar(), area->horizontalScrollBarPolicy());
                    mark.scrolls_down |= scrolls(area->verticalScrollBar(), area->verticalScrollBarPolicy());
                    // A view's header scrolls with the view's bar along it.
                    const auto* header = qobject_cast<const QHeaderView*>(area);
                    const auto* view = header != nullptr ? qobject_cast<const QAbstractScrollArea*>(header->parentWidget())
                                                         : nullptr;
                    if (view != nullptr && header->orientation() == Qt::Horizontal) {
                        mark.scrolls_across |= scrolls(view->horizontalScrollBar(), view->horizontalScrollBarPolicy());
                    } else if (view != nullptr) {
                        mark.scrolls_down |= scrolls(view->verticalScrollBar(), view->verticalScrollBarPolicy());
                    }
                }
                mark.reachable &= opened(rect, mark);
            }
        }
        mark.reachable &= opened(QRectF(QPointF(0, 0), QSizeF(_top.size())), mark);
        marks.push_back(std::move(mark));
    }

    QWidget& _top;
};

QString describe(const DrawnMark& mark) {
    if (mark.kind == DrawnMark::picture) return QStringLiteral("a picture in ") + mark.widget;
    if (mark.kind == DrawnMark::outline) return QStringLiteral("an outlined text in ") + mark.widget;
    return QStringLiteral("\u201c%1\u201d in %2").arg(mark.text, mark.widget);
}

QString rect_text(const QRectF& r) {
    return QStringLiteral("(%1,%2 %3\u00d7%4)")
        .arg(r.x(), 0, 'f', 1)
        .arg(r.y(), 0, 'f', 1)
        .arg(r.width(), 0, 'f', 1)
        .arg(r.height(), 0, 'f', 1);
}

bool inside(const QRectF& inner, const QRectF& outer) {
    return inner.left() >= outer.left() - TOLERANCE && inner.right() <= outer.right() + TOLERANCE &&
           inner.top() >= outer.top() - TOLERANCE && inner.bottom() <= outer.bottom() + TOLERANCE;
}

// The letters and digits an elided text keeps before its ellipsis.
int kept_letters(const QString& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }));
}

// How far apart two rectangles are along one axis; negative when they overlap.
double gap(double a0, double a1, double b0, double b1) { return std::max(a0, b0) - std::min(a1, b1); }

// Two texts on one line read apart with a space's width between them (the
// narrower font's; their ink, less the tolerance, against its advance), and
// never with less than the options' gap. Outlines have no font: the gap alone.
// A figure with a text without digits to its right is the figure and its
// unit ("49K" "hit", "197K" "/s"), which read as one on purpose.
double least_gap(const DrawnMark& a, const DrawnMark& b, const LayoutOptions& options) {
    if (a.space <= 0 || b.space <= 0) return options.min_gap;
    const auto has_digit = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    };
    const DrawnMark& left = a.rect.left() <= b.rect.left() ? a : b;
    const DrawnMark& right = &left == &a ? b : a;
    if (has_digit(left.text) && !has_digit(right.text)) return options.min_gap;
    return std::max(options.min_gap, std::min(a.space, b.space) - TOLERANCE);
}

// The outlines drawn one after the other and touching form one text: the
// metallic passes (shadow, rim, face) of one string.
std::vector<DrawnMark> merged_shapes(const std::vector<DrawnMark>& marks) {
    std::vector<DrawnMark> out;
    for (const DrawnMark& mark : marks) {
        if (mark.kind == DrawnMark::outline && !out.empty() && out.back().kind == DrawnMark::outline &&
            out.back().widget == mark.widget && out.back().rect.intersects(mark.rect)) {
            out.back().rect = out.back().rect.united(mark.rect);
            continue;
        }
        out.push_back(mark);
    }
    return out;
}

// One text drawn in passes, each clipped to its part, as a line edit draws
// its selection: the passes start at one point, one's text begins the
// other's and their clips lie side by side. They are one text in the
// union of the clips.
std::vector<DrawnMark> joined_passes(std::vector<DrawnMark> marks) {
    std::vector<DrawnMark> out;
    for (DrawnMark& mark : marks) {
        const auto pass_of = [&](const DrawnMark& earlier) {
            return earlier.kind == DrawnMark::glyphs && mark.kind == DrawnMark::glyphs && earlier.widget == mark.widget &&
                   !earlier.clip.isNull() && !mark.clip.isNull() && !earlier.clip.intersects(mark.clip) &&
                   std::abs(earlier.rect.left() - mark.rect.left()) < 0.5 &&
                   std::abs(earlier.rect.center().y() - mark.rect.center().y()) < 3 &&
                   (earlier.text.startsWith(mark.text) || mark.text.startsWith(earlier.text));
        };
        const auto earlier = std::find_if(out.begin(), out.end(), pass_of);
        if (earlier == out.end()) {
            out.push_back(std::move(mark));
            continue;
        }
        if (mark.text.size() > earlier->text.size()) earlier->text = mark.text;
        earlier->rect = earlier->rect.united(mark.rect);
        earlier->clip = earlier->clip.united(mark.clip);
    }
    return out;
}

}  // namespace

std::vector<DrawnMark> collect_marks(QWidget& top) {
    top.ensurePolished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (top.layout() != nullptr) top.layout()->activate();
    MarkListener listener(top);
    // A graphics effect draws its widget a second time offset by the
    // widget's position on a device of this kind; without them every mark
    // lies where the screen shows it.
    std::vector<QGraphicsEffect*> effects;
    for (QWidget* widget : top.findChildren<QWidget*>()) {
        if (QGraphicsEffect* effect = widget->graphicsEffect(); effect != nullptr && effect->isEnabled()) {
            effect->setEnabled(false);
            effects.push_back(effect);
        }
    }
    record_painting(top, listener, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    for (QGraphicsEffect* effect : effects) effect->setEnabled(true);
    return std::move(listener.marks);
}

std::vector<DrawnMark> collect_texts(QWidget& top) {
    std::vector<DrawnMark> texts;
    for (DrawnMark& mark : collect_marks(top)) {
        if (mark.kind == DrawnMark::glyphs && !mark.rect.isEmpty()) texts.push_back(std::move(mark));
    }
    return texts;
}

std::vector<std::string> layout_problems(const std::vector<DrawnMark>& recorded, const LayoutOptions& options) {
    std::vector<DrawnMark> marks;
    for (const DrawnMark& mark : joined_passes(options.shapes_are_text ? merged_shapes(recorded) : recorded)) {
        if (mark.kind == DrawnMark::outline && !options.shapes_are_text) continue;
        if (mark.rect.isEmpty()) continue;
        marks.push_back(mark);
    }
    const auto is_text = [](const DrawnMark& m) { return m.kind != DrawnMark::picture; };
    std::vector<std::string> problems;
    for (const DrawnMark& mark : marks) {
        if (!is_text(mark)) continue;
        const bool elided = mark.text.endsWith(QChar(0x2026));
        // What the user can scroll into view counts as seen: its clip is
        // checked on the part in view.
        QRectF ink = mark.rect;
        if (mark.scrolls_across) {
            ink.setLeft(std::max(ink.left(), mark.visible.left()));
            ink.setRight(std::min(ink.right(), mark.visible.right()));
        }
        if (mark.scrolls_down) {
            ink.setTop(std::max(ink.top(), mark.visible.top()));
            ink.setBottom(std::min(ink.bottom(), mark.visible.bottom()));
        }
        const bool in_view = ink.width() > 0 && ink.height() > 0;
        if (elided && kept_letters(mark.text) < options.least_kept) {
            problems.push_back((describe(mark) + QStringLiteral(" is elided to nothing: box ") + rect_text(mark.clip))
                                   .toStdString());
        } else if (!elided && in_view && !mark.clip.isNull() && !inside(ink, mark.clip)) {
            problems.push_back((describe(mark) + QStringLiteral(" is cut by its box: ink ") + rect_text(mark.rect) +
                                QStringLiteral(", box ") + rect_text(mark.clip))
                                   .toStdString());
        } else if (!inside(mark.rect, mark.reachable)) {
            problems.push_back((describe(mark) + QStringLiteral(" is cut by the widget's edge: ink ") +
                                rect_text(mark.rect) + QStringLiteral(", widget ") + rect_text(mark.visible))
                                   .toStdString());
        }
    }
    for (size_t i = 0; i < marks.size(); ++i) {
        for (size_t j = i + 1; j < marks.size(); ++j) {
            const DrawnMark& a = marks[i];
            const DrawnMark& b = marks[j];
            if (!is_text(a) && !is_text(b)) continue;
            const double gx = gap(a.rect.left(), a.rect.right(), b.rect.left(), b.rect.right());
            const double gy = gap(a.rect.top(), a.rect.bottom(), b.rect.top(), b.rect.bottom());
            if (is_text(a) && is_text(b)) {
                // On one line, closer than the gap; or overlapping at all.
                const bool one_line = gy < -0.5;
                if ((one_line && gx < least_gap(a, b, options)) || (gx < -0.5 && gy < -0.5)) {
                    problems.push_back((describe(a) + QStringLiteral(" and ") + describe(b) +
                                        (gx < 0 ? QStringLiteral(" overlap") : QStringLiteral(" run together")) +
                                        QStringLiteral(": ") + rect_text(a.rect) + QStringLiteral(" and ") +
                                        rect_text(b.rect))
                                           .toStdString());
                }
                continue;
            }
            // A text over a picture it does not lie wholly within: an icon
            // beside it, not a background under it.
            const DrawnMark& text = is_text(a) ? a : b;
            const DrawnMark& picture = is_text(a) ? b : a;
            if (gx < -0.5 && gy < -0.5 && !inside(text.rect, picture.rect)) {
                problems.push_back((describe(text) + QStringLiteral(" runs into ") + describe(picture) +
                                    QStringLiteral(": ") + rect_text(text.rect) + QStringLiteral(" and ") +
                                    rect_text(picture.rect))
                                       .toStdString());
            }
        }
    }
    // A text drawn twice in one place (a view painting a cell again) is
    // one problem.
    std::vector<std::string> unique;
    for (std::string& problem : problems) {
        if (std::find(unique.begin(), unique.end(), problem) == unique.end()) unique.push_back(std::move(problem));
    }
    return unique;
}

std::vector<std::string> layout_problems(QWidget& top, QSize expected_size, const LayoutOptions& options) {
    std::vector<std::string> problems = layout_problems(collect_marks(top), options);
    if (expected_size.isValid()) {
        const auto size_text = [](QSize s) { return std::to_string(s.width()) + "\u00d7" + std::to_string(s.height()); };
        if (top.size() != expected_size) {
            problems.push_back("the window's size changed from " + size_text(expected_size) + " to " +
                               size_text(top.size()));
        }
        const QSize least = top.minimumSizeHint().expandedTo(top.minimumSize());
        if (least.width() > expected_size.width() || least.height() > expected_size.height()) {
            problems.push_back("the window's minimum size " + size_text(least) + " pushes it past " +
                               size_text(expected_size));
        }
    }
    return problems;
}

}  // namespace vyx::test
