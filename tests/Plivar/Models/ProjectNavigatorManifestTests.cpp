/*
 * Checks that a nested project tree is read from JSON with its order and optional fields intact,
 * and that one faulty node makes the whole decode fail with a path leading to it. A shared JSON
 * tree feeds the decoding, rejection and equality tests, while two small helpers build and measure
 * deep chains for the nesting limit. The rejection table addresses nodes by position in that
 * shared tree, so adding or moving nodes there means updating the table as well.
 */
#include "Plivar/Models/ProjectNavigatorManifest.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

// The "icon" key is an extra: the item expected for app/page carries nothing from it, so decoding
// has to pass over it. The page under [slug] has an explicit null urlPath, which must read the
// same as having none.
const Json kManifest = Json::parse(R"({
    "items": [
        { "id": "app", "title": "app", "kind": "appRouter", "openable": false, "children": [
            { "id": "app/page", "title": "Home", "kind": "indexPage", "file": "app/page.tsx",
              "urlPath": "/", "openable": true, "children": [], "icon": "house" },
            { "id": "app/blog/[slug]", "title": "[slug]", "kind": "dynamicRoute", "openable": false,
              "reason": "Needs a slug", "children": [
                { "id": "app/blog/[slug]/page", "title": "Post", "kind": "page", "file": "app/blog/[slug]/page.tsx",
                  "urlPath": null, "openable": false, "children": [] }
            ] }
        ] },
        { "id": "extra", "title": "Parallel", "kind": "parallelThing", "openable": false, "children": [] }
    ],
    "generatedAt": "now"
})");

TEST(ProjectNavigatorManifest, DecodesTheTreeInOrder)
{
    const auto manifest = decodeJson<ProjectNavigatorManifest>(kManifest);
    ASSERT_EQ(manifest.items.size(), 2u);
    const auto& app = manifest.items[0];
    ASSERT_EQ(app.children.size(), 2u);
    // Fields follow the declaration order, so the nullopt is the absent reason and the last braces
    // are the empty list of children.
    EXPECT_EQ(app.children[0],
        (ProjectNavigatorItem { "app/page", "Home", "indexPage", "app/page.tsx", "/", true, std::nullopt, {} }));
    const auto& dynamic = app.children[1];
    EXPECT_EQ(dynamic.reason, "Needs a slug");
    ASSERT_EQ(dynamic.children.size(), 1u);
    // Not openable, and no URL path: still a valid node.
    EXPECT_FALSE(dynamic.children[0].openable);
    EXPECT_FALSE(dynamic.children[0].urlPath);
    // A kind the navigator has no icon for is kept as sent.
    EXPECT_EQ(manifest.items[1].kind, "parallelThing");
    expectRoundTrips(manifest);
}

TEST(ProjectNavigatorManifest, RejectsTheWholeManifestForOneBadNode)
{
    // Each row holds a label, a JSON pointer to the value to alter, its replacement and the path
    // the error must report. std::nullopt removes the key, while nullptr puts a JSON null there,
    // so absent and null are tested apart. The pointer /items/1/id corresponds to the reported
    // path items[1].id.
    const test_support::RejectedChange changes[] = {
        { "no items", "/items", std::nullopt, "items" },
        { "leaf without children", "/items/0/children/1/children/0/children", std::nullopt,
            "items[0].children[1].children[0].children" },
        { "children null", "/items/1/children", nullptr, "items[1].children" },
        { "node without openable", "/items/0/children/0/openable", std::nullopt, "items[0].children[0].openable" },
        { "openable as text", "/items/0/openable", "false", "items[0].openable" },
        { "openable as a number", "/items/0/openable", 0, "items[0].openable" },
        { "null id", "/items/1/id", nullptr, "items[1].id" },
        { "title not a string", "/items/0/children/0/title", Json::array(), "items[0].children[0].title" },
        { "urlPath not a string", "/items/0/children/0/urlPath", 1, "items[0].children[0].urlPath" },
        { "child not an object", "/items/0/children/1", "app/blog", "items[0].children[1]" },
    };
    for (const auto& change : changes)
        expectRejected<ProjectNavigatorManifest>(kManifest, change);
}

TEST(ProjectNavigatorManifest, EqualityComparesChildrenRecursively)
{
    const auto original = decodeJson<ProjectNavigatorManifest>(kManifest);
    auto changed = original;
    // The edit is two levels below a root item, so a comparison that stopped at the roots or their
    // direct children would miss it. Putting "Post" back shows that nothing else differed.
    changed.items[0].children[1].children[0].title = "Article";
    EXPECT_NE(original, changed);
    changed.items[0].children[1].children[0].title = "Post";
    EXPECT_EQ(original, changed);
}

// Builds a manifest whose single chain of items nests `depth` levels deep.
std::string chainOfDepth(int depth)
{
    std::string text = R"({"items":[)";
    for (int level = 0; level < depth; ++level)
        text += R"({"id":"n)" + std::to_string(level) + R"(","title":"t","kind":"routeSegment","openable":false,"children":[)";
    // The innermost item is closed first, so its children array stays empty. Depth 2 gives n0
    // holding n1, and n1 holding nothing; depth 0 gives an empty items array.
    for (int level = 0; level < depth; ++level)
        text += "]}";
    return text + "]}";
}

// Counts levels by following the first item of each list until a list is empty. Siblings are
// ignored, which is enough for the single chains built above.
int depthOf(const std::vector<ProjectNavigatorItem>& items)
{
    int depth = 0;
    for (const auto* level = &items; !level->empty(); level = &level->front().children)
        ++depth;
    return depth;
}

TEST(ProjectNavigatorManifest, HostileNestingFailsInsteadOfExhaustingTheStack)
{
    // Real route trees are a few levels deep and decode whole.
    EXPECT_EQ(depthOf(decodeJsonText<ProjectNavigatorManifest>(chainOfDepth(40)).items), 40);

    // A chain of exactly kMaxDecodingDepth items must already fail, which pins the limit from
    // above; 20'000 shows that far deeper input ends in the same ordinary exception.
    for (const int depth : { kMaxDecodingDepth, 20'000 }) {
        SCOPED_TRACE(depth);
        try {
            decodeJsonText<ProjectNavigatorManifest>(chainOfDepth(depth));
            ADD_FAILURE() << "accepted a tree " << depth << " levels deep";
        } catch (const DecodingError& error) {
            EXPECT_NE(error.problem().find("nested deeper than"), std::string::npos) << error.what();
            // Calling rfind with position 0 tests for a prefix. The path must start at the
            // outermost item, whatever depth the decoder had reached when it gave up.
            EXPECT_EQ(error.path().rfind("items[0].children[0].children[0]", 0), 0u) << error.path();
        }
    }
    // The failed decodes unwound the depth count.
    EXPECT_EQ(depthOf(decodeJsonText<ProjectNavigatorManifest>(chainOfDepth(40)).items), 40);
}

} // namespace
} // namespace plivar
