// Proves the GUI test tier: a real GTK window, realised on a private X
// display, renders pixels we can read back.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

class ColourArea : public Gtk::DrawingArea {
public:
    ColourArea(double r, double g, double b)
    {
        // The lambda copies the three channels, so later draws don't depend on the constructor's
        // arguments still being alive.
        set_draw_func([r, g, b](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
            cr->set_source_rgb(r, g, b);
            cr->paint();
        });
        set_hexpand(true);
        set_vexpand(true);
    }
};

// Runs the default main context until done() holds. The limit counts dispatches, not time, because
// each pass blocks until a source is ready. The final done() call lets a condition met in the last
// pass count.
bool iterateUntil(const std::function<bool()>& done, int maxIterations = 2000)
{
    auto* context = g_main_context_default();
    for (int i = 0; i < maxIterations && !done(); ++i)
        g_main_context_iteration(context, TRUE);
    return done();
}

} // namespace

TEST(GuiTier, PanedWindowRendersBothPanes)
{
    ASSERT_TRUE(gtk_init_check()) << "no display; run under scripts/with-xvfb";
    Gtk::init_gtkmm_internals();

    auto* window = new Gtk::Window();
    window->set_default_size(400, 200);
    Gtk::Paned paned(Gtk::Orientation::HORIZONTAL);
    ColourArea left(1, 0, 0);
    ColourArea right(0, 0, 1);
    paned.set_start_child(left);
    paned.set_end_child(right);
    paned.set_position(200);
    window->set_child(paned);
    window->present();

    // Mapping alone isn't enough: until layout has given both panes a width there is nothing of
    // theirs to sample.
    ASSERT_TRUE(iterateUntil([&] { return window->get_mapped() && left.get_width() > 0 && right.get_width() > 0; }));

    auto paintable = gtk_widget_paintable_new(GTK_WIDGET(window->gobj()));
    const int width = window->get_width();
    const int height = window->get_height();
    auto* snapshot = gtk_snapshot_new();
    // The widget's content is recorded as a render node, and the window's own renderer then turns
    // that node into a texture whose pixels can be read.
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window->gobj()));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);

    const int textureWidth = gdk_texture_get_width(texture);
    const int textureHeight = gdk_texture_get_height(texture);
    // Four bytes a pixel and no row padding, matching the stride passed to the download.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(textureWidth) * textureHeight * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<std::size_t>(textureWidth) * 4);

    auto pixelAt = [&](int x, int y) {
        const auto* p = &pixels[(static_cast<std::size_t>(y) * textureWidth + x) * 4];
        // Downloaded as premultiplied B8G8R8A8 on little-endian machines.
        return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]);
    };
    // In a 400 pixel wide texture the samples fall at x = 50 and x = 350, well clear of the
    // divider near 200.
    const int y = textureHeight / 2;
    EXPECT_EQ(pixelAt(textureWidth / 8, y), 0xFF0000u);
    EXPECT_EQ(pixelAt(textureWidth - textureWidth / 8, y), 0x0000FFu);

    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    // The window goes first, while the paned and both areas on the stack still exist.
    window->destroy();
    delete window;
}
