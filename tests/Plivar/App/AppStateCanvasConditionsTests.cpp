// The selection's class report follows the canvas: a resize across a
// breakpoint or another colour scheme has the classes parsed again under
// the new width and scheme, so the inspector shows the class now in effect.

#include "AppStateTestHarness.hpp"

namespace plivar {
namespace {

using namespace app_state_test;

BridgeMessage conditionsMessage(std::string domId, std::string oid, std::int64_t width, std::string scheme)
{
    BridgeMessage message = elementMessage("canvasConditionsChanged", std::move(domId), std::move(oid));
    message.tagName.reset();
    message.className.reset();
    message.viewportWidth = width;
    message.colorScheme = std::move(scheme);
    return message;
}

class CanvasConditionsTest : public AppStateEditingTest {
protected:
    std::vector<std::vector<std::string>> parses() const
    {
        std::vector<std::vector<std::string>> found;
        for (const auto& call : engine->calls())
            if (call.operation == "parseClasses")
                found.push_back(call.arguments);
        return found;
    }
};

TEST_F(CanvasConditionsTest, ANewWidthOrSchemeOfTheSelectionParsesItsClassesAgainUnderThem)
{
    app().handleBridgeMessage(pageTree());
    auto selected = elementMessage("elementSelected", "dom-2", "p1");
    selected.className = "text-3xl md:text-6xl dark:text-white";
    selected.viewportWidth = 1024;
    selected.colorScheme = "light";
    app().handleBridgeMessage(selected);
    runPendingEvents();
    ASSERT_EQ(parses().size(), 1u);
    EXPECT_EQ(parses().back(), (std::vector<std::string> {"text-3xl md:text-6xl dark:text-white", "1024 light"}));

    // [message, parses expected after it, last parse's conditions]
    struct Step {
        BridgeMessage message;
        std::size_t parses;
        std::string conditions;
    };
    const std::vector<Step> steps = {
        {conditionsMessage("dom-2", "p1", 600, "light"), 2, "600 light"},
        {conditionsMessage("dom-2", "p1", 600, "light"), 2, "600 light"}, // the same again
        {conditionsMessage("dom-2", "p1", 600, "dark"), 3, "600 dark"},
        {conditionsMessage("dom-1", "s1", 1400, "dark"), 3, "600 dark"}, // not the selection
        {conditionsMessage("dom-2", "p1", -1, "dark"), 3, "600 dark"},
    };
    for (const auto& step : steps) {
        app().handleBridgeMessage(step.message);
        runPendingEvents();
        ASSERT_EQ(parses().size(), step.parses) << *step.message.viewportWidth;
        EXPECT_EQ(parses().back(), (std::vector<std::string> {"text-3xl md:text-6xl dark:text-white", step.conditions}));
    }
    EXPECT_EQ(app().selectionStore().inspectorStore().canvasConditions(), (CanvasConditions {600, true}));

    app().handleBridgeMessage(elementMessage("elementDeselected", std::nullopt, std::nullopt));
    app().handleBridgeMessage(conditionsMessage("dom-2", "p1", 1400, "light"));
    runPendingEvents();
    EXPECT_EQ(parses().size(), 3u) << "without a selection nothing is parsed";
}

// A class-less paragraph inside a white link: the colour it inherits
// changes with the link (an outside edit, an undo), and the page's report of
// the colour now in effect reaches the selection, which the inspector's
// Foreground swatch shows.
TEST_F(CanvasConditionsTest, TheColoursThePageNowComputesForTheSelectionReachItsRecord)
{
    app().handleBridgeMessage(pageTree());
    auto selected = elementMessage("elementSelected", "dom-2", "p1");
    selected.className.reset();
    selected.computedBackgroundColor = "rgba(0, 0, 0, 0)";
    selected.computedTextColor = "rgb(255, 255, 255)";
    app().handleBridgeMessage(selected);
    runPendingEvents();
    ASSERT_TRUE(app().selectionStore().selectedElement());
    EXPECT_EQ(app().selectionStore().selectedElement()->computedTextColor, "rgb(255, 255, 255)");

    const auto coloursMessage = [](std::string domId, std::string oid, std::string text) {
        BridgeMessage message = elementMessage("computedColorsChanged", std::move(domId), std::move(oid));
        message.tagName.reset();
        message.className.reset();
        message.computedBackgroundColor = "rgba(0, 0, 0, 0)";
        message.computedTextColor = std::move(text);
        return message;
    };
    int changes = 0;
    sigc::connection counting = app().selectionStore().changed.connect([&] { ++changes; });
    app().handleBridgeMessage(coloursMessage("dom-2", "p1", "rgb(10, 10, 10)"));
    EXPECT_EQ(app().selectionStore().selectedElement()->computedTextColor, "rgb(10, 10, 10)");
    EXPECT_EQ(changes, 1);
    app().handleBridgeMessage(coloursMessage("dom-1", "s1", "rgb(1, 2, 3)"));
    EXPECT_EQ(app().selectionStore().selectedElement()->computedTextColor, "rgb(10, 10, 10)") << "another element's";
    EXPECT_EQ(app().selectionStore().selectedElement()->className, std::nullopt);
    EXPECT_EQ(changes, 1);
    counting.disconnect();
}

} // namespace
} // namespace plivar
