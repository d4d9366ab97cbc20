// The card overlay's construction: members, pictures, digit and text fonts,
// window flags and bridge subscriptions; the avatar loader.
#include "gui_qt/overlays/vyx_overlay.h"

#include "engine/settings/i18n.h"
#include "gui_qt/theme/display_tables.h"
#include "gui_qt/theme/theme.h"
#include "gui_qt/theme/window_effects.h"

#include <QCloseEvent>
#include <QMenu>
#include <QShowEvent>
#include <QWindow>

#include <system_error>

namespace vyx {

namespace {

// Every picture of the card is scaled with this transformation.
constexpr Qt::TransformationMode _SMOOTH = Qt::SmoothTransformation;
constexpr Qt::AspectRatioMode _IGNORE = Qt::IgnoreAspectRatio;

// The error_code overload answers false instead of throwing when the lookup fails, so an
// unreachable path counts as an absent file.
bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

QPixmap load_picture(const std::filesystem::path& path) { return QPixmap(to_qstring(path)); }

// The aspect ratio is ignored, so a picture that is not square gets stretched; in return the paint
// can rely on exactly side x side pixels.
QPixmap square(const QPixmap& picture, int side) {
    // A null picture scales to a null picture.
    if (picture.isNull()) return picture;
    return picture.scaled(side, side, _IGNORE, _SMOOTH);
}

std::filesystem::path digit_folder(const char* name) { return ASSETS_DIR() / "fonts" / "numbers" / name; }

}  // namespace

std::filesystem::path VyxOverlay::CHAR_DIR() { return ASSETS_DIR() / "char"; }

// With start 0 and end 0.15, a blend of 0.075 gives 0.5. Equal bounds never divide by zero, since
// one of the two tests has returned by then.
double _stage(double blend, double start, double end) {
    if (blend <= start) return 0.0;
    if (blend >= end) return 1.0;
    return (blend - start) / (end - start);
}

// Fast at first, slow at the end: 0.5 gives 0.75. Past 1 the curve falls again (1.5 also gives
// 0.75), so t has to stay within 0 to 1; _paint_card passes only results of _stage.
double _ease_out(double t) { return 1.0 - (1.0 - t) * (1.0 - t); }

VyxOverlay::VyxOverlay(VyxCore& core, VyxBridge& bridge) : VyxOverlay(overlay_core_access(core), nullptr, bridge) {}

VyxOverlay::VyxOverlay(OverlayCore& core, VyxBridge& bridge) : VyxOverlay(nullptr, &core, bridge) {}

// The public constructors set exactly one of owned and external. _core reads _owned_core rather
// than the moved-from parameter, which works because the header declares _owned_core before _core.
VyxOverlay::VyxOverlay(std::unique_ptr<OverlayCore> owned, OverlayCore* external, VyxBridge& bridge)
    : QWidget(nullptr),
      _owned_core(std::move(owned)),
      _core(external != nullptr ? external : _owned_core.get()),
      _bridge(bridge),
      _sp_main(digit_folder("grop1"), 30),
      _sp_wait(digit_folder("grop2"), 20),
      _font_stats(QStringLiteral("JetBrains Mono"), 13, QFont::Bold),
      _font_label(QStringLiteral("JetBrains Mono"), 11, QFont::Normal),
      _font_ratio(QStringLiteral("JetBrains Mono"), 11, QFont::Normal) {
    // The first timeout comes from the event loop, after construction.
    connect(&_anim_timer, &QTimer::timeout, this, &VyxOverlay::_tick);
    _anim_timer.start(_TICK_MS);
    _load_pictures();

    setObjectName(QStringLiteral("VyxOverlay"));
    setWindowTitle(QString::fromStdString(t("ovl_title")));
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(_idle_size, _idle_size);
    // A hidden widget gets its resize event only when it is shown, so the third row's first texts
    // are chosen here directly.
    _fit_value_texts();

    // The callbacks capture this, so each token is kept for the destructor. They are registered
    // last, when pictures, fonts and texts are ready for them.
    _bridge_tokens.push_back(_bridge.on_hit([this](const HitRecord& hit, double elapsed) { _on_hit(hit, elapsed); }));
    _bridge_tokens.push_back(_bridge.on_update([this] { _on_update(); }));
    _bridge_tokens.push_back(_bridge.on_reset([this] { _on_reset(); }));
    _bridge_tokens.push_back(
        _bridge.on_session_event([this](const SessionTransition& transition) { _on_session_event(transition); }));
}

// Runs before the members are destroyed, so no callback can reach a half-destroyed overlay through
// its captured pointer.
VyxOverlay::~VyxOverlay() {
    for (const VyxBridge::Token& token : _bridge_tokens) _bridge.off(token);
}

void VyxOverlay::_load_pictures() {
    const std::filesystem::path assets = ASSETS_DIR();
    // These two keep their file size, because the badge's side follows the window during a
    // transition; _idle_image scales them on demand.
    _idle_particles = load_picture(assets / "UI_icon_noitems.png");
    _idle_circle = load_picture(assets / "UI_YH_Common_Title_Bkg_01.png");
    // The placeholder, the switch badge and the halo are absent when their
    // file is; the ring and the icons stay empty pictures.
    if (const QPixmap unknown = load_picture(CHAR_DIR() / "unknown.png"); !unknown.isNull()) {
        _avatar_unknown = square(unknown, AVATAR_SIZE);
    }
    if (const QPixmap badge = load_picture(CHAR_DIR() / "switch.png"); !badge.isNull()) {
        // Only the height is fixed; the width follows the picture's proportions, so the paint
        // centres the badge by its real width.
        _switch_pix = badge.scaledToHeight(AVATAR_SIZE, _SMOOTH);
    }
    if (const QPixmap head = load_picture(CHAR_DIR() / "head.png"); !head.isNull()) {
        // At 110 px the halo shows 10 px beyond the avatar on each side; the ring below, at 120
        // px, reaches 15 px out.
        _avatar_head = square(head, AVATAR_SIZE + 20);
    }
    _avatar_ring = square(load_picture(assets / "YH_UI_juexingdi_Iteration_08.png"), AVATAR_SIZE + 30);
    const QPixmap dmg = load_picture(assets / "dmg1.png");
    const QPixmap hit = load_picture(assets / "hit1.png");
    const QPixmap dps = load_picture(assets / "dps1.png");
    const QPixmap hps = load_picture(assets / "hps1.png");
    const QPixmap ect = load_picture(assets / "ect1.png");
    _icon_dmg = square(dmg, ICON_SIZE);
    // Scaled from the file's picture, not from the 33 px icon, to avoid resampling twice. The side
    // must equal _MINI_IC, which the party rows use to centre it.
    _icon_dmg_mini = square(dmg, 28);
    _icon_hit = square(hit, ICON_SIZE);
    _icon_dps = square(dps, ICON_SIZE);
    _icon_hps = square(hps, ICON_SIZE);
    _icon_ect = square(ect, ICON_SIZE);
}

std::optional<QPixmap> VyxOverlay::_load_avatar(const std::string& codename) {
    if (const auto cached = _avatar_cache.find(codename); cached != _avatar_cache.end()) return cached->second;
    std::optional<QPixmap> avatar;
    const NameTable& avatars = CHAR_AVATARS();
    // An unknown codename, an empty file name, a missing file and an unreadable picture all end as
    // nullopt. Without the test for an empty name the path would be the folder itself.
    if (const auto entry = avatars.find(codename); entry != avatars.end() && !entry->second.empty()) {
        const std::filesystem::path path = CHAR_DIR() / entry->second;
        if (file_exists(path)) {
            const QPixmap picture = load_picture(path);
            if (!picture.isNull()) avatar = square(picture, AVATAR_SIZE);
        }
    }
    // Both the hit handler and the paint come through here, so a miss must be as cheap as a find.
    // A file added later is not noticed while this overlay lives.
    _avatar_cache[codename] = avatar;
    return avatar;
}

void VyxOverlay::set_context_menu(QMenu* menu) { _context_menu = menu; }

void VyxOverlay::shutdown() {
    _shutting_down = true;
    _anim_timer.stop();
}

void VyxOverlay::closeEvent(QCloseEvent* event) {
    shutdown();
    event->accept();
}

void VyxOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A native window made anew (after a close, or by a flag change) starts
    // without the input transparency; put the wanted state back.
    const QWindow* window = windowHandle();
    // The handle is null until a native window exists. Comparing first leaves an ordinary show
    // alone; on a mismatch _click_through holds the wanted state and only the native window is
    // brought in line.
    if (window != nullptr && window->flags().testFlag(Qt::WindowTransparentForInput) != _click_through) {
        set_click_through(this, _click_through);
    }
}

void VyxOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window grows and shrinks at every tick of a transition.
    _fit_value_texts();
}

}  // namespace vyx
