// The canvas's hover and selection boxes under real pointer input, on a copy
// of the fixture shown in the main window: they follow the pointer out of the
// canvas, and a page left and shown again draws none for a selection that is
// gone.
#include "AppStateTestHarness.hpp"

#include "CanvasPointerSupport.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Views/MainWindow.hpp"

namespace plivar {
namespace {

using namespace std::chrono_literals;
using app_e2e::iterateFor;

constexpr const char* kParagraph = "[...document.querySelectorAll('p')].find(e => e.textContent.startsWith('Here is what'))";

class CanvasOverlaysE2ETest : public app_e2e::CanvasInputE2ETest {
protected:
    // The ids of the page's boxes that show, of those named.
    std::vector<std::string> shownBoxes(const std::vector<std::string>& ids)
    {
        std::string list = "[";
        for (const auto& id : ids)
            list += (list.size() > 1 ? ", " : "") + CanvasCommand::stringLiteral(id);
        list += "]";
        try {
            auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(
                list + ".filter(id => { const e = document.getElementById(id); return e && e.style.display !== 'none'; })"));
            if (value && value->is_array())
                return value->get<std::vector<std::string>>();
        } catch (const std::exception&) {
        }
        return {"(no answer)"};
    }

};

TEST_F(CanvasOverlaysE2ETest, TheHoverBoxLeavesWithThePointer)
{
    const std::vector<std::string> hover {"plivar-hover-overlay", "plivar-hover-label"};
    app_e2e::pointerToElement(*editor.appState, kParagraph);
    // A second step inside the page: the first may only bring the pointer in.
    view_test::xdotool(*window, {"mousemove_relative", "--", "2", "1"});
    ASSERT_TRUE(iterateFor([&] { return shownBoxes(hover) == hover; }, 30s)) << "no hover box under the pointer";

    // Onto the sidebar, past the canvas's edge.
    view_test::pointerTo(*Glib::wrap(editor.mainWindow->sidebarHeader()), 0.5, 10);
    EXPECT_TRUE(iterateFor([&] { return shownBoxes(hover).empty(); }, 30s))
        << "still shown: " << testing::PrintToString(shownBoxes(hover));
}

TEST_F(CanvasOverlaysE2ETest, APageShownAgainDrawsNoBoxesForASelectionThatIsGone)
{
    const std::vector<std::string> selection {"plivar-select-overlay", "plivar-select-label",
                                              "plivar-file-scope-overlay"};
    auto& session = editor.appState->projectSessionStore();
    // Away and back by the app router, or by a page load and a history step,
    // which shows the page from the back-forward cache as it was left.
    for (const auto& [mode, away] : {std::pair {PreviewNavigationMode::automatic, "/dashboard"},
                                     std::pair {PreviewNavigationMode::forceFullLoad, "/customers"}}) {
        SCOPED_TRACE(std::string(toString(mode)));
        app_e2e::pointerToElement(*editor.appState, kParagraph);
        view_test::xdotool(*window, {"click", "1"});
        ASSERT_TRUE(iterateFor([&] { return editor.appState->selectionStore().selectedOid().has_value(); }, 60s));
        ASSERT_FALSE(shownBoxes(selection).empty());

        session.beginPreviewNavigation(session.previewURL(away), mode);
        ASSERT_TRUE(editor.waitForPreviewToSettle(away)) << editor.previewEvents();
        session.beginPreviewNavigation(session.previewURL("/"), mode);
        ASSERT_TRUE(editor.waitForPreviewToSettle("/")) << editor.previewEvents();

        EXPECT_FALSE(editor.appState->selectionStore().selectedOid().has_value());
        EXPECT_EQ(shownBoxes(selection), std::vector<std::string>());
    }
}

} // namespace
} // namespace plivar
