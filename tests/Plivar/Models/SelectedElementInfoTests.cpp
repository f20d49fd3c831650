/*
 * Checks how a clicked element's description is built from a bridge message plus an optional tree
 * node, and how it changes afterwards. The message supplies ids, label, classes and computed
 * colours; the node supplies the source position, and only when that is complete. Later steps
 * either fill in the position through a copy or replace the class name in place, which may discard
 * the computed colours. Two helpers create a matching message and node, so each test alters just
 * the part it is about.
 */
#include "Plivar/Models/SelectedElementInfo.hpp"

#include "Plivar/Models/BridgeMessage.hpp"
#include "Plivar/Models/DomTreeNode.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

BridgeMessage selectionMessage()
{
    BridgeMessage message;
    message.type = "elementSelected";
    message.domId = "dom-7";
    message.oid = "card-title";
    message.tagName = "Heading";
    message.className = "text-xl font-bold";
    message.computedBackgroundColor = "rgba(0, 0, 0, 0)";
    message.computedTextColor = "rgb(17, 24, 39)";
    return message;
}

// Builds a node with the same ids as selectionMessage(). Its tag is "h2" while the message says
// "Heading", so a result reveals which of the two the label came from.
DomTreeNode treeNode(std::optional<std::string> file, std::optional<std::int64_t> line,
    std::optional<std::int64_t> col, std::optional<std::string> component)
{
    DomTreeNode node;
    node.domId = "dom-7";
    node.oid = "card-title";
    node.tag = "h2";
    node.file = std::move(file);
    node.line = line;
    node.col = col;
    node.component = std::move(component);
    return node;
}

TEST(SelectedElementInfo, TakesPositionFromACompleteTreeNode)
{
    const auto withComponent = treeNode("app/page.tsx", 12, 6, "Card");
    // The node is passed by address and may be null, so it has to be a named object that outlives
    // the call.
    const auto info = SelectedElementInfo::fromSelection(selectionMessage(), &withComponent);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (SelectedElementInfo { "dom-7", "card-title", "Heading", "text-xl font-bold",
                         "rgba(0, 0, 0, 0)", "rgb(17, 24, 39)", "app/page.tsx", 12, 6, "Card" }));
    EXPECT_TRUE(info->hasResolvedPosition());

    // Without a component name on the node, the label stands in for it.
    const auto withoutComponent = treeNode("app/page.tsx", 12, 6, std::nullopt);
    EXPECT_EQ(SelectedElementInfo::fromSelection(selectionMessage(), &withoutComponent)->component, "Heading");
}

TEST(SelectedElementInfo, StartsUnresolvedWithoutACompletePosition)
{
    // Each node lacks one of file, line and col. A partial position is dropped as a whole: even
    // the node's "Card" is ignored, and the component falls back to the message's label "Heading".
    const DomTreeNode incomplete[] = {
        treeNode("app/page.tsx", 12, std::nullopt, "Card"),
        treeNode("app/page.tsx", std::nullopt, 6, "Card"),
        treeNode(std::nullopt, 12, 6, "Card"),
    };
    std::vector<const DomTreeNode*> nodes { nullptr }; // no element tree yet
    // The loop variable must be a reference. Taking the address of a copy would leave dangling
    // pointers in the list.
    for (const auto& node : incomplete)
        nodes.push_back(&node);

    for (const DomTreeNode* node : nodes) {
        const auto info = SelectedElementInfo::fromSelection(selectionMessage(), node);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->file, "");
        EXPECT_EQ(info->line, 0);
        EXPECT_EQ(info->col, 0);
        EXPECT_EQ(info->component, "Heading");
        EXPECT_FALSE(info->hasResolvedPosition());
    }
}

TEST(SelectedElementInfo, NeedsBothIdsAndDefaultsTheLabel)
{
    // Either id missing gives no result at all, whereas a missing tag name is replaced by
    // "unknown", which then serves as the component too. A missing class name stays absent.
    auto message = selectionMessage();
    message.domId.reset();
    EXPECT_FALSE(SelectedElementInfo::fromSelection(message, nullptr));
    message = selectionMessage();
    message.oid.reset();
    EXPECT_FALSE(SelectedElementInfo::fromSelection(message, nullptr));

    message = selectionMessage();
    message.tagName.reset();
    message.className.reset();
    const auto info = SelectedElementInfo::fromSelection(message, nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->tagName, "unknown");
    EXPECT_EQ(info->component, "unknown");
    EXPECT_FALSE(info->className);
}

TEST(SelectedElementInfo, ResolutionReplacesOnlyThePosition)
{
    const auto unresolved = *SelectedElementInfo::fromSelection(selectionMessage(), nullptr);
    // resolved() is called on a const object and returns a new one, so the caller has to keep the
    // result. Ids, label, classes and colours carry over, and column 0 is accepted.
    const auto resolved = unresolved.resolved("components/Card.tsx", 3, 0, "Card");
    EXPECT_EQ(resolved, (SelectedElementInfo { "dom-7", "card-title", "Heading", "text-xl font-bold",
                            "rgba(0, 0, 0, 0)", "rgb(17, 24, 39)", "components/Card.tsx", 3, 0, "Card" }));
}

TEST(SelectedElementInfo, ResolvedPositionNeedsFileAndPositiveLine)
{
    struct Case {
        const char* file;
        std::int64_t line;
        bool resolved;
    };
    const Case cases[] = {
        { "a.tsx", 1, true }, { "a.tsx", 0, false }, { "a.tsx", -1, false }, { "", 5, false },
    };
    for (const auto& testCase : cases) {
        SelectedElementInfo info;
        info.file = testCase.file;
        info.line = testCase.line;
        EXPECT_EQ(info.hasResolvedPosition(), testCase.resolved) << testCase.file << ":" << testCase.line;
    }
}

TEST(SelectedElementInfo, AClassEditDropsTheComputedColoursOnlyWhenItChangesAColourClass)
{
    // The selection's classes are "text-xl font-bold".
    struct Case {
        const char* newClassName;
        bool keepsColours;
    };
    // The "text-" prefix is shared by sizes, alignment and colours, so the value after it decides:
    // text-[15px] is a size and keeps the colours, text-[#ff0000] is a colour and drops them.
    // Variants such as dark: or hover: do not hide a colour class. Shadow, border and gradient
    // colours leave text and background alone, so they keep the values, while prose and
    // text-inherit count as colour changes.
    const Case cases[] = {
        { "text-xl font-bold pt-4", true },
        { "text-2xl font-bold", true },
        { "text-xl", true },
        { "text-xl font-bold text-center md:text-base/7 text-[15px] truncate", true },
        { "text-xl font-bold shadow-md border-red-500 from-blue-500", true },
        { "text-xl font-bold text-red-500", false },
        { "text-xl font-bold dark:text-white", false },
        { "text-xl font-bold text-[#ff0000]", false },
        { "text-xl font-bold hover:bg-gray-100", false },
        { "text-xl font-bold bg-white", false },
        { "text-xl font-bold prose", false },
        { "text-xl font-bold text-inherit", false },
    };
    for (const auto& testCase : cases) {
        // replaceClassName() edits the object in place, so each case starts from a fresh
        // selection.
        auto info = *SelectedElementInfo::fromSelection(selectionMessage(), nullptr);
        const auto before = info;
        info.replaceClassName(testCase.newClassName);
        EXPECT_EQ(info.className, testCase.newClassName);
        EXPECT_EQ(info.oid, before.oid);
        // Both computed colours are kept or dropped together: a background class like bg-white
        // also clears the text colour.
        EXPECT_EQ(info.computedTextColor.has_value(), testCase.keepsColours) << testCase.newClassName;
        EXPECT_EQ(info.computedBackgroundColor.has_value(), testCase.keepsColours) << testCase.newClassName;
    }

    // A colour class taken away counts as much as one added.
    auto coloured = *SelectedElementInfo::fromSelection(selectionMessage(), nullptr);
    // Going from "pt-2 text-gray-900" to "pt-4" adds no colour class but loses one, so the old
    // computed colour no longer describes the element.
    coloured.className = "pt-2 text-gray-900";
    coloured.replaceClassName("pt-4");
    EXPECT_FALSE(coloured.computedTextColor);
    // An element that had no classes keeps them across a first spacing edit.
    auto plain = *SelectedElementInfo::fromSelection(selectionMessage(), nullptr);
    plain.className.reset();
    plain.replaceClassName("pt-4");
    EXPECT_EQ(plain.computedTextColor, "rgb(17, 24, 39)");
}

TEST(SelectedElementInfo, EqualityCoversEveryField)
{
    const auto base = *SelectedElementInfo::fromSelection(selectionMessage(), nullptr);
    auto other = base;
    EXPECT_EQ(other, base);
    other.computedTextColor = "rgb(0, 0, 0)";
    EXPECT_NE(other, base);
    other = base;
    // An absent colour must differ from a present one, otherwise dropping the colours after a
    // class edit would look like no change.
    other.computedTextColor.reset();
    EXPECT_NE(other, base);
    other = base;
    other.col = 1;
    EXPECT_NE(other, base);
}

TEST(SourceLocationTarget, EqualityCoversEveryField)
{
    // The first field is optional, so a target without an id differs from one that has it even
    // when the position is identical.
    const SourceLocationTarget target { "oid-1", "app/page.tsx", 4, 2, "Page" };
    EXPECT_EQ(target, (SourceLocationTarget { "oid-1", "app/page.tsx", 4, 2, "Page" }));
    EXPECT_NE(target, (SourceLocationTarget { std::nullopt, "app/page.tsx", 4, 2, "Page" }));
    EXPECT_NE(target, (SourceLocationTarget { "oid-1", "app/page.tsx", 4, 3, "Page" }));
    EXPECT_NE(target, (SourceLocationTarget { "oid-1", "app/page.tsx", 4, 2, "Layout" }));
}

} // namespace
} // namespace plivar
