/*
 * Pins down the texts and identities that an EditAction derives from the case it holds: kind,
 * history label, history detail, grouping key, equality and element oid. The text checks are
 * tables of rows run through one helper, which takes the EditAction method to call as a parameter.
 * The remaining tests cover what those texts rest on, namely counting characters as a reader sees
 * them and trimming Unicode white space.
 */
#include "Plivar/Models/EditAction.hpp"
#include "Plivar/Models/UserCharacters.hpp"

#include "Plivar/Models/EnumRoundTrip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plivar {
namespace {

// Appends the whole piece each time, so a character made of several bytes is repeated intact. A
// count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times)
{
    std::string text;
    for (int index = 0; index < times; ++index)
        text += piece;
    return text;
}

// One table row. The action member is filled straight from a case struct such as EditAction::Move,
// through EditAction's implicit conversion.
struct TextCase {
    const char* name;
    EditAction action;
    std::string expected;
};

// Takes a pointer to a const member function, so the same loop serves labels, details and grouping
// keys. The check is an EXPECT, so one wrong row does not hide the rows after it, and the trace
// names the row that failed.
void expectTexts(const std::vector<TextCase>& cases, std::string (EditAction::*text)() const)
{
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The parentheses around the member access are required, because a call binds tighter than
        // the pointer-to-member operator.
        EXPECT_EQ((testCase.action.*text)(), testCase.expected);
    }
}

TEST(EditActionTest, KindsFollowTheCasesAndRoundTripAsText)
{
    test_support::expectEnumRoundTrips<EditActionKind>();
    EXPECT_EQ(EditAction(EditAction::Move {"a", "b", {}, {}}).kind(), EditActionKind::move);
    EXPECT_EQ(EditAction(EditAction::Delete {"a"}).kind(), EditActionKind::delete_);
    EXPECT_EQ(EditAction(EditAction::CopyPaste {"s", "p", {}, "div", {}, {}}).kind(), EditActionKind::copyPaste);
    // The enumerator carries an underscore because delete is a C++ keyword; the text form drops
    // it.
    EXPECT_EQ(toString(EditActionKind::delete_), "delete");
}

// The class label depends on which of the old and new strings is empty: only the new one gives
// Clear, only the old one gives Add, and both or neither give Update.
TEST(EditActionTest, Labels)
{
    expectTexts(
        {
            {"move", EditAction::Move {"m1", "p1", {}, {}}, "Move Element"},
            {"classes cleared", EditAction::ClassEdit {"c1", "p-4", ""}, "Clear Classes"},
            {"classes added", EditAction::ClassEdit {"c1", "", "p-4"}, "Add Classes"},
            {"classes updated", EditAction::ClassEdit {"c1", "p-4", "p-2"}, "Update Classes"},
            {"both class strings empty", EditAction::ClassEdit {"c1", "", ""}, "Update Classes"},
            // Emptiness is tested on the raw strings: blanks are not empty.
            {"blank to empty", EditAction::ClassEdit {"c1", "  ", ""}, "Clear Classes"},
            {"text", EditAction::TextEdit {"t1", "a", "b"}, "Edit Text"},
            {"image", EditAction::ImageSwap {"i1", "a.png", "b.png"}, "Change Image"},
            {"icon", EditAction::IconSwap {"i1", IconProvider::lucideReact, "Star", "Heart"}, "Change Icon"},
            {"token", EditAction::DesignTokenUpdate {"t", "primary", "app/globals.css", 3, "#000", "#fff"},
                "Update Design Token"},
            {"delete", EditAction::Delete {"d1"}, "Delete Element"},
            {"insert", EditAction::Insert {"section", "p1", {}, {}}, "Insert <section>"},
            {"paste", EditAction::CopyPaste {"s1", "p1", {}, "button", {}, {}}, "Paste <button>"},
        },
        &EditAction::historyLabel);
}

// Unlike the labels, class details trim before testing for emptiness, so a new value of blanks, a
// newline and a tab reads as "none". Blank texts read as "empty" instead, and blank classes on an
// insert count as no classes.
TEST(EditActionTest, Details)
{
    // These two lengths sit on either side of the limit. 28 characters are kept, while 29 become
    // the first 25 plus three dots, which is 28 characters again.
    const std::string text28 = repeated("x", 28);
    const std::string text29 = repeated("y", 29);
    expectTexts(
        {
            {"move before a sibling", EditAction::Move {"m1", "p1", "s1", "trace"}, "Moved before s1 in p1"},
            {"move into a parent", EditAction::Move {"m1", "p1", {}, {}}, "Moved into p1"},
            {"class edit", EditAction::ClassEdit {"c1", "p-4 flex", "p-2"}, "p-4 flex -> p-2"},
            {"class edit from nothing", EditAction::ClassEdit {"c1", "", "p-2"}, "none -> p-2"},
            {"class edit to blank", EditAction::ClassEdit {"c1", "p-2", " \n\t"}, "p-2 -> none"},
            {"text of 28 characters stays whole", EditAction::TextEdit {"t1", text28, "b"}, text28 + " -> b"},
            {"text of 29 characters is cut to 25", EditAction::TextEdit {"t1", text29, "b"},
                repeated("y", 25) + "... -> b"},
            {"text is trimmed before measuring", EditAction::TextEdit {"t1", "  " + text28 + "\n", "b"},
                text28 + " -> b"},
            {"blank text", EditAction::TextEdit {"t1", "   ", "Hello"}, "empty -> Hello"},
            {"image", EditAction::ImageSwap {"i1", "", "/hero.png"}, "none -> /hero.png"},
            {"icon from nothing is not replaced", EditAction::IconSwap {"i1", IconProvider::lucideReact, "", "Heart"},
                " -> Heart"},
            {"token without line",
                EditAction::DesignTokenUpdate {"t", "primary", "app/globals.css", {}, "#000", "#fff"},
                "primary in app/globals.css: #000 -> #fff"},
            {"token with line", EditAction::DesignTokenUpdate {"t", "primary", "app/globals.css", 12, "", "#fff"},
                "primary in app/globals.css:12: empty -> #fff"},
            {"delete", EditAction::Delete {"d1"}, "Removed d1"},
            {"insert with classes", EditAction::Insert {"div", "p1", "s1", "flex gap-2"},
                "Inserted <div> before s1 in p1 with classes"},
            {"insert with blank classes", EditAction::Insert {"div", "p1", {}, "   "}, "Inserted <div> in p1"},
            {"insert without classes", EditAction::Insert {"div", "p1", {}, {}}, "Inserted <div> in p1"},
            {"paste before a sibling", EditAction::CopyPaste {"s1", "p1", "b1", "button", "px-2", "Buy"},
                "Pasted s1 as <button> before b1 in p1"},
            {"paste into a parent", EditAction::CopyPaste {"s1", "p1", {}, "button", {}, {}},
                "Pasted s1 as <button> in p1"},
        },
        &EditAction::historyDetail);
}

// The limits count grapheme clusters, not bytes or code points. Counting anything smaller would
// shorten accented or emoji text too early and could cut a character in half.
TEST(EditActionTest, DetailsCountUserPerceivedCharacters)
{
    // "é" written as e + combining acute: two code points, one character.
    const std::string decomposed = "e\xCC\x81";
    // Three emoji of 4 bytes each and two zero-width joiners of 3 bytes each: 18 bytes and five
    // code points, shown as one character.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 3 joined
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";                                        // FR
    EXPECT_EQ(userCharacterCount(decomposed), 1u);
    EXPECT_EQ(userCharacterCount(family), 1u);
    // Four regional indicators in a row have to be paired off from the left, giving two flags
    // rather than one or four.
    EXPECT_EQ(userCharacterCount(flag + flag), 2u);
    // A carriage return followed by a line feed is a single cluster, so the count is a, the line
    // break, and b.
    EXPECT_EQ(userCharacterCount("a\r\nb"), 3u);

    // 28 clusters here are 56 code points and 84 bytes, yet the text is at the limit and stays
    // whole.
    const EditAction whole = EditAction::TextEdit {"t1", repeated(decomposed, 28), "b"};
    EXPECT_EQ(whole.historyDetail(), repeated(decomposed, 28) + " -> b");
    // One cluster over the limit, so 25 complete families remain and no joined sequence is split.
    const EditAction cut = EditAction::TextEdit {"t1", repeated(family, 29), "b"};
    EXPECT_EQ(cut.historyDetail(), repeated(family, 25) + "... -> b");
}

// A key holds the kind and the ids of what is edited, and leaves out old and new values, siblings
// and traces. Two class edits of c1 therefore share a key whatever their classes. An insert has no
// element oid to use, so its key takes the tag and parent; a paste takes source and parent.
TEST(EditActionTest, GroupingKeys)
{
    expectTexts(
        {
            {"move", EditAction::Move {"m1", "p1", "s1", "t"}, "move:m1"},
            {"class", EditAction::ClassEdit {"c1", "a", "b"}, "classEdit:c1"},
            {"text", EditAction::TextEdit {"t1", "a", "b"}, "textEdit:t1"},
            {"image", EditAction::ImageSwap {"i1", "a", "b"}, "imageSwap:i1"},
            {"icon", EditAction::IconSwap {"i2", IconProvider::lucideReact, "a", "b"}, "iconSwap:i2"},
            {"token", EditAction::DesignTokenUpdate {"color-primary", "primary", "f.css", {}, "a", "b"},
                "designTokenUpdate:color-primary"},
            {"delete", EditAction::Delete {"d1"}, "delete:d1"},
            {"insert", EditAction::Insert {"div", "p1", "s1", "x"}, "insert:div:p1"},
            {"paste", EditAction::CopyPaste {"s1", "p1", "b1", "div", {}, {}}, "copyPaste:s1:p1"},
        },
        &EditAction::historyGroupingKey);
}

// Two actions holding the same oid still differ when their cases differ, as the delete and class
// edit of x show. For optional fields, a missing value is distinct both from another value and
// from an empty string.
TEST(EditActionTest, EqualityComparesCaseAndEveryField)
{
    const EditAction move = EditAction::Move {"m1", "p1", {}, "trace-1"};
    EXPECT_EQ(move, EditAction(EditAction::Move {"m1", "p1", {}, "trace-1"}));
    EXPECT_NE(move, EditAction(EditAction::Move {"m1", "p1", {}, "trace-2"}));
    EXPECT_NE(move, EditAction(EditAction::Move {"m1", "p1", {}, {}}));
    EXPECT_NE(EditAction(EditAction::Delete {"x"}), EditAction(EditAction::ClassEdit {"x", "", ""}));
    EXPECT_NE(EditAction(EditAction::Insert {"div", "p", {}, ""}), EditAction(EditAction::Insert {"div", "p", {}, {}}));
}

// An insert names only a parent, and a paste a source and a parent. Neither id is returned as the
// edited element; the result is empty instead.
TEST(EditActionTest, ElementOidOnlyForSingleElementEdits)
{
    EXPECT_EQ(EditAction(EditAction::ClassEdit {"c1", "", ""}).elementOid(), "c1");
    EXPECT_EQ(EditAction(EditAction::Move {"m1", "p1", {}, {}}).elementOid(), "m1");
    EXPECT_EQ(EditAction(EditAction::Insert {"div", "p1", {}, {}}).elementOid(), std::nullopt);
    EXPECT_EQ(EditAction(EditAction::CopyPaste {"s1", "p1", {}, "div", {}, {}}).elementOid(), std::nullopt);
}

TEST(EditActionTest, TrimmingUsesUnicodeWhiteSpace)
{
    // NEL, no-break space, ideographic space and the line separator count.
    EXPECT_EQ(trimmedWhitespaceAndNewlines("\xC2\x85\xC2\xA0 a b\xE3\x80\x80\xE2\x80\xA8"), "a b");
    EXPECT_EQ(trimmedWhitespaceAndNewlines(" \t\r\n"), "");
    // The ideographic space is trimmed away and leaves nothing, so the second argument is returned
    // as the fallback.
    EXPECT_EQ(shortenedHistoryText("\xE3\x80\x80", "empty"), "empty");
}

} // namespace
} // namespace plivar
