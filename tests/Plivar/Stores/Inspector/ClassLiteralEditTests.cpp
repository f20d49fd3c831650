/*
 * Turns a class edit made on a rendered element into an edit of the class string that stands in
 * the source. The difference between two class lists gives removed and added tokens, and that
 * change is then written into a literal, which may hold only part of the rendered classes. Removed
 * tokens the literal lacks are handed back as kept, and the rendered list is updated with them so
 * that page and source agree. A component definition's literal takes the same change, with a
 * report of which new classes the instance's own classes still override.
 */
#include "Plivar/Stores/Inspector/ClassLiteralEdit.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Tokens = std::vector<std::string>;

TEST(ClassLiteralEditTest, TheChangeIsWhatTheSectionRemovedAndAdded)
{
    EXPECT_EQ(classTokenChange("inline-flex px-3 text-lg rounded-full", "inline-flex text-lg rounded-full px-6"),
        (ClassTokenChange {{"px-3"}, {"px-6"}}));
    // Lists are compared as sets of tokens, so a double space, a line break or another order
    // leaves both sides of the change empty.
    EXPECT_TRUE(classTokenChange("a  b\nc", "c b a").isEmpty()) << "order and spacing are no change";
    // Duplicates are reported once: a goes though it stood twice, c is added though it is written
    // twice, and b, present on both sides, is in neither list.
    EXPECT_EQ(classTokenChange("a a b", "b c c"), (ClassTokenChange {{"a"}, {"c"}}));
    // An empty string gives no tokens at all, not one empty token, so the removed side stays
    // empty.
    EXPECT_EQ(classTokenChange("", "pt-4"), (ClassTokenChange {{}, {"pt-4"}}));
}

TEST(ClassLiteralEditTest, OnlyTheChangedTokensOfTheLiteralDiffer)
{
    struct Case {
        const char* name;
        const char* literal;
        ClassTokenChange change;
        const char* expected;
        // Tokens the change removes that the literal does not hold. They are rendered from
        // somewhere else, so editing this literal cannot take them off the element.
        Tokens kept;
    };
    // A new token takes the removed token's position when both have the same variant and the same
    // utility, with the sign ignored: -mt-2 gives way to mt-4 at the front. Otherwise the old
    // token goes and the new one is appended, so md:p-4 replaced by p-6 in "p-2 md:p-4 flex" gives
    // "p-2 flex p-6".
    const Case cases[] = {
        {"an instance's literal gains the added token", "text-lg rounded-full", {{}, {"pt-4"}},
         "text-lg rounded-full pt-4", {}},
        {"a token the component renders is kept", "text-lg rounded-full", {{"px-3"}, {"px-6"}},
         "text-lg rounded-full px-6", {"px-3"}},
        {"a literal token is replaced", "p-2 text-lg rounded-full", {{"p-2"}, {"p-4"}}, "p-4 text-lg rounded-full", {}},
        {"the first token goes with the space after it", "p-2 text-lg", {{"p-2"}, {}}, "text-lg", {}},
        {"the last token goes with the space before it", "text-lg p-2", {{"p-2"}, {}}, "text-lg", {}},
        {"every copy goes", "p-2 flex p-2", {{"p-2"}, {}}, "flex", {}},
        {"no added duplicate", "flex pt-4", {{}, {"pt-4"}}, "flex pt-4", {}},
        {"an empty literal takes the token alone", "", {{}, {"pt-4"}}, "pt-4", {}},
        {"line breaks and padding around the list stay", "\n  flex\n  gap-2\n", {{"gap-2"}, {"gap-4"}},
         "\n  flex\n  gap-4\n", {}},
        {"a prefix of a token is another token", "text-lg", {{"text"}, {}}, "text-lg", {"text"}},
        {"the last token can go", "hidden", {{"hidden"}, {}}, "", {}},
        // A new class takes the place of the removed one of its kind.
        {"a gradient's middle stop", "bg-linear-to-r from-sky-500 via-rose-500 to-emerald-500 p-4",
         {{"via-rose-500"}, {"via-amber-300"}}, "bg-linear-to-r from-sky-500 via-amber-300 to-emerald-500 p-4", {}},
        {"a stop becomes an arbitrary colour", "from-red-500 p-4 to-blue-600",
         {{"from-red-500"}, {"from-[oklch(0.7_0.3_200)]"}}, "from-[oklch(0.7_0.3_200)] p-4 to-blue-600", {}},
        {"the variant stays with its class", "text-3xl sm:text-4xl md:text-6xl", {{"sm:text-4xl"}, {"sm:text-xs"}},
         "text-3xl sm:text-xs md:text-6xl", {}},
        {"a colon inside brackets is a value", "bg-[url(http://x/a.png)] p-2",
         {{"bg-[url(http://x/a.png)]"}, {"bg-red-500"}}, "bg-red-500 p-2", {}},
        {"a negative value is the same kind", "-mt-2 flex", {{"-mt-2"}, {"mt-4"}}, "mt-4 flex", {}},
        {"another variant is another kind", "p-2 md:p-4 flex", {{"md:p-4"}, {"p-6"}}, "p-2 flex p-6", {}},
        {"another utility is appended", "flex p-2", {{"flex"}, {"grid"}}, "p-2 grid", {}},
        {"a class already there is not written twice", "from-red-500 from-blue-500 p-4",
         {{"from-red-500"}, {"from-blue-500"}}, "from-blue-500 p-4", {}},
        {"line breaks around a replaced class stay", "\n  flex\n  gap-2\n  p-4\n", {{"gap-2"}, {"gap-4"}},
         "\n  flex\n  gap-4\n  p-4\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = applyClassTokenChange(c.literal, c.change);
        EXPECT_EQ(edit.literal, c.expected);
        EXPECT_EQ(edit.keptTokens, c.kept);
        // Treating the literal as the rendered list must give the same text as the source edit, so
        // both functions have to share their rules for position, spacing and duplicates.
        EXPECT_EQ(renderedClassNameAfter(c.literal, c.change, c.kept), c.expected);
    }
}

TEST(ClassLiteralEditTest, ThePageKeepsWhatTheSourceKeeps)
{
    const std::string rendered = "inline-flex px-3 text-lg rounded-full";
    // The change is px-3 removed, px-6 and pt-4 added.
    const auto change = classTokenChange(rendered, "inline-flex text-lg rounded-full px-6 pt-4");
    // The literal lacks px-3, as the component renders it, so px-3 comes back in keptTokens.
    const auto edit = applyClassTokenChange("text-lg rounded-full", change);
    // With px-3 kept there is no free place for px-6, so it goes to the end, followed by pt-4.
    EXPECT_EQ(renderedClassNameAfter(rendered, change, edit.keptTokens),
        "inline-flex px-3 text-lg rounded-full px-6 pt-4");
    // With nothing kept, px-6 moves into the second position that px-3 leaves, while pt-4 has no
    // counterpart and is still appended.
    EXPECT_EQ(renderedClassNameAfter(rendered, change, {}), "inline-flex px-6 text-lg rounded-full pt-4");
}

TEST(ClassLiteralEditTest, ADefinitionEditReplacesTheDefinitionsClassAndStaysHiddenUnderTheInstancesOwn)
{
    using Hidden = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        const char* literal;  // the definition's classes
        const char* rendered; // the instance's: the definition's merged with its own
        const char* edited;   // what the section made of them
        const char* expected;
        // Each pair is a token now written in the definition, then the instance's token that goes
        // on overriding it. One instance token can appear twice: mx-3 covers both ml-3 and mr-4.
        Hidden hidden;
    };
    // In the first case the user turns font-bold into font-semibold, but the definition holds
    // font-medium. Matching by property finds font-medium and replaces it; font-bold belongs to
    // the instance, stays on the page and so hides the new class.
    const Case cases[] = {
        {"the instance's weight wins here; the definition's weight is replaced, not joined",
         "inline-flex text-sm font-medium", "inline-flex text-sm font-bold", "inline-flex text-sm font-semibold",
         "inline-flex text-sm font-semibold", {{"font-semibold", "font-bold"}}},
        {"a weight is not a family", "font-sans font-medium", "font-sans font-bold", "font-sans font-semibold",
         "font-sans font-semibold", {{"font-semibold", "font-bold"}}},
        {"a size is not a colour", "text-sm text-primary", "text-lg text-primary", "text-xl text-primary",
         "text-xl text-primary", {{"text-xl", "text-lg"}}},
        {"a definition without the property gains it", "inline-flex h-9", "inline-flex h-9 mr-3",
         "inline-flex h-9 mr-4", "inline-flex h-9 mr-4", {{"mr-4", "mr-3"}}},
        {"a shorthand of the instance covers the side", "inline-flex mr-2", "inline-flex mx-3",
         "inline-flex ml-3 mr-4", "inline-flex mr-4 ml-3", {{"ml-3", "mx-3"}, {"mr-4", "mx-3"}}},
        {"another variant is another property", "px-4", "px-4 mr-3", "px-4 mr-3 md:mr-4", "px-4 md:mr-4", {}},
        {"a class the definition holds is edited as usual", "px-4 py-2", "px-4 py-2 mr-3", "px-6 py-2 mr-3",
         "px-6 py-2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The change is measured on the instance's merged classes but applied to the definition's
        // literal, so the removed token may be one the definition never held.
        const auto result = applyDefinitionTokenChange(c.literal, classTokenChange(c.rendered, c.edited));
        EXPECT_EQ(result.edit.literal, c.expected);
        EXPECT_EQ(result.hiddenTokens, c.hidden);
    }
}

} // namespace
} // namespace plivar
