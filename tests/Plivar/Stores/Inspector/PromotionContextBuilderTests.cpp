/*
 * These tests pin what buildPromotionContext decides about an edit to the selected element:
 * whether it returns a context at all, which layer the edit lands on, whether a switch to the
 * definition is offered, and which notes come along. Small builders assemble a template
 * definition, wrap it in a template context and put that into a snapshot as resolved or still
 * resolving state. One table crosses edit scope with template situations, and the later tests look
 * closely at the offer's text, the choice of definition file, the merging of engine notes and the
 * generic summary. The editable flag is an input to the builder, so each test supplies it.
 */
#include "Plivar/Stores/Inspector/PromotionContextBuilder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plivar {
namespace {

// With no argument, every field that canEdit looks at is filled in, so a test can spoil exactly
// one of them and know what caused the result. Passing a path changes only the file.
TemplateDefinition localDefinition(std::optional<std::string> file = "src/components/ui/Button.tsx")
{
    TemplateDefinition definition;
    definition.kind = "local";
    definition.symbolName = "Button";
    definition.file = std::move(file);
    definition.line = 4;
    definition.col = 2;
    definition.rootOid = "button-root";
    return definition;
}

// The kind alone makes canEdit false here, whatever the location fields hold.
TemplateDefinition externalDefinition()
{
    TemplateDefinition definition;
    definition.kind = "external";
    definition.symbolName = "Icon";
    definition.moduleSpecifier = "lucide-react";
    return definition;
}

// Only scope kind and definition vary; the oid and template site are fixed, so a difference
// between two results comes from those two arguments. The oid matches the one selected in
// snapshotWith.
TemplateContext context(std::string scopeKind, std::optional<TemplateDefinition> definition)
{
    TemplateContext result;
    result.oid = "oid-1";
    result.templateSite = { "oid-1", "app/page.tsx", 10, 4, "Page" };
    result.scope.kind = std::move(scopeKind);
    result.definition = std::move(definition);
    return result;
}

// Passing std::nullopt still gives a resolved state, one whose value is an empty context. That
// means "looked up, nothing found" and is a different input from resolvingSnapshot.
InspectorSnapshot snapshotWith(std::optional<TemplateContext> templateContext)
{
    InspectorSnapshot snapshot;
    snapshot.selection = InspectorSelectionContext { "dom-1", "oid-1", "button", std::nullopt };
    snapshot.templateContextState = FieldState<std::optional<TemplateContext>>::resolved(std::move(templateContext));
    return snapshot;
}

// The selection is the same as in snapshotWith, so the unfinished lookup is the only difference
// between the two snapshots.
InspectorSnapshot resolvingSnapshot()
{
    InspectorSnapshot snapshot;
    snapshot.selection = InspectorSelectionContext { "dom-1", "oid-1", "button", std::nullopt };
    snapshot.templateContextState = FieldState<std::optional<TemplateContext>>::resolving();
    return snapshot;
}

// Computes the editable flag for the table: a local definition with a file, a line and a column.
// The column is tested for presence, not value, so column 0 would still count.
bool canEdit(const std::optional<TemplateContext>& context)
{
    return context && context->definition && context->definition->kind == "local" && context->definition->file
        && context->definition->line && context->definition->col;
}

TEST(PromotionContextBuilderTest, SituationTable)
{
    // Kind, file and line stay valid, so canEdit gets as far as its last check and fails there.
    TemplateDefinition noColumn = localDefinition();
    noColumn.col.reset();
    struct Case {
        const char* name;
        DurableEditScope scope;
        // Each row must set this, since the loop dereferences it without a check.
        std::optional<InspectorSnapshot> snapshot;
        bool returnsContext;
        // This and the two fields below are compared only when returnsContext is true; in the
        // other rows their {} values are just filler.
        EditSystemLayer layer;
        bool offersDefinition;
        // Compared as a whole vector, so a missing, extra or reordered note id fails the row.
        std::vector<std::string> noteIds;
    };
    using enum DurableEditScope;
    // In template scope, "repeated" yields sharedTemplate even when the definition can't be
    // edited, while "single" yields a context only when it can. For example, an external
    // definition makes canEdit false: with "repeated" the context comes back without an offer but
    // with definition.external, with "single" nothing comes back. Definition scope returns a
    // context in each of its rows and offers no switch, as the edit is already on that layer. An
    // external definition under an ambiguous scope gives the external note, not the ambiguous one.
    const std::vector<Case> cases {
        { "template, no context", template_, snapshotWith(std::nullopt), false, {}, false, {} },
        { "template, context resolving", template_, resolvingSnapshot(), false, {}, false, {} },
        { "template, local, single", template_, snapshotWith(context("single", localDefinition())), true,
            EditSystemLayer::instance, true, {} },
        { "template, local, repeated", template_, snapshotWith(context("repeated", localDefinition())), true,
            EditSystemLayer::sharedTemplate, true, {} },
        { "template, no definition, single", template_, snapshotWith(context("single", std::nullopt)), false, {},
            false, {} },
        // Notes are collected but dropped with the context.
        { "template, external, single", template_, snapshotWith(context("single", externalDefinition())), false, {},
            false, {} },
        { "template, local without column, single", template_, snapshotWith(context("single", noColumn)), false, {},
            false, {} },
        { "template, external, repeated", template_, snapshotWith(context("repeated", externalDefinition())), true,
            EditSystemLayer::sharedTemplate, false, { "definition.external" } },
        { "template, no definition, repeated", template_, snapshotWith(context("repeated", std::nullopt)), true,
            EditSystemLayer::sharedTemplate, false, {} },
        { "template, ambiguous", template_, snapshotWith(context("ambiguous", std::nullopt)), false, {}, false, {} },
        { "definition, ambiguous", definition, snapshotWith(context("ambiguous", std::nullopt)), true,
            EditSystemLayer::definition, false, { "definition.ambiguous" } },
        { "definition, context", definition, snapshotWith(context("single", localDefinition())), true,
            EditSystemLayer::definition, false, {} },
        { "definition, external", definition, snapshotWith(context("ambiguous", externalDefinition())), true,
            EditSystemLayer::definition, false, { "definition.external" } },
        { "definition, no context", definition, snapshotWith(std::nullopt), true, EditSystemLayer::definition, false,
            {} },
        { "definition, context resolving", definition, resolvingSnapshot(), true, EditSystemLayer::definition, false,
            {} },
    };
    for (const Case& testCase : cases) {
        const InspectorSnapshot& snapshot = *testCase.snapshot;
        // There are two levels to unwrap: the pointer tells whether a resolved value exists, and
        // canEdit then handles an optional that may be empty.
        const auto* resolved = snapshot.templateContextState.resolvedValue();
        const bool editable = resolved && canEdit(*resolved);
        // Without a tree node there is no instance count, so the expected layers follow from scope
        // and context alone.
        const auto result = buildPromotionContext(snapshot, testCase.scope, editable, nullptr);
        // A fatal check: a mismatch ends the whole test, and the rows after it do not run.
        ASSERT_EQ(result.has_value(), testCase.returnsContext) << testCase.name;
        if (!result)
            continue;
        EXPECT_EQ(result->currentLayer, testCase.layer) << testCase.name;
        EXPECT_EQ(!result->opportunities.empty(), testCase.offersDefinition) << testCase.name;
        std::vector<std::string> noteIds;
        for (const auto& note : result->notes)
            noteIds.push_back(note.id);
        EXPECT_EQ(noteIds, testCase.noteIds) << testCase.name;
    }
}

// Follows one offer through all its fields. The template scope is "single", so the 3 in the blast
// radius comes from the node's instanceCount, and the 14 from the engine's opportunity.
TEST(PromotionContextBuilderTest, TheSharedDefinitionOffer)
{
    DomTreeNode node;
    node.domId = "dom-1";
    node.oid = "oid-1";
    node.tag = "button";
    node.instanceCount = 3;
    EnginePromotionContext engine;
    engine.oid = "oid-1";
    // The second value, the engine's file, is left empty, so the detail falls back to the template
    // context's src/components/ui/Button.tsx, shortened to ui/Button.tsx.
    engine.definitionOpportunity = EngineDefinitionPromotionOpportunity { "Button", std::nullopt, "button-root",
        std::nullopt, 14 };
    InspectorSnapshot snapshot = snapshotWith(context("single", localDefinition()));
    snapshot.promotionContext = engine;

    const auto result = buildPromotionContext(snapshot, DurableEditScope::template_, true, &node);
    ASSERT_TRUE(result);
    // Must be fatal, because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(result->opportunities.size(), 1u);
    const EditPromotionOpportunity& offer = result->opportunities.front();
    EXPECT_EQ(offer.id, "definition");
    EXPECT_EQ(offer.targetLayer, EditSystemLayer::definition);
    EXPECT_EQ(offer.title, "Shared Definition");
    EXPECT_EQ(offer.summary, "Route this edit through Button so every use stays in sync.");
    EXPECT_EQ(offer.status, EditPromotionOpportunityStatus::ready);
    EXPECT_EQ(offer.action, EditPromotionAction::switchToDefinition());
    EXPECT_EQ(offer.detail, "Definition source: ui/Button.tsx");
    ASSERT_TRUE(offer.blastRadius);
    EXPECT_EQ(offer.blastRadius->currentRouteInstanceCount, 3);
    EXPECT_EQ(offer.blastRadius->description,
        "Current route: 3 rendered instances already share this pattern. Project: 14 indexed uses resolve to Button.");
    // The page renders the selection three times from one source line: an
    // edit changes all three, whatever the engine's scope said.
    EXPECT_EQ(result->currentLayerSummary,
        "This selection already comes from shared repeated output on the current route.");
}

TEST(PromotionContextBuilderTest, DefinitionSourceDetail)
{
    // Yields std::nullopt both when no context and when no offer comes back, so either case shows
    // up as a failed comparison instead of a bad dereference.
    auto detailFor = [](std::optional<std::string> templateFile, std::optional<std::string> engineFile) {
        InspectorSnapshot snapshot = snapshotWith(context("single", localDefinition(std::move(templateFile))));
        if (engineFile) {
            EnginePromotionContext engine;
            engine.definitionOpportunity = EngineDefinitionPromotionOpportunity { "Button", engineFile };
            snapshot.promotionContext = engine;
        }
        // The flag is passed as true directly, so canEdit plays no part here.
        const auto result = buildPromotionContext(snapshot, DurableEditScope::template_, true, nullptr);
        return result && !result->opportunities.empty() ? result->opportunities.front().detail : std::nullopt;
    };
    // A path with a single component is shown as it is.
    EXPECT_EQ(detailFor("Button.tsx", std::nullopt), "Definition source: Button.tsx");
    EXPECT_EQ(detailFor("/abs/path/to/Card.tsx", std::nullopt), "Definition source: to/Card.tsx");
    // The engine's file wins over the template context's.
    EXPECT_EQ(detailFor("src/a/Old.tsx", "src/components/New.tsx"), "Definition source: components/New.tsx");
    // Empty components are skipped, so the doubled slash doesn't use up one of the two places.
    EXPECT_EQ(lastTwoPathComponents("a//b"), "a/b");
    EXPECT_EQ(lastTwoPathComponents(""), "");
}

TEST(PromotionContextBuilderTest, EngineNotesAreFilteredAndDeduplicated)
{
    EnginePromotionContext engine;
    // Three reasons go in and one survives: the second repeats an id, so the first one's text is
    // kept, and the token reason is dropped. The external definition then adds its own note after
    // it, which makes the two expected below.
    engine.unsupportedReasons = {
        { "definition.dynamic", "Dynamic definition", "first", "unsupported" },
        { "definition.dynamic", "Dynamic definition", "second", "readOnly" },
        { "token.background", "Token", "not about definitions", "readOnly" },
    };
    // The scope has to be "repeated": a "single" scope with an external definition returns no
    // context, and the notes would go with it.
    InspectorSnapshot snapshot = snapshotWith(context("repeated", externalDefinition()));
    snapshot.promotionContext = engine;
    const auto result = buildPromotionContext(snapshot, DurableEditScope::template_, false, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->currentLayer, EditSystemLayer::sharedTemplate);
    EXPECT_TRUE(result->opportunities.empty());
    ASSERT_EQ(result->notes.size(), 2u);
    EXPECT_EQ(result->notes[0].id, "definition.dynamic");
    EXPECT_EQ(result->notes[0].detail, "first");
    EXPECT_EQ(result->notes[1].id, "definition.external");
    EXPECT_EQ(result->notes[1].title, "Definition promotion unavailable");
    EXPECT_EQ(result->notes[1].tone, EditPromotionNote::Tone::readOnly);
}

// Definition scope does not wait for the template lookup. While it is unresolved the summary names
// no component, and there is neither a detail nor a note.
TEST(PromotionContextBuilderTest, DefinitionScopeWithoutContextHasTheGenericSummary)
{
    const auto result = buildPromotionContext(resolvingSnapshot(), DurableEditScope::definition, false, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->currentLayerSummary, "Edits are currently scoped to the component definition.");
    EXPECT_EQ(result->currentLayerDetail, std::nullopt);
    EXPECT_TRUE(result->notes.empty());
}

} // namespace
} // namespace plivar
