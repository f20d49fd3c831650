/*
 * Advances a 64-bit state and mixes it into the next draw, picks a replacement value with such a
 * draw, and serves fixed sets of components, tags and colours. The sets are built on first use and
 * then shared by reference.
 */
#include "Plivar/Automation/SeededGenerator.hpp"

#include "Plivar/Theme/TailwindColorMap.hpp"

namespace plivar {

std::uint64_t SeededGenerator::next()
{
    // The sum wraps modulo 2^64, which is well defined for unsigned values. The mixing below works
    // on a copy and never feeds back into the state.
    state_ += kGoldenGamma;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::optional<std::string> pickAlternative(const std::vector<std::string>& values,
    const std::optional<std::string>& current, SeededGenerator& generator)
{
    std::vector<const std::string*> candidates;
    for (const auto& value : values) {
        // An absent current value is unequal to every string, so all values remain. Duplicates
        // stay in and make their text more likely.
        if (value != current)
            candidates.push_back(&value);
    }
    if (candidates.empty())
        return std::nullopt;
    // A single remaining candidate still costs one draw, which keeps later choices in step. The
    // result is a copy, as the candidates point into the caller's list.
    return *candidates[generator.drawBelow(candidates.size())];
}

const std::set<std::string>& InspectorChaosVocabulary::classPassthroughComponents()
{
    static const std::set<std::string> names { "Badge", "Button", "Card", "CardAction", "CardContent",
        "CardDescription", "CardFooter", "CardHeader", "CardTitle", "Input", "TableBody", "TableCell", "TableHead",
        "TableHeader", "TableRow", "Textarea" };
    return names;
}

const std::set<std::string>& InspectorChaosVocabulary::surfacePassthroughComponents()
{
    static const std::set<std::string> names { "Badge", "Button", "Card", "Input", "Textarea" };
    return names;
}

const std::set<std::string>& InspectorChaosVocabulary::typographyPassthroughComponents()
{
    static const std::set<std::string> names { "Badge", "Button", "CardDescription", "CardTitle", "Input",
        "Textarea" };
    return names;
}

const std::set<std::string>& InspectorChaosVocabulary::textMutationComponents()
{
    static const std::set<std::string> names { "Badge", "Button", "CardDescription", "CardTitle", "Heading", "Input",
        "Text", "Textarea" };
    return names;
}

const std::set<std::string>& InspectorChaosVocabulary::typographyTags()
{
    static const std::set<std::string> tags { "a", "button", "em", "h1", "h2", "h3", "h4", "h5", "h6", "input",
        "label", "p", "select", "small", "span", "strong", "textarea" };
    return tags;
}

const std::vector<RGBA>& InspectorChaosVocabulary::backgroundPalette()
{
    // The table always holds these four families at shade 500.
    static const std::vector<RGBA> palette = [] {
        std::vector<RGBA> colours;
        for (const char* family : { "blue", "green", "amber", "violet" })
            colours.push_back(TailwindColorMap::color(family, 500).value_or(RGBA {}));
        return colours;
    }();
    return palette;
}

} // namespace plivar
