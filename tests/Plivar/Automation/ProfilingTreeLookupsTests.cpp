/*
 * Checks the lookups a profiling run makes in the DOM tree: flattening it, and finding an element
 * to move together with the one to insert it before. Small trees are put into a tree state along
 * with template scopes, and the chosen pair is compared by dom id. When no pair fits, the search
 * must throw and not return an empty result.
 */
#include "Plivar/Automation/ProfilingTreeLookups.hpp"

#include "Plivar/Automation/Phase3ScenarioReport.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

DomTreeNode node(std::string id, std::string oid, std::optional<std::string> file,
    std::vector<DomTreeNode> children = {})
{
    return { .domId = std::move(id), .oid = std::move(oid), .tag = "div", .file = std::move(file),
        .children = std::move(children) };
}

// The dom id is the prefix followed by the oid, so "1" with prefix "x" becomes "x1". An oid listed
// twice stands for one element rendered twice.
std::vector<DomTreeNode> children(const std::vector<std::pair<std::string, std::optional<std::string>>>& oidsAndFiles,
    const std::string& prefix)
{
    std::vector<DomTreeNode> list;
    for (const auto& [oid, file] : oidsAndFiles)
        list.push_back(node(prefix + oid, oid, file));
    return list;
}

// A parent comes before its children and these before the parent's next sibling, hence a, b, c.
TEST(ProfilingTreeLookups, FlattenedTreeIsPreOrder)
{
    const std::vector<DomTreeNode> tree { node("a", "a", std::nullopt, { node("b", "b", std::nullopt) }),
        node("c", "c", std::nullopt) };
    std::vector<std::string> ids;
    for (const auto* each : flattenedTree(tree))
        ids.push_back(each->domId);
    EXPECT_EQ(ids, (std::vector<std::string> { "a", "b", "c" }));
}

TEST(ProfilingTreeLookups, FirstMoveCandidate)
{
    const std::optional<std::string> f = "src/f.tsx";
    const std::optional<std::string> g = "src/g.tsx";
    struct Case {
        const char* label;
        std::vector<DomTreeNode> tree;
        std::vector<TemplateScopeSummary> scopes;
        std::optional<std::pair<std::string, std::string>> expected; // source, insert-before dom ids
    };
    // A source is paired with the child two places on, which is why two children are too few. With
    // oids 1, 2, 1, 4 the first pair would be 1 with 1, the same element, so the search moves on
    // to x2 and x4. In the nested case outer comes before inner in pre-order, so its own children
    // give inner and t, and the fitting children a and c are not reached.
    const Case cases[] = {
        { "two children are not enough", { node("p", "p", f, children({ { "1", f }, { "2", f } }, "x")) }, {},
            std::nullopt },
        { "children from two files", { node("p", "p", f, children({ { "1", f }, { "2", g }, { "3", f } }, "x")) },
            {}, std::nullopt },
        { "children without a file don't count; the middle one is not examined",
            { node("p", "p", f, children({ { "1", f }, { "2", std::nullopt }, { "3", f } }, "x")) }, {},
            std::pair { "x1", "x3" } },
        { "renderings of one element are never paired",
            { node("p", "p", f, children({ { "1", f }, { "2", f }, { "1", f }, { "4", f } }, "x")) }, {},
            std::pair { "x2", "x4" } },
        { "a template scope rejects, singular accepts",
            { node("p", "p", f, children({ { "1", f }, { "2", f }, { "3", f }, { "4", f } }, "x")) },
            { { "1", "template" }, { "2", "singular" } }, std::pair { "x2", "x4" } },
        { "the earliest parent in pre-order wins",
            { node("outer", "o", f,
                { node("inner", "i", f, children({ { "a", g }, { "b", g }, { "c", g } }, "y")), node("s", "s", f),
                    node("t", "t", f) }) },
            {}, std::pair { "inner", "t" } },
        { "no tree content", {}, {}, std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        TreeState state;
        state.updateDomTree(testCase.tree);
        state.updateTemplateScopeSummaries(testCase.scopes);
        // These cases expect the search to throw, and returning normally is reported as a failure.
        if (!testCase.expected) {
            try {
                firstMoveCandidate(state);
                ADD_FAILURE() << "expected no candidate";
            } catch (const Phase3AutomationError& error) {
                EXPECT_STREQ(error.what(), "Could not find same-file singular move candidate");
            }
            continue;
        }
        const auto candidate = firstMoveCandidate(state);
        EXPECT_EQ(candidate.source.domId, testCase.expected->first);
        // Fatal, because the next line reads through it.
        ASSERT_TRUE(candidate.insertBefore);
        EXPECT_EQ(candidate.insertBefore->domId, testCase.expected->second);
    }
    // This state was never given a tree, unlike the last case above, which was given an empty one.
    // Both must throw.
    TreeState withoutTree;
    EXPECT_THROW(firstMoveCandidate(withoutTree), Phase3AutomationError);
}

} // namespace
} // namespace plivar
