// A drag in the canvas of the running editor on a copy of the fixture, with
// the real pointer (press, a still hold, moves in steps, release): a card of
// the Highlights grid dragged onto its neighbour takes its place beside it
// (the indicator says so before the drop) rather than going inside it, the
// page shows each card once, and the dragged card stays selected.
#include "SidebarE2EFixture.hpp"

#include "../Views/WindowManagerSupport.hpp"
#include "../Views/XdotoolSupport.hpp"
#include "Plivar/App/AppCommandRouter.hpp"
#include "Plivar/App/PlivarApp.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Views/Sidebar/ComponentTreeRowView.hpp"
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"
#include "Support/AtomicFile.hpp"

#include <algorithm>
#include <filesystem>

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

    // Where the element the page expression `element` finds shows.
    std::optional<PageRect> rectFound(const std::string& element)
    {
        const auto value = pageValue("(() => { const e = " + element
                                     + "; if (!e) return null; const r = e.getBoundingClientRect();"
                                       " return {x: r.x, y: r.y, width: r.width, height: r.height}; })()");
        if (!value.is_object())
            return std::nullopt;
        return PageRect {value["x"], value["y"], value["width"], value["height"]};
    }

    std::optional<PageRect> rectOf(const std::string& domId)
    {
        return rectFound("[...document.querySelectorAll('[data-oid]')].find((each) => each.__plivarDomId === "
                         + CanvasCommand::stringLiteral(domId) + ")");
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

    // The cards the page shows, in order (a page expression).
    static std::string shownCardElements()
    {
        return "[...document.querySelectorAll('section[aria-label=\"Highlights\"] article')]"
               ".filter((card) => card.offsetParent !== null)";
    }

    // The texts of the cards the page shows, in order.
    std::vector<std::string> shownCards()
    {
        const auto value = pageValue(shownCardElements() + ".map((card) => card.lastElementChild.textContent)");
        return value.is_array() ? value.get<std::vector<std::string>>() : std::vector<std::string> {};
    }

    // Adds to `hand` a sweep of the pointer (its button down) from (fromX,
    // fromY) to (toX, toY) of the page in 12 steps over half a second, as a
    // person drags.
    void addSweep(std::vector<std::string>& hand, double fromX, double fromY, double toX, double toY)
    {
        auto* webView = Glib::wrap(GTK_WIDGET(app().canvasWebView()));
        constexpr int kSteps = 12;
        for (int step = 1; step <= kSteps; ++step) {
            hand.insert(hand.end(), {"sleep", "0.042"});
            const auto move = view_test::mousemoveTo(*webView, fromX + (toX - fromX) * step / kSteps,
                                                     fromY + (toY - fromY) * step / kSteps);
            hand.insert(hand.end(), move.begin(), move.end());
        }
    }

    // Waits until the page shows the cards `cards` in that order, as the file
    // has them, and no stand-in of a move.
    bool pageShowsFile(const std::vector<std::string>& cards)
    {
        return iterateFor(
            [&] {
                return shownCards() == cards
                    && pageValue("document.querySelector('[data-plivar-moved]') === null") == true;
            },
            60s);
    }

    // The texts of the cards in the order the home page's source has them.
    std::vector<std::string> cardsInSource()
    {
        const std::string text = source();
        std::vector<std::string> cards {"Active projects", "Open design reviews", "Releases this month",
                                        "Deadlines this week"};
        std::sort(cards.begin(), cards.end(),
                  [&](const std::string& a, const std::string& b) { return text.find(a) < text.find(b); });
        return cards;
    }

    // Presses the button at (fromX, fromY) of the page and moves at once,
    // in steps as a hand does, to (toX, toY), in one run of xdotool: the
    // page gets the press and the moves back to back. The button stays down.
    void pressAndSweep(double fromX, double fromY, double toX, double toY)
    {
        auto* webView = Glib::wrap(GTK_WIDGET(app().canvasWebView()));
        auto commands = view_test::mousemoveTo(*webView, fromX, fromY);
        commands.insert(commands.end(), {"mousedown", "1"});
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step) {
            const auto move = view_test::mousemoveTo(*webView, fromX + (toX - fromX) * step / kSteps,
                                                     fromY + (toY - fromY) * step / kSteps);
            commands.insert(commands.end(), move.begin(), move.end());
            commands.insert(commands.end(), {"sleep", "0.02"});
        }
        view_test::xdotool(*window, commands);
    }

    // Presses card `card` of the page and sweeps it onto the leading side of
    // card `onto`, then lets go once the page shows where it will drop.
    void dragCardOnto(int card, int onto)
    {
        const auto from = rectFound(shownCardElements() + "[" + std::to_string(card) + "]");
        const auto to = rectFound(shownCardElements() + "[" + std::to_string(onto) + "]");
        ASSERT_TRUE(from && to);
        pressAndSweep(from->x + 6, from->y + from->height / 2, to->x + to->width * 0.25, to->y + to->height / 2);
        EXPECT_TRUE(iterateFor([&] { return overlayShown("plivar-insertion-line"); }, 30s))
            << "no drop indicator while dragging";
        view_test::xdotool(*window, {"mouseup", "1"});
    }

    // What a person's hand takes between one release and the next press.
    void pauseAsAPersonDoes()
    {
        const auto until = std::chrono::steady_clock::now() + 700ms;
        iterateFor([&] { return std::chrono::steady_clock::now() > until; }, 2s);
    }

    // The application's Ctrl+Z, as its window has it.
    void installUndoShortcut()
    {
        auto& router = app().commandRouter();
        gtk_widget_add_controller(GTK_WIDGET(window->gobj()),
            PlivarApp::makeTextKeyShortcutController([&router](const std::string& action) {
                if (action != "undo")
                    return false;
                router.undo();
                return true;
            }));
    }

    // Ctrl+Z pressed as a person presses it, after a single move: the history
    // empties and the file is back as it was.
    void undoTheOnlyMoveWithCtrlZ()
    {
        installUndoShortcut();
        view_test::xdotool(*window, {"key", "--clearmodifiers", "ctrl+z"});
        ASSERT_TRUE(waitForHistory(0));
        ASSERT_EQ(source(), original);
    }

    // Presses on the padding of `domId` (selected), holds still until the
    // drag starts and moves to the point of `targetDomId` at the fractions
    // of its width and height given (by default its leading quarter).
    void dragOnto(const std::string& domId, const std::string& targetDomId, double alongX = 0.25,
                  double alongY = 0.5)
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
        const double endX = to->x + to->width * alongX, endY = to->y + to->height * alongY;
        constexpr int kSteps = 8;
        for (int step = 0; step <= kSteps; ++step)
            pointerAt(startX + (endX - startX) * step / kSteps, startY + (endY - startY) * step / kSteps);
        pointerAt(endX + 2, endY);
    }

    // Whether the selection, in the host, the canvas's box and the component
    // tree, is on `node`, which the page shows as the element `selector`
    // finds (the first one shown), with `label` in its text.
    bool selectionOn(const DomTreeNode& node, const std::string& selector, const std::string& label)
    {
        const auto& selection = app().selectionStore();
        if (selection.selectedDomId() != node.domId || selection.selectedOid() != node.oid)
            return false;
        const auto selected = pageValue("(() => { const box = document.getElementById('plivar-select-overlay');"
                                        " const element = [...document.querySelectorAll("
                                        + CanvasCommand::stringLiteral(selector)
                                        + ")].find((each) => each.offsetParent !== null);"
                                          " if (!box || box.style.display !== 'block' || !element) return false;"
                                          " const r = element.getBoundingClientRect();"
                                          " return Math.abs(parseFloat(box.style.left) - r.left) < 2"
                                          " && Math.abs(parseFloat(box.style.top) - r.top) < 2"
                                          " && element.textContent.includes("
                                        + CanvasCommand::stringLiteral(label) + "); })()");
        if (!selected.is_boolean() || !selected.get<bool>())
            return false;
        auto* outline = dynamic_cast<ComponentsSidebarView*>(sidebar->tabView());
        auto* row = outline ? outline->boundRow(node.domId) : nullptr;
        return row && row->labelArea().has_css_class("selected");
    }

    bool firstCardSelected(const std::string& label)
    {
        const auto* section = highlights();
        return section
            && selectionOn(section->children[0], "section[aria-label=\"Highlights\"] article", label);
    }

    // Whether the inspector's Element row, its Icon section and the canvas's
    // label name one element, once the inspector has its answers: nothing
    // (the selection gone everywhere), or the icon `icon`. `why` says what
    // each one names.
    bool selectionNamedAlike(const std::string& icon, std::string& why)
    {
        const auto& selection = app().selectionStore();
        const auto label = pageValue("(() => { const label = document.getElementById('plivar-select-label');"
                                     " return label && label.style.display === 'block' ? label.textContent : ''; })()");
        if (!label.is_string())
            return false;
        const std::string canvasLabel = label.get<std::string>();
        if (!selection.selectedDomId()) {
            why = "nothing selected, the canvas labels \"" + canvasLabel + "\"";
            return canvasLabel.empty();
        }
        const auto* element = selection.selectedElement() ? &*selection.selectedElement() : nullptr;
        const auto& inspector = selection.inspectorStore().snapshot();
        // What the inspector header's Element row shows for the selection.
        const std::string row = element ? DomTreeNode::friendlyName(element->tagName) : "";
        const std::string iconName = inspector.iconEditTarget && inspector.iconEditTarget->currentIconName
            ? *inspector.iconEditTarget->currentIconName
            : "";
        why = "Element row \"" + row + "\", Icon section \"" + iconName + "\", canvas label \"" + canvasLabel + "\"";
        if (inspector.isMetadataLoading || row != icon || canvasLabel != row)
            return false;
        return !inspector.iconEditTarget || inspector.iconEditTarget->kind == IconEditTargetKind::notIcon
            || iconName == row;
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

// The icon of the first Highlights card dragged out of its card, then the
// move undone with Ctrl+Z: oids name source positions, so the undo gives
// the icon's place in the grid back to the card that stood there. Once the
// page shows the undo, the selection is either gone everywhere or still
// the icon, named alike in the inspector's Element row, its Icon section
// and the canvas's label; never the card that took the icon's place.
TEST_F(CanvasDragE2ETest, AfterAnUndoneIconMoveTheInspectorAndTheCanvasNameOneElement)
{
    const auto* section = highlights();
    ASSERT_NE(section, nullptr);
    ASSERT_FALSE(section->children[0].children.empty());
    const std::string icon = section->children[0].children[0].domId;
    const std::string second = section->children[1].domId;
    const auto iconRect = rectOf(icon);
    ASSERT_TRUE(iconRect);
    pointerAt(iconRect->x + iconRect->width / 2, iconRect->y + iconRect->height / 2);
    view_test::xdotool(*window, {"click", "1"});
    ASSERT_TRUE(iterateFor([&] { return app().selectionStore().selectedDomId() == icon; }, 60s))
        << "the click did not select the icon";

    // Onto the lower part of the second card: the icon leaves its card.
    dragOnto(icon, second, 0.5, 0.9);
    view_test::xdotool(*window, {"mouseup", "1"});
    ASSERT_TRUE(iterateFor([&] { return source() != original; }, 90s)) << "the move never reached the source";
    ASSERT_TRUE(waitForHistory(1));

    ASSERT_NO_FATAL_FAILURE(undoTheOnlyMoveWithCtrlZ());
    ASSERT_TRUE(iterateFor(
        [&] {
            return shownCards()
                == std::vector<std::string> {"Active projects", "Open design reviews", "Releases this month",
                                             "Deadlines this week"}
                && pageValue("document.querySelectorAll('section[aria-label=\"Highlights\"] > svg').length") == 0;
        },
        60s))
        << "the page never showed the undo";

    const auto agree = [&](std::string& why) { return selectionNamedAlike("FolderKanban", why); };
    std::string why;
    EXPECT_TRUE(iterateFor([&] { return agree(why); }, 30s)) << why << "\n" << editor.whatHappenedLast();
    // And it stays so once the page and the inspector have settled.
    settle();
    EXPECT_TRUE(agree(why)) << why;
}

// A card dragged behind its neighbour, the neighbour's icon (now first)
// selected, then the move undone with Ctrl+Z: the undo gives the selected
// icon's source position, and so its oid, to the other card's icon, and the
// page keeps the selected `svg` and draws that other icon into it. The
// inspector and the canvas still name one element: the icon the user
// selected, or nothing.
TEST_F(CanvasDragE2ETest, AfterAnUndoneCardMoveTheOtherCardsSelectedIconIsNamedAlikeEverywhere)
{
    const auto* section = highlights();
    ASSERT_NE(section, nullptr);
    const std::string first = section->children[0].domId;
    const std::string second = section->children[1].domId;

    // Onto the trailing side of the second card: the first goes after it.
    dragOnto(first, second, 0.75, 0.5);
    view_test::xdotool(*window, {"mouseup", "1"});
    ASSERT_TRUE(waitForSecondCardFirst()) << "the move never reached the source";
    ASSERT_TRUE(waitForHistory(1));
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto standIn = pageValue(
                "document.querySelector('section[aria-label=\"Highlights\"] [data-plivar-moved]') !== null");
            const auto cards = shownCards();
            return cards.size() == 4 && cards[0] == "Open design reviews" && standIn == false;
        },
        60s))
        << "the page never showed the moved card";

    pauseAsAPersonDoes();
    const auto icon = rectFound(shownCardElements() + "[0].querySelector('svg')");
    ASSERT_TRUE(icon);
    pointerAt(icon->x + icon->width / 2, icon->y + icon->height / 2);
    view_test::xdotool(*window, {"click", "1"});
    std::string why;
    ASSERT_TRUE(iterateFor(
        [&] { return app().selectionStore().selectedDomId() && selectionNamedAlike("MessageSquareText", why); }, 60s))
        << "the click did not select the icon: " << why;

    pauseAsAPersonDoes();
    ASSERT_NO_FATAL_FAILURE(undoTheOnlyMoveWithCtrlZ());
    ASSERT_TRUE(iterateFor(
        [&] {
            return shownCards()
                == std::vector<std::string> {"Active projects", "Open design reviews", "Releases this month",
                                             "Deadlines this week"};
        },
        60s))
        << "the page never showed the undo";

    EXPECT_TRUE(iterateFor([&] { return selectionNamedAlike("MessageSquareText", why); }, 30s))
        << why << "\n" << editor.whatHappenedLast();
    settle();
    EXPECT_TRUE(selectionNamedAlike("MessageSquareText", why)) << why;
}

// The home page's lead paragraph, under its heading.
constexpr const char* kLeadParagraph
    = "[...document.querySelectorAll('p')].find((each) => each.textContent.startsWith('Here is what'))";

// A secondary or a middle click on the selected paragraph, the pointer then
// taken over the Highlights grid with no button held, and a click on a card
// there: the click selects the card, nothing showed a drag, no file changed.
TEST_F(CanvasDragE2ETest, ASecondaryOrMiddleClickOnTheSelectionStartsNoDrag)
{
    const auto* section = highlights();
    ASSERT_NE(section, nullptr);
    const std::string card = section->children[1].domId;
    const auto paragraphOid = pageValue(std::string(kLeadParagraph) + ".getAttribute('data-oid')");
    ASSERT_TRUE(paragraphOid.is_string());
    const auto paragraph = rectFound(kLeadParagraph);
    const auto cardRect = rectOf(card);
    ASSERT_TRUE(paragraph && cardRect);
    auto& selection = app().selectionStore();

    for (const auto& [name, button] : {std::pair {"secondary", "3"}, std::pair {"middle", "2"}}) {
        SCOPED_TRACE(name);
        pointerAt(paragraph->x + 10, paragraph->y + paragraph->height / 2);
        view_test::xdotool(*window, {"click", "1"});
        ASSERT_TRUE(iterateFor([&] { return selection.selectedOid() == paragraphOid.get<std::string>(); }, 60s))
            << "the click did not select the paragraph";

        // The page notes when the press comes, so that the hand can rest
        // longer than a long press before it moves, as a person's does.
        pageValue("(() => { window.plivarTestPressAt = null; window.addEventListener('mousedown',"
                  " () => { window.plivarTestPressAt = performance.now(); }, {capture: true, once: true});"
                  " return true; })()");
        view_test::xdotool(*window, {"click", button});
        ASSERT_TRUE(iterateFor(
            [&] {
                return pageValue("window.plivarTestPressAt !== null"
                                 " && performance.now() - window.plivarTestPressAt > 400")
                    == true;
            },
            30s));
        const double startX = paragraph->x + 10, startY = paragraph->y + paragraph->height / 2;
        const double endX = cardRect->x + 6, endY = cardRect->y + cardRect->height / 2;
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step)
            pointerAt(startX + (endX - startX) * step / kSteps, startY + (endY - startY) * step / kSteps);
        view_test::xdotool(*window, {"click", "1"});

        ASSERT_TRUE(iterateFor([&] { return selection.selectedDomId() == card; }, 60s))
            << "the click on the card did not select it; the selection is on "
            << selection.selectedOid().value_or("nothing");
        EXPECT_FALSE(overlayShown("plivar-insertion-line"));
        EXPECT_EQ(pageValue(std::string(kLeadParagraph) + ".style.opacity"), "") << "the paragraph shows dragged";
        EXPECT_EQ(app().editingStore().sessionHistory().entries().size(), 0u);
        EXPECT_TRUE(app().editingStore().actionQueue().isEmpty());
        EXPECT_EQ(source(), original);
    }
}

// The Recent activity heading dragged in among the activity items, which
// the page renders from data with `.map`, and dropped before the second:
// nothing can stand between those items in the source. The window says so
// in its notice, in a designer's words, with no error; the page takes its
// preview back and the file stays as it was.
TEST_F(CanvasDragE2ETest, AHeadingDroppedAmongTheItemsOfAListIsRefusedWithANotice)
{
    const auto& tree = app().treeState().domTree();
    ASSERT_TRUE(tree);
    const auto* activity = findNode(*tree, [](const DomTreeNode& node) {
        return node.tag == "section" && node.children.size() > 3 && node.children[0].tag == "h2"
            && node.children[1].tag == "article" && node.children[1].instanceCount.value_or(0) > 1;
    });
    ASSERT_NE(activity, nullptr);
    const std::string heading = activity->children[0].domId;
    const std::string item = activity->children[2].domId;
    pageValue("(() => { const e = [...document.querySelectorAll('[data-oid]')].find((each) => each.__plivarDomId === "
              + CanvasCommand::stringLiteral(heading) + "); if (e) e.scrollIntoView({block: 'center'}); return true; })()");
    settle();
    ASSERT_TRUE(editor.selectInCanvas(heading));

    dragOnto(heading, item);
    EXPECT_TRUE(overlayShown("plivar-insertion-line")) << "no drop indicator while dragging";
    view_test::xdotool(*window, {"mouseup", "1"});

    const auto blocked = [&] {
        const auto& banner = app().windowUIStore().operationFeedback();
        return banner && banner->title == "Move Blocked";
    };
    ASSERT_TRUE(iterateFor(blocked, 60s)) << "no notice for the refused drop";
    EXPECT_EQ(app().windowUIStore().operationFeedback()->message,
              "These items come from a list in the code, so nothing can be placed between them. Drop the element "
              "outside the list instead.");
    EXPECT_FALSE(app().editingStore().editError()) << "an error window would show: " << *app().editingStore().editError();
    EXPECT_TRUE(app().editingStore().actionQueue().isEmpty());
    EXPECT_TRUE(app().editingStore().sessionHistory().entries().empty());
    EXPECT_EQ(source(), original);
    EXPECT_TRUE(iterateFor([&] { return !overlayShown("plivar-insertion-line"); }, 30s));
}

// A drag as a person makes it: press a card not selected and move off at
// once onto the leading side of the first card, then release. It shows
// where the card will go and writes one move.
TEST_F(CanvasDragE2ETest, AQuickDragOfACardNotSelectedWritesOneMove)
{
    ASSERT_NO_FATAL_FAILURE(dragCardOnto(1, 0));

    ASSERT_TRUE(waitForHistory(1, 1));
    EXPECT_EQ(cardsInSource(), (std::vector<std::string> {"Open design reviews", "Active projects",
                                                          "Releases this month", "Deadlines this week"}))
        << source();
    EXPECT_EQ(occurrences(source(), kCard), 4u) << source();
    const auto* selected = app().treeState().nodeForDomId(app().selectionStore().selectedDomId().value_or(""));
    EXPECT_FALSE(selected && selected->tag == "section") << "the release selected the grid";
}

// Three drags in a row, as a person makes them in a window of 1200 x 800,
// where the canvas stacks the Highlights cards: card 1 into the lower half
// of card 2, then card 3 into the upper half of card 1, then card 2 into the
// lower half of card 3, each card named by where it shows. Every drag is a
// real press, a sweep and a release, 0.6 s after the last release, whatever
// the page has shown by then: oids name places in the source, and the page
// shows the file of the move before only once the development server has
// updated it. Each drop writes its own move where it was dropped; Ctrl+Z
// three times takes them back one by one to the file as it was, byte for
// byte, and the page then shows all four cards as the file has them. Four
// rounds: a later round starts while the page still settles the undos.
TEST_F(CanvasDragE2ETest, ThreeQuickDragsInARowEachWriteAMove)
{
    // As the window was when the fault was seen.
    view_test::xdotool(*window, {"windowsize", "XID", "1200", "800"});
    std::vector<PageRect> slots;
    ASSERT_TRUE(iterateFor(
        [&] {
            slots.clear();
            for (int index = 0; index < 4; ++index) {
                const auto rect = rectFound(shownCardElements() + "[" + std::to_string(index) + "]");
                if (!rect)
                    return false;
                slots.push_back(*rect);
            }
            // One column, each card below the one before.
            for (int index = 1; index < 4; ++index)
                if (std::abs(slots[index].x - slots[0].x) > 1 || slots[index].y < slots[index - 1].y + slots[index - 1].height)
                    return false;
            return true;
        },
        30s))
        << "the cards never showed stacked at 1200 x 800";

    auto* webView = Glib::wrap(GTK_WIDGET(app().canvasWebView()));
    // Presses card `card` (0-based, where it shows now, as a person sees
    // it), sweeps it to the upper (0.25) or lower (0.75) part of the card
    // shown at `onto`, lets go and rests 0.6 s before the next press.
    const auto drag = [&](int card, int onto, double along) {
        const auto from = rectFound(shownCardElements() + "[" + std::to_string(card) + "]");
        const auto to = rectFound(shownCardElements() + "[" + std::to_string(onto) + "]");
        ASSERT_TRUE(from && to);
        std::vector<std::string> hand;
        const auto add = [&](std::vector<std::string> more) { hand.insert(hand.end(), more.begin(), more.end()); };
        const double fromX = from->x + 6, fromY = from->y + from->height / 2;
        const double toX = to->x + to->width / 2, toY = to->y + to->height * along;
        add(view_test::mousemoveTo(*webView, fromX, fromY));
        add({"mousedown", "1"});
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step) {
            add(view_test::mousemoveTo(*webView, fromX + (toX - fromX) * step / kSteps,
                                       fromY + (toY - fromY) * step / kSteps));
            add({"sleep", "0.03"});
        }
        add({"sleep", "0.1", "mouseup", "1", "sleep", "0.6"});
        view_test::xdotoolWhileRunning(*window, hand);
    };
    const std::vector<std::string> dropped {"Releases this month", "Active projects", "Open design reviews",
                                            "Deadlines this week"};
    const std::vector<std::vector<std::string>> undone {
        {"Releases this month", "Open design reviews", "Active projects", "Deadlines this week"},
        {"Open design reviews", "Active projects", "Releases this month", "Deadlines this week"},
        {"Active projects", "Open design reviews", "Releases this month", "Deadlines this week"},
    };
    installUndoShortcut();
    // The same round again and again, as a person tries a thing more than
    // once: each round starts from the page the undos of the last one left.
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(drag(0, 1, 0.75));
        ASSERT_NO_FATAL_FAILURE(drag(2, 0, 0.25));
        ASSERT_NO_FATAL_FAILURE(drag(1, 2, 0.75));

        ASSERT_TRUE(waitForHistory(3, 3)) << editor.whatHappenedLast() << "\n" << source();
        ASSERT_EQ(cardsInSource(), dropped) << source();
        ASSERT_EQ(occurrences(source(), kCard), 4u) << source();
        ASSERT_TRUE(pageShowsFile(dropped)) << "the page shows " << ::testing::PrintToString(shownCards());

        for (std::size_t step = 0; step < undone.size(); ++step) {
            SCOPED_TRACE("undo " + std::to_string(step + 1));
            view_test::xdotool(*window, {"key", "--clearmodifiers", "ctrl+z"});
            ASSERT_TRUE(waitForHistory(undone.size() - step - 1, undone.size()));
            ASSERT_EQ(cardsInSource(), undone[step]) << source();
            ASSERT_EQ(occurrences(source(), kCard), 4u) << source();
        }
        ASSERT_EQ(source(), original);
        ASSERT_TRUE(pageShowsFile(undone.back())) << "the page shows " << ::testing::PrintToString(shownCards());
    }
}

// The editor's window maximized by a window manager on a screen whose free
// area is 1400 x 900: the canvas shows the Highlights cards two by two.
class MaximizedCanvasDragE2ETest : public CanvasDragE2ETest {
protected:
    void SetUp() override
    {
        if (!view_test::initDarkGtk())
            GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
        manager.emplace(view_test::WorkArea {1400, 900});
        if (!manager->available())
            GTEST_SKIP() << testing_support::missingEnvironment(manager->why());
        CanvasDragE2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        window->maximize();
        ASSERT_TRUE(iterateFor([&] { return window->is_maximized() && cardsInTwoRows(); }, 60s))
            << "the maximized window never showed the cards two by two";
    }

    // The four cards show in two rows of two, each where it was a moment ago.
    bool cardsInTwoRows()
    {
        const auto before = shownSlots();
        settle();
        const auto slots = shownSlots();
        if (slots.size() != 4 || before.size() != 4)
            return false;
        for (std::size_t index = 0; index < 4; ++index)
            if (std::abs(slots[index].x - before[index].x) > 0.5 || std::abs(slots[index].y - before[index].y) > 0.5)
                return false;
        const auto sameRow = [](const PageRect& a, const PageRect& b) { return std::abs(a.y - b.y) < 1; };
        return sameRow(slots[0], slots[1]) && sameRow(slots[2], slots[3]) && slots[1].x > slots[0].x + slots[0].width
            && slots[2].y > slots[0].y + slots[0].height;
    }

    // Where the page shows its cards, in order.
    std::vector<PageRect> shownSlots()
    {
        const auto value = pageValue(shownCardElements()
                                     + ".map((card) => { const r = card.getBoundingClientRect();"
                                       " return {x: r.x, y: r.y, width: r.width, height: r.height}; })");
        std::vector<PageRect> slots;
        if (value.is_array())
            for (const auto& each : value)
                slots.push_back(PageRect {each["x"], each["y"], each["width"], each["height"]});
        return slots;
    }

    std::optional<view_test::WindowManager> manager;
};

// A drag as a person's hand makes it in a row of others: from the empty
// padding of the card shown in `from` (its left edge, half-way down) onto
// the leading (`along` 0.25) or trailing (0.75) side of the card shown in
// `onto`.
struct HandDrag {
    int from;
    int onto;
    double along;
};

// The cards `cards` after each of `drags`, as the page shows them: the card
// at `from` goes before the one at `onto`, or after it.
std::vector<std::vector<std::string>> ordersAfter(std::vector<std::string> cards, const std::vector<HandDrag>& drags)
{
    std::vector<std::vector<std::string>> orders;
    for (const auto& drag : drags) {
        const std::string moved = cards[drag.from];
        const std::string target = cards[drag.onto];
        cards.erase(cards.begin() + drag.from);
        auto at = std::find(cards.begin(), cards.end(), target);
        cards.insert(drag.along < 0.5 ? at : at + 1, moved);
        orders.push_back(cards);
    }
    return orders;
}

// Five drags in a row among the cards standing two by two in the maximized
// window, each pressed on a card's empty padding, swept in 12 steps over
// half a second and released beside another card, the next pressed half a
// second after the release, whatever the page shows by then: the page
// updates from each write while the hand goes on, and a card pressed may be
// a move's stand-in that gives way under the hand. Each drop is written
// where it was released, one history entry each, and the page comes to show
// the file; Ctrl+Z takes them back one by one.
TEST_F(MaximizedCanvasDragE2ETest, FiveDragsHalfASecondApartAmongCardsTwoByTwoEachWriteWhereDropped)
{
    const auto slots = shownSlots();
    ASSERT_EQ(slots.size(), 4u);
    const std::vector<HandDrag> drags {{1, 0, 0.25}, {3, 1, 0.25}, {0, 2, 0.75}, {2, 0, 0.25}, {3, 0, 0.25}};
    const auto first = cardsInSource();
    const auto orders = ordersAfter(first, drags);
    auto* webView = Glib::wrap(GTK_WIDGET(app().canvasWebView()));
    std::vector<std::string> hand;
    for (const auto& drag : drags) {
        const auto& from = slots[drag.from];
        const auto& to = slots[drag.onto];
        const double fromX = from.x + 6, fromY = from.y + from.height / 2;
        const auto press = view_test::mousemoveTo(*webView, fromX, fromY);
        hand.insert(hand.end(), press.begin(), press.end());
        hand.insert(hand.end(), {"mousedown", "1"});
        addSweep(hand, fromX, fromY, to.x + to.width * drag.along, to.y + to.height / 2);
        hand.insert(hand.end(), {"mouseup", "1", "sleep", "0.5"});
    }
    view_test::xdotoolWhileRunning(*window, hand);
    ASSERT_TRUE(waitForHistory(drags.size(), drags.size())) << editor.whatHappenedLast() << "\n" << source();
    EXPECT_EQ(editor.feedbackOtherThanSlowOpen(), std::nullopt);
    ASSERT_EQ(cardsInSource(), orders.back()) << source();
    ASSERT_EQ(occurrences(source(), kCard), 4u) << source();
    ASSERT_TRUE(pageShowsFile(orders.back())) << "the page shows " << ::testing::PrintToString(shownCards());

    // Each entry holds its own drop: undone one by one, the file goes back
    // through the orders the drops made.
    installUndoShortcut();
    for (std::size_t step = drags.size(); step > 0; --step) {
        view_test::xdotool(*window, {"key", "--clearmodifiers", "ctrl+z"});
        ASSERT_TRUE(waitForHistory(step - 1, drags.size()));
        ASSERT_EQ(cardsInSource(), step > 1 ? orders[step - 2] : first) << "undo to " << step - 1 << "\n" << source();
    }
    ASSERT_EQ(source(), original);
    ASSERT_TRUE(pageShowsFile(first)) << "the page shows " << ::testing::PrintToString(shownCards());
}

// The number of a card pressed and dropped on its own label: it stays in
// its card, after the label, and the grid around the cards is left alone.
TEST_F(CanvasDragE2ETest, ANumberDroppedOnItsCardsLabelStaysInItsCard)
{
    const auto number = rectFound("[...document.querySelectorAll('section[aria-label=\"Highlights\"] article p')]"
                                  ".find((p) => p.textContent === '5')");
    const auto label = rectFound("[...document.querySelectorAll('section[aria-label=\"Highlights\"] article p')]"
                                 ".find((p) => p.textContent === 'Open design reviews')");
    ASSERT_TRUE(number && label);
    auto* webView = Glib::wrap(GTK_WIDGET(app().canvasWebView()));
    const double fromX = number->x + 4, fromY = number->y + number->height / 2;
    std::vector<std::string> hand = view_test::mousemoveTo(*webView, fromX, fromY);
    hand.insert(hand.end(), {"mousedown", "1"});
    addSweep(hand, fromX, fromY, label->x + label->width / 3, label->y + label->height * 0.75);
    view_test::xdotoolWhileRunning(*window, hand);
    ASSERT_TRUE(iterateFor([&] { return overlayShown("plivar-insertion-line"); }, 30s))
        << "no drop indicator while dragging";
    EXPECT_FALSE(overlayShown("plivar-container-highlight")) << "the grid is outlined as the target";
    view_test::xdotool(*window, {"mouseup", "1"});

    ASSERT_TRUE(waitForHistory(1, 1)) << editor.whatHappenedLast() << "\n" << source();
    const std::string text = source();
    const auto card = text.rfind("<article", text.find("Open design reviews"));
    const auto end = text.find("</article>", card);
    ASSERT_NE(card, std::string::npos);
    const std::string inCard = text.substr(card, end - card);
    EXPECT_NE(inCard.find(">5</p>"), std::string::npos) << text;
    EXPECT_LT(inCard.find("Open design reviews"), inCard.find(">5</p>")) << text;
    EXPECT_EQ(occurrences(text, kCard), 4u) << text;
    EXPECT_EQ(occurrences(text, ">5</p>"), 1u) << text;
}

// A click as a hand makes it: the pointer moves a few pixels between the
// press and the release. On a card not selected it selects the card, shows
// no drag and writes nothing, for every jitter a hand makes.
TEST_F(CanvasDragE2ETest, AClickWithAFewPixelsOfTravelSelectsAndMovesNothing)
{
    auto* webView = Glib::wrap(GTK_WIDGET(app().canvasWebView()));
    const std::vector<std::pair<int, int>> jitters {{3, 0}, {0, 4}, {4, 3}, {5, 5}, {-5, 3}, {3, -5}};
    for (std::size_t index = 0; index < jitters.size(); ++index) {
        const auto [dx, dy] = jitters[index];
        SCOPED_TRACE(std::to_string(dx) + ", " + std::to_string(dy));
        // A card other than the one the last click selected.
        const int card = int(index % 2) * 2 + 1;
        const auto* section = highlights();
        ASSERT_NE(section, nullptr);
        const std::string domId = section->children[card].domId;
        const auto rect = rectOf(domId);
        ASSERT_TRUE(rect);
        const double x = rect->x + 12, y = rect->y + rect->height / 2;
        std::vector<std::string> hand = view_test::mousemoveTo(*webView, x, y);
        const auto add = [&](std::vector<std::string> more) { hand.insert(hand.end(), more.begin(), more.end()); };
        add({"mousedown", "1", "sleep", "0.05"});
        add(view_test::mousemoveTo(*webView, x + dx / 2.0, y + dy / 2.0));
        add({"sleep", "0.05"});
        add(view_test::mousemoveTo(*webView, x + dx, y + dy));
        add({"sleep", "0.08", "mouseup", "1"});
        view_test::xdotoolWhileRunning(*window, hand);

        EXPECT_TRUE(iterateFor([&] { return app().selectionStore().selectedDomId() == domId; }, 30s))
            << "the click did not select the card; the selection is on "
            << app().selectionStore().selectedOid().value_or("nothing");
        settle();
        EXPECT_TRUE(app().editingStore().actionQueue().isEmpty());
        EXPECT_TRUE(app().editingStore().sessionHistory().entries().empty());
        EXPECT_EQ(pageValue("document.querySelector('[data-plivar-moved]') === null"), true);
        EXPECT_EQ(source(), original);
        // Apart from the next click, as a person's are.
        pauseAsAPersonDoes();
    }
}

// A list of items with the same classes and only text, rendered without
// keys, on a page of its own: the page keeps the item elements where they
// are and rewrites their text, so after a move the element that showed the
// dragged item shows its neighbour.
class UnkeyedListDragE2ETest : public CanvasDragE2ETest {
protected:
    static constexpr const char* kStepsPage = "src/app/steps/page.tsx";

    void SetUp() override
    {
        editor.prepareProject = [](const std::string& project) {
            std::filesystem::create_directories(project + "/src/app/steps");
            writeFileAtomically(project + "/" + kStepsPage,
                                "export default function StepsPage() {\n"
                                "  return (\n"
                                "    <main className=\"p-8\">\n"
                                "      <ul aria-label=\"Steps\" className=\"flex max-w-md flex-col gap-3\">\n"
                                "        <li className=\"rounded-lg border p-4\">Draft the brief</li>\n"
                                "        <li className=\"rounded-lg border p-4\">Review the layout</li>\n"
                                "        <li className=\"rounded-lg border p-4\">Ship the page</li>\n"
                                "      </ul>\n"
                                "    </main>\n"
                                "  );\n"
                                "}\n");
        };
        CanvasDragE2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(editor.navigate("/steps"));
        originalSteps = stepsSource();
    }

    std::string stepsSource() const
    {
        return readTextFileIfPresent(editor.project + "/" + kStepsPage).value_or("");
    }

    const DomTreeNode* steps()
    {
        const auto& tree = app().treeState().domTree();
        if (!tree)
            return nullptr;
        return findNode(*tree, [](const DomTreeNode& node) {
            return node.tag == "ul" && node.children.size() == 3 && node.children[0].tag == "li";
        });
    }

    // The texts of the items the page shows, in order, while no stand-in of
    // a move shows.
    std::vector<std::string> shownSteps()
    {
        const auto value = pageValue("document.querySelector('ul[aria-label=\"Steps\"] [data-plivar-moved]') ? []"
                                     " : [...document.querySelectorAll('ul[aria-label=\"Steps\"] li')]"
                                     ".filter((item) => item.offsetParent !== null)"
                                     ".map((item) => item.textContent)");
        return value.is_array() ? value.get<std::vector<std::string>>() : std::vector<std::string> {};
    }

    // Whether the item shown at `index` (counted from 1) is selected
    // everywhere and shows `label`.
    bool stepSelected(std::size_t index, const std::string& label)
    {
        const auto* list = steps();
        return list
            && selectionOn(list->children[index - 1],
                           "ul[aria-label=\"Steps\"] li:nth-child(" + std::to_string(index) + ")", label);
    }

    std::string selectedOid() { return app().selectionStore().selectedOid().value_or("nothing"); }

    std::string originalSteps;
};

TEST_F(UnkeyedListDragE2ETest, AnItemDraggedBelowItsNeighbourStaysSelectedThroughUndoAndRedo)
{
    const std::vector<std::string> before {"Draft the brief", "Review the layout", "Ship the page"};
    const std::vector<std::string> after {"Review the layout", "Draft the brief", "Ship the page"};
    const auto* list = steps();
    ASSERT_NE(list, nullptr);
    const std::string first = list->children[0].domId;
    const std::string second = list->children[1].domId;
    const auto firstRect = rectOf(first);
    ASSERT_TRUE(firstRect);
    pointerAt(firstRect->x + 6, firstRect->y + firstRect->height / 2);
    view_test::xdotool(*window, {"click", "1"});
    ASSERT_TRUE(iterateFor([&] { return app().selectionStore().selectedDomId() == first; }, 60s))
        << "the click did not select the item";

    // Onto the lower half of the second item: the first goes after it.
    dragOnto(first, second, 0.5, 0.75);
    view_test::xdotool(*window, {"mouseup", "1"});
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto text = stepsSource();
            return text.find("Review the layout") < text.find("Draft the brief");
        },
        90s))
        << "the move never reached the source";
    ASSERT_TRUE(waitForHistory(1));
    EXPECT_EQ(occurrences(stepsSource(), "<li "), 3u) << stepsSource();
    ASSERT_TRUE(iterateFor([&] { return shownSteps() == after; }, 60s)) << "the page never showed the move";
    EXPECT_TRUE(iterateFor([&] { return stepSelected(2, "Draft the brief"); }, 30s))
        << "after the move the selection is on " << selectedOid() << "\n" << editor.whatHappenedLast();

    app().undo();
    ASSERT_TRUE(waitForHistory(0));
    EXPECT_EQ(stepsSource(), originalSteps);
    ASSERT_TRUE(iterateFor([&] { return shownSteps() == before; }, 60s)) << "the page never showed the undo";
    EXPECT_TRUE(iterateFor([&] { return stepSelected(1, "Draft the brief"); }, 30s))
        << "after the undo the selection is on " << selectedOid();

    app().redo();
    ASSERT_TRUE(waitForHistory(1));
    ASSERT_TRUE(iterateFor([&] { return shownSteps() == after; }, 60s)) << "the page never showed the redo";
    EXPECT_TRUE(iterateFor([&] { return stepSelected(2, "Draft the brief"); }, 30s))
        << "after the redo the selection is on " << selectedOid();
}

} // namespace
} // namespace plivar

