/*
 * Checks how the description of a template's use is read from JSON: the place, its scope and an
 * optional definition, plus the shorter scope summaries that come as a list. One complete context
 * serves as the fixture, and the tests change a single value of it at a time through a JSON
 * pointer. Optional parts may be missing or null, but a required part that is missing or a value
 * of the wrong type rejects the whole context, and the error must name the dotted path to it.
 */
#include "Plivar/Models/TemplateContext.hpp"
#include "Plivar/Models/TemplateScopeSummary.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

// The complete context the tests start from. "extra", "x" and "more" are keys the model does not
// have, placed at the root, in the template and in the definition, so that decoding this fixture
// also shows unknown keys are ignored.
const Json kContext = Json::parse(R"json({
    "oid": "card-3", "extra": 1,
    "template": { "oid": "card-0", "file": "components/Card.tsx", "line": 8, "col": 4, "component": "Card", "x": [] },
    "scope": { "kind": "repeated", "repeatedExpressionSummary": "items.map(...)", "reason": "Rendered in a list" },
    "definition": {
        "kind": "local", "resolution": "default import", "symbolName": "Card", "file": "components/Card.tsx",
        "line": 3, "col": 0, "rootOid": "card-root", "rootLine": 8, "rootCol": 4,
        "moduleSpecifier": "@/components/Card", "reason": "Shared by 3 pages", "more": { "y": true }
    }
})json");

TEST(TemplateContext, DecodesEveryField)
{
    const auto context = decodeJson<TemplateContext>(kContext);
    // Aggregate initialisation goes by position, so this also depends on the order of the members:
    // the definition's own 3 and 0 come before the root's 8 and 4.
    const TemplateContext expected { "card-3", { "card-0", "components/Card.tsx", 8, 4, "Card" },
        { "repeated", "items.map(...)", "Rendered in a list" },
        TemplateDefinition { "local", "default import", "Card", "components/Card.tsx", 3, 0, "card-root", 8, 4,
            "@/components/Card", "Shared by 3 pages" } };
    EXPECT_EQ(context, expected);
    EXPECT_EQ(encodeJson(context).at("template").at("oid"), "card-0"); // the key stays "template"
    expectRoundTrips(context);
}

TEST(TemplateContext, OptionalPartsMayBeMissingOrNull)
{
    // Removing the key and setting it to null are two different inputs with one result, an empty
    // definition.
    EXPECT_FALSE(decodeJson<TemplateContext>(test_support::applyChange(kContext, "/definition", std::nullopt)).definition);
    EXPECT_FALSE(decodeJson<TemplateContext>(test_support::applyChange(kContext, "/definition", nullptr)).definition);

    const auto bare = decodeJson<TemplateContext>(
        test_support::applyChange(kContext, "/definition", Json { { "kind", "external" }, { "symbolName", "Button" } }));
    EXPECT_EQ(bare.definition, (TemplateDefinition { "external", {}, "Button", {}, {}, {}, {}, {}, {}, {}, {} }));

    const auto scope = decodeJsonText<TemplateScope>(R"({"kind":"repeated"})");
    // Of a scope, only the kind is required.
    EXPECT_EQ(scope, (TemplateScope { "repeated", std::nullopt, std::nullopt }));

    // Kinds are free text: one the application does not know is kept as sent.
    EXPECT_EQ(decodeJsonText<TemplateScope>(R"({"kind":"portal-slot"})").kind, "portal-slot");
    EXPECT_EQ(decodeJson<TemplateContext>(test_support::applyChange(kContext, "/definition/kind", "re-export"))
                  .definition->kind,
        "re-export");
}

TEST(TemplateContext, RejectsTheWholeContextForOneBadValue)
{
    // The optional parts are strict too: a definition that is present must be complete, and a
    // summary of type number is an error and not treated as absent. Numbers given as text,
    // fractions and Booleans are refused without conversion, so "8" does not become 8.
    const test_support::RejectedChange changes[] = {
        { "no scope", "/scope", std::nullopt, "scope" },
        { "scope without kind", "/scope/kind", std::nullopt, "scope.kind" },
        { "no template", "/template", std::nullopt, "template" },
        { "site without component", "/template/component", std::nullopt, "template.component" },
        { "site line with a fraction", "/template/line", 8.5, "template.line" },
        { "site line as text", "/template/line", "8", "template.line" },
        { "site col as a Boolean", "/template/col", false, "template.col" },
        { "definition without symbolName", "/definition/symbolName", std::nullopt, "definition.symbolName" },
        { "definition without kind", "/definition/kind", std::nullopt, "definition.kind" },
        { "definition rootLine as text", "/definition/rootLine", "8", "definition.rootLine" },
        { "definition not an object", "/definition", "Card", "definition" },
        { "summary as a number", "/scope/repeatedExpressionSummary", 2, "scope.repeatedExpressionSummary" },
        { "null oid", "/oid", nullptr, "oid" },
    };
    for (const auto& change : changes)
        expectRejected<TemplateContext>(kContext, change);
}

TEST(TemplateScopeSummary, DecodesTheBatchAnswer)
{
    using Summaries = std::vector<TemplateScopeSummary>;
    // An empty batch is a valid answer.
    EXPECT_TRUE(decodeJsonText<Summaries>("[]").empty());
    const auto summaries
        = decodeJsonText<Summaries>(R"([{"oid":"a","kind":"repeated"},{"oid":"b","kind":"instance","x":1}])");
    // The order of the answer is kept, and the unknown key "x" on the second element is ignored.
    EXPECT_EQ(summaries, (Summaries { { "a", "repeated" }, { "b", "instance" } }));
    expectRoundTrips(summaries);

    // One bad element refuses the batch, including the good element before it. The path starts
    // with the element's index, so "[1].kind" points at the second one.
    const test_support::RejectedText rejected[] = {
        { "one element without kind", R"([{"oid":"a","kind":"repeated"},{"oid":"b"}])", "[1].kind" },
        { "element not an object", R"([{"oid":"a","kind":"repeated"},"b"])", "[1]" },
        { "an object instead of a list", R"({"oid":"a","kind":"repeated"})", "" },
    };
    for (const auto& rejection : rejected)
        expectRejected<Summaries>(rejection);
}

} // namespace
} // namespace plivar
