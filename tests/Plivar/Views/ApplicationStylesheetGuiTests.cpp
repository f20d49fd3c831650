// The application stylesheet as the running application gets it: compiled
// into the executable, up to date with style.css, free of rules GTK drops,
// and reaching views built without the application object.
#include "Plivar/Views/ApplicationStylesheet.hpp"

#include "Plivar/Views/WindowNoticeBar.hpp"
#include "ViewTestSupport.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace plivar {
namespace {

using namespace view_test;
using Tone = PreviewNoticePresentation::Tone;

class ApplicationStylesheetGuiTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb"; }

    void TearDown() override
    {
        if (window)
            gtk_window_destroy(window->gobj());
        iterateUntil([] { return !g_main_context_pending(nullptr); });
    }

    // Shows `content` in a window and waits until it has been styled and drawn.
    void show(Gtk::Widget& content)
    {
        window = new Gtk::Window();
        window->set_default_size(480, 320);
        window->set_child(content);
        ASSERT_TRUE(presentAndSettle(*window));
    }

    // Saves the window as drawn now, for a person to look at.
    void save(const std::string& name) { savePng(*window, screenshotPath(name)); }

    Gtk::Window* window = nullptr;
};

Gdk::RGBA colorOf(Gtk::Widget& widget)
{
    return widget.get_style_context()->get_color();
}

std::string describe(const Gdk::RGBA& color)
{
    return color.to_string();
}

TEST_F(ApplicationStylesheetGuiTest, CompiledStylesheetIsTheSourceFileAndParsesCleanly)
{
    GError* error = nullptr;
    GBytes* compiled = g_resources_lookup_data(std::string(applicationStylesheetResource).c_str(),
                                               G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    ASSERT_NE(compiled, nullptr) << error->message;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(compiled, &size));
    const std::string resource(data, size);
    g_bytes_unref(compiled);

    // A stale resource means the build missed an edit of style.css.
    std::ifstream in(std::string(PLIVAR_SOURCE_DIR) + "/src/Plivar/Views/style.css", std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    EXPECT_EQ(resource, source.str());

    // GTK skips a declaration or rule it cannot parse and says so only here.
    auto provider = Gtk::CssProvider::create();
    std::vector<std::string> problems;
    provider->signal_parsing_error().connect(
        [&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& problem) {
            problems.push_back(section->to_string() + ": " + problem.what());
        });
    provider->load_from_resource(std::string(applicationStylesheetResource));
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
}

TEST_F(ApplicationStylesheetGuiTest, NoticeToneColoursReachTheIconOnly)
{
    // The theme's own tone colours, as its "success" and "accent" classes apply them.
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* success = Gtk::make_managed<Gtk::Label>("success");
    success->add_css_class("success");
    auto* accent = Gtk::make_managed<Gtk::Label>("accent");
    accent->add_css_class("accent");
    auto* plain = Gtk::make_managed<Gtk::Label>("plain");
    box->append(*success);
    box->append(*accent);
    box->append(*plain);

    std::vector<WindowNoticeBar*> bars;
    for (const Tone tone : { Tone::success, Tone::info, Tone::warning }) {
        auto* bar = Gtk::make_managed<WindowNoticeBar>(
            PreviewNoticePresentation::NoticeBarContent {
                .title = "Title", .message = "Message", .iconName = "dialog-information-symbolic", .tone = tone },
            nullptr, nullptr);
        bars.push_back(bar);
        box->append(*bar);
    }
    show(*box);

    auto iconOf = [](WindowNoticeBar& bar) -> Gtk::Widget& {
        for (auto* image : descendants<Gtk::Image>(bar)) {
            if (image->has_css_class("plivar-notice-icon"))
                return *image;
        }
        ADD_FAILURE() << "a notice bar without its icon";
        return bar;
    };
    EXPECT_EQ(colorOf(iconOf(*bars[0])), colorOf(*success)) << describe(colorOf(iconOf(*bars[0])));
    EXPECT_EQ(colorOf(iconOf(*bars[1])), colorOf(*accent)) << describe(colorOf(iconOf(*bars[1])));
    EXPECT_EQ(colorOf(iconOf(*bars[2])), Gdk::RGBA("#ff9500")) << describe(colorOf(iconOf(*bars[2])));
    // The title beside the icon keeps the window's text colour, in every tone.
    for (auto* bar : bars) {
        for (auto* label : descendants<Gtk::Label>(*bar)) {
            if (label->has_css_class("plivar-notice-title")) {
                EXPECT_EQ(colorOf(*label), colorOf(*plain)) << describe(colorOf(*label));
            }
        }
    }
}

// What a widget draws, with the luminance of its opaque pixels.
struct Drawn : DrawnPixels {
    int alpha(int x, int y) const { return at(x, y)[3]; }
    // Relative luminance (sRGB), of an opaque pixel.
    double luminance(int x, int y) const
    {
        const auto linear = [](std::uint8_t channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        const auto* p = at(x, y);
        return 0.2126 * linear(p[2]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[0]);
    }
};

Drawn draw(Gtk::Widget& widget)
{
    return Drawn {drawPixels(widget)};
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The strongest contrast to `background` that any pixel of `area` shows:
// the text's own colour, where a glyph's stem covers whole pixels.
double textContrast(const Drawn& drawn, const Gdk::Rectangle& area, double background)
{
    double best = 1;
    for (int y = std::max(0, area.get_y()); y < std::min(drawn.height, area.get_y() + area.get_height()); ++y) {
        for (int x = std::max(0, area.get_x()); x < std::min(drawn.width, area.get_x() + area.get_width()); ++x)
            best = std::max(best, contrast(drawn.luminance(x, y), background));
    }
    return best;
}

TEST_F(ApplicationStylesheetGuiTest, NoticeBarsAreOpaqueAndReadableInBothStyles)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->set_margin(12);
    std::vector<WindowNoticeBar*> bars;
    for (const Tone tone : {Tone::success, Tone::info, Tone::warning}) {
        auto* bar = Gtk::make_managed<WindowNoticeBar>(
            PreviewNoticePresentation::NoticeBarContent {.title = "Project Folder Missing",
                                                         .message = "The project folder was moved or deleted.",
                                                         .iconName = "dialog-warning-symbolic",
                                                         .tone = tone},
            nullptr, [] {});
        bars.push_back(bar);
        box->append(*bar);
    }
    show(*box);

    auto* styles = adw_style_manager_get_default();
    for (const auto scheme : {ADW_COLOR_SCHEME_FORCE_DARK, ADW_COLOR_SCHEME_FORCE_LIGHT}) {
        SCOPED_TRACE(scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "dark" : "light");
        adw_style_manager_set_color_scheme(styles, scheme);
        ASSERT_TRUE(waitForFrames(*window));
        for (auto* bar : bars) {
            const Drawn drawn = draw(*bar);
            ASSERT_GT(drawn.width, 100);
            // Inside the padding, clear of the rounded corners and the
            // border: nothing of what lies behind the bar shows through.
            const int x = drawn.width / 2;
            const int y = 5;
            EXPECT_EQ(drawn.alpha(x, y), 255);
            const double background = drawn.luminance(x, y);
            for (auto* label : descendants<Gtk::Label>(*bar)) {
                SCOPED_TRACE(label->get_text());
                EXPECT_GE(textContrast(drawn, boundsIn(*label, *bar), background), 4.5);
            }
        }
        save(scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "plivar-notice-bars-dark" : "plivar-notice-bars-light");
    }
    adw_style_manager_set_color_scheme(styles, ADW_COLOR_SCHEME_FORCE_DARK);
}

} // namespace
} // namespace plivar
