/*
 * Checks how a class list written with variants becomes the plain list that a panel section edits,
 * and how the edited list turns back into a class string. Each edit case is a round trip: a report
 * yields the section tokens, one token is changed, and the same report puts the variant prefixes
 * back. It has to be the same report, because the plain tokens no longer tell which of them
 * carried a prefix. Further tests cover when the panel sends nothing, the note naming the variant
 * classes a section shows, and the note for definitions with read-only styling.
 */
#include "Plivar/Stores/Inspector/SectionClassTokens.hpp"

#include "Plivar/Stores/Inspector/InspectorPanelModel.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Stores/Inspector/SelectionScopeBarPresentation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {
namespace {

using Tokens = std::vector<std::string>;

// A report as the engine gives it for `raw` on a canvas where `inEffect`
// (token, variant, field) are the variant classes that set a field.
ParsedTailwindClasses report(Tokens raw, std::vector<InEffectVariant> inEffect)
{
    ParsedTailwindClasses classes;
    classes.raw = std::move(raw);
    classes.inEffectVariants = std::move(inEffect);
    return classes;
}

InEffectVariant variantClass(std::string variant, std::string utility, std::string field)
{
    // The order of the list matters: braced elements are evaluated left to right, so `variant +
    // utility` reads both strings before the later elements move them away. With "sm:" and
    // "text-4xl" the first element is "sm:text-4xl".
    return { variant + utility, std::move(variant), std::move(utility), { std::move(field) } };
}

struct SectionEditCase {
    const char* name;
    ParsedTailwindClasses classes;
    Tokens sectionTokens;
    // What a section does with them, as the sections do: replace the class
    // its field's value names with the chosen one.
    std::optional<std::string> oldClass;
    // Either side may be absent: without an old class the new one is appended at the end, and
    // without a new class the old one is removed.
    std::optional<std::string> newClass;
    std::string expectedClassName;
};

TEST(SectionClassTokensTest, AnEditReplacesTheClassInEffectAndKeepsItsVariants)
{
    // The last case is the subtle one. "text-4xl" is also written plainly, so stripping
    // "sm:text-4xl" would give two equal tokens and the way back would be ambiguous. The variant
    // class therefore keeps its prefix in the section list, and the edit reaches the plain class.
    const std::vector<SectionEditCase> cases {
        { "the breakpoint class in effect is replaced under its breakpoint",
            report({ "text-3xl", "sm:text-4xl", "md:text-6xl" }, { variantClass("sm:", "text-4xl", "typography.fontSize") }),
            { "text-3xl", "text-4xl", "md:text-6xl" }, "text-4xl", "text-xs", "text-3xl sm:text-xs md:text-6xl" },
        { "a colour under a breakpoint keeps the base colour",
            report({ "text-muted-foreground", "sm:text-blue-700" }, { variantClass("sm:", "text-blue-700", "colors.text") }),
            { "text-muted-foreground", "text-blue-700" }, "text-blue-700", "text-rose-500",
            "text-muted-foreground sm:text-rose-500" },
        { "dark and a breakpoint together stay together",
            report({ "bg-white", "md:dark:bg-black" }, { variantClass("md:dark:", "bg-black", "colors.background") }),
            { "bg-white", "bg-black" }, "bg-black", "bg-zinc-900", "bg-white md:dark:bg-zinc-900" },
        { "clearing the field removes only the class in effect",
            report({ "text-3xl", "sm:text-4xl" }, { variantClass("sm:", "text-4xl", "typography.fontSize") }),
            { "text-3xl", "text-4xl" }, "text-4xl", std::nullopt, "text-3xl" },
        { "without variants in effect the base class is replaced as before",
            report({ "text-3xl", "sm:text-4xl" }, {}),
            { "text-3xl", "sm:text-4xl" }, "text-3xl", "text-xs", "text-xs sm:text-4xl" },
        { "a property no class sets gets the base class",
            report({ "p-4", "sm:text-4xl" }, {}),
            { "p-4", "sm:text-4xl" }, std::nullopt, "font-bold", "p-4 sm:text-4xl font-bold" },
        { "an edit of another field leaves the variant class alone",
            report({ "text-3xl", "sm:text-4xl", "font-medium" }, { variantClass("sm:", "text-4xl", "typography.fontSize") }),
            { "text-3xl", "text-4xl", "font-medium" }, "font-medium", "font-bold", "text-3xl sm:text-4xl font-bold" },
        { "a utility also written plainly is not taken for the variant class",
            report({ "text-4xl", "sm:text-4xl" }, { variantClass("sm:", "text-4xl", "typography.fontSize") }),
            { "text-4xl", "sm:text-4xl" }, "text-4xl", "text-xs", "text-xs sm:text-4xl" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sectionClassTokens(c.classes), c.sectionTokens);
        const Tokens edited = replaceClass(sectionClassTokens(c.classes), c.oldClass, c.newClass);
        // For the first case the section sees "text-4xl" in place of "sm:text-4xl"; the edit turns
        // it into "text-xs", and the report restores the prefix in the same position, giving
        // "sm:text-xs" between the untouched neighbours.
        EXPECT_EQ(classNameFromSectionTokens(c.classes, edited), c.expectedClassName);
    }
}

TEST(SectionClassTokensTest, ThePanelSendsSectionEditsWithTheirVariantsAndRawEditsAsWritten)
{
    InspectorSectionContext context;
    context.classes = report({ "text-3xl", "sm:text-4xl" }, { variantClass("sm:", "text-4xl", "typography.fontSize") });
    context.sectionTokens = sectionClassTokens(context.classes);
    EXPECT_EQ(context.raw(), (Tokens { "text-3xl", "text-4xl" }));
    // An unchanged list yields no value rather than the same class string, so there is nothing to
    // apply.
    EXPECT_EQ(InspectorPanelModel::sectionClassNameToApply(context, context.raw()), std::nullopt);
    EXPECT_EQ(InspectorPanelModel::sectionClassNameToApply(context, replaceUtility(context.raw(), "text", "4xl", "xs")),
        "text-3xl sm:text-xs");
    // The raw-classes section edits the list as written.
    EXPECT_EQ(InspectorPanelModel::classNameToApply(context.classes.raw, { "text-3xl" }), "text-3xl");
}

TEST(SectionClassTokensTest, ASectionNamesTheVariantClassesItsFieldsShow)
{
    // "md:px-8" sets two fields of the same section, which is why it is written out instead of
    // built by the helper. The spacing note must still name it only once.
    const auto classes = report({ "text-3xl", "dark:text-gray-100", "sm:text-4xl", "md:px-8" },
        {
            variantClass("dark:", "text-gray-100", "colors.text"),
            variantClass("sm:", "text-4xl", "typography.fontSize"),
            { "md:px-8", "md:", "px-8", { "spacing.padding.left", "spacing.padding.right" } },
        });
    EXPECT_EQ(variantSourcesNote(classes, "typography"), "Shown from sm:text-4xl");
    EXPECT_EQ(variantSourcesNote(classes, "colors"), "Shown from dark:text-gray-100");
    EXPECT_EQ(variantSourcesNote(classes, "spacing"), "Shown from md:px-8");
    EXPECT_EQ(variantSourcesNote(classes, "sizing"), "");
    // "color" is not "colors": keys match whole path segments.
    EXPECT_EQ(variantSourcesNote(classes, "color"), "");
}

TEST(SelectionScopeBarPresentationTest, DefinitionSaysBeforehandWhenItsClassesAreComputed)
{
    // A null context is a valid argument and gives an empty note.
    EXPECT_EQ(SelectionScopeBarPresentation::definitionNote(nullptr), "");
    EnginePromotionContext context;
    context.unsupportedReasons.push_back({ "token.text.arbitrary", "Text", "Arbitrary colour." });
    EXPECT_EQ(SelectionScopeBarPresentation::definitionNote(&context), "");
    // The matching reason is now second in the list, so the note must look past the first one. It
    // depends on the code "definition.root-class"; the other reason alone left the note empty.
    context.unsupportedReasons.push_back({ "definition.root-class", "Definition Styling", "Computed at card.tsx:2:9." });
    EXPECT_EQ(SelectionScopeBarPresentation::definitionNote(&context),
        "Definition styling is read-only: Computed at card.tsx:2:9.");
}

} // namespace
} // namespace plivar
