// The application stylesheet as the running application gets it: compiled
// into the executable, up to date with style.css, free of rules GTK drops,
// and reaching views built without the application object.
#include "Plivar/Views/ApplicationStylesheet.hpp"

#include "Plivar/Views/WindowNoticeBar.hpp"
#include "ViewTestSupport.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

} // namespace
} // namespace plivar
