/*
 * Decides which element a randomized inspector test may edit, which edits it can offer there and
 * how the rendered result is checked. Candidates are first ranked by how many unused mutations
 * they offer and how reliably an edit can be located. For a chosen context,
 * inspectorChaosClassChanges then runs a table of support tests and makers, each maker returning
 * the new class list with a check to run on the later computed style. Text, icon and image edits
 * have functions of their own. Random choices come from the caller's SeededGenerator, so the order
 * and number of draws must stay the same for a seed to replay.
 */
#include "Plivar/Automation/InspectorChaosRules.hpp"

#include "Plivar/Models/UserCharacters.hpp"
#include "Plivar/Stores/Inspector/ClassLiteralEdit.hpp"
#include "Plivar/Stores/Inspector/InspectorFieldDraft.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Theme/BackgroundColorEditingSupport.hpp"
#include "Plivar/Theme/RingEditingSupport.hpp"
#include "Support/Strings.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace plivar {

namespace {

using Tokens = std::vector<std::string>;
using Snapshot = CanvasComputedStyleSnapshot;
using StyleField = std::optional<std::string> Snapshot::*;

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a short text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The length test must come first, because the subtraction would wrap around for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(const Tokens& tokens, std::string_view token)
{
    // Compares whole tokens: "border" is not found in a list that holds only "border-2" or
    // "md:border".
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

bool containsAny(const Tokens& tokens, std::initializer_list<std::string_view> wholeTokens)
{
    return std::any_of(wholeTokens.begin(), wholeTokens.end(), [&](std::string_view token) { return contains(tokens, token); });
}

bool anyStartsWith(const Tokens& tokens, std::initializer_list<std::string_view> prefixes)
{
    // Prefixes are compared from the start of the token, so one under a variant, such as
    // "md:bg-white", does not count as "bg-".
    return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) { return startsWith(token, prefix); });
    });
}

// A surface: something a person sees as a box (border, shadow, rounded
// corners, a layout or a background or ring colour).
bool drawsASurface(const Tokens& tokens, std::initializer_list<std::string_view> wholeTokens)
{
    return containsAny(tokens, wholeTokens) || anyStartsWith(tokens, { "bg-", "ring-" });
}

bool hasComponentIn(const DomTreeNode& node, const std::set<std::string>& names)
{
    // A plain element without a component name is never in the set; the first test also guards the
    // dereference.
    return node.component && names.count(*node.component) > 0;
}

std::optional<std::string> firstToken(const Tokens& tokens, const std::function<bool(const std::string&)>& accepts)
{
    const auto found = std::find_if(tokens.begin(), tokens.end(), accepts);
    return found == tokens.end() ? std::nullopt : std::optional<std::string>(*found);
}

std::string formatted(const char* format, double value)
{
    // snprintf cuts longer output to the buffer and still terminates it, so a format must keep its
    // result under 64 characters to be shown whole.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A computed length in px as a number; none when it is not one.
std::optional<double> pixels(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    // Lowercasing comes before the search so that "16PX" loses its unit too and reaches the parser
    // as "16".
    std::string text = lowercased(trimmedWhitespaceAndNewlines(*value));
    for (std::size_t at = text.find("px"); at != std::string::npos; at = text.find("px"))
        text.erase(at, 2);
    return parseFiniteInspectorNumber(text);
}

std::optional<std::string> bracketInner(std::string_view token, std::string_view opening)
{
    // "text-[14px]" with the opening "text-[" gives "14px". Empty brackets give an empty string,
    // not none, so callers that need content must test for it. The opening must end in its
    // bracket, or the two ends could overlap.
    if (!startsWith(token, opening) || !endsWith(token, "]"))
        return std::nullopt;
    return std::string(token.substr(opening.size(), token.size() - opening.size() - 1));
}

InspectorChaosStyleCheck changeCheck(StyleField field, std::string detailKey, std::string failure)
{
    // The closure owns its strings and holds a member pointer, so it can run long after this call
    // and one function serves every text field of the snapshot.
    return [field, detailKey = std::move(detailKey), failure = std::move(failure)](
               const std::optional<Snapshot>& baseline, const Snapshot& current) -> std::string {
        const auto now = normalizedStyleValue(current.*field);
        // Without a baseline the earlier value counts as none, so any rendered value passes. A
        // field that is missing both before and after fails, since the two are equal.
        const auto before = baseline ? normalizedStyleValue((*baseline).*field) : std::nullopt;
        if (now == before)
            throw Phase3AutomationError::unexpectedState(failure);
        // The detail reports the value as rendered, not the trimmed and lowercased form used for
        // the comparison.
        return detailKey + (current.*field).value_or("nil");
    };
}

InspectorChaosClassChange classChange(std::string kind, std::string labelPrefix, const std::string& value,
    const Tokens& tokens, InspectorChaosStyleCheck verify)
{
    // The whole class list goes into the change, not only the new token.
    // inspectorChaosClassChanges later compares it with the rendered list to work out what was
    // taken out and added.
    return { .kind = std::move(kind), .label = labelPrefix + value, .newClassName = joinedClassName(tokens),
        .verify = std::move(verify) };
}

bool isNamedFontSizeClass(const std::string& token)
{
    // Only bare names match. "md:text-lg" belongs to a variant and "text-center" sets no size, so
    // neither is taken as the token to replace.
    static const std::set<std::string> names { "text-xs", "text-sm", "text-base", "text-lg", "text-xl", "text-2xl",
        "text-3xl", "text-4xl", "text-5xl", "text-6xl", "text-7xl", "text-8xl", "text-9xl" };
    return names.count(token) > 0;
}

bool isNamedFontWeightClass(const std::string& token)
{
    static const std::set<std::string> names { "font-thin", "font-extralight", "font-light", "font-normal",
        "font-medium", "font-semibold", "font-bold", "font-extrabold", "font-black" };
    return names.count(token) > 0;
}

// A text- token that sizes the font: a length in brackets, never a colour.
bool isArbitraryFontSizeClass(const std::string& token)
{
    const auto inner = bracketInner(token, "text-[");
    if (!inner)
        return false;
    const std::string value = lowercased(*inner);
    if (value.empty())
        return false;
    // Colours are ruled out before units are looked for, because a colour can contain unit text:
    // "text-[color:var(--accent)]" holds "var(" and "text-[rgb(10%_20%_30%)]" holds "%".
    for (const char* colour : { "color:", "#", "rgb", "hsl", "oklch", "lab", "lch" }) {
        if (startsWith(value, colour))
            return false;
    }
    // An explicit length hint settles it, whatever follows.
    if (startsWith(value, "length:"))
        return true;
    // The unit may stand anywhere in the value, so "0.9rem" and "calc(1rem+2px)" both count, while
    // a bare "14" does not.
    for (const char* unit : { "px", "rem", "em", "vw", "vh", "ch", "%", "var(", "calc(", "clamp(" }) {
        if (value.find(unit) != std::string::npos)
            return true;
    }
    return false;
}

bool isNamedShadowClass(const std::string& token)
{
    // Shadow colours such as "shadow-red-500" are not listed, so they survive when
    // inspectorChaosShadowChange removes the sizes.
    static const std::set<std::string> names { "shadow", "shadow-sm", "shadow-md", "shadow-lg", "shadow-xl",
        "shadow-2xl", "shadow-inner", "shadow-none" };
    return names.count(token) > 0;
}

bool isRadiusClass(const std::string& token)
{
    static const std::set<std::string> names { "rounded", "rounded-none", "rounded-sm", "rounded-md", "rounded-lg",
        "rounded-xl", "rounded-2xl", "rounded-3xl", "rounded-4xl", "rounded-full" };
    return names.count(token) > 0 || bracketInner(token, "rounded-[").has_value();
}

// The direction utility a token sets, under any variants; none for others.
std::optional<std::string> flexDirectionBaseClass(const std::string& token)
{
    // The last colon ends the variants: "md:hover:flex-col" has the base "flex-col".
    const auto colon = token.rfind(':');
    const std::string base = colon == std::string::npos ? token : token.substr(colon + 1);
    static const std::set<std::string> names { "flex-row", "flex-col", "flex-row-reverse", "flex-col-reverse" };
    return names.count(base) > 0 ? std::optional<std::string>(base) : std::nullopt;
}

// The weight name of a CSS font weight, by keyword or by hundreds.
std::optional<std::string> fontWeightName(const std::optional<std::string>& cssValue)
{
    if (!cssValue)
        return std::nullopt;
    const std::string value = lowercased(trimmedWhitespaceAndNewlines(*cssValue));
    if (value.empty())
        return std::nullopt;
    // Extrabold is the heaviest name this function gives, so heavier keywords map to it as well.
    static const std::map<std::string, std::string> keywords { { "normal", "normal" }, { "medium", "medium" },
        { "semibold", "semibold" }, { "demibold", "semibold" }, { "semi-bold", "semibold" }, { "bold", "bold" },
        { "extrabold", "extrabold" }, { "extra-bold", "extrabold" }, { "heavy", "extrabold" },
        { "black", "extrabold" } };
    if (const auto keyword = keywords.find(value); keyword != keywords.end())
        return keyword->second;
    const auto number = parseFiniteInspectorNumber(value);
    // Weights under 400 have no name here, so the caller goes on without a current weight. Above
    // that, 400 gives normal, 650 semibold and 900 extrabold.
    if (!number || *number < 400)
        return std::nullopt;
    if (*number < 500)
        return "normal";
    if (*number < 600)
        return "medium";
    if (*number < 700)
        return "semibold";
    if (*number < 800)
        return "bold";
    return "extrabold";
}

std::optional<std::string> baselineValue(const InspectorChaosContext& context, StyleField field)
{
    // A missing snapshot and a missing field both come back as none, so callers handle one case.
    return context.computedStyle ? (*context.computedStyle).*field : std::nullopt;
}

} // namespace

// -- Targets ------------------------------------------------------------------------------------

std::string inspectorChaosTargetKey(const InspectorChaosContext& context)
{
    // Lines below 1 are written as 1, which gives keys like "src/app/page.tsx#L12:Card". Elements
    // of the same component on the same line share a key.
    return context.sourceFile + "#L" + std::to_string(std::max<std::int64_t>(1, context.selectedElement.line)) + ":"
        + context.selectedElement.component;
}

std::string inspectorChaosNodeLabel(const DomTreeNode& node)
{
    return node.component ? *node.component : DomTreeNode::friendlyName(node.tag);
}

bool inspectorChaosHasRepeatedSourceLine(const DomTreeNode& node, const std::vector<const DomTreeNode*>& tree,
    const std::function<std::optional<std::string>()>& readSource)
{
    // Without a usable line number nothing can be compared, and the index computed further down
    // relies on the line being at least 1.
    if (!node.line || *node.line <= 0)
        return false;
    // The node itself is among the tree entries, so only a count above 1 means that the same place
    // in the source was rendered repeatedly.
    const auto renderings = std::count_if(tree.begin(), tree.end(), [&](const DomTreeNode* other) {
        return other->file == node.file && other->line == node.line && other->col == node.col && other->tag == node.tag;
    });
    if (renderings > 1)
        return true;
    // The source is read only when the tree did not already give the answer. A file that cannot be
    // read counts as not repeated.
    const auto text = readSource();
    if (!text)
        return false;
    // Every line-break character ends a piece, so "\r\n" counts twice.
    std::vector<std::string> pieces(1);
    for (const char character : *text) {
        if (character == '\n' || character == '\r')
            pieces.emplace_back();
        else
            pieces.back().push_back(character);
    }
    // A line beyond the end of the text cannot be looked up, so it is treated as not repeated.
    if (static_cast<std::int64_t>(pieces.size()) < *node.line)
        return false;
    // Line numbers count from 1 and the vector from 0. A blank line is refused because it would
    // match every other blank line.
    const std::string wanted = trimmedWhitespaceAndNewlines(pieces[static_cast<std::size_t>(*node.line - 1)]);
    if (wanted.empty())
        return false;
    // Trimming makes equal markup match at different indentation. The wanted line is counted as
    // well, so two matches mean one real duplicate.
    return std::count_if(pieces.begin(), pieces.end(),
               [&](const std::string& piece) { return trimmedWhitespaceAndNewlines(piece) == wanted; })
        >= 2;
}

bool inspectorChaosIsLowSignalLayoutWrapper(const InspectorChaosContext& context)
{
    static const std::set<std::string> wrapperTags { "article", "aside", "div", "footer", "header", "main", "nav",
        "section" };
    const auto& node = context.node;
    const auto& tokens = context.parsedClasses.raw;
    return (node.component == "Container" || wrapperTags.count(node.tag) > 0) && startsWith(context.sourceFile, "src/app/")
        && node.line && *node.line <= 24 && !containsAny(tokens, { "border", "shadow" })
        && !anyStartsWith(tokens, { "bg-", "ring-" })
        && (containsAny(tokens, { "flex", "grid" }) || anyStartsWith(tokens, { "gap-", "p-" }));
}

std::size_t inspectorChaosWantedFreshCount(std::int64_t mutationsPerNode)
{
    // A target is never asked for fewer than 1 or more than 3 fresh mutations: 0 becomes 1 and 9
    // becomes 3. Clamping before the cast keeps a negative number from turning into a huge size.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(mutationsPerNode, 1, 3));
}

bool inspectorChaosCandidateAcceptable(const InspectorChaosCandidateRank& rank, std::size_t wanted)
{
    // A single raised flag is enough to refuse the candidate here, however many mutations it
    // offers. It can still be held as the fallback.
    return rank.freshCount >= wanted && !rank.ambiguousRepeatedLine && !rank.lowSignalLayoutWrapper
        && !rank.previouslyTargeted;
}

bool inspectorChaosCandidateReplacesFallback(const InspectorChaosCandidateRank& candidate,
    const std::optional<InspectorChaosCandidateRank>& held)
{
    // A candidate with nothing new to offer is never held, so whichever fallback is held has at
    // least one mutation left.
    if (candidate.freshCount == 0)
        return false;
    if (!held)
        return true;
    // The fresh count matters only when all three flags agree: 3 replaces a held 2, while 2
    // against 2 leaves the earlier candidate in place.
    const bool sameTargeted = held->previouslyTargeted == candidate.previouslyTargeted;
    const bool sameWrapper = held->lowSignalLayoutWrapper == candidate.lowSignalLayoutWrapper;
    // An unambiguous line outranks a fresh target: an edit on a repeated
    // line may land on another rendering than the one checked.
    return (held->previouslyTargeted && !candidate.previouslyTargeted)
        || (sameTargeted && held->lowSignalLayoutWrapper && !candidate.lowSignalLayoutWrapper)
        || (sameWrapper && held->ambiguousRepeatedLine && !candidate.ambiguousRepeatedLine)
        || (sameTargeted && sameWrapper && held->ambiguousRepeatedLine == candidate.ambiguousRepeatedLine
            && candidate.freshCount > held->freshCount);
}

std::string inspectorChaosFallbackNote(const std::string& expectedPath, const DomTreeNode& node,
    const InspectorChaosCandidateRank& rank)
{
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    return "Inspector chaos fell back to a lower-capacity target on " + expectedPath + ": node="
        + inspectorChaosNodeLabel(node) + " oid=" + node.oid + " mutations=" + std::to_string(rank.freshCount)
        + " ambiguousRepeatedLine=" + flag(rank.ambiguousRepeatedLine)
        + " lowSignalLayoutWrapper=" + flag(rank.lowSignalLayoutWrapper)
        + " previouslyTargeted=" + flag(rank.previouslyTargeted);
}

std::optional<std::size_t> chooseInspectorChaosMutation(const std::vector<std::string>& kinds,
    const std::set<std::string>& usedOnTarget, const std::set<std::string>& usedAtKey, SeededGenerator& generator)
{
    // Holds positions in `kinds`, not the kinds themselves, so the result can index the caller's
    // own list. With {opacity, gap, radius} and gap used, it holds 0 and 2, and a draw of 1
    // returns 2, the radius.
    std::vector<std::size_t> remaining;
    for (std::size_t index = 0; index < kinds.size(); ++index) {
        if (usedOnTarget.count(kinds[index]) == 0 && usedAtKey.count(kinds[index]) == 0)
            remaining.push_back(index);
    }
    // Returns before drawing, so an exhausted target leaves the generator where it was.
    if (remaining.empty())
        return std::nullopt;
    return remaining[generator.drawBelow(remaining.size())];
}

// -- Class edits --------------------------------------------------------------------------------

std::optional<std::string> normalizedStyleValue(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    // A blank value counts as none, and " 16PX " becomes "16px". Checks that compare two
    // normalized values therefore ignore differences in case and outer whitespace.
    std::string text = trimmedWhitespaceAndNewlines(*value);
    if (text.empty())
        return std::nullopt;
    return lowercased(text);
}

bool inspectorChaosSupportsGenericClassMutations(const InspectorChaosContext& context,
    const InspectorChaosTraits& traits)
{
    const auto& node = context.node;
    // Plain elements pass. A component passes only when it is listed as one that hands its classes
    // on.
    if (node.component && !hasComponentIn(node, InspectorChaosVocabulary::classPassthroughComponents()))
        return false;
    // A component instance whose classes live inside the component: editing
    // the call site would add a class the component may never pass on.
    if (!trimmedWhitespaceAndNewlines(context.selectedElement.component).empty()
        && trimmedWhitespaceAndNewlines(context.selectedElement.className.value_or("")).empty())
        return false;
    return !traits.lowSignalLayoutWrapper && node.tag != "svg";
}

bool inspectorChaosSupportsOpacityMutation(const InspectorChaosContext& context)
{
    // Flex and grid count here, though not for shadow or radius, since opacity also shows on a
    // plain layout box through its children.
    return hasComponentIn(context.node, InspectorChaosVocabulary::surfacePassthroughComponents())
        || drawsASurface(context.parsedClasses.raw, { "border", "shadow", "rounded", "flex", "grid" });
}

std::optional<InspectorChaosClassChange> inspectorChaosOpacityChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    const auto& tokens = context.parsedClasses.raw;
    const auto oldToken = firstToken(tokens, [](const std::string& token) { return startsWith(token, "opacity-"); });
    // The parsed opacity comes first. Failing that, the token's text after the 8 characters of
    // "opacity-" is used, so "opacity-60" gives "60".
    std::optional<std::string> current = context.parsedClasses.visibility.opacity;
    if (!current && oldToken)
        current = oldToken->substr(8);
    const auto value = pickAlternative({ "25", "35", "50", "75" }, current, generator);
    if (!value)
        return std::nullopt;
    // Utilities count in percent and the computed style in fractions: "35" expects 0.35.
    const double expected = std::strtod(value->c_str(), nullptr) / 100;
    // Compares with the chosen value rather than with the baseline, allowing 0.08 either way: for
    // "50" anything from about 0.42 to 0.58 passes. A snapshot without an opacity fails.
    auto verify = [picked = *value, expected](const std::optional<Snapshot>&, const Snapshot& now) -> std::string {
        if (now.opacity && std::fabs(*now.opacity - expected) <= 0.08)
            return "opacity=" + formatted("%.2f", *now.opacity);
        throw Phase3AutomationError::unexpectedState("Opacity mutation rendered "
            + (now.opacity ? formatted("%.2f", *now.opacity) : "n/a") + " instead of ~" + picked + "%");
    };
    return classChange("opacity", "opacity -> ", *value, replaceClass(tokens, oldToken, "opacity-" + *value),
        std::move(verify));
}

bool inspectorChaosSupportsTypographyMutations(const InspectorChaosContext& context)
{
    const auto& typography = context.parsedClasses.typography;
    // A typography class already on the element is proof enough. Otherwise the element needs
    // editable text that is not blank, or a component or tag known to carry text.
    if (typography.fontSize || typography.lineHeight || typography.fontWeight)
        return true;
    if (context.textTarget && context.textTarget->editable
        && !trimmedWhitespaceAndNewlines(context.textTarget->value.value_or("")).empty())
        return true;
    return hasComponentIn(context.node, InspectorChaosVocabulary::typographyPassthroughComponents())
        || InspectorChaosVocabulary::typographyTags().count(context.node.tag) > 0;
}

bool inspectorChaosSupportsFontSizeMutation(const InspectorChaosContext& context, const InspectorChaosTraits& traits)
{
    const auto& node = context.node;
    // An element rendered more than once, or from a repeated line, is left out, because the
    // checked rendering may not be the one the edit changes.
    if ((node.instanceCount && *node.instanceCount > 1) || traits.ambiguousRepeatedLine)
        return false;
    // These controls qualify only when they already carry a size class of their own, which the
    // change can then replace.
    if (!context.parsedClasses.typography.fontSize
        && (node.component == "Badge" || node.component == "Input" || node.component == "Textarea"
            || node.tag == "input" || node.tag == "textarea"))
        return false;
    return inspectorChaosSupportsTypographyMutations(context);
}

std::optional<InspectorChaosClassChange> inspectorChaosFontSizeChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    const auto& tokens = context.parsedClasses.raw;
    const auto& current = context.parsedClasses.typography.fontSize;
    std::vector<std::string> candidates { "xs", "sm", "base", "lg", "xl", "2xl", "3xl" };
    if (!current) {
        // Without a size class, move well away from what the page renders.
        const auto size = pixels(baselineValue(context, &Snapshot::fontSize));
        // A rendered 12px offers only the large sizes, 30px only the small ones, and 16px the
        // extremes of both. A size that is missing or cannot be read is treated like 16px. The
        // distance keeps the new size from matching the old one, which the check would report as a
        // failure.
        if (size && *size <= 12.5)
            candidates = { "xl", "2xl", "3xl" };
        else if (size && *size >= 24)
            candidates = { "xs", "sm", "base" };
        else
            candidates = { "xs", "2xl", "3xl" };
    }
    const auto value = pickAlternative(candidates, current, generator);
    if (!value)
        return std::nullopt;
    // A named size is looked for before a bracketed one. Replacing "text-[14px]" matters, because
    // leaving it beside the new class would give the element two competing sizes.
    auto oldToken = firstToken(tokens, isNamedFontSizeClass);
    if (!oldToken)
        oldToken = firstToken(tokens, isArbitraryFontSizeClass);
    return classChange("font-size", "font size -> ", *value, replaceClass(tokens, oldToken, "text-" + *value),
        changeCheck(&Snapshot::fontSize, "fontSize=", "Font size mutation did not change rendered font-size"));
}

bool inspectorChaosSupportsFontWeightMutation(const InspectorChaosContext& context,
    const InspectorChaosTraits& traits)
{
    const auto& node = context.node;
    const auto& tokens = context.parsedClasses.raw;
    if ((node.instanceCount && *node.instanceCount > 1) || traits.ambiguousRepeatedLine || node.tag == "small")
        return false;
    // Small capitals with tracking: a heavier weight there reads as a glitch.
    const auto size = pixels(baselineValue(context, &Snapshot::fontSize));
    // An unknown size counts as small, so uppercase text with tracking is refused unless it is
    // known to render above 12.5px.
    const bool smallText = !(size && *size > 12.5);
    if (contains(tokens, "uppercase") && anyStartsWith(tokens, { "tracking-" }) && smallText)
        return false;
    return inspectorChaosSupportsTypographyMutations(context);
}

std::optional<InspectorChaosClassChange> inspectorChaosFontWeightChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    const auto& tokens = context.parsedClasses.raw;
    const auto oldToken = firstToken(tokens, isNamedFontWeightClass);
    // The current weight comes from the parsed classes, then from the token, where "font-bold"
    // gives "bold" after 5 characters, and last from the rendered style. The last source matters
    // for elements such as headings that are bold without a class.
    std::optional<std::string> current = context.parsedClasses.typography.fontWeight;
    if (!current && oldToken)
        current = oldToken->substr(5);
    if (!current)
        current = fontWeightName(baselineValue(context, &Snapshot::fontWeight));
    const auto value = pickAlternative({ "medium", "semibold", "bold", "extrabold" }, current, generator);
    if (!value)
        return std::nullopt;
    return classChange("font-weight", "font weight -> ", *value, replaceClass(tokens, oldToken, "font-" + *value),
        changeCheck(&Snapshot::fontWeight, "fontWeight=", "Font weight mutation did not change rendered font-weight"));
}

bool inspectorChaosSupportsShadowMutation(const InspectorChaosContext& context)
{
    const auto& node = context.node;
    // This test comes before the tag test, so a listed component qualifies even when it renders a
    // button or an input.
    if (hasComponentIn(node, InspectorChaosVocabulary::surfacePassthroughComponents()))
        return true;
    // Bare form controls are refused even if they have a border or rounded corners.
    if (node.tag == "button" || node.tag == "input" || node.tag == "textarea" || node.tag == "select")
        return false;
    return drawsASurface(context.parsedClasses.raw, { "shadow", "border", "rounded" });
}

std::optional<InspectorChaosClassChange> inspectorChaosShadowChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    const auto& tokens = context.parsedClasses.raw;
    std::optional<std::string> current = context.parsedClasses.effects.shadow;
    if (!current) {
        // The bare "shadow" class has no suffix to cut off and is named DEFAULT. For the others
        // the 7 characters of "shadow-" are dropped, so "shadow-lg" gives "lg".
        if (const auto named = firstToken(tokens, isNamedShadowClass))
            current = *named == "shadow" ? std::string("DEFAULT") : named->substr(7);
    }
    std::vector<std::string> candidates { "sm", "md", "lg", "xl", "2xl" };
    if (!current) {
        // No shadow class: the rendered shadow may still come from a component.
        const std::string rendered = normalizedStyleValue(baselineValue(context, &Snapshot::boxShadow)).value_or("");
        // The computed value can list several shadows, so a piece of it is searched for. The first
        // match leaves out xl and 2xl, the second leaves out lg and xl, and anything else,
        // including no shadow at all, is offered the large sizes only.
        const auto shows = [&](const char* shadow) { return rendered.find(shadow) != std::string::npos; };
        if (shows("0px 25px 50px -12px"))
            candidates = { "sm", "md", "lg" };
        else if (shows("0px 10px 15px -3px") || shows("0px 20px 25px -5px"))
            candidates = { "sm", "md", "2xl" };
        else
            candidates = { "lg", "xl", "2xl" };
    }
    const auto value = pickAlternative(candidates, current, generator);
    if (!value)
        return std::nullopt;
    // Every named size is removed, not just the first, because a leftover one would compete with
    // the new class. Shadow colours and other tokens keep their order.
    Tokens kept;
    std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(kept),
        [](const std::string& token) { return !isNamedShadowClass(token); });
    return classChange("shadow", "shadow -> ", *value, replaceClass(kept, std::nullopt, utilityClass("shadow", value)),
        changeCheck(&Snapshot::boxShadow, "boxShadow=", "Shadow mutation did not change rendered box-shadow"));
}

bool inspectorChaosSupportsRadiusMutation(const InspectorChaosContext& context, const InspectorChaosTraits& traits)
{
    const auto& node = context.node;
    // The same exclusion as for the font size: with several renderings the checked one may not be
    // the edited one.
    if ((node.instanceCount && *node.instanceCount > 1) || traits.ambiguousRepeatedLine)
        return false;
    return hasComponentIn(node, InspectorChaosVocabulary::surfacePassthroughComponents())
        || drawsASurface(context.parsedClasses.raw, { "rounded", "border", "shadow" });
}

std::optional<InspectorChaosClassChange> inspectorChaosRadiusChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    const auto& tokens = context.parsedClasses.raw;
    std::optional<std::string> current = context.parsedClasses.borders.radius;
    if (!current) {
        if (const auto token = firstToken(tokens, isRadiusClass)) {
            // Three spellings are reduced to a value: "rounded" becomes DEFAULT, "rounded-[10px]"
            // becomes "10px" and "rounded-xl" becomes "xl" once its 8-character prefix is gone.
            if (*token == "rounded")
                current = "DEFAULT";
            else if (const auto inner = bracketInner(*token, "rounded-["))
                current = *inner;
            else
                current = token->substr(8);
        }
    }
    std::vector<std::string> candidates { "none", "lg", "xl", "2xl", "4xl", "full" };
    if (!current) {
        // Square corners are offered clearly round ones and full rounding is offered clearly
        // smaller ones. Any other radius, or none known, gets the two extremes and 2xl.
        const auto rendered = normalizedStyleValue(baselineValue(context, &Snapshot::borderRadius));
        if (rendered == "0px")
            candidates = { "full", "2xl", "xl" };
        else if (rendered == "9999px" || rendered == "9999px 9999px 9999px 9999px")
            candidates = { "none", "2xl", "lg" };
        else
            candidates = { "none", "full", "2xl" };
    }
    const auto value = pickAlternative(candidates, current, generator);
    if (!value)
        return std::nullopt;
    // Side and corner radii (rounded-t-lg) stay; every whole radius goes.
    Tokens kept;
    std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(kept),
        [](const std::string& token) { return !isRadiusClass(token); });
    return classChange("radius", "radius -> ", *value, replaceClass(kept, std::nullopt, "rounded-" + *value),
        changeCheck(&Snapshot::borderRadius, "borderRadius=", "Radius mutation did not change rendered border-radius"));
}

std::optional<InspectorChaosClassChange> inspectorChaosGapChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    // The computed display decides, not the classes, because a gap shows only in a flex or grid
    // container. Searching for the word also accepts "inline-flex" and "inline-grid". Without a
    // computed style no gap change is offered.
    const std::string display = normalizedStyleValue(baselineValue(context, &Snapshot::display)).value_or("");
    if (display.find("flex") == std::string::npos && display.find("grid") == std::string::npos)
        return std::nullopt;
    // The selected element must have a class literal with content, in addition to the general test
    // made before the makers run.
    if (trimmedWhitespaceAndNewlines(context.selectedElement.className.value_or("")).empty())
        return std::nullopt;
    const auto& tokens = context.parsedClasses.raw;
    // Gaps for one axis, such as "gap-x-4", are passed over, as replacing one with a gap for both
    // axes would change the other axis too. Bracketed gaps are tried only when no plain one is
    // found.
    auto oldToken = firstToken(tokens, [](const std::string& token) {
        return startsWith(token, "gap-") && !startsWith(token, "gap-x-") && !startsWith(token, "gap-y-")
            && !startsWith(token, "gap-[");
    });
    if (!oldToken)
        oldToken = firstToken(tokens, [](const std::string& token) { return bracketInner(token, "gap-[").has_value(); });
    std::optional<std::string> current = context.parsedClasses.layout.gap;
    // "gap-[10px]" gives "10px" and "gap-6" gives "6", the text after the 4 characters of "gap-".
    if (!current && oldToken)
        current = bracketInner(*oldToken, "gap-[").value_or(oldToken->substr(4));
    const auto value = pickAlternative({ "2", "4", "6", "8", "10" }, current, generator);
    if (!value)
        return std::nullopt;
    return classChange("gap", "gap -> ", *value, replaceClass(tokens, oldToken, "gap-" + *value),
        changeCheck(&Snapshot::gap, "gap=", "Gap mutation did not change rendered gap"));
}

std::optional<InspectorChaosClassChange> inspectorChaosDirectionChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    const std::string display = normalizedStyleValue(baselineValue(context, &Snapshot::display)).value_or("");
    // Unlike the gap, the direction has no effect in a grid, so only flex displays qualify.
    if (display.find("flex") == std::string::npos)
        return std::nullopt;
    if (trimmedWhitespaceAndNewlines(context.selectedElement.className.value_or("")).empty())
        return std::nullopt;
    const auto& tokens = context.parsedClasses.raw;
    // Searched from the back, so when there are several direction tokens the last one is examined
    // and replaced.
    const auto last = std::find_if(tokens.rbegin(), tokens.rend(),
        [](const std::string& token) { return flexDirectionBaseClass(token).has_value(); });
    const std::optional<std::string> oldToken = last == tokens.rend() ? std::nullopt : std::optional(*last);
    // A direction under a variant (md:flex-col) belongs to another screen size.
    if ((oldToken && oldToken->find(':') != std::string::npos) || (!oldToken && tokens.empty()))
        return std::nullopt;
    std::optional<std::string> current;
    if (oldToken) {
        // Tokens with a variant have already been turned away, so the base is the whole token:
        // "flex-col-reverse" gives "col-reverse".
        current = flexDirectionBaseClass(*oldToken)->substr(5);
    } else {
        // The computed style says "column" where the utility says "col", so the rendered word is
        // translated before it can serve as the current value.
        static const std::map<std::string, std::string> words { { "row", "row" }, { "column", "col" },
            { "row-reverse", "row-reverse" }, { "column-reverse", "col-reverse" } };
        const auto rendered = normalizedStyleValue(baselineValue(context, &Snapshot::flexDirection));
        if (const auto word = rendered ? words.find(*rendered) : words.end(); word != words.end())
            current = word->second;
    }
    const auto value = pickAlternative({ "row", "col", "row-reverse", "col-reverse" }, current, generator);
    if (!value)
        return std::nullopt;
    // Translates back for the check: "col" must render as "column" and "col-reverse" as
    // "column-reverse", while the row names are the same in both.
    const std::string expected = *value == "col" ? "column" : *value == "col-reverse" ? "column-reverse" : *value;
    auto verify = [expected](const std::optional<Snapshot>& baseline, const Snapshot& now) -> std::string {
        const auto rendered = normalizedStyleValue(now.flexDirection);
        const auto before = baseline ? normalizedStyleValue(baseline->flexDirection) : std::nullopt;
        // Stricter than changeCheck: the rendered direction must be exactly the expected one and,
        // where a baseline value is known, must also differ from it.
        if (!rendered || *rendered != expected || (before && rendered == before))
            throw Phase3AutomationError::unexpectedState(
                "Direction mutation rendered " + now.flexDirection.value_or("nil") + " instead of " + expected);
        return "flexDirection=" + now.flexDirection.value_or("nil");
    };
    return classChange("direction", "direction -> ", *value, replaceClass(tokens, oldToken, "flex-" + *value),
        std::move(verify));
}

std::optional<InspectorChaosClassChange> inspectorChaosBackgroundChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    const auto& background = context.parsedClasses.colors.backgroundInfo;
    // Gradients and other kinds of background are left alone; only an editable solid colour, named
    // or in brackets, can be swapped for another.
    if (!background.editable
        || (background.kind != BackgroundKind::namedSolid && background.kind != BackgroundKind::arbitrarySolid))
        return std::nullopt;
    std::optional<std::string> replacement;
    // Takes the first colour in shuffled order that gives a class different from the present one.
    // The shuffle happens once, before any colour is tried, so the number of colours rejected does
    // not affect later draws.
    for (const RGBA& colour : generator.shuffled(InspectorChaosVocabulary::backgroundPalette())) {
        const auto answer = BackgroundColorEditingSupport::replacementClass(background,
            context.selectedElement.computedBackgroundColor, nullptr, colour);
        if (answer && answer != background.fullClass) {
            replacement = answer;
            break;
        }
    }
    if (!replacement)
        return std::nullopt;
    return classChange("background", "background -> ", *replacement,
        replaceClass(context.parsedClasses.raw, background.fullClass, replacement),
        changeCheck(&Snapshot::backgroundColor, "backgroundColor=",
            "Background mutation did not change rendered background color"));
}

bool inspectorChaosSupportsRingWidthMutation(const InspectorChaosContext& context)
{
    const auto& tokens = context.parsedClasses.raw;
    // "hidden" must be a token of its own to rule the element out; "md:hidden" does not.
    return !contains(tokens, "hidden")
        && (containsAny(tokens, { "ring", "border", "shadow" }) || anyStartsWith(tokens, { "bg-" }));
}

std::optional<InspectorChaosClassChange> inspectorChaosRingWidthChange(const InspectorChaosContext& context,
    SeededGenerator& generator)
{
    const auto ring = RingEditingSupport::parse(context.parsedClasses.raw);
    // With any ring utility that can only be read, a new width would mix with a setting this code
    // cannot replace, so nothing is offered.
    if (!ring.readOnlyUtilities.empty())
        return std::nullopt;
    // A bare ring counts as width 1, so that it is compared with the numbered choices.
    const auto current = ring.widthValue == "DEFAULT" ? std::optional<std::string>("1") : ring.widthValue;
    const auto value = pickAlternative({ "1", "2", "4", "8" }, current, generator);
    if (!value)
        return std::nullopt;
    Tokens tokens = replaceClass(context.parsedClasses.raw, ring.widthClass, RingEditingSupport::widthClass(value));
    // A width without a colour would draw the theme's ring colour, which a
    // page may not define; give it the border's colour or the ring token.
    if (!ring.colorClass) {
        // A border colour of "slate-200" adds "ring-slate-200"; without one, "ring-ring/50" is
        // added. An existing ring colour is kept as it is.
        const auto& borderColor = context.parsedClasses.borders.color;
        tokens = replaceClass(tokens, std::nullopt,
            borderColor && !borderColor->empty() ? "ring-" + *borderColor : std::string("ring-ring/50"));
    }
    // The ring is drawn as a box shadow, so that is the property that has to change.
    return classChange("ring-width", "ring width -> ", *value, tokens,
        changeCheck(&Snapshot::boxShadow, "boxShadow=", "Ring-width mutation did not change rendered box-shadow"));
}

std::vector<InspectorChaosClassChange> inspectorChaosClassChanges(const InspectorChaosContext& context,
    const InspectorChaosTraits& traits, SeededGenerator& generator,
    const std::function<void(const InspectorChaosClassChange&)>& onOffer)
{
    std::vector<InspectorChaosClassChange> changes;
    // Returns before any maker runs, so an unsuitable element costs no random draws.
    if (!inspectorChaosSupportsGenericClassMutations(context, traits))
        return changes;
    using Maker = std::optional<InspectorChaosClassChange> (*)(const InspectorChaosContext&, SeededGenerator&);
    // The makers run in this order and share one generator, so inserting or moving an entry
    // changes the picks after it for the same seed. The support tests are evaluated while the
    // table is built and draw nothing. Entries marked true make their own checks inside the maker.
    const std::pair<bool, Maker> makers[] = {
        { inspectorChaosSupportsOpacityMutation(context), inspectorChaosOpacityChange },
        { inspectorChaosSupportsFontSizeMutation(context, traits), inspectorChaosFontSizeChange },
        { inspectorChaosSupportsFontWeightMutation(context, traits), inspectorChaosFontWeightChange },
        { inspectorChaosSupportsShadowMutation(context), inspectorChaosShadowChange },
        { inspectorChaosSupportsRadiusMutation(context, traits), inspectorChaosRadiusChange },
        { true, inspectorChaosGapChange },
        { true, inspectorChaosDirectionChange },
        { true, inspectorChaosBackgroundChange },
        { inspectorChaosSupportsRingWidthMutation(context), inspectorChaosRingWidthChange },
    };
    // The rendered classes of a component instance are the component's own
    // merged with the call site's literal, and only the literal is saved: a
    // change that takes out one of the component's utilities would leave it
    // rendered beside the new one, and one that only reorders the tokens
    // leaves the literal as it is, so the application queues nothing.
    const std::string rendered = joinedClassName(context.parsedClasses.raw);
    // Without a class literal of its own to edit, the rendered list stands in for it.
    const std::string literal = context.classEditTarget && context.classEditTarget->value
        ? *context.classEditTarget->value
        : rendered;
    // If the element renders "rounded-lg p-4" but its literal is only "p-4", a radius change is
    // dropped: "rounded-lg" belongs to the component and would stay. A gap added to the same
    // literal is kept.
    const auto savable = [&](const InspectorChaosClassChange& change) {
        const auto edit = applyClassTokenChange(literal, classTokenChange(rendered, change.newClassName));
        return edit.keptTokens.empty() && edit.literal != literal;
    };
    for (const auto& [supported, maker] : makers) {
        if (!supported)
            continue;
        // The maker runs before the savable test, so a change that is dropped has already used its
        // draws.
        if (auto change = maker(context, generator); change && savable(*change)) {
            // The callback sees the change before it is moved into the list, because afterwards
            // its strings are gone. It must hold a function, as calling an empty one throws.
            onOffer(*change);
            changes.push_back(std::move(*change));
        }
    }
    return changes;
}

// -- Content edits ------------------------------------------------------------------------------

std::optional<std::string> inspectorChaosNewText(const InspectorChaosContext& context, SeededGenerator& generator)
{
    const auto& node = context.node;
    const auto& typography = context.parsedClasses.typography;
    // Any one sign of being text is enough: a listed component, a text tag or a typography class.
    // The editable text target is then required as well.
    const bool readsAsText = hasComponentIn(node, InspectorChaosVocabulary::textMutationComponents())
        || InspectorChaosVocabulary::typographyTags().count(node.tag) > 0 || typography.fontSize
        || typography.fontWeight || typography.lineHeight;
    if (!readsAsText || !context.textTarget || !context.textTarget->editable || !context.textTarget->value)
        return std::nullopt;
    const std::string current = trimmedWhitespaceAndNewlines(*context.textTarget->value);
    if (current.empty())
        return std::nullopt;
    std::string text = "Chaos " + std::to_string(generator.drawBelow(10000));
    // If the draw happens to repeat the present text, nothing is offered instead of drawing again,
    // so this path uses exactly one draw.
    if (text == current)
        return std::nullopt;
    return text;
}

bool inspectorChaosOffersIcon(const InspectorChaosContext& context)
{
    const auto& icon = context.iconTarget;
    // Needs no catalogue, so it can be asked before one is at hand. It also guarantees that
    // inspectorChaosNewIcon may dereference the target and its icon name.
    return icon && icon->editable && icon->provider && icon->currentIconName;
}

std::optional<std::string> inspectorChaosNewIcon(const InspectorChaosContext& context,
    const std::vector<std::string>& catalogue, SeededGenerator& generator)
{
    if (!inspectorChaosOffersIcon(context))
        return std::nullopt;
    // Sorted and unique, so a catalogue served in another order replays the seed.
    std::set<std::string> names(catalogue.begin(), catalogue.end());
    // Without this the draw could return the present icon. A name that is not in the catalogue
    // simply removes nothing.
    names.erase(*context.iconTarget->currentIconName);
    if (names.empty())
        return std::nullopt;
    // The drawn number is a position in the sorted set and is below its size, so the step never
    // reaches the end.
    return *std::next(names.begin(), static_cast<std::ptrdiff_t>(generator.drawBelow(names.size())));
}

const std::vector<std::string>& inspectorChaosImageFallbacks()
{
    // The order of the paths is part of what a seed replays, since inspectorChaosNewImage draws a
    // position among those left.
    static const std::vector<std::string> paths { "src/components/assets/dashboard-preview-primary.svg",
        "src/components/assets/dashboard-preview-secondary.svg" };
    return paths;
}

std::optional<std::string> inspectorChaosNewImage(const InspectorChaosContext& context, SeededGenerator& generator)
{
    const auto& image = context.imageTarget;
    if (!image || !image->editable || !image->currentAssetPath)
        return std::nullopt;
    const std::string& current = *image->currentAssetPath;
    std::vector<std::string> candidates;
    for (const auto& path : inspectorChaosImageFallbacks()) {
        // GLib allocates the base name, and the smart pointer frees it with g_free at the end of
        // each round.
        std::unique_ptr<char, decltype(&g_free)> name(g_path_get_basename(path.c_str()), &g_free);
        // The file name is compared as well as the path, because the current image may be given
        // under another directory: "/static/dashboard-preview-primary.svg" still rules out the
        // first fallback.
        if (path != current && current.find(name.get()) == std::string::npos)
            candidates.push_back(path);
    }
    if (candidates.empty())
        return std::nullopt;
    return candidates[generator.drawBelow(candidates.size())];
}

// -- Budgets and windows ------------------------------------------------------------------------

namespace {

// A value per budget profile: standard, large fixture, after the large fixture.
double byProfile(RouteBudgetProfile profile, double standard, double largeFixture, double postLargeFixture)
{
    // The standard profile breaks out to the final return, which also serves a value outside the
    // enumeration.
    switch (profile) {
    case RouteBudgetProfile::largeFixture:
        return largeFixture;
    case RouteBudgetProfile::postLargeFixture:
        return postLargeFixture;
    case RouteBudgetProfile::standard:
        break;
    }
    return standard;
}

} // namespace

double inspectorChaosWarningThreshold(const std::string& kind, RouteBudgetProfile profile)
{
    // The base depends on the kind and the profile adds to it: an icon on the large fixture warns
    // at 2100 + 600 = 2700, a shadow after it at 2050 + 150 = 2200.
    double base = 1800;
    if (kind == "shadow")
        base = 2050;
    else if (kind == "text")
        base = 1900;
    else if (kind == "icon" || kind == "image")
        base = 2100;
    return base + byProfile(profile, 0, 600, 150);
}

double inspectorChaosFailureThreshold(const std::string& kind)
{
    // The profile plays no part here, so raising the warning thresholds needs a look at these
    // limits. Every warning stays below its failure now; the closest is the shadow on the large
    // fixture, 2650 against 3200.
    if (kind == "text")
        return 3400;
    if (kind == "icon" || kind == "image")
        return 3800;
    return 3200;
}

double inspectorChaosVerificationWindowSeconds(RouteBudgetProfile profile)
{
    // These are seconds, while the thresholds above are compared with much larger numbers in
    // another unit.
    return byProfile(profile, 4, 8, 6);
}

std::string inspectorChaosIdleTimeoutText(const std::string& waitText, const std::vector<std::string>& pendingLabels,
    bool pendingMoves, const std::optional<std::string>& editError)
{
    // With the labels "a" and "b" pending, the middle part reads "pendingActions=2 [a, b]". A
    // missing edit error is written as nil, so each field is present in every message.
    return "Timed out waiting for interaction idle during " + waitText
        + ". pendingActions=" + std::to_string(pendingLabels.size()) + " [" + joined(pendingLabels, ", ")
        + "] pendingMoves=" + (pendingMoves ? "true" : "false") + " editError=" + editError.value_or("nil");
}

std::vector<LaunchAutomationConfig::ProjectNavigatorRouteStep> inspectorChaosRoutes(
    const LaunchAutomationConfig& config)
{
    if (!config.projectNavigatorRouteSteps.empty())
        return config.projectNavigatorRouteSteps;
    std::vector<LaunchAutomationConfig::ProjectNavigatorRouteStep> routes;
    // Used only when no routes are configured. The order is the order of the visits, and each path
    // is also the path expected after navigating.
    for (const char* path : { "/analytics", "/dashboard", "/laboratory", "/customers", "/settings" })
        routes.emplace_back(path, path);
    return routes;
}

} // namespace plivar
