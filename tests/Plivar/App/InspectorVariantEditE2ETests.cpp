// The inspector on a class list with breakpoint variants, with the real
// engine: on a copy of the fixture whose /analytics heading reads
// "text-3xl sm:text-4xl md:text-6xl", the canvas (wider than 768 px) renders
// the `md:` size. The typography section shows that size and says where it
// comes from; picking another size writes it under the same breakpoint, keeps
// the base class and the other variant, and the canvas shows the new size at
// once and still after the development server's rebuild. Made narrower than
// md, the canvas shows the `sm:` size, and so does the inspector.
#include "InspectorE2ESupport.hpp"

#include "Plivar/Views/Inspector/InspectorPanel.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"
#include "../Views/XdotoolSupport.hpp"
#include "Support/AtomicFile.hpp"

#include <filesystem>

namespace plivar {
namespace {

using app_e2e::iterateFor;
using namespace inspector_e2e;
using namespace std::chrono_literals;

const std::string kRelativeFile = "src/app/(dashboard-pages)/analytics/page.tsx";
const std::string kHeadingText = ">Analytics</h1>";
const std::string kFixtureClasses = "className=\"text-2xl font-semibold tracking-tight\"";
const std::string kPlantedClasses = "className=\"text-3xl sm:text-4xl md:text-6xl font-semibold tracking-tight\"";

std::string typographyNote(InspectorPanel& panel)
{
    for (auto* section : view_test::descendants<InspectorSection>(panel)) {
        if (section->title() == "Typography" && section->note().get_visible())
            return section->note().get_text();
    }
    return {};
}

TEST(InspectorVariantEditE2E, TheSizeOfTheWidestBreakpointReachedIsShownAndEditedUnderThatBreakpoint)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    editor.prepareProject = [](const std::string& project) {
        const auto file = project + "/" + kRelativeFile;
        auto source = app_e2e::projectFileText(file);
        const auto at = source.find(kFixtureClasses);
        ASSERT_NE(at, std::string::npos) << "the fixture's heading changed";
        source.replace(at, kFixtureClasses.size(), kPlantedClasses);
        writeFileAtomically(file, source);
    };
    ASSERT_TRUE(editor.openProject());
    gtk_window_set_default_size(editor.window, 1600, 1000);
    InstalledInspector inspector(editor);
    InspectorPanel& panel = *inspector.panel;
    auto& appState = editor.appState;
    auto& selection = appState->selectionStore();
    auto& editing = appState->editingStore();

    ASSERT_TRUE(editor.navigate("/analytics"));
    const auto pageFile = editor.project + "/" + kRelativeFile;
    const auto planted = app_e2e::projectFileText(pageFile);
    const auto* heading = app_e2e::firstElementIn(*appState->treeState().domTree(), "h1", kRelativeFile);
    ASSERT_TRUE(heading);
    const auto headingDomId = heading->domId;
    const auto fontSize = [&](const std::string& oid) {
        return canvasElementText(appState->canvasWebView(), oid, "element => getComputedStyle(element).fontSize")
            .value_or("(none)");
    };
    const auto sizeShown = [&] {
        const auto* picker = shownPicker(*editor.mainWindow, "plivar.inspector.typography.size");
        return picker ? picker->shownValue() : std::string("no size picker");
    };

    ASSERT_TRUE(editor.selectInCanvas(headingDomId));
    const auto oid = selection.selectedOid().value_or("");
    ASSERT_FALSE(oid.empty());
    const auto& conditions = selection.inspectorStore().canvasConditions();
    ASSERT_TRUE(conditions) << "the selection came without the canvas's width";
    ASSERT_GE(conditions->viewportWidth, 768) << "the canvas is too narrow for the md: breakpoint";
    ASSERT_EQ(fontSize(oid), "60px") << "the canvas does not render md:text-6xl";

    ASSERT_TRUE(iterateFor([&] { return !panel.shown().formDisabled && sizeShown() == "6xl"; }, 90s))
        << "the size shown is " << sizeShown() << ", not the md:text-6xl the canvas renders";
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    EXPECT_EQ(typographyNote(panel), "Shown from md:text-6xl");
    EXPECT_TRUE(saveScreenshot(panel, "inspector-variant-size"));

    auto* sizePicker = shownPicker(*editor.mainWindow, "plivar.inspector.typography.size");
    ASSERT_TRUE(sizePicker);
    ASSERT_NO_FATAL_FAILURE(pickFromDropDown(*sizePicker, "5XL"));
    // The canvas's own change shows the new size before the rebuild.
    ASSERT_TRUE(iterateFor([&] { return fontSize(oid) == "48px"; }, 90s))
        << "the canvas shows " << fontSize(oid) << " after the pick";
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            return editing.actionQueue().isEmpty()
                && lineWith(app_e2e::projectFileText(pageFile), kHeadingText).find("md:text-5xl") != std::string::npos;
        },
        90s))
        << "the size never reached the source; edit error: " << editing.editError().value_or("none");
    const auto edited = app_e2e::projectFileText(pageFile);
    auto expected = planted;
    expected.replace(expected.find(kPlantedClasses), kPlantedClasses.size(),
        "className=\"text-3xl sm:text-4xl md:text-5xl font-semibold tracking-tight\"");
    EXPECT_EQ(edited, expected) << "only md:text-6xl became md:text-5xl";

    // After the development server's rebuild the page renders what was saved,
    // at the size the canvas showed at once.
    std::optional<std::string> rendered;
    ASSERT_TRUE(iterateFor(
        [&] {
            rendered = renderedClassName(appState->canvasWebView(), oid);
            return rendered && hasToken(tokensOf(*rendered), "md:text-5xl");
        },
        90s))
        << "the page never rendered the saved classes: " << rendered.value_or("(none)");
    EXPECT_EQ(fontSize(oid), "48px");
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            return !panel.shown().formDisabled && sizeShown() == "5xl";
        },
        90s))
        << "the size shown after the edit is " << sizeShown();
    EXPECT_EQ(typographyNote(panel), "Shown from md:text-5xl");
    EXPECT_FALSE(editing.editError());

    // The window made narrower, so the canvas falls below md but stays above
    // sm: the inspector follows the canvas to the sm: size now in effect.
    const auto wideWidth = selection.inspectorStore().canvasConditions()->viewportWidth;
    int windowWidth = 0;
    int windowHeight = 0;
    gtk_window_get_default_size(editor.window, &windowWidth, &windowHeight);
    const auto narrower = std::to_string(windowWidth - (wideWidth - 700));
    auto* native = editor.mainWindow->get_native();
    ASSERT_TRUE(native);
    ASSERT_NO_FATAL_FAILURE(view_test::xdotool(*native, {"windowsize", "--sync", "XID", narrower, std::to_string(windowHeight)}));
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& now = selection.inspectorStore().canvasConditions();
            return now && now->viewportWidth < 768 && !panel.shown().formDisabled && sizeShown() == "4xl";
        },
        90s))
        << "at a canvas " << selection.inspectorStore().canvasConditions()->viewportWidth
        << " px wide the size shown is " << sizeShown();
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    EXPECT_GE(selection.inspectorStore().canvasConditions()->viewportWidth, 640);
    EXPECT_EQ(typographyNote(panel), "Shown from sm:text-4xl");
    EXPECT_EQ(fontSize(oid), "36px");
    EXPECT_TRUE(saveScreenshot(panel, "inspector-variant-size-narrower"));

    inspector.disconnect();
    editor.close();
}

} // namespace
} // namespace plivar
