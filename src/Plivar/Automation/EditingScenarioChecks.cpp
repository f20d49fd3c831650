/*
 * Answers questions about text and data handed in by the caller and keeps no state between calls.
 * The lookups return an empty optional when nothing matches, whereas for textEditFileProblem an
 * empty result means success.
 */
#include "Plivar/Automation/EditingScenarioChecks.hpp"

namespace plivar {

std::optional<std::string> canaryClassString(std::string_view source, std::string_view label)
{
    static constexpr std::string_view opening = "<article className=\"";
    const auto labelAt = source.find(label);
    // An empty label would match at position 0, so it is refused explicitly.
    if (label.empty() || labelAt == std::string_view::npos)
        return std::nullopt;
    // Searching backwards in the text before the label finds the closest card opening, not the
    // first one in the file.
    const auto openingAt = source.substr(0, labelAt).rfind(opening);
    if (openingAt == std::string_view::npos)
        return std::nullopt;
    const auto classAt = openingAt + opening.size();
    const auto closingAt = source.find('"', classAt);
    if (closingAt == std::string_view::npos)
        return std::nullopt;
    return std::string(source.substr(classAt, closingAt - classAt));
}

std::optional<DesignToken> editableDesignToken(const DesignSystemManifest* manifest, std::string_view name,
    DesignTokenKind kind, const std::optional<std::string>& preferredScopeTitle)
{
    if (!manifest)
        return std::nullopt;
    const DesignToken* first = nullptr;
    for (const auto& group : manifest->groups) {
        for (const auto& token : group.tokens) {
            if (token.name != name || token.kind != kind || !token.editable)
                continue;
            if (preferredScopeTitle && token.scopeTitle == *preferredScopeTitle)
                return token;
            // Remembered as the fallback while the search goes on for the preferred scope.
            if (!first)
                first = &token;
        }
    }
    if (first)
        return *first;
    return std::nullopt;
}

std::optional<std::string> textEditFileProblem(std::string_view source, const std::string& file,
    std::string_view newText, std::string_view previousText)
{
    if (!containsText(source, newText))
        return "Canvas text edit did not persist to " + file;
    // An empty previous text is found in every file, so it is not looked for.
    if (!previousText.empty() && containsText(source, previousText))
        return "Canvas text edit left the previous text in " + file;
    return std::nullopt;
}

bool committedOwnDesignTokenUpdate(const std::vector<EditActionKind>& entryKinds, std::size_t cursorBefore,
    std::size_t cursorAfter)
{
    // The entry just committed sits one below the cursor: moving from 3 to 4 checks entryKinds[3].
    // The size test comes first to keep that index in range.
    return cursorAfter == cursorBefore + 1 && cursorAfter <= entryKinds.size()
        && entryKinds[cursorAfter - 1] == EditActionKind::designTokenUpdate;
}

} // namespace plivar
