// The layout check itself, on crafted widgets with known overlaps and cuts.
#include "support/text_layout_check.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QTableWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vyx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Paints a text at a point and, optionally, a picture over part of it.
class Painted : public QWidget {
public:
    // The cases count on this 200 x 40 size and on the text starting at x 10: a picture at x 30
    // covers part of ">60:00", one at x 150 stands clear, and sixty figures run past the right
    // edge.
    Painted(QString text, QRect icon) : _text(std::move(text)), _icon(icon) { resize(200, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(10, 25, _text);
        // A null rectangle means no picture. The picture is painted after the text, so it lies on
        // top.
        if (!_icon.isNull()) {
            QPixmap icon(_icon.size());
            icon.fill(Qt::red);
            painter.drawPixmap(_icon.topLeft(), icon);
        }
    }

private:
    QString _text;
    QRect _icon;
};

// The parent owns the label; the returned pointer serves only for measuring its text. Without a
// layout the geometry stays exactly as given.
QLabel* label_at(QWidget* parent, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// content in a shown 200 x 100 scroll area that fits it to its width as far
// as it can, with the given sideways policy.
std::unique_ptr<QWidget> shown_in_scroll_area(std::unique_ptr<QWidget> content, Qt::ScrollBarPolicy across) {
    auto area = std::make_unique<QScrollArea>();
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(across);
    // The area takes ownership, so the unique_ptr has to let go or the content would be deleted
    // twice.
    area->setWidget(content.release());
    area->resize(200, 100);
    // The attribute lets show() lay out the area and its scroll bars without a window appearing on
    // the screen.
    area->setAttribute(Qt::WA_DontShowOnScreen);
    area->show();
    return area;
}

// Used for failure messages, and for searching all problems at once when their order does not
// matter.
std::string joined(const std::vector<std::string>& problems) {
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    return all;
}

// Each case builds a widget with a known layout and names the problems the check has to report.
// The clean cases matter as much: they pin down what must not be reported, such as texts a user
// can scroll to.
TEST(TextLayoutCheck, FindsOverlapsCutsAndRunTogetherTexts) {
    struct Case {
        const char* name;
        // A function rather than a finished widget, so that only the case being checked has its
        // widgets alive.
        std::function<std::unique_ptr<QWidget>()> make;
        std::vector<const char*> expected;  // substrings, one problem each; none: clean
    };
    const std::vector<Case> cases = {
        {"two labels side by side with room",
         [] {
             auto w = std::make_unique<QWidget>();
             w->resize(300, 40);
             label_at(w.get(), QStringLiteral("16495"), QRect(10, 5, 80, 30));
             label_at(w.get(), QStringLiteral("135268954"), QRect(120, 5, 120, 30));
             return w;
         },
         {}},
        {"one label drawn over another",
         [] {
             auto w = std::make_unique<QWidget>();
             w->resize(300, 40);
             // The second label starts at x 40, inside the first one's 10 to 130, and the first
             // text is long enough to reach it. The report names the label drawn first before the
             // one over it.
             label_at(w.get(), QStringLiteral("Overlapping"), QRect(10, 5, 120, 30));
             label_at(w.get(), QStringLiteral("Another"), QRect(40, 5, 120, 30));
             return w;
         },
         {"\u201cOverlapping\u201d in QLabel and \u201cAnother\u201d in QLabel overlap"}},
        {"figures that touch run together",
         [] {
             auto w = std::make_unique<QWidget>();
             w->resize(300, 40);
             QLabel* hits = label_at(w.get(), QStringLiteral("16495"), QRect(10, 5, 100, 30));
             // The next label is placed at the end of the measured text, not of the 100 pixel box.
             // The boxes may overlap; what counts is the distance between the drawn figures.
             const int end = 10 + hits->fontMetrics().horizontalAdvance(hits->text());
             label_at(w.get(), QStringLiteral("135268954"), QRect(end, 5, 150, 30));
             return w;
         },
         {"run together"}},
        {"figures two pixels apart run together",
         [] {
             auto w = std::make_unique<QWidget>();
             w->resize(300, 40);
             QLabel* share = label_at(w.get(), QStringLiteral("37.8%"), QRect(10, 5, 100, 30));
             const int end = 10 + share->fontMetrics().horizontalAdvance(share->text());
             label_at(w.get(), QStringLiteral("33,867,337"), QRect(end + 2, 5, 150, 30));
             return w;
         },
         {"run together"}},
        {"figures a space apart read apart",
         [] {
             auto w = std::make_unique<QWidget>();
             w->resize(300, 40);
             QLabel* share = label_at(w.get(), QStringLiteral("37.8%"), QRect(10, 5, 100, 30));
             // The gap is one space in the label's own font, so the case holds for any font size.
             const int end = 10 + share->fontMetrics().horizontalAdvance(share->text() + u' ');
             label_at(w.get(), QStringLiteral("33,867,337"), QRect(end, 5, 150, 30));
             return w;
         },
         {}},
        {"a figure and its unit close beside it read as one",
         [] {
             auto w = std::make_unique<QWidget>();
             w->resize(300, 40);
             QLabel* hits = label_at(w.get(), QStringLiteral("49K"), QRect(10, 5, 100, 30));
             const int end = 10 + hits->fontMetrics().horizontalAdvance(hits->text());
             // Three pixels is hardly more than the two that join figures above, yet this is clean
             // because a word follows the figure and the two cannot be misread as one number.
             label_at(w.get(), QStringLiteral("hit"), QRect(end + 3, 5, 150, 30));
             return w;
         },
         {}},
        {"a text wider than its label",
         [] {
             auto w = std::make_unique<QWidget>();
             w->resize(300, 40);
             label_at(w.get(), QStringLiteral("Toggle Main Window"), QRect(10, 5, 40, 30));
             return w;
         },
         {"\u201cToggle Main Window\u201d in QLabel is cut by its box"}},
        {"a button pushed half out of the window",
         [] {
             auto w = std::make_unique<QWidget>();
             // The button spans 170 to 270 in a window 200 wide, so its centred text falls across
             // or beyond the edge.
             w->resize(200, 40);
             (new QPushButton(QStringLiteral("Community"), w.get()))->setGeometry(170, 5, 100, 30);
             return w;
         },
         {"\u201cCommunity\u201d in QPushButton is cut by the widget's edge"}},
        {"an icon drawn over the end of a text",
         [] { return std::make_unique<Painted>(QStringLiteral(">60:00"), QRect(30, 10, 20, 20)); },
         {"\u201c>60:00\u201d in QWidget runs into a picture"}},
        {"an icon well after the text", [] { return std::make_unique<Painted>(QStringLiteral(">60:00"), QRect(150, 10, 20, 20)); },
         {}},
        {"a text past a painted widget's edge", [] { return std::make_unique<Painted>(QString(60, QLatin1Char('8')), QRect()); },
         {"cut by the widget's edge"}},
        {"a table cell elided on purpose",
         [] {
             auto table = std::make_unique<QTableWidget>(1, 2);
             table->resize(300, 120);
             // Too narrow for the name, but some letters remain before the ellipsis, which is
             // accepted. The next case's 26 pixels leave no letter to read, and that is reported.
             table->setColumnWidth(0, 60);
             table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Thunder Slash of the Long Name")));
             table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("135268954")));
             return table;
         },
         {}},
        {"a table cell elided to its ellipsis",
         [] {
             auto table = std::make_unique<QTableWidget>(1, 2);
             table->resize(300, 120);
             table->setColumnWidth(0, 26);
             table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Thunder Slash of the Long Name")));
             return table;
         },
         {"elided to nothing"}},
        {"a line edit with part of its text selected",
         [] {
             auto edit = std::make_unique<QLineEdit>(QStringLiteral("selected text 已選取"));
             edit->resize(300, 30);
             // Selects the nine characters "selected ", so the text is drawn in differently
             // coloured parts that meet. They must not be reported as overlapping or running
             // together.
             edit->setSelection(0, 9);
             edit->setAttribute(Qt::WA_DontShowOnScreen);
             edit->show();
             return edit;
         },
         {}},
        {"rows past the bottom of a list that scrolls",
         [] {
             auto content = std::make_unique<QWidget>();
             auto* rows = new QVBoxLayout(content.get());
             // Twenty rows are far taller than the 100 pixel area. They are clipped, but the
             // vertical scroll bar reaches them, so nothing is wrong.
             for (int i = 0; i < 20; ++i) rows->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
             return shown_in_scroll_area(std::move(content), Qt::ScrollBarAsNeeded);
         },
         {}},
        {"a card wider than a scroll area that does not scroll sideways",
         [] {
             // The label's minimum width exceeds the 200 pixels, so the area cannot shrink it to
             // fit, and with the bar switched off the end of the text can never be reached.
             auto content = std::make_unique<QLabel>(QStringLiteral("33,600,000,000,000,000,000 is the largest damage"));
             return shown_in_scroll_area(std::move(content), Qt::ScrollBarAlwaysOff);
         },
         {"cut by the widget's edge"}},
        {"column titles past the edge of a table that scrolls sideways",
         [] {
             auto table = std::make_unique<QTableWidget>(1, 4);
             table->setHorizontalHeaderLabels({"Damage", "Hits", "Duration", "Notes"});
             // Four columns of 120 make 480 pixels in a table of 300, so the third title crosses
             // the edge. The default policy offers a scroll bar, which makes this clean.
             for (int column = 0; column < 4; ++column) table->setColumnWidth(column, 120);
             table->resize(300, 120);
             table->setAttribute(Qt::WA_DontShowOnScreen);
             table->show();
             return table;
         },
         {}},
        {"column titles past the edge of a table that does not scroll sideways",
         [] {
             auto table = std::make_unique<QTableWidget>(1, 4);
             table->setHorizontalHeaderLabels({"Damage", "Hits", "Duration", "Notes"});
             for (int column = 0; column < 4; ++column) table->setColumnWidth(column, 120);
             // The one difference from the case before. "Notes" begins at 360 or later, wholly
             // outside, and brings no problem of its own: only the half-shown "Duration" is
             // reported.
             table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             table->resize(300, 120);
             table->setAttribute(Qt::WA_DontShowOnScreen);
             table->show();
             return table;
         },
         {"\u201cDuration\u201d in qt_scrollarea_viewport is cut by the widget's edge"}},
        {"a long line of a text edit that scrolls sideways",
         [] {
             auto edit = std::make_unique<QTextEdit>();
             // Without wrapping the line stays wider than the 200 pixels and is reached by the
             // horizontal bar.
             edit->setLineWrapMode(QTextEdit::NoWrap);
             edit->setPlainText(QStringLiteral("a long line that needs a horizontal scroll bar to be read to its end"));
             edit->resize(200, 80);
             edit->setAttribute(Qt::WA_DontShowOnScreen);
             edit->show();
             return edit;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> widget = c.make();
        // Passing the widget's present size as the expected one keeps size changes out of these
        // results.
        const std::vector<std::string> problems = layout_problems(*widget, widget->size());
        // This has to be an ASSERT, since the loop below uses the same index into both lists.
        // Problems are compared in order, so a case with several must list them in the order
        // reported.
        ASSERT_EQ(problems.size(), c.expected.size()) << joined(problems);
        for (size_t i = 0; i < problems.size(); ++i) EXPECT_THAT(problems[i], HasSubstr(c.expected[i]));
    }
}

TEST(TextLayoutCheck, CollectsStyledTextsAsWholeStrings) {
    QWidget window;
    window.resize(400, 200);
    // Widgets added to the layout become children of the window, which deletes them.
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("\u96f2\u9704 Yunxiao 12345")));
    layout->addWidget(new QPushButton(QStringLiteral("Yes")));
    auto* table = new QTableWidget(1, 1);
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("4661")));
    layout->addWidget(table);
    // Drawn through a graphics effect (the press feedback) two levels down.
    auto* inner = new QWidget;
    auto* inner_layout = new QHBoxLayout(inner);
    auto* effected = new QPushButton(QStringLiteral("Pressed"));
    // With an effect Qt may draw the widget into a separate picture first, whose coordinates
    // differ from the window's.
    effected->setGraphicsEffect(new QGraphicsOpacityEffect(effected));
    inner_layout->addWidget(effected);
    layout->addWidget(inner);
    QStringList texts;
    for (const DrawnMark& mark : collect_texts(window)) {
        texts << mark.text;
        // The centre of each collected text has to lie in its visible part, so the marks'
        // rectangles and clips share one coordinate system.
        EXPECT_TRUE(mark.visible.contains(mark.rect.center())) << mark.text.toStdString();
        if (mark.text == QStringLiteral("Pressed")) {
            // mapTo adds the offset of every parent in between. If the effect's offset were lost,
            // the mark would lie outside this rectangle. The check runs only when the text is
            // found, which the expectation after the loop makes sure of.
            const QRect at(effected->mapTo(&window, QPoint(0, 0)), effected->size());
            EXPECT_TRUE(at.contains(mark.rect.center().toPoint())) << mark.rect.x() << " in " << at.x();
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Pressed"))) << texts.join('|').toStdString();
    // One string, though its Chinese and Latin parts come from two fonts.
    EXPECT_TRUE(texts.contains(QStringLiteral("\u96f2\u9704 Yunxiao 12345"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Yes"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("4661"))) << texts.join('|').toStdString();
}

TEST(TextLayoutCheck, ReportsAWindowThatGrewOrWouldBePushed) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("12"));
    layout->addWidget(label);
    window.resize(200, 60);
    // The window has to be shown for its layout to react to the longer text by growing it.
    window.show();
    const QSize before = window.size();
    EXPECT_THAT(layout_problems(window, before), IsEmpty());
    // Eighty figures are wider than 200 pixels, and the label's minimum width passes through the
    // layout to the window.
    label->setText(QString(80, QLatin1Char('9')));
    // The growth and the raised minimum are separate problems. Searching the joined text leaves
    // their order and any further problems open.
    const std::string all = joined(layout_problems(window, before));
    EXPECT_THAT(all, HasSubstr("the window's size changed from 200\u00d760"));
    EXPECT_THAT(all, HasSubstr("minimum size"));
}

TEST(TextLayoutCheck, OutlinedTextsCountWhenAsked) {
    // Glyph outlines, as the overlays draw their metallic figures off raster.
    class Outlined : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            QPainterPath glyphs;
            glyphs.addText(QPointF(10, 25), font(), QStringLiteral(">60:00"));
            // Without a pen the glyphs are plain filled shapes, and no text call reaches the paint
            // device.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawPath(glyphs.translated(1, 1));  // a shadow pass
            painter.drawPath(glyphs);
            QPixmap icon(20, 20);
            icon.fill(Qt::red);
            painter.drawPixmap(30, 10, icon);
        }
    } widget;
    widget.resize(200, 40);
    // By default a filled path is no text, so the picture over it goes unreported.
    EXPECT_THAT(layout_problems(widget, widget.size()), IsEmpty());
    const std::vector<std::string> problems = layout_problems(widget, widget.size(), {.shapes_are_text = true});
    // Exactly one problem, although the shadow and the figures are two paths a pixel apart: they
    // must neither overlap each other nor both be reported against the picture.
    ASSERT_EQ(problems.size(), 1u) << joined(problems);
    EXPECT_THAT(problems[0], HasSubstr("an outlined text in"));
}

}  // namespace
}  // namespace vyx::test
