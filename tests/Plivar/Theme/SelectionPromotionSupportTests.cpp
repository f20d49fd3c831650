/*
 * Checks the decisions behind offering to move an edit from one selection to something shared. A
 * raw class value is reduced to a token name, which is matched against the engine's opportunities
 * first and the manifest second. The edit scope, template context and rendered instance count
 * together choose the current layer, and that layer picks the summary and detail texts. Notes on
 * why a definition can't be edited are gathered from the engine and from built-in rules, then
 * deduplicated by id. The last test covers the text on how far a definition edit reaches.
 */
#include "Plivar/Theme/SelectionPromotionSupport.hpp"

#include "Plivar/Theme/TestManifests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plivar {
namespace {

using Support = SelectionPromotionSupport;
using Tone = EditPromotionNote::Tone;

// The token id is set separately from the name, so a test can point an opportunity at a token with
// another name or at one that doesn't exist.
EngineTokenPromotionOpportunity opportunity(const std::string& property, const std::string& tokenId,
    const std::string& matchedName)
{
    EngineTokenPromotionOpportunity result;
    result.property = property;
    result.tokenId = tokenId;
    result.tokenName = matchedName;
    result.matchedTokenName = matchedName;
    return result;
}

std::optional<std::string> promotedId(std::string_view property, std::optional<std::string> raw,
    const EnginePromotionContext* engine, const DesignSystemManifest* manifest)
{
    const auto token = Support::promotionToken(property, raw, engine, manifest);
    return token ? std::optional<std::string>(token->id) : std::nullopt;
}

TemplateContext context(const std::string& scopeKind, std::optional<TemplateDefinition> definition = std::nullopt)
{
    TemplateContext result;
    result.oid = "oid-1";
    result.scope.kind = scopeKind;
    result.definition = std::move(definition);
    return result;
}

// The symbol name is fixed, which is why the summaries expected below speak of the "shared Button
// definition".
TemplateDefinition definition(const std::string& kind, std::optional<std::string> file = std::nullopt,
    std::optional<std::string> reason = std::nullopt)
{
    TemplateDefinition result;
    result.kind = kind;
    result.symbolName = "Button";
    result.file = std::move(file);
    result.reason = std::move(reason);
    return result;
}

// Passing std::nullopt leaves the instance count unset, which the cases below treat separately
// from a count of 1.
DomTreeNode nodeWithInstances(std::optional<std::int64_t> count)
{
    DomTreeNode node;
    node.domId = "dom-1";
    node.oid = "oid-1";
    node.tag = "li";
    node.instanceCount = count;
    return node;
}

TEST(SelectionPromotionSupportTests, TailwindBaseTokenName)
{
    // The cut is made at the last slash, so "a/b/40" keeps "a/b". The keywords are rejected as
    // whole values, before the opacity is removed: "white" gives nothing, but "white/50" gives
    // "white". A bracket in the opacity part also rules out a token.
    const struct {
        const char* raw;
        std::optional<std::string> expected;
    } cases[] = {
        { "blue-500/40", "blue-500" }, { "primary", "primary" }, { "a/b/40", "a/b" }, { "[#ff0000]", std::nullopt },
        { "primary/[0.4]", std::nullopt }, { "transparent", std::nullopt }, { "white", std::nullopt },
        { "black", std::nullopt }, { "white/50", "white" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Support::tailwindBaseTokenName(c.raw), c.expected);
    }
}

TEST(SelectionPromotionSupportTests, PromotionToken)
{
    // The border opportunity matches the name blue-500 but points at tok-engine, while the
    // manifest's own blue-500 is tok-blue. The id returned therefore shows which route gave the
    // answer.
    const auto manifest = test::makeManifest({ { { "tok-blue", "blue-500", "#0000ff" } },
        { { "tok-engine", "brand", "#ff0000" } } });
    EnginePromotionContext engine;
    engine.tokenOpportunities = { opportunity("border", "tok-engine", "blue-500"),
        opportunity("background", "tok-engine", "brand") };

    // Values no token can stand for never reach the engine or the manifest.
    for (const auto& raw : { std::optional<std::string>(), std::optional<std::string>(""),
             std::optional<std::string>("[#ff0000]"), std::optional<std::string>("transparent"),
             std::optional<std::string>("white"), std::optional<std::string>("black") }) {
        EXPECT_FALSE(promotedId("background", raw, &engine, &manifest).has_value());
    }
    // A matching opportunity decides by token id.
    EXPECT_EQ(promotedId("background", "brand/40", &engine, &manifest), "tok-engine");
    // Looking the name up in the manifest would have given tok-blue.
    EXPECT_EQ(promotedId("border", "blue-500", &engine, &manifest), "tok-engine");
    // A "border" opportunity does not answer a "background" request.
    EXPECT_EQ(promotedId("background", "blue-500", &engine, &manifest), "tok-blue");
    // Without an engine context the manifest is searched by name.
    EXPECT_EQ(promotedId("background", "blue-500", nullptr, &manifest), "tok-blue");

    // An opportunity whose token is gone gives nothing, even though a token
    // of that name exists.
    EnginePromotionContext stale;
    stale.tokenOpportunities = { opportunity("background", "tok-missing", "blue-500") };
    EXPECT_FALSE(promotedId("background", "blue-500", &stale, &manifest).has_value());
    // With no manifest there is nowhere to look the opportunity's id up, so the result is empty as
    // well.
    EXPECT_FALSE(promotedId("background", "blue-500", &stale, nullptr).has_value());
}

TEST(SelectionPromotionSupportTests, CurrentLayer)
{
    // The scope kind and the instance count are two separate routes to the shared template layer,
    // and either is enough. The definition scope overrides both and needs no context.
    const auto repeated = context("repeated");
    const auto single = context("single");
    EXPECT_EQ(Support::currentLayer(nullptr, DurableEditScope::definition), EditSystemLayer::definition);
    EXPECT_EQ(Support::currentLayer(&repeated, DurableEditScope::definition), EditSystemLayer::definition);
    EXPECT_EQ(Support::currentLayer(nullptr, DurableEditScope::template_), EditSystemLayer::instance);
    EXPECT_EQ(Support::currentLayer(&repeated, DurableEditScope::template_), EditSystemLayer::sharedTemplate);
    EXPECT_EQ(Support::currentLayer(&single, DurableEditScope::template_), EditSystemLayer::instance);
    // The page rendering the site more than once makes it shared too.
    DomTreeNode card;
    card.instanceCount = 3;
    EXPECT_EQ(Support::currentLayer(&single, DurableEditScope::template_, &card), EditSystemLayer::sharedTemplate);
    EXPECT_EQ(Support::currentLayer(nullptr, DurableEditScope::template_, &card), EditSystemLayer::sharedTemplate);
    EXPECT_EQ(Support::currentLayer(nullptr, DurableEditScope::definition, &card), EditSystemLayer::definition);
    // A single rendered instance isn't sharing, so the "single" context decides and the layer
    // drops back to instance.
    card.instanceCount = 1;
    EXPECT_EQ(Support::currentLayer(&single, DurableEditScope::template_, &card), EditSystemLayer::instance);
}

TEST(SelectionPromotionSupportTests, SummaryAndDetailTexts)
{
    auto repeated = context("repeated");
    repeated.scope.repeatedExpressionSummary = "items.map(item => <Card />)";
    const auto nested = context("single", definition("local", "src/components/ui/Button.tsx"));
    const auto flat = context("single", definition("local", "Button.tsx"));
    const auto noFile = context("single", definition("local"));
    const auto three = nodeWithInstances(3);
    const auto one = nodeWithInstances(1);
    const auto unknown = nodeWithInstances(std::nullopt);

    // For a shared template, a count above 1 gives the route text; a count of 1 or none falls back
    // to the repeated expression, and without a context there is no detail. A definition's file is
    // shortened to its last two path parts, so src/components/ui/Button.tsx becomes ui/Button.tsx.
    // The instance and design token rows get a context and a node as well, to show that neither
    // changes their text.
    const struct {
        EditSystemLayer layer;
        const TemplateContext* context;
        const DomTreeNode* node;
        const char* summary;
        std::optional<std::string> detail;
    } cases[] = {
        { EditSystemLayer::instance, &repeated, &three, "Changes currently apply only to this selection.", std::nullopt },
        { EditSystemLayer::sharedTemplate, &repeated, &three,
            "This selection already comes from shared repeated output on the current route.",
            "Current route: 3 rendered instances already share this template." },
        { EditSystemLayer::sharedTemplate, &repeated, &one, "This selection already comes from shared repeated output.",
            "items.map(item => <Card />)" },
        { EditSystemLayer::sharedTemplate, &repeated, &unknown,
            "This selection already comes from shared repeated output.", "items.map(item => <Card />)" },
        { EditSystemLayer::sharedTemplate, nullptr, nullptr, "This selection already comes from shared repeated output.",
            std::nullopt },
        { EditSystemLayer::definition, nullptr, nullptr, "Edits are currently scoped to the component definition.",
            std::nullopt },
        { EditSystemLayer::definition, &nested, nullptr, "Edits are currently scoped to the shared Button definition.",
            "Definition source: ui/Button.tsx" },
        { EditSystemLayer::definition, &flat, nullptr, "Edits are currently scoped to the shared Button definition.",
            "Definition source: Button.tsx" },
        { EditSystemLayer::definition, &noFile, nullptr, "Edits are currently scoped to the shared Button definition.",
            std::nullopt },
        { EditSystemLayer::designToken, &nested, &three, "This edit is already bound to a shared design token.",
            std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(Support::currentLayerSummary(c.layer, c.context, c.node), c.summary);
        EXPECT_EQ(Support::currentLayerDetail(c.layer, c.context, c.node), c.detail);
    }
}

// The id is built into the title and detail, so an engine note can be told from a built-in note
// with the same id.
EnginePromotionUnsupportedReason reason(const std::string& id, const std::string& tone)
{
    return { id, "Engine title " + id, "Engine detail " + id, tone };
}

// Keeps order and duplicates, since both matter when notes are compared before and after
// deduplication.
std::vector<std::pair<std::string, Tone>> idsAndTones(const std::vector<EditPromotionNote>& notes)
{
    std::vector<std::pair<std::string, Tone>> result;
    for (const auto& note : notes)
        result.emplace_back(note.id, note.tone);
    return result;
}

TEST(SelectionPromotionSupportTests, DefinitionNotes)
{
    // The token reason must not show up among the definition notes. The "info" tone has no
    // counterpart in the results and comes out as unsupported, while "readOnly" carries over.
    EnginePromotionContext engine;
    engine.unsupportedReasons = { reason("definition.external", "info"), reason("token.none", "readOnly"),
        reason("definition.locked", "readOnly") };

    // The engine's note comes first and wins over ours of the same id.
    std::vector<EditPromotionNote> notes;
    Support::appendDefinitionNotes(context("ambiguous", definition("external")), &engine, false, notes);
    using Pair = std::pair<std::string, Tone>;
    EXPECT_EQ(idsAndTones(notes), (std::vector<Pair> { { "definition.external", Tone::unsupported },
                                      { "definition.locked", Tone::readOnly }, { "definition.external", Tone::readOnly } }));
    // The two definition.external notes differ in tone, so duplicates are judged by id alone and
    // the first one stays. This is why the engine's notes have to be appended before the built-in
    // ones.
    const auto deduped = Support::dedupeNotes(notes);
    EXPECT_EQ(idsAndTones(deduped),
        (std::vector<Pair> { { "definition.external", Tone::unsupported }, { "definition.locked", Tone::readOnly } }));
    EXPECT_EQ(deduped.front().title, "Engine title definition.external");

    // An external definition is reported even when the scope is "single", and its own reason
    // replaces the stock detail. In an ambiguous scope, an external or unresolved definition gives
    // its specific note and not the ambiguous one as well. The ambiguous note is left out when the
    // definition can be edited, and a repeated scope without a definition gives no note.
    const struct {
        TemplateContext context;
        bool canEditDefinition;
        std::vector<EditPromotionNote> expected;
    } cases[] = {
        { context("ambiguous", definition("external")), false,
            { { "definition.external", "Definition promotion unavailable",
                "This component definition resolves outside the local project.", Tone::readOnly } } },
        { context("single", definition("external", std::nullopt, "From a package.")), false,
            { { "definition.external", "Definition promotion unavailable", "From a package.", Tone::readOnly } } },
        { context("ambiguous", definition("unresolved")), false,
            { { "definition.unresolved", "Definition promotion unavailable",
                "Plivar could not resolve a precise local definition root for this selection.", Tone::unsupported } } },
        { context("ambiguous", definition("local")), false,
            { { "definition.ambiguous", "System boundary is ambiguous",
                "Plivar could not prove a reusable definition boundary for this selection yet.", Tone::unsupported } } },
        { context("ambiguous"), true, {} },
        { context("repeated"), false, {} },
    };
    for (const auto& c : cases) {
        std::vector<EditPromotionNote> appended;
        Support::appendDefinitionNotes(c.context, nullptr, c.canEditDefinition, appended);
        EXPECT_EQ(appended, c.expected);
    }
    // The scope's reason replaces the stock detail of the ambiguous note, just as a definition's
    // reason does for external ones. No definition is needed for this note to appear.
    auto withReason = context("ambiguous");
    withReason.scope.reason = "Rendered through a slot.";
    std::vector<EditPromotionNote> appended;
    Support::appendDefinitionNotes(withReason, nullptr, false, appended);
    // Ends the test if nothing was appended, because front() on an empty vector is undefined.
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ(appended.front().detail, "Rendered through a slot.");
}

TEST(SelectionPromotionSupportTests, DefinitionBlastRadius)
{
    // The number in the result is the count of rendered instances, and it is set only when that is
    // above 1; counts of 0 and 1 leave it empty, as in the row with 0 instances and 3 uses.
    // Project uses appear in the text but never become the number: 14 uses with no instance count
    // still give std::nullopt. The sentence about future edits is the fallback when neither count
    // has anything to report.
    const struct {
        std::optional<std::int64_t> instances;
        std::optional<std::int64_t> uses;
        EditBlastRadius expected;
    } cases[] = {
        { 2, 14, { 2, "Current route: 2 rendered instances already share this pattern. Project: 14 indexed uses resolve to Card." } },
        { 5, std::nullopt, { 5, "Current route: 5 rendered instances are already sharing this pattern." } },
        { 1, std::nullopt, { std::nullopt, "Future edits can go through the local Card definition." } },
        { std::nullopt, 14, { std::nullopt, "Project: 14 indexed uses resolve to Card." } },
        { 0, 3, { std::nullopt, "Project: 3 indexed uses resolve to Card." } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Support::definitionBlastRadius("Card", c.instances, c.uses), c.expected);
}

} // namespace
} // namespace plivar
