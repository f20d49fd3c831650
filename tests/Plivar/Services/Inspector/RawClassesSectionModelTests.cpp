/*
 * Checks the raw class list of an element: which suggestion groups are offered beside it, and how
 * single classes are added or removed. The groups depend on two inputs, the parsed record, which
 * says which properties are set, and the raw tokens, which hide suggestions already present. Edits
 * work on the token list alone and know nothing of properties. They return a new list, or nullopt
 * when there is nothing to change.
 */
#include "Plivar/Services/Inspector/RawClassesSectionModel.hpp"

#include "SectionContextBuilder.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

namespace M = RawClassesSectionModel;
using section_test::context;
using section_test::tokens;

// The expected order of the groups, compared as a whole list. Direction is left out because it is
// offered only once the display is flex.
const std::vector<std::string> kAllTitles { "Layout", "Justify", "Align", "Font Size", "Font Weight", "Leading",
    "Text Align", "Overflow", "Shadow", "Blur", "Backdrop Blur", "Border Width", "Radius", "Ring Width" };

std::vector<std::string> titles(const std::vector<ClassSuggestionGroup>& groups)
{
    std::vector<std::string> result;
    for (const auto& group : groups)
        result.push_back(group.title);
    return result;
}

// Gives an empty list for a missing title, so this result cannot tell a missing group from an
// empty one. Tests about a group's presence go through titles() instead.
std::vector<std::string> classNames(const std::vector<ClassSuggestionGroup>& groups, const std::string& title)
{
    for (const auto& group : groups) {
        if (group.title == title) {
            std::vector<std::string> result;
            for (const auto& suggestion : group.suggestions)
                result.push_back(suggestion.className);
            return result;
        }
    }
    return {};
}

// Passes the record and the tokens separately, which lets a test make them disagree on purpose.
std::vector<ClassSuggestionGroup> groupsFor(const InspectorSectionContext& shown)
{
    return M::suggestionGroups(shown.classes, shown.raw());
}

TEST(RawClassesSectionModelTest, AnElementWithoutClassesGetsEveryGroupButDirection)
{
    // An empty class string gives no tokens and the record is left unset, so neither input can
    // hide anything.
    const auto groups = groupsFor(context("o1", ""));
    EXPECT_EQ(titles(groups), kAllTitles);

    // Every suggestion, prefixed where the list holds bare values.
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        { "Layout", { "flex", "grid", "block", "inline", "hidden" } },
        { "Justify",
            { "justify-start", "justify-center", "justify-end", "justify-between", "justify-around",
                "justify-evenly" } },
        { "Align", { "items-start", "items-center", "items-end", "items-stretch", "items-baseline" } },
        { "Font Size",
            { "text-xs", "text-sm", "text-base", "text-lg", "text-xl", "text-2xl", "text-3xl", "text-4xl", "text-5xl",
                "text-6xl" } },
        { "Font Weight",
            { "font-thin", "font-light", "font-normal", "font-medium", "font-semibold", "font-bold", "font-extrabold",
                "font-black" } },
        { "Leading",
            { "leading-none", "leading-tight", "leading-snug", "leading-normal", "leading-relaxed", "leading-loose" } },
        { "Text Align", { "text-left", "text-center", "text-right", "text-justify" } },
        { "Overflow", { "overflow-auto", "overflow-hidden", "overflow-visible", "overflow-scroll" } },
        { "Shadow",
            { "shadow-none", "shadow-sm", "shadow", "shadow-md", "shadow-lg", "shadow-xl", "shadow-2xl",
                "shadow-inner" } },
        { "Blur", { "blur-none", "blur-sm", "blur", "blur-md", "blur-lg", "blur-xl", "blur-2xl", "blur-3xl" } },
        { "Backdrop Blur",
            { "backdrop-blur-none", "backdrop-blur-sm", "backdrop-blur", "backdrop-blur-md", "backdrop-blur-lg",
                "backdrop-blur-xl", "backdrop-blur-2xl", "backdrop-blur-3xl" } },
        { "Border Width", { "border", "border-2", "border-4", "border-8" } },
        { "Radius",
            { "rounded", "rounded-none", "rounded-sm", "rounded-md", "rounded-lg", "rounded-xl", "rounded-2xl",
                "rounded-full" } },
        { "Ring Width", { "ring", "ring-2", "ring-4", "ring-8" } },
    };
    // Names are compared in order. Utilities without a suffix, such as "shadow", "blur" and
    // "rounded", must appear bare, with no trailing dash.
    for (const auto& [title, names] : expected)
        EXPECT_EQ(classNames(groups, title), names) << title;
}

TEST(RawClassesSectionModelTest, GroupsOfferedOnlyForPropertiesTheElementDoesNotSet)
{
    struct Case {
        const char* name;
        const char* classes;
        // May be left empty; the builder then skips the call and the record stays unset, so
        // whatever the row expects must follow from the raw tokens.
        std::function<void(ParsedTailwindClasses&)> parse;
        std::vector<std::string> absent;
        std::vector<std::string> present;
    };
    // The ring rows leave any ring out of the record, so the tokens decide. With "ring" alone,
    // ring-2, ring-4 and ring-8 would still be left to suggest, yet the whole group must go
    // because a width is set. "ring-blue-500", "ring-offset-2" and "ring-inset" share the prefix
    // without being widths and must not hide it. Once a display is set Layout goes, and Direction
    // appears only for exactly "flex" with no direction.
    const Case table[] = {
        { "flex without direction offers Direction, not Layout", "flex items-center",
            [](auto& c) { c.layout.display = "flex";
                c.layout.align = "center"; }, { "Layout", "Align" },
            { "Direction" } },
        { "flex with a direction offers neither", "flex flex-col",
            [](auto& c) { c.layout.display = "flex";
                c.layout.direction = "col"; }, { "Layout", "Direction" }, {} },
        { "grid offers neither", "grid", [](auto& c) { c.layout.display = "grid"; }, { "Layout", "Direction" },
            {} },
        { "inline-flex offers neither", "inline-flex", [](auto& c) { c.layout.display = "inline-flex"; },
            { "Layout", "Direction" }, {} },
        { "a shadow and a ring width", "shadow ring-2", [](auto& c) { c.effects.shadow = "DEFAULT"; },
            { "Shadow", "Ring Width" }, { "Blur" } },
        { "a bare ring is a width", "ring", {}, { "Ring Width" }, {} },
        { "a ring colour alone still offers widths", "ring-blue-500", {}, {}, { "Ring Width" } },
        { "ring offset and inset are no width", "ring-offset-2 ring-inset", {}, {}, { "Ring Width" } },
        { "typography, overflow, blurs, border and radius set", "text-lg font-bold leading-6 text-left",
            [](auto& c) {
                // The class string in this row names only the typography utilities. The overflow,
                // blur, border and radius groups must therefore vanish because of the record
                // alone.
                c.typography = { "lg", "bold", "6", "left" };
                c.visibility.overflow = "hidden";
                // The first member, the shadow, stays unset, which is why Shadow is still expected
                // among the groups present.
                c.effects = { std::nullopt, "sm", "md" };
                c.borders.width = "1";
                c.borders.radius = "DEFAULT";
            },
            { "Font Size", "Font Weight", "Leading", "Text Align", "Overflow", "Blur", "Backdrop Blur",
                "Border Width", "Radius" },
            { "Shadow", "Layout" } },
    };
    for (const auto& test : table) {
        const auto groups = groupsFor(context("o1", test.classes, test.parse));
        const auto shown = titles(groups);
        // Counting instead of searching means the check for present titles, which expects exactly
        // 1, also catches a group listed twice.
        for (const auto& title : test.absent)
            EXPECT_EQ(std::count(shown.begin(), shown.end(), title), 0) << test.name << ": " << title;
        for (const auto& title : test.present)
            EXPECT_EQ(std::count(shown.begin(), shown.end(), title), 1) << test.name << ": " << title;
    }

    // The order here is row before column, while the layout section's direction picker lists
    // column first, so the two lists cannot be swapped for one another.
    const auto flex = groupsFor(context("o1", "flex", [](auto& c) { c.layout.display = "flex"; }));
    EXPECT_EQ(classNames(flex, "Direction"),
        (std::vector<std::string> { "flex-row", "flex-col", "flex-row-reverse", "flex-col-reverse" }));
}

TEST(RawClassesSectionModelTest, SuggestionsAlreadyAmongTheTokensAreDroppedAndEmptyGroupsGo)
{
    // The parse reports no border width (say the engine did not classify
    // them), yet every suggestion already stands among the tokens.
    const auto groups = groupsFor(context("o1", "border border-2 border-4 border-8 text-SM p-2"));
    const auto shown = titles(groups);
    // The four border suggestions are dropped one by one, and a group left with none must not
    // remain as a bare title.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Border Width"), 0);

    // Exact, case-sensitive comparison: "text-SM" does not hide "text-sm".
    EXPECT_EQ(classNames(groups, "Font Size").at(1), "text-sm");

    // The record is unset here, so the Radius group stays and loses only the suggestion already
    // present: 8 - 1 = 7.
    const auto some = groupsFor(context("o1", "rounded-lg shadow-md"));
    const auto radius = classNames(some, "Radius");
    EXPECT_EQ(std::count(radius.begin(), radius.end(), "rounded-lg"), 0);
    EXPECT_EQ(radius.size(), 7u);
}

TEST(RawClassesSectionModelTest, AddingAppendsOnceAndRemovingDropsOnePosition)
{
    EXPECT_EQ(M::adding(tokens("p-4"), "text-lg"), tokens("p-4 text-lg"));
    // The same property is not replaced: the raw section only appends.
    EXPECT_EQ(M::adding(tokens("text-sm"), "text-lg"), tokens("text-sm text-lg"));
    // An empty name and a class already in the list both give nullopt, so neither leads to an
    // edit.
    EXPECT_EQ(M::adding(tokens("p-4"), ""), std::nullopt);
    EXPECT_EQ(M::adding(tokens("p-4 text-lg"), "text-lg"), std::nullopt);

    // Removal goes by position, not by name, because a class may be listed twice: index 0 drops
    // the first p-4 and keeps the last, and index 2 does the reverse.
    EXPECT_EQ(M::removing(tokens("p-4 m-2 p-4"), 0), tokens("m-2 p-4"));
    EXPECT_EQ(M::removing(tokens("p-4 m-2 p-4"), 2), tokens("p-4 m-2"));
    // Removing the only class gives an empty list, which is a real edit that clears the element.
    // It must not be confused with the nullopt that an index past the end gives below.
    EXPECT_EQ(M::removing(tokens("p-4"), 0), tokens(""));
    EXPECT_EQ(M::removing(tokens("p-4"), 1), std::nullopt);
}

} // namespace
} // namespace plivar
