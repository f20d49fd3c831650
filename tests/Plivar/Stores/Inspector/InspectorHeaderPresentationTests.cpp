/*
 * Checks the rows at the head of the inspector: source position, element name, tag and edit scope.
 * They are built from the selected element, an optional source target that stands in for the
 * element's own position, the edit scope, and optionally the template context and the tree node.
 * For the scope row the definition scope wins over everything else. After that, either a repeated
 * context or a node with several instances makes it shared, and without such evidence it is local.
 */
#include "Plivar/Stores/Inspector/InspectorHeaderPresentation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {
namespace {

// Ids, column and component are fixed, so a test varies just the tag and the position.
SelectedElementInfo element(std::string tag, std::string file, std::int64_t line)
{
    SelectedElementInfo info;
    info.domId = "dom-1";
    info.oid = "oid-1";
    info.tagName = std::move(tag);
    info.file = std::move(file);
    info.line = line;
    info.col = 3;
    info.component = "Page";
    return info;
}

// Sets nothing but the id and the scope kind, so a differing scope row can come from the kind
// alone.
TemplateContext contextWithScope(std::string kind)
{
    TemplateContext context;
    context.oid = "oid-1";
    context.scope.kind = std::move(kind);
    return context;
}

TEST(InspectorHeaderPresentationTest, SourceRowShortensPathsAndWaitsForAPosition)
{
    struct Case {
        std::string file;
        std::int64_t line;
        std::string shown;
        bool middle;
    };
    // At most the last two named segments are shown: src/app/page.tsx becomes app/page.tsx. Empty
    // segments do not count, so //a//b has two and stays whole, while a//b/c has three and is cut
    // to b/c. A missing file, or a line of zero or less, gives the waiting text, which is not
    // truncated in the middle.
    const std::vector<Case> cases {
        { "src/app/page.tsx", 12, "app/page.tsx:12", true },
        { "/home/me/work/site/src/components/Button.tsx", 5, "components/Button.tsx:5", true },
        { "page.tsx", 3, "page.tsx:3", true },
        { "app/page.tsx", 3, "app/page.tsx:3", true },
        { "/page.tsx", 3, "/page.tsx:3", true },
        { "//a//b", 3, "//a//b:3", true },
        { "a//b/c", 3, "b/c:3", true },
        { "", 12, "Locating\u2026", false },
        { "src/app/page.tsx", 0, "Locating\u2026", false },
        { "src/app/page.tsx", -4, "Locating\u2026", false },
    };
    for (const Case& testCase : cases) {
        const auto header = InspectorHeaderPresentation::make(element("div", testCase.file, testCase.line),
            std::nullopt, DurableEditScope::template_, nullptr);
        EXPECT_EQ(header.sourceValue, testCase.shown) << testCase.file;
        EXPECT_EQ(header.sourceTruncatesInMiddle, testCase.middle) << testCase.file;
    }
}

TEST(InspectorHeaderPresentationTest, ASourceTargetReplacesFileAndLineTogether)
{
    const SelectedElementInfo div = element("div", "src/app/page.tsx", 12);
    const SourceLocationTarget definition { "root", "src/components/ui/Card.tsx", 9, 1, "Card" };
    EXPECT_EQ(InspectorHeaderPresentation::make(div, definition, DurableEditScope::definition, nullptr).sourceValue,
        "ui/Card.tsx:9");
    // Its line of 0 is taken too, never mixed with the element's line.
    const SourceLocationTarget unresolved { "root", "src/components/ui/Card.tsx", 0, 0, "Card" };
    EXPECT_EQ(InspectorHeaderPresentation::make(div, unresolved, DurableEditScope::definition, nullptr).sourceValue,
        "Locating\u2026");
}

TEST(InspectorHeaderPresentationTest, ElementTagAndScopeRows)
{
    const auto header = InspectorHeaderPresentation::make(element("div", "src/app/page.tsx", 12), std::nullopt,
        DurableEditScope::template_, nullptr);
    EXPECT_EQ(header.elementValue, "Container");
    EXPECT_EQ(header.tagValue, "div");
    EXPECT_EQ(header.scopeValue, "Local");
    // A tag without a friendly name of its own is shown as it is, so both rows read the same. The
    // empty file does not matter to them.
    const auto custom = InspectorHeaderPresentation::make(element("my-widget", "", 0), std::nullopt,
        DurableEditScope::template_, nullptr);
    EXPECT_EQ(custom.elementValue, "my-widget");
    EXPECT_EQ(custom.tagValue, "my-widget");

    const TemplateContext repeated = contextWithScope("repeated");
    const TemplateContext single = contextWithScope("single");
    // The kind is compared exactly: with a capital letter it is another word, and the row stays
    // Local.
    const TemplateContext nearly = contextWithScope("Repeated");
    using P = InspectorHeaderPresentation;
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::definition, nullptr), "Definition");
    // Editing the definition is named as such even where the context says the template is
    // repeated.
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::definition, &repeated), "Definition");
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, nullptr), "Local");
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, &repeated), "Shared on Route");
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, &single), "Local");
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, &nearly), "Local");

    // A card the page renders three times from one source line: whatever
    // the engine answered, or before it answered, an edit changes all three.
    DomTreeNode card;
    card.oid = "card";
    card.instanceCount = 3;
    const TemplateContext ambiguous = contextWithScope("ambiguous");
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, nullptr, &card), "Shared on Route");
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, &single, &card), "Shared on Route");
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, &ambiguous, &card), "Shared on Route");
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::definition, nullptr, &card), "Definition");
    // The node has to reach the scope rule through make as well, or the header would say Local
    // while the rule itself says Shared.
    EXPECT_EQ(InspectorHeaderPresentation::make(element("div", "src/app/page.tsx", 12), std::nullopt,
                  DurableEditScope::template_, nullptr, &card).scopeValue,
        "Shared on Route");
    card.instanceCount = 1;
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, &single, &card), "Local");
    // An unknown count is no evidence of repetition, so it is treated like a count of one.
    card.instanceCount.reset();
    EXPECT_EQ(P::scopeDisplayValue(DurableEditScope::template_, nullptr, &card), "Local");
}

} // namespace
} // namespace plivar
