#pragma once
// Helpers for the views' GUI tests: the application's dark style and
// stylesheet, waiting for real frames, walking a widget tree, and saving what
// a widget draws as a PNG for a person to look at.

#include "Plivar/Views/ApplicationStylesheet.hpp"
#include "Plivar/Views/PageColorScheme.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace plivar::view_test {

// GTK, gtkmm's wrappers, libadwaita's dark style, pages on the desktop's
// colour scheme and the application stylesheet, as the application sets them
// up at start-up. False without a display.
inline bool initDarkGtk()
{
    // A second call after a failed first one may report success without a
    // display to show anything on.
    if (!gtk_init_check() || !gdk_display_get_default())
        return false;
    Gtk::init_gtkmm_internals();
    adw_init();
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
    followDesktopColorSchemeInPages();
    installApplicationStylesheet();
    return true;
}

// Runs the default main context until `done` holds; false when it does not
// within `limit` (a hang guard, not a timing check).
inline bool iterateFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// iterateFor with a generous bound for a widget's own work.
inline bool iterateUntil(const std::function<bool()>& done)
{
    return iterateFor(done, std::chrono::seconds(60));
}

// Waits until `widget` has been through `frames` frame-clock ticks, so
// layout and painting have caught up with the last change.
inline bool waitForFrames(Gtk::Widget& widget, int frames = 3)
{
    int ticks = 0;
    const auto id = widget.add_tick_callback([&ticks](const Glib::RefPtr<Gdk::FrameClock>&) {
        ++ticks;
        return true;
    });
    widget.queue_draw();
    const bool reached = iterateUntil([&] { return ticks >= frames; });
    widget.remove_tick_callback(id);
    return reached;
}

// Presents `window` and waits until it is mapped and has painted.
inline bool presentAndSettle(Gtk::Window& window)
{
    window.present();
    return iterateUntil([&] { return window.get_mapped() && window.get_width() > 0; }) && waitForFrames(window);
}

// Where a test saves a picture for a person to look at:
// <build directory>/test-screenshots/<name>.png. Tests write nothing outside
// the build directory and their own temporary directories.
inline std::string screenshotPath(const std::string& name)
{
    const std::string folder = PLIVAR_TEST_SCREENSHOT_DIR;
    g_mkdir_with_parents(folder.c_str(), 0755);
    return folder + "/" + name + ".png";
}

// Renders `widget` as it is drawn now and saves it to `path`.
inline bool savePng(Gtk::Widget& widget, const std::string& path)
{
    GtkWidget* gtkWidget = widget.gobj();
    GdkPaintable* paintable = gtk_widget_paintable_new(gtkWidget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, widget.get_width(), widget.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(gtkWidget));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
        saved = gdk_texture_save_to_png(texture, path.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

// What `widget` draws now, alone on a clear surface: rows of B8G8R8A8,
// premultiplied (as downloaded on little-endian machines).
struct DrawnPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    const std::uint8_t* at(int x, int y) const { return &bytes[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

inline DrawnPixels drawPixels(Gtk::Widget& widget)
{
    DrawnPixels drawn;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, widget.get_width(), widget.get_height());
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
        drawn.width = gdk_texture_get_width(texture);
        drawn.height = gdk_texture_get_height(texture);
        drawn.bytes.resize(static_cast<std::size_t>(drawn.width) * drawn.height * 4);
        gdk_texture_download(texture, drawn.bytes.data(), static_cast<std::size_t>(drawn.width) * 4);
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return drawn;
}

// Every descendant of `root` (depth first, `root` included) of type W.
template <class W>
std::vector<W*> descendants(Gtk::Widget& root)
{
    std::vector<W*> found;
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        if (auto* match = dynamic_cast<W*>(&widget))
            found.push_back(match);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            visit(*child);
    };
    visit(root);
    return found;
}

// The first descendant of `root` (depth first, `root` included) whose name,
// the accessibility identifier of this application's controls, is `name`.
inline Gtk::Widget* named(Gtk::Widget& root, const std::string& name)
{
    for (auto* widget : descendants<Gtk::Widget>(root)) {
        if (widget->get_name().raw() == name)
            return widget;
    }
    return nullptr;
}

// The texts of the labels that are on screen now (mapped), in tree order.
inline std::vector<std::string> shownLabelTexts(Gtk::Widget& root)
{
    std::vector<std::string> texts;
    for (auto* label : descendants<Gtk::Label>(root)) {
        if (label->get_mapped())
            texts.push_back(label->get_text());
    }
    return texts;
}

// The shown buttons' labels, in tree order.
inline std::vector<std::string> shownButtonLabels(Gtk::Widget& root)
{
    std::vector<std::string> labels;
    for (auto* button : descendants<Gtk::Button>(root)) {
        if (button->get_mapped())
            labels.push_back(button->get_label());
    }
    return labels;
}

inline Gtk::Button* shownButton(Gtk::Widget& root, const std::string& label)
{
    for (auto* button : descendants<Gtk::Button>(root)) {
        if (button->get_mapped() && std::string(button->get_label()) == label)
            return button;
    }
    return nullptr;
}

// What a finished press of `button` does: emits "clicked" once.
inline void click(Gtk::Button& button)
{
    g_signal_emit_by_name(button.gobj(), "clicked");
}

// `widget`'s bounds in `ancestor`'s coordinates.
inline Gdk::Rectangle boundsIn(Gtk::Widget& widget, Gtk::Widget& ancestor)
{
    double x = 0, y = 0;
    widget.translate_coordinates(ancestor, 0, 0, x, y);
    return Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), widget.get_width(), widget.get_height());
}

} // namespace plivar::view_test
