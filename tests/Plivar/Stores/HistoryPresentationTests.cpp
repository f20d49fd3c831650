/*
 * These tests pin the wording and file lists that HistoryPresenter produces for edit actions. The
 * fixture holds a small map of elements and builds presenters whose lookup callback reads that
 * map, so a name can come from the selection, the map, a fallback tag or a generic word. Tag names
 * are checked first, then element names, then whole presentations built from both. The last tests
 * cover the length limit on labels, file hints, and a presenter that has no lookup.
 */
#include "Plivar/Stores/HistoryPresenter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace plivar {
namespace {

// An empty file stands for a selection with no known source, and the presenter then gives no file
// hint for it.
SelectedElementInfo selected(const std::string& oid, const std::string& tagName, const std::string& component,
    const std::string& file = "")
{
    SelectedElementInfo info;
    info.domId = "dom-1";
    info.oid = oid;
    info.tagName = tagName;
    info.component = component;
    info.file = file;
    return info;
}

// Index and count stay unset for most nodes; a number is expected in the name only when the count
// is above one.
DomTreeNode node(const std::string& oid, const std::string& tag, std::optional<std::string> component = {},
    std::optional<std::int64_t> index = {}, std::optional<std::int64_t> count = {})
{
    DomTreeNode result;
    result.domId = "dom-" + oid;
    result.oid = oid;
    result.tag = tag;
    result.component = std::move(component);
    result.instanceIndex = index;
    result.instanceCount = count;
    return result;
}

// A selection and a small element tree.
class HistoryPresentationTest : public testing::Test {
protected:
    // The returned presenter captures this fixture, so it must not outlive the test. The lookup
    // reads the map at call time and hands out a pointer into it, which stays valid while other
    // entries are added because std::map does not move its nodes.
    HistoryPresenter presenter(std::optional<SelectedElementInfo> selection) const
    {
        // The oid is copied out before the selection is moved; reading it inside the constructor
        // call could see a moved-from value, since argument order is unspecified.
        std::optional<std::string> oid;
        if (selection)
            oid = selection->oid;
        return HistoryPresenter(oid, std::move(selection), [this](const std::string& oid) -> const DomTreeNode* {
            const auto found = tree.find(oid);
            return found == tree.end() ? nullptr : &found->second;
        });
    }

    // Each key must equal the oid of its node, as edits refer to elements by key. The blank
    // component on "list" and the lone instance "solo" are there for the edge cases below.
    std::map<std::string, DomTreeNode> tree {
        {"card", node("card", "div", "PricingCard")},
        {"title", node("title", "h2")},
        {"list", node("list", "ul", "  ")},
        {"item2", node("item2", "li", "PlanItem", 2, 3)},
        {"solo", node("solo", "li", "PlanItem", 1, 1)},
        {"span", node("span", "span")},
        {"long", node("long", "div", std::string(30, 'Q'))},
    };
};

TEST_F(HistoryPresentationTest, TagNames)
{
    // The first row holds tags with a friendly word; the second holds tags that fall back to the
    // raw tag in angle brackets, custom elements included.
    const std::vector<std::pair<std::string, std::string>> cases {
        {"button", "Button"}, {"h2", "Heading"}, {"img", "Image"}, {"svg", "Icon"},
        {"div", "<div>"}, {"section", "<section>"}, {"span", "<span>"}, {"custom-tag", "<custom-tag>"},
    };
    for (const auto& [tag, name] : cases)
        EXPECT_EQ(HistoryPresenter::historyTagName(tag), name) << tag;
}

TEST_F(HistoryPresentationTest, ElementNames)
{
    struct Case {
        const char* name;
        std::optional<SelectedElementInfo> selection;
        std::string oid;
        std::optional<std::string> fallbackTag;
        std::string expected;
    };
    // The cases fix the order of sources: a selection with the same oid, then the tree, then the
    // fallback tag, then "Element". Within a source, a component that is blank or merely repeats
    // the tag gives way to the tag name, so "p" with " \n" becomes "Paragraph". Instance 2 of 3
    // gives "PlanItem 2", while 1 of 1 stays "PlanItem".
    const std::vector<Case> cases {
        {"selected component", selected("s", "div", "HeroBanner"), "s", {}, "HeroBanner"},
        {"selected component equal to its tag", selected("s", "div", "div"), "s", {}, "<div>"},
        {"compared in lower case", selected("s", "Div", "dIV"), "s", {}, "<Div>"},
        {"lower-case component that differs", selected("s", "div", "cardBody"), "s", {}, "cardBody"},
        {"upper-case component named like its tag", selected("s", "button", "Button"), "s", {}, "Button"},
        {"blank selected component", selected("s", "p", " \n"), "s", {}, "Paragraph"},
        {"selection wins over the tree", selected("card", "div", "Chosen"), "card", {}, "Chosen"},
        {"tree component", std::nullopt, "card", {}, "PricingCard"},
        {"tree tag", std::nullopt, "title", {}, "Heading"},
        {"tree blank component", std::nullopt, "list", {}, "List"},
        {"second of three instances", std::nullopt, "item2", {}, "PlanItem 2"},
        {"single instance has no number", std::nullopt, "solo", {}, "PlanItem"},
        {"unknown", std::nullopt, "nowhere", {}, "Element"},
        {"unknown with fallback tag", std::nullopt, "nowhere", "button", "Button"},
        {"tree before fallback tag", std::nullopt, "title", "button", "Heading"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(presenter(testCase.selection).historyElementName(testCase.oid, testCase.fallbackTag),
            testCase.expected);
    }
}

TEST_F(HistoryPresentationTest, Presentations)
{
    struct Case {
        const char* name;
        EditAction action;
        HistoryPresentation expected;
    };
    // Only "card" is selected and has a file, so class, text, image and delete edits list
    // app/page.tsx just when they target it. Moving, inserting or pasting into it lists nothing,
    // and token updates list their own path instead.
    const auto selection = selected("card", "div", "PricingCard", "app/page.tsx");
    // Class edits pick their verb from the empty side: "p-4" to "" is Clear, "" to "text-xl" is
    // Add, and two filled values are Update. An empty side reads "none" in the detail. Blank
    // classes on an insert, such as " ", count as no classes.
    const std::vector<Case> cases {
        {"move before a sibling", EditAction::Move {"item2", "list", "title", "t"},
            {"Move PlanItem 2", "Moved PlanItem 2 before Heading in List", {}}},
        {"move into a parent", EditAction::Move {"span", "card", {}, {}},
            {"Move <span>", "Moved <span> in PricingCard", {}}},
        {"class update on the selection", EditAction::ClassEdit {"card", "p-4", "p-2"},
            {"Update Classes on PricingCard", "p-4 -> p-2", {"app/page.tsx"}}},
        {"classes cleared", EditAction::ClassEdit {"card", "p-4", ""},
            {"Clear Classes on PricingCard", "p-4 -> none", {"app/page.tsx"}}},
        {"classes added off the selection", EditAction::ClassEdit {"title", "", "text-xl"},
            {"Add Classes to Heading", "none -> text-xl", {}}},
        {"text off the selection has no files", EditAction::TextEdit {"title", "Old", "New"},
            {"Edit Text in Heading", "Old -> New", {}}},
        {"text on the selection", EditAction::TextEdit {"card", "Old", "New"},
            {"Edit Text in PricingCard", "Old -> New", {"app/page.tsx"}}},
        {"image", EditAction::ImageSwap {"card", "/a.png", "/b.png"},
            {"Change Image in PricingCard", "/a.png -> /b.png", {"app/page.tsx"}}},
        {"icon", EditAction::IconSwap {"nowhere", IconProvider::lucideReact, "Star", "Heart"},
            {"Change Icon in Element", "Star -> Heart", {}}},
        {"token with line", EditAction::DesignTokenUpdate {"id", "primary", "app/globals.css", 12, "a", "b"},
            {"Update Token primary", "Updated primary in app/globals.css:12", {"app/globals.css"}}},
        {"token without a file", EditAction::DesignTokenUpdate {"id", "primary", "", {}, "a", "b"},
            {"Update Token primary", "Updated primary in ", {}}},
        {"token without a file, with line", EditAction::DesignTokenUpdate {"id", "primary", "", 4, "a", "b"},
            {"Update Token primary", "Updated primary in :4", {}}},
        {"delete", EditAction::Delete {"card"}, {"Delete PricingCard", "Removed PricingCard", {"app/page.tsx"}}},
        {"insert with classes", EditAction::Insert {"section", "card", "title", "flex"},
            {"Insert <section>", "Inserted <section> before Heading in PricingCard with classes", {}}},
        {"insert a button", EditAction::Insert {"button", "list", {}, " "},
            {"Insert Button", "Inserted Button in List", {}}},
        {"paste of an unknown element names the fallback tag", EditAction::CopyPaste {"gone", "card", {}, "button", {}, {}},
            {"Paste Button", "Pasted Button in PricingCard", {}}},
        {"paste of a known element", EditAction::CopyPaste {"title", "list", "item2", "p", {}, {}},
            {"Paste Heading", "Pasted Heading before PlanItem 2 in List", {}}},
        {"long names are cut in labels only", EditAction::Delete {"long"},
            {"Delete " + std::string(21, 'Q') + "...", "Removed " + std::string(30, 'Q'), {}}},
    };
    const auto current = presenter(selection);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto presentation = current.historyPresentation(testCase.action);
        // Comparing field by field makes a failure show which part differs.
        EXPECT_EQ(presentation.label, testCase.expected.label);
        EXPECT_EQ(presentation.detail, testCase.expected.detail);
        EXPECT_EQ(presentation.touchedFiles, testCase.expected.touchedFiles);
    }
}

TEST_F(HistoryPresentationTest, LabelNamesAreCutAtTwentyFiveCharacters)
{
    // These two lengths sit on either side of the limit: 24 characters pass whole, while 25 become
    // 21 plus three dots, which is 24 again. The added nodes vanish with this test, as each test
    // gets a fresh fixture.
    tree["n24"] = node("n24", "div", std::string(24, 'A'));
    tree["n25"] = node("n25", "div", std::string(25, 'B'));
    const auto current = presenter(std::nullopt);
    EXPECT_EQ(current.historyPresentation(EditAction::Delete {"n24"}).label, "Delete " + std::string(24, 'A'));
    EXPECT_EQ(current.historyPresentation(EditAction::Delete {"n25"}).label,
        "Delete " + std::string(21, 'B') + "...");
}

TEST_F(HistoryPresentationTest, FileHintOfTheSelection)
{
    // The selected element's own oid counts too (a definition-scope edit
    // names the selection by the record's oid).
    auto selection = selected("card", "div", "PricingCard", "app/page.tsx");
    // Built directly because the fixture's helper always passes the selection's own oid, and this
    // case needs the two to differ.
    HistoryPresenter byRecordOid(std::string("other"), selection);
    EXPECT_EQ(byRecordOid.selectedFileHint("card"), "app/page.tsx");
    EXPECT_EQ(byRecordOid.selectedFileHint("other"), "app/page.tsx");
    EXPECT_EQ(byRecordOid.selectedFileHint("third"), std::nullopt);

    // An empty path must come back as no value, not as an empty string, or it would end up among
    // the touched files.
    selection.file = "";
    EXPECT_EQ(HistoryPresenter(std::string("card"), selection).selectedFileHint("card"), std::nullopt);
    EXPECT_EQ(HistoryPresenter(std::string("card"), std::nullopt).selectedFileHint("card"), std::nullopt);
}

TEST_F(HistoryPresentationTest, NamesWithoutATreeLookup)
{
    // With neither selection nor lookup, every name has to fall through to the generic word, for
    // the moved element and its parent alike.
    HistoryPresenter bare(std::nullopt, std::nullopt);
    EXPECT_EQ(bare.historyElementName("x"), "Element");
    EXPECT_EQ(bare.historyPresentation(EditAction::Move {"a", "b", {}, {}}).detail, "Moved Element in Element");
}

} // namespace
} // namespace plivar
