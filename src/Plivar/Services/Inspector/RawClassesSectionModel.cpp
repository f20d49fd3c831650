/*
 * Works out which ready-made classes an element can still be given, and makes edited copies of its
 * token list. suggestionGroups walks a fixed table whose rows pair a condition on the parsed
 * record with a prefix and a value list, joins prefix and value into a full class, and checks that
 * against the raw tokens. adding and removing need the raw list alone and return a new list, or
 * nullopt when there is nothing to do. Nothing is kept between calls, so the parsed record and the
 * tokens passed in must describe the same element.
 */
#include "Plivar/Services/Inspector/RawClassesSectionModel.hpp"

#include "Plivar/Theme/RingEditingSupport.hpp"

#include <algorithm>
#include <initializer_list>

namespace plivar::RawClassesSectionModel {

namespace {

using Values = std::initializer_list<const char*>;

// These lists sit at namespace scope because an initializer_list does not own its elements: the
// array behind it lives only as long as the list object it initialised.
const Values displayOptions { "flex", "grid", "block", "inline", "hidden" };
// Row first here, unlike the layout section's direction picker.
const Values directionOptions { "row", "col", "row-reverse", "col-reverse" };
const Values justifyOptions { "start", "center", "end", "between", "around", "evenly" };
const Values alignOptions { "start", "center", "end", "stretch", "baseline" };
const Values fontSizeOptions { "xs", "sm", "base", "lg", "xl", "2xl", "3xl", "4xl", "5xl", "6xl" };
const Values fontWeightOptions { "thin", "light", "normal", "medium", "semibold", "bold", "extrabold", "black" };
const Values lineHeightOptions { "none", "tight", "snug", "normal", "relaxed", "loose" };
const Values textAlignOptions { "left", "center", "right", "justify" };
const Values overflowOptions { "auto", "hidden", "visible", "scroll" };
// Whole class names, used with an empty prefix: the plain "shadow" has no suffix, so joining
// "shadow-" to a value could not produce it.
const Values shadowOptions { "shadow-none", "shadow-sm", "shadow", "shadow-md",
                             "shadow-lg", "shadow-xl", "shadow-2xl", "shadow-inner" };
const Values blurOptions { "blur-none", "blur-sm", "blur", "blur-md", "blur-lg", "blur-xl", "blur-2xl", "blur-3xl" };
const Values backdropBlurOptions { "backdrop-blur-none", "backdrop-blur-sm", "backdrop-blur",
                                   "backdrop-blur-md", "backdrop-blur-lg", "backdrop-blur-xl",
                                   "backdrop-blur-2xl", "backdrop-blur-3xl" };
const Values borderWidthOptions { "border", "border-2", "border-4", "border-8" };
const Values radiusOptions { "rounded", "rounded-none", "rounded-sm", "rounded-md",
                             "rounded-lg", "rounded-xl", "rounded-2xl", "rounded-full" };
const Values ringWidthOptions { "ring", "ring-2", "ring-4", "ring-8" };

bool contains(const std::vector<std::string>& raw, std::string_view className)
{
    return std::find(raw.begin(), raw.end(), className) != raw.end();
}

} // namespace

std::vector<ClassSuggestionGroup> suggestionGroups(const ParsedTailwindClasses& classes, const std::vector<std::string>& raw)
{
    const LayoutClasses& layout = classes.layout;
    const TypographyClasses& typography = classes.typography;
    // Comparing two optionals makes an absent display simply unequal, so no separate check is
    // needed before reading it.
    const bool isFlex = layout.display == std::optional<std::string>("flex");
    const bool hasRingWidth = RingEditingSupport::parse(raw).widthValue.has_value();

    // The values are held by reference, so each row must name one of the long-lived lists above,
    // never a temporary.
    struct Candidate {
        const char* title;
        bool offered;
        const char* prefix;
        const Values& values;
    };
    // Row order is the order of the groups in the result. With display "flex" and no direction,
    // the first row is skipped and the second yields "flex-row", "flex-col" and so on.
    const Candidate candidates[] = {
        { "Layout", !layout.display, "", displayOptions },
        { "Direction", isFlex && !layout.direction, "flex-", directionOptions },
        { "Justify", !layout.justify, "justify-", justifyOptions },
        { "Align", !layout.align, "items-", alignOptions },
        { "Font Size", !typography.fontSize, "text-", fontSizeOptions },
        { "Font Weight", !typography.fontWeight, "font-", fontWeightOptions },
        { "Leading", !typography.lineHeight, "leading-", lineHeightOptions },
        { "Text Align", !typography.textAlign, "text-", textAlignOptions },
        { "Overflow", !classes.visibility.overflow, "overflow-", overflowOptions },
        { "Shadow", !classes.effects.shadow, "", shadowOptions },
        { "Blur", !classes.effects.blur, "", blurOptions },
        { "Backdrop Blur", !classes.effects.backdropBlur, "", backdropBlurOptions },
        { "Border Width", !classes.borders.width, "", borderWidthOptions },
        { "Radius", !classes.borders.radius, "", radiusOptions },
        { "Ring Width", !hasRingWidth, "", ringWidthOptions },
    };

    std::vector<ClassSuggestionGroup> groups;
    for (const Candidate& candidate : candidates) {
        if (!candidate.offered)
            continue;
        ClassSuggestionGroup group { candidate.title, {} };
        for (const char* value : candidate.values) {
            std::string className = std::string(candidate.prefix) + value;
            // The second filter is needed because the parsed record and the tokens are separate
            // inputs: a class may be among the tokens while its parsed field is empty.
            if (!contains(raw, className))
                group.suggestions.push_back({ std::move(className) });
        }
        if (!group.suggestions.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

std::optional<std::vector<std::string>> adding(const std::vector<std::string>& raw, std::string_view className)
{
    // The duplicate check keeps an add from creating a second equal token, though duplicates
    // already in the list are kept.
    if (className.empty() || contains(raw, className))
        return std::nullopt;
    std::vector<std::string> next = raw;
    next.emplace_back(className);
    return next;
}

std::optional<std::vector<std::string>> removing(const std::vector<std::string>& raw, std::size_t index)
{
    // This also covers an empty list, where every index is out of range, and it must come before
    // the erase, which is undefined at or past the end.
    if (index >= raw.size())
        return std::nullopt;
    std::vector<std::string> next = raw;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
    return next;
}

} // namespace plivar::RawClassesSectionModel
