#pragma once
// Shared set-up of the inspector store tests: a scripted engine on manual
// time, the store under test, and a record of everything it reports.
//
// Engine replies are keyed by oid (the parse by class string), so a test
// scripts each element once and can tell whose answer arrived. The loop is
// run after every step so started tasks reach their first await before the
// clock moves.

#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Theme/ColorText.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "PlivarAutomationSupport/RecordedEvents.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar::inspector_test {

using namespace std::chrono_literals;

inline ClassEditTarget editableTarget(const std::string& value)
{
    return ClassEditTarget{.editable = true, .value = value, .reason = std::nullopt};
}

inline TemplateContext contextFor(const std::string& oid)
{
    TemplateContext context;
    context.oid = oid;
    context.templateSite = TemplateSourceSite{oid, "app/page.tsx", 12, 7, "Hero"};
    context.scope.kind = "single";
    return context;
}

inline ParsedTailwindClasses parsedFrom(const std::string& classes)
{
    ParsedTailwindClasses parsed;
    parsed.raw = color_text::splitOnWhitespace(classes);
    parsed.layout.display = "flex";
    return parsed;
}

inline EnginePromotionContext promotionFor(const std::string& oid)
{
    EnginePromotionContext promotion;
    promotion.oid = oid;
    promotion.unsupportedReasons.push_back({"definition.none", "No definition", "Not a component", "readOnly"});
    return promotion;
}

inline ImageEditTarget imageFor(const std::string& oid)
{
    return ImageEditTarget{ImageEditTargetKind::supportedImport, true, "public/" + oid + ".png", "heroImage",
                           std::nullopt};
}

inline IconEditTarget iconFor(const std::string& oid)
{
    return IconEditTarget{IconEditTargetKind::supportedImport, true, IconProvider::lucideReact, "arrow-" + oid,
                          "ArrowIcon", std::nullopt};
}

// How long each of an element's six lookups takes.
struct Delays {
    std::chrono::milliseconds classTarget{0};
    std::chrono::milliseconds templateContext{0};
    std::chrono::milliseconds parse{0};
    std::chrono::milliseconds promotion{0};
    std::chrono::milliseconds image{0};
    std::chrono::milliseconds icon{0};
};

// One element as the tests select it; its class string is also the parse key.
struct Element {
    std::string domId;
    std::string oid;
    std::string tagName;
    std::optional<std::string> className;
};

inline const Element kCard{"dom-1", "oid-card", "div", "p-4 flex"};
inline const Element kButton{"dom-2", "oid-button", "button", "px-2 text-sm"};

template <class Value>
bool isResolvedWith(const FieldState<Value>& state, const Value& expected)
{
    return state.isResolved() && *state.resolvedValue() == expected;
}

class InspectorStoreTest : public testing::Test {
protected:
    InspectorStoreTest()
    {
        store->changed.connect([this] { ++changes; });
        store->onSnapshotWrite = [this](const InspectorSnapshot& snapshot) { writes.push_back(snapshot); };
        store->onTemplateContextChanged
            = [this](const std::optional<TemplateContext>& context) { emittedContexts.push_back(context); };
    }

    void TearDown() override
    {
        store.reset();
        runPendingEvents();
        // Let every pending fake delay run out, so no task is left waiting.
        while (clock.advanceToNextDeadline())
            runPendingEvents();
    }

    // Every lookup of `element` answers after its delay.
    void script(const Element& element, Delays delays = {})
    {
        engine.classEditTargetReplies.answerFor(element.oid, editableTarget(element.className.value_or("")),
                                                delays.classTarget);
        engine.resolveTemplateContextReplies.answerFor(element.oid, contextFor(element.oid), delays.templateContext);
        engine.parseClassesReplies.answerFor(element.className.value_or(""), parsedFrom(element.className.value_or("")),
                                             delays.parse);
        engine.promotionContextReplies.answerFor(element.oid, promotionFor(element.oid), delays.promotion);
        engine.imageEditTargetReplies.answerFor(element.oid, imageFor(element.oid), delays.image);
        engine.iconEditTargetReplies.answerFor(element.oid, iconFor(element.oid), delays.icon);
    }

    void begin(const Element& element)
    {
        store->beginInspection(element.domId, element.oid, element.tagName, element.className);
        runPendingEvents();
    }

    void advance(std::chrono::milliseconds step)
    {
        clock.advance(step);
        runPendingEvents();
    }

    // Selects `element` with every answer immediate and runs its load to the end.
    void inspectCompletely(const Element& element)
    {
        script(element);
        begin(element);
        ASSERT_FALSE(store->snapshot().isMetadataLoading);
    }

    static InspectorSelectionContext selectionOf(const Element& element)
    {
        return {element.domId, element.oid, element.tagName, element.className};
    }

    static bool shows(const InspectorSnapshot& snapshot, const Element& element)
    {
        return snapshot.selection == selectionOf(element);
    }

    // The complete state of a finished load of `element` with the scripted answers.
    static void expectComplete(const InspectorSnapshot& snapshot, const Element& element)
    {
        EXPECT_TRUE(shows(snapshot, element));
        EXPECT_TRUE(isResolvedWith(snapshot.classEditTargetState, editableTarget(element.className.value_or(""))));
        EXPECT_TRUE(isResolvedWith(snapshot.templateContextState, std::optional(contextFor(element.oid))));
        EXPECT_TRUE(isResolvedWith(snapshot.parsedClassesState, std::optional(parsedFrom(element.className.value_or("")))));
        EXPECT_EQ(snapshot.promotionContext, promotionFor(element.oid));
        EXPECT_EQ(snapshot.imageEditTarget, imageFor(element.oid));
        EXPECT_EQ(snapshot.iconEditTarget, iconFor(element.oid));
        EXPECT_FALSE(snapshot.isMetadataLoading);
        EXPECT_FALSE(snapshot.isScopeTargetLoading);
    }

    // The domIds of the selections the soft deadline showed early, from the
    // diagnostic log.
    std::vector<std::string> deadlineFiredFor() const
    {
        std::vector<std::string> domIds;
        for (const auto& event : test_support::recordedEvents(logPath, "inspector.soft-deadline.fired"))
            domIds.push_back(event.metadata.at("domId"));
        return domIds;
    }

    ManualClock clock;
    ScopedClock useManualClock{clock};
    TempDirectory logDirectory;
    std::string logPath = logDirectory.filePath("app.log");
    ChaosDiagnosticsLogger diagnostics{Environment{{"PLIVAR_UI_TEST_APP_LOG", logPath}}};
    FakeEngineService engine;
    std::unique_ptr<InspectorStore> store = std::make_unique<InspectorStore>(engine, diagnostics);
    int changes = 0;
    std::vector<InspectorSnapshot> writes;
    std::vector<std::optional<TemplateContext>> emittedContexts;
};

} // namespace plivar::inspector_test
