// The mouse wheel over the inspector, turned as a person turns it (real
// wheel clicks through xdotool, a notch every tenth of a second, while the
// panel runs): it scrolls the panel and changes no value on the way.

#include "Fakes/FakeEngineService.hpp"
#include "Fakes/FakeInspectorEditing.hpp"
#include "Plivar/Services/Inspector/VisibilitySectionModel.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Views/Inspector/InspectorPanel.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Plivar/Views/XdotoolSupport.hpp"
#include "Support/Async.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plivar {
namespace {

using namespace view_test;

ParsedTailwindClasses cardClasses()
{
    ParsedTailwindClasses classes;
    classes.raw = { "flex", "flex-col", "gap-4", "rounded-xl", "shadow-md", "p-6", "text-lg" };
    classes.layout.display = "flex";
    classes.layout.direction = "col";
    classes.layout.gap = "4";
    classes.effects.shadow = "md";
    classes.borders.radius = "xl";
    return classes;
}

class InspectorWheelGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        const auto classes = cardClasses();
        std::string className;
        for (const auto& token : classes.raw)
            className += (className.empty() ? "" : " ") + token;
        engine.classEditTargetReplies.answer(ClassEditTarget { true, className, std::nullopt });
        engine.resolveTemplateContextReplies.answer(std::nullopt);
        engine.parseClassesReplies.answer(classes);
        engine.promotionContextReplies.answer(std::nullopt);
        engine.imageEditTargetReplies.answer(ImageEditTarget {});
        engine.iconEditTargetReplies.answer(IconEditTarget {});

        window = std::make_unique<Gtk::Window>();
        // The inspector's width, and a window short enough that the form
        // scrolls through several pages.
        window->set_default_size(355, 640);
        panel = Gtk::make_managed<InspectorPanel>(*store, editing);
        window->set_child(*panel);
        ASSERT_TRUE(presentAndSettle(*window));
        store->select("dom-card", "card", "div", className, std::nullopt, std::nullopt,
            IndexEntry { "src/app/page.tsx", 12, 7, "Page" });
        ASSERT_TRUE(iterateUntil([&] {
            slider = dynamic_cast<Gtk::Scale*>(named(*panel, std::string(VisibilitySectionModel::opacityIdentifier)));
            return slider && slider->get_mapped() && panel->isFormEnabled() && !g_main_context_pending(nullptr);
        }));
        ASSERT_TRUE(waitForFrames(*window));
        for (auto* candidate : descendants<Gtk::ScrolledWindow>(*panel)) {
            if (slider->is_ancestor(*candidate)) {
                scroller = candidate;
                break;
            }
        }
        ASSERT_NE(scroller, nullptr);
    }

    void TearDown() override
    {
        if (window)
            window->destroy();
        window.reset();
        store.reset();
        runPendingEvents();
    }

    // Every value the form's controls show, by control.
    std::map<Gtk::Widget*, std::string> shownValues()
    {
        std::map<Gtk::Widget*, std::string> values;
        for (auto* range : descendants<Gtk::Range>(*panel))
            values[range] = std::to_string(range->get_value());
        for (auto* dropDown : descendants<Gtk::DropDown>(*panel))
            values[dropDown] = std::to_string(dropDown->get_selected());
        for (auto* entry : descendants<Gtk::Entry>(*panel))
            values[entry] = entry->get_text();
        return values;
    }

    // Turns the wheel `notches` clicks (button 5 down, 4 up), a notch every
    // 100 ms, while the panel keeps running and redrawing between them.
    // Returns the furthest the panel scrolled (down) or the nearest (up).
    double roll(int button, int notches)
    {
        const auto adjustment = scroller->get_vadjustment();
        double reached = adjustment->get_value();
        const auto track = [&] {
            reached = button == 5 ? std::max(reached, adjustment->get_value()) : std::min(reached, adjustment->get_value());
        };
        xdotoolWhileRunning(*window, { "click", "--repeat", std::to_string(notches), "--delay", "100",
            std::to_string(button) }, track);
        // The last notches still queued when xdotool returned.
        waitForFrames(*window);
        runPendingEvents();
        waitForFrames(*window);
        return button == 5 ? std::max(reached, adjustment->get_value()) : std::min(reached, adjustment->get_value());
    }

    ManualClock clock;
    ScopedClock useManualClock { clock };
    FakeEngineService engine;
    FakeInspectorEditing editing;
    std::unique_ptr<SelectionStore> store = std::make_unique<SelectionStore>(engine);
    std::unique_ptr<Gtk::Window> window;
    InspectorPanel* panel = nullptr;
    Gtk::Scale* slider = nullptr;
    Gtk::ScrolledWindow* scroller = nullptr;
};

TEST_F(InspectorWheelGuiTest, TheWheelScrollsTheWholeFormAndChangesNoValueOnTheWay)
{
    const auto adjustment = scroller->get_vadjustment();
    const double end = adjustment->get_upper() - adjustment->get_page_size();
    ASSERT_GT(end, 2 * adjustment->get_page_size()) << "the form should scroll through several pages";
    // Enough notches to pass the end by a few, at the scrolled window's own
    // step for a wheel notch.
    const int notches = static_cast<int>(std::ceil(end / std::pow(adjustment->get_page_size(), 2.0 / 3.0))) + 4;

    const auto before = shownValues();
    double sliderTop = 0, sliderLeft = 0;
    ASSERT_TRUE(slider->translate_coordinates(*scroller->get_child(), 0, 0, sliderLeft, sliderTop));
    sliderTop += adjustment->get_value();
    const double viewHeight = scroller->get_height();
    // Down the column the controls sit in, the pointer held near the top,
    // in the middle, and where the opacity slider comes to rest at the end
    // (so the notches past the end fall on it).
    const double restingSlider = sliderTop - end + slider->get_height() / 2.0;
    for (const double y : { 24.0, viewHeight / 2, restingSlider }) {
        ASSERT_GT(y, 0);
        ASSERT_LT(y, viewHeight);
        pointerTo(*scroller, (sliderLeft + slider->get_width() / 2.0) / scroller->get_width(), y);
        EXPECT_DOUBLE_EQ(roll(5, notches), end) << "rolling down from the top at y " << y;
        EXPECT_DOUBLE_EQ(roll(4, notches), 0) << "rolling back up at y " << y;
    }
    EXPECT_TRUE(editing.calls.empty()) << "first written: " << (editing.calls.empty() ? "" : editing.calls.front());
    EXPECT_EQ(shownValues(), before);
    EXPECT_FALSE(slider->has_focus());
}

// Quick bursts, as a hand flicks the wheel, with the pointer resting at one
// point after another over the form: controls keep passing under the
// pointer while the panel scrolls, and none of them takes a step.
TEST_F(InspectorWheelGuiTest, QuickBurstsAnywhereOverTheFormChangeNoValue)
{
    const auto before = shownValues();
    for (const double across : { 0.5, 0.75, 0.9 }) {
        for (const double down : { 0.2, 0.5, 0.8 }) {
            pointerTo(*scroller, across, down * scroller->get_height());
            for (const int button : { 5, 4 })
                xdotoolWhileRunning(*window, { "click", "--repeat", "12", "--delay", "35", std::to_string(button) });
            waitForFrames(*window);
            runPendingEvents();
        }
    }
    EXPECT_TRUE(editing.calls.empty()) << "first written: " << (editing.calls.empty() ? "" : editing.calls.front());
    EXPECT_EQ(shownValues(), before);
}

TEST_F(InspectorWheelGuiTest, ASliderTheUserChoseTakesTheWheelUntilThePanelScrolls)
{
    // Chosen with a click (which sets it where it was clicked).
    slider->grab_focus();
    ASSERT_TRUE(waitForFrames(*window));
    clickOn(*slider);
    ASSERT_TRUE(iterateUntil([&] { return slider->has_focus() && !editing.appliedClassNames.empty(); }));
    const auto written = editing.appliedClassNames.size();
    const double shown = slider->get_value();
    const double scrolled = scroller->get_vadjustment()->get_value();
    roll(5, 1);
    EXPECT_NE(slider->get_value(), shown);
    EXPECT_DOUBLE_EQ(scroller->get_vadjustment()->get_value(), scrolled) << "the step went to the slider, not the panel";
    ASSERT_GT(editing.appliedClassNames.size(), written);
    EXPECT_NE(editing.appliedClassNames.back().find("opacity-"), std::string::npos) << editing.appliedClassNames.back();

    // A step beside it scrolls the panel and ends the choice: back over the
    // slider, still focused, the wheel scrolls the panel again.
    pointerTo(*scroller, 0.5, 24);
    roll(4, 1);
    ASSERT_LT(scroller->get_vadjustment()->get_value(), scrolled);
    roll(5, 1);
    ASSERT_DOUBLE_EQ(scroller->get_vadjustment()->get_value(), scrolled);
    ASSERT_TRUE(slider->has_focus());
    const auto chosenWritten = editing.appliedClassNames.size();
    const double chosenShown = slider->get_value();
    pointerTo(*slider, 0.5, slider->get_height() / 2.0);
    roll(5, 1);
    EXPECT_EQ(slider->get_value(), chosenShown);
    EXPECT_EQ(editing.appliedClassNames.size(), chosenWritten);
}

TEST_F(InspectorWheelGuiTest, ASliderFocusedWithoutTheUsersChoiceLeavesTheWheelToThePanel)
{
    // Focus the user did not give (a rebuilt form, a closed popover).
    slider->grab_focus();
    ASSERT_TRUE(slider->has_focus());
    ASSERT_TRUE(waitForFrames(*window));
    const double shown = slider->get_value();
    const double scrolled = scroller->get_vadjustment()->get_value();
    ASSERT_GT(scrolled, 0);
    pointerTo(*slider, 0.5, slider->get_height() / 2.0);
    roll(4, 1);
    EXPECT_EQ(slider->get_value(), shown);
    EXPECT_LT(scroller->get_vadjustment()->get_value(), scrolled);
    EXPECT_TRUE(editing.calls.empty());
}

} // namespace
} // namespace plivar
