/*
 * Translates between the element's own tokens and the variant-free list a section edits.
 * `strippedVariants` decides which variant classes may be shown without their variants, and both
 * directions rely on that one answer, so a token stripped on the way out is recognised on the way
 * back. Nothing is stored between the two calls, so both need the same `classes`.
 */
#include "Plivar/Stores/Inspector/SectionClassTokens.hpp"

#include "Plivar/Stores/Inspector/ClassLiteralEdit.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace plivar {

namespace {

// Utility → the variant class it stands for in the section list.
std::map<std::string, const InEffectVariant*> strippedVariants(const ParsedTailwindClasses& classes)
{
    // The map points into `classes.inEffectVariants`, so it must not outlive `classes`. `emplace`
    // keeps the first entry for a utility: with "sm:p-4" and "md:p-4" both in effect, only the
    // earlier entry is stripped and the other keeps its full form.
    std::map<std::string, const InEffectVariant*> stripped;
    for (const InEffectVariant& entry : classes.inEffectVariants) {
        const bool writtenPlain = std::find(classes.raw.begin(), classes.raw.end(), entry.utility) != classes.raw.end();
        const bool listed = std::find(classes.raw.begin(), classes.raw.end(), entry.token) != classes.raw.end();
        if (!writtenPlain && listed && !entry.utility.empty())
            stripped.emplace(entry.utility, &entry);
    }
    return stripped;
}

} // namespace

std::vector<std::string> sectionClassTokens(const ParsedTailwindClasses& classes)
{
    const auto stripped = strippedVariants(classes);
    std::vector<std::string> tokens;
    tokens.reserve(classes.raw.size());
    for (const std::string& token : classes.raw) {
        const auto found = std::find_if(stripped.begin(), stripped.end(),
            [&](const auto& entry) { return entry.second->token == token; });
        tokens.push_back(found == stripped.end() ? token : found->first);
    }
    return tokens;
}

std::string variantSourcesNote(const ParsedTailwindClasses& classes, std::string_view sectionKey)
{
    std::string note;
    for (const InEffectVariant& entry : classes.inEffectVariants) {
        const bool inSection = std::any_of(entry.fields.begin(), entry.fields.end(), [&](const std::string& field) {
            // The dot has to follow the key directly, so "colors" takes "colors.text" but not
            // "colorsExtra.text". The length test comes first to keep the index in range.
            return field.size() > sectionKey.size() && field.compare(0, sectionKey.size(), sectionKey) == 0
                && field[sectionKey.size()] == '.';
        });
        if (!inSection)
            continue;
        note += note.empty() ? "Shown from " : ", ";
        note += entry.token;
    }
    return note;
}

std::string classNameFromSectionTokens(const ParsedTailwindClasses& classes,
    const std::vector<std::string>& sectionTokens)
{
    const auto stripped = strippedVariants(classes);
    const ClassTokenChange change
        = classTokenChange(joinedClassName(sectionClassTokens(classes)), joinedClassName(sectionTokens));

    ClassTokenChange written;
    std::optional<std::string> removedVariant;
    bool variantsAgree = true;
    for (const std::string& token : change.removed) {
        const auto found = stripped.find(token);
        if (found == stripped.end()) {
            written.removed.push_back(token);
            continue;
        }
        // Say `raw` is "p-2 sm:text-4xl" and the section swaps "text-4xl" for "text-lg":
        // "sm:text-4xl" is removed here and "sm:text-lg" added below.
        written.removed.push_back(found->second->token);
        if (removedVariant && *removedVariant != found->second->variant)
            variantsAgree = false;
        // Once two removed classes disagree, `variantsAgree` stays false and added tokens go in
        // plain.
        removedVariant = found->second->variant;
    }
    for (const std::string& token : change.added)
        written.added.push_back(removedVariant && variantsAgree ? *removedVariant + token : token);
    return renderedClassNameAfter(joinedClassName(classes.raw), written, {});
}

} // namespace plivar
