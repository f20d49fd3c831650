// The design-system tab as a designer uses it, in the application's sidebar
// with the real engine on a copy of the fixture: the tab lists the project's
// tokens with their scopes and filters them, `--background` is changed with
// the OKLCH sliders and saved to globals.css, "Inter" is chosen in the font
// picker and wired into the stylesheet and the root layout, and undoing both
// puts every file back byte for byte. Pictures go to the tests' screenshot
// folder.
#include "AppStateTestHarness.hpp"
#include "InspectorE2ESupport.hpp"

#include "Plivar/App/SidebarWiringBuilder.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/DesignSystem/DesignSystemSidebarView.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenEditors.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenRowView.hpp"
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"
#include "Plivar/Views/Sidebar/SidebarContent.hpp"
#include "Support/AtomicFile.hpp"

namespace plivar {
namespace {

using namespace inspector_e2e;

// Relative to the project root: the test joins it to the project folder to read the file, and
// tokenID uses it as the first part of each token's ID.
const std::string kStylesheet = "src/app/globals.css";
const std::string kLayout = "src/app/layout.tsx";

// Joins file, scope and name with '#', the form under which the tab looks up its rows: "light" and
// "card" give "src/app/globals.css#light#card".
std::string tokenID(const std::string& scope, const std::string& name)
{
    return kStylesheet + "#" + scope + "#" + name;
}

// Being mapped is not enough for a press or a picture, which need a laid-out widget, so frames are
// awaited after it. False if either wait fails.
bool waitShown(Gtk::Popover& popover)
{
    return iterateFor([&] { return popover.get_mapped(); }, 90s) && view_test::waitForFrames(popover);
}

// The steps build on each other, so what a later step needs is an ASSERT that ends the test, while
// side checks are EXPECTs. Edits reach the disk asynchronously, so their results are polled for,
// up to 90 seconds each.
TEST(DesignSystemE2E, TokensListFilterAndSaveAColourAndAFontThenUndoRestoresEveryFile)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    gtk_window_set_default_size(editor.window, 1400, 1000);
    auto& appState = *editor.appState;
    NavigationStore& navigation = appState.navigationStore();
    // The sidebar as the application installs it, switched to the tab.
    auto* sidebar = Gtk::make_managed<SidebarContent>(buildSidebarWiring(appState));
    editor.mainWindow->setSidebarContent(*sidebar);
    appState.windowUIStore().setSidebarSection(SidebarSection::designSystem);
    // The cast gives null while another tab is showing, so the section has to be switched first.
    auto* tab = dynamic_cast<DesignSystemSidebarView*>(sidebar->tabView());
    ASSERT_TRUE(tab);

    const auto stylesheet = editor.project + "/" + kStylesheet;
    const auto layout = editor.project + "/" + kLayout;
    // Both texts are read before the first edit; they are what the files must equal again after
    // the undos.
    const auto originalStylesheet = app_e2e::projectFileText(stylesheet);
    const auto originalLayout = app_e2e::projectFileText(layout);

    ASSERT_TRUE(iterateFor([&] { return tab->shownState() == "list"; }, 90s)) << "the tab never listed tokens";
    const auto ids = tab->shownTokenIDs();
    // Scope as it stands in the ID, token name, and the title the row shows. ID and title can
    // differ: "theme" appears as "Base".
    for (const auto& [scope, name, title] : { std::tuple { "light", "card", "Light" },
             std::tuple { "light", "border", "Light" }, std::tuple { "light", "background", "Light" },
             std::tuple { "theme", "font-sans", "Base" } }) {
        SCOPED_TRACE(name);
        auto* row = tab->row(tokenID(scope, name));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->model().token().scopeTitle, title);
        EXPECT_TRUE(std::ranges::count(view_test::shownLabelTexts(*row), title)) << "the scope badge";
    }
    ASSERT_TRUE(view_test::waitForFrames(*tab, 4));
    EXPECT_TRUE(saveScreenshot(*tab, "e2e-design-system-tab"));

    tab->filterField().set_text("card");
    // This loop would also pass over an empty list; the check after it, that the card row is still
    // on screen, rules that out.
    for (const auto& id : tab->shownTokenIDs())
        EXPECT_NE(navigation.designToken(id)->name.find("card"), std::string::npos) << id;
    EXPECT_TRUE(tab->row(tokenID("light", "card"))->get_mapped());
    // Neither "background" nor "font-sans" contains "card", so the filter is cleared before their
    // rows are used.
    tab->filterField().set_text("");

    // --background, darker with the lightness slider, saved.
    auto* background = tab->row(tokenID("light", "background"));
    view_test::click(background->previewButton());
    auto* colorEditor = background->colorEditor();
    ASSERT_TRUE(colorEditor && waitShown(*colorEditor));
    ASSERT_TRUE(colorEditor->oklchControls() && colorEditor->oklchControls()->get_mapped());
    auto& lightness = colorEditor->oklchControls()->slider(OKLCHEditorControlsModel::Channel::lightness);
    // The press position comes from the slider's width, which is known only once the popover is
    // laid out. The middle of the track should give a lightness near 0.5.
    lightness.pressAt(lightness.get_width() * 0.5);
    ASSERT_TRUE(colorEditor->saveButton()->get_sensitive());
    // The drag redraws the sliders and swatches: pictured once they are drawn.
    ASSERT_TRUE(view_test::waitForFrames(*colorEditor));
    EXPECT_TRUE(view_test::savePng(*colorEditor, view_test::screenshotPath("e2e-design-system-background")));
    view_test::click(*colorEditor->saveButton());
    ASSERT_TRUE(iterateFor(
        [&] {
            // The colon keeps longer names that start with --background from matching. The old
            // value must be gone and the new one start with 0.5, so 0.503 would pass and 0.985
            // would not.
            const auto line = lineWith(app_e2e::projectFileText(stylesheet), "  --background:");
            return line.find("oklch(0.985 0.003 247.9)") == std::string::npos && line.find("oklch(0.5") != std::string::npos;
        },
        90s))
        << lineWith(app_e2e::projectFileText(stylesheet), "  --background:");
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& feedback = appState.windowUIStore().operationFeedback();
            return feedback && feedback->title == "Design Token Updated";
        },
        90s));

    // --font-sans: Inter from the catalogue.
    ASSERT_TRUE(iterateFor([&] { return tab->shownState() == "list" && tab->row(tokenID("theme", "font-sans")); }, 90s));
    // Looked up again after the save, once the wait above has seen the list showing with this row
    // in it.
    auto* font = tab->row(tokenID("theme", "font-sans"));
    view_test::click(font->previewButton());
    auto* valueEditor = font->valueEditor();
    ASSERT_TRUE(valueEditor && waitShown(*valueEditor));
    ASSERT_TRUE(iterateFor(
        [&] { return std::string(valueEditor->fontListArea()->get_visible_child_name()) == "list"; }, 90s))
        << "the catalogue never loaded: " << valueEditor->fontErrorLabel()->get_text();
    valueEditor->fontSearchField()->set_text("inter");
    ASSERT_TRUE(view_test::waitForFrames(*valueEditor));
    EXPECT_TRUE(view_test::savePng(*valueEditor, view_test::screenshotPath("e2e-design-system-font-picker")));
    // Chosen by a direct call, not a click in the list; the save button turning sensitive shows
    // that the choice was taken.
    valueEditor->chooseFamily("Inter");
    ASSERT_TRUE(valueEditor->saveButton()->get_sensitive());
    view_test::click(*valueEditor->saveButton());
    ASSERT_TRUE(iterateFor(
        [&] {
            // The font edit touches two files, so both are polled together. The background edit
            // already made the stylesheet differ from the original, so the --font-sans line is
            // compared separately.
            return app_e2e::projectFileText(layout).find("next/font/google") != std::string::npos
                && app_e2e::projectFileText(stylesheet) != originalStylesheet
                && lineWith(app_e2e::projectFileText(stylesheet), "  --font-sans:") != lineWith(originalStylesheet, "  --font-sans:");
        },
        90s))
        << app_e2e::projectFileText(layout);
    auto& editing = appState.editingStore();
    // Undo starts only when no edit is queued and no history operation is running.
    ASSERT_TRUE(iterateFor([&] { return editing.actionQueue().isEmpty() && !editing.isHistoryOperationInProgress(); },
        90s));

    // Undo both, newest first: every file as it was.
    for (int step = 0; step < 2; ++step) {
        // Step 0 takes back the font, step 1 the background. Each undo waits for the one before to
        // finish, so two never overlap.
        ASSERT_TRUE(iterateFor([&] { return appState.canUndo() && !editing.isHistoryOperationInProgress(); }, 90s))
            << "no undo for step " << step;
        appState.undo();
        ASSERT_TRUE(iterateFor(
            [&] { return !editing.isHistoryOperationInProgress() && editing.actionQueue().isEmpty(); }, 90s));
    }
    // The files are compared whole, so a leftover import or a changed blank line would fail here
    // too.
    EXPECT_TRUE(iterateFor(
        [&] { return app_e2e::projectFileText(stylesheet) == originalStylesheet && app_e2e::projectFileText(layout) == originalLayout; }, 90s))
        << app_e2e::projectFileText(layout);

    editor.close();
}

} // namespace
} // namespace plivar
