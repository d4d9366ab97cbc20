#pragma once
// vyx-gallery: renders named widgets, built with fixture data, into PNG
// files with their alpha kept, so what a person sees can be reviewed without
// a game. Each subsystem adds its widgets through an add_*_entries function
// listed in entries().
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyx::gallery {

// An entry whose name ends in "_en" is made and drawn in English; the
// locale in use before comes back afterwards.
struct Entry {
    std::string name;         // the file name without ".png"
    std::string description;  // one line for the listing
    std::function<std::unique_ptr<QWidget>()> make;
};

// Every entry, in listing order.
std::vector<Entry> entries();
void add_theme_entries(std::vector<Entry>& list);
void add_panels_entries(std::vector<Entry>& list);
void add_main_window_entries(std::vector<Entry>& list);
void add_header_entries(std::vector<Entry>& list);
void add_cultivation_entries(std::vector<Entry>& list);
void add_menu_entries(std::vector<Entry>& list);
void add_online_entries(std::vector<Entry>& list);
void add_reports_entries(std::vector<Entry>& list);
void add_compare_entries(std::vector<Entry>& list);
void add_dashboard_entries(std::vector<Entry>& list);
void add_gacha_entries(std::vector<Entry>& list);
void add_overlays_entries(std::vector<Entry>& list);

// Sets up the application as start-up does: the global style sheet, the
// locale and the fonts. Needs the QApplication.
void prepare_application();

// The widget laid out and drawn into a transparent image of its size (at
// the screen's pixel ratio); what it leaves unpainted stays transparent.
QImage render(QWidget& widget);

// arguments: OUT_DIR [NAME...] (without the program name). With no names
// (or no arguments) lists the known names on stdout. Writes OUT_DIR/NAME.png
// for each name. Returns 0, 1 when a file could not be written, 2 for bad
// arguments or an unknown name (the known ones are still written).
int run(const QStringList& arguments);

}  // namespace vyx::gallery
