// The classic overlay's window: the two settings and their truth rules, the
// size presets and the height rule, the K/M formatter, the size switch and
// the paint of the panel, its header and its rows in both sizes.
#include "gui_qt/overlays/classic_overlay.h"

#include "engine/settings/i18n.h"
#include "engine/settings/settings.h"
#include "gui_qt/theme/theme.h"

#include "overlay_fixture.h"

#include <QFontMetrics>
#include <QPainter>

#include <functional>

#include <fstream>

#include <gtest/gtest.h>

namespace vyx {
namespace {

using C = ClassicOverlayAccess;
using test::ClassicTest;
using test::near;
using test::PaintRecord;
using test::RecordedText;

// Removes the settings file when it goes.
struct SettingsFile {
    // It also removes the file on arrival, so a test starts without stored settings whatever ran
    // before it. A file that is already missing is no error for std::filesystem::remove.
    SettingsFile() { std::filesystem::remove(settings_path()); }
    ~SettingsFile() { std::filesystem::remove(settings_path()); }
    // Replaces the whole file with the text as given, valid JSON or not. The stream is a
    // temporary, so it is flushed and closed at the end of the statement and a load on the next
    // line reads the complete text.
    void raw(const std::string& json) const {
        std::ofstream(settings_path()) << json;
    }
};

// Puts one JSON value after another under the key and loads it through the truth rule: zero, null,
// an empty text, an empty list and an empty object count as off, other values as on. A missing
// file counts as off too.
TEST(ClassicSettings, TheOverlaySettingIsATruthValue) {
    SettingsFile settings;
    EXPECT_FALSE(load_classic_setting()) << "no file";
    struct Case {
        const char* stored;
        bool expected;
    };
    // The content of a text is not read: "no" is on because it has characters. In the same way [0]
    // is on because it holds an element, though that element is zero.
    const Case cases[] = {
        {"true", true},     {"false", false}, {"1", true},      {"0", false},     {"-3", true},
        {"0.0", false},     {"0.5", true},    {"\"\"", false},  {"\"no\"", true}, {"[]", false},
        {"[0]", true},      {"{}", false},    {"{\"a\": 1}", true}, {"null", false},
    };
    for (const Case& c : cases) {
        settings.raw(std::string("{\"classic_overlay\": ") + c.stored + "}");
        EXPECT_EQ(load_classic_setting(), c.expected) << c.stored;
    }
    // A file that does not parse loads as off instead of failing. The empty object then replaces
    // the broken text, so that the save below starts from a readable file.
    settings.raw("{broken");
    EXPECT_FALSE(load_classic_setting());
    settings.raw("{}");
    save_classic_setting(true);
    // Compares the stored value itself. Going through the load alone would not do, as its truth
    // rule would accept a 1 or a text just as well as a real JSON true.
    EXPECT_EQ(read_setting("classic_overlay"), json::Value(true));
    EXPECT_TRUE(load_classic_setting());
    save_classic_setting(false);
    EXPECT_EQ(read_setting("classic_overlay"), json::Value(false));
}

// An absent size means mini. Beyond that the text passes through both ways without a check against
// the known presets, so a caller has to cope with names such as "huge".
TEST(ClassicSettings, TheSizeSettingIsReturnedAsStored) {
    SettingsFile settings;
    EXPECT_EQ(load_classic_size(), "mini");
    save_classic_size("normal");
    EXPECT_EQ(read_setting("classic_overlay_size"), json::Value("normal"));
    EXPECT_EQ(load_classic_size(), "normal");
    save_classic_size("huge");
    EXPECT_EQ(load_classic_size(), "huge") << "not checked";
    settings.raw(R"({"classic_overlay_size": 5})");
    EXPECT_EQ(load_classic_size(), "5") << "not a text: its JSON text";
}

// The stored size must already take effect in the constructor, without a call to set_size. The
// expected heights are those of a panel without rows, 56 for normal and 46 for mini.
TEST(ClassicSettings, TheConstructorAppliesTheStoredSize) {
    SettingsFile settings;
    struct Case {
        const char* stored;
        QSize size;
        const char* key;
    };
    const Case cases[] = {
        {nullptr, {340, 46}, "mini"},
        {"normal", {400, 56}, "normal"},
        {"mini", {340, 46}, "mini"},
        {"huge", {340, 46}, "huge"},  // the mini dimensions under the stored name
    };
    // The order of the cases matters: they share one settings file and nothing clears it in
    // between, so the case with nothing stored has to come first. Placed later, it would find the
    // size saved by the case before it.
    for (const Case& c : cases) {
        if (c.stored != nullptr) save_classic_size(c.stored);
        test::OverlayWorld world;
        ClassicOverlay classic(world.fake, *world.bridge);
        EXPECT_EQ(classic.size(), c.size) << (c.stored ? c.stored : "absent");
        EXPECT_EQ(C::size_key(classic), c.key);
    }
}

TEST_F(ClassicTest, AFreshPanelIsHiddenFramelessAndChecksCombatEveryHalfSecond) {
    EXPECT_FALSE(classic.isVisible());
    EXPECT_EQ(classic.windowTitle(), QStringLiteral("Vyx DPS"));
    EXPECT_EQ(classic.objectName(), QStringLiteral("ClassicOverlay"));
    EXPECT_EQ(classic.windowFlags(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(classic.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(C::click_through(classic));
    // No native window exists yet: Qt creates it when the widget is first shown or its window id
    // is asked for, and construction must do neither.
    EXPECT_EQ(classic.windowHandle(), nullptr);
    EXPECT_TRUE(C::rows(classic).empty());
    // The timer is looked at on a second overlay that comes straight from the constructor and is
    // never shown, so construction alone must have started it.
    test::OverlayWorld world2;
    ClassicOverlay running(world2.fake, *world2.bridge);
    EXPECT_TRUE(C::timer(running).isActive());
    EXPECT_EQ(C::timer(running).interval(), 500);
}

// With rows the height is a fixed part plus a step for each row: 44 + 36 n in normal and 36 + 30 n
// in mini, so three rows give 152 and 126. Without rows the formula does not apply: the panel is
// 56 or 46 high, more than the fixed part alone, to hold the waiting text.
TEST_F(ClassicTest, HeightRuleOfBothPresets) {
    struct Case {
        const char* size;
        int heights[5];
    };
    const int counts[] = {0, 1, 2, 3, 5};
    for (const Case& c : {Case{"normal", {56, 80, 116, 152, 224}}, Case{"mini", {46, 66, 96, 126, 186}}}) {
        classic.set_size(c.size);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(classic._calc_height(counts[i]), c.heights[i]) << c.size << counts[i];
    }
    // The loop above ended on mini, so its numbers apply here: 36 for the fixed part and 30 for
    // each of the 100 rows, 3036 in all.
    EXPECT_EQ(classic._calc_height(100), 2 * 4 + 2 * 4 + 20 + 100 * 30) << "no limit on rows";
}

TEST(ClassicFormat, KAndMTextsRoundHalvesToEven) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {999, "999"},         {999.5, "1000"},      {2.5, "2"},          {3.5, "4"},         {0.5, "0"},
        {1000, "1.0K"},       {1250, "1.2K"},       {1350, "1.4K"},      {999999, "1000.0K"}, {1000000, "1.00M"},
        {1234567, "1.23M"},   {2125000, "2.12M"},   {-5000, "-5000"},    {-0.4, "-0"},       {0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt_km(c.value), c.expected) << c.value;
}

TEST_F(ClassicTest, SetSizeSwitchesPresetsFromTheTopLeftCorner) {
    classic.set_size("mini");
    classic.move(300, 200);
    // Three rows make the height depend on the preset, so the switches below show that set_size
    // works out a new height from the rows as well as a new width.
    C::set_rows(classic, {{test::YUNXIAO.name, 3, 50, 1}, {test::KENMEI.name, 2, 30, 1}, {test::LYNN.name, 1, 20, 1}});
    C::name_to_codename(classic)[test::YUNXIAO.name] = "yunxiao";
    ASSERT_TRUE(classic._load_avatar("yunxiao"));
    EXPECT_EQ(classic._load_avatar("yunxiao")->size(), QSize(22, 22));
    const QSize before = classic.size();
    // Asking for the size already in use has to return early. The avatar still in the cache shows
    // it, since a real switch empties the cache.
    classic.set_size("mini");
    EXPECT_EQ(classic.size(), before) << "the current size: nothing";
    EXPECT_EQ(C::avatar_cache_size(classic), 1u);

    classic.set_size("normal");
    // Three rows in normal: 44 + 3 x 36 = 152. The top left corner stays where the user put the
    // panel, and it grows to the right and down.
    EXPECT_EQ(classic.size(), QSize(400, 152));
    EXPECT_EQ(classic.pos(), QPoint(300, 200));
    // Cached avatars are already scaled to the old preset, so a switch must drop them. If they
    // were kept, a 22 pixel picture would be drawn in a place meant for 28.
    EXPECT_EQ(C::avatar_cache_size(classic), 0u);
    EXPECT_EQ(classic._load_avatar("yunxiao")->size(), QSize(28, 28)) << "read again at the new size";

    // A name without a preset falls back to the mini dimensions, 36 + 3 x 30 = 126 high, but is
    // remembered as given. Code that compares the key with "mini" will therefore not match it.
    classic.set_size("enormous");
    EXPECT_EQ(classic.size(), QSize(340, 126)) << "the mini dimensions";
    EXPECT_EQ(C::size_key(classic), "enormous");
}

// The cache holds failed loads as well as pictures, so a missing file is not looked for again at
// each paint. The price is that a file added later goes unnoticed until set_size clears the cache.
TEST_F(ClassicTest, AvatarsAreLoadedOnceAtThePresetSize) {
    classic.set_size("normal");
    EXPECT_EQ(classic._load_avatar("kenmei")->size(), QSize(28, 28)) << "40 x 40 stretched to the preset";
    EXPECT_FALSE(classic._load_avatar("zel")) << "listed, file missing";
    EXPECT_FALSE(classic._load_avatar("lynn")) << "no avatar";
    EXPECT_FALSE(classic._load_avatar("nobody"));
    const std::filesystem::path zel = test::fixture_base_dir() / "assets" / "char" / "zel.png";
    // The picture now exists under the name that has just failed, so an empty result on the next
    // call can come from the remembered miss alone.
    test::write_png(zel, 10, 10, Qt::red);
    EXPECT_FALSE(classic._load_avatar("zel")) << "the miss is kept";
    classic.set_size("mini");
    EXPECT_TRUE(classic._load_avatar("zel")) << "until the size changes";
    // Takes the picture away again, because this test starts from zel having no file and would
    // fail when run a second time on the same folder.
    std::filesystem::remove(zel);
}

// Reports a missing text by a non-fatal failure, since the fatal macros of GoogleTest cannot be
// used in a function that returns a value. The result can be null, so callers stop with ASSERT_NE
// before they use it.
const RecordedText* text_of(const PaintRecord& record, const QString& text) {
    const RecordedText* found = record.find_text(text);
    EXPECT_NE(found, nullptr) << text.toStdString();
    return found;
}

// Columns are aligned to the right while a recorded text knows its left start, so the right edge
// is the start plus the advance in the font it was painted with.
double right_of(const RecordedText& text) { return text.baseline.x() + QFontMetrics(text.font).horizontalAdvance(text.text); }

TEST_F(ClassicTest, WithoutRowsTheRingedPanelAndTheWaitingText) {
    classic.set_size("normal");
    EXPECT_EQ(classic.size(), QSize(400, 56));
    const PaintRecord record = test::record_paint(classic);
    ASSERT_EQ(record.texts.size(), 1u) << "no header";
    EXPECT_EQ(record.texts[0].text, QStringLiteral("等待戰鬥…"));
    EXPECT_EQ(record.texts[0].pen, TEXT_DIM);
    // The middle of the text is its start plus half its advance. It must lie at half of the 400
    // pixel panel, with a little room for rounding.
    const double centre = record.texts[0].baseline.x() + QFontMetrics(record.texts[0].font).horizontalAdvance(record.texts[0].text) / 2.0;
    EXPECT_NEAR(centre, 200, 1.5);
    // The sample points come from the geometry: x = 2 lies within the 4 pixel ring at half the
    // height of 56, and (20, 8) lies just inside the ring, above the centred text.
    const QImage image = test::render_image(classic);
    EXPECT_TRUE(near(image.pixel(2, 28), GAME_GAP_COLOR, 3)) << "the dark ring";
    EXPECT_TRUE(near(image.pixel(20, 8), QColor(35, 36, 41, 185), 3)) << "the panel";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corner";
}

// Expected positions of one preset in widget pixels. The fields ending in right are right edges,
// as numbers are aligned to the right, and first_mid is the middle line of the first row: its top
// plus half a row, 34 + 18 = 52 in normal and 28 + 15 = 43 in mini.
struct Geometry {
    const char* size;
    double name_x;
    double rank_x;
    double dmg_right, ratio_right, dps_right;
    double bar_left, bar_w;
    double first_mid;
    double avatar_x;
    int avatar;
    int name_w;
    // A DPS that fits its column with room to spare; a wider one moves the
    // columns before it (the layout test).
    double dps;
    const char* dps_text;
};

TEST_F(ClassicTest, HeaderAndRowGeometryOfBothPresets) {
    const Geometry geometries[] = {
        {"normal", 76, 20, 242, 302, 382, 12, 376, 34 + 18, 40, 28, 94, 1234567.8, "1,234,568"},
        {"mini", 64, 18, 196, 252, 324, 10, 320, 28 + 15, 34, 22, 68, 123456.7, "123,457"},
    };
    for (const Geometry& g : geometries) {
        classic.set_size(g.size);
        // The first row has a share above 100 to reach the cap of the bar, the second an ordinary
        // one. Only the first name gets a codename below, which is why one avatar but two rings
        // are expected.
        C::set_rows(classic, {{test::YUNXIAO.name, 1234567.0, 150.0, g.dps}, {test::LYNN.name, 999.0, 37.5, 2.5}});
        C::name_to_codename(classic)[test::YUNXIAO.name] = "yunxiao";
        classic.resize(C::panel_w(classic), classic._calc_height(2));
        const PaintRecord record = test::record_paint(classic);
        // Baselines are worked out from the metrics of the fonts at run time, so the expectations
        // hold whichever fonts the machine substitutes.
        const QFontMetrics sm(FONT_NUM_SM.value());
        const QFontMetrics num(FONT_NUM.value());
        const QFontMetrics zh(FONT_ZH.value());
        // Steps up from the middle of the first row by half a row and half a header: 52 - 18 - 12
        // = 22 in normal, 43 - 15 - 10 = 18 in mini.
        const double hdr_mid = g.first_mid - (std::string(g.size) == "normal" ? 18 : 15) - (std::string(g.size) == "normal" ? 12 : 10);
        // To centre a line of text on a middle line, the baseline goes down by half of ascent
        // minus descent and is cut to a whole pixel. An ascent of 11 and a descent of 3 would put
        // it 4 below the middle.
        const int bl_hdr = static_cast<int>(hdr_mid + (sm.ascent() - sm.descent()) / 2.0);
        const RecordedText* name_header = text_of(record, QStringLiteral("名稱"));
        ASSERT_NE(name_header, nullptr);
        EXPECT_EQ(name_header->baseline, QPointF(g.name_x, bl_hdr)) << g.size;
        EXPECT_EQ(name_header->pen, TEXT_DIM);
        for (const auto& [label, right] : {std::pair{"傷害", g.dmg_right}, std::pair{"佔比", g.ratio_right},
                                           std::pair{"DPS", g.dps_right}}) {
            const RecordedText* header = text_of(record, QString::fromUtf8(label));
            ASSERT_NE(header, nullptr);
            EXPECT_NEAR(right_of(*header), right, 1.0) << g.size << label;
            EXPECT_EQ(header->baseline.y(), bl_hdr);
        }

        // One row mixes three fonts, each centred by its own metrics: the small one for rank and
        // share, the number font for damage, the Chinese one for the name. Their baselines may
        // therefore differ although they share a middle line.
        const int bl_sm = static_cast<int>(g.first_mid + (sm.ascent() - sm.descent()) / 2.0);
        const int bl_num = static_cast<int>(g.first_mid + (num.ascent() - num.descent()) / 2.0);
        const int bl_zh = static_cast<int>(g.first_mid + (zh.ascent() - zh.descent()) / 2.0);
        const RecordedText* rank = text_of(record, QStringLiteral("1"));
        ASSERT_NE(rank, nullptr);
        EXPECT_EQ(rank->baseline, QPointF(g.rank_x, bl_sm));
        const RecordedText* name = text_of(record, QStringLiteral("雲霄"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->baseline, QPointF(g.name_x, bl_zh));
        EXPECT_EQ(name->pen, TEXT_BRIGHT);
        const RecordedText* damage = text_of(record, QStringLiteral("1.23M"));
        ASSERT_NE(damage, nullptr);
        EXPECT_NEAR(right_of(*damage), g.dmg_right, 1.0);
        EXPECT_EQ(damage->baseline.y(), bl_num);
        const RecordedText* share = text_of(record, QStringLiteral("150.0%"));
        ASSERT_NE(share, nullptr);
        EXPECT_NEAR(right_of(*share), g.ratio_right, 1.0);
        EXPECT_EQ(share->baseline.y(), bl_sm);
        const RecordedText* dps = text_of(record, QString::fromUtf8(g.dps_text));
        ASSERT_NE(dps, nullptr);
        EXPECT_NEAR(right_of(*dps), g.dps_right, 1.0);
        EXPECT_EQ(dps->pen, ACCENT);
        EXPECT_NE(record.find_text(QStringLiteral("37.5%")), nullptr);
        EXPECT_NE(record.find_text(QStringLiteral("2")), nullptr) << "rank 2, and 2.5 per second shows as 2";
        EXPECT_NE(record.find_text(QStringLiteral("999")), nullptr);

        // The share bar of 100 % or more: exactly bar_w from bar_left, in
        // the character's colour at alpha 70.
        bool full_bar = false;
        // The bar is found by its colour, as shapes are recorded without names. Uncapped, a share
        // of 150 would give 1.5 x 376 = 564 pixels, wider than the whole normal panel.
        for (const auto& shape : record.shapes) {
            if (shape.brush.color() == QColor(91, 155, 240, 70)) {
                full_bar = true;
                EXPECT_NEAR(shape.bounds.left(), g.bar_left, 1e-9);
                EXPECT_NEAR(shape.bounds.width(), g.bar_w, 1e-9);
            }
        }
        EXPECT_TRUE(full_bar) << g.size;
        // Yunxiao's avatar, clipped round; Lynn has the ring alone.
        int avatars = 0;
        for (const auto& pixmap : record.pixmaps) {
            if (pixmap.size == QSize(g.avatar, g.avatar)) {
                ++avatars;
                // The top of the avatar is cut to a whole pixel: 52 - 14 = 38 in normal and 43 -
                // 11 = 32 in mini.
                EXPECT_EQ(pixmap.target.topLeft(), QPointF(g.avatar_x, static_cast<int>(g.first_mid - g.avatar / 2.0)));
            }
        }
        EXPECT_EQ(avatars, 1) << g.size;
        int rings = 0;
        for (const auto& shape : record.shapes) {
            if (shape.pen.widthF() == 1.5 && shape.bounds.width() == g.avatar) ++rings;
        }
        EXPECT_EQ(rings, 2) << g.size;
    }
}

TEST_F(ClassicTest, SmallOrNegativeSharesDrawNoBarAndLongNamesAreElided) {
    for (const char* size : {"normal", "mini"}) {
        classic.set_size(size);
        const std::string long_name = "An extraordinarily long character name";
        // A share of 0.2 gives 0.002 x 376 = 0.75 pixels in normal and 0.64 in mini, both below
        // the 1 pixel limit. A share of -4 would give a negative width.
        C::set_rows(classic, {{long_name, 10.0, 0.2, 1.0}, {test::LYNN.name, 5.0, -4.0, 1.0}});
        classic.resize(C::panel_w(classic), classic._calc_height(2));
        const PaintRecord record = test::record_paint(classic);
        for (const auto& shape : record.shapes) {
            // Alpha 70 marks a share bar whatever the character's colour, so the check also covers
            // the long name, which belongs to no known character.
            EXPECT_NE(shape.brush.color().alpha(), 70) << "no bar of 1 px or less";
        }
        const int name_w = std::string(size) == "normal" ? 94 : 68;
        bool elided = false;
        for (const RecordedText& text : record.texts) {
            if (text.text.startsWith(QStringLiteral("An ")) && text.text.endsWith(QStringLiteral("…"))) {
                elided = true;
                EXPECT_LE(QFontMetrics(text.font).horizontalAdvance(text.text), name_w) << size;
            }
        }
        EXPECT_TRUE(elided) << size;
    }
}

// Takes the worst channel of the worst pixel, not an average, so that a single wrong pixel is
// enough to fail. Both pictures must have the same size, as the loops follow the first one.
int largest_difference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// Both ways of drawing go through here with the same format, background and render hints, so a
// difference between two results can come from the drawing alone.
QImage painted(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter);
    painter.end();
    return image;
}

// The panel and the round avatars come from pictures made once on a raster
// device without a transform; drawn directly they give the same pixels.
TEST_F(ClassicTest, PicturesMatchTheDirectPaint) {
    C::name_to_codename(classic)[test::YUNXIAO.name] = "yunxiao";
    for (const char* size : {"normal", "mini"}) {
        classic.set_size(size);
        classic.resize(C::panel_w(classic), classic._calc_height(3));
        // The inner area leaves out the 4 pixel ring: with three rows in normal, r is 399 x 151
        // from (0.5, 0.5) and inner is 391 x 143 from (4.5, 4.5).
        const QRectF r(0.5, 0.5, classic.width() - 1, classic.height() - 1);
        const QRectF inner = r.adjusted(4, 4, -4, -4);
        const QImage direct = painted(classic.size(), [&](QPainter& p) { C::draw_panel(classic, p, r, inner); });
        const QImage picture =
            painted(classic.size(), [&](QPainter& p) { p.drawImage(QPointF(0, 0), C::panel_picture(classic, p)); });
        EXPECT_LE(largest_difference(direct, picture), 2) << size;

        // Over the panel, as in a paint; a translated painter draws directly.
        for (const std::string name : {test::YUNXIAO.name, test::LYNN.name}) {
            const QImage badge_direct = painted(classic.size(), [&](QPainter& p) {
                C::draw_panel(classic, p, r, inner);
                // The shift of 1 forces the direct way, and x = 39 makes up for it, so the badge
                // lands at 40 like the one from the picture. The panel is drawn before the shift
                // and stays in place.
                p.translate(1, 0);
                C::draw_badge(classic, p, name, 39, 38);
            });
            // Counted after the direct drawing, so the increase checked below belongs to the two
            // passes. The first pass makes the picture, the second must reuse it, and both must
            // look right.
            const size_t pictures = C::badge_pictures(classic);
            for (int pass = 0; pass < 2; ++pass) {
                const QImage badge_picture = painted(classic.size(), [&](QPainter& p) {
                    C::draw_panel(classic, p, r, inner);
                    C::draw_badge(classic, p, name, 40, 38);
                });
                EXPECT_LE(largest_difference(badge_direct, badge_picture), 2) << size << " " << name << " " << pass;
            }
            EXPECT_EQ(C::badge_pictures(classic), pictures + 1) << "made once";
        }
        // A position between pixels is drawn directly.
        const size_t pictures = C::badge_pictures(classic);
        // A name not drawn before in this size is used on purpose: it has no picture yet, so going
        // through the cache would raise the count.
        painted(classic.size(), [&](QPainter& p) { C::draw_badge(classic, p, test::KENMEI.name, 40.5, 38); });
        EXPECT_EQ(C::badge_pictures(classic), pictures);
    }
}

TEST_F(ClassicTest, PaintedTextsFollowTheLocaleTheTitleDoesNot) {
    C::set_rows(classic, {{test::YUNXIAO.name, 10.0, 100.0, 1.0}});
    // The locale changes after the rows were set, and nothing is set again before the paint, so
    // the labels and the character's name must be looked up while painting.
    set_locale("en");
    const PaintRecord english = test::record_paint(classic);
    for (const char* label : {"Name", "Damage", "Ratio", "DPS", "Yunxiao"}) {
        EXPECT_NE(english.find_text(QString::fromUtf8(label)), nullptr) << label;
    }
    C::set_rows(classic, {});
    const PaintRecord waiting = test::record_paint(classic);
    EXPECT_NE(waiting.find_text(QStringLiteral("Waiting for combat…")), nullptr);
    EXPECT_EQ(classic.windowTitle(), QStringLiteral("Vyx DPS"));
    // The locale is shared by the whole process and other tests here expect Chinese texts, so it
    // has to be put back. The checks above are non-fatal, so this line is reached even when one
    // fails.
    set_locale("zh_TW");
}

}  // namespace
}  // namespace vyx
