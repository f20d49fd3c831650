/*
 * Provides the tree builders, the recorders and the base fixture for the component outline tests.
 * Node ids, node references and page selections all derive the oid as "oid-" plus the domId, so a
 * test names an element by its domId alone. A test fills the tree, calls makeOutline, and then
 * drives the outline directly or through the selection. What the outline asks for lands in the
 * selected, moves and inserts vectors instead of changing the tree.
 */
#pragma once
// The component outline over a real tree store and selection store (the
// selection's engine answers every inspector lookup at once), recording
// what the outline asks of its owner. Time is manual.

#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Services/Sidebar/ComponentTree.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Support/Async.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar::component_tree_test {

// The domId is also used to form the oid, so give each element its own id unless the test is about
// repeated ones.
inline DomTreeNode element(std::string domId, std::string tag, std::vector<DomTreeNode> children = {},
                           std::optional<std::string> component = std::nullopt)
{
    DomTreeNode node;
    node.domId = domId;
    node.oid = "oid-" + domId;
    node.tag = std::move(tag);
    node.component = std::move(component);
    node.children = std::move(children);
    return node;
}

inline RuntimeNodeRef ref(const std::string& domId)
{
    return RuntimeNodeRef {.domId = domId, .oid = "oid-" + domId};
}

// The rows as "domId@depth", space separated.
inline std::string describe(const std::vector<VisibleTreeRow>& rows)
{
    std::string text;
    for (const auto& row : rows) {
        if (!text.empty())
            text += ' ';
        text += row.domId() + "@" + std::to_string(row.depth);
    }
    return text;
}

struct RecordedMove {
    RuntimeNodeRef source;
    RuntimeNodeRef targetParent;
    std::optional<RuntimeNodeRef> insertBefore;
    // Memberwise equality lets a test compare the whole list of moves, including whether
    // insertBefore is set.
    bool operator==(const RecordedMove&) const = default;
};

// A selection store over `engine` settles every selection at once.
inline void answerSelectionLookups(FakeEngineService& engine)
{
    engine.resolveReplies.answer(std::nullopt);
    engine.classEditTargetReplies.answer(ClassEditTarget {true, "", std::nullopt});
    engine.resolveTemplateContextReplies.answer(std::nullopt);
    engine.parseClassesReplies.answer(ParsedTailwindClasses {});
    engine.promotionContextReplies.answer(std::nullopt);
    engine.imageEditTargetReplies.answer(ImageEditTarget {});
    engine.iconEditTargetReplies.answer(IconEditTarget {});
    engine.textEditTargetReplies.answer(TextEditTarget {});
}

// Selects with the same tag and source position whatever the element is. Just the domId and oid
// vary, so tests should not rely on the other values.
inline void selectInPage(SelectionStore& selection, const std::string& domId)
{
    selection.select(domId, "oid-" + domId, "div", std::nullopt, std::nullopt, std::nullopt,
                     IndexEntry {"src/app/page.tsx", 1, 1, "Page"});
}

class ComponentTreeTest : public testing::Test {
protected:
    ComponentTreeTest()
    {
        // Runs after the members are built but before a test can select anything, so no lookup is
        // left waiting.
        answerSelectionLookups(engine);
    }

    void TearDown() override
    {
        // The outline goes first and the queue is drained after it, so a callback still pending
        // runs while the stores and recorders it may reach exist.
        outline.reset();
        runPendingEvents();
    }

    // Replaces any earlier outline, which makes references from a previous call dangle. The stores
    // and the recorded calls are kept, not reset.
    ComponentTree& makeOutline()
    {
        outline = std::make_unique<ComponentTree>(ComponentsSidebarWiring {
            .treeState = tree,
            .selectionStore = selection,
            .onSelectNode = [this](const std::string& domId) { selected.push_back(domId); },
            .onMoveNode = [this](const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                 const std::optional<RuntimeNodeRef>& insertBefore) {
                moves.push_back({source, targetParent, insertBefore});
            },
            .onInsert = [this](const std::string& tag, const RuntimeNodeRef& parent) {
                inserts.emplace_back(tag, parent);
            },
        });
        return *outline;
    }

    void select(const std::string& domId) { selectInPage(selection, domId); }

    // The outline must exist. An element that is not shown records a failure and falls back to row
    // 0, and at() throws if there are no rows. Use the reference at once, because a later change
    // of the rows may invalidate it.
    const VisibleTreeRow& row(const std::string& domId)
    {
        const auto index = outline->rowIndex(domId);
        EXPECT_TRUE(index) << domId << " is not shown";
        return outline->rows().at(index.value_or(0));
    }

    ManualClock clock;
    // Declared ahead of the engine, the selection and the outline, so that they are built with the
    // manual clock already in place.
    ScopedClock useManualClock {clock};
    FakeEngineService engine;
    SelectionStore selection {engine};
    TreeState tree;
    // Declared after the stores it is wired to, so it would be destroyed before them even without
    // TearDown.
    std::unique_ptr<ComponentTree> outline;
    std::vector<std::string> selected;
    std::vector<RecordedMove> moves;
    std::vector<std::pair<std::string, RuntimeNodeRef>> inserts;
};

} // namespace plivar::component_tree_test
