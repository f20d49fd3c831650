// The capability notice in its three tones, dark and light: layout, wrapping,
// the icon at the trailing edge, and a screenshot to look at.
#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "ViewTestSupport.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace plivar {
namespace {

using view_test::boundsIn;
using view_test::descendants;

// What `widget` draws now, as 0xRRGGBB per pixel (alpha dropped).
struct Pixels : view_test::DrawnPixels {
    std::uint32_t at(int x, int y) const
    {
        const auto* p = DrawnPixels::at(x, y);
        return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]);
    }
};

Pixels render(Gtk::Widget& widget)
{
    return Pixels {view_test::drawPixels(widget)};
}

const std::string kLongDetail
    = "This value comes from the shared card template, which every item of the list renders. Change it in the "
      "component definition, or switch the edit scope to change this instance only.";

class EditorCapabilityNoticeGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view_test::initDarkGtk()) << "no display; run under scripts/with-xvfb";
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(300, -1);
        column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
        column->set_margin(12);
        window->set_child(*column);
    }
    void TearDown() override
    {
        if (window)
            window->destroy();
    }

    EditorCapabilityNotice& add(EditorCapabilityMessage message)
    {
        auto* notice = Gtk::make_managed<EditorCapabilityNotice>(std::move(message));
        column->append(*notice);
        return *notice;
    }

    static std::vector<Gtk::Label*> labels(EditorCapabilityNotice& notice)
    {
        return descendants<Gtk::Label>(notice);
    }

    std::unique_ptr<Gtk::Window> window;
    Gtk::Box* column = nullptr;
};

TEST_F(EditorCapabilityNoticeGuiTest, RendersTheThreeTones)
{
    auto& linked = add({"Linked to a design token", "Background uses brand-500. Edit the token to change every use.",
                        EditorCapabilityTone::linked});
    auto& readOnly = add({"Read-only here", kLongDetail, EditorCapabilityTone::readOnly});
    auto& unsupported = add({"Unsupported colour", std::nullopt, EditorCapabilityTone::unsupported});
    auto& emptyDetail = add({"Unsupported colour", "", EditorCapabilityTone::unsupported});
    ASSERT_TRUE(view_test::presentAndSettle(*window));

    // One CSS class per tone; the symbol follows the tone.
    const std::pair<EditorCapabilityNotice*, const char*> toneClasses[]{
        {&linked, "linked"}, {&readOnly, "read-only"}, {&unsupported, "unsupported"}};
    auto theme = Gtk::IconTheme::get_for_display(window->get_display());
    for (auto [notice, cssClass] : toneClasses) {
        EXPECT_TRUE(notice->has_css_class("plivar-capability-notice"));
        EXPECT_TRUE(notice->has_css_class(cssClass));
        auto images = descendants<Gtk::Image>(*notice);
        ASSERT_EQ(images.size(), 1u);
        const auto iconName = std::string(*symbolicIconName(symbolName(notice->message().tone)));
        EXPECT_EQ(std::string(images.front()->get_icon_name()), iconName);
        EXPECT_TRUE(theme->has_icon(iconName)) << iconName << " is missing from the icon theme";

        // The icon sits at the trailing edge of the box's content (widths and
        // coordinates are those of the content box, inside padding and border).
        const auto icon = boundsIn(*images.front(), *notice);
        EXPECT_NEAR(icon.get_x() + icon.get_width(), notice->get_width(), 1) << cssClass;
    }

    // Title and detail; an empty detail shows the title row alone, like none.
    EXPECT_EQ(labels(linked).size(), 2u);
    EXPECT_EQ(labels(unsupported).size(), 1u);
    EXPECT_EQ(labels(emptyDetail).size(), 1u);
    EXPECT_EQ(unsupported.get_height(), emptyDetail.get_height());

    // The long detail wraps and the box grows with it.
    auto* detail = labels(readOnly).back();
    EXPECT_EQ(std::string(detail->get_text()), kLongDetail);
    const int oneLine = labels(linked).front()->get_height();
    EXPECT_GT(detail->get_height(), 3 * oneLine);
    EXPECT_GT(readOnly.get_height(), linked.get_height());
    EXPECT_LE(detail->get_width(), readOnly.get_width());

    // Each tone's tint is drawn: the fill inside the box (in its top padding,
    // above the content box) differs from the window around it (in the
    // column's margin, left of border and padding) and from the other fills.
    const Pixels pixels = render(*window);
    ASSERT_EQ(pixels.width, window->get_width());
    std::set<std::uint32_t> fills;
    for (auto [notice, cssClass] : toneClasses) {
        const auto box = boundsIn(*notice, *window);
        const std::uint32_t fill = pixels.at(box.get_x() + box.get_width() / 2, box.get_y() - 4);
        const std::uint32_t outside = pixels.at(box.get_x() - 17, box.get_y() + 3);
        EXPECT_NE(fill, outside) << cssClass;
        fills.insert(fill);
    }
    EXPECT_EQ(fills.size(), 3u);

    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-editor-capability-notice-dark")));
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_LIGHT);
    ASSERT_TRUE(view_test::waitForFrames(*window));
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-editor-capability-notice-light")));
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
}

} // namespace
} // namespace plivar
