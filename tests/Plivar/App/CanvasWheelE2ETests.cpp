// The mouse wheel over the canvas, as a user turns it: real wheel clicks
// (buttons 5 and 4) sent to the window over a copy of the fixture's home page
// in the main window. The page scrolls what it would scroll under the
// pointer (the document, or an inner scrolling column), in edit and in
// interactive mode, and the selection box stays on its element.
#include "AppStateTestHarness.hpp"

#include "CanvasPointerSupport.hpp"
#include "Plivar/Stores/SelectionStore.hpp"

#include <cmath>
#include <thread>

namespace plivar {
namespace {

using namespace std::chrono_literals;
using app_e2e::iterateFor;

constexpr const char* kParagraph = "[...document.querySelectorAll('p')].find(e => e.textContent.startsWith('Here is what'))";
// The column that holds the page's header bar and content.
constexpr const char* kColumn = "document.querySelector('main').parentElement";

class CanvasWheelE2ETest : public app_e2e::CanvasInputE2ETest {
protected:
    // Turns the wheel `clicks` notches (button 5 down the page, 4 up) with
    // the pointer where it is.
    void wheel(int button, int clicks)
    {
        view_test::xdotool(*window, {"click", "--repeat", std::to_string(clicks), "--delay", "120",
                                     std::to_string(button)});
    }

    // Waits until `offset` (a page script answering a number) settles, and
    // returns where it settled.
    std::optional<double> settled(const std::string& offset)
    {
        std::optional<double> last;
        int steady = 0;
        iterateFor(
            [&] {
                const auto now = pageNumber(offset);
                steady = now == last ? steady + 1 : 0;
                last = now;
                std::this_thread::sleep_for(50ms);
                return steady >= 6;
            },
            20s);
        return last;
    }
};

TEST_F(CanvasWheelE2ETest, TheWheelScrollsWhatThePageScrollsUnderThePointerInBothModes)
{
    struct Case {
        std::string name;
        bool interactive;
        // Run on the page before the wheel turns; what it makes of the page.
        std::string prepare;
        // The offset the wheel should change (a page script answering a number).
        std::string offset;
    };
    const std::string column = kColumn;
    const std::string columnOffset = column + ".scrollTop";
    const std::vector<Case> cases {
        {"the document, in edit mode", false, "true", "window.scrollY"},
        {"the document, in interactive mode", true, "true", "window.scrollY"},
        // Many pages turn off the root's overscroll bounce themselves.
        {"a document whose page sets its own overscroll behaviour", false,
         "(() => { const s = document.createElement('style'); s.id = 'test-overscroll';"
         " s.textContent = 'html, body { overscroll-behavior: none; }'; document.head.appendChild(s); return true; })()",
         "window.scrollY"},
        // An app shell whose content column scrolls inside a fixed viewport.
        {"an inner scrolling column", false,
         "(() => { const c = " + column + "; c.style.height = '100vh'; c.style.overflowY = 'auto'; return true; })()",
         columnOffset},
    };

    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string& offset = test.offset;
        editor.appState->setMode(test.interactive);
        const std::string mode = test.interactive ? "true" : "false";
        ASSERT_TRUE(iterateFor(
            [&] { return pageHolds("document.body.classList.contains('plivar-interactive') === " + mode); }, 30s));
        ASSERT_TRUE(pageHolds(test.prepare));
        ASSERT_TRUE(pageHolds("window.scrollTo(0, 0); " + column + ".scrollTop = 0; true"));

        app_e2e::pointerToElement(*editor.appState, kParagraph);
        ASSERT_EQ(settled(offset), 0.0);

        wheel(5, 3);
        const auto down = settled(offset);
        ASSERT_TRUE(down);
        EXPECT_GT(*down, 20.0) << "three notches down moved nothing";

        wheel(4, 1);
        const auto up = settled(offset);
        ASSERT_TRUE(up);
        EXPECT_LT(*up, *down) << "a notch up did not move back";

        // Undo what the case did to the page.
        pageHolds("(() => { document.getElementById('test-overscroll')?.remove(); const c = " + column
              + "; c.style.height = ''; c.style.overflowY = ''; window.scrollTo(0, 0); return true; })()");
    }
}

TEST_F(CanvasWheelE2ETest, TheSelectionBoxFollowsItsElementAsThePageScrolls)
{
    app_e2e::pointerToElement(*editor.appState, kParagraph);
    view_test::xdotool(*window, {"click", "1"});
    ASSERT_TRUE(iterateFor([&] { return editor.appState->selectionStore().selectedOid().has_value(); }, 60s));

    const std::string boxOffset = "(() => { const box = document.getElementById('plivar-select-overlay');"
                                  " const e = " + std::string(kParagraph) + ";"
                                  " return parseFloat(box.style.top) - e.getBoundingClientRect().top; })()";
    const auto before = pageNumber("window.scrollY");
    ASSERT_TRUE(before);
    wheel(5, 2);
    ASSERT_TRUE(iterateFor([&] { return pageNumber("window.scrollY") > *before; }, 20s)) << "the page did not scroll";
    const auto gap = settled(boxOffset);
    ASSERT_TRUE(gap);
    EXPECT_LT(std::abs(*gap), 1.0) << "the selection box stayed behind by " << *gap << " px";
}

} // namespace
} // namespace plivar
