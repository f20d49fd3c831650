// A drag in the canvas of the running editor on a copy of the fixture, with
// the real pointer (press, a still hold, moves in steps, release): a card of
// the Highlights grid dragged onto its neighbour takes its place beside it
// (the indicator says so before the drop) rather than going inside it, the
// page shows each card once, and the dragged card stays selected.
#include "SidebarE2EFixture.hpp"

#include "../Views/XdotoolSupport.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Views/Sidebar/ComponentTreeRowView.hpp"
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"

#include <nlohmann/json.hpp>

namespace plivar {
namespace {

using namespace std::chrono_literals;
using app_e2e::findNode;
using app_e2e::iterateFor;
using app_e2e::occurrences;

struct PageRect {
    double x = 0, y = 0, width = 0, height = 0;
};

class CanvasDragE2ETest : public app_e2e::SidebarE2ETest {
protected:
    // A window as wide as the screens the grid was dragged on: the canvas
    // shows the Highlights cards in rows.
    void SetUp() override
    {
        editor.windowWidth = 1400;
        editor.windowHeight = 900;
        SidebarE2ETest::SetUp();
    }

    // Each of the fixture's four highlight cards starts on a line indented
    // the same.
    static constexpr const char* kCard = "\n          <article ";

    const DomTreeNode* highlights()
    {
        const auto& tree = app().treeState().domTree();
        if (!tree)
            return nullptr;
        return findNode(*tree, [](const DomTreeNode& node) {
            return node.tag == "section" && node.children.size() == 4 && node.children[0].tag == "article";
        });
    }

    // What the page answers for `expression` (JSON text), parsed.
    nlohmann::json pageValue(const std::string& expression)
    {
        try {
            auto value = runUntilComplete(app().evaluateCanvasJavaScript("JSON.stringify(" + expression + ")"));
            if (value && value->is_string())
                return nlohmann::json::parse(value->get<std::string>());
        } catch (const std::exception&) {
        }
        return nullptr;
    }

    std::optional<PageRect> rectOf(const std::string& domId)
    {
        const auto value = pageValue("(() => { const e = [...document.querySelectorAll('[data-oid]')]"
                                     ".find((each) => each.__plivarDomId === "
                                     + CanvasCommand::stringLiteral(domId)
                                     + "); if (!e) return null; const r = e.getBoundingClientRect();"
                                       " return {x: r.x, y: r.y, width: r.width, height: r.height}; })()");
        if (!value.is_object())
            return std::nullopt;
        return PageRect {value["x"], value["y"], value["width"], value["height"]};
    }

    bool overlayShown(const std::string& id)
    {
        const auto value
            = pageValue("(document.getElementById('" + id + "') || {style: {}}).style.display === 'block'");
        return value.is_boolean() && value.get<bool>();
    }

    // Moves the real pointer to (x, y) of the page, in CSS pixels.
    void pointerAt(double x, double y)
    {
        auto* webView = GTK_WIDGET(app().canvasWebView());
        ASSERT_NE(webView, nullptr);
        auto* widget = Glib::wrap(webView);
        view_test::pointerTo(*widget, x / widget->get_width(), y);
        settle();
    }

    // The texts of the cards the page shows, in order.
    std::vector<std::string> shownCards()
    {
        const auto value = pageValue("[...document.querySelectorAll('section[aria-label=\"Highlights\"] article')]"
                                     ".filter((card) => card.offsetParent !== null)"
                                     ".map((card) => card.lastElementChild.textContent)");
        return value.is_array() ? value.get<std::vector<std::string>>() : std::vector<std::string> {};
    }

    // Presses on the padding of `domId` (selected), holds still until the
    // drag starts and moves to the leading quarter of `targetDomId`.
    void dragOnto(const std::string& domId, const std::string& targetDomId)
    {
        const auto from = rectOf(domId);
        const auto to = rectOf(targetDomId);
        ASSERT_TRUE(from && to);
        pointerAt(from->x + 6, from->y + from->height / 2);
        view_test::xdotool(*window, {"mousedown", "1"});
        // The drag starts after a still press of 200 ms.
        const auto until = std::chrono::steady_clock::now() + 400ms;
        iterateFor([&] { return std::chrono::steady_clock::now() > until; }, 2s);
        const double startX = from->x + 4, startY = from->y + from->height / 2;
        const double endX = to->x + to->width / 4, endY = to->y + to->height / 2;
        constexpr int kSteps = 8;
        for (int step = 0; step <= kSteps; ++step)
            pointerAt(startX + (endX - startX) * step / kSteps, startY + (endY - startY) * step / kSteps);
        pointerAt(endX + 2, endY);
    }

    // Whether the selection, in the canvas and in the component tree, is on
    // the first card with the text `label`.
    bool firstCardSelected(const std::string& label)
    {
        const auto* section = highlights();
        if (!section)
            return false;
        const auto& card = section->children[0];
        const auto& selection = app().selectionStore();
        if (selection.selectedDomId() != card.domId || selection.selectedOid() != card.oid)
            return false;
        const auto selected = pageValue("(() => { const box = document.getElementById('plivar-select-overlay');"
                                        " const card = document.querySelector('section[aria-label=\"Highlights\"] article');"
                                        " if (!box || box.style.display !== 'block' || !card) return false;"
                                        " const r = card.getBoundingClientRect();"
                                        " return Math.abs(parseFloat(box.style.left) - r.left) < 2"
                                        " && Math.abs(parseFloat(box.style.top) - r.top) < 2"
                                        " && card.lastElementChild.textContent === "
                                        + CanvasCommand::stringLiteral(label) + "; })()");
        if (!selected.is_boolean() || !selected.get<bool>())
            return false;
        auto* outline = dynamic_cast<ComponentsSidebarView*>(sidebar->tabView());
        auto* row = outline ? outline->boundRow(card.domId) : nullptr;
        return row && row->labelArea().has_css_class("selected");
    }
};

TEST_F(CanvasDragE2ETest, ACardDraggedOntoItsNeighbourTakesItsPlaceBesideIt)
{
    const auto* section = highlights();
    ASSERT_NE(section, nullptr);
    const std::string first = section->children[0].domId;
    const std::string second = section->children[1].domId;
    ASSERT_EQ(occurrences(original, kCard), 4u);
    ASSERT_TRUE(editor.selectInCanvas(second));
    const auto firstRect = rectOf(first);
    const auto secondRect = rectOf(second);
    ASSERT_TRUE(firstRect && secondRect);
    ASSERT_LT(firstRect->x + firstRect->width, secondRect->x) << "the cards stand in a row at this width";

    dragOnto(second, first);
    // Before the drop: a line beside the card, no outline of a receiving box.
    EXPECT_TRUE(overlayShown("plivar-insertion-line"));
    EXPECT_FALSE(overlayShown("plivar-container-highlight")) << "the indicator shows a nesting";
    view_test::xdotool(*window, {"mouseup", "1"});

    ASSERT_TRUE(iterateFor(
        [&] {
            const auto text = source();
            return text != original && text.find("Open design reviews") < text.find("Active projects");
        },
        90s))
        << "the move never reached the source";
    ASSERT_TRUE(waitForHistory(1));
    EXPECT_EQ(occurrences(source(), kCard), 4u) << "the card was nested, not reordered:\n" << source();
    ASSERT_TRUE(iterateFor(
        [&] {
            return shownCards()
                == std::vector<std::string> {"Open design reviews", "Active projects", "Releases this month",
                                             "Deadlines this week"};
        },
        30s));

    // The dragged card keeps the selection at its new place.
    EXPECT_TRUE(iterateFor(
        [&] {
            const auto* moved = highlights();
            const auto& selection = app().selectionStore();
            return moved && selection.selectedDomId() == moved->children[0].domId
                && selection.selectedOid() == moved->children[0].oid;
        },
        30s))
        << "the selection is on " << app().selectionStore().selectedOid().value_or("nothing");

    // Undo puts the card back in the source.
    app().undo();
    ASSERT_TRUE(waitForHistory(0));
    EXPECT_EQ(source(), original);
}

// As a user does it: a click selects the card, the same card is dragged at
// once. The canvas's box and the component tree stay on the dragged card.
TEST_F(CanvasDragE2ETest, ACardClickedAndDraggedStaysSelectedInTheCanvasAndTheTree)
{
    const auto* section = highlights();
    ASSERT_NE(section, nullptr);
    const std::string first = section->children[0].domId;
    const std::string second = section->children[1].domId;
    const auto secondRect = rectOf(second);
    ASSERT_TRUE(secondRect);
    pointerAt(secondRect->x + 6, secondRect->y + secondRect->height / 2);
    view_test::xdotool(*window, {"click", "1"});
    ASSERT_TRUE(iterateFor([&] { return app().selectionStore().selectedDomId() == second; }, 60s))
        << "the click did not select the card";

    dragOnto(second, first);
    view_test::xdotool(*window, {"mouseup", "1"});
    ASSERT_TRUE(waitForSecondCardFirst()) << "the move never reached the source";
    ASSERT_TRUE(waitForHistory(1));
    EXPECT_EQ(occurrences(source(), kCard), 4u) << source();
    // Once the page shows the file itself, not the move's stand-in, the
    // moved card is the one selected.
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto cards = shownCards();
            const auto standIn
                = pageValue("document.querySelector('section[aria-label=\"Highlights\"] [data-plivar-moved]') !== null");
            return cards.size() == 4 && cards[0] == "Open design reviews" && cards[1] == "Active projects"
                && standIn == false;
        },
        60s))
        << "the page never showed the moved card first";
    EXPECT_TRUE(iterateFor([&] { return firstCardSelected("Open design reviews"); }, 30s))
        << "the selection is on " << app().selectionStore().selectedOid().value_or("nothing") << "\n"
        << editor.whatHappenedLast();
}

} // namespace
} // namespace plivar

